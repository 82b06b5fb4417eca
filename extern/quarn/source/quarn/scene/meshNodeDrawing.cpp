/*
 * Tells whether a material blends, queues a mesh node for one render pass and draws one buffer.
 * The header's registerMeshPasses template sorts a node's materials with isTransparentMaterial and
 * then calls registerMeshPass for each pass needed. drawMeshBuffer stands apart from these and
 * sets the material before it submits geometry.
 */
#include "meshNodeDrawing.h"

#include "quarn/scene/CSceneManager.h"
#include "quarn/scene/ISceneNode.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/driver/material/SRenderState.h"

namespace quarn {
namespace scene {
namespace detail {

bool isTransparentMaterial(const video::CMaterial& material) {
    const video::detail::renderpass::SRenderState& state =
        material.getMaterialRenderer()->getPass(material.getTechnique(), 0).state;
    return state.getFlag(video::detail::renderpass::SRenderState::BlendEnable);
}

void registerMeshPass(ISceneNode& node, E_SCENE_NODE_RENDER_PASS pass) {
    node.getSceneManager()->registerNodeForRendering(&node, boost::intrusive_ptr<video::CMaterial>(), 0,
                                                     pass);
}

void drawMeshBuffer(video::IVideoDriver& driver, const boost::intrusive_ptr<video::CMaterial>& material,
                    const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap,
                    const CMeshBuffer* buffer) {
    // Read once, so that the driver and the attribute map's entry, taken for pass 0, use the same
    // technique.
    const u8 technique = material->getTechnique();
    driver.setMaterial(material, technique, attributeMap ? &attributeMap->get(technique, 0) : 0);
    if (buffer && buffer->getVertexStreams())
        driver.draw(*buffer->getVertexStreams(), buffer->getPrimitiveStream(), 0, buffer);
}

} // namespace detail
} // namespace scene
} // namespace quarn
