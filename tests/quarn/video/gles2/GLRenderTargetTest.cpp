// Render targets, render buffers and screenshots of the GL ES 2 driver on
// llvmpipe: attachment rules and their messages, framebuffer objects built
// and rebuilt on bind, flip-Y while drawing into a texture, and screenshots
// read back as RGB with the top row first.

#include "GLDriverFixture.h"

#include "CGLRenderBuffer.h"
#include "CGLRenderTarget.h"
#include "CGLTexture.h"

#include "support/CCaptureLogger.h"

#include "quarn/video/image/CImage.h"
#include "quarn/video/driver/ITexture.h"

using namespace quarn;
using namespace quarn::video;

namespace {

typedef IRenderTarget::E_ATTACHMENT_TYPE Kind;

// Every test begins with a running driver. A test that needs other OpenGL capabilities changes the
// injected values and calls startDriver again.
class GLRenderTarget : public kvtest::GLDriverTest {
protected:
    void SetUp() override {
        kvtest::GLDriverTest::SetUp();
        ASSERT_TRUE(startDriver());
    }
    // The defaults give a texture that can be rendered to. Pass false for renderTarget to get a
    // plain texture, as the test of refused formats does.
    boost::intrusive_ptr<ITexture> texture(u32 width, u32 height, E_PIXEL_FORMAT format = EPF_R8G8B8A8,
                                           bool renderTarget = true) {
        STextureDesc desc;
        desc.pixelFormat = format;
        desc.width = width;
        desc.height = height;
        desc.renderTarget = renderTarget;
        return m_driver->createTexture("target", desc);
    }
    boost::intrusive_ptr<IRenderBuffer> buffer(s32 width, s32 height, E_PIXEL_FORMAT format) {
        return m_driver->createRenderBuffer(core::dimension2di(width, height), format);
    }
    boost::intrusive_ptr<IMultipleRenderTarget> target() { return m_driver->createMultipleRenderTarget(); }
    static GLint integer(GLenum name) {
        GLint value = 0;
        quarn::video::detail::getLoadedGLFunctions().glGetIntegerv(name, &value);
        return value;
    }
    // Looks at the framebuffer bound at the moment, so it is useful only between pushRenderTarget
    // and popRenderTarget.
    static GLint attachedName(GLenum point) {
        GLint name = 0;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, point, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
        return name;
    }
    // Clears the target (or screen) to base, then its top rows to top.
    void clearTopRows(s32 width, s32 rows, SColor base, SColor top) {
#if defined(__SANITIZE_ADDRESS__)
        // A scissored clear is drawn by llvmpipe's compiled code, which
        // keeps a block for the process's life.
        __lsan::ScopedDisabler mesaCaches;
#endif
        // The first clear must cover everything, so the scissor test has to be off on entry. It is
        // off again on return, but the clear colour stays at top. Rows count from the upper edge
        // of the picture: with a height of 8 and rows of 2, rows 0 and 1 get top and rows 2 to 7
        // keep base.
        m_driver->setClearColor(base);
        m_driver->clearBuffers(1);
        m_driver->setScissorEnable(true);
        m_driver->setScissor(core::rect<s32>(0, 0, width, rows));
        m_driver->setClearColor(top);
        m_driver->clearBuffers(1);
        m_driver->setScissorEnable(false);
    }
    static SColor rgbAt(const CImage& image, s32 x, s32 y) {
        // Works for images with three bytes per pixel only. Rows are pitch bytes apart, which may
        // be more than width * 3; pixel (3, 2) starts at 2 * pitch + 9. Neither coordinate is
        // checked.
        const u8* p = static_cast<const u8*>(image.getData()) + (u32)y * image.getPitch() + (u32)x * 3;
        // The image has no alpha, so 255 is filled in to make the result comparable with Red and
        // Green.
        return SColor(p[0], p[1], p[2], 255);
    }
};

const SColor Red(255, 0, 0, 255);
const SColor Green(0, 255, 0, 255);

TEST_F(GLRenderTarget, ColourAttachmentsShareOneSizeAndOneSlot) {
    CCaptureLogger log;
    boost::intrusive_ptr<IRenderTarget> made = m_driver->createRenderTarget(texture(32, 32), 0);
    ASSERT_TRUE(made);
    // The cast relies on createRenderTarget returning an object that implements
    // IMultipleRenderTarget.
    IMultipleRenderTarget& t = static_cast<IMultipleRenderTarget&>(*made);
    EXPECT_EQ(core::dimension2di(32, 32), t.getSize());
    EXPECT_EQ(core::rect<s32>(0, 0, 32, 32), t.getViewport());
    EXPECT_EQ(EPF_R8G8B8A8, t.getColorFormat());
    EXPECT_EQ(1u, t.getTargetCount(IRenderTarget::EAT_COLOR));

    // The size matches, so the refusal can only come from the one colour slot being taken.
    EXPECT_FALSE(t.addTarget(texture(32, 32), IRenderTarget::EAT_COLOR));
    EXPECT_TRUE(log.contains("Color attachment overflow!", ELL_WARNING));

    // Emptied so that the next check can show that a wrong size is refused without any message.
    log.clear();
    // A 16x16 buffer does not fit the 32x32 set by the colour texture. The count of 0 shows that
    // the refused buffer was not kept, which leaves the slot free for the fitting one below.
    EXPECT_FALSE(t.addTarget(buffer(16, 16, EPF_DEPTH16), IRenderTarget::EAT_DEPTH));
    EXPECT_TRUE(log.entries().empty());
    EXPECT_EQ(0u, t.getTargetCount(IRenderTarget::EAT_DEPTH));

    EXPECT_TRUE(t.addTarget(buffer(32, 32, EPF_DEPTH16), IRenderTarget::EAT_DEPTH));
    EXPECT_FALSE(t.addTarget(buffer(32, 32, EPF_DEPTH16), IRenderTarget::EAT_DEPTH));
    EXPECT_TRUE(log.contains("depth attachement already added", ELL_ERROR));

    // The last argument is the attachment index. With one colour attachment 0 is the only valid
    // index; setTarget replaces and does not append at 1.
    EXPECT_FALSE(t.setTarget(texture(32, 32), IRenderTarget::EAT_COLOR, ETCMF_POSITIVE_X, 0, 1));
    EXPECT_TRUE(log.contains("color attachment index out of bounds", ELL_INFORMATION));
    // At a count of 1 a replacement may bring another format.
    EXPECT_TRUE(t.setTarget(texture(32, 32, EPF_R5G6B5), IRenderTarget::EAT_COLOR, ETCMF_POSITIVE_X, 0, 0));
    EXPECT_EQ(EPF_R5G6B5, t.getColorFormat());

    STextureDesc volume;
    volume.type = ETT_3D;
    volume.pixelFormat = EPF_R8G8B8A8;
    volume.width = volume.height = volume.depth = 32;
    boost::intrusive_ptr<ITexture> texture3D = m_driver->createTexture("volume", volume);
    // The driver may return null for a 3D texture, in which case there is nothing to check.
    if (texture3D) {
        // Uses a new, empty target so that neither a taken slot nor a size mismatch can be the
        // cause of the refusal.
        EXPECT_FALSE(target()->addTarget(texture3D, IRenderTarget::EAT_COLOR));
    }

    EXPECT_TRUE(t.removeTarget(IRenderTarget::EAT_COLOR, 0));
    EXPECT_EQ(0u, t.getTargetCount(IRenderTarget::EAT_COLOR));
    // Removing from an empty slot returns false and is not an error that stops the caller.
    EXPECT_FALSE(t.removeTarget(IRenderTarget::EAT_COLOR, 0));
}

TEST_F(GLRenderTarget, PackedDepthStencilIsBothOrNeither) {
    const boost::intrusive_ptr<IRenderBuffer> packed = buffer(32, 32, EPF_DEPTH24_STENCIL8);
    ASSERT_TRUE(packed);
    boost::intrusive_ptr<IMultipleRenderTarget> t = target();
    ASSERT_TRUE(t->addTarget(packed, IRenderTarget::EAT_DEPTH_STENCIL));
    // One packed buffer is counted under three kinds: as itself, as depth and as stencil. Code
    // that adds up the counts of different kinds would therefore count it more than once.
    EXPECT_EQ(1u, t->getTargetCount(IRenderTarget::EAT_DEPTH_STENCIL));
    EXPECT_EQ(1u, t->getTargetCount(IRenderTarget::EAT_DEPTH));
    EXPECT_EQ(1u, t->getTargetCount(IRenderTarget::EAT_STENCIL));
    // Removing the packed kind has to empty both halves; a target left with one half would break
    // the rule that the later tests check.
    EXPECT_TRUE(t->removeTarget(IRenderTarget::EAT_DEPTH_STENCIL));
    EXPECT_EQ(0u, t->getTargetCount(IRenderTarget::EAT_DEPTH));
    EXPECT_EQ(0u, t->getTargetCount(IRenderTarget::EAT_STENCIL));

    // The packed buffer as depth, then as stencil, is one packed attachment.
    EXPECT_TRUE(t->addTarget(buffer(32, 32, EPF_STENCIL8), IRenderTarget::EAT_STENCIL));
    // Two separate buffers fill both slots without forming a packed attachment, so the packed
    // count stays 0. Removing the packed kind must then fail and leave both in place, as the two
    // counts of 1 below show.
    EXPECT_TRUE(t->addTarget(buffer(32, 32, EPF_DEPTH16), IRenderTarget::EAT_DEPTH));
    EXPECT_EQ(0u, t->getTargetCount(IRenderTarget::EAT_DEPTH_STENCIL));
    EXPECT_FALSE(t->removeTarget(IRenderTarget::EAT_DEPTH_STENCIL));
    EXPECT_EQ(1u, t->getTargetCount(IRenderTarget::EAT_DEPTH));
    EXPECT_EQ(1u, t->getTargetCount(IRenderTarget::EAT_STENCIL));
}

// Each refusal is checked for three things: the return value, its own message, and a target that
// is left as it was.
TEST_F(GLRenderTarget, RefusedDepthAndStencilAttachmentsSayWhy) {
    struct SCase {
        const char* name;
        bool packedFirst;  // the target starts with the packed buffer as both
        Kind kind;
        E_PIXEL_FORMAT format; // EPF_UNKNOWN: the packed buffer itself
        // Chooses setTarget at index 0 instead of addTarget. Over an occupied slot addTarget would
        // be refused just because something is there, so the rows on mismatched formats have to
        // replace in order to reach their own check.
        bool replace;
        const char* message;
    };
    const SCase cases[] = {
        {"packed kind of a depth format", false, IRenderTarget::EAT_DEPTH_STENCIL, EPF_DEPTH16, false,
         "invalid depth stencil pixel format"},
        {"packed as depth alone", false, IRenderTarget::EAT_DEPTH, EPF_UNKNOWN, false,
         "invalid packed depth stencil attachment (does not match added stencil attachment)"},
        {"packed as stencil alone", false, IRenderTarget::EAT_STENCIL, EPF_UNKNOWN, false,
         "invalid packed depth stencil attachment (does not match added depth attachment)"},
        {"plain depth over packed", true, IRenderTarget::EAT_DEPTH, EPF_DEPTH16, true,
         "invalid depth attachment (does not match added packed depth stencil attachment)"},
        {"plain stencil over packed", true, IRenderTarget::EAT_STENCIL, EPF_STENCIL8, true,
         "invalid stencil attachment (does not match added packed depth stencil attachment)"},
        {"second packed", true, IRenderTarget::EAT_DEPTH_STENCIL, EPF_DEPTH24_STENCIL8, false,
         "depth or stencil attachment already added"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Created for every row, but attached only if packedFirst is set. In the rows with
        // EPF_UNKNOWN it is offered for one half while the other half is empty, which is the
        // mismatch their messages name.
        const boost::intrusive_ptr<IRenderBuffer> packed = buffer(32, 32, EPF_DEPTH24_STENCIL8);
        boost::intrusive_ptr<IMultipleRenderTarget> t = target();
        if (c.packedFirst) {
            ASSERT_TRUE(t->addTarget(packed, IRenderTarget::EAT_DEPTH_STENCIL));
        }
        const boost::intrusive_ptr<IRenderBuffer> other =
            c.format == EPF_UNKNOWN ? packed : buffer(32, 32, c.format);
        ASSERT_TRUE(other);
        // Starts after the preparation, so the message that is found comes from the refused call.
        CCaptureLogger log;
        EXPECT_FALSE(c.replace ? t->setTarget(other, c.kind, 0) : t->addTarget(other, c.kind));
        EXPECT_TRUE(log.contains(c.message, ELL_ERROR));
        // A refused replacement must not remove what it was meant to replace: the packed count
        // stays 1 where it began at 1, and 0 where the target was empty.
        EXPECT_EQ(c.packedFirst ? 1u : 0u, t->getTargetCount(IRenderTarget::EAT_DEPTH_STENCIL));
    }
    // Replacing the packed attachment by another packed buffer is allowed.
    boost::intrusive_ptr<IMultipleRenderTarget> t = target();
    ASSERT_TRUE(t->addTarget(buffer(32, 32, EPF_DEPTH24_STENCIL8), IRenderTarget::EAT_DEPTH_STENCIL));
    EXPECT_TRUE(t->setTarget(buffer(32, 32, EPF_DEPTH24_STENCIL8), IRenderTarget::EAT_DEPTH_STENCIL, 0));
    EXPECT_EQ(1u, t->getTargetCount(IRenderTarget::EAT_DEPTH_STENCIL));
}

TEST_F(GLRenderTarget, FormatsOpenGLCannotRenderAreRefusedOrReplaced) {
    // The list is changed first and the driver then started again, because SetUp has already
    // started one with other extensions. No 24-bit depth extension is named here, which is why
    // DEPTH24 has to fall back.
    kvtest::SInjectedGL::get().extensions = "GL_OES_rgb8_rgba8 GL_OES_packed_depth_stencil";
    ASSERT_TRUE(startDriver());
    CCaptureLogger log;
    const boost::intrusive_ptr<IRenderBuffer> depth = buffer(16, 16, EPF_DEPTH24);
    ASSERT_TRUE(depth);
    EXPECT_TRUE(log.contains("Render buffer format not supported: using DEPTH16 instead of DEPTH24", ELL_ERROR));
    // The caller gets a buffer and not null, so code that depends on the precision has to ask for
    // the format actually used.
    EXPECT_EQ(EPF_DEPTH16, static_cast<CGLRenderBufferBase&>(*depth).getPixelFormat());

    log.clear();
    // Created as a plain texture, and the format is asserted below to be still L8. Otherwise a
    // replaced format could make the refusal by createRenderTarget test something else.
    const boost::intrusive_ptr<ITexture> luminance = texture(16, 16, EPF_L8, false);
    ASSERT_TRUE(luminance);
    ASSERT_EQ(EPF_L8, luminance->getPixelFormat());
    EXPECT_FALSE(m_driver->createRenderTarget(luminance, 0));
    EXPECT_TRUE(log.contains("Texture has an unsupported render target pixel format: L8 (R8G8B8A8 is suggested "
                             "instead)",
                             ELL_ERROR));
}

TEST_F(GLRenderTarget, RenderBuffersAreListedWhileTheyLiveAndGetStorageOnFirstBind) {
    boost::intrusive_ptr<IRenderBuffer> depth = buffer(16, 8, EPF_DEPTH16);
    ASSERT_TRUE(depth);
    CGLRenderBuffer& own = static_cast<CGLRenderBuffer&>(*depth);
    // Name 0 means that no OpenGL object exists yet; creating the buffer only records its size and
    // format.
    EXPECT_EQ(0u, own.getGLName());
    boost::intrusive_ptr<IRenderTarget> t = m_driver->createRenderTarget(texture(16, 8), 0);
    ASSERT_TRUE(static_cast<IMultipleRenderTarget&>(*t).addTarget(depth, IRenderTarget::EAT_DEPTH));
    m_driver->pushRenderTarget(t);
    ASSERT_NE(0u, own.getGLName());
    EXPECT_EQ(GL_FRAMEBUFFER_COMPLETE, glCheckFramebufferStatus(GL_FRAMEBUFFER));
    // The name in the framebuffer must be the buffer's own: a name that is merely not 0 could
    // belong to another object.
    EXPECT_EQ((GLint)own.getGLName(), attachedName(GL_DEPTH_ATTACHMENT));
    m_driver->popRenderTarget();
    // Losing the context drops the OpenGL object; the next bind makes it again.
    m_driver->clearRenderBuffers();
    EXPECT_EQ(0u, own.getGLName());
    // The target itself was not edited in between, yet this bind has to notice the lost buffer. If
    // the old framebuffer were used as it is, the depth attachment would not match the new name.
    m_driver->pushRenderTarget(t);
    EXPECT_NE(0u, own.getGLName());
    EXPECT_EQ((GLint)own.getGLName(), attachedName(GL_DEPTH_ATTACHMENT));
    m_driver->popRenderTarget();
    // The target goes first because it was given the buffer as well. Both have to let go before
    // the buffer is destroyed.
    t.reset();
    depth.reset();
    // The destroyed buffer is out of the driver's list: this must not touch it.
    m_driver->clearRenderBuffers();
}

TEST_F(GLRenderTarget, FramebufferIsRebuiltOnlyAfterAChange) {
    const boost::intrusive_ptr<ITexture> first = texture(16, 8);
    const boost::intrusive_ptr<ITexture> second = texture(16, 8);
    boost::intrusive_ptr<IRenderTarget> t = m_driver->createRenderTarget(first, 0);
    CGLRenderTarget& own = static_cast<CGLRenderTarget&>(*t);
    m_driver->pushRenderTarget(t);
    // Pushing the target builds the framebuffer and clears the changed mark, so a later push can
    // tell whether work is needed.
    EXPECT_FALSE(own.isChanged());
    ASSERT_NE(0u, own.getGLName());
    EXPECT_EQ((GLint)own.getGLName(), integer(GL_FRAMEBUFFER_BINDING));
    EXPECT_EQ((GLint)static_cast<CGLTexture&>(*first).getGLName(),
              attachedName(GL_COLOR_ATTACHMENT0));
    m_driver->popRenderTarget();
    EXPECT_EQ(0, integer(GL_FRAMEBUFFER_BINDING));

    // The replacement only sets the mark, as the target is not bound now. OpenGL learns about the
    // second texture at the next push, where the attached name is checked.
    ASSERT_TRUE(own.setTarget(second, IRenderTarget::EAT_COLOR, ETCMF_POSITIVE_X, 0, 0));
    EXPECT_TRUE(own.isChanged());
    m_driver->pushRenderTarget(t);
    EXPECT_EQ((GLint)static_cast<CGLTexture&>(*second).getGLName(),
              attachedName(GL_COLOR_ATTACHMENT0));
    m_driver->popRenderTarget();
}

TEST_F(GLRenderTarget, IncompleteFramebufferIsLoggedAtEachCompile) {
    CCaptureLogger log;
    boost::intrusive_ptr<IMultipleRenderTarget> empty = target();
    // A target without attachments can be created and pushed; the error is logged when its
    // framebuffer is built by the push, not earlier.
    m_driver->pushRenderTarget(empty);
    m_driver->popRenderTarget();
    EXPECT_TRUE(log.contains("Some attachments are missing", ELL_ERROR));
    // A complete one says nothing.
    log.clear();
    m_driver->pushRenderTarget(m_driver->createRenderTarget(texture(8, 8), 0));
    m_driver->popRenderTarget();
    // Looks at errors only, so messages of a lower level do not fail the test.
    for (const CCaptureLogger::SEntry& e : log.entries())
        EXPECT_NE(ELL_ERROR, e.level) << e.text;
}

TEST_F(GLRenderTarget, TextureTargetIsDrawnFlippedAndItsFirstRowIsTheTop) {
    boost::intrusive_ptr<IRenderTarget> t = m_driver->createRenderTarget(texture(16, 8), 0);
    // Set before the push so that the expected GL_CW can only come from the flip: the driver's
    // winding stays CCW, and OpenGL gets the opposite one while the texture is the target.
    m_driver->setFrontFace(EFW_CCW);
    m_driver->pushRenderTarget(t);
    EXPECT_TRUE(m_driver->getFlipY());
    EXPECT_EQ(GL_CW, integer(GL_FRONT_FACE));
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // glGetIntegerv returns x, y, width and height; the push must have changed the last two to the
    // texture's 16 by 8.
    EXPECT_EQ(16, viewport[2]);
    EXPECT_EQ(8, viewport[3]);
    clearTopRows(16, 2, Red, Green);
    // The texture's first row (OpenGL's row 0) holds the top of the picture.
    u8 rows[2][16 * 4];
    // Reads around the driver, in OpenGL's own row order. Row 0 must be green (byte 1 of the
    // pixel) and row 7 red (byte 0), which shows that the driver's top rows were written to the
    // start of the texture.
    glReadPixels(0, 0, 16, 1, GL_RGBA, GL_UNSIGNED_BYTE, rows[0]);
    glReadPixels(0, 7, 16, 1, GL_RGBA, GL_UNSIGNED_BYTE, rows[1]);
    EXPECT_EQ(255, rows[0][1]);
    EXPECT_EQ(255, rows[1][0]);

    boost::intrusive_ptr<CImage> shot = m_driver->createScreenShot();
    ASSERT_TRUE(shot);
    EXPECT_EQ(EPF_R8G8B8, shot->getPixelFormat());
    EXPECT_EQ(core::dimension2di(16, 8), shot->getDimension());
    // clearTopRows painted two rows, so row 1 is the last green one and row 2 the first red one.
    // Checking both sides of the edge also catches an image that is off by one row, and (15, 7) is
    // the far corner.
    EXPECT_EQ(Green, rgbAt(*shot, 3, 0));
    EXPECT_EQ(Green, rgbAt(*shot, 3, 1));
    EXPECT_EQ(Red, rgbAt(*shot, 3, 2));
    EXPECT_EQ(Red, rgbAt(*shot, 15, 7));

    // Popping has to undo everything the push changed: the flip, the winding sent to OpenGL and
    // the framebuffer binding.
    m_driver->popRenderTarget();
    EXPECT_FALSE(m_driver->getFlipY());
    EXPECT_EQ(GL_CCW, integer(GL_FRONT_FACE));
    EXPECT_EQ(0, integer(GL_FRAMEBUFFER_BINDING));
}

TEST_F(GLRenderTarget, ScreenshotOfTheScreenIsRGBTopRowFirst) {
    // On the screen OpenGL counts rows from the bottom, unlike in the flipped texture above, so
    // the screenshot has to turn the rows over. With three green rows, row 2 must be green and row
    // 3 red.
    clearTopRows(Width, 3, Red, Green);
    boost::intrusive_ptr<CImage> shot = m_driver->createScreenShot();
    ASSERT_TRUE(shot);
    EXPECT_EQ(EPF_R8G8B8, shot->getPixelFormat());
    EXPECT_EQ(core::dimension2di(Width, Height), shot->getDimension());
    EXPECT_EQ(Green, rgbAt(*shot, 0, 0));
    // The last column is checked along with the first, so a wrong row length or padding between
    // rows would show as a shifted colour.
    EXPECT_EQ(Green, rgbAt(*shot, Width - 1, 2));
    EXPECT_EQ(Red, rgbAt(*shot, 0, 3));
    EXPECT_EQ(Red, rgbAt(*shot, Width - 1, Height - 1));
}

TEST_F(GLRenderTarget, ScreenshotOfARotatedScreenReadsTheUprightFramebufferAndKeepsTheOrientation) {
    m_driver->setOrientation(EO_180);
    // Upright, the physical top rows are what the rotated picture has at the
    // bottom.
    clearTopRows(Width, Height, Red, Red);
    m_driver->setScissorEnable(true);
    // These are the last three rows in rotated coordinates. A turn by 180 degrees puts them at the
    // physical top, so the upright screenshot shows them as rows 0 to 2. Reading in rotated order
    // would give red at (0, 0) instead.
    m_driver->setScissor(core::rect<s32>(0, Height - 3, Width, Height));
    m_driver->setClearColor(Green);
    {
#if defined(__SANITIZE_ADDRESS__)
        __lsan::ScopedDisabler mesaCaches;
#endif
        m_driver->clearBuffers(1);
    }
    m_driver->setScissorEnable(false);
    boost::intrusive_ptr<CImage> shot = m_driver->createScreenShot();
    ASSERT_TRUE(shot);
    // Taking the screenshot must leave the orientation as the caller set it, even though the
    // picture is read upright.
    EXPECT_EQ(EO_180, m_driver->getOrientation());
    EXPECT_EQ(Green, rgbAt(*shot, 0, 0));
    EXPECT_EQ(Red, rgbAt(*shot, 0, Height - 1));
}

} // namespace
