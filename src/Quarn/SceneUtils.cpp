/*
 * Walks scene-node branches recursively to change render layers and culling, find a camera, or set
 * material parameters from text. Each walker handles its node, then calls itself on the children,
 * and a null node ends that path. SetNodeMaterialParameter only selects the materials;
 * SetMaterialParam looks up the parameter by name and converts the text according to the type the
 * material declares. No state is kept between calls.
 */
#include "Quarn/SceneUtils.h"

#include "quarn/collada/EColladaSceneNodeTypes.h"
#include "quarn/core/vector2d.h"
#include "quarn/core/vector3d.h"
#include "quarn/core/vector4d.h"
#include "quarn/scene/IMesh.h"
#include "quarn/scene/IMeshSceneNode.h"
#include "quarn/scene/ISceneNode.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/texture/CTextureManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace quarn;

namespace {

// The culling kinds of the scene graph that the replacement reads.
const s32 kBoxCulling = 1;
const s32 kFrustumBoxCulling = 2;

// The codes are compared as plain u32 because the node type and the Collada types come from
// different enums.
bool isColladaMeshNode(const scene::ISceneNode& node) {
    const u32 type = static_cast<u32>(node.getType());
    return type == u32(collada::ECSNT_MESH) || type == u32(collada::ECSNT_SKINNED_MESH) ||
           type == u32(collada::ECSNT_MODULAR_SKINNED_MESH);
}

} // namespace

void SetRenderLayer(scene::ISceneNode* node, s32 layer) {
    if (!node)
        return;
    node->setRenderingLayer(layer);
    for (scene::ISceneNode* child : node->getChildren())
        SetRenderLayer(child, layer);
}

void ReplaceBoxAutomaticCullingWithFrustrumBox(scene::ISceneNode* node) {
    if (!node)
        return;
    // The test is made on each node separately, so a node with another culling kind is left alone
    // while its children are still visited.
    if (node->getAutomaticCulling() == kBoxCulling)
        node->setAutomaticCulling(kFrustumBoxCulling);
    for (scene::ISceneNode* child : node->getChildren())
        ReplaceBoxAutomaticCullingWithFrustrumBox(child);
}

scene::ISceneNode* GetColladaCameraFromVisualScene(scene::ISceneNode* node) {
    if (!node)
        return nullptr;
    if (node->getType() == collada::asSceneNodeType(collada::ECSNT_CAMERA))
        return node;
    // The search goes depth first and stops at the first hit: a camera deep under the first child
    // wins over one that is the second child itself.
    for (scene::ISceneNode* child : node->getChildren())
        if (scene::ISceneNode* camera = GetColladaCameraFromVisualScene(child))
            return camera;
    return nullptr;
}

void SetNodeMaterialParameter(scene::ISceneNode* node, const char* rendererPattern, const char* name,
                              const char* value, video::CTextureManager* textures) {
    if (!node)
        return;
    // The type code is the node's own claim: a node of another class that
    // reports a Collada mesh type is passed over rather than taken for one.
    const scene::IMeshSceneNode* meshNode =
        isColladaMeshNode(*node) ? dynamic_cast<const scene::IMeshSceneNode*>(node) : nullptr;
    if (meshNode) {
        const boost::intrusive_ptr<scene::IMesh> mesh = meshNode->getMesh();
        // A mesh node may have no mesh; the loop is then skipped, but its children are still
        // walked below.
        for (u32 i = 0; mesh && i < mesh->getMeshBufferCount(); ++i) {
            const boost::intrusive_ptr<video::CMaterial> material = mesh->getMaterial(i);
            const video::CMaterialRenderer* renderer = material ? material->getMaterialRenderer().get() : nullptr;
            // Null names and patterns count as empty text. strstr finds an empty pattern in any
            // string, so a null or empty rendererPattern selects each material that has a
            // renderer.
            if (renderer && std::strstr(renderer->getName() ? renderer->getName() : "",
                                        rendererPattern ? rendererPattern : ""))
                SetMaterialParam(material.get(), name, value, textures);
        }
    }
    for (scene::ISceneNode* child : node->getChildren())
        SetNodeMaterialParameter(child, rendererPattern, name, value, textures);
}

bool SetMaterialParam(video::CMaterial* material, const char* name, const char* value,
                      video::CTextureManager* textures) {
    if (!material || !material->getMaterialRenderer() || !name)
        return false;
    // 0xFFFF is the id for a name the renderer does not know; it must not reach getParameterID's
    // counterpart getParameterDef.
    const u16 id = material->getMaterialRenderer()->getParameterID(name);
    const video::SShaderParameterDef* def = id == 0xFFFF ? nullptr : material->getParameterDef(id);
    if (!def)
        return false;
    const char* text = value ? value : "";
    float v[4] = {0, 0, 0, 0};
    switch (def->valueType) {
    case video::ESPVT_FLOAT:
        // atof gives 0 for text that does not start with a number, so such a value sets the
        // parameter to 0.
        material->setParameter(id, 0, f32(std::atof(text)));
        break;
    case video::ESPVT_FLOAT2:
    case video::ESPVT_FLOAT3:
    case video::ESPVT_FLOAT4:
        // sscanf stops at the first thing that is not a number and leaves the rest of v at 0: "1
        // 2" for a FLOAT3 sets (1, 2, 0). Numbers beyond the parameter's size are dropped.
        std::sscanf(text, "%f %f %f %f", &v[0], &v[1], &v[2], &v[3]);
        if (def->valueType == video::ESPVT_FLOAT2)
            material->setParameter(id, 0, core::vector2df(v[0], v[1]));
        else if (def->valueType == video::ESPVT_FLOAT3)
            material->setParameter(id, 0, core::vector3df(v[0], v[1], v[2]));
        else
            material->setParameter(id, 0, core::vector4df(v[0], v[1], v[2], v[3]));
        break;
    case video::ESPVT_SAMPLER2D:
        if (textures) {
            const u16 texture = textures->getRegistry().getId(text);
            // A name without a texture leaves the current one bound, and the function still
            // returns true because the parameter exists.
            if (const boost::intrusive_ptr<video::ITexture> found = textures->getTexture(texture))
                material->setParameter(id, 0, found);
        }
        break;
    default:
        break;
    }
    return true;
}
