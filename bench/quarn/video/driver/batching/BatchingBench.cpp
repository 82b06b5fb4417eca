// Run-time batching on the null driver: a frame of 10,000 small quads, each
// with its own world transform, through setMaterial, draw and the baker into
// append buffers, beside a hand-written loop that appends the same
// transformed vertices and shifted indices to buffers of the same
// capacities. The counter "draws" is what reaches the implementation per
// frame (for the loop: the buffers it filled).
#include "quarn/core/Printer.h"
#include "quarn/core/quarnInit.h"
#include "quarn/video/shader/BakerMap.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/driver/CNullDriver.h"
#include "quarn/video/buffer/CPrimitiveStream.h"
#include "quarn/video/buffer/CVertexStreams.h"
#include "quarn/video/shader/IShader.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace quarn;
using namespace quarn::video;

namespace {

// Both benchmarks in this file loop over this count and report it as items per iteration, so their
// items per second compare directly.
const u32 QuadCount = 10000;

// The stream list further down describes this layout with literal offsets 0, 12 and 20 and a
// stride of 24, so a change to the fields must be carried over there by hand.
struct SVertex {
    f32 x, y, z;
    f32 u, v;
    SColor color;
};

const SVertex QuadVertices[4] = {{0, 0, 0, 0, 0, SColor(255, 255, 255, 255)},
                                 {8, 0, 0, 1, 0, SColor(255, 255, 255, 255)},
                                 {8, 8, 0, 1, 1, SColor(255, 255, 255, 255)},
                                 {0, 8, 0, 0, 1, SColor(255, 255, 255, 255)}};
// Two triangles sharing the diagonal from corner 0 to corner 2. The values count from the quad's
// own first vertex, so a copy appended behind other quads needs them shifted.
const u16 QuadIndices[6] = {0, 1, 2, 0, 2, 3};

// A sprite shader: position, uv and colour, a diffuse colour uniform.
class CSpriteShader : public IShader {
public:
    // Fills the attribute and uniform tables and then hands them to the base class. Both tables
    // are members, so the pointers passed on stay good for as long as the shader lives.
    CSpriteShader() : IShader(1, "sprite", 0) {
        const E_VERTEX_ATTRIBUTE attributes[3] = {EVA_POSITION, EVA_TEXCOORD0, EVA_COLOR0};
        for (u32 i = 0; i < 3; ++i) {
            m_attributes[i].name = "a";
            m_attributes[i].attribute = attributes[i];
            m_attributes[i].location = (u16)i;
        }
        setVertexAttributes(m_attributes, 3);
        m_uniform.name = "uDiffuse";
        m_uniform.type = ESPT_DIFFUSE_COLOR;
        m_uniform.valueType = ESPVT_COLOR;
        m_uniform.arraySize = 1;
        m_uniform.index = 0;
        setParameters(ESS_VERTEX, &m_uniform, 1, 0);
    }
    void releaseDriverSpecificResources() override {}
    u32 getHashValue() const override { return 4242; }
    s32 getShaderSize() const override { return 0; }

private:
    SShaderVertexAttributeDef m_attributes[3];
    SShaderParameterDef m_uniform;
};

class CCountingDriver : public CNullDriver {
public:
    CCountingDriver() : CNullDriver(SDriverCreationParameters()) {}
    // Counts the call and draws nothing, but reports the full primitive count as if it had drawn.
    // With batching on, one call here can stand for many quads.
    u32 drawImpl(const CVertexStreams&, const CPrimitiveStream& primitives, CDriverBinding**) override {
        ++m_draws;
        return primitives.getPrimitiveCount();
    }
    u32 m_draws = 0;
};

// Lays the quads out on a grid of 100 columns with a step of 10, so that quads 8 wide never
// overlap. Quad 250 lands at column 50, row 2, which is (500, 20, 0).
core::matrix4 quadWorld(u32 i) {
    core::matrix4 m;
    m.setTranslation(core::vector3df((f32)(i % 100) * 10.0f, (f32)(i / 100) * 10.0f, 0.0f));
    return m;
}

void BatchingFrameOf10000Quads(benchmark::State& state) {
    // No logger is set while the benchmark runs; the one taken off here goes back on in the last
    // line, after the engine has shut down.
    ILogger* previous = os::Printer::setLogger(0);
    quarn::init();
    {
        // The driver and everything made with it live in an inner block, so the smart pointers let
        // go of shader, material, buffers and streams before quarn::exit() runs.
        CCountingDriver* driver = new CCountingDriver();
        boost::intrusive_ptr<IShader> shader(new CSpriteShader());
        CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
        // The calls nest: a pass is added inside an open technique, and the technique is closed
        // before the renderer is. Only the closing call yields the id that the material is
        // allocated from.
        manager.beginMaterialRenderer("Sprites", true);
        manager.beginTechnique("Solid", true);
        manager.addRenderPass(shader, detail::renderpass::SRenderState());
        manager.endTechnique(true, 0);
        const u16 id = manager.endMaterialRenderer();
        const boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(manager.get(id));

        // Declared ahead of the buffers and so destroyed after them, which keeps the data pointers
        // given to createBuffer valid while these buffer references exist.
        std::vector<SVertex> vertices(QuadVertices, QuadVertices + 4);
        std::vector<u16> indices(QuadIndices, QuadIndices + 6);
        const boost::intrusive_ptr<IBuffer> vertexBuffer =
            driver->createBuffer(EBT_VERTEX, EBU_STATIC, sizeof(QuadVertices), vertices.data(), false);
        const boost::intrusive_ptr<IBuffer> indexBuffer =
            driver->createBuffer(EBT_INDEX, EBU_STATIC, sizeof(QuadIndices), indices.data(), false);
        const SVertexStream list[] = {SVertexStream(vertexBuffer, 0, EVA_POSITION, EVAVT_FLOAT, 3, 24),
                                      SVertexStream(vertexBuffer, 12, EVA_TEXCOORD0, EVAVT_FLOAT, 2, 24),
                                      SVertexStream(vertexBuffer, 20, EVA_COLOR0, EVAVT_UBYTE, 4, 24)};
        // The mask carries one bit for each attribute in the list, and the 4 and the 3 are the
        // vertex and stream counts; all of them must change together.
        const boost::intrusive_ptr<CVertexStreams> streams = CVertexStreams::allocate(
            4, (1u << EVA_POSITION) | (1u << EVA_TEXCOORD0) | (1u << EVA_COLOR0), 0, 3, list, 0);
        const CPrimitiveStream primitives(indexBuffer, 0, 6, 0, 4, EIT_16BIT, EPT_TRIANGLES);
        // Built before the loop, so that making matrices stays out of the measured time.
        std::vector<core::matrix4> worlds;
        for (u32 i = 0; i < QuadCount; ++i)
            worlds.push_back(quadWorld(i));

        driver->setOption(IVideoDriver::EO_BATCHING, true);
        u32 draws = 0;
        for (auto _ : state) {
            // Reset for each frame, so the reported count is that of the last frame and not a sum
            // over all iterations.
            driver->m_draws = 0;
            for (u32 i = 0; i < QuadCount; ++i) {
                driver->setTransform(ETS_WORLD, worlds[i]);
                driver->setMaterial(material, 0);
                driver->draw(*streams, primitives);
            }
            // Quads still waiting in a batch are sent here, inside the timed loop. Without it the
            // tail of a frame would be missing from its count and spill into the next one.
            driver->flush();
            draws = driver->m_draws;
        }
        state.counters["draws"] = (double)draws;
        state.SetItemsProcessed(state.iterations() * QuadCount);
        // Teardown comes while the driver still exists: batching goes off, then the batching state
        // and the bakers are released, and only then is the driver dropped.
        driver->setOption(IVideoDriver::EO_BATCHING, false);
        driver->releaseBatchingState();
        removeAllBatchBakers();
        shader->releaseBatchBaker();
        driver->drop();
    }
    quarn::exit();
    os::Printer::setLogger(previous);
}
BENCHMARK(BatchingFrameOf10000Quads)->Unit(benchmark::kMicrosecond);

// The same world-space vertices and shifted indices, appended by hand the
// way the batches hold them: into two buffers of the driver's append
// capacities in turn, the next one started (indices from 0 again) when a
// quad no longer fits, so that every vertex and index written is the one
// the batcher writes.
void HandWrittenAppendOf10000Quads(benchmark::State& state) {
    // Default parameters, just as CCountingDriver passes to its base, so both benchmarks work with
    // the same capacities.
    const SDriverCreationParameters parameters;
    const u32 vertexBytes = parameters.appendVertexBytes;
    const u32 indexBytes = parameters.appendIndexBytes;
    std::vector<SVertex> out[2] = {std::vector<SVertex>(vertexBytes / sizeof(SVertex)),
                                   std::vector<SVertex>(vertexBytes / sizeof(SVertex))};
    std::vector<u16> outIndices[2] = {std::vector<u16>(indexBytes / sizeof(u16)),
                                      std::vector<u16>(indexBytes / sizeof(u16))};
    std::vector<core::matrix4> worlds;
    for (u32 i = 0; i < QuadCount; ++i)
        worlds.push_back(quadWorld(i));
    u32 ring = 0;
    u32 batches = 0;
    for (auto _ : state) {
        u32 used = 0;
        batches = 1;
        for (u32 i = 0; i < QuadCount; ++i) {
            // Tests whether one more quad, 96 bytes of vertices and 12 of indices, still fits in
            // both buffers. With room for 960 vertex bytes, used = 10 would need 1056 and so
            // switches. A capacity must hold at least one quad, as an emptied buffer is not tested
            // again.
            if ((used + 1) * sizeof(QuadVertices) > vertexBytes || (used + 1) * sizeof(QuadIndices) > indexBytes) {
                // Makes the compiler treat the filled buffers as read, so that it cannot drop the
                // writes as dead.
                benchmark::DoNotOptimize(out[ring].data());
                benchmark::DoNotOptimize(outIndices[ring].data());
                benchmark::ClobberMemory();
                ring ^= 1;
                used = 0;
                ++batches;
            }
            const core::matrix4& world = worlds[i];
            SVertex* v = out[ring].data() + 4 * used;
            for (u32 k = 0; k < 4; ++k, ++v) {
                core::vector3df p(QuadVertices[k].x, QuadVertices[k].y, QuadVertices[k].z);
                world.transformVect(p);
                v->x = p.X;
                v->y = p.Y;
                v->z = p.Z;
                v->u = QuadVertices[k].u;
                v->v = QuadVertices[k].v;
                v->color = QuadVertices[k].color;
            }
            u16* n = outIndices[ring].data() + 6 * used;
            // Indices restart with each buffer: at used = 2 the base is 8 and the quad gets 8, 9,
            // 10, 8, 10, 11. Even all 10,000 quads in one buffer would end at index 39,999, which
            // fits 16 bits.
            const u16 base = (u16)(4 * used);
            for (u32 k = 0; k < 6; ++k)
                *n++ = (u16)(base + QuadIndices[k]);
            ++used;
        }
        benchmark::DoNotOptimize(out[ring].data());
        benchmark::DoNotOptimize(outIndices[ring].data());
        benchmark::ClobberMemory();
        // The batcher's ring goes on from frame to frame as well.
        ring ^= 1;
    }
    state.counters["draws"] = (double)batches;
    state.SetItemsProcessed(state.iterations() * QuadCount);
}
BENCHMARK(HandWrittenAppendOf10000Quads)->Unit(benchmark::kMicrosecond);

} // namespace

