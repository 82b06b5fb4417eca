/*
 * Checks the small drawing helpers of a driver that records what reaches its draw call. A helper
 * such as draw3DLine is called, and the test then reads the recorded draw: primitive type, index
 * and vertex counts, positions and colours. Two further groups do without recorded draws: the
 * static clip function, which edits the rectangles and colours passed to it, and createTexture,
 * whose refusals are read from the captured log. The features a texture case depends on are set
 * before the texture is asked for.
 */
#include "support/video/SDriverHolder.h"

#include "support/CCaptureLogger.h"

#include <gtest/gtest.h>

#include <vector>

namespace quarn {
namespace video {
namespace {

typedef CRecordingDriver::SDraw SDraw;
const SColor Red(255, 0, 0, 255);

TEST(ImmediateDraw, LineIsTwoUnindexedVertices) {
    SDriverHolder<> driver;
    driver->draw3DLine(core::vector3df(1, 2, 3), core::vector3df(4, 5, 6), Red);
    // With zero counts the null arrays must not be read and no draw may be recorded; the ASSERT
    // below still expects just the line.
    driver->draw2DLines(0, 0, 0, 0, 0); // nothing to draw
    ASSERT_EQ(1u, driver->getDraws().size());
    const SDraw& d = driver->getDraws()[0];
    EXPECT_EQ(EPT_LINES, d.primitiveType);
    EXPECT_FALSE(d.indexed);
    // 0xFF is what stands in the index type of a draw without indices. indexCount is filled all
    // the same and then gives the number of vertices drawn.
    EXPECT_EQ(0xFFu, d.indexType);
    EXPECT_EQ(2u, d.indexCount);
    EXPECT_EQ(0u, d.vertexStart);
    // The end is exclusive: vertices 0 and 1 give the range 0 to 2.
    EXPECT_EQ(2u, d.vertexEnd);
    const std::vector<core::vector3df> positions = {core::vector3df(1, 2, 3), core::vector3df(4, 5, 6)};
    EXPECT_EQ(positions, d.positions);
    EXPECT_EQ(std::vector<SColor>(2, Red), d.colors);
}

TEST(ImmediateDraw, TriangleOutlineAndBoxAreIndexedLineLists) {
    SDriverHolder<> driver;
    driver->draw3DTriangle(core::triangle3df(core::vector3df(0, 0, 0), core::vector3df(1, 0, 0), core::vector3df(0, 1, 0)),
                           Red);
    driver->draw3DBox(core::aabbox3df(-1, -2, -3, 1, 2, 3), Red);
    ASSERT_EQ(2u, driver->getDraws().size());
    // A line list takes two indices per edge: 3 edges make 6 for the triangle, 12 edges make 24
    // for the box, whose 8 corners are shared between edges.
    struct SCase {
        u32 vertices;
        u32 indices;
    } expected[] = {{3, 6}, {8, 24}};
    for (u32 i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const SDraw& d = driver->getDraws()[i];
        EXPECT_EQ(EPT_LINES, d.primitiveType);
        EXPECT_TRUE(d.indexed);
        EXPECT_EQ((u32)EIT_16BIT, d.indexType);
        EXPECT_EQ(expected[i].vertices, d.vertexEnd);
        EXPECT_EQ(expected[i].vertices, d.streamVertexCount);
        EXPECT_EQ(expected[i].indices, d.indexCount);
        EXPECT_EQ(expected[i].indices, d.indices.size());
    }
    const std::vector<u16> outline = {0, 1, 1, 2, 2, 0};
    EXPECT_EQ(outline, driver->getDraws()[0].indices);

    // Corner k: x from bit 2, y from bit 0, z from bit 1.
    const SDraw& box = driver->getDraws()[1];
    ASSERT_EQ(8u, box.positions.size());
    EXPECT_EQ(core::vector3df(-1, -2, -3), box.positions[0]);
    EXPECT_EQ(core::vector3df(-1, 2, -3), box.positions[1]);
    EXPECT_EQ(core::vector3df(-1, -2, 3), box.positions[2]);
    EXPECT_EQ(core::vector3df(1, -2, -3), box.positions[4]);
    EXPECT_EQ(core::vector3df(1, 2, 3), box.positions[7]);
    // Every edge joins corners that differ in exactly one coordinate.
    for (u32 e = 0; e < 12; ++e) {
        const u16 a = box.indices[2 * e], b = box.indices[2 * e + 1];
        // Corner numbers hold one coordinate per bit, so an edge flips a single bit. 0-4 gives 4
        // and passes as an edge along x; 0-3 gives 3, a face diagonal, and fails.
        const u32 diff = a ^ b;
        EXPECT_TRUE(diff == 1 || diff == 2 || diff == 4) << a << "-" << b;
    }
}

TEST(ImmediateDraw, TwoDLinesAreFlattenedToZ0) {
    SDriverHolder<> driver;
    const core::position2di square[4] = {core::position2di(0, 0), core::position2di(10, 0), core::position2di(10, 10),
                                         core::position2di(0, 10)};
    const u16 indices[8] = {0, 1, 1, 2, 2, 3, 3, 0};
    const SColor colors[4] = {Red, Red, Red, Red};
    // The last two arguments are 4 vertices and 4 lines, hence the 8 indices expected below.
    driver->draw2DLines(square, indices, colors, 4, 4);
    ASSERT_EQ(1u, driver->getDraws().size());
    const SDraw& d = driver->getDraws()[0];
    EXPECT_EQ(0u, d.vertexStart);
    EXPECT_EQ(4u, d.vertexEnd);
    EXPECT_EQ(8u, d.indexCount);
    ASSERT_EQ(4u, d.positions.size());
    EXPECT_EQ(core::vector3df(10, 10, 0), d.positions[2]);
}

TEST(ImmediateDraw, FullScreenQuadUsesIdentityTransformsAndRestoresThem) {
    // Checks the transforms at the moment of the draw.
    class CTransformCheck : public CRecordingDriver {
    public:
        // Reads the transforms before handing on to the recording, since the quad puts the
        // caller's matrices back once its draw is done.
        u32 drawImpl(const CVertexStreams& s, const CPrimitiveStream& p, CDriverBinding** b) override {
            identityAtDraw = getTransform(ETS_VIEW).getDefinitelyIdentityMatrix() &&
                             getTransform(ETS_WORLD).getDefinitelyIdentityMatrix() &&
                             getTransform(ETS_PROJECTION).getDefinitelyIdentityMatrix();
            return CRecordingDriver::drawImpl(s, p, b);
        }
        bool identityAtDraw = false;
    };
    SEngineRun engine;
    // Held by a bare pointer and not by SDriverHolder, so the test has to drop it itself at the
    // end.
    CTransformCheck* driver = new CTransformCheck();
    core::matrix4 view, world, projection;
    // Each matrix is changed in a different element, so a restore that mixed up two of them would
    // fail the comparisons below.
    view[12] = 5;
    world[13] = 6;
    projection[0] = 0.5f;
    driver->setTransform(ETS_VIEW, view);
    driver->setTransform(ETS_WORLD, world);
    driver->setTransform(ETS_PROJECTION, projection);
    // The red values 1 to 4 number the corners, which ties each colour to its position in the
    // recorded order.
    const SColor corners[4] = {SColor(1, 0, 0, 255), SColor(2, 0, 0, 255), SColor(3, 0, 0, 255), SColor(4, 0, 0, 255)};
    driver->drawFullScreenQuad(corners);
    ASSERT_EQ(1u, driver->getDraws().size());
    const SDraw& d = driver->getDraws()[0];
    EXPECT_TRUE(driver->identityAtDraw);
    EXPECT_EQ(EPT_TRIANGLE_STRIP, d.primitiveType);
    EXPECT_EQ(4u, d.indexCount);
    // The strip order is left bottom, left top, right bottom, right top in a y-up view, so its two
    // triangles share the diagonal between the second and third vertex and fill the whole -1 to 1
    // range.
    const std::vector<core::vector3df> positions = {core::vector3df(-1, -1, 0), core::vector3df(-1, 1, 0),
                                                    core::vector3df(1, -1, 0), core::vector3df(1, 1, 0)};
    EXPECT_EQ(positions, d.positions);
    EXPECT_EQ(std::vector<SColor>(corners, corners + 4), d.colors);
    EXPECT_EQ(view, driver->getTransform(ETS_VIEW));
    EXPECT_EQ(world, driver->getTransform(ETS_WORLD));
    EXPECT_EQ(projection, driver->getTransform(ETS_PROJECTION));
    driver->drop();
}

TEST(ImmediateDraw, ResourcesComeBackAfterClearing) {
    SDriverHolder<> driver;
    EXPECT_TRUE(driver->hasImplementationDependentData());
    // Set before the clearing so that the check after the new init shows the option survived it.
    driver->setFeature(EVDF_FORCE_COMMIT_TEXTURE, true);
    driver->clearImplementationDependentData();
    EXPECT_FALSE(driver->hasImplementationDependentData());
    driver->initImplementationDependentData();
    EXPECT_TRUE(driver->getOption(IVideoDriver::EO_FORCE_COMMIT_TEXTURE));
    // A recorded draw shows that what the line helper needs was made again, and not just the flag.
    driver->draw3DLine(core::vector3df(0, 0, 0), core::vector3df(0, 0, 1), Red);
    EXPECT_EQ(1u, driver->getDraws().size());
}

// Colours: upper-left, lower-left, lower-right, upper-right.
TEST(ClipRectangle, InsideOutsideAndInterpolation) {
    const SColor white(255, 255, 255, 255), black(0, 0, 0, 255);
    {
        core::rect<s32> dst(10, 10, 20, 20);
        core::rect<f32> tex(0, 0, 1, 1);
        // The colours may be null when there are none to adjust. A rectangle wholly inside comes
        // back unchanged with true.
        EXPECT_TRUE(IVideoDriver::clip(dst, tex, core::rect<s32>(0, 0, 100, 100), 0));
        EXPECT_EQ(core::rect<s32>(10, 10, 20, 20), dst);
        EXPECT_EQ(core::rect<f32>(0, 0, 1, 1), tex);
        core::rect<s32> right(200, 10, 220, 20);
        // Outside gives false and leaves the rectangle as it was, so the caller has to look at the
        // result and not at the size.
        EXPECT_FALSE(IVideoDriver::clip(right, tex, core::rect<s32>(0, 0, 100, 100), 0));
        EXPECT_EQ(core::rect<s32>(200, 10, 220, 20), right);
        // Touching edges stay.
        core::rect<s32> touching(100, 0, 120, 10);
        EXPECT_TRUE(IVideoDriver::clip(touching, tex, core::rect<s32>(0, 0, 100, 100), 0));
    }
    {
        core::rect<s32> dst(0, 0, 100, 100);
        core::rect<f32> tex(0.2f, 0, 0.6f, 1);
        SColor colors[4] = {black, black, white, white};
        EXPECT_TRUE(IVideoDriver::clip(dst, tex, core::rect<s32>(0, 0, 50, 100), colors));
        EXPECT_EQ(core::rect<s32>(0, 0, 50, 100), dst);
        // Half the width is cut, so the texture loses half of its 0.4 span from the right: 0.6 -
        // 0.5 * 0.4 = 0.4.
        EXPECT_FLOAT_EQ(0.4f, tex.LowerRightCorner.X);
        EXPECT_FLOAT_EQ(0.2f, tex.UpperLeftCorner.X);
        // The right-hand corners move halfway toward the left-hand ones.
        EXPECT_EQ(SColor(127, 127, 127, 255), colors[2]);
        EXPECT_EQ(SColor(127, 127, 127, 255), colors[3]);
        EXPECT_EQ(black, colors[0]);
    }
    {
        // Top and left: the clipped corners move toward the far corners.
        core::rect<s32> dst(0, 0, 100, 100);
        core::rect<f32> tex(0, 0, 1, 1);
        SColor colors[4] = {white, black, black, black};
        EXPECT_TRUE(IVideoDriver::clip(dst, tex, core::rect<s32>(25, 50, 200, 200), colors));
        EXPECT_EQ(core::rect<s32>(25, 50, 100, 100), dst);
        // The cut fractions are 25 / 100 from the left and 50 / 100 from the top; with a texture
        // span of 1 they are the new coordinates themselves.
        EXPECT_FLOAT_EQ(0.25f, tex.UpperLeftCorner.X);
        EXPECT_FLOAT_EQ(0.5f, tex.UpperLeftCorner.Y);
        EXPECT_EQ(core::rect<f32>(0.25f, 0.5f, 1, 1), tex);
        // Left by a quarter, then top by a half of the rest.
        EXPECT_LT(colors[0].getRed(), 255u);
        EXPECT_GT(colors[0].getRed(), 0u);
        EXPECT_EQ(black, colors[2]);
    }
}

TEST(CreateTexture, RefusalsNameTheirReason) {
    struct SCase {
        E_TEXTURE_TYPE type;
        u32 width, height, depth;
        E_PIXEL_FORMAT format;
        bool nonSquare, npot;
        const char* message; // null: created
    } cases[] = {
        {ETT_3D, 4, 4, 4, EPF_A8R8G8B8, true, true, "adding texture t: 3D type not supported"},
        {ETT_2D, 0, 4, 1, EPF_A8R8G8B8, true, true, "null dimension not supported (provided: 0x4x1)"},
        {ETT_2D, 100, 100, 1, EPF_A8R8G8B8, false, false, "non power-of-two dimension not supported (provided: 100x100x1)"},
        {ETT_2D, 128, 64, 1, EPF_A8R8G8B8, false, false, "non square dimension not supported (provided: 128x64x1)"},
        {ETT_2D, 6, 8, 1, EPF_COMPRESSED_RGB_S3TC_DXT1, true, true, "texture size is not a multiple of its pixel format's (COMPRESSED_RGB_S3TC_DXT1) block size (4x4x1)"},
        {ETT_2D, 8, 8, 1, EPF_COMPRESSED_RGB_S3TC_DXT1, false, false, 0},
        {ETT_2D, 6, 8, 1, EPF_A8R8G8B8, true, true, 0},
        {ETT_2D, 128, 64, 1, EPF_A8R8G8B8, true, false, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.message ? c.message : "created");
        SDriverHolder<> driver;
        driver->setFeature(EVDF_TEXTURE_NSQUARE, c.nonSquare);
        driver->setFeature(EVDF_TEXTURE_NPOT, c.npot);
        STextureDesc desc;
        desc.type = c.type;
        desc.width = c.width;
        desc.height = c.height;
        desc.depth = c.depth;
        desc.pixelFormat = c.format;
        // Starts after the features are set, so it holds the messages of the creation itself; a
        // texture that is created must leave it empty.
        CCaptureLogger log;
        boost::intrusive_ptr<ITexture> texture = driver->createTexture("t", desc);
        if (c.message) {
            EXPECT_FALSE(texture);
            EXPECT_TRUE(log.contains(c.message, ELL_ERROR));
        } else {
            ASSERT_TRUE(texture);
            EXPECT_STREQ("t", texture->getName().c_str());
            EXPECT_TRUE(log.entries().empty());
        }
    }
}

} // namespace
} // namespace video
} // namespace quarn
