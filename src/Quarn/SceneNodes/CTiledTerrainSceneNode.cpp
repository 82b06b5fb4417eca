// The level's ground. The level loader has read the terrain block and
// checked every index in it against what it indexes (group textures, tile
// groups, overlay pieces, the vertices of the mesh each group draws from),
// so a block that reaches Init can be drawn as it stands; Init checks only
// that the block belongs to the render grid of the record it is given.
//
// The index buffer holds, for the visible rectangle of render tiles, each
// group's indices one range after another in group order. It is sized for
// every drawn tile and piece of the whole grid, so no rectangle can outgrow
// it (the size the vertex counts would suggest can be smaller than what a
// block with shared vertices draws). The ranges are refilled only when the
// rectangle changes: a camera at rest costs no writes.
//
// Vertices are stored big-endian in the block with their colour as blue,
// green, red, alpha; they are converted once, here, into the layouts the
// streams describe.
#include "Quarn/SceneNodes/CTiledTerrainSceneNode.h"

#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Terrain/Grid/TerrainGrid.h"
#include "Quarn/CCustomColladaFactory.h"
#include "Quarn/SceneNodes/SGroundView.h"

#include "quarn/collada/CColladaDatabase.h"
#include "quarn/core/byteOrder.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/video/buffer/CPrimitiveStream.h"
#include "quarn/video/buffer/SMapBufferWrite.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/image/CImage.h"
#include "quarn/video/texture/CTextureManager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

using namespace quarn;

const char* const CTiledTerrainSceneNode::EffectsFile = "./TerrainEffects.bdae";
const char* const CTiledTerrainSceneNode::BlinnFile = "./blinn.bdae";
const char* const CTiledTerrainSceneNode::BlankTextureName = "BlankTexture";
const char* const CTiledTerrainSceneNode::VertexColourTechnique = "diff_vtxcol_opaque";

namespace {

// Init gives the box's minimum x and y this value and the maximum its negative, so those two axes
// start out inverted.
const float BOX_RESET = 1000000.f;
// Marks a texture slot for which the material's renderer has no parameter; drawGroup sets nothing
// for such a slot.
const u16 NO_PARAMETER = 0xFFFF;
// Technique of material 0 that blends four textures.
const u8 BLEND_TECHNIQUE = 1;

// Memory layouts of the two meshes.
struct SMesh1Vertex {
    f32 x, y, z;
    f32 u, v;
    u8 colour[4];
};
// The build loops step through the block by the same constant, so the stored vertex and the
// converted one have equal size although their fields are ordered differently.
static_assert(sizeof(SMesh1Vertex) == CTerrainMesh::MESH1_VERTEX_BYTES, "mesh 1 vertex as the streams describe it");
struct SMesh2Vertex {
    f32 x, y, z;
    f32 uv[4][2];
    u8 colour[4];
};
static_assert(sizeof(SMesh2Vertex) == CTerrainMesh::MESH2_VERTEX_BYTES, "mesh 2 vertex as the streams describe it");

// The bytes are put in order as an integer and only then reinterpreted, through memcpy because a
// pointer cast would break the aliasing rules. The bytes 3F 80 00 00 give 1.0.
f32 beFloat(const u8* p) {
    const u32 bits = core::readBE32(p);
    f32 value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Stored blue, green, red, alpha; kept red, green, blue, alpha.
void colourFromFile(const u8* p, u8 (&out)[4]) {
    // Only the first and third bytes change places: 10 20 30 FF in the block becomes 30 20 10 FF
    // here.
    out[0] = p[2];
    out[1] = p[1];
    out[2] = p[0];
    out[3] = p[3];
}

// Hands the driver's buffer a heap copy, because the vectors the callers convert into are gone
// when they return. An empty mesh still gets a one-byte allocation, while the buffer's size stays
// 0.
boost::intrusive_ptr<video::IBuffer> uploadVertices(video::IVideoDriver* driver, const void* data, u32 bytes) {
    u8* copy = new u8[bytes ? bytes : 1];
    std::memcpy(copy, data, bytes);
    boost::intrusive_ptr<video::IBuffer> buffer = driver->createBuffer(video::EBT_VERTEX, video::EBU_STATIC, 0, 0, true);
    buffer->reset(bytes, copy, true);
    return buffer;
}

// Asks the renderer for a texture parameter, searching from the id start. A null material gives
// NO_PARAMETER, the same answer callers treat as the end of the search.
u16 nextTextureParameter(const boost::intrusive_ptr<video::CMaterial>& material, u16 start) {
    return material ? material->getMaterialRenderer()->getParameterID(video::ESPT_TEXTURE, start) : NO_PARAMETER;
}

} // namespace

CTiledTerrainSceneNode::CTiledTerrainSceneNode(video::IVideoDriver* driver, s32 id)
    : ISceneNode(id, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1)),
      m_driver(driver), m_rect(0, 0, 0, 0), m_previousRect(0, 0, 0, 0), m_box(-1, -1, -1, 1, 1, 1) {
    setAutomaticCulling(CULLING_FRUSTUM_BOX);
    setRenderingLayer(RENDERING_LAYER);
    // Until LoadResources finds the real ids, each slot reads as having no parameter.
    for (auto& material : m_textureParameters)
        std::fill(material, material + 4, NO_PARAMETER);
    // This has to exist before Init runs, since buildGroups copies the pointer into each texture
    // slot it cannot fill. Without a driver or texture manager it stays null, and drawGroup then
    // leaves that slot's parameter alone.
    createBlankTexture();
}

CTiledTerrainSceneNode::~CTiledTerrainSceneNode() { CleanBuffers(); }

void CTiledTerrainSceneNode::createBlankTexture() {
    video::CTextureManager* textures = m_driver ? m_driver->getTextureManager() : nullptr;
    if (!textures)
        return;
    // All sixteen bytes 0, so the byte order that GL ES takes without a
    // conversion gives the same texture as any other.
    boost::intrusive_ptr<video::CImage> image =
        textures->createImage(video::EPF_R8G8B8A8, core::dimension2di(2, 2));
    if (image && image->getData())
        std::memset(image->getData(), 0, 16);
    m_blank = textures->addTexture(BlankTextureName, image, true);
}

// Drops what Init built for drawing: both meshes, the index buffer and the groups. The materials
// and their parameter ids stay, so another Init can follow without loading the effects again.
void CTiledTerrainSceneNode::CleanBuffers() {
    m_mesh1 = SMesh();
    m_mesh2 = SMesh();
    m_indices.reset();
    m_indexCapacity = 0;
    m_groups.clear();
}

// Clears the old level before checking the new block, so a refused block leaves no groups to draw
// and no chunks for RayIntersect to search. The steps after the check depend on their order: the
// groups need m_mesh1Groups, the attribute maps need the mesh streams, and the capacity count
// needs both the tiles and the groups.
bool CTiledTerrainSceneNode::Init(const CTerrainMesh& mesh, const int (&sizes)[4]) {
    CleanBuffers();
    m_tiles.clear();
    m_chunkBoxes.clear();
    m_chunkSide = m_chunkColumns = m_chunkRows = 0;
    std::copy(sizes, sizes + 4, m_sizes);
    m_width = mesh.GetWidth();
    m_height = mesh.GetHeight();
    m_renderTiles = 0;
    // The product is taken in 64 bits, because two large sizes can overflow an int: 50000 x 50000
    // is already 2500000000. The block must hold one record per render tile followed by the
    // overlay pieces, so 4 x 4 tiles with 3 pieces need 19 records.
    const long long renderTiles = (long long)sizes[0] * sizes[1];
    if (sizes[0] <= 0 || sizes[1] <= 0 ||
        renderTiles + mesh.GetOverlayPieceCount() != (long long)mesh.GetTiles().size()) {
        CGameLog::error("Terrain of %d x %d render tiles refused: its block holds %d tile records", sizes[0], sizes[1],
                        int(mesh.GetTiles().size()));
        return false;
    }
    if (!m_driver)
        return false;
    m_renderTiles = int(renderTiles);
    m_tiles = mesh.GetTiles();
    m_chunkSide = mesh.GetChunkSide();
    m_chunkColumns = mesh.GetChunkColumns();
    m_chunkRows = mesh.GetChunkRows();
    m_chunkBoxes = mesh.GetChunkBoxes();
    m_mesh1Groups = mesh.GetMesh1GroupCount();
    buildMesh1(mesh);
    buildMesh2(mesh);
    // The block's z range is that of the last mesh present; x and y stay
    // reset, so that the box, ordered again when transformed, spans the world.
    m_box.MinEdge.set(BOX_RESET, BOX_RESET, mesh.GetBounds()[2]);
    m_box.MaxEdge.set(-BOX_RESET, -BOX_RESET, mesh.GetBounds()[5]);
    buildGroups(mesh);
    buildAttributeMaps();
    // Every drawn tile and its pieces at once: the most any rectangle takes.
    u32 capacity = 0;
    // Runs the counting pass of addTile over the whole grid, which leaves each group's total in
    // indexCount. The totals are summed and set back to 0, as no rectangle has been filled yet and
    // render draws only groups with a count other than 0.
    for (int t = 0; t < m_renderTiles; ++t)
        addTile(t, true, nullptr);
    for (SRenderGroup& group : m_groups) {
        capacity += group.indexCount;
        group.indexCount = 0;
    }
    m_indexCapacity = capacity;
    m_indices = m_driver->createBuffer(video::EBT_INDEX, video::EBU_DYNAMIC, 0, 0, true);
    // Indices take 2 bytes each, so 19 drawn records of 6 indices need 114 indices and 228 bytes.
    // With nothing to draw the allocation is still 2 bytes, but the buffer's size is 0.
    m_indices->reset(capacity * 2, new u8[capacity ? capacity * 2 : 2], true);
    // Equal, empty rectangles match the empty groups. The first visible rectangle that differs
    // from them triggers the first fill.
    m_rect = m_previousRect = core::rect<int>(0, 0, 0, 0);
    return true;
}

// Converts mesh 1 from the block's order (position, colour, one texture coordinate pair) to the
// order in memory (position, texture coordinates, colour). The colour therefore moves from byte 12
// to byte 20, and the coordinates from byte 16 to byte 12.
void CTiledTerrainSceneNode::buildMesh1(const CTerrainMesh& mesh) {
    const u32 count = u32(mesh.GetMesh1VertexCount());
    std::vector<SMesh1Vertex> vertices(count);
    const u8* p = mesh.GetMesh1().data();
    for (u32 v = 0; v < count; ++v, p += CTerrainMesh::MESH1_VERTEX_BYTES) {
        SMesh1Vertex& out = vertices[v];
        out.x = beFloat(p);
        out.y = beFloat(p + 4);
        out.z = beFloat(p + 8);
        colourFromFile(p + 12, out.colour);
        out.u = beFloat(p + 16);
        out.v = beFloat(p + 20);
    }
    m_mesh1.vertexCount = count;
    m_mesh1.streams = video::CVertexStreams::allocate(u8(1), u32(1) << video::EVA_COLOR0);
    const boost::intrusive_ptr<video::IBuffer> buffer =
        uploadVertices(m_driver, vertices.data(), u32(count * sizeof(SMesh1Vertex)));
    const u16 stride = sizeof(SMesh1Vertex);
    // These offsets must follow SMesh1Vertex field by field; the size assertion would not notice
    // two fields changing places. The three streams share one interleaved buffer and differ only
    // in offset and format.
    m_mesh1.streams->getStream(video::EVA_POSITION)->set(buffer, 0, video::EVAVT_FLOAT, 3, stride);
    m_mesh1.streams->getStream(video::EVA_TEXCOORD0)->set(buffer, 12, video::EVAVT_FLOAT, 2, stride);
    m_mesh1.streams->getStream(video::EVA_COLOR0)->set(buffer, 20, video::EVAVT_UBYTE, 4, stride);
    m_mesh1.streams->setVertexCount(count);
    m_mesh1.streams->updateStates(false);
}

void CTiledTerrainSceneNode::buildMesh2(const CTerrainMesh& mesh) {
    const u32 count = u32(mesh.GetMesh2VertexCount());
    // With no vertices the streams stay null. buildAttributeMaps then makes no map for this mesh,
    // and drawGroup skips the groups that would use it.
    if (count == 0)
        return;
    std::vector<SMesh2Vertex> vertices(count);
    const u8* p = mesh.GetMesh2().data();
    for (u32 v = 0; v < count; ++v, p += CTerrainMesh::MESH2_VERTEX_BYTES) {
        SMesh2Vertex& out = vertices[v];
        out.x = beFloat(p);
        out.y = beFloat(p + 4);
        out.z = beFloat(p + 8);
        colourFromFile(p + 12, out.colour);
        for (int set = 0; set < 4; ++set) {
            // Each coordinate pair takes 8 bytes, starting at byte 16 of the stored vertex: set 3
            // is read from bytes 40 and 44, which ends the vertex at byte 48.
            out.uv[set][0] = beFloat(p + 16 + 8 * set);
            out.uv[set][1] = beFloat(p + 20 + 8 * set);
        }
    }
    m_mesh2.vertexCount = count;
    m_mesh2.streams = video::CVertexStreams::allocate(u8(4), u32(1) << video::EVA_COLOR0);
    const boost::intrusive_ptr<video::IBuffer> buffer =
        uploadVertices(m_driver, vertices.data(), u32(count * sizeof(SMesh2Vertex)));
    const u16 stride = sizeof(SMesh2Vertex);
    m_mesh2.streams->getStream(video::EVA_POSITION)->set(buffer, 0, video::EVAVT_FLOAT, 3, stride);
    // In memory the four sets start at bytes 12, 20, 28 and 36, which leaves byte 44 for the
    // colour.
    for (u32 set = 0; set < 4; ++set)
        m_mesh2.streams->getStream(video::EVA_TEXCOORD0 + set)->set(buffer, 12 + 8 * set, video::EVAVT_FLOAT, 2, stride);
    m_mesh2.streams->getStream(video::EVA_COLOR0)->set(buffer, 44, video::EVAVT_UBYTE, 4, stride);
    m_mesh2.streams->setVertexCount(count);
    m_mesh2.streams->updateStates(false);
}

CTiledTerrainSceneNode::TexturePtr CTiledTerrainSceneNode::fetchTexture(const char* name) const {
    video::CTextureManager* textures = m_driver->getTextureManager();
    TexturePtr texture = textures ? textures->getTexture(name) : TexturePtr();
    if (!texture)
        return TexturePtr();
    // Clamping keeps filtering at a tile's edge from taking in texels from the opposite side of
    // the texture. The settings are made on the texture object itself, so they hold for whatever
    // else draws with that object.
    texture->setWrapS(video::ETC_CLAMP_TO_EDGE);
    texture->setWrapT(video::ETC_CLAMP_TO_EDGE);
    texture->setMinLOD(-1.f);
    return texture;
}

// Resolves four texture indices per group, so group 3 reads entries 12 to 15. A slot whose index
// lies outside the name list gets the blank texture and is not counted.
void CTiledTerrainSceneNode::buildGroups(const CTerrainMesh& mesh) {
    const std::vector<int16_t>& indices = mesh.GetGroupTextures();
    const std::vector<std::string>& names = mesh.GetTextureNames();
    const size_t count = indices.size() / 4;
    m_groups.assign(count, SRenderGroup());
    for (size_t g = 0; g < count; ++g) {
        SRenderGroup& group = m_groups[g];
        for (int k = 0; k < 4; ++k) {
            const int index = indices[g * 4 + size_t(k)];
            if (index < 0 || size_t(index) >= names.size()) {
                group.textures[k] = m_blank;
                continue;
            }
            group.textures[k] = fetchTexture(names[size_t(index)].c_str());
            if (!group.textures[k])
                group.textures[k] = m_blank;
            // A named texture that could not be fetched still counts, although the blank one
            // stands in for it. The group thus keeps the material and mesh its block asked for:
            // two names with one missing still draw as a blend.
            ++group.textureCount;
        }
        // Overrides the count for the leading groups, because -1 is how drawGroup recognises mesh
        // 1. The tile indices of these groups refer to that mesh's vertices, so the mark must not
        // be lost.
        if (int(g) < m_mesh1Groups)
            group.textureCount = -1;
    }
}

// Fills the material list in the order drawGroup relies on: place 0 blends, place 1 draws a single
// texture. Effects that give no renderer are skipped and later ones move up. The effect of
// BlinnFile becomes material 1 only if EffectsFile gave exactly one material; with two or more
// from there it lands further back and is not drawn with.
bool CTiledTerrainSceneNode::LoadResources() {
    m_materials.clear();
    if (!m_driver)
        return false;
    {
        const collada::CColladaDatabase effects(EffectsFile, &g_customColladaFactory);
        // The number of effects is not asked for; the loop ends at the first index that has no
        // record.
        for (u32 e = 0; effects.isValid(); ++e) {
            const collada::db::SEffectRecord effect = effects.getEffect(e);
            if (!effect)
                break;
            const boost::intrusive_ptr<video::CMaterialRenderer> renderer =
                effects.constructEffect(m_driver, effect, nullptr);
            if (renderer)
                m_materials.push_back(video::CMaterial::allocate(renderer));
        }
    }
    {
        const collada::CColladaDatabase blinn(BlinnFile, &g_customColladaFactory);
        const collada::db::SEffectRecord effect = blinn.isValid() ? blinn.getEffect(0u) : collada::db::SEffectRecord();
        const boost::intrusive_ptr<video::CMaterialRenderer> renderer =
            effect ? blinn.constructEffect(m_driver, effect, nullptr) : boost::intrusive_ptr<video::CMaterialRenderer>();
        if (renderer)
            m_materials.push_back(video::CMaterial::allocate(renderer));
    }
    if (m_materials.size() < 2) {
        CGameLog::error("The ground's effects \"%s\" and \"%s\" give %d materials of the two it needs: the ground is "
                        "not drawn",
                        EffectsFile, BlinnFile, int(m_materials.size()));
        return false;
    }
    for (int m = 0; m < 2; ++m) {
        u16 start = 0;
        for (int k = 0; k < 4; ++k) {
            const u16 id = nextTextureParameter(m_materials[size_t(m)], start);
            m_textureParameters[m][k] = id;
            // Stopping here also keeps the next start from wrapping: 0xFFFF + 1 is 0 in 16 bits,
            // which would begin the search again and find the first parameter twice.
            if (id == NO_PARAMETER)
                break;
            // The next search starts just past the id found, so that each slot gets a parameter of
            // its own.
            start = u16(id + 1);
        }
    }
    // 255 is the answer for an unknown technique name. It does not fail the load, because
    // drawGroup falls back to technique 0.
    if (m_materials[1]->getMaterialRenderer()->getTechniqueID(VertexColourTechnique) == 255)
        CGameLog::error("The ground's material 1 has no technique \"%s\": single-texture tiles are drawn with its "
                        "first",
                        VertexColourTechnique);
    buildAttributeMaps();
    return true;
}

// A map ties one material's renderer to one mesh's streams, so there is one for each of the four
// pairs. Both Init and LoadResources call this, and whichever runs last finds meshes and materials
// together; the order of those two calls does not matter. A pair with either side missing keeps a
// null map.
void CTiledTerrainSceneNode::buildAttributeMaps() {
    const SMesh* meshes[2] = {&m_mesh1, &m_mesh2};
    for (size_t m = 0; m < 2; ++m)
        for (int mesh = 0; mesh < 2; ++mesh) {
            m_maps[m][mesh].reset();
            if (m < m_materials.size() && meshes[mesh]->streams)
                m_maps[m][mesh] = video::CMaterialVertexAttributeMap::allocate(
                    m_materials[m]->getMaterialRenderer(), meshes[mesh]->streams);
        }
}

CTiledTerrainSceneNode::MaterialPtr CTiledTerrainSceneNode::getMaterial(u32 index) const {
    const size_t slot = index == 0 ? 0 : 1;
    return slot < m_materials.size() ? m_materials[slot] : MaterialPtr();
}

bool CTiledTerrainSceneNode::onRegisterSceneNode() {
    // The node is registered once, under material 0, although render may switch between both
    // materials while it goes through the groups. A hidden node is left out but still returns
    // true.
    if (isVisible() && getSceneManager())
        getSceneManager()->registerNodeForRendering(this, getMaterial(0), 0, scene::ESNRP_AUTOMATIC, 0,
                                                    scene::CSceneManager::NodeLayer);
    return true;
}

void CTiledTerrainSceneNode::updateRect(const core::rect<int>& r) {
    // The previous rectangle moves along on each call, so the two differ only right after a
    // change. Passing the same rectangle again makes them equal, and updateBuffers then does
    // nothing.
    m_previousRect = m_rect;
    m_rect = r;
}

// Turns the view's window, given in logical tiles, into render tiles, widens it by the margins and
// clamps it to the render grid. With an offset of 4, a margin of 2 and a grid 40 wide, a view from
// 10 to 30 gives 12 to 36. A scripted camera adds 10 on each side, which makes it 2 to 40. The
// right and bottom edges are exclusive.
core::rect<int> CTiledTerrainSceneNode::visibleRect() const {
    const int offsetX = SGroundView::HalfDown(m_sizes[0] - m_width);
    const int offsetY = SGroundView::HalfDown(m_sizes[1] - m_height);
    const int extra = m_view->scriptedCamera ? 10 : 0;
    const int mx = m_view->marginX + extra;
    const int my = m_view->marginY + extra;
    const int left = std::max(0, m_view->view[0] + offsetX - mx);
    const int top = std::max(0, m_view->view[1] + offsetY - my);
    const int right = std::min(m_sizes[0], m_view->view[2] + offsetX + mx);
    const int bottom = std::min(m_sizes[1], m_view->view[3] + offsetY + my);
    return core::rect<int>(left, top, right, bottom);
}

// Serves both passes over a rectangle, so that counting and writing cannot disagree about which
// tiles and pieces are drawn. A tile with a negative group is left out together with its pieces.
// When counting, out is not touched and may be null.
void CTiledTerrainSceneNode::addTile(int tile, bool counting, u16* out) {
    const CTerrainMesh::STileRecord& record = m_tiles[size_t(tile)];
    if (record.group < 0)
        return;
    auto append = [&](const CTerrainMesh::STileRecord& entry) {
        SRenderGroup& group = m_groups[size_t(entry.group)];
        // While writing, indexCount is the group's cursor: it starts at 0 and grows by 6 per
        // entry, so each entry lands right behind the one before it in the group's range.
        if (!counting)
            std::copy(entry.indices, entry.indices + 6, out + group.firstIndex + group.indexCount);
        group.indexCount += 6;
    };
    append(record);
    for (int k = 0; k < record.pieces; ++k) {
        // Piece records follow the render tiles in the same array, and firstPiece counts from the
        // end of those tiles. With 16 render tiles, firstPiece 2 means record 18.
        const CTerrainMesh::STileRecord& piece = m_tiles[size_t(m_renderTiles + record.firstPiece + k)];
        if (piece.group >= 0)
            append(piece);
    }
}

// Works in two passes over the same rectangle: the first counts each group's indices, the second
// writes them into the ranges laid out in between. Without a view, the rectangle last given to
// updateRect is used unclamped, so it must lie inside the render grid.
void CTiledTerrainSceneNode::updateBuffers() {
    if (m_view)
        updateRect(visibleRect());
    if (m_rect == m_previousRect || !m_indices)
        return;
    for (SRenderGroup& group : m_groups)
        group.firstIndex = group.indexCount = 0;
    const int left = m_rect.UpperLeftCorner.X, top = m_rect.UpperLeftCorner.Y;
    const int right = m_rect.LowerRightCorner.X, bottom = m_rect.LowerRightCorner.Y;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            addTile(y * m_sizes[0] + x, true, nullptr);
    u32 first = 0;
    for (SRenderGroup& group : m_groups) {
        // Ranges follow one another without gaps. Counts of 12, 0 and 6 give starts of 0, 12 and
        // 12 and a total of 18. The count then returns to 0 to act as the write cursor.
        group.firstIndex = first;
        first += group.indexCount;
        group.indexCount = 0;
    }
    QUARN_ASSERT(first <= m_indexCapacity);
    video::SMapBufferWrite<u16> map(m_indices, video::EBMA_WRITE);
    // The counts are 0 at this point, so if the buffer cannot be mapped, render finds no group to
    // draw.
    if (!map.get())
        return;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            addTile(y * m_sizes[0] + x, false, map.get());
}

void CTiledTerrainSceneNode::render(void*) {
    // Reset before the early returns, so that a render that draws nothing reports 0 draws.
    m_lastDraws = 0;
    if (m_view && !m_view->renderTerrain)
        return;
    updateBuffers();
    scene::CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager ? manager->getVideoDriver() : nullptr;
    if (!driver)
        return;
    if (m_materials.size() < 2) {
        if (!m_reportedNoMaterials)
            CGameLog::error("The ground has no materials and is not drawn");
        m_reportedNoMaterials = true;
        return;
    }
    // Set once for the whole node, as the vertices of both meshes are in its local space.
    driver->setTransform(video::ETS_WORLD, getAbsoluteTransformation());
    for (const SRenderGroup& group : m_groups)
        if (group.indexCount != 0)
            drawGroup(driver, group);
}

// Mesh and material are chosen separately. A count of -1 means mesh 1 with material 1, a count of
// 1 means mesh 2 with material 1, and any other count, 0 included, means mesh 2 with material 0
// and four textures.
void CTiledTerrainSceneNode::drawGroup(video::IVideoDriver* driver, const SRenderGroup& group) {
    const bool single = group.textureCount == -1 || group.textureCount == 1;
    const int m = single ? 1 : 0;
    const SMesh& mesh = group.textureCount == -1 ? m_mesh1 : m_mesh2;
    if (!mesh.streams)
        return;
    const MaterialPtr& material = m_materials[size_t(m)];
    u8 technique = BLEND_TECHNIQUE;
    if (single) {
        technique = material->getMaterialRenderer()->getTechniqueID(VertexColourTechnique);
        if (technique == 255)
            technique = 0;
    }
    // Technique 0 also replaces a number the renderer does not have, such as the blend technique
    // on an effect with only one.
    if (technique >= material->getMaterialRenderer()->getTechniqueCount())
        technique = 0;
    const int textures = single ? 1 : 4;
    // Groups share the two materials, so each group must set its own textures before its draw;
    // otherwise those of the group drawn before it would remain.
    for (int k = 0; k < textures; ++k)
        if (m_textureParameters[m][k] != NO_PARAMETER && group.textures[k])
            material->setParameter(m_textureParameters[m][k], 0, group.textures[k]);
    const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& map = m_maps[m][&mesh == &m_mesh1 ? 0 : 1];
    driver->setMaterial(material, technique, map ? &map->get(technique, 0) : nullptr);
    // The stream takes its start in bytes, hence the factor 2: first index 12 lies at byte 24. The
    // vertex range spans the whole mesh, because a group's tiles may refer to vertices anywhere in
    // it.
    driver->draw(*mesh.streams, video::CPrimitiveStream(m_indices, group.firstIndex * 2, group.indexCount, 0,
                                                        mesh.vertexCount, video::EIT_16BIT, video::EPT_TRIANGLES));
    ++m_lastDraws;
}

bool CTiledTerrainSceneNode::RayIntersectTriangle(const core::triangle3df& tri, const core::line3df& line,
                                                  core::vector3df& point, float& best) {
    core::vector3df normal = tri.getNormal();
    // A triangle without area has a zero normal. It is not normalised, and the facing test below
    // then rejects it.
    if (normal.getLengthSQ() != 0.f)
        normal.normalize();
    const core::vector3df d = line.end - line.start;
    const float facing = normal.dotProduct(d);
    if (std::fabs(facing) <= 0.000001f)
        return false;
    // The normal's sign cancels in this division, so the triangle's winding does not matter.
    // RayIntersect relies on that, as its two triangles per tile wind in opposite directions. A t
    // of 0.5 is the middle of the segment; values below 0 or above 1 lie on the line beyond its
    // ends.
    const float t = normal.dotProduct(tri.pointA - line.start) / facing;
    const core::vector3df hit = line.start + d * t;
    if (!tri.isPointInside(hit))
        return false;
    const float squared = (hit - line.start).getLengthSQ();
    if (squared < best) {
        best = squared;
        point = hit;
    }
    return true;
}

// Tests the line against the chunk boxes first and looks at single tiles only in the chunks it
// crosses. The corner heights come from the match's terrain grid, not from the drawn vertices.
bool CTiledTerrainSceneNode::RayIntersect(const core::line3df& worldLine, core::vector3df& out) const {
    const TerrainGrid* terrain = m_view ? m_view->terrain : nullptr;
    if (!terrain)
        return false;
    core::line3df line = worldLine;
    core::matrix4 inverse;
    // Brings the line into the node's local space, where the boxes and corners are. If the
    // transformation has no inverse, the line is used as given.
    if (getAbsoluteTransformation().getInverse(inverse)) {
        inverse.transformVect(line.start);
        inverse.transformVect(line.end);
    }
    const int w = terrain->GetWidth(), h = terrain->GetHeight();
    const int x0 = std::max(0, m_view->view[0] - m_view->marginX);
    const int y0 = std::max(0, m_view->view[1] - m_view->marginY);
    const int x1 = std::min(w, m_view->view[2] + m_view->marginX);
    const int y1 = std::min(h, m_view->view[3] + m_view->marginY);
    const int offsetX = SGroundView::HalfDown(m_sizes[0] - m_width);
    const int offsetY = SGroundView::HalfDown(m_sizes[1] - m_height);
    const float ox = terrain->GetBounds()[0], oy = terrain->GetBounds()[1];
    for (int row = 0; row < m_chunkRows; ++row) {
        for (int column = 0; column < m_chunkColumns; ++column) {
            // Six floats per chunk, stored row by row: with 5 columns, row 1 and column 2 start at
            // (5 + 2) * 6 = 42.
            const float* b = &m_chunkBoxes[size_t(row * m_chunkColumns + column) * 6];
            const core::aabbox3df box(b[0], b[1], b[2], b[3], b[4], b[5]);
            if (!box.intersectsWithLine(line.start, line.end))
                continue;
            for (int ty = 0; ty < m_chunkSide; ++ty) {
                for (int tx = 0; tx < m_chunkSide; ++tx) {
                    // Chunks are counted in render tiles, the terrain in logical ones, so the
                    // offset that visibleRect adds is taken off here. Column 2 with a chunk side
                    // of 8, tx 3 and an offset of 4 gives x = 15, whose corner lies 3000 units
                    // from the terrain's edge.
                    const int x = column * m_chunkSide + tx - offsetX;
                    const int y = row * m_chunkSide + ty - offsetY;
                    // The corners read the grid one further: stay inside it.
                    if (x < x0 || x > x1 || y < y0 || y > y1 || x >= w || y >= h)
                        continue;
                    const float px = ox + float(TILE_SIZE * x), py = oy + float(TILE_SIZE * y);
                    const core::vector3df p00(px, py, terrain->heightFromCoord(x, y));
                    const core::vector3df p10(px + TILE_SIZE, py, terrain->heightFromCoord(x + 1, y));
                    const core::vector3df p01(px, py + TILE_SIZE, terrain->heightFromCoord(x, y + 1));
                    const core::vector3df p11(px + TILE_SIZE, py + TILE_SIZE, terrain->heightFromCoord(x + 1, y + 1));
                    float best = FLT_MAX;
                    core::vector3df hit;
                    // Both triangles share the diagonal from p00 to p11 and together cover the
                    // tile. The second is tried only when the first is missed.
                    if (RayIntersectTriangle(core::triangle3df(p00, p10, p11), line, hit, best) ||
                        RayIntersectTriangle(core::triangle3df(p00, p01, p11), line, hit, best)) {
                        out = hit;
                        return true;
                    }
                }
            }
        }
    }
    return false;
}
