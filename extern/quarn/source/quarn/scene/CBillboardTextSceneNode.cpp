/*
 * Prepares and draws the mesh of a text node that takes its textures from a bitmap font. The
 * constructor builds the mesh once, with one buffer and one alpha-blended material for each
 * texture in the font's sprite bank. Buffer, material and texture share an index, and render
 * receives that index plus one as its render data. If the font or the renderer can't be used, no
 * mesh is made, the material count is 0 and render returns early.
 */
#include "quarn/scene/CBillboardTextSceneNode.h"

#include "meshNodeDrawing.h"

#include "quarn/core/IGUISpriteBank.h"
#include "quarn/core/Printer.h"
#include "quarn/scene/CMeshBuffer.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/shader/EMaterialType.h"
#include "quarn/video/shader/IShader.h"

#include <cstdint>

namespace quarn {
namespace scene {

namespace {

const video::E_MATERIAL_TYPE GlyphMaterial = video::EMT_UNLIT_TEXTURED_BLEND_TEXTURE_ALPHA_NO_CULLING;
const video::E_INDEX_TYPE NoIndexType = static_cast<video::E_INDEX_TYPE>(0xFF);

// Each side is checked by itself, so (0, 3) becomes (1, 3); negative sides pass through.
core::dimension2df noZeroSide(const core::dimension2df& size) {
    return core::dimension2df(size.Width == 0 ? 1.0f : size.Width, size.Height == 0 ? 1.0f : size.Height);
}

} // namespace

CBillboardTextSceneNode::CBillboardTextSceneNode(video::CMaterialRendererManager* renderers, s32 id,
                                                 gui::IGUIFont* font, const wchar_t*,
                                                 const core::vector3df& position, const core::dimension2df& size,
                                                 video::SColor top, video::SColor bottom)
    : ITextSceneNode(id, position, core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1)), m_size(1, 1),
      m_box(-1, -1, -1, 1, 1, 1), m_top(top), m_bottom(bottom) {
    if (font)
        buildGlyphMesh(renderers, *font);
    m_size = noZeroSide(size);
    setAutomaticCulling(1);
}

// Both early returns come before m_font and m_mesh are assigned, so a failed build leaves neither
// half done.
void CBillboardTextSceneNode::buildGlyphMesh(video::CMaterialRendererManager* renderers, gui::IGUIFont& font) {
    if (font.getType() != gui::IGUIFont::BitmapFont) {
        os::Printer::log("Sorry, CBillboardTextSceneNode does not support this font type", ELL_INFORMATION);
        return;
    }
    // A null manager ends up as a null renderer, so the check below covers both cases and
    // renderers can be used freely after it.
    const boost::intrusive_ptr<video::CMaterialRenderer> renderer =
        renderers ? renderers->get(renderers->createMaterialRenderer(GlyphMaterial))
                  : boost::intrusive_ptr<video::CMaterialRenderer>();
    if (!renderer) {
        os::Printer::log("Billboard text: no built-in renderer \"Unlit Textured Blend Texture Alpha No Culling\" "
                         "(built-in effects missing); it keeps no font",
                         ELL_ERROR);
        return;
    }
    // One lookup is enough for the whole loop, since every material is an instance of this
    // renderer's type.
    const u16 textureParameter = renderer->getParameterID(video::ESPT_TEXTURE, 0);
    m_font = &font;
    m_mesh = new CMesh();
    const gui::IGUISpriteBank* bank = font.getSpriteBank();
    // A font without a sprite bank still gets a mesh, but one with no buffers, so its material
    // count is 0.
    const u32 textureCount = bank ? bank->getTextureCount() : 0;
    for (u32 i = 0; i < textureCount; ++i) {
        boost::intrusive_ptr<video::CMaterial> material = renderers->createMaterialInstance(GlyphMaterial);
        material->setParameter(textureParameter, 0, boost::intrusive_ptr<video::ITexture>(bank->getTexture(i)));
        // Streams for what the glyph shader reads; the glyphs themselves
        // are not built, so the buffer stays empty.
        const video::IShader& shader = *renderer->getPass(material->getTechnique(), 0).shader;
        video::CPrimitiveStream primitives;
        primitives.setPrimitiveType(video::EPT_TRIANGLES);
        primitives.setIndexType(NoIndexType);
        // The attribute mask comes from the shader of the material's own technique, so the streams
        // match what that pass reads.
        boost::intrusive_ptr<CMeshBuffer> buffer(
            new CMeshBuffer(video::CVertexStreams::allocate(shader.getVertexAttributeMask()), primitives));
        // Buffers are added in texture order, which is what makes index i mean the same texture in
        // getMaterial and render.
        m_mesh->addMeshBuffer(buffer, material, boost::intrusive_ptr<video::CMaterialVertexAttributeMap>());
    }
}

void CBillboardTextSceneNode::setSize(const core::dimension2df& size) { m_size = noZeroSide(size); }

void CBillboardTextSceneNode::getColor(video::SColor& top, video::SColor& bottom) const {
    top = m_top;
    bottom = m_bottom;
}

u32 CBillboardTextSceneNode::getMaterialCount() const { return m_mesh ? m_mesh->getMeshBufferCount() : 0; }

// An index past the end gives a null pointer. The same test covers a missing mesh, because the
// count is then 0 and m_mesh is never followed.
boost::intrusive_ptr<video::CMaterial> CBillboardTextSceneNode::getMaterial(u32 index) const {
    return index < getMaterialCount() ? m_mesh->getMaterial(index) : boost::intrusive_ptr<video::CMaterial>();
}

void CBillboardTextSceneNode::render(void* renderData) {
    CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager ? manager->getVideoDriver() : 0;
    // Render data is the index plus one, so that null can stand for none: 1 selects buffer 0 and 3
    // selects buffer 2. For null the subtraction wraps round, but the check below rejects it
    // before the index is used.
    const u32 index = static_cast<u32>(reinterpret_cast<std::uintptr_t>(renderData) - 1);
    if (!renderData || !driver || index >= getMaterialCount())
        return;
    // Sets the identity, so the node's own transform plays no part in the draw and a world matrix
    // left by an earlier node can't leak in.
    driver->setTransform(video::ETS_WORLD, core::matrix4());
    detail::drawMeshBuffer(*driver, m_mesh->getMaterial(index), m_mesh->getMaterialVertexAttributeMap(index),
                           m_mesh->getMeshBuffer(index).get());
}

} // namespace scene
} // namespace quarn
