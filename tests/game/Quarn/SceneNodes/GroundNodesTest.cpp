// The ground's nodes on the recording driver: which tiles reach which draw,
// in which order, what the fog grid's vertices say, and the placement
// grid's squares. Pixels are the screenshot tests' business.
#include "GroundFixture.h"

#include "Quarn/CDefaultEffects.h"
#include "Quarn/SceneNodes/CFogOfWarSceneNode.h"
#include "Quarn/SceneNodes/CPlaceBuildingNode.h"
#include "Quarn/SceneNodes/CTiledTerrainSceneNode.h"
#include "support/MaterialFixtures.h"
#include "support/video/CRecordingDriver.h"

#include "quarn/collada/CResFileManager.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/video/texture/CTextureManager.h"

using namespace quarn;
using kvwriters::STerrainBlock;

namespace {

// Builds the ground's effects and textures, a recording driver and a plain scene manager. Each
// test reads a terrain block, hands it to a node, gives the node a view and calls render itself,
// so neither registration nor culling by the scene decides what is drawn. The nodes keep a pointer
// to the test's SGroundView: a change to the view counts at the next render without another
// SetView, and the view must outlive its last use.
class GroundNodesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The files must be on disk before the effects are installed and before a terrain node
        // loads its textures.
        kvtest::writeGroundContent();
        m_fs = new io::CFileSystem();
        video::SDriverCreationParameters parameters;
        parameters.fileSystem = m_fs.get();
        m_driver = boost::intrusive_ptr<video::CRecordingDriver>(new video::CRecordingDriver(parameters), false);
        m_files = new collada::CResFileManager(m_fs.get());
        m_files->setTextureManager(m_driver->getTextureManager());
        m_scene = boost::intrusive_ptr<scene::CSceneManager>(new scene::CSceneManager(m_driver.get(), m_fs), false);
        m_files->setSceneManager(m_scene.get());
        CDefaultEffects::Install(m_driver.get());
    }
    void TearDown() override {
        m_scene->getRootSceneNode()->removeAll();
        // Setting an empty material makes the driver let go of the last one drawn, so that it is
        // not still held when the resource manager and the scene go.
        m_driver->setMaterial(boost::intrusive_ptr<video::CMaterial>(), video::IVideoDriver::NO_TECHNIQUE);
        m_files->drop();
        m_scene.reset();
        m_driver.reset();
    }

    // A node added to the scene, the scene's reference dropped.
    template <class T>
    T* add(T* node) {
        // The scene's reference is taken before ours is given up; the other way round the node
        // would be destroyed at once. The returned pointer is borrowed from the scene.
        m_scene->getRootSceneNode()->addChild(node);
        node->drop();
        return node;
    }

    // Sizes are render tiles in x and y, then playable tiles in x and y. The helper uses EXPECT
    // because gtest's ASSERT macros return without a value and so do not compile in a function
    // that returns one.
    CTiledTerrainSceneNode* terrainOf(const CTerrainMesh& mesh, const int (&sizes)[4]) {
        CTiledTerrainSceneNode* node = add(new CTiledTerrainSceneNode(m_driver.get(), -1));
        EXPECT_TRUE(node->Init(mesh, sizes));
        EXPECT_TRUE(node->LoadResources());
        return node;
    }

    // Draw records pile up over a whole test, so this returns only the number added by this
    // render. Indexing getDraws() from 0 therefore fits only the first render of a test.
    size_t drawsAfter(scene::ISceneNode* node) {
        const size_t before = m_driver->getDraws().size();
        node->render(nullptr);
        return m_driver->getDraws().size() - before;
    }

    // The folder and the engine scope are declared first and so are destroyed last, after the file
    // system, driver and scene that depend on them.
    kvtest::TempDataDir m_dir;
    kvtest::SEngineScope m_engine;
    boost::intrusive_ptr<io::IFileSystem> m_fs;
    boost::intrusive_ptr<video::CRecordingDriver> m_driver;
    collada::CResFileManager* m_files = nullptr;
    boost::intrusive_ptr<scene::CSceneManager> m_scene;
};

// A 4 x 4 grid whose tile t is drawn by group t % 3 and indexes vertex t;
// tile 5 is not drawn (group -1) although it names a piece, tile 6 carries
// two overlay pieces (vertices 40 and 41) of groups 1 and 2. Group 3 has
// no tile.
STerrainBlock groupedBlock() {
    // Every tile repeats a single vertex number six times, which makes no visible triangle but
    // lets a test read from an index buffer which tile was written where.
    STerrainBlock block;
    block.width = block.height = block.tilesX = block.tilesY = 4;
    // Each group lists texture numbers, with -1 for an unused slot. Group 2 is the only one with
    // two textures, and group 3 has none.
    block.groups = {{{0, -1, -1, -1}}, {{1, -1, -1, -1}}, {{0, 1, -1, -1}}, {{-1, -1, -1, -1}}};
    block.textures = {"ground_grass.tga", "ground_sand.tga"};
    block.mesh1Groups = 1;
    block.overlayPieces = 2;
    for (int t = 0; t < 16; ++t) {
        STerrainBlock::STileRecordFields record;
        record.group = t % 3;
        record.indices.fill(t);
        if (t == 5)
            record.group = -1, record.pieces = 1;
        if (t == 6)
            record.pieces = 2;
        block.records.push_back(record);
    }
    // The overlay records follow the sixteen tile records, so they are records 16 and 17.
    for (int piece = 0; piece < 2; ++piece) {
        STerrainBlock::STileRecordFields record;
        record.group = 1 + piece;
        record.indices.fill(40 + piece);
        block.records.push_back(record);
    }
    // 48 vertices keep the highest index used, 41, in range in either mesh.
    block.mesh1.resize(48);
    block.mesh2.resize(48);
    return block;
}

// Checks how tiles are sorted into one index range per group. Groups 0 and 1 have six entries each
// and group 2 has five, since tile 5 is left out and the two pieces of tile 6 go to groups 1 and
// 2. With six indices an entry the ranges start at 0, 36 and 72.
TEST_F(GroundNodesTest, TilesAndTheirPiecesFillTheirGroupsRangesInTileOrderAndEmptyGroupsDrawNothing) {
    bool ok = false;
    const std::unique_ptr<CTerrainMesh> mesh = kvtest::readTerrainBlock(groupedBlock(), &ok);
    ASSERT_TRUE(ok);
    const int sizes[4] = {4, 4, 2, 2};
    CTiledTerrainSceneNode* node = terrainOf(*mesh, sizes);
    SGroundView view = kvtest::wholeView(nullptr, 4, 4, 2, 2);
    view.view[2] = view.view[3] = 4;
    node->SetView(&view);

    ASSERT_EQ(3u, drawsAfter(node)) << "group 3 holds no tile";
    const std::vector<video::CRecordingDriver::SDraw>& draws = m_driver->getDraws();
    // Rows top to bottom, tiles left to right, each tile's pieces after it.
    const std::vector<std::vector<u16>> expected = {{0, 3, 6, 9, 12, 15}, {1, 4, 40, 7, 10, 13}, {2, 41, 8, 11, 14}};
    for (size_t g = 0; g < 3; ++g) {
        std::vector<u16> indices;
        // Each entry stands for one tile or piece, whose six indices are all the same number.
        for (u16 entry : expected[g])
            indices.insert(indices.end(), 6, entry);
        EXPECT_EQ(indices, draws[g].indices) << "group " << g;
        EXPECT_EQ(video::EPT_TRIANGLES, draws[g].primitiveType);
        EXPECT_EQ(48u, draws[g].vertexEnd) << "the whole vertex range of the mesh drawn";
    }
    EXPECT_EQ(0u, node->GetGroups()[0].firstIndex);
    EXPECT_EQ(36u, node->GetGroups()[1].firstIndex);
    EXPECT_EQ(72u, node->GetGroups()[2].firstIndex);
    // The group of mesh 1 and the group of one texture share material 1;
    // the group of two textures takes material 0.
    EXPECT_EQ(node->getMaterial(1).get(), draws[0].material);
    EXPECT_EQ(node->getMaterial(1).get(), draws[1].material);
    EXPECT_EQ(node->getMaterial(0).get(), draws[2].material);
    EXPECT_EQ(1, draws[2].technique);

    // The same rectangle again: the index buffer is left as it is.
    u16* stored = static_cast<u16*>(node->GetIndexBuffer()->getData());
    ASSERT_TRUE(stored);
    // A marker written into the stored indices. Tile 0 comes first, so a refill would put 0 back
    // here; finding the marker after the render shows that the buffer was not written again.
    stored[0] = 0xBEEF;
    node->render(nullptr);
    EXPECT_EQ(0xBEEF, stored[0]);

    // A window over tile 5 alone (no margins): neither it nor its piece.
    view.marginX = view.marginY = 0;
    // The far edges are exclusive, so the window from 1 to 2 both ways holds only tile (1, 1),
    // which is tile 1 * 4 + 1 = 5.
    view.view[0] = view.view[1] = 1;
    view.view[2] = view.view[3] = 2;
    EXPECT_EQ(0u, drawsAfter(node));
    EXPECT_EQ(core::rect<int>(1, 1, 2, 2), node->GetRect());
}

// Follows one vertex from the file's fields to the draw and then checks the node's bounding box.
// Tile 0 draws from mesh 1 and tile 1 from mesh 2, so the two draws show the colours of the two
// meshes.
TEST_F(GroundNodesTest, VerticesAreConvertedFromTheFileAndTheBoxKeepsOnlyMesh2sHeights) {
    STerrainBlock block;
    block.width = block.height = block.tilesX = block.tilesY = 4;
    block.groups = {{{0, -1, -1, -1}}, {{1, -1, -1, -1}}};
    block.textures = {"ground_grass.tga", "ground_rock.tga"};
    STerrainBlock::SVertexFields a;
    // The position, colour and texture values all differ from each other, so a swapped component
    // or byte shows up in the checks.
    a.x = 1.5f, a.y = -2.f, a.z = 7.f, a.argb = 0x80112233u, a.uv[0][0] = 0.25f, a.uv[0][1] = 0.75f;
    block.mesh1 = {a, a, a, a};
    STerrainBlock::SVertexFields b = a;
    b.z = -30.f, b.argb = 0xFF445566u;
    STerrainBlock::SVertexFields c = b;
    c.z = 55.f;
    // Heights -30 and 55 alternate in mesh 2, and these are the lowest and highest Z expected of
    // the box below.
    block.mesh2 = {b, c, b, c};
    for (int t = 0; t < 16; ++t) {
        STerrainBlock::STileRecordFields record;
        record.group = t == 0 ? 0 : (t == 1 ? 1 : -1);
        record.indices = {{0, 1, 2, 1, 3, 2}};
        block.records.push_back(record);
    }
    bool ok = false;
    const std::unique_ptr<CTerrainMesh> mesh = kvtest::readTerrainBlock(block, &ok);
    ASSERT_TRUE(ok);
    const int sizes[4] = {4, 4, 2, 2};
    CTiledTerrainSceneNode* node = terrainOf(*mesh, sizes);
    SGroundView view = kvtest::wholeView(nullptr, 4, 4, 2, 2);
    node->SetView(&view);
    ASSERT_EQ(2u, drawsAfter(node));
    const video::CRecordingDriver::SDraw& first = m_driver->getDraws()[0];
    ASSERT_FALSE(first.positions.empty());
    EXPECT_EQ(core::vector3df(1.5f, -2.f, 7.f), first.positions[0]) << "big-endian floats";
    ASSERT_FALSE(first.colors.empty());
    EXPECT_EQ(video::SColor(0x11, 0x22, 0x33, 0x80), first.colors[0]) << "stored blue, green, red, alpha";
    ASSERT_FALSE(first.texCoords.empty());
    EXPECT_EQ(core::vector2df(0.25f, 0.75f), first.texCoords[0]);
    EXPECT_EQ(video::SColor(0x44, 0x55, 0x66, 0xFF), m_driver->getDraws()[1].colors[0]);

    const core::aabbox3df& box = node->getBoundingBox();
    // X and Y are never narrowed to the vertices: the minimum stays at 1000000 and the maximum at
    // -1000000, an inverted box. Only Z follows the mesh.
    EXPECT_EQ(core::vector3df(1000000.f, 1000000.f, -30.f), box.MinEdge);
    EXPECT_EQ(core::vector3df(-1000000.f, -1000000.f, 55.f), box.MaxEdge);
    // The transformed box is read only after this update. Transforming puts the inverted edges in
    // order, so X and Y run from -1000000 to 1000000 and the camera's position over the ground
    // cannot cull the node.
    node->updateAbsolutePosition(false);
    const core::aabbox3df& culled = node->getTransformedBoundingBox();
    EXPECT_EQ(-1000000.f, culled.MinEdge.X);
    EXPECT_EQ(1000000.f, culled.MaxEdge.Y);
}

// A render grid of 20 x 20 tiles centred on a logical grid of 16 x 16: the
// camera's logical window moves by 2, widens by the margins (10 more while
// a scripted flight drives the camera) and stays on the render grid.
TEST_F(GroundNodesTest, TheDrawnTilesAreTheCamerasWindowOnTheRenderGridWidenedByTheMargins) {
    STerrainBlock block;
    block.width = block.height = 16;
    block.tilesX = block.tilesY = 20;
    bool ok = false;
    const std::unique_ptr<CTerrainMesh> mesh = kvtest::readTerrainBlock(block, &ok);
    ASSERT_TRUE(ok);
    const int sizes[4] = {20, 20, 14, 14};
    CTiledTerrainSceneNode* node = terrainOf(*mesh, sizes);
    SGroundView view = kvtest::wholeView(nullptr, 20, 20, 14, 14);
    node->SetView(&view);
    struct SCase {
        int window[4];
        int margin;
        bool scripted;
        core::rect<int> drawn;
    };
    // The offset is (20 - 16) / 2 = 2. First case: 4 + 2 - 5 = 1 to 8 + 2 + 5 = 15. Scripted, the
    // margin is 15, so -9 to 25 is cut to 0 to 20. In the last case x runs from 14 + 2 - 2 = 14 to
    // 16 + 2 + 2 = 20 and y from 1 to 7.
    const SCase cases[] = {
        {{4, 4, 8, 8}, 5, false, core::rect<int>(1, 1, 15, 15)},
        {{4, 4, 8, 8}, 5, true, core::rect<int>(0, 0, 20, 20)},
        {{0, 0, 16, 16}, 0, false, core::rect<int>(2, 2, 18, 18)},
        {{14, 1, 16, 3}, 2, false, core::rect<int>(14, 1, 20, 7)},
    };
    for (const SCase& c : cases) {
        std::copy(c.window, c.window + 4, view.view);
        view.marginX = view.marginY = c.margin;
        view.scriptedCamera = c.scripted;
        ASSERT_EQ(1u, drawsAfter(node));
        EXPECT_EQ(c.drawn, node->GetRect());
        // Two triangles a tile make six indices, so the first case of 14 x 14 tiles draws 1176.
        EXPECT_EQ(u32(6 * c.drawn.getWidth() * c.drawn.getHeight()), m_driver->getDraws().back().indexCount);
    }

    // A render grid of 13 narrower than the logical 16: the offset is half
    // of -3 rounded down, -2.
    block.tilesX = block.tilesY = 13;
    const std::unique_ptr<CTerrainMesh> narrow = kvtest::readTerrainBlock(block, &ok);
    ASSERT_TRUE(ok);
    const int narrowSizes[4] = {13, 13, 12, 12};
    CTiledTerrainSceneNode* small = terrainOf(*narrow, narrowSizes);
    const int window[4] = {4, 4, 8, 8};
    std::copy(window, window + 4, view.view);
    // The view still carries the last case's margin of 2, which would widen the window checked
    // here.
    view.marginX = view.marginY = 0;
    view.scriptedCamera = false;
    small->SetView(&view);
    ASSERT_EQ(1u, drawsAfter(small));
    // 4 - 2 = 2 and 8 - 2 = 6. Rounding the offset toward zero would give -1 and a window from 3
    // to 7.
    EXPECT_EQ(core::rect<int>(2, 2, 6, 6), small->GetRect());
}

// Every tile of 8 x 8 drawn from the same four vertices: far more indices
// than the vertex counts suggest, and all of them are drawn.
TEST_F(GroundNodesTest, TheIndexBufferHoldsEveryDrawnTileWhateverTheVertexCount) {
    STerrainBlock block;
    block.width = block.height = block.tilesX = block.tilesY = 8;
    block.tileIndices = {{0, 1, 3, 0, 3, 2}};
    bool ok = false;
    const std::unique_ptr<CTerrainMesh> mesh = kvtest::readTerrainBlock(block, &ok);
    ASSERT_TRUE(ok);
    const int sizes[4] = {8, 8, 6, 6};
    CTiledTerrainSceneNode* node = terrainOf(*mesh, sizes);
    SGroundView view = kvtest::wholeView(nullptr, 8, 8, 6, 6);
    node->SetView(&view);
    ASSERT_EQ(1u, drawsAfter(node));
    // 8 * 8 tiles with six indices each make 384, and the capacity below matches it exactly.
    EXPECT_EQ(384u, m_driver->getDraws()[0].indexCount);
    EXPECT_EQ(384u, node->GetIndexCapacity());
}

// The block itself reads well as 4 x 4. It is the node that refuses it, because the sizes it is
// given speak of 8 x 8 render tiles.
TEST_F(GroundNodesTest, ABlockOfAnotherRenderGridIsRefusedAndNeverDrawn) {
    STerrainBlock block;
    block.width = block.height = block.tilesX = block.tilesY = 4;
    bool ok = false;
    const std::unique_ptr<CTerrainMesh> mesh = kvtest::readTerrainBlock(block, &ok);
    ASSERT_TRUE(ok);
    const int sizes[4] = {8, 8, 6, 6};
    CTiledTerrainSceneNode* node = add(new CTiledTerrainSceneNode(m_driver.get(), -1));
    // The refusal is reported on standard output, so the capture must begin before Init; reading
    // the captured text ends it.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(node->Init(*mesh, sizes));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("refused"));
    // Loading goes on after the refusal on purpose and its result is not checked: a refused node
    // must stay empty even when its resources are asked for.
    node->LoadResources();
    SGroundView view = kvtest::wholeView(nullptr, 8, 8, 6, 6);
    node->SetView(&view);
    EXPECT_EQ(0u, drawsAfter(node));
}

// A 16 x 16 grid in chunks of 8: the lower half flat at 0, the upper half
// (corner rows from 9) a plateau at 1000. The chunk boxes are tall enough
// for every segment below.
struct SPickGround {
    // The mesh and the grid built from it travel together. The grid is declared second and is
    // therefore destroyed first.
    std::unique_ptr<CTerrainMesh> mesh;
    std::unique_ptr<TerrainGrid> grid;
};

// Makes ground with two heights in separate chunk rows, so a pick can show whether the nearest
// surface or the first chunk wins.
SPickGround pickGround() {
    STerrainBlock block;
    block.width = block.height = block.tilesX = block.tilesY = 16;
    block.chunkSide = 8;
    // 16 tiles have 17 corners a side. Corner row 8 stays at 0 and row 9 is at 1000, so tile row 8
    // is the slope between plain and plateau.
    block.heights.assign(17 * 17, 0.f);
    for (int y = 9; y <= 16; ++y)
        for (int x = 0; x <= 16; ++x)
            block.heights[size_t(y * 17 + x)] = 1000.f;
    // Four boxes, row by row, each 1600 units wide, which is 8 tiles of 200. In Z they run from
    // -10 to 1100 and so enclose both the plain and the plateau.
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column)
            block.chunkBoxes.push_back({{-1600.f + 1600.f * float(column), -1600.f + 1600.f * float(row), -10.f,
                                         1600.f * float(column), 1600.f * float(row), 1100.f}});
    SPickGround ground;
    bool ok = false;
    ground.mesh = kvtest::readTerrainBlock(block, &ok);
    EXPECT_TRUE(ok);
    ground.grid = kvtest::gridOf(*ground.mesh);
    return ground;
}

// Checks which surface a pick returns and when it returns none. The node tests the whole line
// through the two points, takes chunks in their order, and looks only at tiles inside the camera's
// window.
TEST_F(GroundNodesTest, APickAnswersTheFirstHitInChunkOrderAlongTheWholeLine) {
    const SPickGround ground = pickGround();
    const int sizes[4] = {16, 16, 14, 14};
    CTiledTerrainSceneNode* node = terrainOf(*ground.mesh, sizes);
    SGroundView view = kvtest::wholeView(ground.grid.get(), 16, 16, 14, 14);
    node->SetView(&view);
    node->updateAbsolutePosition(false);

    // The segment stops 500 units above the ground: the line still meets it.
    core::vector3df hit(7, 7, 7);
    // x = -900 and y = -700 lie 700 and 900 units from the corner at -1600, which is tile (3, 4)
    // in the first chunk, on the plain.
    ASSERT_TRUE(node->RayIntersect(core::line3df(-900, -700, 1000, -900, -700, 500), hit));
    EXPECT_NEAR(0.f, hit.Z, 0.01f);
    EXPECT_NEAR(-900.f, hit.X, 0.01f);
    EXPECT_NEAR(-700.f, hit.Y, 0.01f);

    // Down from above the plateau toward the plain: the plateau's top is
    // nearer the start, but the plain's chunk row comes first.
    ASSERT_TRUE(node->RayIntersect(core::line3df(-900, 1200, 1500, -900, -1200, -300), hit));
    EXPECT_NEAR(-800.f, hit.Y, 0.5f) << "tile row 4 of the plain, not the plateau";
    EXPECT_NEAR(0.f, hit.Z, 0.5f);

    // Outside the camera's window (with its margins) nothing is picked.
    view.view[0] = view.view[1] = 14;
    // With the margin of 1 the window starts at tile 13, far from tile (3, 4), which the same line
    // hit above.
    view.view[2] = view.view[3] = 16;
    view.marginX = view.marginY = 1;
    const core::vector3df before = hit;
    EXPECT_FALSE(node->RayIntersect(core::line3df(-900, -700, 1000, -900, -700, 500), hit));
    // A miss must leave the caller's point as it was.
    EXPECT_EQ(before, hit);
    // And without a match terrain neither.
    view.terrain = nullptr;
    // This line stands over tile (15, 15), which is inside the window, so only the missing terrain
    // can explain the miss.
    EXPECT_FALSE(node->RayIntersect(core::line3df(1500, 1500, 2000, 1500, 1500, -10), hit));
}

TEST(GroundTriangle, TheLineMeetsATriangleOnlyInsideAndNotAlongIt) {
    // The triangle covers the half of the square where y is at most x: (150, 50) is inside it and
    // (50, 150) outside.
    const core::triangle3df tri(core::vector3df(0, 0, 0), core::vector3df(200, 0, 0), core::vector3df(200, 200, 0));
    struct SCase {
        const char* name;
        core::line3df line;
        float best;
        bool hit;
        bool updated;
    };
    // best holds a squared distance from the line's start. The hit at Z 0 is 100 below the start,
    // so it scores 10000. A best of 100 is already nearer: the function still reports a hit but
    // leaves both the point and best alone.
    const SCase cases[] = {
        {"through the inside", core::line3df(150, 50, 100, 150, 50, 50), 1e30f, true, true},
        {"beyond the segment's end", core::line3df(150, 50, 100, 150, 50, 90), 1e30f, true, true},
        {"outside the edges", core::line3df(50, 150, 100, 50, 150, -100), 1e30f, false, false},
        {"parallel to the plane", core::line3df(0, 0, 10, 200, 200, 10), 1e30f, false, false},
        {"farther than the best so far", core::line3df(150, 50, 100, 150, 50, 50), 100.f, true, false},
    };
    for (const SCase& c : cases) {
        // A point that no case can hit, so an unwanted write is noticed.
        core::vector3df point(-1, -1, -1);
        float best = c.best;
        EXPECT_EQ(c.hit, CTiledTerrainSceneNode::RayIntersectTriangle(tri, c.line, point, best)) << c.name;
        EXPECT_EQ(c.updated, point == core::vector3df(150, 50, 0)) << c.name;
        EXPECT_EQ(c.updated ? 10000.f : c.best, best) << c.name;
    }
}

// --- The fog of war.

struct SFogGround {
    std::unique_ptr<CTerrainMesh> mesh;
    std::unique_ptr<TerrainGrid> grid;
};

// A 16 x 16 grid whose render grid is the same, 14 x 14 playable.
SFogGround fogGround() {
    // Heights are left at the block's defaults, since the fog tests set only visibility.
    STerrainBlock block;
    block.width = block.height = block.tilesX = block.tilesY = 16;
    SFogGround ground;
    bool ok = false;
    ground.mesh = kvtest::readTerrainBlock(block, &ok);
    EXPECT_TRUE(ok);
    ground.grid = kvtest::gridOf(*ground.mesh);
    return ground;
}

void setFog(TerrainGrid& grid, int x, int y, uint8_t alpha) { grid.visibilityTileFromCoord(x, y, 0)->alpha = alpha; }

// A row has one vertex more than it has cells, hence GetSizeX() + 1. The reference points into the
// node's own buffer, so read it again after a regeneration. The coordinates are not checked and
// must lie within the grid.
const CFogOfWarSceneNode::SVertex& fogVertex(const CFogOfWarSceneNode& node, int x, int y) {
    const unsigned row = node.GetSizeX() + 1;
    return static_cast<const CFogOfWarSceneNode::SVertex*>(node.GetVertexBuffer()->getData())[unsigned(y) * row +
                                                                                              unsigned(x)];
}

// Checks the fog's alphas, its raised border, the way each cell is split into triangles and when
// the buffers are kept. The fog grid has 16 + 5 + 5 = 26 cells a side and so 27 vertices.
TEST_F(GroundNodesTest, FogVerticesTakeTheMeanOfTheirTilesAndAreOpaqueOutsideThePlayableArea) {
    SFogGround ground = fogGround();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            setFog(*ground.grid, x, y, 128);
    // Grid vertex (10, 10) sits between tiles 4 and 5 either way.
    setFog(*ground.grid, 5, 5, 0);
    // Two of the four tiles round vertex (10, 10) are now 0, which also gives its neighbours
    // uneven means for the split checks below.
    setFog(*ground.grid, 4, 5, 0);
    CFogOfWarSceneNode* fog = add(new CFogOfWarSceneNode(m_driver.get(), -1));
    fog->Init(120, 120, 128, 128, video::SColor(0, 0, 0, 0));
    EXPECT_EQ(CFogOfWarSceneNode::RENDERING_LAYER, fog->getRenderingLayer());
    SGroundView view = kvtest::wholeView(ground.grid.get(), 16, 16, 14, 14);
    fog->SetView(&view);
    fog->RegenerateGrid(false);
    ASSERT_EQ(26u, fog->GetSizeX()) << "5 tiles beyond the render grid either side";
    ASSERT_EQ(200u, fog->GetSpacingX());
    EXPECT_EQ(27u * 27u, fog->GetVertexCount());
    EXPECT_EQ(video::SColor(17, 5, 1, 128), fog->GetGridColor());
    EXPECT_EQ(64, fogVertex(*fog, 10, 10).colour[3]) << "(0 + 0 + 128 + 128) / 4";
    EXPECT_EQ(-600.f, fogVertex(*fog, 10, 10).x) << "200 x 10 - 200 x 26 / 2";
    EXPECT_EQ(core::vector3df(0, 0, 100), fog->getPosition());

    // Playable x = grid x - 6, inside from -2 to 16; raised beyond 17.
    struct SCase {
        int x;
        uint8_t alpha;
        float z;
    };
    // Row 12 is playable y 6, well inside, so only x decides. Grid x 3 is playable -3 and opaque,
    // 4 is -2 and takes its tiles' alpha. 23 is 17, opaque but still at height 0, while 24 is 18
    // and raised to 2000.
    const SCase edge[] = {{3, 255, 0}, {4, 128, 0}, {22, 128, 0}, {23, 255, 0}, {24, 255, 2000}, {26, 255, 2000}};
    for (const SCase& c : edge) {
        EXPECT_EQ(c.alpha, fogVertex(*fog, c.x, 12).colour[3]) << "grid x " << c.x;
        EXPECT_EQ(c.z, fogVertex(*fog, c.x, 12).z) << "grid x " << c.x;
    }

    // Cell (9, 9): corners A, B, C, D 128, 128, 96, 64: split along B-C.
    const u16* indices = static_cast<const u16*>(fog->GetIndexBuffer()->getData());
    // Cells count 26 to a row and vertices 27. Cell (9, 9) is number 9 * 26 + 9 = 243, so its
    // indices start at 1458, while its first vertex is 252.
    const unsigned first = (9u * 26u + 9u) * 6u;
    const u16 a = 9 * 27 + 9, b = a + 1, c = a + 27, d = c + 1;
    const std::vector<u16> cell(indices + first, indices + first + 6);
    // The cell is cut along the diagonal whose ends are closer in alpha: B and C differ by 32, A
    // and D by 64.
    EXPECT_EQ((std::vector<u16>{a, b, c, b, d, c}), cell);
    // Cell (10, 10): corners 64, 96, 64, 96: as near either way, along A-D.
    const unsigned second = (10u * 26u + 10u) * 6u;
    const u16 a2 = 10 * 27 + 10, b2 = a2 + 1, c2 = a2 + 27, d2 = c2 + 1;
    // Both diagonals differ by 32 here, and a tie goes to A-D.
    EXPECT_EQ((std::vector<u16>{a2, b2, d2, a2, d2, c2}), std::vector<u16>(indices + second, indices + second + 6));
    EXPECT_EQ(1u, drawsAfter(fog));

    // Regenerated with the same vertex count: the same buffers.
    const video::IBuffer* buffer = fog->GetVertexBuffer().get();
    fog->RegenerateGrid(false);
    EXPECT_EQ(buffer, fog->GetVertexBuffer().get());
    // The camera's range, smaller: new ones of its size.
    view.view[0] = view.view[1] = 4;
    view.view[2] = view.view[3] = 8;
    fog->RegenerateGrid(true);
    // The sides come to 20 - 4 + 1 = 17 and 18 - 4 + 1 = 15 vertices, 255 in all; one side reaches
    // two tiles farther than the other.
    EXPECT_EQ(unsigned((8 + 5 + 5 + 2 - (4 + 5 - 5) + 1) * (8 + 5 + 5 - (4 + 5 - 5) + 1)), fog->GetVertexCount());

    // The debug switch off: nothing drawn.
    view.renderFog = false;
    // renderFog stops only the drawing, whereas the fogOfWar switch in the next test also changes
    // what the grid is built from.
    EXPECT_EQ(0u, drawsAfter(fog));
}

TEST_F(GroundNodesTest, WithTheFogSwitchedOffEveryAlphaIsZeroAndNothingIsDrawn) {
    SFogGround ground = fogGround();
    CFogOfWarSceneNode* fog = add(new CFogOfWarSceneNode(m_driver.get(), -1));
    fog->Init(120, 120, 128, 128, video::SColor(0, 0, 0, 0));
    SGroundView view = kvtest::wholeView(ground.grid.get(), 16, 16, 14, 14);
    view.fogOfWar = false;
    fog->SetView(&view);
    fog->RegenerateGrid(false);
    // The loop takes in the border outside the playable area, which is opaque when the fog is on.
    for (int y = 0; y <= 26; ++y)
        for (int x = 0; x <= 26; ++x)
            ASSERT_EQ(0, fogVertex(*fog, x, y).colour[3]) << x << ", " << y;
    EXPECT_EQ(0u, fog->GetGridColor().getAlpha());
    EXPECT_EQ(0u, fog->GetIndexCount());
    EXPECT_EQ(0u, drawsAfter(fog));
}

// --- The placement grid.

TEST_F(GroundNodesTest, ThePlacementGridLaysOneSquarePerFootprintTileWithTheHalfOfItsState) {
    SFogGround ground = fogGround();
    CPlaceBuildingNode* grid = add(new CPlaceBuildingNode(m_driver.get(), -1));
    SGroundView view = kvtest::wholeView(ground.grid.get(), 16, 16, 14, 14);
    grid->SetView(&view);
    // The null driver keeps no texels: the texture stands registered.
    const boost::intrusive_ptr<video::ITexture> texture = m_driver->getTextureManager()->addTexture(
        core::dimension2di(8, 4), CPlaceBuildingNode::GridTexture, video::EPF_R8G8B8A8, false);
    // The texture must be registered under the node's name for it before Init, which looks it up.
    grid->Init(120, 120, 6, 6, video::SColor(0, 0, 0, 0));
    EXPECT_EQ(texture, grid->GetTexture());

    view.placement.hasCursor = true;
    view.placement.placing = true;
    // The order is first and last x, then first and last y, both ends included: x 2 to 4 and y 3
    // to 5 make 3 x 3 = 9 tiles.
    view.placement.rect[0] = 2, view.placement.rect[1] = 4, view.placement.rect[2] = 3, view.placement.rect[3] = 5;
    // One entry a tile, row by row across the footprint, so entry 1 is tile (1, 0) and entry 6 is
    // tile (0, 2).
    view.placement.collisions = {0, 1, 0, 0, 0, 0, 1, 0, 0};
    view.placement.ghostZ = 12.f;
    view.renderFog = false; // not the grid's switch
    // Registering rebuilds the grid from the placement set above. Nine tiles give 9 * 4 = 36
    // vertices and 9 * 6 = 54 indices.
    EXPECT_TRUE(grid->onRegisterSceneNode());
    EXPECT_EQ(1, grid->getRenderingLayer());
    EXPECT_TRUE(grid->isVisible());
    EXPECT_EQ(36u, grid->GetVertexCount());
    EXPECT_EQ(54u, grid->GetIndexCount());
    EXPECT_EQ(core::vector3df(-1600 + 400, -1600 + 600, 12), grid->getPosition());
    const CPlaceBuildingNode::SVertex* v =
        static_cast<const CPlaceBuildingNode::SVertex*>(grid->GetVertexBuffer()->getData());
    // Tile 0 free (left half), tile 1 blocked (right half), tile 6 blocked.
    const float free[4] = {0.f, 0.5f, 0.f, 0.5f}, blocked[4] = {0.5f, 1.f, 0.5f, 1.f};
    // Tiles do not share vertices, since neighbours may need different texture halves. Tile n
    // starts at vertex 4 * n, so tile 1 is at 4 and tile 6 at 24. Corners 0 and 1 lie on the near
    // edge and 2 and 3 on the far one.
    for (int corner = 0; corner < 4; ++corner) {
        EXPECT_EQ(free[corner], v[corner].u);
        EXPECT_EQ(blocked[corner], v[4 + corner].u);
        EXPECT_EQ(blocked[corner], v[24 + corner].u);
        EXPECT_EQ(corner < 2 ? 0.f : 1.f, v[4 + corner].v);
    }
    EXPECT_EQ(core::vector3df(600, 400, 0), core::vector3df(v[4 * 5 + 3].x, v[4 * 5 + 3].y, v[4 * 5 + 3].z))
        << "tile (2, 1) of the footprint, far corner";
    const u16* indices = static_cast<const u16*>(grid->GetIndexBuffer()->getData());
    // The second tile's six indices: two triangles that share the diagonal from its first corner,
    // 4, to its last, 7.
    EXPECT_EQ((std::vector<u16>{4, 5, 7, 4, 7, 6}), std::vector<u16>(indices + 6, indices + 12));
    EXPECT_EQ(1u, drawsAfter(grid));

    // A smaller footprint keeps the buffers.
    const video::IBuffer* buffer = grid->GetVertexBuffer().get();
    // The last x now equals the first, which leaves one column of three tiles and 3 * 6 = 18
    // indices.
    view.placement.rect[1] = 2;
    grid->RegenerateGrid(false);
    EXPECT_EQ(buffer, grid->GetVertexBuffer().get());
    EXPECT_EQ(18u, grid->GetIndexCount());

    // An inverted footprint, then the cursor leaving its mode: hidden.
    view.placement.rect[1] = 1;
    grid->RegenerateGrid(false);
    EXPECT_FALSE(grid->isVisible());
    view.placement.rect[1] = 4;
    grid->RegenerateGrid(false);
    // The grid comes back once the footprint is valid again, so the next check can blame the
    // hiding on placing alone.
    EXPECT_TRUE(grid->isVisible());
    view.placement.placing = false;
    grid->RegenerateGrid(false);
    EXPECT_FALSE(grid->isVisible());
}

} // namespace
