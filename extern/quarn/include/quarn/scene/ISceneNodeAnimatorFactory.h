#pragma once

#include "quarn/core/IReferenceCounted.h"
#include "quarn/scene/ESceneNodeAnimatorTypes.h"

namespace quarn {
namespace gui {
class ICursorControl;
}
namespace scene {

class CSceneManager;
class ISceneNode;
class ISceneNodeAnimator;

// Makes animators by type name. A scene manager asks its animator factories
// oldest first.
class ISceneNodeAnimatorFactory : public virtual IReferenceCounted {
public:
    // Attached to node when one is given; returned with the creation
    // reference, which the caller drops. Null for an unknown name.
    virtual ISceneNodeAnimator* createSceneNodeAnimator(const c8* typeName, ISceneNode* node) = 0;
    // Null for a type this factory does not know.
    virtual const c8* getCreateableSceneNodeAnimatorTypeName(E_SCENE_NODE_ANIMATOR_TYPE type) const = 0;
};

// The animator factory every scene manager registers first (count 1, the
// caller's); the manager and the cursor control are borrowed. Until the
// standard animators are built it knows no type.
ISceneNodeAnimatorFactory* createDefaultSceneNodeAnimatorFactory(CSceneManager* manager,
                                                                 gui::ICursorControl* cursorControl);

} // namespace scene
} // namespace quarn
