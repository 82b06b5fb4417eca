#include "quarn/scene/ISceneCollisionManager.h"

namespace quarn {
namespace scene {

namespace {

// Holds the manager's place until picking and screen projection exist.
class CNullSceneCollisionManager : public ISceneCollisionManager {};

} // namespace

ISceneCollisionManager* createSceneCollisionManager(CSceneManager*, video::IVideoDriver*) {
    return new CNullSceneCollisionManager();
}

} // namespace scene
} // namespace quarn
