#pragma once

#include "quarn/core/quarnString.h"
#include "quarn/scene/ISceneNodeFactory.h"

#include <vector>

namespace quarn {
namespace scene {

class ISceneNodeAnimator;

// The engine's standard node types under their scene-file names, each made
// with the settings the type table gives it (id -1, at the origin, no
// rotation, unit scale unless a row says otherwise). Cameras become their
// manager's active camera; "cameraFPS" and "cameraMaya" come with their
// steering animator. "shadowVolume" is listed with its name and code and
// makes nothing. The manager and the cursor control (for the camera animators,
// which hold it) are borrowed and the file system held (terrains reopen
// their height maps through it).
class CDefaultSceneNodeFactory : public ISceneNodeFactory {
public:
    CDefaultSceneNodeFactory(CSceneManager* manager, gui::ICursorControl* cursorControl,
                             const boost::intrusive_ptr<io::IFileSystem>& fileSystem);

    ISceneNode* addSceneNode(E_SCENE_NODE_TYPE type, ISceneNode* parent = 0) override;
    ISceneNode* addSceneNode(const c8* typeName, ISceneNode* parent = 0) override;
    u32 getCreatableSceneNodeTypeCount() const override { return (u32)m_types.size(); }
    E_SCENE_NODE_TYPE getCreateableSceneNodeType(u32 index) const override;
    const c8* getCreateableSceneNodeTypeName(u32 index) const override;
    const c8* getCreateableSceneNodeTypeName(E_SCENE_NODE_TYPE type) const override;

    // The code of the first row named exactly name (case-sensitive);
    // ESNT_UNKNOWN when none is, or name is null.
    E_SCENE_NODE_TYPE getTypeFromName(const c8* name) const;

private:
    struct SSceneNodeTypePair {
        E_SCENE_NODE_TYPE type;
        core::stringc name;
    };

    // The new node with the creation reference; null for a type not built.
    ISceneNode* create(E_SCENE_NODE_TYPE type);
    // A camera made the active one, with animator attached (its creation
    // reference dropped) when one is given.
    ISceneNode* activeCamera(ISceneNodeAnimator* animator);

    CSceneManager* m_manager;
    gui::ICursorControl* m_cursorControl;
    boost::intrusive_ptr<io::IFileSystem> m_fileSystem;
    std::vector<SSceneNodeTypePair> m_types;
};

} // namespace scene
} // namespace quarn
