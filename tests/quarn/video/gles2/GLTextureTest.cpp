// OpenGL textures on the headless context: creation checks, uploads read
// back by drawing (uncompressed, converted, DXT1 where OpenGL has it, PVRTC
// expanded by our decoder), the unpack alignment of each level, lazy
// updates, mipmap generation and failed uploads.

#include "CGLCallRecorder.h"
#include "CGLTexture.h"
#include "GLResourceTestFixture.h"

#include "support/CCaptureLogger.h"

#include "quarn/video/image/CImage.h"
#include "quarn/video/texture/CTextureManager.h"
#include "quarn/video/image/PVRTCDecompress.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace quarn;
using namespace quarn::video;
using detail::CGLCallRecorder;

namespace {


// Fixture for the texture tests. It holds at most one texture of its own and a texture manager
// that exists just for tests that start from an image. The usual path is make or fromImage to
// create, fill to write the client copy, then upload, which lets the driver send the data and
// reads a drawn copy back for a byte comparison.
class GLTextureTest : public kvtest::GLResourceTest {
protected:
    void TearDown() override {
        // Order matters here: the texture goes first, then the manager that may have created it,
        // and both go before the base fixture's teardown, while the driver and the context are
        // still there for the release of OpenGL objects.
        m_texture = 0;
        if (m_manager)
            m_manager->drop();
        m_manager = 0;
        kvtest::GLResourceTest::TearDown();
    }

    // A texture made from an image the way loaded files become textures.
    boost::intrusive_ptr<ITexture> fromImage(const char* name, const boost::intrusive_ptr<CImage>& image) {
        // Made on first use, so tests without images never have one. The reference that comes from
        // new belongs to the fixture and is given back by drop() in TearDown.
        if (!m_manager)
            m_manager = new CTextureManager(m_driver);
#if defined(__SANITIZE_ADDRESS__)
        // The upload on the scratch unit has llvmpipe compile code that it
        // keeps for the process's life.
        __lsan::ScopedDisabler mesaCaches;
#endif
        return m_manager->createTextureFromImage(name, image);
    }

    // Returns a plain pointer whose owner is m_texture. A second call in the same test replaces
    // that reference, so a pointer from the first call must not be used afterwards. A refused
    // creation gives null, which callers have to check before they use the result.
    CGLTexture* make(E_PIXEL_FORMAT format, u32 width, u32 height, bool mipmaps = false) {
        STextureDesc desc;
        desc.pixelFormat = format;
        desc.width = width;
        desc.height = height;
        desc.hasMipMaps = mipmaps;
        m_texture = m_driver->createTexture("test", desc);
        CGLTexture* texture = static_cast<CGLTexture*>(m_texture.get());
        if (texture) {
            // Nearest filters make the read-back exact, as no two texels are mixed. With mip
            // levels, drawing at the size of a level then samples that level alone: a 4 x 4
            // texture drawn at 2 x 2 shows level 1.
            texture->setMinFilter(mipmaps ? ETFT_NEAREST_MIPMAP_NEAREST : ETFT_NEAREST);
            texture->setMagFilter(ETFT_NEAREST);
        }
        return texture;
    }
    // Copies bytes into one level of the client copy.
    static void fill(ITexture* texture, u8 level, const void* bytes, size_t size) {
        // Writes to the first face, which is also how the single image of a 2D texture is
        // addressed. The size is not checked against the level, so the caller must pass no more
        // bytes than the level holds.
        void* target = texture->map(EBMA_CLIENT_WRITE, ETCMF_POSITIVE_X, level);
        // A fatal assertion in a helper leaves the helper alone; the calling test carries on after
        // it and fails at its own later checks.
        ASSERT_TRUE(target != 0);
        std::memcpy(target, bytes, size);
        texture->unmap();
    }
    // The texture through the driver's binding cache, then drawn.
    std::vector<u8> upload(ITexture* texture, int width, int height) {
        // Setting the texture on unit 0 is what sends pending levels and parameters, so the OpenGL
        // name must be read after this call: before the first upload there is no object to name.
        EXPECT_TRUE(m_driver->setTexture(0, texture, texture->getType()));
        return drawTexture(static_cast<CGLTexture*>(texture)->getGLName(), width, height);
    }

    boost::intrusive_ptr<ITexture> m_texture;
    CTextureManager* m_manager = 0;
};

// Repeatable pseudo-random bytes: the same seed gives the same sequence, so a failure can be
// reproduced. Unsigned overflow wraps by definition. Bits 16 to 23 are taken because the lowest
// bits of such a generator repeat after a few steps. Seed 3 becomes 3310558080 in the first step,
// which gives the byte 83.
std::vector<u8> pattern(size_t size, u32 seed) {
    std::vector<u8> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = (u8)(seed >> 16);
    }
    return bytes;
}

// RGB rows widened to RGBA, as the read-back gives them.
std::vector<u8> opaque(const std::vector<u8>& rgb) {
    std::vector<u8> rgba;
    // The bound i + 2 keeps the last read inside the vector: an incomplete triple at the end is
    // left out and empty input gives empty output. Alpha is 255 because OpenGL samples a texture
    // without alpha as fully opaque.
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        rgba.insert(rgba.end(), rgb.begin() + i, rgb.begin() + i + 3);
        rgba.push_back(255);
    }
    return rgba;
}

TEST_F(GLTextureTest, UnpackAlignmentFollowsTheRowPitch) {
    struct Case {
        u32 width;
        s32 alignment;
    };
    // At 3 bytes a pixel the rows take 900, 903 and 906 bytes. 900 divides by 4, 903 is odd and
    // needs 1, and 906 divides by 2 but not by 4. With an alignment of 4, OpenGL would step 904
    // bytes for a row of 903 and each row would start one byte further off than the one before.
    const Case cases[] = {{300, 4}, {301, 1}, {302, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        CGLTexture* texture = make(EPF_R8G8B8, c.width, 200);
        ASSERT_TRUE(texture);
        const std::vector<u8> rgb = pattern(c.width * 3 * 200, c.width);
        fill(texture, 0, rgb.data(), rgb.size());
        const std::vector<u8> drawn = upload(texture, (int)c.width, 200);
        // The driver's shadow copy and OpenGL itself are both asked. If they differed, the driver
        // could skip a call that is needed and a later upload would be read with the wrong row
        // step.
        EXPECT_EQ(c.alignment, m_driver->getCommonShadowState().unpackAlignment);
        GLint inOpenGL = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &inOpenGL);
        EXPECT_EQ(c.alignment, inOpenGL);
        EXPECT_TRUE(drawn == opaque(rgb)) << "rows land where the pitch says";
    }
}

TEST_F(GLTextureTest, EachMipLevelIsSentWithTheAlignmentOfItsOwnRows) {
    // 4 x 4 RGB: rows of 12, 6 and 3 bytes.
    CGLTexture* texture = make(EPF_R8G8B8, 4, 4, true);
    ASSERT_TRUE(texture);
    ASSERT_EQ(3, texture->getLevelCount());
    std::vector<u8> levels[3];
    for (u8 level = 0; level < 3; ++level) {
        // The levels are square, 4, 2 and 1 pixels wide, so the width serves for both sides and
        // the sizes are 48, 12 and 3 bytes. The seed differs for each level, so one level sampled
        // in place of another is noticed.
        const u32 size = texture->getLevelWidth(level);
        levels[level] = pattern(size * size * 3, 7 + level);
        fill(texture, level, levels[level].data(), levels[level].size());
    }
    ASSERT_TRUE(m_driver->setTexture(0, texture, ETT_2D));
    // Level 1 shows whether the alignment was set anew: its rows have 6 bytes, and with the 4 that
    // suits level 0 OpenGL would step 8 bytes and take the second row from the wrong place.
    EXPECT_TRUE(drawTexture(texture->getGLName(), 2, 2) == opaque(levels[1]));
    EXPECT_TRUE(drawTexture(texture->getGLName(), 1, 1) == opaque(levels[2]));
}

TEST_F(GLTextureTest, UploadedTexelsReadBackUnchanged) {
    // Alpha differs in each texel, and the last one has colour under zero alpha. Blending or
    // multiplying by alpha anywhere on the way would change these bytes.
    const u8 rgba[16] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 64, 10, 20, 30, 0};
    CGLTexture* texture = make(EPF_R8G8B8A8, 2, 2);
    ASSERT_TRUE(texture);
    fill(texture, 0, rgba, sizeof(rgba));
    EXPECT_TRUE(upload(texture, 2, 2) == std::vector<u8>(rgba, rgba + 16));

    // B8G8R8A8 goes to OpenGL as it is where OpenGL takes BGRA.
    if (!m_driver->queryExtension(EGLX_EXT_texture_format_BGRA8888))
        return;
    // The same four colours with red and blue exchanged, so the expected read-back stays the rgba
    // array above: 30, 20, 10 here must come back as 10, 20, 30.
    const u8 bgra[16] = {0, 0, 255, 255, 0, 255, 0, 128, 255, 0, 0, 64, 30, 20, 10, 0};
    texture = make(EPF_B8G8R8A8, 2, 2);
    ASSERT_TRUE(texture);
    EXPECT_EQ(EPF_B8G8R8A8, texture->getPixelFormat());
    fill(texture, 0, bgra, sizeof(bgra));
    EXPECT_TRUE(upload(texture, 2, 2) == std::vector<u8>(rgba, rgba + 16));
}

TEST_F(GLTextureTest, DXT1BlockDecodedByOpenGL) {
    if (!m_driver->queryExtension(EGLX_EXT_texture_compression_dxt1) &&
        !m_driver->queryExtension(EGLX_EXT_texture_compression_s3tc))
        GTEST_SKIP() << "OpenGL takes no DXT1 here";
    // Red and blue end points; the rows use indices 0, 1, 2 and 3.
    const u8 block[8] = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0xAA, 0xFF};
    CGLTexture* texture = make(EPF_COMPRESSED_RGB_S3TC_DXT1, 4, 4);
    ASSERT_TRUE(texture);
    EXPECT_EQ(EPF_COMPRESSED_RGB_S3TC_DXT1, texture->getPixelFormat());
    fill(texture, 0, block, sizeof(block));
    const std::vector<u8> drawn = upload(texture, 4, 4);
    ASSERT_EQ(64u, drawn.size());
    // Indices 2 and 3 lie a third and two thirds of the way from red to blue: 255 * 2 / 3 = 170
    // and 255 / 3 = 85. Decoders may round these differently, hence the tolerance of 3.
    const u8 rows[4][3] = {{255, 0, 0}, {0, 0, 255}, {170, 0, 85}, {85, 0, 170}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(rows[y][c], drawn[(y * 4 + x) * 4 + c], 3) << x << "," << y;
}

TEST_F(GLTextureTest, CompressedLevelZeroAloneIsSampledWithoutMipLevels) {
    if (!m_driver->queryExtension(EGLX_EXT_texture_compression_dxt1) &&
        !m_driver->queryExtension(EGLX_EXT_texture_compression_s3tc))
        GTEST_SKIP() << "OpenGL takes no DXT1 here";
    STextureDesc desc;
    desc.pixelFormat = EPF_COMPRESSED_RGB_S3TC_DXT1;
    desc.width = desc.height = 8;
    desc.hasMipMaps = true;
    m_texture = m_driver->createTexture("dxt", desc);
    ASSERT_TRUE(m_texture);
    ASSERT_EQ(4, m_texture->getLevelCount());
    // An 8 x 8 image has 2 x 2 blocks of 8 bytes, 32 bytes for level 0 alone, while the texture is
    // described with four levels. The test does not free the array, which passes to the texture in
    // setData.
    u8* blocks = new u8[32];
    std::memset(blocks, 0, 32);
    m_texture->setData(blocks, true, true);
    // Logger and recorder start after the creation, so the counts and messages below belong to
    // setTexture.
    CCaptureLogger log;
    CGLCallRecorder calls;
    ASSERT_TRUE(m_driver->setTexture(0, m_texture.get(), ETT_2D));
    EXPECT_EQ(1u, calls.count(detail::EGLE_glCompressedTexImage2D));
    EXPECT_EQ(0u, calls.count(detail::EGLE_glGenerateMipmap));
    EXPECT_TRUE(log.contains("texture dxt: mipmap generation with compressed pixel format not supported; provide "
                             "full data",
                             ELL_WARNING));
    EXPECT_TRUE(log.contains("texture dxt: mipmap filtering with level 0 only data and compressed pixel format not "
                             "supported; using Nearest instead",
                             ELL_ERROR));
    // With three levels absent, a mipmap filter would leave the texture incomplete for OpenGL and
    // it could not be sampled. The fallback to a filter that reads level 0 alone keeps it usable,
    // which is why the bind does not count as failed.
    EXPECT_EQ(ETFT_NEAREST, m_texture->getMinFilter());
    EXPECT_FALSE(m_texture->hasBindFailed());
}

TEST_F(GLTextureTest, CubeMapFacesLandOnTheirTargets) {
    STextureDesc desc;
    desc.type = ETT_CUBE_MAP;
    desc.pixelFormat = EPF_R8G8B8A8;
    desc.width = desc.height = 4;
    m_texture = m_driver->createTexture("cube", desc);
    ASSERT_TRUE(m_texture);
    for (u32 face = 0; face < 6; ++face) {
        std::vector<u8> texels(64);
        for (u32 i = 0; i < 16; ++i) {
            // Red identifies the face: 1, 41, 81, 121, 161 and 201. The values are distinct, fit a
            // byte and are never 0, so a face left empty or sent to another face's target shows
            // up.
            texels[i * 4] = (u8)(40 * face + 1);
            texels[i * 4 + 3] = 255;
        }
        void* target = m_texture->map(EBMA_CLIENT_WRITE, (E_TEXTURE_CUBE_MAP_FACE)face, 0);
        ASSERT_TRUE(target != 0);
        std::memcpy(target, texels.data(), texels.size());
        m_texture->unmap();
    }
    ASSERT_TRUE(m_driver->setTexture(0, m_texture.get(), ETT_CUBE_MAP));
    const GLuint name = static_cast<CGLTexture*>(m_texture.get())->getGLName();
    // The framebuffer calls below go straight to OpenGL, so the binding found here is put back at
    // the end for whatever draws next.
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    for (u32 face = 0; face < 6; ++face) {
        SCOPED_TRACE(face);
        // Attaching one face at a time reads its texels directly, with no sampling direction to
        // work out. The face targets have consecutive values, so adding the index to the first one
        // reaches all six.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, name, 0);
        ASSERT_EQ((GLenum)GL_FRAMEBUFFER_COMPLETE, glCheckFramebufferStatus(GL_FRAMEBUFFER));
        u8 pixel[4] = {};
        // The corner farthest from the origin, so a face that was sent with too small a size would
        // not pass.
        glReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        EXPECT_EQ(40 * face + 1, pixel[0]);
        EXPECT_EQ(255, pixel[3]);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)previous);
    glDeleteFramebuffers(1, &framebuffer);
}

TEST_F(GLTextureTest, PVRTCWithoutOpenGLSupportIsExpandedByOurDecoder) {
    if (m_driver->queryExtension(EGLX_IMG_texture_compression_pvrtc))
        GTEST_SKIP() << "OpenGL decodes PVRTC itself here";
    std::vector<u8> blocks = pattern(32, 99); // 8 x 8 pixels, 4 bits each
    boost::intrusive_ptr<CImage> image(
        new CImage(EPF_COMPRESSED_RGBA_PVRTC_4BPP, core::dimension2d<s32>(8, 8), blocks.data(), false, false));
    CCaptureLogger log;
    m_texture = fromImage("pvrtc", image);
    ASSERT_TRUE(m_texture);
    EXPECT_EQ(EPF_R8G8B8A8, m_texture->getPixelFormat());
    EXPECT_TRUE(log.contains("COMPRESSED_RGBA_PVRTC_4BPP is not a supported texture pixel format; using R8G8B8A8",
                             ELL_WARNING));
    // A texture from fromImage does not get the nearest filters that make sets, and the exact
    // comparison below needs them.
    m_texture->setMinFilter(ETFT_NEAREST);
    m_texture->setMagFilter(ETFT_NEAREST);
    std::vector<u8> expected(8 * 8 * 4);
    // The reference comes from calling the decoder directly on the same blocks. The comparison
    // therefore covers the way from image through conversion and upload to the drawn pixels, and
    // takes the decoder's own output as given.
    ASSERT_TRUE(pvrtc::decompress(blocks.data(), 32, false, 8, 8, expected.data()));
    EXPECT_TRUE(upload(m_texture.get(), 8, 8) == expected);
}

TEST_F(GLTextureTest, OnlyChangedParametersAndLevelsAreSent) {
    CGLTexture* texture = make(EPF_R8G8B8A8, 4, 4);
    ASSERT_TRUE(texture);
    const std::vector<u8> texels = pattern(64, 3);
    fill(texture, 0, texels.data(), texels.size());
    {
        // Each block has its own recorder, so counts start at zero for each step. The steps build
        // on one another: the later ones need the object and level that this first bind creates.
        CGLCallRecorder calls;
        ASSERT_TRUE(m_driver->setTexture(0, texture, ETT_2D));
        EXPECT_EQ(1u, calls.count(detail::EGLE_glGenTextures));
        EXPECT_EQ(1u, calls.count(detail::EGLE_glTexImage2D));
    }
    {
        CGLCallRecorder calls;
        ASSERT_TRUE(m_driver->setTexture(0, texture, ETT_2D));
        // A direct bind as well, so that the texture's own tracking is tested and not just the
        // driver's memory of what is set on unit 0.
        texture->bind();
        EXPECT_EQ(0u, calls.total()) << "nothing changed, nothing is sent";
    }
    {
        texture->setWrapS(ETC_CLAMP_TO_EDGE);
        CGLCallRecorder calls;
        ASSERT_TRUE(m_driver->setTexture(0, texture, ETT_2D));
        EXPECT_EQ(1u, calls.count(detail::EGLE_glTexParameteri));
        EXPECT_EQ(0u, calls.count(detail::EGLE_glTexImage2D) + calls.count(detail::EGLE_glTexSubImage2D));
    }
    {
        // A new seed gives other texels than the first upload, so the read-back at the end cannot
        // pass with the old content.
        const std::vector<u8> changed = pattern(64, 4);
        fill(texture, 0, changed.data(), changed.size());
        CGLCallRecorder calls;
        ASSERT_TRUE(m_driver->setTexture(0, texture, ETT_2D));
        EXPECT_EQ(1u, calls.count(detail::EGLE_glTexSubImage2D)) << "an existing level is replaced in place";
        EXPECT_EQ(0u, calls.count(detail::EGLE_glTexImage2D));
        EXPECT_TRUE(drawTexture(texture->getGLName(), 4, 4) == changed);
    }
}

TEST_F(GLTextureTest, LevelZeroAloneGetsItsMipLevelsFromOpenGL) {
    CGLTexture* texture = make(EPF_R8G8B8A8, 2, 2, true);
    ASSERT_TRUE(texture);
    // Two red and two blue texels: level 1 is their average.
    u8* texels = new u8[16];
    // Red and blue lie on the diagonals. Each channel is 255 in two texels of four, so the average
    // is 127.5, which may be rounded either way; green stays 0 exactly.
    const u8 source[16] = {255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255, 255, 0, 0, 255};
    std::memcpy(texels, source, 16);
    texture->setData(texels, true, true);
    CGLCallRecorder calls;
    {
#if defined(__SANITIZE_ADDRESS__)
        // llvmpipe generates mip levels with compiled code it keeps.
        __lsan::ScopedDisabler mesaCaches;
#endif
        // The inner scope limits the leak exemption to this one call, while the recorder outside
        // it lives on for the checks below.
        ASSERT_TRUE(m_driver->setTexture(0, texture, ETT_2D));
    }
    EXPECT_EQ(1u, calls.count(detail::EGLE_glTexImage2D)) << "level 0 only";
    EXPECT_EQ(1u, calls.count(detail::EGLE_glGenerateMipmap));
    const std::vector<u8> average = drawTexture(texture->getGLName(), 1, 1);
    ASSERT_EQ(4u, average.size());
    EXPECT_NEAR(128, average[0], 2);
    EXPECT_EQ(0, average[1]);
    EXPECT_NEAR(128, average[2], 2);
}

TEST_F(GLTextureTest, FailedUploadDeletesTheObjectKeepsTheCopyAndRetries) {
    CGLTexture* texture = make(EPF_R8G8B8A8, 2, 2);
    ASSERT_TRUE(texture);
    const std::vector<u8> texels = pattern(16, 5);
    fill(texture, 0, texels.data(), texels.size());
    CCaptureLogger log;
    // The switch is static and would affect later uploads too, so it is turned off right after the
    // one bind that has to fail.
    kvtest::SFaultyGL::failTexImage = true;
    // The argument true asks for the client copy to be dropped after the upload. A failure must
    // override that request, or the texels would be lost with nothing in OpenGL to replace them.
    texture->bind(true);
    kvtest::SFaultyGL::failTexImage = false;
    EXPECT_TRUE(texture->hasBindFailed());
    EXPECT_FALSE(texture->isBound());
    EXPECT_EQ(0u, texture->getGLName());
    ASSERT_TRUE(texture->getData() != 0) << "the only copy is kept";
    EXPECT_TRUE(log.contains("upload of level 0 of face 0 failed", ELL_ERROR));
    // The data bit has to stay set: it is what makes the next bind send the level again without a
    // new fill.
    EXPECT_TRUE(texture->getChangedBits() & ITexture::ECB_DATA);

    texture->bind(true);
    EXPECT_FALSE(texture->hasBindFailed());
    EXPECT_TRUE(texture->isBound());
    EXPECT_TRUE(texture->getData() == 0) << "dropped once OpenGL holds the data";
    EXPECT_TRUE(drawTexture(texture->getGLName(), 2, 2) == texels);
}

TEST_F(GLTextureTest, MipmappedTextureKeepsItsOwnFilterThroughTheUpload) {
    CGLTexture* texture = make(EPF_R8G8B8A8, 2, 2, true);
    ASSERT_TRUE(texture);
    // A filter without mip levels on a texture that has them, in place of the mipmap filter set by
    // make. It lets the test tell the texture's own choice from a filter used during the upload.
    texture->setMinFilter(ETFT_LINEAR);
    const std::vector<u8> level0 = pattern(16, 8), level1 = pattern(4, 9);
    fill(texture, 0, level0.data(), level0.size());
    fill(texture, 1, level1.data(), level1.size());
    kvtest::SFaultyGL::failTexImage = true;
    texture->bind(false);
    kvtest::SFaultyGL::failTexImage = false;
    ASSERT_TRUE(texture->hasBindFailed());
    EXPECT_EQ(ETFT_LINEAR, texture->getMinFilter()) << "a failed upload leaves the filter as it was";

    texture->bind(false);
    ASSERT_TRUE(texture->isBound());
    GLint filter = 0;
    // This asks about the texture bound to the active unit, so it relies on the bind just above
    // having left this texture there.
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(GL_LINEAR, filter) << "the first draw samples with the texture's own filter";
    // A clear bit means the texture regards its filter as already sent, which agrees with the
    // value just read from OpenGL.
    EXPECT_FALSE(texture->getChangedBits() & ITexture::ECB_MIN_FILTER);
}

TEST_F(GLTextureTest, UnbindForgetsTheObjectAndTheNextBindRebuildsIt) {
    CGLTexture* texture = make(EPF_R8G8B8A8, 2, 2);
    ASSERT_TRUE(texture);
    const std::vector<u8> texels = pattern(16, 6);
    fill(texture, 0, texels.data(), texels.size());
    // Unit 2 and not 0, so that the unbinding has to find the unit on which the texture really
    // sits.
    ASSERT_TRUE(m_driver->setTexture(2, texture, ETT_2D));
    // Read before the unbinding, since the texture forgets the name together with the object.
    const GLuint first = texture->getGLName();
    texture->unbindImpl();
    EXPECT_EQ(GL_FALSE, glIsTexture(first));
    EXPECT_TRUE(m_driver->getBoundTexture(ETT_2D, 2) == 0);
    // A new object starts with nothing, so parameters and data are all marked for sending again.
    // The bit for generated mip levels is the exception: levels generated in the deleted object no
    // longer exist.
    EXPECT_EQ(ITexture::ECB_ALL & ~ITexture::ECB_MIPMAPS_GENERATED, texture->getChangedBits());
    EXPECT_TRUE(texture->isLevelChanged(0, 0));
    EXPECT_TRUE(upload(texture, 2, 2) == texels);
}

// Textures held past the driver: made and bound, made and never bound, and
// one registered with the driver's own manager. Each loses its OpenGL object
// while the context is whole and then acts as a client-side texture; using
// and releasing it afterwards must reach neither the freed driver nor OpenGL.
TEST_F(GLTextureTest, TexturesOutlivingTheDriverKeepOnlyTheirClientCopy) {
    STextureDesc desc;
    desc.pixelFormat = EPF_R8G8B8A8;
    desc.width = desc.height = 2;
    desc.hasMipMaps = true;
    const std::vector<u8> texels = pattern(16, 9);
    boost::intrusive_ptr<ITexture> bound = m_driver->createTexture("bound", desc);
    boost::intrusive_ptr<ITexture> unbound = m_driver->createTexture("unbound", desc);
    ASSERT_TRUE(m_driver->getTextureManager() != 0);
    boost::intrusive_ptr<ITexture> registered = m_driver->getTextureManager()->addTexture("registered", desc, false);
    ASSERT_TRUE(bound && unbound && registered);
    GLuint names[2] = {0, 0};
    ITexture* const withObjects[2] = {bound.get(), registered.get()};
    for (u32 i = 0; i < 2; ++i) {
        fill(withObjects[i], 0, texels.data(), texels.size());
        // Two different units, so both textures are still bound when the driver goes away. The
        // names are saved now because the textures will report 0 later.
        ASSERT_TRUE(m_driver->setTexture(i, withObjects[i], ETT_2D));
        names[i] = static_cast<CGLTexture*>(withObjects[i])->getGLName();
        ASSERT_NE(0u, names[i]);
    }
    m_driver->drop();
    // Cleared so that the fixture's teardown does not use or drop the freed driver a second time.
    m_driver = 0;

    // The context outlives the driver here, so OpenGL can still be asked whether the objects were
    // deleted.
    for (GLuint name : names)
        EXPECT_EQ(GL_FALSE, glIsTexture(name));
    for (ITexture* texture : {bound.get(), unbound.get(), registered.get()}) {
        SCOPED_TRACE(texture->getName().c_str());
        EXPECT_TRUE(texture->getDriver() == 0);
        EXPECT_EQ(EDT_NULL, texture->getDriverType());
        // Mapping and writing must still work without a driver, since they concern client memory
        // alone; the bind that follows must leave the texture unbound and without a name.
        fill(texture, 0, texels.data(), texels.size());
        texture->bind();
        EXPECT_FALSE(texture->isBound());
        EXPECT_EQ(0u, static_cast<CGLTexture*>(texture)->getGLName());
        EXPECT_FALSE(texture->generateMipmaps());
        EXPECT_EQ(0, std::memcmp(texture->getData(), texels.data(), texels.size()));
    }
    // Releases the textures inside the test, after the driver has gone, so that their destruction
    // without a driver is part of what is tested.
    bound = unbound = registered = 0;
}

// One creation request with its expected outcome. A message of 0 means that nothing at all may be
// logged, and the level is then not looked at.
struct SCreationCase {
    const char* label;
    E_TEXTURE_TYPE type;
    E_PIXEL_FORMAT format;
    E_TEXTURE_LAYOUT layout;
    u32 width, height;
    bool renderTarget;
    E_PIXEL_FORMAT stored; // EPF_UNKNOWN: refused
    const char* message;
    ELOG_LEVEL level;
};

void checkCreation(CCommonGLDriver* driver, const SCreationCase& c) {
    SCOPED_TRACE(c.label);
    STextureDesc desc;
    desc.type = c.type;
    desc.pixelFormat = c.format;
    desc.layout = c.layout;
    desc.width = c.width;
    desc.height = c.height;
    desc.renderTarget = c.renderTarget;
    CCaptureLogger log;
    // Calls the creation step of the driver directly, with the fixed name t that the expected
    // messages contain.
    boost::intrusive_ptr<ITexture> texture = driver->createTextureImpl("t", desc);
    if (c.stored == EPF_UNKNOWN) {
        EXPECT_FALSE(texture);
    } else {
        ASSERT_TRUE(texture);
        EXPECT_EQ(c.stored, texture->getPixelFormat());
        // Holds for each accepted case, whatever layout was asked for: layouts other than linear
        // are either converted with a warning or refused.
        EXPECT_EQ(ETL_LINEAR, texture->getLayout());
    }
    if (c.message) {
        // On a mismatch the first captured entry is printed; the test for an empty log keeps that
        // from reading past the end.
        EXPECT_TRUE(log.contains(c.message, c.level)) << (log.entries().empty() ? "" : log.entries()[0].text);
    } else {
        EXPECT_TRUE(log.entries().empty());
    }
}

TEST_F(GLTextureTest, CreationChecksFormatsAndLayouts) {
    // The two swizzled rows differ in width alone: 6 is no power of two and is refused with an
    // error, while 8 x 4 is accepted and made linear with a warning. Uniform pitch has no such
    // size rule, so 6 x 4 passes there.
    const SCreationCase cases[] = {
        {"plain", ETT_2D, EPF_R8G8B8A8, ETL_LINEAR, 4, 4, false, EPF_R8G8B8A8, 0, ELL_NONE},
        {"converted", ETT_2D, EPF_A8R8G8B8, ETL_LINEAR, 4, 4, false, EPF_R8G8B8A8,
         "creating t: A8R8G8B8 is not a supported texture pixel format; using R8G8B8A8 instead", ELL_WARNING},
        {"render format", ETT_2D, EPF_L8, ETL_LINEAR, 4, 4, true, EPF_R8G8B8A8,
         "L8 is not a supported render target pixel format; using R8G8B8A8 instead", ELL_WARNING},
        {"unknown", ETT_2D, EPF_DEPTH24_STENCIL8, ETL_LINEAR, 4, 4, false, EPF_UNKNOWN,
         "creating t: pixel format DEPTH24_STENCIL8 not supported", ELL_ERROR},
        {"depth rectangle", ETT_RECTANGLE, EPF_DEPTH16, ETL_LINEAR, 4, 4, false, EPF_UNKNOWN,
         "creating t: DEPTH16 formats can only be used with 2D textures", ELL_ERROR},
        {"tiled", ETT_2D, EPF_R8G8B8A8, ETL_TILED_32, 4, 4, false, EPF_UNKNOWN,
         "creating t: Tiled 32 layout not supported", ELL_ERROR},
        {"swizzled npot", ETT_2D, EPF_R8G8B8A8, ETL_SWIZZLED, 6, 4, false, EPF_UNKNOWN,
         "creating t: swizzled textures must have power-of-two size (provided: 6x4x1)", ELL_ERROR},
        {"swizzled", ETT_2D, EPF_R8G8B8A8, ETL_SWIZZLED, 8, 4, false, EPF_R8G8B8A8,
         "creating t: Swizzled layout not supported (will convert to linear)", ELL_WARNING},
        {"uniform pitch", ETT_2D, EPF_R8G8B8A8, ETL_LINEAR_UNIFORM_PITCH, 6, 4, false, EPF_R8G8B8A8,
         "creating t: Linear Uniform Pitch layout not supported (will convert to linear)", ELL_WARNING},
    };
    for (const SCreationCase& c : cases)
        checkCreation(m_driver, c);
}

// A driver that was told of a small extension set: no BGRA, and
// non-power-of-two sizes for 2D textures only.
class GLTextureLimitedTest : public GLTextureTest {
protected:
    void SetUp() override {
        // Must be set before the base SetUp, which brings up the driver that reads the list.
        m_extensions = "GL_OES_rgb8_rgba8 GL_APPLE_texture_2D_limited_npot ";
        GLTextureTest::SetUp();
    }
};

TEST_F(GLTextureLimitedTest, NonPowerOfTwoOnlyFor2DTextures) {
    // 100 is not a power of two and 64 is. The same 100 x 100 size is refused for a cube map and
    // accepted for a 2D texture, so the texture type decides and not the size alone.
    const SCreationCase cases[] = {
        {"npot cube", ETT_CUBE_MAP, EPF_R8G8B8A8, ETL_LINEAR, 100, 100, false, EPF_UNKNOWN,
         "creating t: Cube Map NPOT (100x100x1) texture not supported", ELL_ERROR},
        {"npot 2D", ETT_2D, EPF_R8G8B8A8, ETL_LINEAR, 100, 100, false, EPF_R8G8B8A8, 0, ELL_NONE},
        {"pot cube", ETT_CUBE_MAP, EPF_R8G8B8A8, ETL_LINEAR, 64, 64, false, EPF_R8G8B8A8, 0, ELL_NONE},
    };
    for (const SCreationCase& c : cases)
        checkCreation(m_driver, c);
}

TEST_F(GLTextureLimitedTest, BGRAIsConvertedWhereOpenGLLacksIt) {
    // The same texels as in the test where OpenGL takes BGRA, with the same expected result. Here
    // the bytes are reordered before the upload, so the stored format is R8G8B8A8 and a warning is
    // logged.
    const u8 bgra[16] = {0, 0, 255, 255, 0, 255, 0, 128, 255, 0, 0, 64, 30, 20, 10, 0};
    const u8 rgba[16] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 64, 10, 20, 30, 0};
    boost::intrusive_ptr<CImage> image(
        new CImage(EPF_B8G8R8A8, core::dimension2d<s32>(2, 2), const_cast<u8*>(bgra), false, false));
    CCaptureLogger log;
    m_texture = fromImage("bgra", image);
    ASSERT_TRUE(m_texture);
    EXPECT_EQ(EPF_R8G8B8A8, m_texture->getPixelFormat());
    EXPECT_TRUE(log.contains("B8G8R8A8 is not a supported texture pixel format; using R8G8B8A8", ELL_WARNING));
    m_texture->setMinFilter(ETFT_NEAREST);
    m_texture->setMagFilter(ETFT_NEAREST);
    EXPECT_TRUE(upload(m_texture.get(), 2, 2) == std::vector<u8>(rgba, rgba + 16));
}

} // namespace
