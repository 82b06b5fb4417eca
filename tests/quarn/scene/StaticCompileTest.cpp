// Static scene compilation through the recording driver: what the batch node
// holds after the scene manager compiles nodes (segments, batches, their
// materials and renderers, world-space triangles), how the batch-recording
// driver splits, flushes and refuses draws, and the callbacks it calls.
#include "StaticCompileSupport.h"
#include "SceneNodeFixture.h"

#include "meshNodeDrawing.h"
#include "support/CCaptureLogger.h"

#include "quarn/core/Timer.h"
#include "quarn/scene/CBatchSceneNode.h"
#include "quarn/scene/CMeshSceneNode.h"
#include "quarn/video/driver/batching/CBatchDriver.h"
#include "quarn/video/driver/batching/ISegmentCompileCallback.h"
#include "quarn/video/driver/batching/ISplitSegmentChoiceCallback.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"

#include <cstdint>
#include <random>
#include <set>

namespace quarn {
namespace scene {
namespace {

using test::MaterialPtr;
typedef core::vector3df V;

// A zero cell size asks for no clustering: the compile then gives one segment per draw, as the
// random scene checks with 20 nodes and 20 segments.
const V NoClusters(0, 0, 0);

// A grid of n x n unit quads (two triangles each) in the z = 0 plane from
// the origin, as one indexed triangle list.
test::SQuadBatch gridGeometry(u32 n) {
    // The quad centres lie half a unit inside each cell: for n = 2 they are at 0.5 and 1.5 on both
    // axes, so the quads tile the square from 0 to 2. Quads do not share vertices, which gives 4 *
    // n * n of them, 64 for n = 4.
    test::SQuadBatch geometry;
    for (u32 y = 0; y < n; ++y)
        for (u32 x = 0; x < n; ++x)
            geometry.addQuad(V((2.0f * x + 1), (2.0f * y + 1), 0) * 0.5f);
    return geometry;
}

// The result carries positions alone, 12 bytes per vertex, which the byte budgets of the
// clustering tests rely on.
boost::intrusive_ptr<CMeshBuffer> quadGrid(video::IVideoDriver& driver, u32 n) {
    const test::SQuadBatch geometry = gridGeometry(n);
    return test::makeIndexedBuffer(driver, geometry.points, geometry.indices);
}

// The tests share one pattern: addNode collects source nodes in m_nodes, a compile turns that list
// into a batch node, and sourceTriangles is compared with test::batchTriangles of the result. Both
// sides are multisets of world-space corners, so segment order does not matter, while a lost,
// doubled or reversed triangle does.
class StaticCompileTest : public test::SceneNodeTest {
protected:
    // Wraps the buffer in a mesh of its own, places it and appends the node to m_nodes. Tests
    // index m_nodes by the order of these calls, and a test that needs several buffers in one node
    // has to build its mesh itself.
    CMeshSceneNode* addNode(const boost::intrusive_ptr<CMeshBuffer>& buffer, const MaterialPtr& material,
                            const V& position = V(0, 0, 0), const core::quaternion& rotation = core::quaternion(),
                            const V& scale = V(1, 1, 1)) {
        boost::intrusive_ptr<CMesh> mesh(new CMesh());
        mesh->addMeshBuffer(buffer, material, 0);
        // The box is computed once the buffer is in the mesh, so that it covers the buffer's
        // vertices.
        mesh->recalculateBoundingBox();
        CMeshSceneNode* node = m_smgr->addMeshSceneNode(mesh, 0, -1, position, rotation, scale);
        m_nodes.push_back(node);
        return node;
    }

    // Compiles the nodes added so far into a new batch node under the root,
    // as the level loader does.
    CBatchSceneNode* compileNodes(const V& cellSize = NoClusters) {
        // Culling is off only for the duration of the compile and is switched on again below. A
        // test that draws afterwards and wants everything drawn must switch it off once more.
        m_smgr->setCullingEnabled(false);
        // Refreshes the absolute transforms from the root down before compiling. sourceTriangles
        // reads the same transforms for its side of the comparison.
        m_smgr->getRootSceneNode()->updateAbsolutePosition(true);
        CBatchSceneNode* batch = new CBatchSceneNode(-1);
        m_smgr->getRootSceneNode()->addChild(batch);
        // The root holds its own reference after addChild, so the creating one is released here.
        // The returned pointer stays valid as long as the batch remains in the tree.
        batch->drop();
        m_smgr->compile(m_nodes, batch, false, 0, 0, cellSize);
        m_smgr->setCullingEnabled(true);
        return batch;
    }

    // Pushes each buffer of each collected node through that node's absolute transform. The cast
    // requires m_nodes to hold nothing but mesh scene nodes, and the buffers must be indexed
    // triangle lists, so strips and fans need an expected set written by hand. Visibility is not
    // looked at.
    test::TTriangleSet sourceTriangles() const {
        test::TTriangleSet out;
        for (ISceneNode* n : m_nodes) {
            const CMeshSceneNode& node = static_cast<const CMeshSceneNode&>(*n);
            for (u32 i = 0; i < node.getMesh()->getMeshBufferCount(); ++i)
                test::addSourceTriangles(out, *node.getMesh()->getMeshBuffer(i), node.getAbsoluteTransformation());
        }
        return out;
    }

    // The scene manager sorts the solid list by material hash, which the
    // blend state of one test shader does not change: a second shader keeps
    // the two kinds in runs of their own.
    MaterialPtr blendedOfAnotherShader() {
        video::detail::renderpass::SRenderState state;
        state.setFlag(video::detail::renderpass::SRenderState::BlendEnable, true);
        video::CMaterialRendererManager& manager = *m_driver->getMaterialRendererManager();
        const u16 id = kvtest::makeRendererThroughProtocol(manager, "Blended", {}, {{"T", {{m_otherShader, state, {}}}}});
        return video::CMaterial::allocate(manager.get(id));
    }

    // Plain pointers in the order the nodes were added. A test that removes a node from the scene
    // must clear the list before using it again.
    ISceneNode::NodeArray m_nodes;
    boost::intrusive_ptr<video::IShader> m_otherShader{
        new shaderTest::CTestShader(8, "other", {{"p", video::EVA_POSITION, 0}}, {})};
};

TEST_F(StaticCompileTest, ARandomSceneCompilesIntoOneBatchNodeHoldingItsWorldTriangles) {
    // The seed is fixed and printed with the failures, so a failing scene can be built again.
    const u32 seed = 20261216;
    std::mt19937 random(seed);
    std::uniform_real_distribution<f32> unit(-1.0f, 1.0f);
    // Two instances of one solid renderer, which batch together, and a
    // blended material of another shader, which does not.
    const MaterialPtr solid = material(false);
    // The second material is a new instance on the first one's renderer. The 20 nodes pick by i %
    // 3, which gives 7 + 7 nodes for the two solid instances and 6 for the blended one, hence two
    // batches and not three.
    const MaterialPtr materials[3] = {solid, video::CMaterial::allocate(solid->getMaterialRenderer()),
                                      blendedOfAnotherShader()};
    for (u32 i = 0; i < 20; ++i) {
        core::quaternion rotation;
        // The axis keeps z = 1 before it is normalized, so it can never have zero length.
        rotation.fromAngleAxis(unit(random) * 3.0f, V(unit(random), unit(random), 1).normalize());
        // The scale factor 1.5 + unit stays between 0.5 and 2.5: never zero, which would collapse
        // triangles, and never negative, which would mirror them and turn their winding. The three
        // axes still scale differently, so a transform applied in the wrong order would show.
        addNode(quadGrid(*m_driver, 1 + i % 3), materials[i % 3], V(unit(random), unit(random), unit(random)) * 50,
                rotation, V(1.5f, 0.5f, 1) * (1.5f + unit(random)));
    }
    CBatchSceneNode* batch = compileNodes();
    const CBatchMesh& mesh = *batch->getBatchMesh();
    EXPECT_EQ(20u, mesh.getSegmentCount()) << "one segment per draw, seed " << seed;
    EXPECT_EQ(sourceTriangles(), test::batchTriangles(*batch)) << "seed " << seed;
    // This has to stop the test on failure, because the second batch is indexed below.
    ASSERT_EQ(2u, mesh.getMeshBufferCount());
    EXPECT_EQ(1, batch->getSolidBatchCount()) << "the solid batch sorted first";
    std::set<const video::CMaterial*> instances;
    std::set<const video::CMaterialRenderer*> renderers;
    for (const CBatchMesh::SBatch& b : mesh.getBatches()) {
        instances.insert(b.material.get());
        const video::CMaterialRenderer& renderer = *b.material->getMaterialRenderer();
        renderers.insert(&renderer);
        EXPECT_EQ(20u, std::strlen(renderer.getName()));
        ASSERT_EQ(1u, renderer.getTechniqueCount());
        EXPECT_EQ(1u, renderer.getTechnique(0).passCount);
    }
    // The sets hold addresses, so a size equal to the number of batches means that each batch has
    // its own object.
    EXPECT_EQ(2u, instances.size()) << "no batch shares a material";
    EXPECT_EQ(2u, renderers.size()) << "nor a renderer";
    EXPECT_TRUE(detail::isTransparentMaterial(*mesh.getBatches()[1].material)) << "the blend state carried over";

    // Afterwards the manager draws with its own driver again and the
    // recording driver keeps nothing of the compile.
    EXPECT_EQ(m_driver.get(), m_smgr->getCurrentDriver());
    // A compile borrows the manager's recording driver for a while. The append buffer, baker and
    // callback must all be unset again, or a later compile would start from the state of this one.
    const video::CBatchDriver& recorder = *m_smgr->getBatchDriver();
    EXPECT_FALSE(recorder.getCurrentAppendBuffer());
    EXPECT_FALSE(recorder.getBatchBaker());
    EXPECT_FALSE(recorder.getSegmentCallback());
    EXPECT_FALSE(m_smgr->isCompiling());
    EXPECT_TRUE(batch->getUncompiledNodes().empty());
}

TEST_F(StaticCompileTest, TheCompiledNodeDrawsTheSourceTrianglesInFewerDraws) {
    const MaterialPtr solid = material(false);
    // The grids are 2 units wide and stand 10 apart, so they do not overlap. They share one
    // material, which lets all six merge into a single draw.
    for (u32 i = 0; i < 6; ++i)
        addNode(quadGrid(*m_driver, 2), solid, V(10.0f * i, 0, 0));
    m_smgr->setCullingEnabled(false);
    m_driver->clearRecords();
    m_smgr->drawAll();
    const size_t uncompiledDraws = m_driver->getDraws().size();
    CBatchSceneNode* batch = compileNodes();
    // The sources are still in the scene after a compile. Without hiding them, the second drawAll
    // would record their six draws next to the batch's one.
    for (ISceneNode* n : m_nodes)
        n->setVisible(false);
    // compileNodes left culling switched on.
    m_smgr->setCullingEnabled(false);
    // Moves the clock on, so that the second drawAll does not run in the same tick as the first.
    ++os::Timer::TickCount;
    m_driver->clearRecords();
    m_smgr->drawAll();
    EXPECT_EQ(6u, uncompiledDraws);
    ASSERT_EQ(1u, m_driver->getDraws().size());
    // 6 nodes with 8 triangles of 3 indices each make 144 indices, all in the one draw.
    EXPECT_EQ(6u * 8 * 3, m_driver->getDraws()[0].indices.size());
    EXPECT_EQ(1u, batch->getBatchMesh()->getMeshBufferCount());
}

TEST_F(StaticCompileTest, AFullBatchIsFlushedBeforeTheChunkThatWouldPassSixtyFiveThousandVertices) {
    const MaterialPtr solid = material(false);
    // 65,000 vertices of which one triangle is drawn, then 600 more.
    std::vector<V> many(65000, V(0, 0, 0));
    // Three distinct corners give the drawn triangle an area; the other vertices stay on the
    // origin and no index refers to them.
    many[1] = V(1, 0, 0);
    many[2] = V(0, 1, 0);
    addNode(test::makeIndexedBuffer(*m_driver, many, {0, 1, 2}), solid);
    std::vector<V> some(600, V(5, 5, 5));
    some[1] = V(6, 5, 5);
    some[2] = V(5, 6, 5);
    addNode(test::makeIndexedBuffer(*m_driver, some, {0, 1, 2}), solid);
    CBatchSceneNode* batch = compileNodes();
    const CBatchMesh& mesh = *batch->getBatchMesh();
    ASSERT_EQ(2u, mesh.getMeshBufferCount()) << "65,000 + 600 do not fit 16-bit indices";
    // The vertex end is 65,000 although the draw uses three vertices: without clustering a draw
    // takes its whole vertex range into the batch. Together the two draws would need 65,600
    // vertices, while 16-bit indices address 65,536.
    EXPECT_EQ(65000u, mesh.getBatches()[0].meshBuffer->getPrimitiveStream().getVertexEnd());
    EXPECT_EQ(600u, mesh.getBatches()[1].meshBuffer->getPrimitiveStream().getVertexEnd());
    EXPECT_EQ(sourceTriangles(), test::batchTriangles(*batch));
}

TEST_F(StaticCompileTest, StripsAndFansBakeAsTriangles) {
    const MaterialPtr solid = material(false);
    const std::vector<V> points = {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(1, 1, 0), V(0, 2, 0)};
    // Built as a list and retyped afterwards. Five strip indices make 3 triangles, and the four
    // fan indices below make 2.
    boost::intrusive_ptr<CMeshBuffer> strip = test::makeIndexedBuffer(*m_driver, points, {0, 1, 2, 3, 4});
    strip->getPrimitiveStream().setPrimitiveType(video::EPT_TRIANGLE_STRIP);
    boost::intrusive_ptr<CMeshBuffer> fan = test::makeIndexedBuffer(*m_driver, points, {0, 1, 3, 4});
    fan->getPrimitiveStream().setPrimitiveType(video::EPT_TRIANGLE_FAN);
    addNode(strip, solid);
    addNode(fan, solid, V(10, 0, 0));
    const test::TTriangleSet triangles = test::batchTriangles(*compileNodes());
    // triangleKey rotates the smallest corner to the front but keeps the winding. It therefore
    // does not matter at which corner a baked triangle starts, but one turned the wrong way fails
    // the comparison.
    const test::TTriangleSet expected = {
        // The strip, every second triangle turned to keep the winding.
        test::triangleKey(points[0], points[1], points[2]), test::triangleKey(points[2], points[1], points[3]),
        test::triangleKey(points[2], points[3], points[4]),
        // The fan round its first vertex.
        test::triangleKey(V(10, 0, 0), V(11, 0, 0), V(11, 1, 0)), test::triangleKey(V(10, 0, 0), V(11, 1, 0), V(10, 2, 0))};
    EXPECT_EQ(expected, triangles);
}

TEST_F(StaticCompileTest, ClusteringSplitsADrawIntoSegmentsThatKeepItsTriangles) {
    const MaterialPtr solid = material(false);
    core::quaternion turned;
    turned.fromAngleAxis(0.7f, V(0, 0, 1));
    addNode(quadGrid(*m_driver, 8), solid, V(3, -2, 1), turned, V(2, 2, 2));
    addNode(quadGrid(*m_driver, 3), solid, V(-40, 0, 0));
    // Taken once before the loop: the nodes do not move between the cases, so each way of
    // clustering must reproduce this same set.
    const test::TTriangleSet source = sourceTriangles();

    // One way to cluster. bySize selects the compile overload: clusterBytes goes to the one with a
    // byte budget, cellSize to the one with a grid, and the other value is ignored.
    struct SCase {
        const char* what;
        bool bySize;
        V cellSize;
        u32 clusterBytes;
    };
    // In the second case a zero component leaves that axis undivided. In the third, 96 bytes are 8
    // positions of 12 bytes, the vertices of two quads.
    const SCase cases[] = {
        {"grid of 4", false, V(4, 4, 4), 0},
        {"grid along x only", false, V(2, 0, 0), 0},
        {"kd-tree of 96 bytes", true, V(0, 0, 0), 96},
    };
    for (const SCase& c : cases) {
        m_smgr->getRootSceneNode()->updateAbsolutePosition(true);
        CBatchSceneNode* batch = new CBatchSceneNode(-1);
        m_smgr->getRootSceneNode()->addChild(batch);
        batch->drop();
        m_smgr->setCullingEnabled(false);
        if (c.bySize)
            m_smgr->compile(m_nodes, batch, false, 0, 0, c.clusterBytes);
        else
            m_smgr->compile(m_nodes, batch, false, 0, 0, c.cellSize);
        m_smgr->setCullingEnabled(true);
        const CBatchMesh& mesh = *batch->getBatchMesh();
        // The two draws would give two segments if left whole, so more than four shows that they
        // were split.
        EXPECT_GT(mesh.getSegmentCount(), 4u) << c.what;
        EXPECT_EQ(source, test::batchTriangles(*batch)) << c.what;
        // A segment holds only the vertices its triangles use.
        for (u32 s = 0; s < mesh.getSegmentCount(); ++s) {
            const CBatchMesh::SSegment& segment = mesh.getSegment(s);
            // At most one vertex per index: a segment of one quad has 4 vertices for 6 indices.
            // Copying the whole 8 x 8 grid of 256 vertices into each small segment would break
            // this bound.
            EXPECT_LE(segment.vertexEnd - segment.vertexStart, 3 * (segment.indexEnd - segment.indexStart) / 3)
                << c.what;
        }
        // Takes this case's batch off the root, so the next case compiles with the source nodes
        // alone in the scene again.
        batch->remove();
    }
}

// A quad grid with a second attribute (normal = 2 x position), interleaved
// in one buffer or in a buffer of its own.
boost::intrusive_ptr<CMeshBuffer> twoStreamGrid(video::IVideoDriver& driver, u32 n, bool interleaved) {
    const test::SQuadBatch geometry = gridGeometry(n);
    // Needed for its index data only: the returned buffer reuses this primitive stream over the
    // new vertex streams, so the vertices must keep the order of geometry.points.
    const boost::intrusive_ptr<CMeshBuffer> grid = test::makeIndexedBuffer(driver, geometry.points, geometry.indices);
    const std::vector<core::vector3df>& points = geometry.points;
    const u32 count = static_cast<u32>(points.size());
    // Six floats per vertex, 24 bytes, in both layouts.
    const u32 bytes = count * 24;
    u8* data = new u8[bytes]();
    for (u32 v = 0; v < count; ++v) {
        const f32 values[6] = {points[v].X, points[v].Y, points[v].Z, 2 * points[v].X, 2 * points[v].Y, 2 * points[v].Z};
        if (interleaved) {
            std::memcpy(data + 24 * v, values, 24);
        } else {
            // Separate layout: all positions first, then all normals. For n = 6 there are 144
            // vertices, so the normals start at byte 1728.
            std::memcpy(data + 12 * v, values, 12);
            std::memcpy(data + 12 * count + 12 * v, values + 3, 12);
        }
    }
    const u8 client = video::IBuffer::USAGE_CLIENT_MEMORY;
    const boost::intrusive_ptr<video::IBuffer> buffer =
        driver.createBuffer(video::EBT_VERTEX, static_cast<video::E_BUFFER_USAGE>(client), bytes, data, true);
    // The separate layout keeps the two halves of one allocation in two buffers.
    const boost::intrusive_ptr<video::IBuffer> normals =
        interleaved ? buffer : buffer->clone();
    // Offsets and strides must match the copies above: interleaved normals sit 12 bytes into each
    // 24-byte vertex, separate ones start after the position block with a stride of 12.
    const video::SVertexStream streams[2] = {
        video::SVertexStream(buffer, 0, video::EVA_POSITION, video::EVAVT_FLOAT, 3, interleaved ? 24 : 12),
        video::SVertexStream(normals, interleaved ? 12 : 12 * count, video::EVA_NORMAL, video::EVAVT_FLOAT, 3,
                             interleaved ? 24 : 12)};
    return boost::intrusive_ptr<CMeshBuffer>(new CMeshBuffer(
        video::CVertexStreams::allocate(count, (1u << video::EVA_POSITION) | (1u << video::EVA_NORMAL), 0, 2, streams, 0),
        grid->getPrimitiveStream()));
}

TEST_F(StaticCompileTest, ClusterChunksCarryEveryAttributeOfTheirVerticesInBothLayouts) {
    // Recomputes the normal from the position for each vertex of each chunk, so an attribute
    // copied from another vertex or with a wrong stride shows up as a mismatch.
    struct CChunkChecker : video::ISegmentCompileCallback {
        void operator()(CBatchMesh*, void*, const video::SCompileInfo& info) override {
            ++chunks;
            const video::CVertexStreams& streams = *info.vertexStreams;
            const video::SVertexStream* position = streams.getStream(video::EVA_POSITION);
            const video::SVertexStream* normal = streams.getStream(video::EVA_NORMAL);
            // A failing ASSERT leaves this call only, not the test, and the chunk has already been
            // counted.
            ASSERT_TRUE(position && normal);
            for (u32 v = info.primitiveStream->getVertexStart(); v < info.primitiveStream->getVertexEnd(); ++v) {
                f32 p[3], n[3];
                std::memcpy(p, static_cast<const u8*>(position->getBuffer()->getData()) + position->getOffset() +
                                   v * position->getStride(), 12);
                std::memcpy(n, static_cast<const u8*>(normal->getBuffer()->getData()) + normal->getOffset() +
                                   v * normal->getStride(), 12);
                // The node stands at (1, 2, 3), so normal = 2 x position holds only while the
                // chunk's positions are still in the node's own space. The check thus also fixes
                // that the callback comes before the world transform is applied.
                for (int k = 0; k < 3; ++k)
                    EXPECT_FLOAT_EQ(2 * p[k], n[k]);
            }
        }
        u32 chunks = 0;
    };
    for (bool interleaved : {true, false}) {
        // The node of the previous layout has been removed from the scene, so its pointer must not
        // stay in the list.
        m_nodes.clear();
        CMeshSceneNode* node = addNode(twoStreamGrid(*m_driver, 6, interleaved), material(false), V(1, 2, 3));
        m_smgr->getRootSceneNode()->updateAbsolutePosition(true);
        CChunkChecker checker;
        // With 0 in place of a batch node, compile creates one and returns it outside the tree.
        // The caller owns that reference and has to drop it.
        CBatchSceneNode* batch = m_smgr->compile(m_nodes, 0, false, &checker, 0, V(2, 2, 2));
        EXPECT_GT(checker.chunks, 4u) << (interleaved ? "interleaved" : "separate");
        EXPECT_EQ(sourceTriangles(), test::batchTriangles(*batch)) << (interleaved ? "interleaved" : "separate");
        batch->drop();
        // Must come after sourceTriangles, which still reads this node.
        node->remove();
    }
}

TEST_F(StaticCompileTest, ABudgetCoveringTheDrawOrASplitChoiceOfNoKeepsItWhole) {
    // Answers no to each split and counts the questions. It also checks that neither a batch mesh
    // nor a user pointer is passed at this stage, while the draw's streams are.
    struct CNoSplit : video::ISplitSegmentChoiceCallback {
        bool operator()(CBatchMesh* mesh, void* user, const video::SCompileInfo& info) override {
            ++calls;
            EXPECT_FALSE(mesh);
            EXPECT_FALSE(user);
            EXPECT_TRUE(info.vertexStreams && info.primitiveStream);
            return false;
        }
        u32 calls = 0;
    } noSplit;
    addNode(quadGrid(*m_driver, 4), material(false));
    m_smgr->getRootSceneNode()->updateAbsolutePosition(true);
    // 64 vertices of 12 bytes: a budget of 768 bytes or more is n <= 1.
    CBatchSceneNode* whole = m_smgr->compile(m_nodes, 0, false, 0, 0, 768u);
    EXPECT_EQ(1u, whole->getBatchMesh()->getSegmentCount());
    whole->drop();
    // 768 bytes against a budget of 100 force a split. The exact number of segments is left open.
    CBatchSceneNode* split = m_smgr->compile(m_nodes, 0, false, 0, 0, 100u);
    EXPECT_GT(split->getBatchMesh()->getSegmentCount(), 1u);
    split->drop();
    // Cells of one unit would cut the 4 x 4 grid apart, so the single segment is due to the
    // callback's answer. One draw leads to one question, not one per cell.
    CBatchSceneNode* kept = m_smgr->compile(m_nodes, 0, false, 0, &noSplit, V(1, 1, 1));
    EXPECT_EQ(1u, kept->getBatchMesh()->getSegmentCount());
    EXPECT_EQ(1u, noSplit.calls);
    kept->drop();
}

TEST_F(StaticCompileTest, TheUserSegmentCallbackGetsTheSegmentIndexAndTheManager) {
    // Collects what the compile passes along. Sets are enough for the mesh and the manager, where
    // one distinct value is expected; the segments keep their order of arrival.
    struct CRecorder : video::ISegmentCompileCallback {
        void operator()(CBatchMesh* mesh, void* user, const video::SCompileInfo& info) override {
            meshes.insert(mesh);
            // The user pointer carries the segment's index as a number, not an address, so it is
            // converted back and must never be dereferenced.
            segments.push_back(static_cast<u32>(reinterpret_cast<uintptr_t>(user)));
            managers.insert(info.sceneManager);
        }
        std::set<CBatchMesh*> meshes;
        std::vector<u32> segments;
        std::set<CSceneManager*> managers;
    } recorder;
    for (u32 i = 0; i < 3; ++i)
        addNode(quadGrid(*m_driver, 1), material(i == 1), V(5.0f * i, 0, 0));
    m_nodes[2]->setRenderingLayer(3);
    m_smgr->getRootSceneNode()->updateAbsolutePosition(true);
    CBatchSceneNode* batch = m_smgr->compile(m_nodes, 0, false, &recorder, 0, NoClusters);
    EXPECT_EQ(std::set<CBatchMesh*>({batch->getBatchMesh().get()}), recorder.meshes);
    EXPECT_EQ(std::vector<u32>({0, 1, 2}), recorder.segments);
    EXPECT_EQ(std::set<CSceneManager*>({m_smgr.get()}), recorder.managers);
    // A multiset, because sorting by material may give the segments another order than the nodes.
    // Layer 3 must reach exactly one segment, and the other two keep 0.
    std::multiset<s32> layers;
    for (u32 s = 0; s < 3; ++s)
        layers.insert(batch->getBatchMesh()->getSegment(s).renderingLayer);
    EXPECT_EQ(std::multiset<s32>({0, 0, 3}), layers);
    batch->drop();
}

TEST_F(StaticCompileTest, GeometryThatCannotBatchIsReportedAndItsNodeListed) {
    const MaterialPtr solid = material(false);
    const std::vector<V> points = {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(1, 1, 0)};
    CMeshSceneNode* good = addNode(test::makeIndexedBuffer(*m_driver, points, {0, 1, 2}), solid);
    boost::intrusive_ptr<CMeshBuffer> lines = test::makeIndexedBuffer(*m_driver, points, {0, 1, 2, 3});
    lines->getPrimitiveStream().setPrimitiveType(video::EPT_LINES);
    CMeshSceneNode* lineNode = addNode(lines, solid, V(3, 0, 0));
    lineNode->setName("fence");
    // Six 16-bit indices take the same 12 bytes as three 32-bit ones, so the retyped stream with
    // its count cut to 3 stays inside its index data.
    boost::intrusive_ptr<CMeshBuffer> wide = test::makeIndexedBuffer(*m_driver, points, {0, 1, 2, 0, 0, 0});
    wide->getPrimitiveStream().setIndexType(video::EIT_32BIT);
    wide->getPrimitiveStream().setIndexCount(3);
    CMeshSceneNode* wideNode = addNode(wide, solid, V(6, 0, 0));
    // More vertices than 16-bit batch indices address.
    std::vector<V> many(70000, V(9, 0, 0));
    many[1] = V(10, 0, 0);
    many[2] = V(9, 1, 0);
    CMeshSceneNode* bigNode = addNode(test::makeIndexedBuffer(*m_driver, many, {0, 1, 2}), solid);
    // Must exist before the compile, whose messages it captures.
    CCaptureLogger log;
    CBatchSceneNode* batch = compileNodes();
    EXPECT_EQ(1u, batch->getBatchMesh()->getSegmentCount()) << "the good triangle";
    const ISceneNode::NodeArray& kept = batch->getUncompiledNodes();
    // Compared as sets, since the order of the refused nodes is not part of the check. The size
    // check after it rules out a node listed twice.
    EXPECT_EQ(std::set<ISceneNode*>({lineNode, wideNode, bigNode}), std::set<ISceneNode*>(kept.begin(), kept.end()))
        << "the caller keeps these nodes";
    EXPECT_EQ(3u, kept.size());
    EXPECT_TRUE(log.contains("larger than an empty batch"));
    EXPECT_TRUE(log.contains("node \"fence\"", ELL_ERROR));
    EXPECT_TRUE(log.contains("not triangles"));
    EXPECT_TRUE(log.contains("not 16-bit indexed"));
    (void)good;
}

// A node with one buffer that batches and one that cannot: the node is
// handed back whole, so the batch must not draw its batched buffer too.
TEST_F(StaticCompileTest, ANodeHandedBackDrawsItsBuffersOnlyOnce) {
    const MaterialPtr solid = material(false);
    const std::vector<V> points = {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)};
    boost::intrusive_ptr<CMeshBuffer> wide = test::makeIndexedBuffer(*m_driver, points, {0, 1, 2, 0, 0, 0});
    wide->getPrimitiveStream().setIndexType(video::EIT_32BIT);
    wide->getPrimitiveStream().setIndexCount(3);
    // Built by hand because addNode makes meshes of one buffer. The buffer that can batch comes
    // first, so it is already accepted when the second one is refused.
    boost::intrusive_ptr<CMesh> mesh(new CMesh());
    mesh->addMeshBuffer(test::makeIndexedBuffer(*m_driver, points, {0, 1, 2}), solid, 0);
    mesh->addMeshBuffer(wide, solid, 0);
    mesh->recalculateBoundingBox();
    CMeshSceneNode* mixed = m_smgr->addMeshSceneNode(mesh, 0, -1, V(0, 0, 0), core::quaternion(), V(1, 1, 1));
    m_nodes.push_back(mixed);
    // A plain neighbour, compiled as usual.
    addNode(test::makeIndexedBuffer(*m_driver, points, {0, 1, 2}), solid, V(5, 0, 0));
    CCaptureLogger log;
    CBatchSceneNode* batch = compileNodes();
    ASSERT_EQ(ISceneNode::NodeArray({mixed}), batch->getUncompiledNodes());
    // The caller removes the compiled sources and keeps the one handed back.
    m_nodes[1]->setVisible(false);
    m_smgr->setCullingEnabled(false);
    ++os::Timer::TickCount;
    m_driver->clearRecords();
    m_smgr->drawAll();
    u32 triangles = 0;
    for (const video::CRecordingDriver::SDraw& draw : m_driver->getDraws())
        triangles += draw.primitiveCount;
    // A total of 4 would mean that the batch also draws the mixed node's first buffer.
    EXPECT_EQ(3u, triangles) << "the node's two and its neighbour's one from the batch";
    // Counts the flags and not the segments: the mixed node's segment may remain in the mesh as
    // long as it is disabled.
    u32 enabled = 0;
    for (u32 s = 0; s < batch->getBatchMesh()->getSegmentCount(); ++s)
        enabled += batch->getBatchMesh()->getSegment(s).enabled ? 1 : 0;
    EXPECT_EQ(1u, enabled) << "only the neighbour's segment draws in the batch";
}

TEST_F(StaticCompileTest, NothingVisibleYieldsAnEmptyMeshAndASetUpNode) {
    addNode(quadGrid(*m_driver, 2), material(false))->setVisible(false);
    // Two ways to have nothing to draw: no nodes at all, and a list whose one node is invisible.
    // Both must still return a node with a mesh that can be queried.
    for (const ISceneNode::NodeArray& nodes : {ISceneNode::NodeArray(), m_nodes}) {
        CBatchSceneNode* batch = m_smgr->compile(nodes, 0, false, 0, 0, NoClusters);
        EXPECT_EQ(0u, batch->getBatchMesh()->getMeshBufferCount());
        EXPECT_EQ(0u, batch->getBatchMesh()->getSegmentCount());
        EXPECT_EQ(0, batch->getSolidBatchCount());
        batch->drop();
    }
}

TEST_F(StaticCompileTest, AppendedMeshBuffersBecomeDynamicSegmentsWithTheirNodesBox) {
    boost::intrusive_ptr<CMeshBuffer> buffer = quadGrid(*m_driver, 1);
    // Set before the compile, which decides by this flag whether the segment becomes dynamic. The
    // second node's buffer goes without it and serves as the contrast.
    buffer->setFlag(CMeshBuffer::FLAG_APPENDED);
    CMeshSceneNode* node = addNode(buffer, material(false));
    addNode(quadGrid(*m_driver, 1), material(false), V(4, 0, 0));
    CBatchSceneNode* batch = compileNodes();
    const CBatchMesh& mesh = *batch->getBatchMesh();
    ASSERT_EQ(2u, mesh.getSegmentCount());
    u32 dynamic = 0;
    for (u32 s = 0; s < 2; ++s) {
        const CBatchMesh::SSegment& segment = mesh.getSegment(s);
        if (!segment.isDynamic())
            continue;
        ++dynamic;
        EXPECT_EQ(buffer.get(), segment.sourceMeshBuffer);
        // Compares addresses: the segment points at the node's own box and holds no copy, so the
        // node must outlive any use of that pointer.
        EXPECT_EQ(&node->getBoundingBox(), segment.boundingBox);
    }
    // The loop skips static segments, so without this count it would pass even if no segment were
    // dynamic.
    EXPECT_EQ(1u, dynamic);
}

} // namespace
} // namespace scene
} // namespace quarn
