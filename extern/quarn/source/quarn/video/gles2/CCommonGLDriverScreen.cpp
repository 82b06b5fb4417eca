/*
 * Converts engine rectangles to OpenGL window rectangles and uses them for the scissor, the
 * viewport and clears. Scissor and viewport are cached with the orientation tag and render target
 * they were set for, so the same rectangle is sent again when either differs. Queued draws are
 * flushed before a change, as they belong to the old state.
 */
#include "CCommonGLDriver.h"

namespace quarn {
namespace video {

using detail::gl;

namespace {

bool isQuarterTurn(E_ORIENTATION orientation) {
    return orientation == EO_90 || orientation == EO_270;
}

} // namespace

// Engine rectangles have their origin at the top left of the screen area,
// in the screen's orientation; OpenGL's window rectangles start at the
// bottom left of the physical framebuffer. Render targets other than the
// screen keep their own coordinates: their picture is flipped by the
// projection instead.
bool CCommonGLDriver::fixUpScreenArea(const core::rect<s32>& area, s32& x, s32& y, s32& width, s32& height,
                                      bool allowEmpty, bool forceConversion) const {
    width = area.getWidth();
    height = area.getHeight();
    if (!allowEmpty && (width <= 0 || height <= 0))
        return false;
    const bool onTarget = getRenderTargetCount() > 1;
    if (onTarget && !forceConversion) {
        x = area.UpperLeftCorner.X;
        y = area.UpperLeftCorner.Y;
        return true;
    }
    core::rect<s32> device = area;
    screen2Device(device);
    const IFramebuffer* screen = getScreenFramebuffer();
    const core::dimension2di physical = screen ? screen->getPhysicalSize() : core::dimension2di(0, 0);
    x = device.UpperLeftCorner.X;
    // Flips y to a bottom-left origin: with a physical height of 480, a device y of 10 and a
    // height of 100, y is 480 - 10 - 100 = 370.
    if (onTarget || !isQuarterTurn(m_orientation)) {
        y = physical.Height - device.UpperLeftCorner.Y - height;
        return true;
    }
    // A quarter turn swaps the sides, and the vertical extent is then the physical size's Width.
    // An area of 100 x 50 becomes 50 x 100; with a Width of 480 and a device y of 20, y is 480 -
    // 20 - 100 = 360.
    const s32 turned = width;
    width = height;
    height = turned;
    y = physical.Width - device.UpperLeftCorner.Y - height;
    return true;
}

void CCommonGLDriver::issueScissor() {
    s32 x = 0, y = 0, width = 0, height = 0;
    fixUpScreenArea(m_renderState.getScissor().rectangle, x, y, width, height, true, false);
    // OpenGL refuses negative sizes; an inverted rectangle scissors everything.
    gl().glScissor(x, y, width < 0 ? 0 : width, height < 0 ? 0 : height);
}

void CCommonGLDriver::setScissor(const core::rect<s32>& scissor) {
    const E_ORIENTATION tag = getOrientationTag();
    const IRenderTarget* target = getCurrentRenderTarget();
    if (m_renderState.getScissor().matches(scissor, tag, target))
        return;
    flush();
    m_renderState.takeScissor(scissor, tag, target);
    issueScissor();
}

bool CCommonGLDriver::applyViewport(const core::rect<s32>& viewport) {
    flush();
    const E_ORIENTATION tag = getOrientationTag();
    const IRenderTarget* target = getCurrentRenderTarget();
    const core::rect<s32> cached = m_renderState.getViewport().rectangle;
    if (m_renderState.getViewport().matches(viewport, tag, target))
        return true;
    s32 x = 0, y = 0, width = 0, height = 0;
    // An empty viewport is refused before OpenGL or the cache is touched.
    if (!fixUpScreenArea(viewport, x, y, width, height, false, false))
        return false;
    gl().glViewport(x, y, width, height);
    // The 2D projection depends on the size alone, so a mere move keeps it. The comparison uses
    // the rectangle cached before takeViewport replaces it.
    const bool resized = viewport.getWidth() != cached.getWidth() || viewport.getHeight() != cached.getHeight();
    m_renderState.takeViewport(viewport, tag, target);
    if (m_sceneMode == ESM_2D && resized)
        set2DProjection();
    return true;
}

// Bit 1 clears colour and bit 2 depth, so 3 clears both. The cache keeps the wanted state while
// OpenGL's is changed for the clear; the end of the method brings OpenGL back in line with it.
void CCommonGLDriver::clearBuffers(s32 flags) {
    flush();
    GLbitfield mask = 0;
    if (flags & 1)
        mask |= GL_COLOR_BUFFER_BIT;
    if (flags & 2) {
        mask |= GL_DEPTH_BUFFER_BIT;
        // glClear leaves depth alone while depth writes are off, so they are turned on for the
        // clear.
        if (!m_renderState.get().depthMask)
            gl().glDepthMask(GL_TRUE);
    }
    // Follows what OpenGL really has enabled, which may differ from the cache until the end.
    bool scissorEnabled = m_renderState.get().scissorEnable;
    if (m_internalFlags & EIF_CLEAR_WHOLE_FRAMEBUFFER) {
        clearWholeFramebuffer(scissorEnabled);
        m_internalFlags &= ~(u32)EIF_CLEAR_WHOLE_FRAMEBUFFER;
    }
    if (mask) {
        const IFramebuffer* screen = getScreenFramebuffer();
        // With a margin around the screen area, the clear is limited to that area so that the
        // margin does not take on the clear colour.
        if (getRenderTargetCount() == 1 && screen && screen->hasMargin()) {
            if (!scissorEnabled) {
                gl().glEnable(GL_SCISSOR_TEST);
                scissorEnabled = true;
            }
            setScissor(screen->getViewport());
        }
        gl().glClear(mask);
    }
    const CGLRenderStateCache::SValues& cached = m_renderState.get();
    if (scissorEnabled != cached.scissorEnable)
        CGLRenderStateCache::setCapability(GL_SCISSOR_TEST, cached.scissorEnable);
    if (!cached.depthMask)
        gl().glDepthMask(GL_FALSE);
}

// The parts of the physical framebuffer outside the screen area are
// cleared once to transparent black after the screen area changed.
void CCommonGLDriver::clearWholeFramebuffer(bool& scissorEnabled) {
    // The scissor would limit glClear to its rectangle. The caller sees the change through the
    // reference and restores it.
    if (scissorEnabled) {
        gl().glDisable(GL_SCISSOR_TEST);
        scissorEnabled = false;
    }
    const SColor clearColor = m_renderState.get().clearColor;
    // If red, green and blue are already zero, the current clear colour is used and need not be
    // changed and put back.
    if (clearColor.getRed() == 0 && clearColor.getGreen() == 0 && clearColor.getBlue() == 0) {
        gl().glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    gl().glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl().glClear(GL_COLOR_BUFFER_BIT);
    // This is 1/255, turning 0..255 into 0..1. The cached clear colour is sent again because it
    // was replaced behind the cache's back.
    const f32 scale = 0.003921569f;
    gl().glClearColor(clearColor.getRed() * scale, clearColor.getGreen() * scale, clearColor.getBlue() * scale,
                      clearColor.getAlpha() * scale);
}

} // namespace video
} // namespace quarn
