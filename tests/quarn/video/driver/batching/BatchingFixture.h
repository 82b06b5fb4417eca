/*
 * Gives the batching tests one ready setup: a shader, a two-technique renderer made from it, and
 * helpers that turn a few vertices into a drawable stream set. A test asks the fixture for a
 * material, fills an SMesh through makeQuad or makeRun and hands its streams and primitives to the
 * driver or to a batcher. The fixture is a template over the driver type, so a test can put in its
 * own driver class and keep the rest. Its destructor takes batching state down in a fixed order,
 * because bakers live outside the driver too.
 */
#pragma once

// A recording driver with a renderer built through its manager for a shader
// that reads Position, TexCoord0, Normal and Color0, materials of it, and
// small quads to draw with them.

#include "support/video/SDriverHolder.h"
#include "support/video/ShaderTestSupport.h"

#include "quarn/video/driver/batching/CAppendMeshBuffer.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/buffer/CPrimitiveStream.h"
#include "quarn/video/buffer/CVertexStreams.h"
#include "support/RendererMaker.h"

#include <gtest/gtest.h>

#include <vector>

namespace batchingTest {

using namespace quarn;
using namespace quarn::video;

// One vertex of the source meshes: position, uv, normal, colour.
struct SVertex {
    // The member order fixes the offsets that build() writes as numbers: position at 0, uv at 12,
    // normal at 20, colour at 32.
    f32 x, y, z;
    f32 u, v;
    f32 nx, ny, nz;
    SColor color;
};
// Eight floats take 32 bytes and the colour 4; build() passes this 36 as the literal stride, so a
// change here has to be made there too.
static_assert(sizeof(SVertex) == 36, "interleaved source vertex");

// Vertices and indices of one draw in client buffers of the driver.
struct SMesh {
    std::vector<SVertex> vertices;
    std::vector<u16> indices;
    boost::intrusive_ptr<IBuffer> vertexBuffer;
    boost::intrusive_ptr<IBuffer> indexBuffer;
    boost::intrusive_ptr<CVertexStreams> streams;
    CPrimitiveStream primitives;

    // withColor false leaves Color0 out of the stream set.
    void build(IVideoDriver& driver, E_PRIMITIVE_TYPE type, bool indexed, bool withColor = true) {
        vertexBuffer = driver.createBuffer(EBT_VERTEX, EBU_STATIC, (u32)(vertices.size() * sizeof(SVertex)),
                                           vertices.data(), false);
        // The order of the pushes gives the stream numbers 0 to 3, which a source map refers to.
        std::vector<SVertexStream> list;
        list.push_back(SVertexStream(vertexBuffer, 0, EVA_POSITION, EVAVT_FLOAT, 3, 36));
        list.push_back(SVertexStream(vertexBuffer, 12, EVA_TEXCOORD0, EVAVT_FLOAT, 2, 36));
        list.push_back(SVertexStream(vertexBuffer, 20, EVA_NORMAL, EVAVT_FLOAT, 3, 36));
        u32 mask = (1u << EVA_POSITION) | (1u << EVA_TEXCOORD0) | (1u << EVA_NORMAL);
        if (withColor) {
            list.push_back(SVertexStream(vertexBuffer, 32, EVA_COLOR0, EVAVT_UBYTE, 4, 36));
            mask |= 1u << EVA_COLOR0;
        }
        // The mask has to name exactly the attributes in the list, which is why the colour bit is
        // added together with its stream.
        streams = CVertexStreams::allocate((u32)vertices.size(), mask, 0, (u8)list.size(), list.data(), 0);
        if (indexed) {
            indexBuffer = driver.createBuffer(EBT_INDEX, EBU_STATIC, (u32)(indices.size() * 2), indices.data(), false);
            primitives = CPrimitiveStream(indexBuffer, 0, (u32)indices.size(), 0, (u32)vertices.size(), EIT_16BIT, type);
        } else {
            // A draw without indices has a null buffer and 0xFF as its index type, and its index
            // count is the number of vertices.
            primitives = CPrimitiveStream(boost::intrusive_ptr<IBuffer>(), 0, (u32)vertices.size(), 0,
                                          (u32)vertices.size(), (E_INDEX_TYPE)0xFF, type);
        }
    }
};

// A quad of two triangles at x0 (4 vertices, 6 indices).
inline void makeQuad(SMesh& mesh, IVideoDriver& driver, f32 x0, SColor color = SColor(255, 10, 20, 30)) {
    mesh.vertices = {{x0, 0, 0, 0, 0, 0, 0, 1, color},
                     {x0 + 1, 0, 0, 1, 0, 0, 0, 1, color},
                     {x0 + 1, 1, 0, 1, 1, 0, 0, 1, color},
                     {x0, 1, 0, 0, 1, 0, 0, 1, color}};
    // Both triangles start at corner 0 and share the diagonal 0-2, so four vertices serve six
    // indices.
    mesh.indices = {0, 1, 2, 0, 2, 3};
    mesh.build(driver, EPT_TRIANGLES, true);
}

// n vertices of a non-indexed type.
inline void makeRun(SMesh& mesh, IVideoDriver& driver, u32 n, E_PRIMITIVE_TYPE type) {
    mesh.vertices.clear();
    for (u32 i = 0; i < n; ++i)
        mesh.vertices.push_back({(f32)i, (f32)(i % 2), 0, 0, 0, 0, 0, 1, SColor(255, 1, 2, 3)});
    mesh.build(driver, type, false);
}

template <class TDriver>
class BatchingFixtureOf : public ::testing::Test {
protected:
    explicit BatchingFixtureOf(const SDriverCreationParameters& parameters = SDriverCreationParameters())
        : driver(parameters) {
        shader = new shaderTest::CTestShader(
            7, "batched",
            {{"inPosition", EVA_POSITION, 0}, {"inUV", EVA_TEXCOORD0, 1}, {"inNormal", EVA_NORMAL, 2},
             {"inColor", EVA_COLOR0, 3}},
            {{"uMVP", ESPT_MODEL_VIEW_PROJECTION_MATRIX, ESPVT_FLOAT4X4, 255},
             {"uDiffuse", ESPT_DIFFUSE_COLOR, ESPVT_COLOR, 255},
             {"uShininess", ESPT_SHININESS, ESPVT_FLOAT, 255}});
        manager()->setEffectBuilder(0, 0);
        // Technique 0, Solid, has one pass with both parameters bound; technique 1, Twice, has two
        // passes and no bindings, for tests that need a multi-pass technique.
        rendererId = kvtest::makeRendererThroughProtocol(
            *manager(), "Batched",
            {{"Diffuse", ESPT_DIFFUSE_COLOR, ESPVT_COLOR, 1}, {"Shininess", ESPT_SHININESS, ESPVT_FLOAT, 1}},
            {{"Solid", {{shader, detail::renderpass::SRenderState(), {{"Diffuse", "uDiffuse"},
                                                                      {"Shininess", "uShininess"}}}}},
             {"Twice", {{shader, detail::renderpass::SRenderState(), {}},
                        {shader, detail::renderpass::SRenderState(), {}}}}});
    }
    ~BatchingFixtureOf() override {
        // The driver lets go of its batching state while the bakers still exist; after that the
        // global bakers and the shader's own can go.
        driver->setOption(IVideoDriver::EO_BATCHING, false);
        driver->releaseBatchingState();
        removeAllBatchBakers();
        shader->releaseBatchBaker();
    }

    CMaterialRendererManager* manager() const { return driver->getMaterialRendererManager(); }
    boost::intrusive_ptr<CMaterial> material(SColor diffuse = SColor(255, 200, 100, 50)) const {
        boost::intrusive_ptr<CMaterial> m = CMaterial::allocate(manager()->get(rendererId));
        m->setParameter(m->getMaterialRenderer()->getParameterID("Diffuse"), 0, diffuse);
        return m;
    }
    void batching(bool on) { driver->setOption(IVideoDriver::EO_BATCHING, on); }

    // Declared first, so it is destroyed last, after the fixture's reference to the shader.
    SDriverHolder<TDriver> driver;
    boost::intrusive_ptr<shaderTest::CTestShader> shader;
    u16 rendererId = 0xFFFF;
};

typedef BatchingFixtureOf<CRecordingDriver> BatchingFixture;

} // namespace batchingTest
