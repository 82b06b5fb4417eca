// Static scene compilation of twenty cube nodes of three materials (one
// blended) at scattered places on the null driver: the compile itself beside
// a plain loop that transforms and copies the same vertices into one array,
// and one frame of the scene drawn as it is beside one frame of the compiled
// batch node (tree walk, registration, sort and draw calls).
#include "quarn/core/Timer.h"
#include "quarn/core/quarnInit.h"
#include "quarn/io/IFileSystem.h"
#include "quarn/scene/CBatchSceneNode.h"
#include "quarn/scene/CMeshSceneNode.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/scene/geometryCreators.h"
#include "quarn/video/buffer/CVertexStreams.h"
#include "quarn/video/driver/CNullDriver.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/driver/material/SRenderState.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/shader/BakerMap.h"
#include "quarn/video/shader/IShader.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace quarn;
using namespace quarn::scene;

namespace {

// Times the batching of a small scene and what it does to a frame. One lazily built scene, with
// its device, scene manager and node list, is shared by all four benchmarks, so each has to leave
// the nodes as the others expect them. The compile and its baseline read the same node list and
// world matrices. The two frame benchmarks differ in whether the source nodes or the batch are
// visible, and the driver's draw count is reported for both.
const u32 NodeCount = 20;

// A shader of positions only; the hash tells two of them apart.
class CPositionShader : public video::IShader {
public:
    CPositionShader(u16 id, const char* name) : IShader(id, name, 0) {
        m_position.name = "position";
        m_position.attribute = video::EVA_POSITION;
        m_position.location = 0;
        setVertexAttributes(&m_position, 1);
    }
    void releaseDriverSpecificResources() override {}
    // Built from the id, so ids 1 and 2 give 5001 and 5002.
    u32 getHashValue() const override { return 5000u + getId(); }
    s32 getShaderSize() const override { return 0; }

private:
    video::SShaderVertexAttributeDef m_position;
};

// Counts the draws that reach the implementation.
class CCountingDriver : public video::CNullDriver {
public:
    CCountingDriver() : CNullDriver(video::SDriverCreationParameters()) {}
    // Nothing is rendered; the primitive count is handed back as the result and the call is
    // tallied.
    u32 drawImpl(const video::CVertexStreams&, const video::CPrimitiveStream& primitives,
                 video::CDriverBinding**) override {
        ++draws;
        return primitives.getPrimitiveCount();
    }
    // The frame benchmarks zero this at the start of each pass, so the counter they report is that
    // of the last frame, not a total.
    u32 draws = 0;
};

// The members are filled in dependency order: driver, scene manager, shaders and materials, then
// nodes. The driver is a raw pointer whose reference the destructor gives back.
struct SScene {
    SScene() {
        quarn::init();
        driver = new CCountingDriver();
        // The false makes the pointer adopt the reference that came with new instead of adding a
        // second one.
        smgr = boost::intrusive_ptr<CSceneManager>(
            new CSceneManager(driver, boost::intrusive_ptr<io::IFileSystem>()), false);
        video::CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
        shaders[0] = new CPositionShader(1, "solid");
        shaders[1] = new CPositionShader(2, "blended");
        const char* names[3] = {"SolidA", "SolidB", "Blended"};
        boost::intrusive_ptr<CMesh> cubes[3];
        // One material and one cube mesh per pass. The first two materials share shader 0 and an
        // unblended state; only the third sets BlendEnable and takes shader 1.
        for (u32 m = 0; m < 3; ++m) {
            video::detail::renderpass::SRenderState state;
            state.setFlag(video::detail::renderpass::SRenderState::BlendEnable, m == 2);
            manager.beginMaterialRenderer(names[m], true);
            manager.beginTechnique("Main", true);
            manager.addRenderPass(shaders[m == 2 ? 1 : 0], state);
            manager.endTechnique(true, 0);
            const u16 id = manager.endMaterialRenderer();
            cubes[m] = createCubeMesh(0x1, driver, 1);
            cubes[m]->setMaterial(0, video::CMaterial::allocate(manager.get(id), names[m]), 0);
        }
    // The index spreads the nodes over meshes and places: node 13 takes cube 1, stands at (21, 10,
    // 36) and is scaled by 1.1 along X. The three materials get 7, 7 and 6 nodes. Rotation and
    // scale vary too, so the world matrices differ by more than a translation.
    for (u32 i = 0; i < NodeCount; ++i) {
            core::quaternion turn;
            turn.fromAngleAxis(0.3f * (f32)i, core::vector3df(0.2f, 1, 0.1f).normalize());
            nodes.push_back(smgr->addMeshSceneNode(cubes[i % 3], 0, -1,
                                                   core::vector3df((f32)(i % 5) * 7, (f32)(i / 5) * 5, 30 + i % 7),
                                                   turn, core::vector3df(1 + 0.1f * (i % 4), 1, 1)));
        }
        // No camera is made active here, so the frames must not depend on a view to decide what is
        // drawn.
        smgr->setCullingEnabled(false);
        smgr->update(0);
        // The copy baseline reads the absolute transformations directly, so they have to be
        // current before any benchmark starts.
        smgr->getRootSceneNode()->updateAbsolutePosition(true);
    }
    // The scene manager goes before the driver it was built on, and the bakers are released while
    // that driver still exists. The engine is shut down last.
    ~SScene() {
        smgr.reset();
        removeAllBatchBakers();
        for (const boost::intrusive_ptr<video::IShader>& shader : shaders)
            shader->releaseBatchBaker();
        driver->drop();
        quarn::exit();
    }
    CCountingDriver* driver;
    boost::intrusive_ptr<video::IShader> shaders[2];
    boost::intrusive_ptr<CSceneManager> smgr;
    ISceneNode::NodeArray nodes;
};

SScene& scene() {
    static SScene instance;
    return instance;
}

// Compiles the same untouched node list in every iteration. The counts are taken from the batch
// before it is dropped, and the clean-up happens with the clock stopped so that only the compile
// is timed.
void BM_StaticCompileOfTwentyNodes(benchmark::State& state) {
    SScene& s = scene();
    u32 segments = 0;
    u32 batches = 0;
    for (auto _ : state) {
        CBatchSceneNode* batch = s.smgr->compile(s.nodes, 0, false, 0, 0, core::vector3df(0, 0, 0));
        segments = batch->getBatchMesh()->getSegmentCount();
        batches = batch->getBatchMesh()->getMeshBufferCount();
        state.PauseTiming();
        batch->drop();
        s.driver->removeUnused();
        state.ResumeTiming();
    }
    // Guards the measurement: a compile that left nodes out would look faster, so the run is
    // reported as an error instead.
    if (segments != NodeCount)
        state.SkipWithError("the compile did not make one segment per node");
    state.counters["segments"] = segments;
    state.counters["batches"] = batches;
}
BENCHMARK(BM_StaticCompileOfTwentyNodes)->Unit(benchmark::kMicrosecond);

// The baseline: every node's positions through its world matrix into one
// array, and its indices rebased behind them.
void BM_TransformAndCopyBaseline(benchmark::State& state) {
    SScene& s = scene();
    std::vector<core::vector3df> positions;
    std::vector<u16> indices;
    for (auto _ : state) {
        // Clearing keeps the capacity, so only the first pass pays for growing the arrays.
        positions.clear();
        indices.clear();
        for (ISceneNode* node : s.nodes) {
            const CMeshBuffer& buffer = *static_cast<CMeshSceneNode*>(node)->getMesh()->getMeshBuffer(0);
            const video::SVertexStream& stream = *buffer.getVertexStreams()->begin();
            const u8* data = static_cast<const u8*>(stream.getBuffer()->getData()) + stream.getOffset();
            // Taken before this node's vertices are appended: with 24 positions already stored,
            // index 3 of the next mesh becomes 27. The sum is stored in 16 bits, so the whole
            // scene must stay within 65,536 vertices.
            const u16 base = static_cast<u16>(positions.size());
            for (u32 v = 0; v < buffer.getVertexStreams()->getVertexCount(); ++v) {
                f32 xyz[3];
                // Reads three floats at the start of each stride, which relies on the first stream
                // holding the position there. Copying the bytes avoids any alignment demand on the
                // raw buffer.
                std::memcpy(xyz, data + v * stream.getStride(), sizeof(xyz));
                core::vector3df p(xyz[0], xyz[1], xyz[2]);
                node->getAbsoluteTransformation().transformVect(p);
                positions.push_back(p);
            }
            const video::CPrimitiveStream& primitives = buffer.getPrimitiveStream();
            const u8* index = static_cast<const u8*>(primitives.getIndexBuffer()->getData()) + primitives.getOffset();
            for (u32 i = 0; i < primitives.getIndexCount(); ++i) {
                u16 value;
                // The step of two bytes presumes 16-bit indices.
                std::memcpy(&value, index + 2 * i, 2);
                indices.push_back(static_cast<u16>(base + value));
            }
        }
        benchmark::DoNotOptimize(positions.data());
        benchmark::DoNotOptimize(indices.data());
    }
}
BENCHMARK(BM_TransformAndCopyBaseline)->Unit(benchmark::kMicrosecond);

void setSourcesVisible(SScene& s, bool visible) {
    for (ISceneNode* node : s.nodes)
        node->setVisible(visible);
}

void BM_FrameUncompiled(benchmark::State& state) {
    SScene& s = scene();
    // The scene is shared, so the visibility needed here is set rather than assumed.
    setSourcesVisible(s, true);
    for (auto _ : state) {
        s.driver->draws = 0;
        s.driver->beginScene();
        s.smgr->drawAll();
        s.driver->endScene();
    }
    state.counters["draws"] = s.driver->draws;
}
BENCHMARK(BM_FrameUncompiled)->Unit(benchmark::kMicrosecond);

void BM_FrameCompiled(benchmark::State& state) {
    SScene& s = scene();
    setSourcesVisible(s, true);
    CBatchSceneNode* batch = s.smgr->compile(s.nodes, 0, false, 0, 0, core::vector3df(0, 0, 0));
    s.smgr->getRootSceneNode()->addChild(batch);
    batch->drop();
    // The sources are hidden only after the compile has read them; left visible, they would be
    // drawn along with the batch.
    setSourcesVisible(s, false);
    for (auto _ : state) {
        // Gives each pass a tick of its own, which the uncompiled frame does not do.
        ++os::Timer::TickCount;
        s.driver->draws = 0;
        s.driver->beginScene();
        s.smgr->drawAll();
        s.driver->endScene();
    }
    // Read before remove(), because the creating reference was dropped above and the tree's may be
    // the last one.
    state.counters["batches"] = batch->getBatchMesh()->getMeshBufferCount();
    state.counters["draws"] = s.driver->draws;
    batch->remove();
    setSourcesVisible(s, true);
}
BENCHMARK(BM_FrameCompiled)->Unit(benchmark::kMicrosecond);

} // namespace
