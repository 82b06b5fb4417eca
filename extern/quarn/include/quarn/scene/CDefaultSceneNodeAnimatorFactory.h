#pragma once

#include "quarn/scene/ISceneNodeAnimatorFactory.h"

namespace quarn {
namespace scene {

// The nine standard animators by their scene-file names, each made with
// fixed defaults (a scene file's attributes then set the rest) and starting
// at the virtual time of its creation.
class CDefaultSceneNodeAnimatorFactory : public ISceneNodeAnimatorFactory {
public:
    CDefaultSceneNodeAnimatorFactory(CSceneManager* manager, gui::ICursorControl* cursorControl);
    ~CDefaultSceneNodeAnimatorFactory() override;

    CDefaultSceneNodeAnimatorFactory(const CDefaultSceneNodeAnimatorFactory&) = delete;
    CDefaultSceneNodeAnimatorFactory& operator=(const CDefaultSceneNodeAnimatorFactory&) = delete;

    ISceneNodeAnimator* createSceneNodeAnimator(E_SCENE_NODE_ANIMATOR_TYPE type, ISceneNode* node) override;
    ISceneNodeAnimator* createSceneNodeAnimator(const c8* typeName, ISceneNode* node) override;
    u32 getCreatableSceneNodeAnimatorTypeCount() const override;
    E_SCENE_NODE_ANIMATOR_TYPE getCreateableSceneNodeAnimatorType(u32 index) const override;
    const c8* getCreateableSceneNodeAnimatorTypeName(u32 index) const override;
    const c8* getCreateableSceneNodeAnimatorTypeName(E_SCENE_NODE_ANIMATOR_TYPE type) const override;

    // The kind named exactly name (case-sensitive); ESNAT_UNKNOWN for any
    // other name, or null.
    E_SCENE_NODE_ANIMATOR_TYPE getTypeFromName(const c8* name) const;

private:
    ISceneNodeAnimator* create(E_SCENE_NODE_ANIMATOR_TYPE type, ISceneNode* node) const;

    CSceneManager* m_manager;
    gui::ICursorControl* m_cursorControl;
};

} // namespace scene
} // namespace quarn
