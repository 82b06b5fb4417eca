// The draw path and the parameter commit on llvmpipe: what reaches the
// pixels (read back with a tolerance) and how many GL calls it took.
#include "GLDriverFixture.h"

#include "CGLSLShader.h"
#include "CGLSLShaderManager.h"
#include "CProgrammableGLDriver.h"
#include "CShaderTransforms.h"

#include "support/CCaptureLogger.h"
#include "support/RendererMaker.h"

#include "quarn/core/Timer.h"
#include "quarn/scene/geometryCreators.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/buffer/CPrimitiveStream.h"
#include "quarn/video/buffer/CVertexStreams.h"
#include "quarn/video/driver/material/CGlobalMaterialParameterManager.h"
#include "quarn/video/image/CImage.h"
#include "quarn/video/texture/CTextureManager.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/video/image/PVRTCDecompress.h"

#include <cstring>
#include <vector>

namespace quarn {
namespace video {
namespace {

using detail::CGLCallRecorder;
using detail::renderpass::SRenderState;

// Attribute and uniform names matter here: the driver fills WorldViewProjectionMatrix on its own
// at each draw, without a material parameter bound to it. As long as the transforms are identity,
// the positions given to streams() are clip-space coordinates.
const char* const PlainVertex = "attribute vec3 position;\n"
                                "attribute vec4 color;\n"
                                "uniform mat4 WorldViewProjectionMatrix;\n"
                                "varying vec4 vColor;\n"
                                "void main() { vColor = color; gl_Position = WorldViewProjectionMatrix * "
                                "vec4(position, 1.0); }\n";
const char* const PlainFragment = "precision mediump float;\n"
                                  "varying vec4 vColor;\n"
                                  "void main() { gl_FragColor = vColor; }\n";

// Every fragment in the colour of one uniform.
const char* const TintFragment = "precision mediump float;\n"
                                 "uniform vec4 tint;\n"
                                 "void main() { gl_FragColor = tint; }\n";

// Alpha alone has a default, so expectations can be written with three values; expectPixel does
// not look at it.
struct SPixel {
    int r, g, b, a = 0;
};

// Fixture for drawing and reading back. A test builds a program with shader(), wraps it in a
// technique with material(), makes geometry with streams(), then calls draw() and checks single
// pixels with expectPixel(). Materials and buffers are also held in the two vectors, so they live
// until TearDown even when a test drops its own pointers.
class GLDrawTest : public kvtest::GLDriverTest {
protected:
    void SetUp() override {
        kvtest::GLDriverTest::SetUp();
        driver = startDriver();
        ASSERT_TRUE(driver);
        // Black background: an untouched pixel reads 0 in all three compared channels.
        driver->setClearColor(SColor(0, 0, 0, 255));
    }
    void TearDown() override {
        // Materials keep their textures into the driver's destruction, which
        // must release them while the driver is whole.
        materials.clear();
        buffers.clear();
        kvtest::GLDriverTest::TearDown();
    }

    boost::intrusive_ptr<IShader> shader(const char* name, const char* vertex, const char* fragment) {
        // Checked with EXPECT because ASSERT cannot be used in a function that returns a value;
        // after a failed build the test goes on with a null program.
        boost::intrusive_ptr<IShader> s =
            driver->getGLSLShaderManager()->createShader(name, vertex, "", fragment, "");
        EXPECT_TRUE(s) << name;
        return s;
    }
    // A one-technique material of these passes.
    boost::intrusive_ptr<CMaterial> material(const char* name, const std::vector<kvtest::SMakerPass>& passes,
                                             const std::vector<kvtest::SMakerParameter>& parameters = {}) {
        CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
        // Registers a renderer with one technique, Main, through the manager's begin and end
        // calls, and then takes an instance of it. Each pass lists its program, its render state
        // and pairs of parameter name and uniform name.
        const u16 id = kvtest::makeRendererThroughProtocol(manager, name, parameters, {{"Main", passes}});
        boost::intrusive_ptr<CMaterial> m = manager.getMaterialInstance(id);
        EXPECT_TRUE(m) << name;
        materials.push_back(m);
        return m;
    }
    boost::intrusive_ptr<IBuffer> buffer(E_BUFFER_TYPE type, const void* data, u32 size) {
        // The driver gets its own heap copy and, through the last argument, the ownership of it,
        // so callers may pass stack arrays or vectors that end before the draw. System usage keeps
        // the data in client memory, which makes these draws read from client buffers.
        u8* copy = new u8[size];
        std::memcpy(copy, data, size);
        boost::intrusive_ptr<IBuffer> b = driver->createBuffer(type, EBU_SYSTEM, size, copy, true);
        buffers.push_back(b);
        return b;
    }
    // Positions (x, y, 0) and one colour per vertex, in two client buffers.
    boost::intrusive_ptr<CVertexStreams> streams(const std::vector<f32>& xy, SColor color, bool withColor = true) {
        std::vector<f32> positions;
        std::vector<SColor> colors;
        // Two floats make one vertex, so eight floats give four vertices; a single float left over
        // at the end is ignored.
        for (size_t i = 0; i + 1 < xy.size(); i += 2) {
            positions.insert(positions.end(), {xy[i], xy[i + 1], 0.f});
            colors.push_back(color);
        }
        const u32 count = (u32)colors.size();
        std::vector<SVertexStream> s;
        // One position is three floats, hence 12 bytes both for the stride and for each vertex in
        // the buffer.
        s.emplace_back(buffer(EBT_VERTEX, positions.data(), count * 12), 0, EVA_POSITION, EVAVT_FLOAT, 3, 12);
        // The mask must name exactly the attributes that have a stream. Without colours the
        // EVA_COLOR0 bit stays clear and only one stream is passed.
        u32 mask = 1u << EVA_POSITION;
        if (withColor) {
            s.emplace_back(buffer(EBT_VERTEX, colors.data(), count * 4), 0, EVA_COLOR0, EVAVT_UBYTE, 4, 4);
            mask |= 1u << EVA_COLOR0;
        }
        return CVertexStreams::allocate(count, mask, 0, (u8)s.size(), s.data(), 0);
    }
    // Sets the material, then draws. Tests that want a repeated draw without setting the material
    // again call driver->draw directly.
    void draw(const boost::intrusive_ptr<CMaterial>& m, const CVertexStreams& s, const CPrimitiveStream& p) {
#if defined(__SANITIZE_ADDRESS__)
        // llvmpipe keeps the code it compiles for the first draws.
        __lsan::ScopedDisabler mesaCaches;
#endif
        driver->setMaterial(m, 0);
        driver->draw(s, p);
    }
    void clear() { driver->clearBuffers(3); }
    // Window coordinates count from the bottom left corner. The array starts at zero, so a failed
    // read shows up as black and not as random bytes.
    static SPixel pixel(int x, int y) {
        u8 rgba[4] = {0, 0, 0, 0};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return SPixel{rgba[0], rgba[1], rgba[2], rgba[3]};
    }
    // Allows a difference of 3 per channel for rounding in the rasteriser, and leaves alpha out; a
    // test that cares about alpha reads pixel() itself.
    static void expectPixel(int x, int y, SPixel expected, const char* what) {
        const SPixel p = pixel(x, y);
        EXPECT_NEAR(expected.r, p.r, 3) << what << " at " << x << "," << y;
        EXPECT_NEAR(expected.g, p.g, 3) << what << " at " << x << "," << y;
        EXPECT_NEAR(expected.b, p.b, 3) << what << " at " << x << "," << y;
    }

    // A plain pointer to the driver the base fixture started. A test that destroys the driver
    // early has to reset it.
    kvtest::CFlushCountingDriver* driver = 0;
    std::vector<boost::intrusive_ptr<CMaterial> > materials;
    std::vector<boost::intrusive_ptr<IBuffer> > buffers;
};

// The left half of clip space as one quad (corners in order round it).
const std::vector<f32> LeftHalf = {-1, -1, 0, -1, 0, 1, -1, 1};

TEST_F(GLDrawTest, ColouredQuadFollowsTheWorldTransformInOneDrawCall) {
    const boost::intrusive_ptr<CMaterial> m = material("Plain", {{shader("plain", PlainVertex, PlainFragment), SRenderState(), {}}});
    const boost::intrusive_ptr<CVertexStreams> s = streams(LeftHalf, SColor(255, 128, 0, 255));
    // No index buffer, offset 0, four vertices out of the vertex range 0 to 4.
    const CPrimitiveStream quads(0, 0, 4, 0, 4, EIT_16BIT, EPT_QUADS);
    driver->beginScene();
    clear();
    CGLCallRecorder calls;
    draw(m, *s, quads);
    // OpenGL ES 2 has no quad primitive, so the driver supplies indices itself: the stream has
    // none, yet the draw arrives as one glDrawElements call.
    EXPECT_EQ(1u, calls.count(detail::EGLE_glDrawElements));
    EXPECT_EQ(0u, calls.count(detail::EGLE_glDrawArrays));
    // The viewport is 64 by 48 pixels. Column 16 lies near x = -0.5 in clip space, inside the
    // quad, and column 48 near x = 0.5, outside it.
    expectPixel(16, 24, {255, 128, 0}, "inside");
    expectPixel(48, 24, {0, 0, 0}, "right half untouched");

    core::matrix4 world;
    // Moves the quad from x = -1..0 to x = 0..1, so the two sampled pixels must swap their
    // colours.
    world.setTranslation(core::vector3df(1, 0, 0));
    const u32 flushes = driver->flushes;
    driver->setTransform(ETS_WORLD, world);
    EXPECT_EQ(flushes, driver->flushes) << "the world transform does not flush";
    clear();
    draw(m, *s, quads);
    expectPixel(16, 24, {0, 0, 0}, "moved away");
    expectPixel(48, 24, {255, 128, 0}, "moved right");
    driver->endScene();
    // One call for each draw() above; both were outside 2D mode, so the 2D counter stays at 0.
    EXPECT_EQ(2u, driver->getDrawCallCount());
    EXPECT_EQ(0u, driver->getDrawCall2DCount());
}

// A procedural cube drawn from its client-memory buffers: turned 45 degrees
// about y its silhouette reaches 0.71 in x and 0.5 in y of clip space.
TEST_F(GLDrawTest, ProceduralCubeShowsItsTurnedSilhouette) {
    const boost::intrusive_ptr<CMaterial> m = material("Plain", {{shader("plain", PlainVertex, PlainFragment), SRenderState(), {}}});
    // The vertices carry the cube's own colours, and the samples inside it expect white.
    const boost::intrusive_ptr<scene::CMesh> cube = scene::createCubeMesh(0x60003, driver, 1);
    ASSERT_TRUE(cube);
    const boost::intrusive_ptr<scene::CMeshBuffer> buffer = cube->getMeshBuffer(0);
    core::matrix4 world;
    world.setRotationDegrees(core::vector3df(0, 45, 0));
    driver->beginScene();
    driver->setTransform(ETS_WORLD, world);
    clear();
    draw(m, *buffer->getVertexStreams(), buffer->getPrimitiveStream());
    driver->endScene();
    // With 64 by 48 pixels, 0.71 in x is about 23 pixels either side of column 32, roughly 9 to
    // 55, and 0.5 in y is 12 pixels either side of row 24, so 12 to 36. Columns 11 and 52 and rows
    // 14 and 34 are therefore just inside, while columns 5 and 58 and rows 8 and 40 are outside.
    const struct {
        int x, y;
        bool inside;
    } samples[] = {
        {32, 24, true},  {52, 24, true},  {11, 24, true},  {32, 14, true}, {32, 34, true},
        {58, 24, false}, {5, 24, false},  {32, 40, false}, {32, 8, false}, {56, 40, false},
    };
    for (const auto& p : samples)
        expectPixel(p.x, p.y, p.inside ? SPixel{255, 255, 255} : SPixel{0, 0, 0}, p.inside ? "cube" : "background");
}

TEST_F(GLDrawTest, DrawsIn2DModeCountAs2DDrawCalls) {
    const boost::intrusive_ptr<CMaterial> m = material("Plain", {{shader("plain", PlainVertex, PlainFragment), SRenderState(), {}}});
    const boost::intrusive_ptr<CVertexStreams> s = streams(LeftHalf, SColor(255, 255, 255, 255));
    const CPrimitiveStream triangles(0, 0, 3, 0, 3, EIT_16BIT, EPT_TRIANGLES);
    driver->beginScene();
    draw(m, *s, triangles);
    driver->beginScene2D();
    draw(m, *s, triangles);
    driver->endScene2D();
    // Drawn after 2D mode has ended, to show that counting returns to the ordinary counter.
    draw(m, *s, triangles);
    driver->endScene();
    // The two counters are separate: of three draws, the one between beginScene2D and endScene2D
    // is missing from the first count.
    EXPECT_EQ(2u, driver->getDrawCallCount());
    EXPECT_EQ(1u, driver->getDrawCall2DCount());
    EXPECT_EQ(2u, driver->getSceneMode());
}

TEST_F(GLDrawTest, MissingNormalStreamReadsZeroZeroOneOne) {
    const char* vertex = "attribute vec3 position;\n"
                         "attribute vec4 normal;\n"
                         "varying vec4 vNormal;\n"
                         "void main() { vNormal = normal; gl_Position = vec4(position, 1.0); }\n";
    // The halved w goes to alpha, so a w of 1 reads as about 128. Written out unhalved, any larger
    // w would be clamped to 255 and look the same as 1.
    const char* fragment = "precision mediump float;\n"
                           "varying vec4 vNormal;\n"
                           "void main() { gl_FragColor = vec4(vNormal.xyz, vNormal.w * 0.5); }\n";
    const boost::intrusive_ptr<IShader> program = shader("normal", vertex, fragment);
    const boost::intrusive_ptr<CMaterial> m = material("Normal", {{program, SRenderState(), {}}});
    // Neither a normal nor a colour stream, so the program's normal attribute has no data of its
    // own.
    const boost::intrusive_ptr<CVertexStreams> s = streams(LeftHalf, SColor(), false);
    clear();
    draw(m, *s, CPrimitiveStream(0, 0, 4, 0, 4, EIT_16BIT, EPT_QUADS));
    const SPixel p = pixel(16, 24);
    EXPECT_NEAR(0, p.r, 3);
    EXPECT_NEAR(0, p.g, 3);
    // Blue carries the normal's z. OpenGL's own initial attribute value is (0, 0, 0, 1), which
    // would give 0 here, so 255 shows that the driver set the constant.
    EXPECT_NEAR(255, p.b, 3);
    EXPECT_NEAR(128, p.a, 3);
    const u8 normalLocation = program->getVertexAttributeDefinitions()[program->getVertexAttributeDefIndex(EVA_NORMAL)].location;
    // Starts at 1 so that a query which writes nothing fails the check. A disabled array is what
    // makes OpenGL read the constant value for every vertex.
    GLint enabled = 1;
    glGetVertexAttribiv(normalLocation, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(0, enabled);
}

TEST_F(GLDrawTest, EmulatedPrimitivesTakeTheDrawCallsTheyNeed) {
    const boost::intrusive_ptr<IShader> program = shader("plain", PlainVertex, PlainFragment);
    std::vector<f32> xy;
    // Ten vertices in a zigzag: x alternates between 0 and 1 while y grows by 0.1 after each pair,
    // so (0, 0), (1, 0), (0, 0.1), (1, 0.1) and so on.
    for (int i = 0; i < 10; ++i)
        xy.insert(xy.end(), {(f32)(i % 2), (f32)(i / 2) * 0.1f});
    const boost::intrusive_ptr<CVertexStreams> s = streams(xy, SColor(255, 255, 255, 255));
    const u16 indices[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    const boost::intrusive_ptr<IBuffer> indexBuffer = buffer(EBT_INDEX, indices, sizeof(indices));
    struct SCase {
        const char* what;
        E_POLYGON_MODE mode;
        bool indexed;
        u32 count;
        E_PRIMITIVE_TYPE type;
        u32 drawElements;
        u32 drawArrays;
    };
    // The last two columns are the expected glDrawElements and glDrawArrays calls. Ten quad
    // vertices make two quads and the two left over are dropped; three strip vertices are one
    // short of a quad. Line mode draws triangle by triangle: six list vertices are two triangles
    // and two calls, while an indexed strip of six has 6 - 2 = 4 triangles and takes four. Point
    // mode needs just one call for all its indices.
    const SCase cases[] = {
        {"ten unindexed quad vertices: two quads", EPM_FILL, false, 10, EPT_QUADS, 1, 0},
        {"eight quad indices", EPM_FILL, true, 8, EPT_QUADS, 1, 0},
        {"three quad-strip vertices: nothing", EPM_FILL, false, 3, EPT_QUAD_STRIP, 0, 0},
        {"six quad-strip vertices", EPM_FILL, false, 6, EPT_QUAD_STRIP, 1, 0},
        {"line mode, six triangle vertices", EPM_LINE, false, 6, EPT_TRIANGLES, 0, 2},
        {"line mode, indexed strip of six", EPM_LINE, true, 6, EPT_TRIANGLE_STRIP, 4, 0},
        {"point mode, indexed triangles", EPM_POINT, true, 6, EPT_TRIANGLES, 1, 0},
        {"plain triangles", EPM_FILL, false, 6, EPT_TRIANGLES, 0, 1},
    };
    for (const SCase& c : cases) {
        SRenderState state;
        state.set(SRenderState::PolygonModeFront, c.mode);
        const boost::intrusive_ptr<CMaterial> m = material(c.what, {{program, state, {}}});
        CGLCallRecorder calls;
        // Indexed cases use the first count entries of the eight indices and declare all ten
        // vertices as their range; the others declare as many vertices as they draw.
        draw(m, *s, CPrimitiveStream(c.indexed ? indexBuffer : 0, 0, c.count, 0, c.indexed ? 10 : c.count, EIT_16BIT,
                                     c.type));
        EXPECT_EQ(c.drawElements, calls.count(detail::EGLE_glDrawElements)) << c.what;
        EXPECT_EQ(c.drawArrays, calls.count(detail::EGLE_glDrawArrays)) << c.what;
        // Reading the error also clears it, so a failure is reported for the case that caused it.
        EXPECT_EQ(GL_NO_ERROR, glGetError()) << c.what;
    }
}

// A skewed quad and a quad strip of two quads, with and without indices:
// the same corners cover the same pixels.
TEST_F(GLDrawTest, IndexedAndUnindexedQuadsCoverTheSamePixels) {
    const boost::intrusive_ptr<CMaterial> m =
        material("Plain", {{shader("plain", PlainVertex, PlainFragment), SRenderState(), {}}});
    // The corner order differs by type: a quad lists its corners going round, a quad strip
    // alternates between its two edges, and six strip vertices make two quads.
    struct SCase {
        const char* what;
        E_PRIMITIVE_TYPE type;
        std::vector<f32> xy;
    } cases[] = {
        {"quad going round", EPT_QUADS, {-0.9f, -0.9f, 0.2f, -0.6f, 0.9f, 0.9f, -0.5f, 0.4f}},
        {"quad strip zigzag", EPT_QUAD_STRIP, {-0.9f, -0.9f, -0.9f, 0.9f, 0.f, -0.5f, 0.f, 0.7f, 0.9f, -0.9f, 0.9f, 0.9f}},
    };
    const u16 indices[6] = {0, 1, 2, 3, 4, 5};
    for (const SCase& c : cases) {
        // Two floats per vertex: 8 values give 4 vertices, 12 give 6.
        const u32 count = (u32)c.xy.size() / 2;
        const boost::intrusive_ptr<CVertexStreams> s = streams(c.xy, SColor(255, 255, 255, 255));
        std::vector<u8> pictures[2];
        for (int indexed = 0; indexed < 2; ++indexed) {
            clear();
            // The second round puts the identity indices 0, 1, 2, ... in a buffer, two bytes each,
            // so both rounds name the same corners in the same order and only the driver's path
            // differs.
            draw(m, *s, CPrimitiveStream(indexed ? buffer(EBT_INDEX, indices, count * 2) : 0, 0, count, 0, count,
                                         EIT_16BIT, c.type));
            pictures[indexed] = m_gl.readPixels(0, 0, Width, Height);
        }
        // Two failed reads would give two empty pictures, which compare equal, so this has to be
        // ruled out first.
        ASSERT_FALSE(pictures[0].empty());
        EXPECT_EQ(pictures[0], pictures[1]) << c.what;
        EXPECT_NE(std::vector<u8>(pictures[0].size(), 0), pictures[0]) << c.what;
    }
}

TEST_F(GLDrawTest, ScreenHasADepthBuffer) {
    // Starts at 0, so a query that fails also fails the test.
    GLint bits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &bits);
    EXPECT_GE(bits, 16);
}

TEST_F(GLDrawTest, TurnedScreenshotReadsTheFramebufferAsItIs) {
    driver->setOrientation(EO_90);
    const boost::intrusive_ptr<CImage> shot = driver->createScreenShot();
    ASSERT_TRUE(shot);
    // Width and height are not exchanged although the orientation is turned by 90 degrees.
    EXPECT_EQ(core::dimension2di(Width, Height), shot->getDimension());
    EXPECT_EQ(GL_NO_ERROR, glGetError());
    driver->setOrientation(EO_0);
}

// The driver makes its texture manager: textures it registered lose their
// GL objects with the driver and can be released after it.
TEST_F(GLDrawTest, TextureManagerIsTheDriversAndItsTexturesOutliveIt) {
    ASSERT_TRUE(driver->getTextureManager());
    boost::intrusive_ptr<ITexture> kept =
        driver->getTextureManager()->addTexture(core::dimension2di(4, 4), "kept", EPF_R8G8B8A8, false);
    ASSERT_TRUE(kept);
    // Binding gives the texture its OpenGL object; without it there would be nothing for the
    // driver's destruction to take away.
    kept->bind(false);
    EXPECT_TRUE(kept->isBound());
    // The same order as in TearDown, done here because the driver is destroyed inside the test:
    // materials and buffers have to go while it still exists.
    materials.clear();
    buffers.clear();
    destroyDriver();
    // The object is gone, and the member must not keep pointing at it.
    driver = 0;
    EXPECT_FALSE(kept->isBound());
    // The last reference goes after the driver has been destroyed, so releasing the texture must
    // work without one.
    kept = 0;
}

TEST_F(GLDrawTest, IndexRangePastTheBufferIsRefused) {
    const boost::intrusive_ptr<CMaterial> m = material("Plain", {{shader("plain", PlainVertex, PlainFragment), SRenderState(), {}}});
    const boost::intrusive_ptr<CVertexStreams> s = streams(LeftHalf, SColor(255, 255, 255, 255));
    const u16 indices[6] = {0, 1, 2, 0, 2, 3};
    CCaptureLogger log;
    CGLCallRecorder calls;
    // Six 16-bit indices take 12 bytes. Starting at byte 4 they would end at 16, past the 12 bytes
    // the buffer has, so the draw is logged as an error and never reaches OpenGL.
    draw(m, *s, CPrimitiveStream(buffer(EBT_INDEX, indices, sizeof(indices)), 4, 6, 0, 4, EIT_16BIT, EPT_TRIANGLES));
    EXPECT_EQ(0u, calls.count(detail::EGLE_glDrawElements));
    EXPECT_TRUE(log.contains("draw of 6 indices from offset 4 runs past an index buffer of 12 bytes", ELL_ERROR));
}

TEST_F(GLDrawTest, TwoPassTechniqueDrawsInPassOrderAgainWithoutANewCommit) {
    const char* fragmentHalf = "precision mediump float;\n"
                               "varying vec4 vColor;\n"
                               "void main() { gl_FragColor = vec4(0.5, 0.5, 0.5, 1.0); }\n";
    // Source times destination colour plus destination times zero, so the second pass multiplies
    // what the first one left: red 255 times 0.5 gives about 128, with green and blue still 0.
    SRenderState multiply;
    multiply.setFlag(SRenderState::BlendEnable, true);
    multiply.set(SRenderState::BlendFactorSrc, EBF_DST_COLOR);
    multiply.set(SRenderState::BlendFactorDest, EBF_ZERO);
    const boost::intrusive_ptr<CMaterial> m =
        material("TwoPass", {{shader("plain", PlainVertex, PlainFragment), SRenderState(), {}},
                             {shader("half", PlainVertex, fragmentHalf), multiply, {}}});
    const boost::intrusive_ptr<CVertexStreams> s = streams(LeftHalf, SColor(255, 0, 0, 255));
    const CPrimitiveStream quads(0, 0, 4, 0, 4, EIT_16BIT, EPT_QUADS);
    clear();
    CGLCallRecorder calls;
    draw(m, *s, quads);
    // One program switch per pass. The programs were built before the recorder started, so only
    // the draw is counted.
    EXPECT_EQ(2u, calls.count(detail::EGLE_glUseProgram));
    expectPixel(16, 24, {128, 0, 0}, "red, then halved");
    // Drawn again with the material already current: pass 0 must not run
    // with pass 1's program and blending.
    clear();
    // With pass 1's multiply blending still on, pass 0 would multiply its red with the cleared
    // black and the pixel would stay black, which is how a missing state change shows.
    driver->draw(*s, quads);
    expectPixel(16, 24, {128, 0, 0}, "second draw");
}

// Both passes run one program with their own value of its uniform: drawn
// again, pass 0 must send its value back into the program pass 1 left it in.
TEST_F(GLDrawTest, PassesSharingAProgramSendTheirOwnValuesAgainWithoutANewCommit) {
    SRenderState multiply;
    multiply.setFlag(SRenderState::BlendEnable, true);
    multiply.set(SRenderState::BlendFactorSrc, EBF_DST_COLOR);
    multiply.set(SRenderState::BlendFactorDest, EBF_ZERO);
    const boost::intrusive_ptr<IShader> program = shader("tinted", PlainVertex, TintFragment);
    // Two parameters feed the same uniform, first in pass 0 and second in pass 1. One program has
    // only one stored value per uniform, so each pass has to send its own before it draws.
    const boost::intrusive_ptr<CMaterial> m =
        material("SharedProgram", {{program, SRenderState(), {{"first", "tint"}}}, {program, multiply, {{"second", "tint"}}}},
                 {{"first", ESPT_CONSTANT, ESPVT_COLOR, 1}, {"second", ESPT_CONSTANT, ESPVT_COLOR, 1}});
    const CMaterialRenderer& r = *m->getMaterialRenderer();
    const SColor yellow(255, 255, 0, 255), magenta(255, 0, 255, 255);
    ASSERT_TRUE(m->setParameter(r.getParameterID("first"), &yellow, 0));
    ASSERT_TRUE(m->setParameter(r.getParameterID("second"), &magenta, 0));
    const boost::intrusive_ptr<CVertexStreams> s = streams(LeftHalf, SColor(255, 255, 255, 255));
    const CPrimitiveStream quads(0, 0, 4, 0, 4, EIT_16BIT, EPT_QUADS);
    clear();
    draw(m, *s, quads);
    // (255, 255, 0) times (255, 0, 255) leaves only red.
    expectPixel(16, 24, {255, 0, 0}, "yellow times magenta");
    clear();
    driver->draw(*s, quads);
    // If pass 0 kept the magenta from pass 1, the result would be magenta times magenta, and the
    // blue channel would read 255 instead of 0.
    expectPixel(16, 24, {255, 0, 0}, "second draw: pass 0 with its own yellow");
}

// Foreign GL code between two draws of one committed material changed the
// program's uniform: restoring the shadow state sends the material's own
// value back (a draw alone sends only the per-draw values).
TEST_F(GLDrawTest, RestoredShadowStateRecommitsTheFirstPassValues) {
    const boost::intrusive_ptr<IShader> program = shader("tinted", PlainVertex, TintFragment);
    const boost::intrusive_ptr<CMaterial> m = material("Tinted", {{program, SRenderState(), {{"tint", "tint"}}}},
                                                        {{"tint", ESPT_CONSTANT, ESPVT_COLOR, 1}});
    const SColor red(255, 0, 0, 255);
    ASSERT_TRUE(m->setParameter(m->getMaterialRenderer()->getParameterID("tint"), &red, 0));
    const boost::intrusive_ptr<CVertexStreams> s = streams(LeftHalf, SColor(255, 255, 255, 255));
    const CPrimitiveStream quads(0, 0, 4, 0, 4, EIT_16BIT, EPT_QUADS);
    clear();
    draw(m, *s, quads);
    expectPixel(16, 24, {255, 0, 0}, "the material's tint");

    // The shader interface does not offer the OpenGL program name used below, so the concrete
    // class is needed.
    const CGLSLShader* glsl = dynamic_cast<const CGLSLShader*>(program.get());
    ASSERT_TRUE(glsl);
    const detail::SGLFunctions& gl = detail::getLoadedGLFunctions();
    // These calls go straight to OpenGL, past the driver's record of its state. glUniform4f writes
    // to the program in use, so the program is selected first; afterwards none is selected, which
    // the driver does not know either.
    gl.glUseProgram(glsl->getProgramObject());
    gl.glUniform4f(gl.glGetUniformLocation(glsl->getProgramObject(), "tint"), 0.f, 1.f, 0.f, 1.f);
    gl.glUseProgram(0);
    driver->restoreShadowState();
    clear();
    driver->draw(*s, quads);
    // Green here would mean that the value written from outside is still in the program.
    expectPixel(16, 24, {255, 0, 0}, "after the restore, the material's tint again");
}

TEST_F(GLDrawTest, SinglePassDrawnTwiceSendsOnlyTheDrawParametersAgain) {
    const boost::intrusive_ptr<CMaterial> m = material("Plain", {{shader("plain", PlainVertex, PlainFragment), SRenderState(), {}}});
    const boost::intrusive_ptr<CVertexStreams> s = streams(LeftHalf, SColor(255, 255, 255, 255));
    const CPrimitiveStream quads(0, 0, 4, 0, 4, EIT_16BIT, EPT_QUADS);
    // Done before the recorder starts, so the first commit of program, state and vertex arrays is
    // not counted.
    draw(m, *s, quads);
    CGLCallRecorder calls;
    driver->draw(*s, quads);
    driver->draw(*s, quads);
    EXPECT_EQ(0u, calls.count(detail::EGLE_glUseProgram));
    EXPECT_EQ(0u, calls.count(detail::EGLE_glEnable) + calls.count(detail::EGLE_glDisable) +
                      calls.count(detail::EGLE_glBlendFunc) + calls.count(detail::EGLE_glDepthFunc));
    // One matrix upload for each of the two draws: WorldViewProjectionMatrix is a per-draw value
    // and is sent again even when unchanged.
    EXPECT_EQ(2u, calls.count(detail::EGLE_glUniformMatrix4fv));
    EXPECT_EQ(0u, calls.count(detail::EGLE_glEnableVertexAttribArray)) << "arrays stay enabled";
}

// Automatic uniforms written out as colours.
TEST_F(GLDrawTest, AutomaticUniformsReachTheProgram) {
    const char* vertex = "attribute vec3 position;\n"
                         "void main() { gl_Position = vec4(position, 1.0); }\n";
    struct SCase {
        const char* what;
        const char* fragment;
        SPixel expected;
    };
    // The viewport is 64 by 48, the time 1500 ms, near 1 and far 5. Float forms: 64 / 128 = 0.5
    // gives 128, 1.5 / 4 = 0.375 gives 96, and 1 / 4 + 5 / 8 - 0.5 = 0.375 gives 96. Int forms: 48
    // / 96 = 0.5 gives 128, 1500 / 4000 gives 96, and 5 / 8 = 0.625 gives 159. The float time is
    // in seconds, the int time in milliseconds.
    const SCase cases[] = {
        {"float forms",
         "precision mediump float;\n"
         "uniform vec2 viewportsize;\n"
         "uniform float time;\n"
         "uniform vec2 camnearandfar;\n"
         "void main() { gl_FragColor = vec4(viewportsize.x / 128.0, time / 4.0, camnearandfar.x / 4.0 + "
         "camnearandfar.y / 8.0 - 0.5, 1.0); }\n",
         {128, 96, 96}},
        {"int forms",
         "precision mediump float;\n"
         "uniform ivec4 viewport;\n"
         "uniform int time;\n"
         "uniform ivec2 camnearandfar;\n"
         "void main() { gl_FragColor = vec4(float(viewport.w) / 96.0, float(time) / 4000.0, "
         "float(camnearandfar.y) / 8.0, 1.0); }\n",
         {128, 96, 159}},
    };
    // A perspective projection with near 1 and far 5, depth 0..1: m10 is
    // f / (f - n), m14 is -n f / (f - n).
    core::matrix4 projection;
    // 5 / (5 - 1) = 1.25, and element 14 is -1 * 5 / 4 = -1.25. The planes can be recovered from
    // these two: near is 1.25 / 1.25 = 1 and far is -1.25 / (1 - 1.25) = 5.
    projection[10] = 1.25f;
    projection[11] = 1.f;
    projection[14] = -1.25f;
    projection[15] = 0.f;
    // Only the near and far uniform depends on this matrix; the vertex shader passes positions
    // through, so the quad stays where it is.
    driver->setTransform(ETS_PROJECTION, projection);
    // The time is set and then held, so both cases see exactly 1500 however long their programs
    // take to build.
    os::Timer::setTime(1500);
    os::Timer::stopTimer();
    const boost::intrusive_ptr<CVertexStreams> s = streams(LeftHalf, SColor(), false);
    for (const SCase& c : cases) {
        const boost::intrusive_ptr<CMaterial> m = material(c.what, {{shader(c.what, vertex, c.fragment), SRenderState(), {}}});
        clear();
        draw(m, *s, CPrimitiveStream(0, 0, 4, 0, 4, EIT_16BIT, EPT_QUADS));
        expectPixel(16, 24, c.expected, c.what);
    }
    // The timer is shared by the whole process and would stay stopped for the tests that follow.
    os::Timer::startTimer();
}

TEST_F(GLDrawTest, DerivedMatricesGoStaleOnlyWithTheirInputs) {
    // Uses both matrices so that the draw has to compute them, which clears their dirty bits. The
    // picture does not matter here.
    const char* vertex = "attribute vec3 position;\n"
                         "uniform mat4 WorldViewProjectionMatrix;\n"
                         "uniform mat4 viewprojectioninverse;\n"
                         "void main() { gl_Position = WorldViewProjectionMatrix * viewprojectioninverse * "
                         "vec4(position, 1.0); }\n";
    const char* fragment = "precision mediump float;\nvoid main() { gl_FragColor = vec4(1.0); }\n";
    const boost::intrusive_ptr<CMaterial> m = material("Mvp", {{shader("mvp", vertex, fragment), SRenderState(), {}}});
    const boost::intrusive_ptr<CVertexStreams> s = streams(LeftHalf, SColor(), false);
    const CPrimitiveStream quads(0, 0, 4, 0, 4, EIT_16BIT, EPT_QUADS);
    // Bits of the dirty mask, written out by position; they have to follow the numbering used by
    // CShaderTransforms.
    const u32 mvp = 1u << 1, viewProjectionInverse = 1u << 4;
    const CShaderTransforms& transforms = driver->getShaderTransforms();
    draw(m, *s, quads);
    EXPECT_EQ(0u, transforms.getDirtyMask() & (mvp | viewProjectionInverse));
    core::matrix4 moved;
    moved.setTranslation(core::vector3df(0.5f, 0, 0));
    // Derived matrices that no program has asked for may still be dirty, so the check compares
    // with this earlier mask and not with zero.
    const u32 before = transforms.getDirtyMask();
    driver->setTransform(ETS_WORLD, moved);
    EXPECT_EQ(before | CShaderTransforms::WorldDependents, transforms.getDirtyMask());
    // The inverse of view times projection does not contain the world matrix, so moving the world
    // leaves it valid.
    EXPECT_EQ(0u, transforms.getDirtyMask() & viewProjectionInverse);
    draw(m, *s, quads);
    const u32 flushes = driver->flushes;
    driver->setTransform(ETS_VIEW, moved);
    EXPECT_EQ(CShaderTransforms::ViewDependents, transforms.getDirtyMask() & CShaderTransforms::ViewDependents);
    driver->setTransform(ETS_PROJECTION, core::matrix4());
    EXPECT_EQ(CShaderTransforms::ProjectionDependents,
              transforms.getDirtyMask() & CShaderTransforms::ProjectionDependents);
    // One flush for each of the two changes. The count was taken after the draw, so flushes made
    // by drawing are not part of it.
    EXPECT_EQ(flushes + 2, driver->flushes) << "view and projection flush";
}

const char* const TexturedVertex = "attribute vec3 position;\n"
                                   "attribute vec2 texcoord0;\n"
                                   "varying vec2 uv;\n"
                                   "void main() { uv = texcoord0; gl_Position = vec4(position, 1.0); }\n";

// Adds textured drawing: screenQuad() gives the geometry, texture() fills a texture from memory,
// and expectTexels() compares the picture texel by texel. nearest() must be applied before such a
// comparison.
class GLTexturedDrawTest : public GLDrawTest {
protected:
    // The whole viewport, texture coordinates 0..1 across it.
    boost::intrusive_ptr<CVertexStreams> screenQuad() {
        // Coordinate (0, 0) sits at the bottom left corner, so the first row of texels appears at
        // the bottom of the picture.
        const f32 positions[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
        const f32 uvs[] = {0, 0, 1, 0, 1, 1, 0, 1};
        const SVertexStream s[] = {
            SVertexStream(buffer(EBT_VERTEX, positions, sizeof(positions)), 0, EVA_POSITION, EVAVT_FLOAT, 3, 12),
            SVertexStream(buffer(EBT_VERTEX, uvs, sizeof(uvs)), 0, EVA_TEXCOORD0, EVAVT_FLOAT, 2, 8)};
        return CVertexStreams::allocate(4, (1u << EVA_POSITION) | (1u << EVA_TEXCOORD0), 0, 2, s, 0);
    }
    boost::intrusive_ptr<ITexture> texture(E_PIXEL_FORMAT format, u32 width, u32 height, const void* bytes,
                                           size_t size) {
        STextureDesc desc;
        desc.pixelFormat = format;
        desc.width = width;
        desc.height = height;
        boost::intrusive_ptr<ITexture> t = driver->createTexture("drawn", desc);
        // A format the driver cannot create gives a null texture, which callers check with ASSERT
        // before using it.
        if (!t)
            return t;
        // Maps the first level; a cube face has to be named even for a 2D texture. The bytes are
        // copied as they are, so size must not exceed what that level holds.
        void* target = t->map(EBMA_CLIENT_WRITE, ETCMF_POSITIVE_X, 0);
        EXPECT_TRUE(target != 0);
        // EXPECT reports a failed mapping but does not stop the function, so the copy needs its
        // own check.
        if (target)
            std::memcpy(target, bytes, size);
        t->unmap();
        return t;
    }
    // Without filtering between neighbours a sample returns exactly one texel, which the
    // comparison with expected bytes relies on.
    static void nearest(const boost::intrusive_ptr<ITexture>& t) {
        t->setMinFilter(ETFT_NEAREST);
        t->setMagFilter(ETFT_NEAREST);
    }
    // Each texel's area of the viewport shows the texel (RGBA, bottom row
    // first).
    void expectTexels(const std::vector<u8>& texels, u32 width, u32 height, const char* what) {
        for (u32 y = 0; y < height; ++y)
            for (u32 x = 0; x < width; ++x) {
                const u8* t = &texels[(y * width + x) * 4];
                // Samples the middle of each texel's area. For a 2 by 2 texture on 64 by 48 pixels
                // that is columns 16 and 48 and rows 12 and 36; for 8 by 8 the first column is 4
                // and the last row 45.
                expectPixel((int)((x * 2 + 1) * Width / (width * 2)), (int)((y * 2 + 1) * Height / (height * 2)),
                            {t[0], t[1], t[2]}, what);
            }
    }
};

TEST_F(GLTexturedDrawTest, TexturedQuadShowsItsTexelsInEveryForm) {
    const char* fragment = "precision mediump float;\n"
                           "uniform sampler2D diffuseMap;\n"
                           "varying vec2 uv;\n"
                           "void main() { gl_FragColor = texture2D(diffuseMap, uv); }\n";
    const boost::intrusive_ptr<CMaterial> m =
        material("Textured", {{shader("textured", TexturedVertex, fragment), SRenderState(), {{"tex", "diffuseMap"}}}},
                 {{"tex", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1}});
    const u16 id = m->getMaterialRenderer()->getParameterID("tex");
    const boost::intrusive_ptr<CVertexStreams> s = screenQuad();
    const CPrimitiveStream quads(0, 0, 4, 0, 4, EIT_16BIT, EPT_QUADS);

    // Four texels, bottom row first: red, green, then blue and white above them.
    const std::vector<u8> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    // The same picture with red and blue exchanged in memory. Its case expects the RGBA bytes, so
    // a driver that ignores the channel order would show red and blue swapped.
    std::vector<u8> bgra(rgba);
    for (size_t i = 0; i < bgra.size(); i += 4)
        std::swap(bgra[i], bgra[i + 2]);
    struct SCase {
        const char* what;
        boost::intrusive_ptr<ITexture> texture;
        std::vector<u8> expected;
        u32 size;
    };
    std::vector<SCase> cases;
    cases.push_back({"RGBA", texture(EPF_R8G8B8A8, 2, 2, rgba.data(), rgba.size()), rgba, 2});
    cases.push_back({"BGRA", texture(EPF_B8G8R8A8, 2, 2, bgra.data(), bgra.size()), rgba, 2});
    // Either extension covers this format; without both the case is left out and not counted as a
    // failure.
    if (driver->queryExtension(EGLX_EXT_texture_compression_dxt1) ||
        driver->queryExtension(EGLX_EXT_texture_compression_s3tc)) {
        // Red and blue end points; the rows use indices 0, 1, 2 and 3.
        const u8 block[8] = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0xAA, 0xFF};
        // The last two rows are blends of the end points: two thirds red with one third blue is
        // (170, 0, 85), and the reverse is (85, 0, 170).
        const u8 rows[4][3] = {{255, 0, 0}, {0, 0, 255}, {170, 0, 85}, {85, 0, 170}};
        std::vector<u8> expected;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                expected.insert(expected.end(), {rows[y][0], rows[y][1], rows[y][2], 255});
        cases.push_back({"DXT1", texture(EPF_COMPRESSED_RGB_S3TC_DXT1, 4, 4, block, sizeof(block)), expected, 4});
    }
    // Runs only where PVRTC is not supported by OpenGL, since the case is about the texture
    // manager decoding the image in software.
    if (!driver->queryExtension(EGLX_IMG_texture_compression_pvrtc)) {
        // 8 by 8 pixels at 4 bits each are 32 bytes. They come from a fixed seed, so every run
        // decodes the same blocks.
        std::vector<u8> blocks(32);
        u32 seed = 99;
        for (u8& b : blocks)
            b = (u8)((seed = seed * 1103515245u + 12345u) >> 16);
        std::vector<u8> expected(8 * 8 * 4);
        // The expected picture comes from calling the decompressor directly. The case therefore
        // checks that the texture path delivers the decoded pixels, not that the decoding itself
        // is right.
        ASSERT_TRUE(pvrtc::decompress(blocks.data(), 32, false, 8, 8, expected.data()));
        boost::intrusive_ptr<CImage> image(
            new CImage(EPF_COMPRESSED_RGBA_PVRTC_4BPP, core::dimension2d<s32>(8, 8), blocks.data(), false, false));
        // Loaded files become textures through a texture manager.
        CTextureManager* manager = new CTextureManager(driver);
        boost::intrusive_ptr<ITexture> decoded;
        {
#if defined(__SANITIZE_ADDRESS__)
            __lsan::ScopedDisabler mesaCaches;
#endif
            decoded = manager->createTextureFromImage("pvrtc", image);
        }
        // Gives up the reference from new. The texture is still held by decoded and is drawn after
        // this manager has been released.
        manager->drop();
        cases.push_back({"PVRTC decoded", decoded, expected, 8});
    }
    for (SCase& c : cases) {
        ASSERT_TRUE(c.texture) << c.what;
        nearest(c.texture);
        // One material serves all cases: only its texture changes, so each draw also shows that a
        // new parameter value is committed.
        ASSERT_TRUE(m->setParameter(id, 0, c.texture)) << c.what;
        clear();
        draw(m, *s, quads);
        expectTexels(c.expected, c.size, c.size, c.what);
    }
}

TEST_F(GLTexturedDrawTest, TexturesTakeSuccessiveUnitsAndColourArraysConvertPerElement) {
    const char* fragment = "precision mediump float;\n"
                           "uniform sampler2D first;\n"
                           "uniform sampler2D second;\n"
                           "uniform vec4 tints[3];\n"
                           "varying vec2 uv;\n"
                           "void main() { gl_FragColor = vec4(texture2D(first, uv).r, texture2D(second, uv).g, "
                           "tints[1].b, 1.0) * tints[2].a; }\n";
    // The colour array is bound under the name of its first element, tints[0], and declared with
    // three values to match the shader's array.
    const boost::intrusive_ptr<CMaterial> m = material(
        "TwoTextures",
        {{shader("two", TexturedVertex, fragment), SRenderState(), {{"a", "first"}, {"b", "second"}, {"tints", "tints[0]"}}}},
        {{"a", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1}, {"b", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1}, {"tints", ESPT_CONSTANT, ESPVT_COLOR, 3}});
    const CMaterialRenderer& r = *m->getMaterialRenderer();
    const u8 red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255};
    const boost::intrusive_ptr<ITexture> a = texture(EPF_R8G8B8A8, 1, 1, red, 4);
    const boost::intrusive_ptr<ITexture> b = texture(EPF_R8G8B8A8, 1, 1, green, 4);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(m->setParameter(r.getParameterID("a"), 0, a));
    ASSERT_TRUE(m->setParameter(r.getParameterID("b"), 0, b));
    // Only the blue of element 1 and the alpha of element 2 are set, and the shader reads just
    // these two. If elements were converted or spaced wrongly, blue would be lost or the whole
    // pixel multiplied by 0.
    const SColor tints[3] = {SColor(0, 0, 0, 0), SColor(0, 0, 255, 0), SColor(0, 0, 0, 255)};
    const SShaderParameterDef* tintDef = r.getParameterDef(r.getParameterID("tints"));
    ASSERT_TRUE(tintDef);
    EXPECT_EQ(3u, tintDef->arraySize);
    EXPECT_EQ(ESPVT_COLOR, tintDef->valueType);
    ASSERT_TRUE(m->setParameter(r.getParameterID("tints"), tints, 0));
    const boost::intrusive_ptr<CVertexStreams> s = screenQuad();
    clear();
    draw(m, *s, CPrimitiveStream(0, 0, 4, 0, 4, EIT_16BIT, EPT_QUADS));
    // Exchanged units would read red from the green texture and green from the red one, giving 0
    // in both channels.
    expectPixel(32, 24, {255, 255, 255}, "red from unit 0, green from unit 1, blue from the second tint");
    // Also compares the driver's record of its units, which must agree with what the samplers
    // read.
    EXPECT_EQ(a.get(), driver->getBoundTexture(ETT_2D, 0));
    EXPECT_EQ(b.get(), driver->getBoundTexture(ETT_2D, 1));
}

TEST_F(GLTexturedDrawTest, GlobalTexturesTakeTheUnitsAfterTheMaterials) {
    const char* fragment = "precision mediump float;\n"
                           "uniform sampler2D first;\n"
                           "uniform sampler2D globalMap;\n"
                           "varying vec2 uv;\n"
                           "void main() { gl_FragColor = vec4(texture2D(first, uv).r, texture2D(globalMap, uv).g, "
                           "0.0, 1.0); }\n";
    const boost::intrusive_ptr<IShader> program = shader("global", TexturedVertex, fragment);
    CGlobalMaterialParameterManager& globals = *driver->getGlobalMaterialParameterManager();
    // Belongs to the driver's manager and not to a renderer; an id of 0xFFFF means it could not be
    // added.
    const u16 globalId = globals.addParameter("GlobalMap", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1, 0xFF);
    ASSERT_NE(0xFFFF, globalId);
    // The maker binds renderer parameters only; the global is bound here.
    CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
    // The calls depend on each other's order: parameters and passes are added inside an open
    // renderer and technique, endTechnique returns the temporary id that both bind calls need, and
    // endMaterialRenderer comes last and yields the id for the instance.
    manager.beginMaterialRenderer("WithGlobal", true);
    manager.addParameter("a", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1);
    manager.beginTechnique("Main", true);
    manager.addRenderPass(program, SRenderState());
    const CMaterialRendererManager::STemporaryID technique = manager.endTechnique(false, 0);
    ASSERT_TRUE(technique);
    // The sampler is declared in the fragment shader but looked up under ESS_VERTEX. In OpenGL ES
    // 2 uniforms belong to the linked program and not to one stage; the lookup and the bind call
    // name the same stage.
    ASSERT_TRUE(manager.bindParameter(manager.getParameterID("a"), ESPT_TEXTURE, technique, 0,
                                      program->getParameterID("first", ESS_VERTEX), ESS_VERTEX));
    ASSERT_TRUE(manager.bindGlobalParameter(globalId, technique, 0, program->getParameterID("globalMap", ESS_VERTEX),
                                            ESS_VERTEX));
    const boost::intrusive_ptr<CMaterial> m = manager.getMaterialInstance(manager.endMaterialRenderer());
    ASSERT_TRUE(m);
    // The material() helper is not used here, so the material is added by hand; TearDown can then
    // release it and its texture before the driver goes.
    materials.push_back(m);
    const u8 red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255};
    const boost::intrusive_ptr<ITexture> a = texture(EPF_R8G8B8A8, 1, 1, red, 4);
    const boost::intrusive_ptr<ITexture> g = texture(EPF_R8G8B8A8, 1, 1, green, 4);
    ASSERT_TRUE(m->setParameter(m->getMaterialRenderer()->getParameterID("a"), 0, a));
    // Set on the manager, not on the material, which holds only its own texture.
    ASSERT_TRUE(globals.setParameter(globalId, 0, g));
    const boost::intrusive_ptr<CVertexStreams> s = screenQuad();
    clear();
    draw(m, *s, CPrimitiveStream(0, 0, 4, 0, 4, EIT_16BIT, EPT_QUADS));
    // If both samplers shared a unit they would read the same texture, and either red or green
    // would be 0.
    expectPixel(32, 24, {255, 255, 0}, "the material's red and the global's green, each on its own unit");
    EXPECT_EQ(g.get(), driver->getBoundTexture(ETT_2D, 1));
    // Clearing the materials in TearDown does not touch global parameters, so the one added here
    // is removed by the test itself.
    globals.clearParameters();
}

} // namespace
} // namespace video
} // namespace quarn
