#pragma once

#include "quarn/core/IReferenceCounted.h"

namespace quarn {
namespace video {
class IVideoDriver;
}
namespace scene {

class CSceneManager;

// The picking and collision queries of one scene manager, which creates and
// owns it. The queries come with the collision manager itself; until then
// the manager's one is the null form, which answers none.
class ISceneCollisionManager : public virtual IReferenceCounted {};

// Count 1, the caller's; the manager and the driver are borrowed.
ISceneCollisionManager* createSceneCollisionManager(CSceneManager* manager, video::IVideoDriver* driver);

} // namespace scene
} // namespace quarn
