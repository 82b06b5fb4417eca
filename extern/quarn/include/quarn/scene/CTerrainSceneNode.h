#pragma once

#include "quarn/core/aabbox3d.h"
#include "quarn/core/quaternion.h"
#include "quarn/core/vector3d.h"
#include "quarn/scene/CMesh.h"
#include "quarn/scene/CMeshBuffer.h"
#include "quarn/scene/ETerrainPatchSize.h"
#include "quarn/scene/ISceneNode.h"
#include "quarn/core/SColor.h"
#include "quarn/core/quarnString.h"

#include <boost/intrusive_ptr.hpp>

#include <vector>

namespace quarn {
namespace io {
class IFileSystem;
class IReadFile;
} // namespace io
namespace video {
class CImage;
}

namespace scene {

// A square height field read from an image, split into patches that each get
// a level of detail from their distance to the camera. The drawn vertices are
// kept already transformed in the render buffer, so the terrain keeps its own
// placement and draws with an identity world transform. The rotation turns the
// same way as a scene node's for the same quaternion (its getMatrix).
class CTerrainSceneNode : public ISceneNode {
public:
    // Larger height maps are refused: indices and vertex arithmetic stay well
    // inside 32 bits (4097² vertices, 6 indices per cell).
    static const s32 MaxGridSize = 4097;
    static constexpr f32 Outside = -999999.9f;

    // The file system (held; may be null) reopens the height map by name for
    // clones and attributes.
    CTerrainSceneNode(const boost::intrusive_ptr<io::IFileSystem>& fileSystem, s32 id, u32 vertexAttributeMask,
                      s32 maxLOD, E_TERRAIN_PATCH_SIZE patchSize, const core::vector3df& position,
                      const core::quaternion& rotation, const core::vector3df& scale);
    ~CTerrainSceneNode() override;

    // Builds the terrain from a square-read image (width = grid size): heights
    // from the pixels' luminance with x mirrored, then smoothing, normals and
    // patches; texture coordinates at scale 1. Buffers come from the scene
    // manager's driver. False, with a log line, when there is no image or
    // driver or the image is too large; the previous grid is then kept.
    bool loadHeightMap(const video::CImage* image, video::SColor vertexColor, s32 smoothing);
    // The same from an image file read through the driver's texture manager;
    // the file's name becomes the height-map name. False at once for null.
    bool loadHeightMap(io::IReadFile* file, video::SColor vertexColor, s32 smoothing);
    // Raw height maps are not supported: always false, logged.
    bool loadHeightMapRAW(io::IReadFile* file, s32 bitsPerPixel, video::SColor vertexColor, s32 smoothing);
    const core::stringc& getHeightMapFileName() const { return m_heightMapFileName; }

    // Repeats of the two texture-coordinate sets over the terrain (0 for the
    // second: the same as the first). Nothing without texture coordinates.
    void scaleTexture(f32 scale1, f32 scale2);
    f32 getTextureScale1() const { return m_textureScale1; }
    f32 getTextureScale2() const { return m_textureScale2; }

    // The scene node's attributes, then "Heightmap", "TextureScale1" and
    // "TextureScale2". Reading a new height-map name reloads it through the
    // file system (the same name does not).
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = 0) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = 0) override;

    using ISceneNode::clone;
    // A copy under newParent (this node's parent when null), which then owns
    // it; without any parent the caller holds the reference. The copy has
    // patch size 17 and at most 4 levels, and reloads the height map by name.
    CTerrainSceneNode* clone(ISceneNode* newParent);

    // With an active camera: registers for the automatic pass, picks the
    // patches' levels and rebuilds the indices. Children are not registered.
    bool onRegisterSceneNode() override;
    void render(void* renderData) override;
    const core::aabbox3df& getBoundingBox() const override { return m_box; }
    // Box of patch (row, column); an empty box at the origin outside the grid.
    const core::aabbox3df& getBoundingBox(s32 row, s32 column) const;
    boost::intrusive_ptr<video::CMaterial> getMaterial(u32 index) const override;
    u32 getMaterialCount() const override { return m_mesh->getMeshBufferCount(); }
    E_SCENE_NODE_TYPE getType() const override;

    const core::vector3df& getPosition() const override { return m_position; }
    void setPosition(const core::vector3df& position) override;
    const core::quaternion& getRotation() const override { return m_rotation; }
    void setRotation(const core::quaternion& rotation) override;
    const core::vector3df& getScale() const override { return m_scale; }
    void setScale(const core::vector3df& scale) override;
    // Used by the next position, rotation or scale change.
    void setRotationPivot(const core::vector3df& pivot);

    // World height under (x, z); Outside off the grid (its last row and
    // column included), 0 before a height map is loaded.
    f32 getHeight(f32 x, f32 z) const;

    s32 getGridSize() const { return m_gridSize; }
    s32 getPatchSize() const { return m_patchSize; }
    s32 getPatchCount() const { return m_patchCount; }
    s32 getMaxLOD() const { return m_maxLOD; }
    // Grid heights in grid units, vertex (x, z) at x × grid size + z.
    const std::vector<f32>& getGridHeights() const { return m_heights; }
    const boost::intrusive_ptr<CMeshBuffer>& getRenderBuffer() const { return m_renderBuffer; }
    // Holds the node's material and attribute map (buffer 0); without a
    // material nothing is drawn.
    const boost::intrusive_ptr<CMesh>& getMesh() const { return m_mesh; }
    // Indices written by the last rebuild.
    s32 getIndexCount() const { return m_indicesToRender; }

    const std::vector<f64>& getDistanceThresholds() const { return m_thresholds; }
    // Marks the thresholds as overridden whatever the level; true when the
    // level exists and its squared threshold was stored.
    bool overrideLODDistance(s32 level, f64 distance);
    // False, changing nothing, when the patch, the list size or a level is
    // wrong: levels run from -1 (not drawn) to getMaxLOD() - 1 (0 always).
    bool setLODOfPatch(s32 row, s32 column, s32 level);
    bool setCurrentLODOfPatches(s32 level);
    bool setCurrentLODOfPatches(const std::vector<s32>& levels);
    s32 getCurrentLODOfPatches(std::vector<s32>& levels) const;

    // Levels from the camera's distance, unless it moved and turned less than
    // the deltas since the last pass (a forced recalculation ignores them).
    void preRenderLODCalculations(const core::vector3df& cameraPosition, const core::vector3df& cameraTarget,
                                  f32 fieldOfView, const core::aabbox3df& frustumBox);
    // Rebuilds the terrain's index buffer from the patches' levels.
    void preRenderIndicesCalculations();
    // The indices one patch draws at a level (−1: its current one, with
    // crack snapping); −1 for a bad patch or level, −2 for an undrawn patch.
    s32 getIndicesForPatch(std::vector<u32>& indices, s32 row, s32 column, s32 level);

private:
    struct SPatch {
        s32 lod = -1;
        core::aabbox3df box;
        core::vector3df centre;
        s32 neighbours[4] = {-1, -1, -1, -1}; // previous row, next row, next column, previous column
    };
    enum { PreviousRow, NextRow, NextColumn, PreviousColumn };

    // Logs a refusal when false.
    bool isDrawableLevel(s32 level) const;
    void smoothTerrain(s32 passes);
    void calculateNormals(std::vector<core::vector3df>& normals) const;
    void createPatches();
    void calculatePatchData();
    void calculateDistanceThresholds();
    void applyTransformation();
    core::vector3df gridPoint(s32 x, s32 z) const;
    void writeTextureCoordinates(f32 scale1, f32 scale2);
    u32 getIndex(s32 column, s32 row, s32 patch, s32 u, s32 v) const;
    template <class T> s32 writePatchIndices(T* out, s32 row, s32 column, s32 level) const;

    s32 m_gridSize;
    core::vector3df m_position;
    core::quaternion m_rotation;
    core::vector3df m_pivot;
    core::vector3df m_scale;
    core::vector3df m_centre;
    s32 m_patchSize;
    s32 m_patchCells;
    s32 m_patchCount;
    s32 m_maxLOD;
    core::aabbox3df m_box;
    std::vector<f64> m_thresholds;
    std::vector<SPatch> m_patches;
    std::vector<f32> m_heights;

    u32 m_attributeMask;
    boost::intrusive_ptr<io::IFileSystem> m_fileSystem;
    core::stringc m_heightMapFileName;
    f32 m_textureScale1;
    f32 m_textureScale2;
    boost::intrusive_ptr<CMesh> m_mesh;
    boost::intrusive_ptr<CMeshBuffer> m_renderBuffer;
    s32 m_indicesToRender;
    bool m_thresholdsOverridden;
    bool m_defaultPivot;
    bool m_forceRecalculation;
    core::vector3df m_lastCameraPosition;
    core::vector3df m_lastCameraRotation;
    f32 m_lastFieldOfView;
    f32 m_cameraMovementDelta;
    f32 m_cameraRotationDelta;
    f32 m_cameraFOVDelta;
};

} // namespace scene
} // namespace quarn
