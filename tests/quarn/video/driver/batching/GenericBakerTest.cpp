/*
 * Exercises CGenericBaker: how it lays out an append buffer, which materials it lets share a
 * batch, and which bytes it writes for each vertex. A typical test sets a world transform on the
 * driver, builds source streams and a material, lets the baker lay out the append buffer, fills in
 * an SBakeJob and reads single vertices back from the append buffer. The layout has to come before
 * the bake, because the job takes its target streams from the append buffer and its attribute map
 * from the baker. Several tests first fill the target with 0xEE, so that a byte the baker left
 * alone can be told from one it wrote. Where two ways through the baker must agree, a second baker
 * writes the same vertices to a reference buffer and the bytes are compared.
 */
#include "BatchingFixture.h"

#include "quarn/video/driver/batching/CGenericBaker.h"
#include "quarn/video/buffer/CVertexAttributeMap.h"

#include <cstring>
#include <functional>
#include <string>

namespace batchingTest {
namespace {

// gtest builds this fixture anew for each test, so the baker and the append buffer carry nothing
// from one test to the next. Within a test they do keep state: the baker its batch material and
// earlier vertex work, the buffer its layout and its bytes.
class GenericBaker : public BatchingFixture {
protected:
    // Passing false makes boost::intrusive_ptr take over the pointer without adding a reference.
    // The vertex side has room for 64 vertices at the 36-byte stride that the fixture's shader
    // gives; a shader with a wider layout fits fewer.
    GenericBaker()
        : baker(new CGenericBaker(*shader), false),
          append(new CAppendMeshBuffer(36 * 64, 2 * 3 * 64, driver.get(), (E_BUFFER_USAGE)4, 0xFFFFFFFFu), false) {}

    // A renderer of one pass of s with state, and a material of it.
    boost::intrusive_ptr<CMaterial> materialOf(const boost::intrusive_ptr<IShader>& s, const char* name,
                                               const detail::renderpass::SRenderState& state) {
        // The renderer gets a single technique, so callers use technique index 0. No parameter
        // values are passed on here, which is how the tests get materials without a diffuse colour
        // bound.
        const u16 id = kvtest::makeRendererThroughProtocol(*manager(), name, {}, {{"T", {{s, state, {}}}}});
        return CMaterial::allocate(manager()->get(id));
    }

    // Bakes vertices [start, end) of streams with material into the append
    // buffer at vertex 0, laid out for baker.
    void bake(const CVertexStreams& streams, u32 start, u32 end, const CMaterial& m, CGenericBaker& b) {
        // Laying the buffer out on each call makes it match b even if another baker used it
        // before. Tests that must have nothing but their own edit between two bakes call bakeInto
        // directly.
        b.configureAppendBuffer(*append);
        bakeInto(*append, streams, start, end, m, b);
    }
    // The same into target as b laid it out last.
    void bakeInto(CAppendMeshBuffer& target, const CVertexStreams& streams, u32 start, u32 end, const CMaterial& m,
                  CGenericBaker& b) {
        // Maps an attribute to the position of its stream in the source list, with 0xFF for an
        // attribute the source lacks. Streams listed as position, normal give 0 for position, 1
        // for normal and 0xFF for the rest, which is what sends the baker to its defaults.
        u8 sourceMap[EVA_COUNT];
        std::memset(sourceMap, 0xFF, sizeof(sourceMap));
        u8 i = 0;
        for (const SVertexStream* s = streams.begin(); s != streams.end(); ++s, ++i)
            sourceMap[s->getAttribute()] = i;
        // A list without an index buffer, running straight over vertices start to end. It lives on
        // the stack like the source map, and the job holds plain pointers to both, so the job must
        // not outlive this call.
        const CPrimitiveStream list(boost::intrusive_ptr<IBuffer>(), 0, end - start, start, end, (E_INDEX_TYPE)0xFF,
                                    EPT_TRIANGLES);
        // Zeroing the job leaves dstVertexOffset at 0, so source vertex start lands on target
        // vertex 0 whatever the range is.
        SBakeJob job = {};
        job.srcStreams = &streams;
        job.srcPrimitives = &list;
        job.srcMaterial = &m;
        job.srcAttributeMap = sourceMap;
        job.dstStreams = target.getVertexStreams().get();
        job.dstPrimitives = &target.getPrimitiveStream();
        job.dstAttributeMap = b.getVertexAttributeMap()->getIndices();
        job.driver = driver.get();
        job.vertexStart = start;
        job.vertexEnd = end;
        // Rounds down: a range of 0 to 4 gives one triangle, while the vertex range set above
        // still covers four vertices. The tests that bake four vertices this way compare vertex
        // bytes and not indices.
        job.endPrimitive = (end - start) / 3;
        job.attributeMask = 0xFFFFFFFFu;
        b.bake(job);
    }
    // All four vertices of streams with m, written from vertex at on.
    void bakeAt(CAppendMeshBuffer& target, const CVertexStreams& streams, const CMaterial& m, CGenericBaker& b,
                u32 at) {
        u8 sourceMap[EVA_COUNT];
        std::memset(sourceMap, 0xFF, sizeof(sourceMap));
        u8 i = 0;
        for (const SVertexStream* s = streams.begin(); s != streams.end(); ++s, ++i)
            sourceMap[s->getAttribute()] = i;
        // Four vertices as a fan make two triangles, hence endPrimitive 2 below.
        const CPrimitiveStream list(boost::intrusive_ptr<IBuffer>(), 0, 4, 0, 4, (E_INDEX_TYPE)0xFF,
                                    EPT_TRIANGLE_FAN);
        SBakeJob job = {};
        job.srcStreams = &streams;
        job.srcPrimitives = &list;
        job.srcMaterial = &m;
        job.srcAttributeMap = sourceMap;
        job.dstStreams = target.getVertexStreams().get();
        job.dstPrimitives = &target.getPrimitiveStream();
        job.dstAttributeMap = b.getVertexAttributeMap()->getIndices();
        job.driver = driver.get();
        job.vertexEnd = 4;
        job.endPrimitive = 2;
        // Shifts the output and not the input: with at = 1, source vertices 0 to 3 go to target
        // vertices 1 to 4.
        job.dstVertexOffset = at;
        job.attributeMask = 0xFFFFFFFFu;
        // Mapped around the bake, as a batch is while it is filled.
        ASSERT_TRUE(target.map());
        b.bake(job);
        target.unmap();
    }
    // Attribute a of baked vertex i, as T.
    template <class T>
    T baked(u32 attribute, u32 i) const {
        // Reads append by the layout it has at the moment, so it must still be the one the bake
        // used, and the attribute must be one that layout gives room to. A reference buffer can't
        // be read this way; tests compare its bytes with those of append instead.
        const SVertexStream* s = append->getVertexStreams()->getStream(attribute);
        T value;
        // Copied out rather than cast, since the address is only a byte offset into the buffer and
        // need not suit the alignment of T.
        std::memcpy(&value,
                    static_cast<const u8*>(append->getVertexBuffer()->getData()) + s->getOffset() + i * s->getStride(),
                    sizeof(T));
        return value;
    }

    boost::intrusive_ptr<CGenericBaker> baker;
    boost::intrusive_ptr<CAppendMeshBuffer> append;
};

TEST_F(GenericBaker, LaysTheAppendBufferOutInDeclarationOrder) {
    baker->configureAppendBuffer(*append);
    struct SCase {
        u32 attribute;
        u32 offset;
        E_VERTEX_ATTRIBUTE_VALUE_TYPE type;
        u16 components;
    };
    // Each offset is the sum of the sizes before it: 12 bytes of position, 8 of texture coordinate
    // and 12 of normal put the colour at 32, and its 4 bytes close the stride at 36.
    const SCase cases[] = {{EVA_POSITION, 0, EVAVT_FLOAT, 3},
                           {EVA_TEXCOORD0, 12, EVAVT_FLOAT, 2},
                           {EVA_NORMAL, 20, EVAVT_FLOAT, 3},
                           {EVA_COLOR0, 32, EVAVT_UBYTE, 4}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.attribute);
        const SVertexStream* s = append->getVertexStreams()->getStream(c.attribute);
        EXPECT_EQ(append->getVertexBuffer(), s->getBuffer());
        EXPECT_EQ(c.offset, s->getOffset());
        EXPECT_EQ(c.type, s->getValueType());
        EXPECT_EQ(c.components, s->getComponentCount());
        EXPECT_EQ(36, s->getStride());
        // The target streams are indexed by the attribute number itself, so the map is the
        // identity for attributes the shader reads and 0xFF for others, such as EVA_COLOR1 here.
        EXPECT_EQ(c.attribute, baker->getVertexAttributeMap()->getStreamIndex(c.attribute));
    }
    EXPECT_EQ(36u, append->getVertexStride());
    EXPECT_EQ(0xFF, baker->getVertexAttributeMap()->getStreamIndex(EVA_COLOR1));

    // Skinning is mapped but takes no room.
    boost::intrusive_ptr<shaderTest::CTestShader> skinned(new shaderTest::CTestShader(
        8, "skinned", {{"p", EVA_POSITION, 0}, {"w", EVA_SKIN_WEIGHTS, 1}, {"c", EVA_COLOR1, 2}}, {}));
    const boost::intrusive_ptr<CGenericBaker> other(new CGenericBaker(*skinned), false);
    // Lays out the same buffer a second time, with another baker. Position and colour make 12 + 4
    // = 16 bytes; the weights between them move nothing, so the colour follows at 12. Streams the
    // new shader doesn't read must lose their buffer, or a later bake could write through the old
    // offsets.
    other->configureAppendBuffer(*append);
    EXPECT_EQ(16u, append->getVertexStride());
    EXPECT_EQ(12u, append->getVertexStreams()->getStream(EVA_COLOR1)->getOffset());
    EXPECT_FALSE(append->getVertexStreams()->getStream(EVA_SKIN_WEIGHTS)->getBuffer());
    EXPECT_FALSE(append->getVertexStreams()->getStream(EVA_NORMAL)->getBuffer()) << "the earlier layout is gone";
    EXPECT_EQ(EVA_SKIN_WEIGHTS, other->getVertexAttributeMap()->getStreamIndex(EVA_SKIN_WEIGHTS));
}

// isCompatible compares with the batch material that getBatchMaterial set up, so it refuses even a
// fitting material until that call has been made. Each row that expects false differs from the
// first material in one respect, apart from the null material, which must be refused and not
// dereferenced.
TEST_F(GenericBaker, CompatibleMeansSameShaderStateAndValues) {
    const boost::intrusive_ptr<CMaterial> first = material();
    EXPECT_FALSE(baker->isCompatible(first.get(), 0)) << "before the batch material exists";
    ASSERT_TRUE(baker->getBatchMaterial(*first, 0));

    detail::renderpass::SRenderState blended;
    blended.setFlag(detail::renderpass::SRenderState::BlendEnable, true);
    struct SCase {
        const char* what;
        boost::intrusive_ptr<CMaterial> material;
        u8 technique;
        bool compatible;
    };
    const SCase cases[] = {
        {"the same material", first, 0, true},
        {"equal values", material(), 0, true},
        {"another diffuse colour", material(SColor(255, 1, 2, 3)), 0, false},
        {"two passes", first, 1, false},
        {"no material", boost::intrusive_ptr<CMaterial>(), 0, false},
        {"another render state", materialOf(shader, "Blended", blended), 0, false},
        {"another shader",
         materialOf(new shaderTest::CTestShader(9, "other", {{"p", EVA_POSITION, 0}}, {}), "Other",
                    detail::renderpass::SRenderState()),
         0, false},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.compatible, baker->isCompatible(c.material.get(), c.technique)) << c.what;
}

// A baker keeps one batch material: asking again with a compatible shader but another render state
// gives back the same object and renderer id, with the state in its pass overwritten. Whoever
// holds the earlier pointer therefore sees the new state too.
TEST_F(GenericBaker, LaterBatchMaterialsReuseTheRendererAndTakeTheRenderState) {
    const boost::intrusive_ptr<CMaterial> batch = baker->getBatchMaterial(*material(), 0);
    ASSERT_TRUE(batch);
    const u16 id = baker->getRendererId();
    EXPECT_EQ(20u, std::strlen(batch->getMaterialRenderer()->getName()));
    EXPECT_EQ(std::string("ZeTechnique"), batch->getMaterialRenderer()->getTechnique(0).name.c_str());

    detail::renderpass::SRenderState blended;
    blended.setFlag(detail::renderpass::SRenderState::BlendEnable, true);
    const boost::intrusive_ptr<CMaterial> again = baker->getBatchMaterial(*materialOf(shader, "Blended", blended), 0);
    EXPECT_EQ(batch, again);
    EXPECT_EQ(id, baker->getRendererId());
    EXPECT_TRUE(again->getMaterialRenderer()->getPass(0, 0).state == blended);
}

// The batch material takes the render state of each material it batches;
// its hash word must follow at once, whatever else the batch takes over.
TEST_F(GenericBaker, ReplacedRenderStateRefreshesTheBatchHash) {
    const boost::intrusive_ptr<IShader> bare(new shaderTest::CTestShader(11, "bare", {{"p", EVA_POSITION, 0}}, {}));
    struct SCase {
        const char* what;
        boost::intrusive_ptr<IShader> shader;
        boost::intrusive_ptr<CMaterial> first;
    };
    // The rows vary what else the batch has to take over, from a bound colour down to a shader
    // with no parameters at all. With nothing to copy, the changed render state is the sole reason
    // left to refresh the hash.
    const SCase cases[] = {
        {"first batched with a bound colour", shader, material()},
        {"first batched without parameters", shader,
         materialOf(shader, "Opaque", detail::renderpass::SRenderState())},
        {"a shader without parameters", bare, materialOf(bare, "BareOpaque", detail::renderpass::SRenderState())},
    };
    detail::renderpass::SRenderState blended;
    blended.set(detail::renderpass::SRenderState::BlendFactorSrc, EBF_SRC_ALPHA);
    int n = 0;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        const boost::intrusive_ptr<CGenericBaker> b(new CGenericBaker(*c.shader), false);
        const boost::intrusive_ptr<CMaterial> batch = b->getBatchMaterial(*c.first, 0);
        ASSERT_TRUE(batch);
        // Bits 8 to 11 of the hash code hold the source blend factor, which is EBF_ONE in a
        // default state. Checking it before the change proves that the value found afterwards was
        // not there from the start.
        EXPECT_EQ((u32)EBF_ONE, (batch->getHashCode() >> 8) & 0xFu);
        // As after a commit: the state was applied and its flag cleared.
        batch->getMaterialRenderer()->getTechnique(0).passes[0].renderStateChanged = 0;

        const boost::intrusive_ptr<CMaterial> source =
            materialOf(c.shader, ("Blended" + std::to_string(n++)).c_str(), blended);
        // The second call must return the same batch, otherwise the hash checks below would look
        // at a newly made material and show nothing about a refresh. The number in the name gives
        // each round's renderer a name of its own.
        ASSERT_EQ(batch, b->getBatchMaterial(*source, 0));
        EXPECT_EQ((u32)EBF_SRC_ALPHA, (batch->getHashCode() >> 8) & 0xFu);
        EXPECT_EQ(source->getHashCode() & 0x00000F00u, batch->getHashCode() & 0x00000F00u);
        EXPECT_TRUE(b->isCompatible(source.get(), 0)) << "the batch goes on with the material it took";
    }
}

// The transform is read from the driver through the job, so it must be set before the bake. Vertex
// 2 of the quad lies at (2, 1, 0) and moves by 10 to (12, 1, 0), while its normal keeps (0, 0, 1):
// adding the translation to a direction would make it (10, 0, 1).
TEST_F(GenericBaker, BakesPositionsIntoWorldSpaceAndRotatesOnlyDirections) {
    core::matrix4 world;
    world.setTranslation(core::vector3df(10, 0, 0));
    driver->setTransform(ETS_WORLD, world);
    SMesh quad;
    makeQuad(quad, *driver, 1);
    bake(*quad.streams, 0, 3, *material(), *baker);
    EXPECT_EQ(core::vector3df(12, 1, 0), baked<core::vector3df>(EVA_POSITION, 2));
    EXPECT_EQ(core::vector3df(0, 0, 1), baked<core::vector3df>(EVA_NORMAL, 2));
    EXPECT_EQ(core::vector2df(1, 1), baked<core::vector2df>(EVA_TEXCOORD0, 2));
    EXPECT_EQ(SColor(255, 10, 20, 30), baked<SColor>(EVA_COLOR0, 2));
}

TEST_F(GenericBaker, DequantisesShortPositionsAndScalesPackedDirections) {
    // The pad byte brings the vertex to 10 bytes, the stride given to both streams below; the
    // normal starts at 6, right after three shorts.
    struct SShortVertex {
        s16 position[3];
        s8 normal[3];
        s8 pad;
    };
    struct SCase {
        const char* what;
        bool transformed;
        SShortVertex vertex;
        core::vector3df position;
        core::vector3df normal;
    };
    // A position is value times scale plus offset: 3 gives 3 * 2 + 1 = 7, 0 gives 1 and -1 gives
    // -1. Signed bytes are divided by 127, so 127 becomes 1 and -127 becomes -1; the normals are
    // compared with a tolerance for that reason.
    const SCase cases[] = {
        {"with scale and offset", true, {{3, 0, -1}, {127, 0, 0}, 0}, core::vector3df(7, 1, -1), core::vector3df(1, 0, 0)},
        {"without a block", false, {{3, 0, -1}, {0, -127, 0}, 0}, core::vector3df(3, 0, -1), core::vector3df(0, -1, 0)},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        SShortVertex vertices[3] = {c.vertex, c.vertex, c.vertex};
        const boost::intrusive_ptr<IBuffer> buffer =
            driver->createBuffer(EBT_VERTEX, EBU_STATIC, sizeof(vertices), vertices, false);
        const SVertexStream list[] = {SVertexStream(buffer, 0, EVA_POSITION, EVAVT_SHORT, 3, 10),
                                      SVertexStream(buffer, 6, EVA_NORMAL, EVAVT_BYTE, 3, 10)};
        const CVertexStreams::STransform block = {core::vector3df(2, 2, 2), core::vector3df(1, 1, 1)};
        const boost::intrusive_ptr<CVertexStreams> streams = CVertexStreams::allocate(
            3, (1u << EVA_POSITION) | (1u << EVA_NORMAL), 0, 2, list, &block);
        // The transform block is handed over in both rounds and this flag alone decides whether it
        // is applied. Without it the shorts are converted to floats as they stand.
        if (c.transformed)
            streams->setFlags(streams->getFlags() | CVertexStreams::EF_QUANTIZED_POSITIONS);
        bake(*streams, 0, 3, *material(), *baker);
        EXPECT_EQ(c.position, baked<core::vector3df>(EVA_POSITION, 1));
        EXPECT_TRUE(baked<core::vector3df>(EVA_NORMAL, 1).equals(c.normal));
    }
}

// An attribute the shader reads but the source lacks must still be written, because the append
// buffer is reused and would otherwise show a previous batch's bytes. The defaults are the
// material's diffuse colour or else white, (0, 0) for texture coordinates, (0, 0, 1) for normals
// and (0, 1, 0) for tangents.
TEST_F(GenericBaker, AttributesWithoutSourceGetDefaultsAndNeverStaleBytes) {
    // Without colours: the diffuse colour, or white when the material has none.
    SMesh quad;
    quad.vertices = {{0, 0, 0, 0, 0, 0, 0, 1, SColor()}, {1, 0, 0, 0, 0, 0, 0, 1, SColor()},
                     {1, 1, 0, 0, 0, 0, 0, 1, SColor()}};
    quad.build(*driver, EPT_TRIANGLES, false, false);
    bake(*quad.streams, 0, 3, *material(SColor(255, 200, 100, 50)), *baker);
    EXPECT_EQ(SColor(255, 200, 100, 50), baked<SColor>(EVA_COLOR0, 1));

    boost::intrusive_ptr<shaderTest::CTestShader> plain(new shaderTest::CTestShader(
        10, "plain", {{"p", EVA_POSITION, 0}, {"c", EVA_COLOR0, 1}, {"t9", EVA_TEXCOORD9, 2}, {"n", EVA_NORMAL, 3},
         {"tg", EVA_TANGENT0, 4}},
        {}));
    const boost::intrusive_ptr<CGenericBaker> plainBaker(new CGenericBaker(*plain), false);
    // Made by materialOf, so it has no diffuse parameter to take a colour from and white is
    // expected.
    const boost::intrusive_ptr<CMaterial> noDiffuse = materialOf(plain, "Plain", detail::renderpass::SRenderState());
    // Leftovers of an earlier batch.
    std::memset(append->getVertexBuffer()->getData(), 0xEE, append->getVertexBuffer()->getSize());
    SMesh bare;
    bare.vertices = quad.vertices;
    bare.build(*driver, EPT_TRIANGLES, false, false);
    bake(*bare.streams, 0, 3, *noDiffuse, *plainBaker);
    EXPECT_EQ(SColor(255, 255, 255, 255), baked<SColor>(EVA_COLOR0, 2));
    EXPECT_EQ(core::vector2df(0, 0), baked<core::vector2df>(EVA_TEXCOORD9, 2));
    EXPECT_EQ(core::vector3df(0, 0, 1), baked<core::vector3df>(EVA_NORMAL, 2));
    EXPECT_EQ(core::vector3df(0, 1, 0), baked<core::vector3df>(EVA_TANGENT0, 2));
}

// A baker reuses its vertex work from draw to draw; a change of the source
// streams in place or of the material's shader must still be followed.
TEST_F(GenericBaker, FollowsSourceStreamAndShaderChangesBetweenBakes) {
    SMesh quad;
    makeQuad(quad, *driver, 1);
    bake(*quad.streams, 0, 3, *material(), *baker);
    EXPECT_EQ(core::vector3df(2, 1, 0), baked<core::vector3df>(EVA_POSITION, 2));

    SMesh other;
    makeQuad(other, *driver, 5, SColor(255, 1, 2, 3));
    struct SCase {
        u32 attribute;
        u32 offset;
        E_VERTEX_ATTRIBUTE_VALUE_TYPE type;
        u16 components;
    };
    // Only position and colour move to the other quad's buffer; texture coordinate and normal stay
    // in the first. The stream set remains the same object, so a baker that recognised its source
    // by address alone would write the old x of 2 instead of 6.
    const SCase moves[] = {{EVA_POSITION, 0, EVAVT_FLOAT, 3}, {EVA_COLOR0, 32, EVAVT_UBYTE, 4}};
    for (const SCase& c : moves)
        quad.streams->getStream(c.attribute)->set(other.vertexBuffer, c.offset, c.type, c.components, 36);
    // Done after both streams have been set, so that the states derived from the streams match
    // them before the next bake.
    quad.streams->updateStates(false);
    bake(*quad.streams, 0, 3, *material(), *baker);
    EXPECT_EQ(core::vector3df(6, 1, 0), baked<core::vector3df>(EVA_POSITION, 2));
    EXPECT_EQ(SColor(255, 1, 2, 3), baked<SColor>(EVA_COLOR0, 2));

    // Through the same baker, a shader without texture coordinates leaves
    // them unwritten.
    boost::intrusive_ptr<shaderTest::CTestShader> plain(
        new shaderTest::CTestShader(10, "plain", {{"p", EVA_POSITION, 0}, {"c", EVA_COLOR0, 1}}, {}));
    const boost::intrusive_ptr<CMaterial> untextured = materialOf(plain, "Plain", detail::renderpass::SRenderState());
    std::memset(append->getVertexBuffer()->getData(), 0xEE, append->getVertexBuffer()->getSize());
    // The layout belongs to the baker's own shader and keeps its 36-byte stride, while the
    // material's shader decides what is written. The texture coordinate thus still has its place
    // at offset 12 but keeps the 0xEE fill.
    bake(*quad.streams, 0, 3, *untextured, *baker);
    EXPECT_EQ(core::vector3df(6, 1, 0), baked<core::vector3df>(EVA_POSITION, 2));
    EXPECT_EQ(0xEEEEEEEEu, baked<u32>(EVA_TEXCOORD0, 2));
}

// A baker bakes the same stream sets again without looking at their streams
// while no stream anywhere has changed; an edit between two bakes must still
// be seen, so each result is compared with what a new baker writes.
TEST_F(GenericBaker, AReusedPlanWritesWhatANewBakerWrites) {
    SMesh quad;
    makeQuad(quad, *driver, 1);
    SMesh other;
    makeQuad(other, *driver, 5, SColor(255, 1, 2, 3));
    const boost::intrusive_ptr<CAppendMeshBuffer> reference(
        new CAppendMeshBuffer(36 * 64, 2 * 3 * 64, driver.get(), (E_BUFFER_USAGE)4, 0xFFFFFFFFu), false);
    // Laid out once for the whole test. The loop calls bakeInto and not bake, so that no new
    // layout comes between the two bakes and makes the baker drop the work it kept.
    baker->configureAppendBuffer(*append);
    struct SCase {
        const char* name;
        std::function<void(CVertexStreams&)> edit;
    };
    // The edits add up, since the quad is not restored between rounds; the reset row also runs
    // with the moved position and the changed colour stride. Moving the position by 36 bytes
    // starts at the second vertex, and as three of the quad's four vertices are baked, the reads
    // stay inside the buffer.
    const SCase cases[] = {
        {"nothing", [](CVertexStreams&) {}},
        {"offset", [](CVertexStreams& s) { s.getStream(EVA_POSITION)->setOffset(36); }},
        {"stride", [](CVertexStreams& s) { s.getStream(EVA_COLOR0)->setStride(0); }},
        {"buffer",
         [&](CVertexStreams& s) { s.getStream(EVA_TEXCOORD0)->set(other.vertexBuffer, 0, EVAVT_FLOAT, 2, 36); }},
        {"reset", [](CVertexStreams& s) { s.getStream(EVA_NORMAL)->reset(); }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The first bake sees the streams as they are; only the edit comes
        // between it and the second.
        bakeInto(*append, *quad.streams, 0, 3, *material(), *baker);
        c.edit(*quad.streams);
        std::memset(append->getVertexBuffer()->getData(), 0xEE, append->getVertexBuffer()->getSize());
        bakeInto(*append, *quad.streams, 0, 3, *material(), *baker);

        // A new baker has no earlier work to reuse, so its output serves as the expected result
        // and no row needs to spell out what its edit should give. Both buffers get the same fill
        // first, which makes bytes that neither baker writes compare equal.
        const boost::intrusive_ptr<CGenericBaker> fresh(new CGenericBaker(*shader), false);
        fresh->configureAppendBuffer(*reference);
        std::memset(reference->getVertexBuffer()->getData(), 0xEE, reference->getVertexBuffer()->getSize());
        bakeInto(*reference, *quad.streams, 0, 3, *material(), *fresh);
        EXPECT_EQ(0, std::memcmp(append->getVertexBuffer()->getData(), reference->getVertexBuffer()->getData(),
                                 3 * append->getVertexStride()));
    }
}

// Streams sharing one source buffer are baked with one range check and one
// mapping per side; the same vertices split over two buffers take the
// op-by-op road, which must write the same bytes, also when one attribute
// does not fit and only the others are baked.
TEST_F(GenericBaker, SharedAndSplitSourceBuffersBakeTheSameBytes) {
    core::matrix4 world;
    world.setRotationDegrees(core::vector3df(0, 0, 90));
    world.setTranslation(core::vector3df(10, 20, 0));
    driver->setTransform(ETS_WORLD, world);
    SMesh shared;
    makeQuad(shared, *driver, 1);
    // Positions read from a second buffer holding the same bytes.
    const boost::intrusive_ptr<IBuffer> positions = driver->createBuffer(
        EBT_VERTEX, EBU_STATIC, (u32)(shared.vertices.size() * sizeof(SVertex)), shared.vertices.data(), false);
    // The clone has streams of its own, so moving its position to the second buffer leaves the
    // shared set in one buffer. For the same reason the loop below has to set the colour offset on
    // both.
    const boost::intrusive_ptr<CVertexStreams> split = shared.streams->clone();
    split->getStream(EVA_POSITION)->set(positions, 0, EVAVT_FLOAT, 3, 36);

    const boost::intrusive_ptr<CAppendMeshBuffer> reference(
        new CAppendMeshBuffer(36 * 64, 2 * 3 * 64, driver.get(), (E_BUFFER_USAGE)4, 0xFFFFFFFFu), false);
    const boost::intrusive_ptr<CGenericBaker> other(new CGenericBaker(*shader), false);
    baker->configureAppendBuffer(*append);
    other->configureAppendBuffer(*reference);
    struct SCase {
        const char* name;
        u32 colorOffset;
        bool colorBaked;
    };
    // Colour moved one vertex on runs past the buffer for the last vertex.
    const SCase cases[] = {{"all fit", 32, true}, {"colour past the end", 32 + 36, false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        shared.streams->getStream(EVA_COLOR0)->setOffset(c.colorOffset);
        split->getStream(EVA_COLOR0)->setOffset(c.colorOffset);
        std::memset(append->getVertexBuffer()->getData(), 0xEE, append->getVertexBuffer()->getSize());
        std::memset(reference->getVertexBuffer()->getData(), 0xEE, reference->getVertexBuffer()->getSize());
        bakeInto(*append, *shared.streams, 0, 4, *material(), *baker);
        bakeInto(*reference, *split, 0, 4, *material(), *other);
        EXPECT_EQ(0, std::memcmp(append->getVertexBuffer()->getData(), reference->getVertexBuffer()->getData(),
                                 4 * append->getVertexStride()));
        // The byte comparison shows only that both ways agree, so one corner is also checked
        // against the matrix itself. Going through transformVect gives the expected point the
        // rounding of the 90-degree rotation, which a written-out number would lack.
        core::vector3df corner(2, 1, 0);
        world.transformVect(corner);
        EXPECT_EQ(corner, baked<core::vector3df>(EVA_POSITION, 2));
        if (c.colorBaked)
            EXPECT_EQ(SColor(255, 10, 20, 30), baked<SColor>(EVA_COLOR0, 0));
        else
            EXPECT_EQ(0xEEEEEEEEu, baked<u32>(EVA_COLOR0, 0));
    }
}

// A float3 position followed on both sides by copies that run on (a
// sprite's uv and colour) is baked a vertex at a time; the same vertices
// with the position in a second buffer take the op-by-op road, which must
// write the same bytes. Colour ahead of uv in the source breaks the run and
// takes the attribute-by-attribute loops instead.
TEST_F(GenericBaker, SpriteVerticesBakeAVertexAtATimeAsOpByOp) {
    const boost::intrusive_ptr<shaderTest::CTestShader> sprite(new shaderTest::CTestShader(
        8, "sprite", {{"inPosition", EVA_POSITION, 0}, {"inUV", EVA_TEXCOORD0, 1}, {"inColor", EVA_COLOR0, 2}}, {}));
    const boost::intrusive_ptr<CMaterial> m = materialOf(sprite, "Sprite", detail::renderpass::SRenderState());
    core::matrix4 turned;
    turned.setRotationDegrees(core::vector3df(0, 0, 90));
    turned.setTranslation(core::vector3df(10, 20, 0));
    struct SCase {
        const char* name;
        u32 uvOffset;
        u32 colorOffset;
        bool transformed;
    };
    // Uv and colour offsets are those in the source. The target order comes from the shader and is
    // position, uv, colour in each row, so the last row's colour at 12 and uv at 16 have to change
    // places on the way.
    const SCase cases[] = {{"uv then colour", 12, 20, true},
                           {"uv then colour, no transform", 12, 20, false},
                           {"colour then uv", 16, 12, true}};
    const u32 Stride = 24;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Set in each round, identity included, because the driver keeps the transform of the row
        // before.
        driver->setTransform(ETS_WORLD, c.transformed ? turned : core::matrix4());
        std::vector<u8> bytes(4 * Stride);
        for (u32 i = 0; i < 4; ++i) {
            // The values differ from vertex to vertex and axis to axis, so a mixed-up vertex or
            // component shows. Vertex 3 gets position (3, 7, -3) and colour (255, 30, 23, 30), the
            // values expected at the end.
            const f32 position[3] = {(f32)i, 2.0f * (f32)i + 1, -(f32)i};
            const f32 uv[2] = {0.25f * (f32)i, 1.0f - 0.25f * (f32)i};
            const SColor color(255, (u8)(10 * i), (u8)(20 + i), 30);
            std::memcpy(&bytes[i * Stride], position, 12);
            std::memcpy(&bytes[i * Stride + c.uvOffset], uv, 8);
            std::memcpy(&bytes[i * Stride + c.colorOffset], &color, 4);
        }
        const boost::intrusive_ptr<IBuffer> shared =
            driver->createBuffer(EBT_VERTEX, EBU_STATIC, (u32)bytes.size(), bytes.data(), false);
        const boost::intrusive_ptr<IBuffer> positions =
            driver->createBuffer(EBT_VERTEX, EBU_STATIC, (u32)bytes.size(), bytes.data(), false);
        const SVertexStream list[] = {SVertexStream(shared, 0, EVA_POSITION, EVAVT_FLOAT, 3, Stride),
                                      SVertexStream(shared, c.uvOffset, EVA_TEXCOORD0, EVAVT_FLOAT, 2, Stride),
                                      SVertexStream(shared, c.colorOffset, EVA_COLOR0, EVAVT_UBYTE, 4, Stride)};
        const boost::intrusive_ptr<CVertexStreams> streams = CVertexStreams::allocate(
            4, (1u << EVA_POSITION) | (1u << EVA_TEXCOORD0) | (1u << EVA_COLOR0), 0, 3, list, 0);
        const boost::intrusive_ptr<CVertexStreams> split = streams->clone();
        split->getStream(EVA_POSITION)->set(positions, 0, EVAVT_FLOAT, 3, Stride);

        const boost::intrusive_ptr<CGenericBaker> spriteBaker(new CGenericBaker(*sprite), false);
        const boost::intrusive_ptr<CGenericBaker> other(new CGenericBaker(*sprite), false);
        const boost::intrusive_ptr<CAppendMeshBuffer> reference(
            new CAppendMeshBuffer(36 * 64, 2 * 3 * 64, driver.get(), (E_BUFFER_USAGE)4, 0xFFFFFFFFu), false);
        spriteBaker->configureAppendBuffer(*append);
        other->configureAppendBuffer(*reference);
        // Position, uv and colour take 12 + 8 + 4 = 24 bytes, the same as a source vertex. The
        // byte count compared below is worked out from this stride, so a different layout must end
        // the test here.
        ASSERT_EQ(Stride, append->getVertexStride());
        std::memset(append->getVertexBuffer()->getData(), 0xEE, append->getVertexBuffer()->getSize());
        std::memset(reference->getVertexBuffer()->getData(), 0xEE, reference->getVertexBuffer()->getSize());
        // Baked behind one vertex, so that the output offset counts.
        bakeAt(*append, *streams, *m, *spriteBaker, 1);
        bakeAt(*reference, *split, *m, *other, 1);
        // Six vertices cover the four baked at 1 to 4 and the untouched one on either side, so a
        // write beyond the range by just one of the bakers shows as well.
        EXPECT_EQ(0, std::memcmp(append->getVertexBuffer()->getData(), reference->getVertexBuffer()->getData(),
                                 6 * Stride));
        core::vector3df corner(3, 7, -3);
        if (c.transformed)
            turned.transformVect(corner);
        // Source vertex 3 was baked behind one vertex and so is read back at index 4.
        EXPECT_EQ(corner, baked<core::vector3df>(EVA_POSITION, 4));
        EXPECT_EQ(SColor(255, 30, 23, 30), baked<SColor>(EVA_COLOR0, 4));
        EXPECT_EQ(0xEEEEEEEEu, baked<u32>(EVA_COLOR0, 0)) << "nothing written ahead of the offset";
    }
}

} // namespace
} // namespace batchingTest
