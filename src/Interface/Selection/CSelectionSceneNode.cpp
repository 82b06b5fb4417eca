/*
 * Draws a batch of flat, textured quads, one per selection item, in a single call. Items and UV
 * rectangles are collected first; when the scene manager calls render, FillVertices turns the
 * items into vertices, growing the buffers through InitBufferQuads and initBuffer when they are
 * too small. Indices depend only on the quad count, so they are written on growth, while vertices
 * are rewritten at each render because the blink alpha follows m_now. Blink starts must therefore
 * be on the same clock as m_now.
 */
#include "Interface/Selection/CSelectionSceneNode.h"

#include "Interface/Selection/CSelectionPicker.h"

#include "quarn/core/quaternion.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/video/buffer/CPrimitiveStream.h"
#include "quarn/video/buffer/SMapBufferWrite.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/shader/EMaterialType.h"

#include <algorithm>

using namespace quarn;

namespace {
// Half the edge of a fixed box large enough that it need not follow the items as they come and go.
const float BOX_HALF = 1.0e6f;
} // namespace

// The driver may be null: the node then still collects items and computes vertices but gets no
// buffers. The rectangle added here must stay first, since FillVertices falls back to index 0 and
// reads it without a check.
CSelectionSceneNode::CSelectionSceneNode(video::IVideoDriver* driver)
    : ISceneNode(-1, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1)),
      m_driver(driver), m_box(-BOX_HALF, -BOX_HALF, -BOX_HALF, BOX_HALF, BOX_HALF, BOX_HALF) {
    // UV rectangle 0 is the whole texture.
    AddTextureUV(0, 0, 256, 256, 256, 256);
    setAutomaticCulling(0);
}

CSelectionSceneNode::~CSelectionSceneNode() {
    m_vertices.reset();
    m_indices.reset();
    m_streams.reset();
}

// Tries the textured material first and falls back to the plain coloured one when there is no
// texture, no material instance, or no texture parameter in the renderer (0xFFFF). Without a
// renderer manager the material is left as it was.
void CSelectionSceneNode::InitNode(const boost::intrusive_ptr<video::ITexture>& texture) {
    video::CMaterialRendererManager* renderers = m_driver ? m_driver->getMaterialRendererManager() : nullptr;
    if (!renderers)
        return;
    if (texture) {
        m_material = renderers->getMaterialInstance(
            renderers->createMaterialRenderer(video::EMT_UNLIT_TEXTURED_BLEND_TEXTURE_ALPHA_NO_CULLING_NO_DEPTH), true);
        const u16 parameter =
            m_material ? m_material->getMaterialRenderer()->getParameterID(video::ESPT_TEXTURE, 0) : u16(0xFFFF);
        if (parameter != 0xFFFF) {
            m_material->setParameter(parameter, 0, texture);
            return;
        }
    }
    m_material = renderers->getMaterialInstance(
        renderers->createMaterialRenderer(video::EMT_UNLIT_NON_TEXTURED_BLEND_NO_DEPTH), true);
}

// Pixel edges become fractions of the texture, so 128 to 256 of 512 is stored as 0.25 to 0.5. The
// order of the calls gives the uvIndex that items refer to, and the texture sides must not be
// zero.
void CSelectionSceneNode::AddTextureUV(int x1, int y1, int x2, int y2, int textureWidth, int textureHeight) {
    const float w = float(textureWidth), h = float(textureHeight);
    m_uvs.push_back(SUVCoords{float(x1) / w, float(x2) / w, float(y1) / h, float(y2) / h});
}

void CSelectionSceneNode::AddSelectionItem(const core::vector3df& position, video::SColor colour, int uvIndex,
                                           float size, bool followGround, int blinkStart, int heightOffset) {
    // The full edge is halved here because the corners are laid out from the centre: size 100
    // reaches 50 to each side.
    m_items.push_back(SSelectionItem{position, colour, uvIndex, size * 0.5f, followGround, float(heightOffset),
                                     blinkStart});
}

void CSelectionSceneNode::initBuffer(int vertexCount, int indexCount) {
    if (m_vertexCapacity > vertexCount && m_indexCapacity > indexCount)
        return;
    // Recorded before the driver test, so that without a driver later calls still stop at the
    // capacity check.
    m_vertexCapacity = vertexCount;
    m_indexCapacity = indexCount;
    if (!m_driver)
        return;
    if (!m_vertices) {
        m_vertices = m_driver->createBuffer(video::EBT_VERTEX, video::EBU_STATIC, 0, 0, true);
        m_indices = m_driver->createBuffer(video::EBT_INDEX, video::EBU_STATIC, 0, 0, true);
    }
    const u32 vertexBytes = u32(vertexCount) * sizeof(SVertex);
    m_vertices->reset(vertexBytes, new u8[vertexBytes], true);
    m_indices->reset(u32(indexCount) * 2, new u8[size_t(indexCount) * 2], true);
    m_streams = video::CVertexStreams::allocate(u8(1), u32(1) << video::EVA_COLOR0);
    const u16 stride = sizeof(SVertex);
    // The offsets follow SVertex: three position floats from byte 0, two UV floats from 12, four
    // colour bytes from 20. A change to that struct has to be repeated here.
    m_streams->getStream(video::EVA_POSITION)->set(m_vertices, 0, video::EVAVT_FLOAT, 3, stride);
    m_streams->getStream(video::EVA_TEXCOORD0)->set(m_vertices, 12, video::EVAVT_FLOAT, 2, stride);
    m_streams->getStream(video::EVA_COLOR0)->set(m_vertices, 20, video::EVAVT_UBYTE, 4, stride);
    m_streams->setVertexCount(u32(m_vertexCapacity));
    m_streams->updateStates(false);
}

void CSelectionSceneNode::InitBufferQuads(int quadCount) {
    if (m_vertexCapacity / 4 >= quadCount)
        return;
    initBuffer(4 * quadCount, 6 * quadCount);
    if (!m_indices)
        return;
    video::SMapBufferWrite<u16> map(m_indices, video::EBMA_WRITE);
    if (!map.get())
        return;
    unsigned i = 0;
    for (int q = 0; q < quadCount; ++q) {
        // Quad 2 starts at vertex 8 and gets 8, 9, 10 and 8, 10, 11. Indices are 16 bits wide, so
        // this numbering holds up to 16384 quads.
        const u16 f = u16(4 * q);
        for (u16 k : {u16(0), u16(1), u16(2), u16(0), u16(2), u16(3)})
            map[i++] = u16(f + k);
    }
}

void CSelectionSceneNode::FillVertices() {
    m_written.clear();
    const int n = int(m_items.size());
    if (n == 0)
        return;
    // Growing comes before the vertices are written, as it replaces the buffer's contents. The
    // MIN_QUADS floor avoids a new allocation for each of the first few items.
    if (m_vertexCapacity / 4 < n)
        InitBufferQuads(std::max(n, int(MIN_QUADS)));
    for (const SSelectionItem& item : m_items) {
        const core::vector3df& p = item.position;
        const float h = item.halfSize;
        // Half edges of the quad, lying in the XY plane with Z up.
        core::vector3df a(h, 0, 0), b(0, h, 0);
        if (item.followGround && m_groundNormal) {
            core::vector3df normal = m_groundNormal(p.X, p.Y);
            if (normal != core::vector3df(0, 0, 1)) {
                if (normal.getLengthSQ() > 0.f)
                    normal.normalize();
                // Turns both half edges by the rotation that takes Z to the ground normal, so the
                // quad lies along the slope: for normal (0.6, 0, 0.8), a becomes (0.8h, 0, -0.6h)
                // and b is unchanged.
                core::quaternion turn;
                turn.rotationFromTo(core::vector3df(0, 0, 1), normal);
                a = turn * a;
                b = turn * b;
            }
        }
        const float z = p.Z + float(HEIGHT_ABOVE) + item.heightOffset;
        // An index outside the added rectangles shows the whole texture instead of reading past
        // the list.
        const size_t uv = item.uvIndex >= 0 && size_t(item.uvIndex) < m_uvs.size() ? size_t(item.uvIndex) : 0;
        const SUVCoords& t = m_uvs[uv];
        const int alpha = CSelectionPicker::BlinkAlpha(m_now - item.blinkStart, item.colour.getAlpha());
        const u8 c[4] = {u8(item.colour.getRed()), u8(item.colour.getGreen()), u8(item.colour.getBlue()), u8(alpha)};
        // The corners run round the quad, matching the shared 0-2 diagonal of the index pattern
        // and the order of us and vs below.
        const core::vector3df corners[4] = {core::vector3df(p.X, p.Y, z) - a - b, core::vector3df(p.X, p.Y, z) + a - b,
                                            core::vector3df(p.X, p.Y, z) + a + b, core::vector3df(p.X, p.Y, z) - a + b};
        const float us[4] = {t.u1, t.u2, t.u2, t.u1}, vs[4] = {t.v1, t.v1, t.v2, t.v2};
        for (int k = 0; k < 4; ++k)
            m_written.push_back(SVertex{corners[k].X, corners[k].Y, corners[k].Z, us[k], vs[k], {c[0], c[1], c[2], c[3]}});
    }
    // m_written is complete by now even when there is no buffer to copy it to.
    if (!m_vertices)
        return;
    video::SMapBufferWrite<SVertex> map(m_vertices, video::EBMA_WRITE);
    if (!map.get())
        return;
    for (size_t v = 0; v < m_written.size(); ++v)
        map[v] = m_written[v];
}

bool CSelectionSceneNode::onRegisterSceneNode() {
    setRenderingLayer(RENDERING_LAYER);
    // An empty or hidden node is not queued at all; the transparent pass is used because the
    // markers blend with what is already drawn.
    if (isVisible() && getSceneManager() && !m_items.empty())
        getSceneManager()->registerNodeForRendering(this, boost::intrusive_ptr<video::CMaterial>(), 0,
                                                    scene::ESNRP_TRANSPARENT, 0, scene::CSceneManager::NodeLayer);
    return true;
}

void CSelectionSceneNode::render(void*) {
    // Has to come before the m_streams test, because the first fill is what creates the streams.
    FillVertices();
    scene::CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager ? manager->getVideoDriver() : m_driver;
    const u32 n = u32(m_items.size());
    if (!driver || n == 0 || !m_streams)
        return;
    driver->setTransform(video::ETS_WORLD, getAbsoluteTransformation());
    driver->setMaterial(m_material, m_material ? m_material->getTechnique() : video::IVideoDriver::NO_TECHNIQUE);
    // The buffers may hold more quads than there are items, so the counts come from n: 3 items
    // draw 18 indices over 12 vertices.
    driver->draw(*m_streams, video::CPrimitiveStream(m_indices, 0, 6 * n, 0, 4 * n, video::EIT_16BIT,
                                                     video::EPT_TRIANGLES));
    ++m_draws;
}
