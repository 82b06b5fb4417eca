// The fog grid. Grid cell (x, y) stands 5 tiles outside the render grid,
// which is itself centred on the logical grid: logical tile = cell - 5 -
// (tiles x - W) / 2, and the playable area is centred the same way. A
// vertex takes the mean alpha of the four logical tiles around it, so the
// fog fades over one tile at the edge of sight; outside the playable area
// (with a margin of 2 tiles before it and 3 after) it is opaque.
//
// The grid is rebuilt on every registration pass, since the fog changes
// under a camera at rest; the buffers keep their size while the visible
// range keeps its vertex count. Indices are 16-bit: a range of more than
// 65536 vertices (a whole grid of a very large map, never the camera's
// range) is refused with one log line and the last grid stays.
#include "Quarn/SceneNodes/CFogOfWarSceneNode.h"

#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Terrain/Grid/TerrainGrid.h"
#include "Gameplay/Core/Terrain/Grid/VisibilityInfo.h"
#include "Quarn/SceneNodes/SGroundView.h"

#include "quarn/scene/CSceneManager.h"
#include "quarn/video/buffer/CPrimitiveStream.h"
#include "quarn/video/buffer/SMapBufferWrite.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/shader/EMaterialType.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace quarn;

namespace {

const unsigned MAX_VERTICES = 65536;
const u32 FOG_RED = 17, FOG_GREEN = 5, FOG_BLUE = 1;

} // namespace

// The box is a small placeholder until RegenerateGrid replaces it with one covering the grid.
CFogOfWarSceneNode::CFogOfWarSceneNode(video::IVideoDriver* driver, s32 id)
    : ISceneNode(id, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1)),
      m_driver(driver), m_box(-1, -1, -1, 1, 1, 1) {
    setAutomaticCulling(0);
}

// A virtual call from a destructor resolves to this class's own CleanBuffers, even when the object
// being destroyed is of a derived class.
CFogOfWarSceneNode::~CFogOfWarSceneNode() { CleanBuffers(); }

void CFogOfWarSceneNode::CleanBuffers() {
    m_vertices.reset();
    m_indices.reset();
    m_streams.reset();
}

// The counts are zeroed before allocateBuffers because setupStreams copies m_vertexCount into the
// streams. The zero also makes the first non-empty RegenerateGrid see a changed count and allocate
// real buffers. Without a driver the material stays null and drawGrid does nothing.
void CFogOfWarSceneNode::Init(unsigned spacingX, unsigned spacingY, unsigned sizeX, unsigned sizeY, video::SColor) {
    SetSpacing(spacingX, spacingY);
    SetSize(sizeX, sizeY);
    m_vertexCount = m_indexCapacity = m_indexCount = 0;
    allocateBuffers(0, 0);
    video::CMaterialRendererManager* renderers = m_driver ? m_driver->getMaterialRendererManager() : nullptr;
    if (renderers)
        m_material = renderers->getMaterialInstance(
            renderers->createMaterialRenderer(video::EMT_UNLIT_NON_TEXTURED_BLEND_NO_DEPTH), true);
    setRenderingLayer(RENDERING_LAYER);
}

// Sizes are bytes for the vertices but a count for the indices, two bytes each. The caller sets
// m_vertexCount first. setupStreams comes last because it binds the new vertex buffer, and it is
// virtual so that a derived node can describe its own vertex layout.
void CFogOfWarSceneNode::allocateBuffers(unsigned vertexBytes, unsigned indexCount) {
    if (!m_driver)
        return;
    m_vertices = m_driver->createBuffer(video::EBT_VERTEX, video::EBU_DYNAMIC, 0, 0, true);
    m_vertices->reset(vertexBytes, vertexBytes ? new u8[vertexBytes] : nullptr, true);
    m_indices = m_driver->createBuffer(video::EBT_INDEX, video::EBU_DYNAMIC, 0, 0, true);
    m_indices->reset(indexCount * 2, indexCount ? new u8[indexCount * 2] : nullptr, true);
    setupStreams();
}

void CFogOfWarSceneNode::setupStreams() {
    m_streams = video::CVertexStreams::allocate(u32(1) << video::EVA_COLOR0);
    const u16 stride = sizeof(SVertex);
    m_streams->getStream(video::EVA_POSITION)->set(m_vertices, 0, video::EVAVT_FLOAT, 3, stride);
    // The colour follows three 4-byte floats, hence offset 12.
    m_streams->getStream(video::EVA_COLOR0)->set(m_vertices, 12, video::EVAVT_UBYTE, 4, stride);
    m_streams->setVertexCount(m_vertexCount);
    m_streams->updateStates(false);
}

// Needs a non-null m_view with a terrain; RegenerateGrid calls it only then. Example: with 74
// render tiles over a 64-tile grid, the half difference is 5, so cell 10 maps to logical tile 10 -
// 5 - 5 = 0.
void CFogOfWarSceneNode::vertexFog(int x, int y, u8& alpha, float& z) const {
    const TerrainGrid& terrain = *m_view->terrain;
    const int w = terrain.GetWidth(), h = terrain.GetHeight();
    const int tilesX = m_view->terrainSizes[0], tilesY = m_view->terrainSizes[1];
    const int playX = m_view->terrainSizes[2], playY = m_view->terrainSizes[3];
    int lx = x - BORDER_TILES - SGroundView::HalfDown(tilesX - w);
    int ly = y - BORDER_TILES - SGroundView::HalfDown(tilesY - h);
    const int px = x - BORDER_TILES - SGroundView::HalfDown(tilesX - playX);
    const int py = y - BORDER_TILES - SGroundView::HalfDown(tilesY - playY);
    const bool inside = px >= -2 && px < playX + 3 && py >= -2 && py < playY + 3;
    // Only the far x side is raised, and one step later than the fog turns opaque: with playX =
    // 60, px = 63 is opaque at height 0 and px = 64 is lifted to 2000. It is set before the early
    // returns, so it holds with the fog off too.
    z = px > playX + 3 ? float(RAISED_Z) : 0.f;
    // Tested before the playable area, so switching the fog off clears the opaque surround as
    // well.
    if (!m_view->fogOfWar) {
        alpha = 0;
        return;
    }
    if (!inside) {
        alpha = 255;
        return;
    }
    // The clamp starts at 1 because tile lx - 1 is read too. With w = 64, lx = 70 becomes 63 and
    // tiles 62 and 63 are sampled.
    lx = std::min(std::max(lx, 1), w - 1);
    ly = std::min(std::max(ly, 1), h - 1);
    const int slot = m_view->fogSlot;
    const int sum = terrain.visibilityTileFromCoordNoTest(lx, ly, slot) +
                    terrain.visibilityTileFromCoordNoTest(lx - 1, ly, slot) +
                    terrain.visibilityTileFromCoordNoTest(lx, ly - 1, slot) +
                    terrain.visibilityTileFromCoordNoTest(lx - 1, ly - 1, slot);
    // Integer division rounds down: tiles of 0, 0, 0 and 255 give 63.
    alpha = u8(sum / 4);
}

// Picks the cell range, resizes the buffers if needed, writes the vertices and then the indices
// that depend on their alphas. Without a terrain the spacing and size already set are kept and
// each vertex takes the grid colour's alpha.
void CFogOfWarSceneNode::RegenerateGrid(bool limitToView) {
    const TerrainGrid* terrain = m_view ? m_view->terrain : nullptr;
    if (terrain) {
        SetSpacing(TILE_SIZE, TILE_SIZE);
        SetSize(unsigned(m_view->terrainSizes[0] + 2 * BORDER_TILES), unsigned(m_view->terrainSizes[1] + 2 * BORDER_TILES));
    }
    const int sizeX = int(m_sizeX), sizeY = int(m_sizeY);
    int x0 = 0, y0 = 0, x1 = sizeX, y1 = sizeY;
    if (limitToView && m_view) {
        const int w = terrain ? terrain->GetWidth() : 0, h = terrain ? terrain->GetHeight() : 0;
        // The inverse of the mapping in vertexFog: adding the shift turns a logical tile into a
        // grid cell.
        const int shiftX = SGroundView::HalfDown(m_view->terrainSizes[0] - w) + BORDER_TILES;
        const int shiftY = SGroundView::HalfDown(m_view->terrainSizes[1] - h) + BORDER_TILES;
        // Example: with a shift of 10, a margin of 4 and a view from 20 to 40, the cells run from
        // 26 up to 56. The far x side gets two extra cells, and the range is cut at the grid's
        // edges.
        x0 = std::max(0, m_view->view[0] + shiftX - m_view->marginX);
        x1 = std::min(sizeX, m_view->view[2] + shiftX + m_view->marginX + 2);
        y0 = std::max(0, m_view->view[1] + shiftY - m_view->marginY);
        y1 = std::min(sizeY, m_view->view[3] + shiftY + m_view->marginY);
    }
    // An empty range leaves the previous buffers and index count in place.
    if (x0 >= x1 || y0 >= y1)
        return;
    const unsigned nx = unsigned(x1 - x0), ny = unsigned(y1 - y0);
    // Cells need one more vertex than their number each way: 40 by 30 cells take 41 * 31 = 1271
    // vertices and up to 7200 indices. A grid of 255 by 255 cells reaches exactly 65536 and still
    // passes.
    const unsigned vertices = (nx + 1) * (ny + 1);
    if (vertices > MAX_VERTICES) {
        if (!m_reportedTooLarge)
            CGameLog::error("A fog grid of %u vertices cannot be indexed in 16 bits: the fog is not rebuilt", vertices);
        m_reportedTooLarge = true;
        return;
    }
    if (vertices != m_vertexCount) {
        m_vertexCount = vertices;
        m_indexCapacity = 6 * nx * ny;
        allocateBuffers(unsigned(vertices * sizeof(SVertex)), m_indexCapacity);
    }
    // Still null when there is no driver, since allocateBuffers then returns at once.
    if (!m_vertices || !m_indices)
        return;
    setPosition(core::vector3df(0, 0, float(HEIGHT)));
    updateAbsolutePosition(false);
    m_gridColor.set(FOG_RED, FOG_GREEN, FOG_BLUE, VisibilityInfo::s_alphaBlack);
    if (terrain && !m_view->fogOfWar)
        m_gridColor.setAlpha(0);

    // A plain copy of the alphas for the index pass, because the vertex buffer is mapped for
    // writing only.
    std::vector<u8> alphas(vertices);
    {
        video::SMapBufferWrite<SVertex> map(m_vertices, video::EBMA_WRITE);
        if (!map.get())
            return;
        // Centres the grid on the node: 84 cells of 200 span 16800, so vertex 0 lies at -8400 and
        // vertex 42 at 0. The spacing is cast to int below so that the subtraction can go
        // negative.
        const int halfX = int(m_spacingX * m_sizeX / 2), halfY = int(m_spacingY * m_sizeY / 2);
        unsigned v = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x, ++v) {
                SVertex& out = map[v];
                out.x = float(int(m_spacingX) * x - halfX);
                out.y = float(int(m_spacingY) * y - halfY);
                out.z = 0.f;
                u8 alpha = u8(m_gridColor.getAlpha());
                if (terrain)
                    vertexFog(x, y, alpha, out.z);
                out.colour[0] = u8(m_gridColor.getRed());
                out.colour[1] = u8(m_gridColor.getGreen());
                out.colour[2] = u8(m_gridColor.getBlue());
                out.colour[3] = alpha;
                alphas[v] = alpha;
            }
    }
    // Reset before mapping: if the map fails, the zero count makes drawGrid skip the draw instead
    // of using old indices with new vertices.
    m_indexCount = 0;
    {
        video::SMapBufferWrite<u16> map(m_indices, video::EBMA_WRITE);
        if (!map.get())
            return;
        const unsigned row = nx + 1;
        auto triangle = [&](unsigned a, unsigned b, unsigned c) {
            if (alphas[a] == 0 && alphas[b] == 0 && alphas[c] == 0)
                return;
            map[m_indexCount++] = u16(a);
            map[m_indexCount++] = u16(b);
            map[m_indexCount++] = u16(c);
        };
        for (unsigned y = 0; y < ny; ++y)
            for (unsigned x = 0; x < nx; ++x) {
                // a and b are neighbours in row y, c and d the ones above them in row y + 1. With
                // row = 41, cell (2, 1) has corners 43, 44, 84 and 85.
                const unsigned a = y * row + x, b = a + 1, c = a + row, d = c + 1;
                // Splits the cell along the diagonal whose ends differ less in alpha. With only d
                // at 255, the a-d difference is 255 and the c-b difference 0, so the cut runs from
                // b to c: triangle a, b, c is fully clear and dropped, and only b, d, c is drawn.
                // Ties cut from a to d.
                if (std::abs(alphas[a] - alphas[d]) <= std::abs(alphas[c] - alphas[b])) {
                    triangle(a, b, d);
                    triangle(a, d, c);
                } else {
                    triangle(a, b, c);
                    triangle(b, d, c);
                }
            }
    }
    // The box spans the whole grid, even when only the cells near the camera were built.
    const float fx = float(m_sizeX) * float(m_spacingX) / 2.f, fy = float(m_sizeY) * float(m_spacingY) / 2.f;
    m_box = core::aabbox3df(-fx, -fy, -0.5f, fx, fy, 0.5f);
}

// Returns true whether or not the node was registered; a hidden node or one without a scene
// manager is simply not queued.
bool CFogOfWarSceneNode::registerTransparent() {
    if (isVisible() && getSceneManager())
        getSceneManager()->registerNodeForRendering(this, boost::intrusive_ptr<video::CMaterial>(), 0,
                                                    scene::ESNRP_TRANSPARENT, 0, scene::CSceneManager::NodeLayer);
    return true;
}

bool CFogOfWarSceneNode::onRegisterSceneNode() {
    RegenerateGrid(true);
    return registerTransparent();
}

void CFogOfWarSceneNode::render(void*) {
    // Cleared first so that a skipped render reports 0 draws.
    m_lastDraws = 0;
    if (m_view && !m_view->renderFog)
        return;
    drawGrid();
}

void CFogOfWarSceneNode::drawGrid() {
    scene::CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager ? manager->getVideoDriver() : nullptr;
    // The index count is 0 when every triangle was clear, so a fully seen view costs no draw call.
    if (!driver || m_indexCount == 0 || !m_material || !m_streams)
        return;
    driver->setTransform(video::ETS_WORLD, getAbsoluteTransformation());
    driver->setMaterial(m_material, m_material->getTechnique());
    driver->draw(*m_streams, video::CPrimitiveStream(m_indices, 0, m_indexCount, 0, m_vertexCount, video::EIT_16BIT,
                                                     video::EPT_TRIANGLES));
    ++m_lastDraws;
}
