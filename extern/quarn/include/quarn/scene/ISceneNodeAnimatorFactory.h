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

// Makes animators by kind or type name. A scene manager asks its animator
// factories oldest first.
class ISceneNodeAnimatorFactory : public virtual IReferenceCounted {
public:
    // Attached to node when one is given; returned with the creation
    // reference, which the caller drops. Null for a kind this factory does
    // not make.
    virtual ISceneNodeAnimator* createSceneNodeAnimator(E_SCENE_NODE_ANIMATOR_TYPE type, ISceneNode* node) = 0;
    // The same by type name; null for an unknown name.
    virtual ISceneNodeAnimator* createSceneNodeAnimator(const c8* typeName, ISceneNode* node) = 0;
    virtual u32 getCreatableSceneNodeAnimatorTypeCount() const = 0;
    // ESNAT_UNKNOWN past the count.
    virtual E_SCENE_NODE_ANIMATOR_TYPE getCreateableSceneNodeAnimatorType(u32 index) const = 0;
    // Null past the count.
    virtual const c8* getCreateableSceneNodeAnimatorTypeName(u32 index) const = 0;
    // Null for a kind this factory does not know.
    virtual const c8* getCreateableSceneNodeAnimatorTypeName(E_SCENE_NODE_ANIMATOR_TYPE type) const = 0;
};

// The animator factory every scene manager registers first (count 1, the
// caller's): the nine standard animators. The manager is borrowed, the
// cursor control (for the camera animators) held.
ISceneNodeAnimatorFactory* createDefaultSceneNodeAnimatorFactory(CSceneManager* manager,
                                                                 gui::ICursorControl* cursorControl);

} // namespace scene
} // namespace quarn
