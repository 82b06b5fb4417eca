/*
 * Tests the helpers that batching uses to merge geometry and carry material values over.
 * overridePrimitiveStream turns a range of a source stream into shifted 16-bit triangle indices
 * inside a destination buffer, and is checked through index buffers prefilled with a marker so
 * that stray writes show up. copyParameter copies one parameter between two materials by a pair of
 * ids, and copyMaterialParameters does so for the parameters bound in a pass, pairing them by
 * position. Refused calls report 0 or false and log an error.
 */
#include "support/video/CFakeDriverBuffer.h"
#include "support/CCaptureLogger.h"
#include "quarn/video/shader/CLight.h"
#include "quarn/video/buffer/CPrimitiveStream.h"
#include "quarn/video/driver/batching/batchUtils.h"
#include "support/MaterialFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace kvtest;
using quarn::video::test::CFakeDriverBuffer;
using quarn::core::copyParameter;
using quarn::core::overridePrimitiveStream;

namespace {

// Builds a buffer of the given indices plus spare room counted in indices, not bytes: 3 indices
// with a spare of 12 take 30 bytes. Every byte starts as 0xEE, so an index never written reads
// back as 0xEEEE. The buffer takes ownership of the array.
boost::intrusive_ptr<IBuffer> indexBuffer(const std::vector<u16>& indices, u32 spare = 0) {
    const u32 bytes = (u32)(indices.size() + spare) * 2;
    u8* data = new u8[bytes];
    std::memset(data, 0xEE, bytes);
    if (!indices.empty())
        std::memcpy(data, indices.data(), indices.size() * 2);
    return boost::intrusive_ptr<IBuffer>(new CFakeDriverBuffer(EBT_INDEX, 1, bytes, data, true));
}

// The first argument counts 16-bit indices, hence the doubling for the byte offset. Nothing checks
// the range, so the caller must stay inside the buffer. A count of zero returns early, before any
// copy from or to an empty vector.
std::vector<u16> readIndices(const IBuffer& buffer, u32 first, u32 count) {
    std::vector<u16> out(count);
    if (count == 0)
        return out;
    std::memcpy(out.data(), static_cast<const u8*>(buffer.getData()) + first * 2, count * 2);
    return out;
}

// One rewrite and its expected output. With indices, first and end select source primitives, end
// excluded. Without them, the vertices from vertexStart up to but not including vertexEnd form the
// primitives and both range fields are 0. The delta, which may be negative, is added to every
// index written.
struct SRewriteCase {
    const char* what;
    E_PRIMITIVE_TYPE type;
    std::vector<u16> indices; // empty: no index buffer
    u32 vertexStart, vertexEnd, first, end;
    s32 delta;
    std::vector<u16> expected;
};

TEST(BatchUtils, OverridePrimitiveStreamWritesShiftedTriangles) {
    // The fan 1 2 3 4 5 becomes (1,2,3), (1,3,4), (1,4,5), each index plus 10. In a strip every
    // second triangle swaps its first two vertices to keep the winding, so 2 3 4 is written as 3 2
    // 4. Points, lines and quads produce no triangles and a result of 0.
    const SRewriteCase cases[] = {
        {"fan", EPT_TRIANGLE_FAN, {1, 2, 3, 4, 5}, 0, 6, 0, 3, 10, {11, 12, 13, 11, 13, 14, 11, 14, 15}},
        {"strip", EPT_TRIANGLE_STRIP, {1, 2, 3, 4, 5}, 0, 6, 0, 3, 0, {1, 2, 3, 3, 2, 4, 3, 4, 5}},
        {"list, copied as is", EPT_TRIANGLES, {0, 1, 2, 2, 1, 3}, 0, 4, 0, 2, 0, {0, 1, 2, 2, 1, 3}},
        {"list, second triangle", EPT_TRIANGLES, {0, 1, 2, 2, 1, 3}, 0, 4, 1, 2, 5, {7, 6, 8}},
        {"plain list", EPT_TRIANGLES, {}, 4, 10, 0, 0, 96, {100, 101, 102, 103, 104, 105}},
        {"plain fan", EPT_TRIANGLE_FAN, {}, 2, 6, 0, 0, -2, {0, 1, 2, 0, 2, 3}},
        {"plain strip", EPT_TRIANGLE_STRIP, {}, 0, 4, 0, 0, 1, {1, 2, 3, 3, 2, 4}},
        {"points", EPT_POINTS, {0, 1, 2}, 0, 3, 0, 3, 0, {}},
        {"lines", EPT_LINES, {0, 1, 2, 3}, 0, 4, 0, 2, 0, {}},
        {"quads", EPT_QUADS, {0, 1, 2, 3}, 0, 4, 0, 1, 0, {}},
    };
    // A destination kept mapped, as a batch keeps it, is written in place.
    for (const bool mapped : {false, true}) {
        for (const SRewriteCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (mapped ? ", destination mapped" : ""));
            boost::intrusive_ptr<IBuffer> source = c.indices.empty() ? 0 : indexBuffer(c.indices);
            // The index count falls back to the number of vertices when there is no index buffer,
            // for example 10 - 4 = 6 for the plain list.
            CPrimitiveStream src(source, 0,
                                 (u32)(c.indices.empty() ? c.vertexEnd - c.vertexStart : c.indices.size()),
                                 c.vertexStart, c.vertexEnd, EIT_16BIT, c.type);
            // One triangle already in the destination, which must stay.
            boost::intrusive_ptr<IBuffer> target = indexBuffer({7, 7, 7}, 12);
            // The stream itself claims no indices, yet the writes succeed: the room available is
            // judged by the size of the buffer behind it.
            CPrimitiveStream dst(target, 0, 0, 0, 0, EIT_16BIT, EPT_TRIANGLES);
            if (mapped) {
                ASSERT_EQ(target->getData(), target->map(EBMA_WRITE));
            }
            // The argument 1 is the destination triangle to start at, so output begins at index 3,
            // right after the 7 7 7. The result counts triangles, not indices.
            EXPECT_EQ(c.expected.size() / 3, overridePrimitiveStream(src, c.first, c.end, dst, 1, c.delta));
            // The call must leave the mapping depth as it found it: 1 when the test holds the
            // buffer mapped, 0 otherwise.
            EXPECT_EQ(mapped ? 1 : 0, target->getMapNesting());
            if (mapped)
                target->unmap();
            EXPECT_EQ(std::vector<u16>({7, 7, 7}), readIndices(*target, 0, 3));
            EXPECT_EQ(c.expected, readIndices(*target, 3, (u32)c.expected.size()));
            EXPECT_EQ(0xEEEE, readIndices(*target, 3 + (u32)c.expected.size(), 1)[0]) << "nothing beyond the output";
            if (source) {
                EXPECT_FALSE(source->isMapped());
            }
        }
    }
}

TEST(BatchUtils, OverridePrimitiveStreamRefusesWritesPastTheIndexBuffer) {
    CCaptureLogger log;
    // Six indices make two triangles, while the first target has room for five indices. The call
    // returns 0 instead of writing the one triangle that would fit.
    boost::intrusive_ptr<IBuffer> source = indexBuffer({0, 1, 2, 2, 1, 3});
    CPrimitiveStream src(source, 0, 6, 0, 4, EIT_16BIT, EPT_TRIANGLES);
    boost::intrusive_ptr<IBuffer> target = indexBuffer({}, 5); // room for one triangle only
    CPrimitiveStream dst(target, 0, 0, 0, 0, EIT_16BIT, EPT_TRIANGLES);
    EXPECT_EQ(0u, overridePrimitiveStream(src, 0, 2, dst, 0, 0));
    // A source range past its own indices is refused as well, also into a
    // destination kept mapped.
    boost::intrusive_ptr<IBuffer> roomy = indexBuffer({}, 30);
    CPrimitiveStream wide(roomy, 0, 0, 0, 0, EIT_16BIT, EPT_TRIANGLES);
    // Triangles 0 to 4 would need 12 source indices and only 6 exist. The target has room for 30,
    // so the refusal comes from the source range alone.
    EXPECT_EQ(0u, overridePrimitiveStream(src, 0, 4, wide, 0, 0));
    ASSERT_TRUE(roomy->map(EBMA_WRITE));
    EXPECT_EQ(0u, overridePrimitiveStream(src, 0, 4, wide, 0, 0));
    roomy->unmap();
    // The marker is still in place, so the range was refused before anything was written.
    EXPECT_EQ(0xEEEE, readIndices(*roomy, 0, 1)[0]);
    EXPECT_TRUE(log.contains("past the end of the index buffer", ELL_ERROR));
    EXPECT_TRUE(log.contains("past its index buffer", ELL_ERROR));
}

// Two materials allocated from one renderer whose layout covers integers, vectors, matrices, a
// sampler, a colour, bytes and a light. Members are initialised in the order of declaration: the
// engine scope comes first, and the layout and driver exist before the renderer that is built from
// them.
class CopyParameter : public ::testing::Test {
protected:
    CopyParameter()
        : layout({{"i", ESPT_CONSTANT, ESPVT_INT, 1},
                  {"v", ESPT_CONSTANT, ESPVT_FLOAT3, 1},
                  {"m", ESPT_CONSTANT, ESPVT_FLOAT4X4, 3},
                  {"m2", ESPT_CONSTANT, ESPVT_FLOAT4X4, 2},
                  {"t", ESPT_CONSTANT, ESPVT_SAMPLER2D, 1},
                  {"c", ESPT_CONSTANT, ESPVT_COLOR, 1},
                  {"b", ESPT_CONSTANT, ESPVT_UBYTE, 2},
                  {"r", ESPT_CONSTANT, ESPVT_FLOAT2X2, 1},
                  {"l", ESPT_CONSTANT, ESPVT_LIGHT, 1}}),
          renderer(makeParameterRenderer(layout, &driver)), source(CMaterial::allocate(renderer)),
          destination(CMaterial::allocate(renderer)) {}

    // These are parameter ids and follow the order of the layout list above, so an entry added or
    // moved there must be added or moved here too.
    enum { I, V, M, M2, T, C, B, R, L };

    SEngineScope engine;
    CTestMaterialServices driver;
    SParameterLayout layout;
    boost::intrusive_ptr<CMaterialRenderer> renderer;
    boost::intrusive_ptr<CMaterial> source, destination;
};

// The x offset serves as a label: reading the translation back tells which matrix ended up in
// which array element.
core::matrix4 translation(f32 x) {
    core::matrix4 m;
    m.setTranslation(core::vector3df(x, 0, 0));
    return m;
}

TEST_F(CopyParameter, CopiesEachValueTypeAndMarksTheDestination) {
    source->setParameter(I, 0, (s32)7);
    source->setParameter(V, 0, core::vector3df(1, 2, 3));
    source->setParameter(C, 0, SColor(1, 2, 3, 4));
    // Sets the second byte of the two-element array, and the next line the fourth float of the 2x2
    // matrix, so a copy that stopped after the first element or component would be noticed.
    source->setParameterElement(B, 1, 0, (u8)9);
    source->setParameterElement(R, 0, 3, 2.5f);
    // Cleared first, so that a nonzero mask afterwards can only come from the copies.
    destination->getState().parametersDirty = 0;
    for (u16 id : {I, V, C, B, R})
        EXPECT_TRUE(copyParameter(*destination, id, *source, id));
    EXPECT_NE(0, destination->getParametersDirtyMask());

    s32 i = 0;
    core::vector3df v;
    SColor c;
    destination->getParameter(I, 0, i);
    destination->getParameter(V, 0, v);
    destination->getParameter(C, 0, c);
    EXPECT_EQ(7, i);
    EXPECT_EQ(core::vector3df(1, 2, 3), v);
    EXPECT_EQ(SColor(1, 2, 3, 4), c);
    // Types without a whole-element accessor arrive byte for byte.
    const SShaderParameterDef& b = *renderer->getParameterDef(B);
    const SShaderParameterDef& r = *renderer->getParameterDef(R);
    // Both materials share a renderer, so the same offset applies in both blocks. The sizes are
    // two bytes for the byte array and 4 * 4 = 16 for the four floats.
    EXPECT_EQ(0, std::memcmp(source->getParameterBlock() + b.index, destination->getParameterBlock() + b.index, 2));
    EXPECT_EQ(0, std::memcmp(source->getParameterBlock() + r.index, destination->getParameterBlock() + r.index, 16));
}

TEST_F(CopyParameter, MatricesUpToTheSmallerArrayAndSharedReferences) {
    for (u32 k = 0; k < 3; ++k)
        source->setParameter(M, k, translation((f32)k + 1));
    // A leftover value in the second element: it must read 2 after the copy, not 50. The source
    // has three matrices and the destination two, so the third is dropped and the call still
    // succeeds.
    destination->setParameter(M2, 1, translation(50));
    EXPECT_TRUE(copyParameter(*destination, M2, *source, M));
    core::matrix4 m;
    for (u32 k = 0; k < 2; ++k) {
        destination->getParameter(M2, k, m);
        EXPECT_EQ((f32)k + 1, m.getTranslation().X);
    }

    boost::intrusive_ptr<ITexture> texture(new ITexture("t", STextureDesc()));
    boost::intrusive_ptr<CLight> light = CLight::allocate();
    source->setParameter(T, 0, texture);
    source->setParameter(L, 0, light);
    EXPECT_TRUE(copyParameter(*destination, T, *source, T));
    EXPECT_TRUE(copyParameter(*destination, L, *source, L));
    boost::intrusive_ptr<ITexture> gotTexture;
    boost::intrusive_ptr<CLight> gotLight;
    destination->getParameter(T, 0, gotTexture);
    destination->getParameter(L, 0, gotLight);
    // Textures and lights are copied as references, so both materials point to the same object and
    // no clone is made.
    EXPECT_EQ(texture.get(), gotTexture.get());
    EXPECT_EQ(light.get(), gotLight.get());
}

TEST_F(CopyParameter, UnknownIdIsRefusedAndLogged) {
    CCaptureLogger log;
    // The layout defines ids 0 to 8, so 40 is unknown. It is tried once on each side, and each
    // refusal logs one entry.
    EXPECT_FALSE(copyParameter(*destination, 40, *source, I));
    EXPECT_FALSE(copyParameter(*destination, I, *source, 40));
    EXPECT_EQ(2u, log.entries().size());
}

TEST(CopyMaterialParameters, PairsTheBoundParametersByPositionAcrossLayouts) {
    SEngineScope engine;
    CTestMaterialServices driver;
    const SFixedShaders shaders = makeFixedShaders();
    const boost::intrusive_ptr<CMaterialRenderer> from = makeFixedRenderer(&driver, shaders);
    // The same shader fed from a renderer that lists its parameters in
    // another order: position j of the pass still names the same uniform.
    const SParameterLayout reordered({
        {"Offset", ESPT_CONSTANT, ESPVT_FLOAT4, 1},
        {"Shininess", ESPT_SHININESS, ESPVT_FLOAT, 1},
        {"Diffuse", ESPT_DIFFUSE_COLOR, ESPVT_COLORF, 1},
        {"Texture", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1},
        {"TextureMatrix", ESPT_TEXTURE_MATRIX, ESPVT_FLOAT4X4, 1},
    });
    // Entry j is the parameter id that feeds position j of the pass: position 0 takes id 3, the
    // texture, position 1 takes id 2, the diffuse colour, and position 4 takes id 0, the offset.
    // The last entry also has number 0, but the global bit marks it as a global parameter rather
    // than the material's own.
    const std::vector<u16> ids = {3, 2, 1, 4, 0, (u16)(0 | GlobalParameterBit)};
    const boost::intrusive_ptr<CMaterialRenderer> to =
        makeRenderer("Reordered", reordered, {{"Single", {{shaders.first, detail::renderpass::SRenderState(), ids}}}},
                     &driver);
    const boost::intrusive_ptr<CMaterial> source = CMaterial::allocate(from);
    const boost::intrusive_ptr<CMaterial> destination = CMaterial::allocate(to);
    boost::intrusive_ptr<ITexture> texture(new ITexture("t", STextureDesc()));
    source->setParameter(FixedRenderer::Texture, 0, texture);
    source->setParameter(FixedRenderer::Diffuse, 0, SColorf(0.5f, 0.25f, 1.0f, 1.0f));
    source->setParameter(FixedRenderer::Shininess, 0, 8.0f);
    source->setParameter(FixedRenderer::Offset, 0, core::vector4df(1, 2, 3, 4));

    quarn::core::copyMaterialParameters(*destination, *source);
    boost::intrusive_ptr<ITexture> gotTexture;
    SColorf diffuse;
    f32 shininess = 0;
    core::vector4df offset;
    // The destination is read by its own ids, which are positions in the reordered list, while the
    // source was filled through the FixedRenderer ids.
    EXPECT_TRUE(destination->getParameter(3, 0, gotTexture));
    EXPECT_TRUE(destination->getParameter(2, 0, diffuse));
    EXPECT_TRUE(destination->getParameter(1, 0, shininess));
    EXPECT_TRUE(destination->getParameter(0, 0, offset));
    EXPECT_EQ(texture, gotTexture);
    EXPECT_EQ(0.25f, diffuse.g);
    EXPECT_EQ(8.0f, shininess);
    EXPECT_EQ(core::vector4df(1, 2, 3, 4), offset);
}

} // namespace
