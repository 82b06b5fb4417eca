// The terrain node: a height map read into patches, smoothing and normals,
// height queries, the distance levels with their camera early-out, crack
// snapping between levels, and its draw through the recording driver.
#include "quarn/scene/CTerrainSceneNode.h"

#include "SceneNodeFixture.h"

#include "support/CCaptureLogger.h"
#include "support/ImageFileWriters.h"
#include "support/TempDataDir.h"

#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/scene/CEmptySceneNode.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/video/buffer/SMapBufferWrite.h"
#include "quarn/video/image/CImage.h"

#include <cstring>
#include <functional>
#include <set>

namespace quarn {
namespace scene {
namespace {

typedef boost::intrusive_ptr<video::CImage> ImagePtr;
// Gives the colour of a pixel, so that a test can write its height map as a formula in x and y.
typedef std::function<video::SColor(s32 x, s32 y)> Painter;

// One bit per vertex attribute, at the position of its number; the terrain node takes this mask
// when it is made.
const u32 AllAttributes = (1u << video::EVA_POSITION) | (1u << video::EVA_NORMAL) | (1u << video::EVA_TEXCOORD0) |
                          (1u << video::EVA_COLOR0);
// Passed to loadHeightMap() as the vertex colour. The heights do not come from it.
const video::SColor White(255, 255, 255, 255);

// Calls the painter once per pixel, row by row from y = 0. A colour for a single pixel is
// therefore a condition on x and y.
ImagePtr image(s32 width, s32 height, const Painter& paint) {
    ImagePtr picture(new video::CImage(video::EPF_A8R8G8B8, core::dimension2d<s32>(width, height)));
    for (s32 y = 0; y < height; ++y)
        for (s32 x = 0; x < width; ++x)
            picture->setPixel(x, y, paint(x, y));
    return picture;
}

// The luminance of a grey is its level, so a map painted with grey(7) has heights of 7 and
// expected heights can be read off the formula.
video::SColor grey(u32 level) { return video::SColor(level, level, level, 255); }

// A square 32-bit TGA file, top row first, painted like image().
std::vector<unsigned char> tga(s32 side, const Painter& paint) {
    kvtest::TgaFileFields fields;
    fields.width = fields.height = static_cast<uint16_t>(side);
    for (s32 y = 0; y < side; ++y)
        for (s32 x = 0; x < side; ++x) {
            const video::SColor c = paint(x, y);
            // TGA keeps its pixels as blue, green, red, alpha, so the channels are put in that
            // order by hand.
            const unsigned char bgra[4] = {static_cast<unsigned char>(c.getBlue()),
                                           static_cast<unsigned char>(c.getGreen()),
                                           static_cast<unsigned char>(c.getRed()),
                                           static_cast<unsigned char>(c.getAlpha())};
            fields.pixels.insert(fields.pixels.end(), bgra, bgra + 4);
        }
    return kvtest::makeTga(fields);
}

// Tests get a node from terrain(), load a painted image into it, and then read the height grid,
// the patch levels, the index lists or the vertices in the drawn buffer.
class TerrainTest : public test::SceneNodeTest {
protected:
    // The defaults give patches of 17 x 17 vertices. Asking for 8 levels leaves the number to the
    // patch size, which allows 4.
    CTerrainSceneNode* terrain(s32 patchSize = 17, s32 maxLOD = 8, const core::vector3df& position = {0, 0, 0},
                               const core::quaternion& rotation = {}, const core::vector3df& scale = {1, 1, 1}) {
        // m_mask is read here, so a test that wants other vertex attributes has to change it
        // before it calls terrain().
        CTerrainSceneNode* node = new CTerrainSceneNode(m_fileSystem, -1, m_mask, maxLOD,
                                                        static_cast<E_TERRAIN_PATCH_SIZE>(patchSize), position,
                                                        rotation, scale);
        m_smgr->getRootSceneNode()->addChild(node);
        // The root node holds the terrain from here on, and the returned pointer stays valid as
        // long as it does.
        node->drop();
        return node;
    }
    u32 m_mask = AllAttributes;
    // Attribute `attribute` (floats) of vertex i of the drawn buffer.
    static core::vector3df attributeOf(CTerrainSceneNode& node, u32 attribute, u32 i) {
        const video::CVertexStreams& streams = *node.getRenderBuffer()->getVertexStreams();
        const video::SVertexStream* stream = streams.getStream(attribute);
        video::SMapBufferWrite<u8> map(stream->getBuffer(), video::EBMA_READ_WRITE);
        // Zeroed because texture coordinates fill just two of the three floats; Z must then
        // compare equal to 0.
        core::vector3df v(0, 0, 0);
        // Vertex i starts at offset + i * stride. Two floats (8 bytes) are copied for either
        // texture coordinate set, three (12 bytes) for the rest.
        std::memcpy(&v.X, map.get() + stream->getOffset() + i * stream->getStride(),
                    attribute == video::EVA_TEXCOORD0 || attribute == video::EVA_TEXCOORD1 ? 8 : 12);
        return v;
    }
};

TEST_F(TerrainTest, SizesLevelsAndIndexCapacity) {
    // Patches per side are (side - 1) / (patchSize - 1), as neighbours share their border
    // vertices: 64 / 16 = 4. The levels halve the detail while a patch can still be drawn, steps
    // 1, 2, 4 and 8 for 16 cells, and maxLOD caps them. A side of 257 has 66049 vertices, too many
    // for 16-bit indices.
    const struct {
        s32 side, patchSize, maxLOD;
        s32 patches, levels;
        video::E_INDEX_TYPE type;
    } cases[] = {
        {65, 17, 8, 4, 4, video::EIT_16BIT},
        {65, 17, 2, 4, 2, video::EIT_16BIT},
        {257, 17, 8, 16, 4, video::EIT_32BIT},
        {33, 9, 9, 4, 3, video::EIT_16BIT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        CTerrainSceneNode* node = terrain(c.patchSize, c.maxLOD);
        ASSERT_TRUE(node->loadHeightMap(image(c.side, c.side, [](s32, s32) { return grey(0); }).get(), White, 0));
        EXPECT_EQ(node->getGridSize(), c.side);
        EXPECT_EQ(node->getPatchCount(), c.patches);
        EXPECT_EQ(node->getMaxLOD(), c.levels);
        const video::CPrimitiveStream& primitives = node->getRenderBuffer()->getPrimitiveStream();
        EXPECT_EQ(primitives.getIndexType(), c.type);
        EXPECT_EQ(primitives.getVertexEnd(), static_cast<u32>(c.side * c.side));
        EXPECT_EQ(node->getRenderBuffer()->getVertexStreams()->getVertexCount(), static_cast<u32>(c.side * c.side));
        // A patch of 17 vertices has 16 cells per side.
        const u32 cells = c.patchSize - 1;
        // Room for all patches at full detail, with six indices per cell. In the first case that
        // is 6 * 4 * 4 * 16 * 16 indices of 2 bytes, 49152 bytes.
        EXPECT_EQ(primitives.getIndexBuffer()->getSize(),
                  6u * c.patches * c.patches * cells * cells * (c.type == video::EIT_32BIT ? 4 : 2));
        EXPECT_EQ(node->getType(), 0x72726574u);
    }
}

TEST_F(TerrainTest, HeightsAreMirroredLuminance) {
    // Column 0 red, the last column white, the rest black; the image is
    // shorter than wide, so its missing rows read as black.
    CTerrainSceneNode* node = terrain();
    // The width of 33 sets the side of the grid, so rows 17 to 32 have no pixels behind them.
    ASSERT_TRUE(node->loadHeightMap(image(33, 17,
                                          [](s32 x, s32) {
                                              return x == 0 ? video::SColor(255, 0, 0, 255)
                                                            : x == 32 ? White : grey(0);
                                          })
                                        .get(),
                                    White, 0));
    // The height of (x, z) is at x * 33 + z. Here z is the image row and x runs against the
    // columns: x reads column 32 - x.
    const std::vector<f32>& h = node->getGridHeights();
    EXPECT_NEAR(h[0 * 33 + 5], 255.0f, 1e-3f) << "x = 0 reads the last column";
    // Red weighs 0.3 in the luminance, and 0.3 * 255 = 76.5. A plain average of the channels would
    // give 85.
    EXPECT_NEAR(h[32 * 33 + 5], 76.5f, 1e-3f) << "x = N - 1 reads the first column";
    EXPECT_EQ(h[0 * 33 + 20], 0.0f) << "beyond the image's rows";
    EXPECT_EQ(h[10 * 33 + 5], 0.0f);
}

TEST_F(TerrainTest, OneSmoothingPassUsesAlreadySmoothedNeighbours) {
    // Patches of 5 vertices make the 5 x 5 image a single patch, small enough to work out by hand.
    CTerrainSceneNode* node = terrain(5, 2);
    ASSERT_TRUE(node->loadHeightMap(image(5, 5, [](s32 x, s32 y) { return grey(x == 2 && y == 2 ? 4 : 0); }).get(),
                                    White, 1));
    // Each inner height becomes the average of its four neighbours, in place, with x outside and z
    // inside. At (1, 2) the peak of 4 gives 1. The peak itself then sees two smoothed ones and
    // gives (1 + 1) / 4 = 0.5, and (2, 3) gives (0.5 + 0.25) / 4 = 0.1875. The outer ring is left
    // alone.
    const f32 expected[5][5] = {{0, 0, 0, 0, 0},
                                {0, 0, 1, 0.25f, 0},
                                {0, 1, 0.5f, 0.1875f, 0},
                                {0, 0.25f, 0.1875f, 0.09375f, 0},
                                {0, 0, 0, 0, 0}};
    for (s32 x = 0; x < 5; ++x)
        for (s32 z = 0; z < 5; ++z)
            EXPECT_NEAR(node->getGridHeights()[x * 5 + z], expected[x][z], 1e-5f) << x << ", " << z;
}

TEST_F(TerrainTest, NormalsPointUpOnFlatGroundAndAwayFromASlope) {
    CTerrainSceneNode* node = terrain();
    ASSERT_TRUE(node->loadHeightMap(image(17, 17, [](s32, s32) { return grey(9); }).get(), White, 0));
    // Three corners and the middle: a corner has fewer triangles around it, and its normal must
    // still come out straight up.
    for (u32 i : {0u, 16u, 8u * 17 + 8, 16u * 17 + 16})
        EXPECT_EQ(attributeOf(*node, video::EVA_NORMAL, i), core::vector3df(0, 1, 0)) << i;

    // Heights rise with z (the image's rows): normals lean towards -z.
    ASSERT_TRUE(node->loadHeightMap(image(17, 17, [](s32, s32 y) { return grey(y); }).get(), White, 0));
    // The height grows by 1 per unit of z, a slope of 45 degrees, so the normal is (0, 1, -1)
    // divided by the square root of 2.
    const core::vector3df n = attributeOf(*node, video::EVA_NORMAL, 8 * 17 + 8);
    EXPECT_NEAR(n.getLength(), 1.0f, 1e-5f);
    EXPECT_NEAR(n.X, 0.0f, 1e-5f);
    EXPECT_NEAR(n.Z, -0.70710678f, 1e-4f);
    EXPECT_NEAR(n.Y, 0.70710678f, 1e-4f);
}

TEST_F(TerrainTest, HeightOnVerticesEdgesAndOutside) {
    // Position and scale differ on every axis, so that a mix-up of two of them changes the result.
    CTerrainSceneNode* node = terrain(17, 4, {10, 5, 20}, {}, {2, 0.5f, 4});
    // Heights x + 2z in grid units, from a mirrored image.
    ASSERT_TRUE(node->loadHeightMap(image(17, 17, [](s32 x, s32 y) { return grey(16 - x + 2 * y); }).get(), White, 0));
    // The expected value is 5 + 0.5 * (gx + 2 * gz), from position and scale in Y: (3, 7) has
    // height 17 and gives 13.5. The surface is a plane, so both triangles of a cell must agree
    // with the formula. The range is open at the far end: 15.9 is still in the last cell, 16 is
    // outside.
    const struct {
        f32 gx, gz;
        f32 expected;
    } cases[] = {
        {0, 0, 5},
        {3, 7, 5 + 0.5f * 17},
        {3.5f, 7.25f, 5 + 0.5f * 18},  // dx > dz
        {3.25f, 7.5f, 5 + 0.5f * 18.25f}, // dx < dz
        {15.9f, 0, 5 + 0.5f * 15.9f},
        {16, 0, CTerrainSceneNode::Outside},
        {0, 16, CTerrainSceneNode::Outside},
        {-0.1f, 3, CTerrainSceneNode::Outside},
    };
    // Turns grid units into world units with the X and Z parts of the node's position and scale.
    for (const auto& c : cases)
        EXPECT_NEAR(node->getHeight(10 + 2 * c.gx, 20 + 4 * c.gz), c.expected, 1e-3f) << c.gx << ", " << c.gz;

    // A node without a grid answers 0 and not Outside, so the two cases can be told apart.
    CTerrainSceneNode* empty = terrain();
    EXPECT_EQ(empty->getHeight(0, 0), 0.0f) << "nothing loaded";
}

// The terrain turns the same way as a scene node with the same quaternion,
// and its height query agrees with the vertices it draws.
TEST_F(TerrainTest, RotationMatchesSceneNodesAndHeightQuery) {
    const core::quaternion turn(core::vector3df(0, 0.7f, 0));
    CTerrainSceneNode* node = terrain(17, 4, {3, 0, 1}, {}, {1, 1, 1});
    ASSERT_TRUE(node->loadHeightMap(image(17, 17, [](s32 x, s32 y) { return grey(x * 3 + y); }).get(), White, 0));
    // With the pivot at the origin the terrain turns about the same point as the reference node,
    // which has no position. Otherwise the two would differ by an offset.
    node->setRotationPivot(core::vector3df(0, 0, 0));
    node->setRotation(turn);
    boost::intrusive_ptr<CEmptySceneNode> reference(new CEmptySceneNode(-1), false);
    reference->setRotation(turn);
    // setRotation() alone does not bring the absolute transformation up to date, and that matrix
    // is what the vertices are compared with.
    reference->updateAbsolutePosition(false);
    // Interior vertices: on the first row or column rounding may step off the grid.
    for (u32 x : {1u, 5u, 15u})
        for (u32 z : {1u, 9u}) {
            const core::vector3df drawn = attributeOf(*node, video::EVA_POSITION, x * 17 + z);
            // The vertex before the turn: grid place plus the node's position (3, 0, 1), with the
            // height as Y. The reference node's matrix then turns it.
            core::vector3df expected(x + 3.0f, node->getGridHeights()[x * 17 + z], z + 1.0f);
            reference->getAbsoluteTransformation().transformVect(expected);
            EXPECT_NEAR(drawn.X, expected.X, 1e-3f);
            EXPECT_NEAR(drawn.Y, expected.Y, 1e-3f);
            EXPECT_NEAR(drawn.Z, expected.Z, 1e-3f);
            // The query gets the turned X and Z and has to undo the turn to find the cell. Its
            // tolerance is wider, as it interpolates between heights that differ by up to 3 from
            // one vertex to the next.
            EXPECT_NEAR(node->getHeight(drawn.X, drawn.Z), drawn.Y, 1e-2f) << x << ", " << z;
        }
}

TEST_F(TerrainTest, RefusedHeightMapsKeepTheGrid) {
    CTerrainSceneNode* node = terrain();
    ASSERT_TRUE(node->loadHeightMap(image(17, 17, [](s32, s32) { return grey(7); }).get(), White, 0));
    // One pixel high is enough, because the width alone decides the side of the grid.
    const ImagePtr tooWide = image(CTerrainSceneNode::MaxGridSize + 1, 1, [](s32, s32) { return grey(0); });
    // A side of 9 cannot hold even one patch of 17 vertices.
    const ImagePtr tooSmall = image(9, 9, [](s32, s32) { return grey(0); });
    const video::CImage* const refusedImages[] = {0, tooWide.get(), tooSmall.get()};
    for (const video::CImage* refused : refusedImages) {
        // A new log for each image, so that every refusal has to write its own line.
        CCaptureLogger log;
        EXPECT_FALSE(node->loadHeightMap(refused, White, 0));
        EXPECT_FALSE(log.entries().empty());
        EXPECT_EQ(node->getGridSize(), 17);
        EXPECT_EQ(node->getGridHeights().size(), 17u * 17u);
        // The grid loaded first is still the one being queried, not just one of the same size.
        EXPECT_NEAR(node->getHeight(1, 1), 7.0f, 1e-3f);
    }
}

TEST_F(TerrainTest, PatchLevelSettersCheckTheirInput) {
    CTerrainSceneNode* node = terrain();
    ASSERT_TRUE(node->loadHeightMap(image(33, 33, [](s32, s32) { return grey(0); }).get(), White, 0));
    // Patches are addressed by row and column and stored as row * 2 + column, so (1, 0) is entry 2
    // of the list read back below.
    EXPECT_TRUE(node->setLODOfPatch(1, 0, 2));
    // Both coordinates are tried just past the end and just before the start. Row 0 with column 2
    // would otherwise land on the entry of patch (1, 0).
    for (const auto& rc : {std::make_pair(2, 0), std::make_pair(0, 2), std::make_pair(-1, 0), std::make_pair(0, -1)})
        EXPECT_FALSE(node->setLODOfPatch(rc.first, rc.second, 3));
    // A list must have exactly one level per patch: three are too few for the four patches, and
    // five too many.
    EXPECT_FALSE(node->setCurrentLODOfPatches(std::vector<s32>{1, 1, 1}));
    EXPECT_FALSE(node->setCurrentLODOfPatches(std::vector<s32>(5, 1)));
    std::vector<s32> levels;
    EXPECT_EQ(node->getCurrentLODOfPatches(levels), 4);
    // A patch starts at -1, which means not drawn. The refused calls have left no trace.
    EXPECT_EQ(levels, (std::vector<s32>{-1, -1, 2, -1}));
    EXPECT_TRUE(node->setCurrentLODOfPatches(std::vector<s32>{0, 1, 2, 3}));
    node->getCurrentLODOfPatches(levels);
    EXPECT_EQ(levels, (std::vector<s32>{0, 1, 2, 3}));
}

// A level sets the step the patch is drawn with (2^level) and the rounding
// of its neighbours: one the patch cannot be drawn at is refused by every
// setter, which then changes nothing.
TEST_F(TerrainTest, LevelsOutsideThePatchRangeAreRefused) {
    CTerrainSceneNode* node = terrain();
    ASSERT_TRUE(node->loadHeightMap(image(33, 33, [](s32, s32) { return grey(0); }).get(), White, 0));
    // Four levels make 0 to 3 valid, plus -1 for a patch that is not drawn.
    ASSERT_EQ(node->getMaxLOD(), 4);
    ASSERT_TRUE(node->setCurrentLODOfPatches(1));
    // -2 and 4 are the nearest values outside the range. 31 and 32 are where 2^level stops fitting
    // an s32.
    for (s32 level : {-2, 4, 31, 32, -100, 0x7FFFFFFF}) {
        SCOPED_TRACE(level);
        CCaptureLogger log;
        EXPECT_FALSE(node->setLODOfPatch(0, 1, level));
        EXPECT_FALSE(node->setCurrentLODOfPatches(level));
        // One bad entry refuses the whole list; the good levels before it are not applied either.
        EXPECT_FALSE(node->setCurrentLODOfPatches(std::vector<s32>{1, 1, level, 1}));
        std::vector<s32> levels;
        node->getCurrentLODOfPatches(levels);
        EXPECT_EQ(levels, std::vector<s32>(4, 1));
        EXPECT_TRUE(log.contains("Terrain level", ELL_WARNING));
    }
    // Builds the index list from the stored levels, so the count shows what would be drawn.
    node->preRenderIndicesCalculations();
    // At level 1 the step is 2, so a patch has 8 x 8 quads of six indices, and the four patches
    // have 1536.
    EXPECT_EQ(node->getIndexCount(), 4 * 6 * 8 * 8) << "every patch still at level 1";
    // The two ends of the range and the full detail are accepted.
    for (s32 level : {-1, 0, 3})
        EXPECT_TRUE(node->setLODOfPatch(0, 1, level)) << level;

    // Even with no levels asked for, level 0 stays usable.
    CTerrainSceneNode* flat = terrain(17, 0);
    ASSERT_TRUE(flat->loadHeightMap(image(17, 17, [](s32, s32) { return grey(0); }).get(), White, 0));
    EXPECT_TRUE(flat->setLODOfPatch(0, 0, 0)) << "the full grid can always be drawn";
    EXPECT_FALSE(flat->setLODOfPatch(0, 0, 1));
}

TEST_F(TerrainTest, DistanceThresholdsPickLevels) {
    CTerrainSceneNode* node = terrain();
    ASSERT_TRUE(node->loadHeightMap(image(17, 17, [](s32, s32) { return grey(0); }).get(), White, 0));
    // The thresholds are squared distances for a patch of 17: the squares of 17, 34, 68 and 85.
    EXPECT_EQ(node->getDistanceThresholds(), (std::vector<f64>{289, 1156, 4624, 7225}));
    const core::aabbox3df everywhere(-1e6f, -1e6f, -1e6f, 1e6f, 1e6f, 1e6f);
    // A frustum box that takes in everything, so that the distance alone decides the level.
    const core::vector3df centre(8, 0, 8);
    // The level is the highest one whose threshold the squared distance has reached. 34.1 squared
    // is about 1163, past 1156, so level 1; 33.9 squared is about 1149 and stays at level 0.
    const struct {
        f32 distance;
        s32 level;
    } cases[] = {{0, 0}, {33.9f, 0}, {34.1f, 1}, {67.9f, 1}, {68.1f, 2}, {84.9f, 2}, {85.1f, 3}, {500, 3}};
    for (const auto& c : cases) {
        node->setPosition({0, 0, 0}); // forces the next pass
        // The camera stands straight above the middle of the patch, so the height is the distance.
        node->preRenderLODCalculations(centre + core::vector3df(0, c.distance, 0), centre, 1.0f, everywhere);
        std::vector<s32> levels;
        node->getCurrentLODOfPatches(levels);
        EXPECT_EQ(levels[0], c.level) << c.distance;
    }
    // The terrain spans 0 to 16 and this box starts at 100, so they do not touch.
    const core::aabbox3df elsewhere(100, 100, 100, 200, 200, 200);
    node->setPosition({0, 0, 0});
    node->preRenderLODCalculations(centre, centre + core::vector3df(0, 0, 1), 1.0f, elsewhere);
    std::vector<s32> levels;
    node->getCurrentLODOfPatches(levels);
    EXPECT_EQ(levels[0], -1) << "outside the frustum box";
    node->preRenderIndicesCalculations();
    // The index count drops to 0 as well, so nothing from an earlier pass would be drawn.
    EXPECT_EQ(node->getIndexCount(), 0);
}

TEST_F(TerrainTest, OverriddenThresholdsSurviveAScaleChange) {
    CTerrainSceneNode* node = terrain();
    ASSERT_TRUE(node->loadHeightMap(image(17, 17, [](s32, s32) { return grey(0); }).get(), White, 0));
    node->setScale({2, 1, 2});
    // Twice the size gives twice the distance, and the squared threshold grows by 4.
    EXPECT_EQ(node->getDistanceThresholds()[0], 4 * 289.0) << "the scale is followed until overridden";
    // There are four thresholds, 0 to 3, so 4 is out of range.
    EXPECT_FALSE(node->overrideLODDistance(4, 10));
    node->setScale({1, 1, 1});
    EXPECT_EQ(node->getDistanceThresholds()[0], 4 * 289.0) << "a refused override still marks them overridden";
    EXPECT_TRUE(node->overrideLODDistance(1, 10));
    // The distance is given plain and stored squared.
    EXPECT_EQ(node->getDistanceThresholds()[1], 100.0);
}

TEST_F(TerrainTest, SmallCameraChangesKeepTheLevels) {
    CTerrainSceneNode* node = terrain();
    ASSERT_TRUE(node->loadHeightMap(image(17, 17, [](s32, s32) { return grey(0); }).get(), White, 0));
    const core::aabbox3df everywhere(-1e6f, -1e6f, -1e6f, 1e6f, 1e6f, 1e6f);
    // About 43 from the middle of the patch. That lies between 34 and 68, so a recomputation gives
    // level 1, also from the moved positions in the table.
    const core::vector3df eye(8, 20, -30);
    // Makes this camera the one later calls are compared with.
    node->preRenderLODCalculations(eye, {8, 0, 8}, 1.0f, everywhere);
    // A move of 9 is let through and one of 10 is not. Where the target moves along with the eye
    // the direction stays the same, so a row tries one cause at a time. Moving just the target by
    // 3 turns the view by about 4 degrees, and a field of view may change by 0.05 but not by 0.2.
    const struct {
        core::vector3df moveBy;
        core::vector3df targetBy;
        f32 fieldOfView;
        bool recomputed;
    } cases[] = {
        {{9, 0, 0}, {9, 0, 0}, 1.0f, false},
        {{0, -9, 0}, {0.3f, -9, 0}, 1.05f, false}, // turned by about half a degree
        {{10, 0, 0}, {10, 0, 0}, 1.0f, true},
        {{0, 0, 0}, {0, 0, 0}, 1.2f, true},
        {{0, 0, 0}, {3, 0, 0}, 1.0f, true},
    };
    for (const auto& c : cases) {
        // Level 3 is a marker: it survives exactly when the pass returns early.
        node->setCurrentLODOfPatches(3); // a recomputation puts the patch back to level 1
        node->preRenderLODCalculations(eye + c.moveBy, core::vector3df(8, 0, 8) + c.targetBy, c.fieldOfView,
                                       everywhere);
        std::vector<s32> levels;
        node->getCurrentLODOfPatches(levels);
        EXPECT_EQ(levels[0] != 3, c.recomputed) << c.moveBy.X << " " << c.fieldOfView;
        node->preRenderLODCalculations(eye, {8, 0, 8}, 1.0f, everywhere); // back to the start
        // Setting the position forces a full pass, so that the next case is again measured from
        // the start camera, whatever this case left behind.
        node->setPosition({0, 0, 0});
        node->preRenderLODCalculations(eye, {8, 0, 8}, 1.0f, everywhere);
    }
}

TEST_F(TerrainTest, IndicesForOnePatch) {
    CTerrainSceneNode* node = terrain();
    ASSERT_TRUE(node->loadHeightMap(image(33, 33, [](s32, s32) { return grey(0); }).get(), White, 0));
    std::vector<u32> indices;
    EXPECT_EQ(node->getIndicesForPatch(indices, 0, 0, -1), -2) << "undrawn patch at its own level";
    // A patch or a level outside the range gives -1, which keeps it apart from the -2 of a patch
    // that is not drawn.
    EXPECT_EQ(node->getIndicesForPatch(indices, 0, 2, 0), -1);
    EXPECT_EQ(node->getIndicesForPatch(indices, 0, 0, 4), -1);
    EXPECT_EQ(node->getIndicesForPatch(indices, 0, 0, -2), -1);
    // The level passed in overrides the patch's own -1 for this call: 8 x 8 quads of six indices.
    EXPECT_EQ(node->getIndicesForPatch(indices, 1, 1, 1), 384);
    // The list is sized for more than is used, so the returned count, not size(), tells where the
    // valid indices end.
    EXPECT_EQ(indices.size(), 6u * 17 * 17);
    // The first quad of patch (1, 1) at level 1: vertices (16, 16), (16, 18), (18, 16), (18, 18).
    const u32 base = 16 * 33 + 16;
    // One step of 2 in x is 66 in the index and one in z is 2. The triangles are (18, 16), (16,
    // 16), (18, 18) and (18, 18), (16, 16), (16, 18), which share the diagonal.
    EXPECT_EQ(std::vector<u32>(indices.begin(), indices.begin() + 6),
              (std::vector<u32>{base + 66, base, base + 68, base + 68, base, base + 2}));
    std::vector<s32> levels;
    node->getCurrentLODOfPatches(levels);
    // The level passed in was for that one call; the patch must not stay marked as drawn.
    EXPECT_EQ(levels, (std::vector<s32>(4, -1))) << "levels restored";
}

TEST_F(TerrainTest, FinerPatchSnapsToCoarserNeighbour) {
    CTerrainSceneNode* node = terrain();
    ASSERT_TRUE(node->loadHeightMap(image(33, 33, [](s32, s32) { return grey(0); }).get(), White, 0));
    // Patch (0, 0) is drawn with step 1 and its neighbours with step 4, the case in which a border
    // would open into cracks.
    ASSERT_TRUE(node->setCurrentLODOfPatches(std::vector<s32>{0, 2, 2, 2}));
    std::vector<u32> fine, coarse;
    ASSERT_EQ(node->getIndicesForPatch(fine, 0, 0, -1), 6 * 16 * 16);
    ASSERT_EQ(node->getIndicesForPatch(coarse, 0, 1, -1), 6 * 4 * 4);
    // Vertices on the shared border z = 16 (next column) and x = 16 (next row).
    auto border = [](const std::vector<u32>& list, s32 count, bool alongZ) {
        // A set, because a border vertex is used by several triangles and snapping makes it appear
        // even more often.
        std::set<u32> onIt;
        for (s32 i = 0; i < count; ++i) {
            // Takes an index apart again: x is the quotient and z the remainder by the side of 33.
            const u32 x = list[i] / 33, z = list[i] % 33;
            // alongZ picks the border z = 16 towards the next column; without it the border x = 16
            // towards the next row is meant.
            if ((alongZ ? z : x) == 16)
                onIt.insert(list[i]);
        }
        return onIt;
    };
    const std::set<u32> fineSide = border(fine, 6 * 16 * 16, true);
    EXPECT_EQ(fineSide, border(coarse, 6 * 4 * 4, true));
    // The 17 border vertices of the fine patch are pulled onto 0, 4, 8, 12 and 16, the ones the
    // coarse patch has.
    EXPECT_EQ(fineSide.size(), 5u);
    for (u32 i : border(fine, 6 * 16 * 16, false))
        EXPECT_EQ((i % 33) % 4, 0u) << "row border vertex " << i;
    // The whole terrain draws every patch at its level.
    node->preRenderIndicesCalculations();
    // Snapping moves indices but removes none: 1536 for the fine patch and 96 for each of the
    // three coarse ones, 1824 in all.
    EXPECT_EQ(node->getIndexCount(), 6 * 256 + 3 * 6 * 16);
}

TEST_F(TerrainTest, DrawsTheRebuiltIndicesWithIdentityWorld) {
    CTerrainSceneNode* node = terrain();
    ASSERT_TRUE(node->loadHeightMap(image(33, 33, [](s32, s32) { return grey(0); }).get(), White, 0));
    node->getMesh()->setMaterial(0, material(false), 0);
    // No camera is active yet, so there is nothing to compute levels from and the node must stay
    // out of the draw.
    m_smgr->drawAll();
    EXPECT_TRUE(m_driver->getDraws().empty()) << "no camera, nothing drawn";

    boost::intrusive_ptr<CCameraSceneNode> camera(new CCameraSceneNode(-1, {4, 20, 4}, {16, 0, 16}, false), false);
    m_smgr->getRootSceneNode()->addChild(camera.get());
    m_smgr->setActiveCamera(camera.get());
    m_smgr->drawAll();
    std::vector<s32> levels;
    node->getCurrentLODOfPatches(levels);
    // The camera is about 21 away from the middle of patch (0, 0), well below the 34 at which
    // level 1 begins.
    EXPECT_EQ(levels[0], 0) << "nearest patch at full detail";
    EXPECT_GT(node->getIndexCount(), 0);
    bool drawn = false;
    // The terrain's draw is recognised by its current index count together with the vertex range
    // of the whole 33 x 33 grid.
    for (const video::CRecordingDriver::SDraw& draw : m_driver->getDraws())
        if (draw.indexed && draw.indexCount == static_cast<u32>(node->getIndexCount()) && draw.vertexEnd == 33u * 33u)
            drawn = true;
    EXPECT_TRUE(drawn);
    ASSERT_FALSE(m_driver->worlds.empty());
    // The vertices already contain the node's position, rotation and scale, so a world matrix
    // other than the identity would apply them twice.
    EXPECT_TRUE(m_driver->worlds.back().isIdentity());
}

// Files are written below this path, and the scene's file system opens them by their bare names.
const std::string DataRoot = "app/native/data/";

// The folder is the working directory before the scene's file system is made.
struct STempFolder {
    // Being a member of the first base class, it is made before the scene of TerrainTest and
    // removed after it.
    kvtest::TempDataDir m_dir;
};

// Height maps as files in a temporary folder, read back by name through the
// scene's file system.
class TerrainFileTest : private STempFolder, public TerrainTest {
protected:
    // The two maps differ in side and in shape, 17 sloping and 33 flat, so a test can tell which
    // one is loaded.
    TerrainFileTest() {
        EXPECT_TRUE(kvtest::writeFile(DataRoot + "hills.tga", tga(17, [](s32 x, s32 y) { return grey(x + 3 * y); })));
        EXPECT_TRUE(kvtest::writeFile(DataRoot + "flat.tga", tga(33, [](s32, s32) { return grey(20); })));
    }
    bool load(CTerrainSceneNode& node, const char* name) {
        // The opened file belongs to the caller, so it is dropped after the load whether or not
        // the load worked.
        io::IReadFile* file = m_fileSystem->createAndOpenFile(name);
        EXPECT_TRUE(file) << name;
        const bool loaded = node.loadHeightMap(file, White, 0);
        if (file)
            file->drop();
        return loaded;
    }
    typedef boost::intrusive_ptr<io::IAttributes> AttributesPtr;
    static AttributesPtr attributes() { return AttributesPtr(io::createAttributes(), false); }
};

TEST_F(TerrainFileTest, LoadsImageFilesAndRefusesOthers) {
    CTerrainSceneNode* node = terrain();
    ASSERT_TRUE(load(*node, "hills.tga"));
    EXPECT_EQ(node->getHeightMapFileName(), "hills.tga");
    CTerrainSceneNode* fromImage = terrain();
    ASSERT_TRUE(fromImage->loadHeightMap(image(17, 17, [](s32 x, s32 y) { return grey(x + 3 * y); }).get(), White, 0));
    // Equal heights show that neither the order of the rows nor that of the channels changes on
    // the way through the file.
    EXPECT_EQ(node->getGridHeights(), fromImage->getGridHeights()) << "the file reads as its image";

    ASSERT_TRUE(kvtest::writeFile(DataRoot + "broken.tga", std::string("not an image at all")));
    io::IReadFile* broken = m_fileSystem->createAndOpenFile("broken.tga");
    ASSERT_TRUE(broken);
    // Made after the good loads, so the message found below comes from the broken file.
    CCaptureLogger log;
    EXPECT_FALSE(node->loadHeightMap(broken, White, 0));
    broken->drop();
    EXPECT_TRUE(log.contains("Unable to load heightmap.", ELL_INFORMATION));
    // The cast picks the overload for files; a bare 0 would fit the one for images just as well.
    EXPECT_FALSE(node->loadHeightMap(static_cast<io::IReadFile*>(0), White, 0));
    io::IReadFile* hills = m_fileSystem->createAndOpenFile("hills.tga");
    // A file that loads as an image is refused here, so the refusal is due to the call and not to
    // the content.
    EXPECT_FALSE(node->loadHeightMapRAW(hills, 8, White, 0)) << "raw height maps are not supported";
    hills->drop();
    EXPECT_EQ(node->getHeightMapFileName(), "hills.tga") << "the refused files leave the grid and its name";
    EXPECT_EQ(node->getGridHeights(), fromImage->getGridHeights());
}

TEST_F(TerrainFileTest, SceneManagerAddsLoadedTerrainsOnly) {
    boost::intrusive_ptr<CEmptySceneNode> parent(new CEmptySceneNode(-1), false);
    m_smgr->getRootSceneNode()->addChild(parent.get());
    // The arguments after the parent are the id, the patch size, the level limit and one smoothing
    // pass.
    CTerrainSceneNode* node = m_smgr->addTerrainSceneNode("hills.tga", parent.get(), 7, ETPS_9, 8, 1);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->getParent(), parent.get());
    EXPECT_EQ(node->getID(), 7);
    // Counted per side: (17 - 1) / (9 - 1) = 2.
    EXPECT_EQ(node->getPatchCount(), 2);
    // Of the 8 levels asked for, a patch with 8 cells can use steps 1, 2 and 4.
    EXPECT_EQ(node->getMaxLOD(), 3);
    EXPECT_EQ(node->getHeightMapFileName(), "hills.tga");

    ASSERT_TRUE(kvtest::writeFile(DataRoot + "broken.tga", std::string("not an image at all")));
    // Two ways to fail: one file opens but is no image, the other cannot be opened.
    for (const char* name : {"broken.tga", "nowhere.tga"}) {
        EXPECT_EQ(m_smgr->addTerrainSceneNode(name, parent.get()), nullptr) << name;
        // The one child is the terrain added above; a node whose map fails must not stay under its
        // parent.
        EXPECT_EQ(parent->getChildren().size(), 1u) << "nothing left behind for " << name;
    }
}

TEST_F(TerrainFileTest, TextureScalesRewriteBothSets) {
    // Changed before terrain() is called, because the node takes the mask when it is made.
    m_mask = AllAttributes | (1u << video::EVA_TEXCOORD1);
    CTerrainSceneNode* node = terrain();
    ASSERT_TRUE(load(*node, "flat.tga"));
    const u32 vertex = 8 * 33 + 24; // x 8, z 24 of 33
    // Without scaling the coordinates are (1 - x / 32, z / 32), here 1 - 0.25 and 0.75.
    EXPECT_EQ(attributeOf(*node, video::EVA_TEXCOORD1, vertex), core::vector3df(0.75f, 0.75f, 0));
    // The scale goes onto the grid fraction before the mirroring: u = 1 - scale * 0.25 and v =
    // scale * 0.75. Scale 2 gives (0.5, 1.5) and scale 4 gives (0, 3). The results do not build up
    // from row to row, since the last one is back at the start values.
    const struct {
        f32 scale1, scale2;
        core::vector3df first, second;
    } cases[] = {
        {2, 4, {0.5f, 1.5f, 0}, {0, 3, 0}},
        {4, 0, {0, 3, 0}, {0, 3, 0}}, // 0: the second set follows the first
        {1, 1, {0.75f, 0.75f, 0}, {0.75f, 0.75f, 0}},
    };
    for (const auto& c : cases) {
        node->scaleTexture(c.scale1, c.scale2);
        const core::vector3df first = attributeOf(*node, video::EVA_TEXCOORD0, vertex);
        const core::vector3df second = attributeOf(*node, video::EVA_TEXCOORD1, vertex);
        EXPECT_NEAR(first.X, c.first.X, 1e-5f) << c.scale1;
        EXPECT_NEAR(first.Y, c.first.Y, 1e-5f) << c.scale1;
        EXPECT_NEAR(second.X, c.second.X, 1e-5f) << c.scale2;
        EXPECT_NEAR(second.Y, c.second.Y, 1e-5f) << c.scale2;
        // The second scale is kept as given, so a 0 reads back as 0 even though the first one was
        // used for drawing.
        EXPECT_EQ(node->getTextureScale2(), c.scale2);
    }

    // A mask without either texture coordinate set.
    m_mask = 1u << video::EVA_NORMAL;
    CTerrainSceneNode* bare = terrain();
    ASSERT_TRUE(load(*bare, "flat.tga"));
    bare->scaleTexture(3, 3);
    EXPECT_EQ(bare->getTextureScale1(), 1.0f) << "no texture coordinates: nothing to scale";
}

TEST_F(TerrainFileTest, AttributesCarryTheHeightMapAndScales) {
    CTerrainSceneNode* node = terrain(17, 4, {5, 0, 0});
    ASSERT_TRUE(load(*node, "hills.tga"));
    node->scaleTexture(2, 3);
    AttributesPtr out = attributes();
    node->serializeAttributes(out.get());
    EXPECT_EQ(out->getString("Heightmap"), "hills.tga");
    EXPECT_EQ(out->getFloat("TextureScale1"), 2.0f);
    EXPECT_EQ(out->getFloat("TextureScale2"), 3.0f);
    // The position comes from the scene node's own attributes, so the terrain adds to them and
    // does not replace them.
    EXPECT_EQ(out->getVector3d("Position"), core::vector3df(5, 0, 0)) << "the scene node's own come first";

    CTerrainSceneNode* reader = terrain();
    // The reader starts without a grid: the map is opened by the name in the attributes, and
    // position and scales follow from the same set.
    reader->deserializeAttributes(out.get());
    EXPECT_EQ(reader->getGridHeights(), node->getGridHeights()) << "reloaded by name";
    EXPECT_EQ(reader->getPosition(), core::vector3df(5, 0, 0));
    EXPECT_EQ(reader->getTextureScale1(), 2.0f);
    // Vertex 16 is x = 0, z = 16, at the end of its row, so v is 1 times the scale of 2. The
    // stored scale has reached the buffer too.
    EXPECT_NEAR(attributeOf(*reader, video::EVA_TEXCOORD0, 16).Y, 2.0f, 1e-5f);
    EXPECT_NEAR(reader->getHeight(5 + 1, 1), node->getHeight(5 + 1, 1), 1e-5f);

    // The same name again does not reload, even when the file changed.
    ASSERT_TRUE(kvtest::writeFile(DataRoot + "hills.tga", tga(17, [](s32, s32) { return grey(0); })));
    // The file now holds zeros, so heights that are still the same prove it was not read again.
    reader->deserializeAttributes(out.get());
    EXPECT_EQ(reader->getGridHeights(), node->getGridHeights());

    // A new map at the scale already stored: the load resets the drawn
    // coordinates, and the scales are applied again.
    out->setAttribute("Heightmap", "flat.tga");
    reader->deserializeAttributes(out.get());
    EXPECT_EQ(reader->getGridSize(), 33);
    // Vertex 32 is the end of the first row in the new grid of 33. A v of 1 would mean that the
    // unchanged scale had been skipped after the load.
    EXPECT_NEAR(attributeOf(*reader, video::EVA_TEXCOORD0, 32).Y, 2.0f, 1e-5f);

    // A missing file keeps the grid; zero scales read as 1.
    AttributesPtr missing = attributes();
    missing->addString("Heightmap", "nowhere.tga", false);
    missing->addFloat("TextureScale1", 0, false);
    missing->addFloat("TextureScale2", 0, false);
    CCaptureLogger log;
    // Both rules at once: the failed load leaves the 33 grid in place, and the scales are still
    // taken over.
    reader->deserializeAttributes(missing.get());
    EXPECT_TRUE(log.contains("could not open heightmap: nowhere.tga", ELL_INFORMATION));
    EXPECT_EQ(reader->getGridSize(), 33);
    EXPECT_EQ(reader->getTextureScale1(), 1.0f);
    EXPECT_EQ(reader->getTextureScale2(), 1.0f);
}

TEST_F(TerrainFileTest, CloneReloadsTheMapWithFixedPatchesUnderItsParent) {
    // Patch size and level count differ from the fixed values the clone is built with, so the
    // checks below can tell them from copied ones.
    CTerrainSceneNode* node = terrain(9, 3, {1, 2, 3});
    ASSERT_TRUE(load(*node, "hills.tga"));
    node->setID(12);
    node->scaleTexture(2, 2);
    node->getMesh()->setMaterial(0, material(false), 0);

    CTerrainSceneNode* copy = node->clone(0);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getParent(), node->getParent()) << "the node's own parent owns it";
    EXPECT_EQ(copy->getSceneManager(), m_smgr.get());
    EXPECT_EQ(copy->getID(), 12);
    // Patch size and levels are not taken from the source, which has 9 and 3. One patch of 17
    // covers the whole 17 x 17 map.
    EXPECT_EQ(copy->getPatchSize(), 17);
    EXPECT_EQ(copy->getMaxLOD(), 4);
    EXPECT_EQ(copy->getPatchCount(), 1);
    EXPECT_EQ(copy->getPosition(), core::vector3df(1, 2, 3));
    // The heights are equal because the clone opens the same file by name, so that file has to be
    // there when a terrain is cloned.
    EXPECT_EQ(copy->getGridHeights(), node->getGridHeights());
    EXPECT_EQ(copy->getHeightMapFileName(), "hills.tga");
    EXPECT_EQ(copy->getTextureScale1(), 2.0f);
    // The material is shared and not copied, so a change through one terrain shows on the other.
    EXPECT_EQ(copy->getMaterial(0), node->getMaterial(0));

    boost::intrusive_ptr<CEmptySceneNode> elsewhere(new CEmptySceneNode(-1), false);
    // A parent that is passed in takes the place of the node's own.
    CTerrainSceneNode* moved = node->clone(elsewhere.get());
    EXPECT_EQ(moved->getParent(), elsewhere.get());

    // Without a name to reopen the copy has no grid.
    CTerrainSceneNode* fromImage = terrain();
    ASSERT_TRUE(fromImage->loadHeightMap(image(17, 17, [](s32, s32) { return grey(1); }).get(), White, 0));
    // A map loaded from an image leaves no file name behind, so the clone is made but stays empty.
    EXPECT_EQ(fromImage->clone(0)->getGridSize(), 0);
}

} // namespace
} // namespace scene
} // namespace quarn
