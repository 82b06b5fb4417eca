// The quad and point-sprite batches on the recording driver: their vertex
// layouts, the indices and vertices of one draw per flush, growth, the
// texture switch that flushes, clipping, and the flush that keeps 16-bit
// indices from wrapping.
#include "Interface/CBufferContainerPointSprites.h"
#include "Interface/CBufferContainerQuads.h"

#include "support/MaterialFixtures.h"
#include "support/RendererMaker.h"
#include "support/video/SDriverHolder.h"

#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/image/STextureDesc.h"
#include "quarn/video/texture/CTextureManager.h"
#include "quarn/video/shader/EMaterialType.h"
#include "quarn/video/shader/IShaderManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::video;

namespace {

typedef core::rect<s32> TRect;
typedef std::vector<u16> Indices;

// The built-in renderers the batches ask for: the two untextured ones
// without parameters, the two textured ones with their texture.
u16 buildBatchMaterials(void*, IVideoDriver* driver, const char* effectName) {
    // The null pointer only selects, by its type, the overload that lists the material names.
    const char* const* names = getStringsInternal((const E_MATERIAL_TYPE*)0);
    const std::string name(effectName);
    const bool textured = name == names[EMT_UNLIT_TEXTURED_BLEND] || name == names[EMT_UNLIT_TEXTURED_BLEND_NO_DEPTH];
    if (!textured && name != names[EMT_UNLIT_NON_TEXTURED_NO_DEPTH] &&
        name != names[EMT_UNLIT_NON_TEXTURED_BLEND_NO_DEPTH])
        return CMaterialRendererManager::InvalidId;
    IShaderManager* shaders = driver->getShaderManager();
    // Only the textured pair declares uTexture0; textureOf finds a material's texture through that
    // parameter and gets none from the other two.
    boost::intrusive_ptr<IShader> shader(
        textured ? new kvtest::CFixedShader(shaders->getNextId(), effectName,
                                            {{"uTexture0", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1}})
                 : new kvtest::CFixedShader(shaders->getNextId(), effectName, {}));
    shaders->insert(effectName, shader);
    return kvtest::makeRendererThroughProtocol(*driver->getMaterialRendererManager(), effectName, {},
                                               {{"Main", {{shader, detail::renderpass::SRenderState(), {}}}}});
}

// Answers "none" for a missing material or renderer, so a comparison fails with a readable name
// instead of reading through null.
std::string rendererOf(const CMaterial* material) {
    return material && material->getMaterialRenderer() ? material->getMaterialRenderer()->getName() : "none";
}

std::string typeName(E_MATERIAL_TYPE type) {
    return getStringsInternal((const E_MATERIAL_TYPE*)0)[type];
}

// Null when there is no material, no renderer or no texture parameter, 0xFFFF being the id of a
// parameter that was not found.
boost::intrusive_ptr<ITexture> textureOf(const CMaterial* material) {
    boost::intrusive_ptr<ITexture> texture;
    if (material && material->getMaterialRenderer()) {
        const u16 id = material->getMaterialRenderer()->getParameterID(ESPT_TEXTURE, 0);
        if (id != 0xFFFF)
            material->getParameter(id, 0, texture);
    }
    return texture;
}

// The driver records each draw for the whole test and the tests do not clear the record, so
// draws()[1] is the second draw since the test began. Batches are locals of the test body and are
// gone before the driver.
class BufferContainer : public ::testing::Test {
protected:
    BufferContainer() {
        m_driver->getMaterialRendererManager()->setEffectBuilder(&buildBatchMaterials, 0);
        // Lets the 64 x 32 and 100 x 100 textures stand as they are, since the expected
        // coordinates rest on their exact sizes.
        m_driver->setFeature(EVDF_TEXTURE_NSQUARE, true);
        m_driver->setFeature(EVDF_TEXTURE_NPOT, true);
    }
    // Runs before m_driver is destroyed and leaves the driver holding no material.
    ~BufferContainer() override { m_driver->setMaterial(boost::intrusive_ptr<CMaterial>(), IVideoDriver::NO_TECHNIQUE); }

    boost::intrusive_ptr<ITexture> texture(const char* name, int w, int h) {
        STextureDesc desc;
        desc.width = w;
        desc.height = h;
        return m_driver->getTextureManager()->addTexture(name, desc, false);
    }
    // Refers to the driver's own list: an element taken from it should not be used after a further
    // draw, which can move the storage.
    const std::vector<CRecordingDriver::SDraw>& draws() const { return m_driver->getDraws(); }

    SDriverHolder<> m_driver;
};

// Holds each batch's buffers and streams against a table. Row i of cases, batches and materials
// belongs to the same batch, so the three orders must match.
TEST_F(BufferContainer, EachBatchLaysItsAttributesOutAsItsVerticesAreWritten) {
    struct SStream {
        u32 attribute, offset, valueType, components;
    };
    struct SCase {
        const char* what;
        u32 mask;
        int bytesPerVertex;
        // The two sizes differ for untextured quads: storage is reckoned at 24 bytes a vertex,
        // while the vertices stand 16 apart, 12 bytes of position and 4 of colour.
        u32 stride;
        std::vector<SStream> streams;
    };
    // Each offset follows from the sizes before it: three position floats end at 12, two texture
    // floats at 20, four colour bytes at 24 and the point size at 28.
    const SCase cases[] = {
        {"untextured quads", 0x40000, 24, 16, {{EVA_POSITION, 0, EVAVT_FLOAT, 3}, {EVA_COLOR0, 12, EVAVT_UBYTE, 4}}},
        {"rectangle batch",
         0x40002,
         24,
         24,
         {{EVA_POSITION, 0, EVAVT_FLOAT, 3}, {EVA_TEXCOORD0, 12, EVAVT_FLOAT, 2}, {EVA_COLOR0, 20, EVAVT_UBYTE, 4}}},
        {"point sprites",
         0xC0002,
         28,
         28,
         {{EVA_POSITION, 0, EVAVT_FLOAT, 3},
          {EVA_TEXCOORD0, 12, EVAVT_FLOAT, 2},
          {EVA_COLOR0, 20, EVAVT_UBYTE, 4},
          {EVA_COLOR1, 24, EVAVT_FLOAT, 1}}},
    };
    CBufferContainerQuads untextured(m_driver.get()), rectangles(m_driver.get());
    CBufferContainerPointSprites points(m_driver.get());
    untextured.InitNode(boost::intrusive_ptr<ITexture>());
    // Starts with the same untextured material but with room for texture coordinates, so that a
    // later texture needs no new layout.
    rectangles.InitBatchNode();
    points.InitNode(boost::intrusive_ptr<ITexture>());
    const CBufferContainer* batches[] = {&untextured, &rectangles, &points};
    const E_MATERIAL_TYPE materials[] = {EMT_UNLIT_NON_TEXTURED_BLEND_NO_DEPTH, EMT_UNLIT_NON_TEXTURED_BLEND_NO_DEPTH,
                                         EMT_UNLIT_NON_TEXTURED_NO_DEPTH};
    for (int i = 0; i < 3; ++i) {
        const SCase& c = cases[i];
        const CBufferContainer& b = *batches[i];
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.mask, b.GetAttributeMask());
        EXPECT_EQ(c.bytesPerVertex, b.GetBytesPerVertex());
        EXPECT_EQ(200, b.GetVertexCapacity());
        EXPECT_EQ(200, b.GetIndexCapacity());
        ASSERT_TRUE(b.GetVertexBuffer() && b.GetIndexBuffer() && b.GetStreams());
        // 200 vertices take 4800 bytes at 24 each, or 5600 for points at 28; 200 indices of two
        // bytes take 400.
        EXPECT_EQ(200u * u32(c.bytesPerVertex), b.GetVertexBuffer()->getSize());
        EXPECT_EQ(400u, b.GetIndexBuffer()->getSize());
        EXPECT_EQ(200u, b.GetStreams()->getVertexCount());
        EXPECT_EQ(rendererOf(b.getMaterial(0).get()), typeName(materials[i]));
        for (const SStream& s : c.streams) {
            const SVertexStream* stream = b.GetStreams()->getStream(s.attribute);
            // getStream answers end() for an attribute that is missing, so the test must stop
            // before reading through it.
            ASSERT_NE(stream, b.GetStreams()->end()) << s.attribute;
            EXPECT_EQ(b.GetVertexBuffer(), stream->getBuffer()) << s.attribute;
            EXPECT_EQ(s.offset, stream->getOffset()) << s.attribute;
            EXPECT_EQ(s.valueType, stream->getValueType()) << s.attribute;
            EXPECT_EQ(s.components, stream->getComponentCount()) << s.attribute;
            EXPECT_EQ(c.stride, stream->getStride()) << s.attribute;
        }
    }
    // Only the point batch draws with attribute maps of its own.
    EXPECT_FALSE(rectangles.GetAttributeMap());
    EXPECT_TRUE(points.GetAttributeMap());

    // A textured start makes no buffers: the owner sizes them.
    CBufferContainerQuads textured(m_driver.get());
    textured.InitNode(texture("t.tga", 8, 8));
    EXPECT_EQ(0x40002u, textured.GetAttributeMask());
    EXPECT_FALSE(textured.GetVertexBuffer());
    EXPECT_EQ(rendererOf(textured.getMaterial(3).get()), typeName(EMT_UNLIT_TEXTURED_BLEND));
    EXPECT_EQ(textureOf(textured.getMaterial(0).get())->getName(), "t.tga");
}

// Runs the same two quads through both layouts and expects one draw from each, alike but for the
// texture coordinates.
TEST_F(BufferContainer, QuadsCoverTheirCornersAndDrawInOneCall) {
    // Untextured and textured quads, at the same corners.
    CBufferContainerQuads untextured(m_driver.get()), textured(m_driver.get());
    untextured.InitNode(boost::intrusive_ptr<ITexture>());
    textured.InitBatchNode();
    const SColor red(255, 0, 0, 255), green(0, 255, 0, 128);
    for (CBufferContainerQuads* b : {&untextured, &textured}) {
        // Upper-left corner, then width 30 and height 40, so x runs from 10 to 40 and y from 20 to
        // 60. The 7 is dropped: the quad comes out at z 0.
        b->AddQuad2D(core::vector3df(10, 20, 7), red, 30, 40, 0.25f, 0.75f);
        b->AddQuad2D(core::vector3df(100, 0, 0), green, 5, 6, 0.f, 0.f);
        // Adding leaves the buffers mapped until render(), which draws, unmaps them and sets both
        // counts back to zero.
        EXPECT_TRUE(b->IsMapped());
        EXPECT_EQ(8, b->GetVertexCount());
        EXPECT_EQ(12, b->GetIndexCount());
        b->render();
        EXPECT_FALSE(b->IsMapped());
        EXPECT_EQ(0, b->GetVertexCount());
        EXPECT_EQ(0, b->GetIndexCount());
    }
    ASSERT_EQ(2u, draws().size());
    // Corners go upper-left, lower-left, lower-right, upper-right.
    const std::vector<core::vector3df> corners = {{10, 20, 0},  {10, 60, 0},  {40, 60, 0},  {40, 20, 0},
                                                  {100, 0, 0}, {100, 6, 0}, {105, 6, 0}, {105, 0, 0}};
    const std::vector<SColor> colours = {red, red, red, red, green, green, green, green};
    for (const CRecordingDriver::SDraw& d : draws()) {
        EXPECT_EQ(EPT_TRIANGLES, d.primitiveType);
        EXPECT_EQ(u32(EIT_16BIT), d.indexType);
        EXPECT_EQ(12u, d.indexCount);
        EXPECT_EQ(0u, d.vertexStart);
        EXPECT_EQ(8u, d.vertexEnd);
        // The second quad repeats the pattern 0, 1, 2, 0, 2, 3 with 4 added, the number of
        // vertices before it.
        EXPECT_EQ(Indices({0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}), d.indices);
        EXPECT_EQ(corners, d.positions);
        EXPECT_EQ(colours, d.colors);
    }
    EXPECT_TRUE(draws()[0].texCoords.empty());
    ASSERT_EQ(8u, draws()[1].texCoords.size());
    EXPECT_EQ(core::vector2df(0.25f, 0.75f), draws()[1].texCoords[3]);
    EXPECT_EQ(rendererOf(draws()[0].material), typeName(EMT_UNLIT_NON_TEXTURED_BLEND_NO_DEPTH));

    // Nothing pending draws nothing.
    untextured.render();
    EXPECT_EQ(2u, draws().size());
}

// Vertices and indices grow separately, each to what is needed plus a quarter of the old capacity,
// rounded down.
TEST_F(BufferContainer, StorageGrowsByAQuarterAndKeepsWhatWasWritten) {
    CBufferContainerQuads quads(m_driver.get());
    quads.InitNode(boost::intrusive_ptr<ITexture>());
    const SColor white(255, 255, 255, 255);
    // 51 quads are the fewest that make the vertices grow once; the indices have grown twice by
    // then.
    for (int q = 0; q < 51; ++q) {
        quads.AddQuad2D(core::vector3df(f32(q), 0, 0), white, 1, 1, 0, 0);
        // 200 indices hold 33 quads; the 34th needs 204 and gets 50 more,
        // the 43rd 258 and 63 more.
        EXPECT_EQ(q < 33 ? 200 : q < 42 ? 254 : 321, quads.GetIndexCapacity()) << q;
        // 200 vertices hold 50 quads; the 51st needs 204 and gets 50 more.
        EXPECT_EQ(q < 50 ? 200 : 254, quads.GetVertexCapacity()) << q;
    }
    EXPECT_EQ(254u * 24u, quads.GetVertexBuffer()->getSize());
    EXPECT_EQ(321u * 2u, quads.GetIndexBuffer()->getSize());
    EXPECT_EQ(254u, quads.GetStreams()->getVertexCount());
    quads.render();
    ASSERT_EQ(1u, draws().size());
    const CRecordingDriver::SDraw& d = draws()[0];
    ASSERT_EQ(204u, d.positions.size());
    ASSERT_EQ(306u, d.indices.size());
    // The first quads, written before both growths, are whole.
    EXPECT_EQ(core::vector3df(0, 0, 0), d.positions[0]);
    // Position 6 is the lower-right corner of quad 1, (1 + 1, 0 + 1); position 203 is the
    // upper-right corner of quad 50.
    EXPECT_EQ(core::vector3df(2, 1, 0), d.positions[6]);
    EXPECT_EQ(core::vector3df(51, 0, 0), d.positions[203]);
    EXPECT_EQ(Indices({200, 201, 202, 200, 202, 203}), Indices(d.indices.end() - 6, d.indices.end()));
    // Index 8 belongs to quad 1, entry 2: 4 * 1 + 2 = 6. Stopping at the first mismatch keeps a
    // shifted list from being reported entry by entry.
    for (size_t i = 0; i < d.indices.size(); ++i)
        ASSERT_EQ(u16(4 * (i / 6) + Indices({0, 1, 2, 0, 2, 3})[i % 6]), d.indices[i]) << i;

    // A new batch reuses the grown storage; CleanBuffers gives it back.
    quads.AddQuad2D(core::vector3df(0, 0, 0), white, 1, 1, 0, 0);
    EXPECT_EQ(254, quads.GetVertexCapacity());
    // The quad just added is still pending and loses its storage: mapping, vertex count, capacity
    // and mask go back to their empty values.
    quads.CleanBuffers();
    EXPECT_FALSE(quads.GetVertexBuffer());
    EXPECT_FALSE(quads.IsMapped());
    EXPECT_EQ(0, quads.GetVertexCapacity());
    EXPECT_EQ(0, quads.GetVertexCount());
    EXPECT_EQ(0u, quads.GetAttributeMask());
}

// The batch has one texture at a time, so set2DTexture must draw the pending quads before it
// changes the texture, and must not draw when the texture stays the same.
TEST_F(BufferContainer, ATextureSwitchDrawsWhatIsPendingWithTheOldTexture) {
    CBufferContainerQuads batch(m_driver.get());
    batch.InitBatchNode();
    const boost::intrusive_ptr<ITexture> a = texture("a.tga", 64, 32), b = texture("b.tga", 16, 16);
    const SColor c[4] = {SColor(1, 0, 0, 255), SColor(2, 0, 0, 255), SColor(3, 0, 0, 255), SColor(4, 0, 0, 255)};
    // Holds the material so that its address can be compared with the one recorded in the draw.
    const boost::intrusive_ptr<CMaterial> plain = batch.getMaterial(0);

    batch.add2DRectangle(TRect(0, 0, 10, 10), TRect(0, 0, 0, 0), c, nullptr);
    // The same (no) texture: nothing drawn, the material kept.
    EXPECT_EQ(plain, batch.set2DTexture(boost::intrusive_ptr<ITexture>()));
    EXPECT_TRUE(draws().empty());

    const boost::intrusive_ptr<CMaterial> textured = batch.set2DTexture(a);
    ASSERT_EQ(1u, draws().size());
    // The draw went out under the old material, although the call has already returned the new
    // one.
    EXPECT_EQ(plain.get(), draws()[0].material);
    EXPECT_EQ(std::vector<SColor>(c, c + 4), draws()[0].colors);
    EXPECT_EQ(rendererOf(textured.get()), typeName(EMT_UNLIT_TEXTURED_BLEND_NO_DEPTH));
    EXPECT_EQ(a, textureOf(textured.get()));
    EXPECT_FLOAT_EQ(1.f / 64, batch.GetInverseTextureWidth());
    EXPECT_FLOAT_EQ(1.f / 32, batch.GetInverseTextureHeight());

    // Texels to texture coordinates: upper-left, lower-left, lower-right, upper-right.
    batch.add2DRectangle(TRect(20, 30, 52, 46), TRect(16, 8, 48, 24), c, nullptr);
    EXPECT_EQ(textured, batch.set2DTexture(a));
    EXPECT_EQ(1u, draws().size());
    // Another texture: the pending quad drawn with a, the same material now over b.
    EXPECT_EQ(textured, batch.set2DTexture(b));
    ASSERT_EQ(2u, draws().size());
    const CRecordingDriver::SDraw& d = draws()[1];
    // The recorded material is the same object for a and b, so the texture coordinates tell which
    // texture's size was used.
    EXPECT_EQ(textured.get(), d.material);
    // Worked out with a's 64 x 32: 16 / 64 and 8 / 32 give 0.25, 48 / 64 and 24 / 32 give 0.75.
    // With b's 16 x 16 the first corner would be (1, 0.5).
    const std::vector<core::vector2df> uv = {{0.25f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f}, {0.75f, 0.25f}};
    EXPECT_EQ(uv, d.texCoords);
    const std::vector<core::vector3df> corners = {{20, 30, 0}, {20, 46, 0}, {52, 46, 0}, {52, 30, 0}};
    EXPECT_EQ(corners, d.positions);
    EXPECT_EQ(b, textureOf(textured.get()));

    // Back to no texture: the untextured material again, nothing to draw.
    const boost::intrusive_ptr<CMaterial> untextured = batch.set2DTexture(boost::intrusive_ptr<ITexture>());
    EXPECT_EQ(rendererOf(untextured.get()), typeName(EMT_UNLIT_NON_TEXTURED_BLEND_NO_DEPTH));
    EXPECT_EQ(2u, draws().size());
}

TEST_F(BufferContainer, ClippedRectanglesKeepTheirTexelsAndOutsideOnesAreDropped) {
    CBufferContainerQuads batch(m_driver.get());
    batch.InitBatchNode();
    batch.set2DTexture(texture("a.tga", 100, 100));
    const TRect clip(0, 0, 50, 50);
    // Wholly outside the clip: nothing at all.
    batch.add2DRectangle(TRect(60, 0, 80, 20), TRect(0, 0, 20, 20), nullptr, &clip);
    EXPECT_EQ(0, batch.GetVertexCount());
    EXPECT_EQ(0, batch.GetIndexCount());
    // Half cut on the right: half the texels, and white corners by default.
    batch.add2DRectangle(TRect(40, 0, 60, 20), TRect(0, 0, 20, 20), nullptr, &clip);
    batch.render();
    ASSERT_EQ(1u, draws().size());
    const std::vector<core::vector3df> corners = {{40, 0, 0}, {40, 20, 0}, {50, 20, 0}, {50, 0, 0}};
    EXPECT_EQ(corners, draws()[0].positions);
    // The clip keeps 10 of 20 columns, so the source ends at texel 10 of 100, u = 0.1; the height
    // is uncut and ends at texel 20 of 100, v = 0.2.
    EXPECT_FLOAT_EQ(0.1f, draws()[0].texCoords[2].X);
    EXPECT_FLOAT_EQ(0.2f, draws()[0].texCoords[2].Y);
    EXPECT_EQ(std::vector<SColor>(4, SColor(255, 255, 255, 255)), draws()[0].colors);

    // Without a texture only the target is cut; one outside shrinks to a
    // line on the clip's edge, texture coordinate (0, 0).
    batch.set2DTexture(boost::intrusive_ptr<ITexture>());
    batch.add2DRectangle(TRect(-10, 40, 20, 70), TRect(5, 5, 9, 9), nullptr, &clip);
    // Both x edges are pulled to 50, which leaves a quad of no width that still takes four
    // vertices.
    batch.add2DRectangle(TRect(60, 0, 80, 20), TRect(0, 0, 0, 0), nullptr, &clip);
    batch.render();
    ASSERT_EQ(2u, draws().size());
    const std::vector<core::vector3df> cut = {{0, 40, 0},  {0, 50, 0},  {20, 50, 0}, {20, 40, 0},
                                              {50, 0, 0}, {50, 20, 0}, {50, 20, 0}, {50, 0, 0}};
    EXPECT_EQ(cut, draws()[1].positions);
    EXPECT_EQ(core::vector2df(0, 0), draws()[1].texCoords[2]);
}

TEST_F(BufferContainer, ABatchPastTheReachOfSixteenBitIndicesDrawsInTwoCalls) {
    CBufferContainerQuads quads(m_driver.get());
    quads.InitNode(boost::intrusive_ptr<ITexture>());
    const SColor white(255, 255, 255, 255);
    // Index 65535 is the largest that fits, so 65536 vertices, or 16384 quads, go into one draw.
    // One more quad would need index 65536, which wraps to 0 in 16 bits and would point at the
    // first quad.
    const int quadsInReach = CBufferContainer::MAX_VERTICES / 4;
    for (int q = 0; q <= quadsInReach; ++q)
        quads.AddQuad2D(core::vector3df(f32(q % 100), 0, 0), white, 1, 1, 0, 0);
    quads.render();
    ASSERT_EQ(2u, draws().size());
    EXPECT_EQ(u32(CBufferContainer::MAX_VERTICES), draws()[0].vertexEnd);
    EXPECT_EQ(65535, draws()[0].indices.back());
    EXPECT_EQ(4u, draws()[1].vertexEnd);
    // The second draw numbers its vertices from 0 again; its single quad is number 16384 and
    // stands at x = 84.
    EXPECT_EQ(Indices({0, 1, 2, 0, 2, 3}), draws()[1].indices);
    EXPECT_EQ(core::vector3df(f32(quadsInReach % 100), 0, 0), draws()[1].positions[0]);
}

TEST_F(BufferContainer, PointsAreOneVertexEachDrawnAsAPointList) {
    CBufferContainerPointSprites points(m_driver.get());
    points.InitNode(boost::intrusive_ptr<ITexture>());
    const SColor red(255, 0, 0, 255), blue(0, 0, 255, 100);
    // Unlike a quad, a point keeps its z.
    points.AddPoint(core::vector3df(1, 2, 3), red, 4.f, 0.5f, 0.25f);
    points.AddPoint(core::vector3df(-5, 6, 7), blue, 9.5f, 1.f, 0.f);
    EXPECT_EQ(2, points.GetVertexCount());
    EXPECT_EQ(2, points.GetIndexCount());
    // The size, one float after the colour, as a shader's Color1 reads it.
    const u8* data = static_cast<const u8*>(points.GetVertexBuffer()->getData());
    float size = 0.f;
    // The second vertex starts at byte 28 and its size at 24 within it, so the float is read from
    // byte 52. memcpy avoids reading a float through a byte pointer.
    std::memcpy(&size, data + 28 + 24, sizeof(size));
    EXPECT_FLOAT_EQ(9.5f, size);
    points.render();
    ASSERT_EQ(1u, draws().size());
    const CRecordingDriver::SDraw& d = draws()[0];
    EXPECT_EQ(EPT_POINTS, d.primitiveType);
    EXPECT_EQ(2u, d.primitiveCount);
    EXPECT_EQ(Indices({0, 1}), d.indices);
    EXPECT_EQ(std::vector<core::vector3df>({{1, 2, 3}, {-5, 6, 7}}), d.positions);
    EXPECT_EQ(std::vector<SColor>({red, blue}), d.colors);
    EXPECT_EQ(core::vector2df(0.5f, 0.25f), d.texCoords[0]);
    EXPECT_EQ(rendererOf(d.material), typeName(EMT_UNLIT_NON_TEXTURED_NO_DEPTH));

    // The 201st point grows the storage by a quarter.
    for (int i = 0; i < 201; ++i)
        points.AddPoint(core::vector3df(f32(i), 0, 0), red, 1.f, 0, 0);
    // 201 needed plus a quarter of 200 makes 251, for vertices and indices alike, as a point takes
    // one of each.
    EXPECT_EQ(251, points.GetVertexCapacity());
    EXPECT_EQ(251, points.GetIndexCapacity());
    points.render();
    ASSERT_EQ(2u, draws().size());
    EXPECT_EQ(200, draws()[1].indices[200]);
    EXPECT_EQ(core::vector3df(200, 0, 0), draws()[1].positions[200]);

    // A textured start waits for its owner's buffers.
    CBufferContainerPointSprites textured(m_driver.get());
    textured.InitNode(texture("spark.tga", 4, 4));
    EXPECT_FALSE(textured.GetVertexBuffer());
    EXPECT_EQ(0xC0002u, textured.GetAttributeMask());
    EXPECT_EQ(rendererOf(textured.getMaterial(0).get()), typeName(EMT_UNLIT_TEXTURED_BLEND));
    // Without buffers a point is ignored, not kept for later: the count stays 0, and after
    // InitBuffer only the new point is there.
    textured.AddPoint(core::vector3df(0, 0, 0), red, 1.f, 0, 0);
    EXPECT_EQ(0, textured.GetVertexCount());
    textured.InitBuffer(10, 10, CBufferContainerPointSprites::POINT_MASK);
    textured.AddPoint(core::vector3df(0, 0, 0), red, 1.f, 0, 0);
    EXPECT_EQ(1, textured.GetVertexCount());
    EXPECT_TRUE(textured.GetAttributeMap());
}

} // namespace
