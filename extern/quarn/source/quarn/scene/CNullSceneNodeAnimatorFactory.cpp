#include "quarn/scene/ISceneNodeAnimatorFactory.h"

namespace quarn {
namespace scene {

namespace {

// The default animator factory before the standard animators exist: it
// names none and makes none.
class CNullSceneNodeAnimatorFactory : public ISceneNodeAnimatorFactory {
public:
    ISceneNodeAnimator* createSceneNodeAnimator(const c8*, ISceneNode*) override { return 0; }
    const c8* getCreateableSceneNodeAnimatorTypeName(E_SCENE_NODE_ANIMATOR_TYPE) const override { return 0; }
};

} // namespace

ISceneNodeAnimatorFactory* createDefaultSceneNodeAnimatorFactory(CSceneManager*, gui::ICursorControl*) {
    return new CNullSceneNodeAnimatorFactory();
}

} // namespace scene
} // namespace quarn
