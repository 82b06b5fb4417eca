// Start-up of the OpenGL ES 2 driver on llvmpipe: version, features, texture
// units, the extension set and the pixel-format table, from Mesa's own
// strings and from strings of other drivers injected through the GL table.

#include "GLDriverFixture.h"

#include "CGLSLShaderManager.h"

#include "support/CCaptureLogger.h"

#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/gles2/createOpenGLES2Driver.h"

#include <algorithm>
#include <sstream>

using namespace quarn;
using namespace quarn::video;
using kvtest::CFlushCountingDriver;

namespace {

// The fixture resets the injected answers before each test, so a test that injects nothing runs
// against the context's own strings. Injected values must be set before the driver starts, because
// start-up is when it asks for them.
class GLDriverInit : public kvtest::GLDriverTest {};

TEST_F(GLDriverInit, StartsOnMesaWithItsCapabilities) {
    CFlushCountingDriver* driver = startDriver();
    ASSERT_TRUE(driver);
    EXPECT_EQ(EDT_OGLES2_DRIVER, driver->getDriverType());
    // The version is major times 100 plus minor, so 200 stands for 2.0 and 301 for 3.1.
    EXPECT_GE(driver->getGLVersion(), 200u);
    // Eight is the driver's own cap, so this holds on a context that reports eight units or more.
    EXPECT_EQ(8u, driver->getTextureUnitCount());
    EXPECT_EQ(E_PIXEL_FORMAT(EPF_R8G8B8), driver->getColorFormat());
    EXPECT_EQ(1u, driver->getMaxColorAttachments());
    EXPECT_GT(driver->getMaxVertexAttributes(), 0);
    EXPECT_EQ(2u, driver->getSceneMode());
    EXPECT_EQ(1u, driver->getRenderTargetCount());
    // Position 0 means the text begins with the prefix; finding it further along would fail.
    EXPECT_EQ(0, driver->getVersionText().find("OpenGL "));
    EXPECT_FALSE(driver->getVendorInfo().empty());
    EXPECT_TRUE(driver->hasImplementationDependentData());

    // Multitexture is in this list because the context has several units. With a single reported
    // unit it is off, as TextureUnitsAreCappedAtEight checks.
    const E_VIDEO_DRIVER_FEATURE always[] = {EVDF_FEATURE_0,  EVDF_MIP_MAP_GENERATION, EVDF_TEXTURE_NSQUARE,
                                             EVDF_MULTITEXTURE, EVDF_TEXTURE_CUBE_MAP, EVDF_FRAMEBUFFER_OBJECT,
                                             EVDF_FEATURE_12, EVDF_BLEND_EQUATION,     EVDF_FEATURE_19,
                                             EVDF_FEATURE_21, EVDF_FORCE_COMMIT_TEXTURE};
    for (E_VIDEO_DRIVER_FEATURE feature : always)
        EXPECT_TRUE(driver->queryFeature(feature)) << "feature " << feature;
    // These compare two answers of the driver with each other, so they hold whether or not the
    // context offers the extension.
    EXPECT_EQ(driver->queryExtension(EGLX_OES_texture_npot), driver->queryFeature(EVDF_TEXTURE_NPOT));
    EXPECT_EQ(driver->queryExtension(EGLX_OES_texture_3D), driver->queryFeature(EVDF_TEXTURE_3D));
    EXPECT_EQ(driver->queryExtension(EGLX_EXT_texture_filter_anisotropic),
              driver->queryFeature(EVDF_TEXTURE_ANISOTROPY));
    if (driver->queryExtension(EGLX_EXT_texture_filter_anisotropic)) {
        EXPECT_GT(driver->getMaxAnisotropy(), 1.0f);
    }
}

TEST_F(GLDriverInit, ExtensionSetIsExactlyTheKnownNamesOfMesasList) {
    CFlushCountingDriver* driver = startDriver();
    ASSERT_TRUE(driver);
    // The loaded table is used here, not the copy with replacement answers, so the expected set
    // comes from OpenGL itself and not from the driver under test.
    const char* text = reinterpret_cast<const char*>(detail::getLoadedGLFunctions().glGetString(GL_EXTENSIONS));
    ASSERT_TRUE(text);
    std::istringstream words(text);
    std::vector<std::string> listed;
    for (std::string word; words >> word;)
        listed.push_back(word);
    // The typed null pointer selects the name table of this enum. The table is indexed by
    // extension value and ends with a null entry at EGLX_COUNT, which is checked below.
    const char* const* names = getStringsInternal((const E_GL_EXTENSION*)0);
    u32 recorded = 0;
    for (u32 i = 0; i < EGLX_COUNT; ++i) {
        // Whole words are compared, so a known name that is only the beginning of a longer listed
        // name does not count as present.
        const bool expected = std::find(listed.begin(), listed.end(), names[i]) != listed.end();
        EXPECT_EQ(expected, driver->queryExtension((E_GL_EXTENSION)i)) << names[i];
        recorded += expected;
    }
    // Guards against an empty pass: if nothing were listed and nothing recorded, every comparison
    // in the loop would still agree.
    EXPECT_GT(recorded, 5u);
    EXPECT_EQ(nullptr, names[EGLX_COUNT]);

    // Mesa's rows follow from its list as for any driver.
    const bool rgba8 = driver->queryExtension(EGLX_OES_rgb8_rgba8) || driver->queryExtension(EGLX_ARM_rgba8);
    EXPECT_EQ(rgba8 ? EPF_R8G8B8A8 : EPF_R5G6B5, driver->getFormatInfo(EPF_L8).renderFormat);
    // The two checks that follow describe the fallback row, which applies only while this
    // extension is absent: the texture is kept as 8-bit RGBA and the row has no OpenGL internal
    // format of its own.
    EXPECT_FALSE(driver->queryExtension(EGLX_IMG_texture_compression_pvrtc));
    EXPECT_EQ(EPF_R8G8B8A8, driver->getFormatInfo(EPF_COMPRESSED_RGBA_PVRTC_4BPP).textureFormat);
    EXPECT_EQ(0u, driver->getFormatInfo(EPF_COMPRESSED_RGBA_PVRTC_4BPP).internalFormat);
    const SGLFormatInfo& rgba = driver->getFormatInfo(EPF_R8G8B8A8);
    EXPECT_EQ((u32)GL_RGBA, rgba.internalFormat);
    EXPECT_EQ((u32)GL_UNSIGNED_BYTE, rgba.type);
}

// The values are read back from OpenGL, so a setting that the driver only noted in its own shadow
// state, without sending it, is caught.
TEST_F(GLDriverInit, ShadowStateIsInOpenGLAfterStartUp) {
    CFlushCountingDriver* driver = startDriver();
    ASSERT_TRUE(driver);
    const detail::SGLFunctions& gl = detail::getLoadedGLFunctions();
    GLint value = 0;
    // OpenGL starts with the depth test off, dithering on and GL_LESS as the depth function, so
    // these checks fail on an untouched context. Blending is off by default as well, so that check
    // only shows nothing turned it on.
    EXPECT_TRUE(gl.glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(gl.glIsEnabled(GL_BLEND));
    EXPECT_FALSE(gl.glIsEnabled(GL_DITHER));
    gl.glGetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(GL_LEQUAL, value);
    // The default is 4, which pads rows when pixels are read back: a row of 5 RGB pixels is 15
    // bytes but would take 16. With 1 it stays 15.
    gl.glGetIntegerv(GL_PACK_ALIGNMENT, &value);
    EXPECT_EQ(1, value);
    GLfloat units = 0.0f;
    gl.glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
    EXPECT_EQ(1.0f, units);
    GLfloat clear[4] = {};
    gl.glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(0.0f, clear[0]);
    // The default clear alpha is 0, so a 1 here must have been sent by the driver.
    EXPECT_EQ(1.0f, clear[3]);
    GLint viewport[4] = {};
    gl.glGetIntegerv(GL_VIEWPORT, viewport);
    // The viewport is returned as x, y, width and height, so the size is in elements 2 and 3.
    EXPECT_EQ(Width, viewport[2]);
    EXPECT_EQ(Height, viewport[3]);
}

TEST_F(GLDriverInit, PinkFallbackShaderIsRegisteredByName) {
    CFlushCountingDriver* driver = startDriver();
    ASSERT_TRUE(driver);
    // Checked first because the comparison below would also succeed if both sides were null.
    ASSERT_TRUE(driver->getPinkShader());
    IShaderManager* shaders = driver->getShaderManager();
    EXPECT_EQ(driver->getPinkShader().get(), shaders->get(shaders->getId("Pink Bad Shader")).get());
}

struct SVersionCase {
    const char* text;
    // Compared only when the driver starts. In the refused cases there is no driver to ask, so
    // their numbers are not checked.
    u32 version;
    bool starts;
    const char* message;
    ELOG_LEVEL level;
};

TEST_F(GLDriverInit, VersionTextDecidesVersionAndStartUp) {
    // Only the first number pair counts: "2.0 build 1.7@2127498" gives 2 * 100 + 0 = 200 and the
    // later 1.7 is ignored. A text without digits is refused like a version that is too low.
    const SVersionCase cases[] = {
        {"OpenGL ES 2.0 build 1.7@2127498", 200, true, "OpenGL|ES driver version is 1.1 or better.", ELL_INFORMATION},
        {"OpenGL ES 3.1 Mesa", 301, true, "OpenGL|ES driver version is 1.1 or better.", ELL_INFORMATION},
        {"OpenGL ES 1.0", 100, false, "Warning: OpenGL|ES driver version is not 1.1 or better.", ELL_WARNING},
        {"no digits at all", 0, false, "Warning: OpenGL|ES driver version is not 1.1 or better.", ELL_WARNING},
    };
    for (const SVersionCase& c : cases) {
        SCOPED_TRACE(c.text);
        kvtest::SInjectedGL::get().version = c.text;
        // A new capture for each case, so that a message from an earlier case cannot satisfy the
        // checks of this one.
        CCaptureLogger log;
        IVideoDriver* driver = 0;
        {
#if defined(__SANITIZE_ADDRESS__)
            __lsan::ScopedDisabler mesaCaches;
#endif
            // The factory is called directly because startDriver() reports a failed start as a
            // test failure, while here a refusal is an expected result.
            driver = createOpenGLES2Driver(parameters());
        }
        EXPECT_EQ(c.starts, driver != 0);
        EXPECT_TRUE(log.contains(c.message, c.level));
        // The error must appear exactly when start-up is refused, so a successful start that logs
        // it fails too.
        EXPECT_EQ(!c.starts, log.contains("333333333333333333 not initDriver yet", ELL_ERROR));
        if (driver) {
            EXPECT_EQ(c.version, static_cast<COpenGLES2Driver*>(driver)->getGLVersion());
            // This driver did not come from startDriver(), so the fixture does not know it and the
            // test has to release it before the next case.
            driver->drop();
        }
    }
}

TEST_F(GLDriverInit, InjectedExtensionsAreRecordedAndLogged) {
    // Four names, one of them unknown to the driver: it must be logged like the others but not
    // recorded, which leaves the count of 3 below.
    kvtest::SInjectedGL::get().extensions = "GL_OES_depth24 GL_VENDOR_made_up GL_OES_rgb8_rgba8 GL_ARM_rgba8";
    CCaptureLogger log;
    CFlushCountingDriver* driver = startDriver();
    ASSERT_TRUE(driver);
    EXPECT_TRUE(driver->queryExtension(EGLX_OES_depth24));
    // Pins the numeric value, so an entry inserted earlier in the enum is noticed here.
    EXPECT_EQ(386, (int)EGLX_OES_depth24);
    EXPECT_TRUE(driver->queryExtension(EGLX_OES_rgb8_rgba8));
    EXPECT_EQ(392, (int)EGLX_OES_rgb8_rgba8);
    // The last name has no space after it and still counts.
    EXPECT_TRUE(driver->queryExtension(EGLX_ARM_rgba8));
    u32 set = 0;
    for (u32 i = 0; i < EGLX_COUNT; ++i)
        set += driver->queryExtension((E_GL_EXTENSION)i);
    EXPECT_EQ(3u, set);
    // The list is logged at the debug level only; the driver's name stays
    // at information.
    EXPECT_TRUE(log.contains("Available OpenGL extensions:", ELL_DEBUG));
    EXPECT_TRUE(log.contains("\tGL_OES_depth24", ELL_DEBUG));
    EXPECT_TRUE(log.contains("\tGL_VENDOR_made_up", ELL_DEBUG));
    EXPECT_TRUE(log.contains("    Driver ", ELL_INFORMATION));
    // An entry passes if it is at another level or does not mention an extension.
    for (const CCaptureLogger::SEntry& e : log.entries())
        EXPECT_TRUE(e.level != ELL_INFORMATION || e.text.find("GL_OES") == std::string::npos) << e.text;
}

TEST_F(GLDriverInit, ExtensionNameLongerThanTheLogLineIsCut) {
    const std::string name = "GL_" + std::string(1500, 'x');
    // The injected answer keeps only a pointer, so this string must stay alive while the driver
    // starts. The name is 3 + 1500 = 1503 characters, and a known name follows it to show that
    // only the log line is cut, not the parsing.
    const std::string text = name + " GL_OES_depth24 ";
    kvtest::SInjectedGL::get().extensions = text.c_str();
    CCaptureLogger log;
    CFlushCountingDriver* driver = startDriver();
    ASSERT_TRUE(driver);
    EXPECT_TRUE(driver->queryExtension(EGLX_OES_depth24));
    bool cut = false;
    // With its leading tab the full line would be 1504 characters; the logged one must have
    // exactly 1023.
    for (const CCaptureLogger::SEntry& e : log.entries())
        if (e.text.compare(0, 4, "\tGL_") == 0 && e.text.size() == 1023)
            cut = true;
    EXPECT_TRUE(cut);
}

TEST_F(GLDriverInit, NoExtensionTextRecordsNothingAndFallsBack) {
    // A separate flag is needed because a null extensions pointer means "not replaced". With the
    // flag set, glGetString returns null for GL_EXTENSIONS.
    kvtest::SInjectedGL::get().noExtensions = true;
    CFlushCountingDriver* driver = startDriver();
    ASSERT_TRUE(driver);
    // Stops at the first wrong extension instead of reporting hundreds of them.
    for (u32 i = 0; i < EGLX_COUNT; ++i)
        ASSERT_FALSE(driver->queryExtension((E_GL_EXTENSION)i)) << i;
    EXPECT_FALSE(driver->queryFeature(EVDF_TEXTURE_NPOT));
    EXPECT_EQ(EPF_R5G6B5, driver->getFormatInfo(EPF_R8G8B8).renderFormat);
    EXPECT_EQ(EPF_UNKNOWN, driver->getFormatInfo(EPF_DEPTH16).textureFormat);
}

TEST_F(GLDriverInit, TextureUnitsAreCappedAtEight) {
    // A report of 16 is cut to 8, while smaller reports are kept as they are. Multitexturing needs
    // at least two units.
    const struct {
        int reported;
        u32 units;
        bool multitexture;
    } cases[] = {{16, 8, true}, {8, 8, true}, {2, 2, true}, {1, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reported);
        kvtest::SInjectedGL::get().maxTextureUnits = c.reported;
        CFlushCountingDriver* driver = startDriver();
        ASSERT_TRUE(driver);
        EXPECT_EQ(c.units, driver->getTextureUnitCount());
        EXPECT_EQ(c.multitexture, driver->queryFeature(EVDF_MULTITEXTURE));
        // The scratch unit is the last usable one: 7 when 16 are reported, and 0 when there is
        // only one, which it then shares with ordinary texturing.
        EXPECT_EQ(c.units - 1, driver->getScratchTextureUnit());
    }
}

// One row of the pixel-format table for one extension list.
struct SFormatCase {
    // The complete list the driver sees for this case; an extension not named here counts as
    // absent.
    const char* extensions;
    E_PIXEL_FORMAT format;
    // The engine format the texture really gets. It differs from the requested one where a
    // conversion is needed, and is EPF_UNKNOWN where the format cannot be a texture.
    u32 textureFormat;
    u32 renderFormat;
    u32 internalFormat;
    // Zero together with type for compressed formats, since OpenGL's compressed uploads take only
    // an internal format.
    u32 uploadFormat;
    u32 type;
    // Independent of texture support: 16-bit depth without the depth texture extension has no
    // texture format but still has a renderbuffer format.
    u32 renderbufferFormat;
};

TEST_F(GLDriverInit, PixelFormatRowsFollowTheExtensions) {
    // Several rows ask for the same format under different lists to show the fallback.
    // EPF_STENCIL4, for example, becomes EPF_STENCIL1 when only GL_OES_stencil1 is listed, and
    // stays EPF_STENCIL4 once GL_OES_stencil4 is there.
    const SFormatCase cases[] = {
        // Luminance renders into 8-bit RGBA only where such buffers exist.
        {"GL_OES_rgb8_rgba8 ", EPF_L8, EPF_L8, EPF_R8G8B8A8, GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 0},
        {"GL_OES_depth24 ", EPF_L8, EPF_L8, EPF_R5G6B5, GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 0},
        {"GL_OES_rgb8_rgba8 ", EPF_R8G8B8, EPF_R8G8B8, EPF_R8G8B8, GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, GL_RGB8_OES},
        {"GL_ARM_rgba8 ", EPF_R8G8B8, EPF_R8G8B8, EPF_R8G8B8A8, GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 0},
        {"GL_ARM_rgba8 ", EPF_R8G8B8A8, EPF_R8G8B8A8, EPF_R8G8B8A8, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA8_OES},
        // BGRA: Apple's extension takes GL_RGBA as the internal format.
        {"GL_APPLE_texture_format_BGRA8888 ", EPF_B8G8R8A8, EPF_B8G8R8A8, EPF_A4R4G4B4, GL_RGBA, GL_BGRA_EXT,
         GL_UNSIGNED_BYTE, 0},
        {"GL_EXT_texture_format_BGRA8888 ", EPF_B8G8R8A8, EPF_B8G8R8A8, EPF_A4R4G4B4, GL_BGRA_EXT, GL_BGRA_EXT,
         GL_UNSIGNED_BYTE, 0},
        {"GL_OES_depth24 ", EPF_B8G8R8A8, EPF_R8G8B8A8, EPF_A4R4G4B4, 0, 0, 0, 0},
        // Compressed formats without their extension are converted.
        {"GL_EXT_texture_compression_dxt1 ", EPF_COMPRESSED_RGB_S3TC_DXT1, EPF_COMPRESSED_RGB_S3TC_DXT1, EPF_R5G6B5,
         GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 0, 0},
        {"GL_EXT_texture_compression_dxt1 ", EPF_COMPRESSED_RGBA_S3TC_DXT5, EPF_R8G8B8A8, EPF_R4G4B4A4, 0, 0, 0, 0},
        {"GL_EXT_texture_compression_s3tc ", EPF_COMPRESSED_RGBA_S3TC_DXT5, EPF_COMPRESSED_RGBA_S3TC_DXT5,
         EPF_R4G4B4A4, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 0},
        {"GL_IMG_texture_compression_pvrtc ", EPF_COMPRESSED_RGBA_PVRTC_2BPP, EPF_COMPRESSED_RGBA_PVRTC_2BPP,
         EPF_R4G4B4A4, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0, 0, 0},
        {"GL_AMD_compressed_ATC_texture ", EPF_COMPRESSED_ATC_RGB, EPF_COMPRESSED_ATC_RGB, EPF_R8G8B8, GL_ATC_RGB_AMD,
         0, 0, 0},
        {"GL_OES_depth24 ", EPF_COMPRESSED_ATC_RGB, EPF_R8G8B8, EPF_R8G8B8, 0, 0, 0, 0},
        // Packed 10-bit colour.
        {"GL_EXT_texture_type_2_10_10_10_REV ", EPF_A2B10G10R10, EPF_A2B10G10R10, EPF_R5G5B5A1, GL_RGBA, GL_RGBA,
         GL_UNSIGNED_INT_2_10_10_10_REV_EXT, 0},
        // Float formats, with unsized internal formats.
        {"GL_OES_texture_half_float ", EPF_RGBA16F, EPF_RGBA16F, EPF_R4G4B4A4, GL_RGBA, GL_RGBA, GL_HALF_FLOAT_OES, 0},
        {"GL_OES_texture_float ", EPF_RGBA16F, EPF_RGBA32F, EPF_R4G4B4A4, 0, 0, 0, 0},
        {"GL_OES_texture_float ", EPF_RGB32F, EPF_RGBA32F, EPF_R5G6B5, GL_RGB, GL_RGB, GL_FLOAT, 0},
        {"GL_OES_texture_half_float ", EPF_RGBA32F, EPF_RGBA16F, EPF_R4G4B4A4, 0, 0, 0, 0},
        // Depth and stencil.
        {"GL_OES_depth_texture ", EPF_DEPTH16, EPF_DEPTH16, EPF_DEPTH16, GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT,
         GL_UNSIGNED_SHORT, GL_DEPTH_COMPONENT16},
        {"GL_OES_depth24 ", EPF_DEPTH16, EPF_UNKNOWN, EPF_DEPTH16, 0, 0, 0, GL_DEPTH_COMPONENT16},
        {"GL_OES_depth24 ", EPF_DEPTH32, EPF_UNKNOWN, EPF_DEPTH24, 0, 0, 0, 0},
        {"GL_OES_depth32 GL_OES_depth_texture ", EPF_DEPTH32, EPF_DEPTH32, EPF_DEPTH32, GL_DEPTH_COMPONENT,
         GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, GL_DEPTH_COMPONENT32_OES},
        {"GL_OES_packed_depth_stencil ", EPF_DEPTH24_STENCIL8, EPF_UNKNOWN, EPF_DEPTH24_STENCIL8, 0, 0, 0,
         GL_DEPTH24_STENCIL8_OES},
        {"GL_OES_depth24 ", EPF_DEPTH24_STENCIL8, EPF_UNKNOWN, EPF_UNKNOWN, 0, 0, 0, 0},
        {"GL_OES_stencil8 ", EPF_STENCIL1, EPF_UNKNOWN, EPF_STENCIL8, 0, 0, 0, 0},
        {"GL_OES_stencil1 ", EPF_STENCIL4, EPF_UNKNOWN, EPF_STENCIL1, 0, 0, 0, 0},
        {"GL_OES_stencil4 GL_OES_stencil8 ", EPF_STENCIL4, EPF_UNKNOWN, EPF_STENCIL4, 0, 0, 0, GL_STENCIL_INDEX4_OES},
        {"GL_OES_depth24 ", EPF_STENCIL8, EPF_UNKNOWN, EPF_STENCIL8, 0, 0, 0, GL_STENCIL_INDEX8},
    };
    for (const SFormatCase& c : cases) {
        SCOPED_TRACE(std::string(c.extensions) + pixel_format::getName(c.format));
        kvtest::SInjectedGL::get().extensions = c.extensions;
        // The rows depend on the extensions found at start-up, so each case needs a new driver.
        // This call also destroys the previous one, so a row must not be used past its own case.
        CFlushCountingDriver* driver = startDriver();
        ASSERT_TRUE(driver);
        const SGLFormatInfo& row = driver->getFormatInfo(c.format);
        EXPECT_EQ(c.textureFormat, row.textureFormat) << pixel_format::getName((E_PIXEL_FORMAT)row.textureFormat);
        EXPECT_EQ(c.renderFormat, row.renderFormat) << pixel_format::getName((E_PIXEL_FORMAT)row.renderFormat);
        EXPECT_EQ(c.internalFormat, row.internalFormat);
        // In the driver's row, format is the OpenGL upload format, whereas format in the case is
        // the engine format being looked up.
        EXPECT_EQ(c.uploadFormat, row.format);
        EXPECT_EQ(c.type, row.type);
        EXPECT_EQ(c.renderbufferFormat, row.renderbufferFormat);
    }
}

TEST_F(GLDriverInit, FormatsPastTheTableReadAsUnusable) {
    CFlushCountingDriver* driver = startDriver();
    ASSERT_TRUE(driver);
    // Neither value names a real format, and EPF_COUNT is the first value past the end, so both
    // must give an unusable row instead of a read outside the table.
    for (E_PIXEL_FORMAT format : {EPF_UNKNOWN, EPF_COUNT}) {
        const SGLFormatInfo& row = driver->getFormatInfo(format);
        EXPECT_EQ(EPF_UNKNOWN, row.textureFormat);
        EXPECT_EQ(0u, row.internalFormat);
    }
}

TEST_F(GLDriverInit, PinkFallbackRendererDrawsWithTheDriversPinkProgram) {
    CFlushCountingDriver* driver = startDriver();
    ASSERT_TRUE(driver);
    CMaterialRendererManager* renderers = driver->getMaterialRendererManager();
    ASSERT_TRUE(renderers);
    const boost::intrusive_ptr<CMaterialRenderer> pink = renderers->createPinkWireFrameMaterialRenderer("Pink On GL");
    ASSERT_TRUE(pink);
    // These counts stop the test before the technique and pass at index 0 are accessed.
    ASSERT_EQ(1u, pink->getTechniqueCount());
    ASSERT_EQ(1u, pink->getTechnique(0).passCount);
    // Pointers are compared, so the renderer must share the driver's program and not hold a second
    // one built the same way.
    EXPECT_EQ(driver->getPinkShader().get(), pink->getPass(0, 0).shader.get());
}

} // namespace
