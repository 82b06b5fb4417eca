#pragma once

#include "Gameplay/Core/Level/CTerrainMesh.h"

#include "quarn/core/aabbox3d.h"
#include "quarn/core/line3d.h"
#include "quarn/core/rect.h"
#include "quarn/core/triangle3d.h"
#include "quarn/scene/ISceneNode.h"
#include "quarn/video/buffer/CVertexStreams.h"
#include "quarn/video/buffer/IBuffer.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialVertexAttributeMap.h"

#include <boost/intrusive_ptr.hpp>

#include <cstdint>
#include <memory>
#include <vector>

struct SGroundView;

namespace quarn {
namespace video {
class IVideoDriver;
}
} // namespace quarn

// The ground of a level: the render tiles of the level's terrain block
// (CTerrainMesh, read and checked by the level loader) drawn by render
// group, each group's tiles through one range of a shared dynamic 16-bit
// index buffer. Only the render tiles near the camera's window are drawn,
// and the index ranges are rebuilt only when that window moves. Groups
// among the first N of the block draw mesh 1 (one texture, vertex colour);
// the others mesh 2 (four texture sets): with one texture through material
// 1's technique "diff_vtxcol_opaque", with more through material 0's
// technique 1 and four textures. Materials come from the effects of
// "./TerrainEffects.bdae", then effect 0 of "./blinn.bdae"; without them
// the node logs once and draws nothing.
//
// It also answers pick rays against the ground of the match's terrain.
// Main thread only.
class CTiledTerrainSceneNode : public quarn::scene::ISceneNode {
public:
    typedef boost::intrusive_ptr<quarn::video::ITexture> TexturePtr;
    typedef boost::intrusive_ptr<quarn::video::CMaterial> MaterialPtr;

    enum { RENDERING_LAYER = 1000, CULLING_FRUSTUM_BOX = 2, TILE_SIZE = 200 };
    static const char* const EffectsFile; // "./TerrainEffects.bdae"
    static const char* const BlinnFile;   // "./blinn.bdae"
    static const char* const BlankTextureName;
    static const char* const VertexColourTechnique; // "diff_vtxcol_opaque"

    // One render group this frame: its textures and its index range.
    struct SRenderGroup {
        int textureCount = 0; // 0 to 4, or -1 for a group of mesh 1
        TexturePtr textures[4];
        uint32_t firstIndex = 0;
        uint32_t indexCount = 0;
    };

    // driver: for the blank texture, the buffers and the materials; may be
    // null (the node then draws nothing).
    CTiledTerrainSceneNode(quarn::video::IVideoDriver* driver, quarn::s32 id);
    ~CTiledTerrainSceneNode() override;

    // Builds the meshes and the groups from the block; sizes are the terrain
    // record's four sizes (render tiles x and y first). False (logged) when
    // the block does not belong to that render grid; nothing is drawn then.
    bool Init(const CTerrainMesh& mesh, const int (&sizes)[4]);
    // The materials from the two effect files (see above); false when none
    // could be made.
    bool LoadResources();
    void CleanBuffers();

    // The level's view the node reads (not owned; null: no level).
    void SetView(const SGroundView* view) { m_view = view; }

    bool onRegisterSceneNode() override;
    void render(void* renderData) override;
    const quarn::core::aabbox3df& getBoundingBox() const override { return m_box; }
    void setBoundingBox(const quarn::core::aabbox3df& box) { m_box = box; }
    // Material 0 for 0, material 1 for any other index (null when missing).
    MaterialPtr getMaterial(quarn::u32 index) const override;
    quarn::u32 getMaterialCount() const override { return 1; }

    // The current rectangle becomes the previous one and r the current one.
    void updateRect(const quarn::core::rect<int>& r);
    // Refills the group ranges when the visible rectangle changed.
    void updateBuffers();

    // The first ground triangle the segment's line crosses among the
    // visible tiles of the crossed chunks; out unchanged on a miss.
    bool RayIntersect(const quarn::core::line3df& line, quarn::core::vector3df& out) const;
    // The line (not only the segment) against one triangle; point and best
    // (squared distance from the line's start) updated on a nearer hit.
    static bool RayIntersectTriangle(const quarn::core::triangle3df& triangle, const quarn::core::line3df& line,
                                     quarn::core::vector3df& point, float& bestSquaredDistance);

    const std::vector<SRenderGroup>& GetGroups() const { return m_groups; }
    const quarn::core::rect<int>& GetRect() const { return m_rect; }
    const boost::intrusive_ptr<quarn::video::IBuffer>& GetIndexBuffer() const { return m_indices; }
    quarn::u32 GetIndexCapacity() const { return m_indexCapacity; }
    // Draw calls the last render issued.
    int GetLastDrawCount() const { return m_lastDraws; }
    size_t GetMaterialListSize() const { return m_materials.size(); }

private:
    struct SMesh {
        boost::intrusive_ptr<quarn::video::CVertexStreams> streams;
        quarn::u32 vertexCount = 0;
    };
    void createBlankTexture();
    void buildMesh1(const CTerrainMesh& mesh);
    void buildMesh2(const CTerrainMesh& mesh);
    void buildGroups(const CTerrainMesh& mesh);
    void buildAttributeMaps();
    quarn::core::rect<int> visibleRect() const;
    // Appends (or, with counting, only counts) the tile's and its pieces'
    // indices to their groups.
    void addTile(int tile, bool counting, quarn::u16* out);
    void drawGroup(quarn::video::IVideoDriver* driver, const SRenderGroup& group);
    TexturePtr fetchTexture(const char* name) const;

    quarn::video::IVideoDriver* m_driver;
    const SGroundView* m_view = nullptr;
    int m_sizes[4] = {0, 0, 0, 0};
    int m_width = 0;  // logical grid
    int m_height = 0;
    int m_renderTiles = 0;
    std::vector<CTerrainMesh::STileRecord> m_tiles;
    std::vector<float> m_chunkBoxes;
    int m_chunkSide = 0;
    int m_chunkColumns = 0;
    int m_chunkRows = 0;
    int m_mesh1Groups = 0;
    SMesh m_mesh1;
    SMesh m_mesh2;
    boost::intrusive_ptr<quarn::video::IBuffer> m_indices;
    quarn::u32 m_indexCapacity = 0;
    std::vector<SRenderGroup> m_groups;
    std::vector<MaterialPtr> m_materials;
    boost::intrusive_ptr<quarn::video::CMaterialVertexAttributeMap> m_maps[2][2]; // [material][mesh]
    quarn::u16 m_textureParameters[2][4];
    TexturePtr m_blank;
    quarn::core::rect<int> m_rect;
    quarn::core::rect<int> m_previousRect;
    quarn::core::aabbox3df m_box;
    int m_lastDraws = 0;
    bool m_reportedNoMaterials = false;
};
