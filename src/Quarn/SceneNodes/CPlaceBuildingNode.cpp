/*
 * Draws the footprint of a building being placed as one textured quad per tile, showing free and
 * blocked tiles with different halves of the texture. Each registration pass reads the placement
 * state from the shared view, hides the node or rebuilds its quads, and then queues it through the
 * fog node's registration. Buffers and the draw call come from that base class, with a vertex
 * layout that adds texture coordinates. Init has to run first, since it creates the material and
 * loads the texture.
 */
#include "Quarn/SceneNodes/CPlaceBuildingNode.h"

#include "Gameplay/Core/Terrain/Grid/TerrainGrid.h"
#include "Quarn/SceneNodes/SGroundView.h"

#include "quarn/video/buffer/SMapBufferWrite.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/shader/EMaterialType.h"
#include "quarn/video/texture/CTextureManager.h"

using namespace quarn;

const char* const CPlaceBuildingNode::GridTexture = "build_grid_nopvrtc.tga";

namespace {

const float BOX_HALF = 12800.f;
const float TILE = 200.f;
// 16384 tiles of four corners use indices up to 65535, the largest a u16 holds.
const unsigned MAX_TILES = 65536 / 4;

} // namespace

CPlaceBuildingNode::CPlaceBuildingNode(video::IVideoDriver* driver, s32 id) : CFogOfWarSceneNode(driver, id) {}

CPlaceBuildingNode::~CPlaceBuildingNode() {
    video::CTextureManager* textures = m_driver ? m_driver->getTextureManager() : nullptr;
    // The material lets go of the texture before the manager is asked to remove it.
    if (m_material)
        m_material->setParameter(m_material->getMaterialRenderer()->getParameterID(video::ESPT_TEXTURE, 0), 0,
                                 boost::intrusive_ptr<video::ITexture>());
    if (textures && m_texture)
        textures->removeTexture(m_texture.get());
}

void CPlaceBuildingNode::Init(unsigned spacingX, unsigned spacingY, unsigned sizeX, unsigned sizeY, video::SColor) {
    SetSpacing(spacingX, spacingY);
    SetSize(sizeX, sizeY);
    m_vertexCount = m_indexCapacity = m_indexCount = 0;
    allocateBuffers(0, 0);
    video::CMaterialRendererManager* renderers = m_driver ? m_driver->getMaterialRendererManager() : nullptr;
    if (renderers)
        m_material = renderers->getMaterialInstance(
            renderers->createMaterialRenderer(video::EMT_UNLIT_TEXTURED_BLEND_TEXTURE_ALPHA_NO_CULLING_NO_DEPTH), true);
    video::CTextureManager* textures = m_driver ? m_driver->getTextureManager() : nullptr;
    m_texture = textures ? textures->getTexture(GridTexture) : boost::intrusive_ptr<video::ITexture>();
    if (m_material && m_texture)
        m_material->setParameter(m_material->getMaterialRenderer()->getParameterID(video::ESPT_TEXTURE, 0), 0,
                                 m_texture);
    // Has an effect only if SetView has already supplied a view with a terrain and a cursor.
    RegenerateGrid(false);
}

// Called from the base's allocateBuffers. Position takes 12 bytes, texture coordinates 8 and
// colour 4, which gives the offsets 12 and 20.
void CPlaceBuildingNode::setupStreams() {
    m_streams = video::CVertexStreams::allocate(u8(1), u32(1) << video::EVA_COLOR0);
    const u16 stride = sizeof(SVertex);
    m_streams->getStream(video::EVA_POSITION)->set(m_vertices, 0, video::EVAVT_FLOAT, 3, stride);
    m_streams->getStream(video::EVA_TEXCOORD0)->set(m_vertices, 12, video::EVAVT_FLOAT, 2, stride);
    m_streams->getStream(video::EVA_COLOR0)->set(m_vertices, 20, video::EVAVT_UBYTE, 4, stride);
    m_streams->setVertexCount(m_vertexCount);
    m_streams->updateStates(false);
}

void CPlaceBuildingNode::RegenerateGrid(bool) {
    const TerrainGrid* terrain = m_view ? m_view->terrain : nullptr;
    // Without a cursor the node keeps its last grid and visibility, whereas a cursor with no
    // placement under way hides it.
    if (!terrain || !m_view->placement.hasCursor)
        return;
    const SGroundView::SPlacement& placement = m_view->placement;
    if (!placement.placing) {
        setVisible(false);
        return;
    }
    setVisible(true);
    // The rectangle holds first and last tile inclusive, x in entries 0 and 1, y in 2 and 3: 10 to
    // 12 is 3 tiles.
    const int w = placement.rect[1] - placement.rect[0] + 1;
    const int h = placement.rect[3] - placement.rect[2] + 1;
    if (w <= 0 || h <= 0) {
        setVisible(false);
        return;
    }
    const unsigned tiles = unsigned(w) * unsigned(h);
    // Four 16-bit-indexed corners a tile: no footprint comes near the limit.
    if (tiles > MAX_TILES) {
        setVisible(false);
        return;
    }
    // The buffers only grow. After a 3 by 3 footprint with 36 vertices, a 2 by 2 one fills 16 of
    // them, and m_indexCount = 24 limits the draw to those.
    if (!m_vertices || m_vertexCount < 4 * tiles) {
        m_vertexCount = 4 * tiles;
        m_indexCapacity = 6 * tiles;
        allocateBuffers(unsigned(m_vertexCount * sizeof(SVertex)), m_indexCapacity);
    }
    if (!m_vertices || !m_indices)
        return;
    const float ox = terrain->GetBounds()[0], oy = terrain->GetBounds()[1];
    // The node sits at the footprint's first corner, so the vertices are relative to it: with a
    // bound of -6400, tile 10 starts at -4400.
    setPosition(core::vector3df(ox + TILE * float(placement.rect[0]), oy + TILE * float(placement.rect[2]),
                                placement.ghostZ));
    updateAbsolutePosition(false);
    {
        video::SMapBufferWrite<SVertex> map(m_vertices, video::EBMA_WRITE);
        if (!map.get())
            return;
        unsigned v = 0;
        size_t entry = 0;
        for (int ty = 0; ty < h; ++ty)
            for (int tx = 0; tx < w; ++tx, ++entry) {
                // Collision entries run row by row, x fastest, in step with the loops. A tile
                // beyond the end of the list counts as free.
                const bool blocked = entry < placement.collisions.size() && placement.collisions[entry] != 0;
                // Free tiles show the left half of the texture, blocked ones the right half.
                const float u0 = blocked ? 0.5f : 0.f, u1 = blocked ? 1.f : 0.5f;
                const float x = TILE * float(tx), y = TILE * float(ty);
                const SVertex corners[4] = {{x, y, 0, u0, 0, {255, 255, 255, 255}},
                                            {x + TILE, y, 0, u1, 0, {255, 255, 255, 255}},
                                            {x, y + TILE, 0, u0, 1, {255, 255, 255, 255}},
                                            {x + TILE, y + TILE, 0, u1, 1, {255, 255, 255, 255}}};
                for (const SVertex& corner : corners)
                    map[v++] = corner;
            }
    }
    {
        video::SMapBufferWrite<u16> map(m_indices, video::EBMA_WRITE);
        if (!map.get())
            return;
        unsigned i = 0;
        for (unsigned t = 0; t < tiles; ++t) {
            const u16 o = u16(4 * t);
            // Two triangles sharing the diagonal from corner 0 to corner 3. Tile 2 starts at
            // vertex 8 and gives 8, 9, 11 and 8, 11, 10.
            for (u16 k : {u16(0), u16(1), u16(3), u16(0), u16(3), u16(2)})
                map[i++] = u16(o + k);
        }
        m_indexCount = i;
    }
    // A fixed extent around the node's position, whatever the footprint's size.
    m_box = core::aabbox3df(-BOX_HALF, -BOX_HALF, -0.5f, BOX_HALF, BOX_HALF, 0.5f);
}

bool CPlaceBuildingNode::onRegisterSceneNode() {
    // Set here because this class's Init, unlike the base's, does not set the layer.
    setRenderingLayer(RENDERING_LAYER);
    // Must precede the registration, which checks the visibility decided by the rebuild.
    RegenerateGrid(false);
    return registerTransparent();
}

// Unlike the base's render, this ignores the view's renderFog switch, so the placement grid shows
// even with fog drawing off.
void CPlaceBuildingNode::render(void*) {
    m_lastDraws = 0;
    drawGrid();
}
