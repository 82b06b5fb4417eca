#pragma once

#include "quarn/collada/CModularSkinnedMesh.h"
#include "quarn/collada/CSkinnedMeshSceneNode.h"

namespace quarn {
namespace collada {

// Shows a modular skinned mesh and selects its modules by category. Its
// attributes name the module of every named category as an enumeration of
// the category's module names and "not used (-1)", so that a scene file or
// an editor can choose them; reading them rebuilds the mesh once per
// category whose module changed.
class CModularSkinnedMeshSceneNode : public CSkinnedMeshSceneNode {
public:
    // The literal after a category's module names: no module.
    static const char* const NotUsed;

    // mesh must be a CModularSkinnedMesh.
    CModularSkinnedMeshSceneNode(const boost::intrusive_ptr<IMesh>& mesh, const db::SNodeRecord& record, s32 id,
                                 const core::vector3df& position, const core::quaternion& rotation,
                                 const core::vector3df& scale);

    scene::E_SCENE_NODE_TYPE getType() const override;
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = 0) const override;
    // A category without an attribute keeps its module.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = 0) override;

    // Selection with a rebuild of the mesh's buffers.
    void setCategoryModule(const char* category, const char* module) { mesh().setCategoryModule(category, module, true); }
    void setCategoryModule(s32 category, s32 module) { mesh().setCategoryModule(category, module, true); }

    u32 getCategoryCount() const { return mesh().getCategoryCount(); }
    const char* getCategoryName(u32 category) const { return mesh().getCategoryName(category); }
    s32 getCategoryId(const char* name) const { return mesh().getCategoryId(name); }
    u32 getCategoryModuleCount(u32 slot) const { return mesh().getCategoryModuleCount(slot); }
    const char* getModuleName(u32 category, u32 module) const { return mesh().getModuleName(category, module); }
    s32 getModuleId(const char* name) const { return mesh().getModuleId(name); }
    s32 getCurrentModuleId(u32 slot) const { return mesh().getCurrentModuleId(slot); }
    const char* getCurrentModuleName(u32 slot) const { return mesh().getCurrentModuleName(slot); }

    CModularSkinnedMesh& mesh() const { return *static_cast<CModularSkinnedMesh*>(getColladaMesh().get()); }
};

} // namespace collada
} // namespace quarn
