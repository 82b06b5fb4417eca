#pragma once

// What the mesh-drawing node types share: which passes a list of materials
// needs, and drawing one buffer with its material.

#include "quarn/scene/CMeshBuffer.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/scene/ESceneNodeRenderPass.h"
#include "quarn/scene/IMeshCache.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialVertexAttributeMap.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace video {
class IVideoDriver;
}
namespace scene {

namespace detail {

// Blending on in the first pass of the material's current technique.
bool isTransparentMaterial(const video::CMaterial& material);

// Registers node for the solid pass when any of its materials is solid, then
// for the transparent pass when any is transparent, then for the
// shadow-receiver pass when shadowCaster. Buffers without a material count
// as neither: they are never drawn.
template <class TMaterialAt>
void registerMeshPasses(ISceneNode& node, u32 count, bool shadowCaster, const TMaterialAt& materialAt);

// Makes material current (with the map's entries for its technique, when
// there is a map) and draws the buffer; a null buffer only sets the material.
void drawMeshBuffer(video::IVideoDriver& driver, const boost::intrusive_ptr<video::CMaterial>& material,
                    const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap,
                    const CMeshBuffer* buffer);

// Registers node in one pass the way mesh nodes do: no material, no render
// data, its own position and layer.
void registerMeshPass(ISceneNode& node, E_SCENE_NODE_RENDER_PASS pass);

// The name under which the node's manager caches mesh (either kind), or an
// empty text.
template <class TMesh>
const c8* cachedMeshName(const ISceneNode& node, const TMesh* mesh) {
    const CSceneManager* manager = node.getSceneManager();
    const c8* name = mesh && manager ? manager->getMeshCache()->getMeshFilename(mesh) : 0;
    return name ? name : "";
}

template <class TMaterialAt>
void registerMeshPasses(ISceneNode& node, u32 count, bool shadowCaster, const TMaterialAt& materialAt) {
    bool solid = false;
    bool transparent = false;
    for (u32 i = 0; i < count && !(solid && transparent); ++i) {
        const boost::intrusive_ptr<video::CMaterial> material = materialAt(i);
        if (!material)
            continue;
        if (isTransparentMaterial(*material))
            transparent = true;
        else
            solid = true;
    }
    if (solid)
        registerMeshPass(node, ESNRP_SOLID);
    if (transparent)
        registerMeshPass(node, ESNRP_TRANSPARENT);
    if (shadowCaster)
        registerMeshPass(node, ESNRP_SHADOW_RECEIVER);
}

} // namespace detail
} // namespace scene
} // namespace quarn
