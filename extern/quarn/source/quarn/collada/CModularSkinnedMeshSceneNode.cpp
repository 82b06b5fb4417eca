/*
 * Exposes the module choice of a modular skinned mesh as node attributes, one enumeration for each
 * named category. Writing lists the category's modules and selects the current one; reading takes
 * the stored name, looks up its index and sets that module on the mesh. Other behaviour comes from
 * the skinned mesh node, and the constructor asserts that the mesh is a modular one.
 */
#include "quarn/collada/CModularSkinnedMeshSceneNode.h"

#include "quarn/collada/EColladaSceneNodeTypes.h"
#include "quarn/io/attributes/IAttributes.h"

#include <vector>

namespace quarn {
namespace collada {

const char* const CModularSkinnedMeshSceneNode::NotUsed = "not used (-1)";

CModularSkinnedMeshSceneNode::CModularSkinnedMeshSceneNode(const boost::intrusive_ptr<IMesh>& mesh,
                                                           const db::SNodeRecord& record, s32 id,
                                                           const core::vector3df& position,
                                                           const core::quaternion& rotation,
                                                           const core::vector3df& scale)
    : CSkinnedMeshSceneNode(mesh, record, id, position, rotation, scale) {
    QUARN_ASSERT(mesh && mesh->getType() == IMesh::EMT_MODULAR_SKINNED);
}

scene::E_SCENE_NODE_TYPE CModularSkinnedMeshSceneNode::getType() const {
    return asSceneNodeType(ECSNT_MODULAR_SKINNED_MESH);
}

void CModularSkinnedMeshSceneNode::serializeAttributes(io::IAttributes* out,
                                                       io::SAttributeReadWriteOptions* options) const {
    ISceneNode::serializeAttributes(out, options);
    if (!out)
        return;
    std::vector<const char*> literals;
    for (u32 i = 0; i < getCategoryCount(); ++i) {
        const char* name = getCategoryName(i);
        if (!name)
            continue;
        literals.clear();
        const u32 modules = getCategoryModuleCount(i);
        for (u32 j = 0; j < modules; ++j) {
            // An unnamed module still takes a place as an empty string, so literal j remains
            // module j.
            const char* module = getModuleName(i, j);
            literals.push_back(module ? module : "");
        }
        // Follows the last module, so it shifts no index; the null after it ends the array.
        literals.push_back(NotUsed);
        literals.push_back(0);
        out->addEnum(name, getCurrentModuleId(i), literals.data(), false);
    }
}

void CModularSkinnedMeshSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) {
    ISceneNode::deserializeAttributes(in, options);
    if (!in)
        return;
    for (u32 i = 0; i < getCategoryCount(); ++i) {
        const char* name = getCategoryName(i);
        const char* module = name ? in->getEnum(name) : 0;
        // No attribute for the category: its module stays.
        if (!module)
            continue;
        // Updates are on, so each category whose module changes rebuilds the merged buffers by
        // itself.
        mesh().setCategoryModule(s32(i), getModuleId(module), true);
    }
}

} // namespace collada
} // namespace quarn
