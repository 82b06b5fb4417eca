// The render-target stack, the screen rectangle and the screen orientation.
//
// Screen coordinates are those of the rotated picture, relative to the
// screen rectangle; device coordinates are those of the physical
// framebuffer. PW x PH is the physical size in the current orientation's
// axes. setOrientation converts the viewport and the screen rectangle to
// device coordinates under the old orientation and back under the new one,
// so both keep their place on the display.

#include "quarn/video/driver/IVideoDriver.h"

#include "quarn/core/quarnAssert.h"
#include "quarn/video/driver/IMultipleRenderTarget.h"
#include "quarn/video/driver/ITexture.h"

#include <algorithm>
#include <utility>

namespace quarn {
namespace video {

// The count starts at zero, so the first intrusive pointer to take the target becomes its first
// owner. The viewport starts as the whole target.
IRenderTarget::IRenderTarget(IVideoDriver* driver, const core::dimension2di& size)
    : m_driver(driver), m_size(size), m_viewport(0, 0, size.Width, size.Height) {
    setReferenceCount(0);
}

// Clamps the rectangle to the target, and passes it to the driver only if this target is current.
void IRenderTarget::setViewport(const core::rect<s32>& r) {
    s32 x0 = std::max(r.UpperLeftCorner.X, 0);
    s32 y0 = std::max(r.UpperLeftCorner.Y, 0);
    const s32 x1 = std::min(r.LowerRightCorner.X, m_size.Width);
    const s32 y1 = std::min(r.LowerRightCorner.Y, m_size.Height);
    // The upper left corner may not pass the lower right, so a miss becomes empty instead of
    // inverted: on a target 100 wide, x from 120 to 150 gives 100 to 100.
    y0 = std::min(y0, y1);
    x0 = std::min(x0, x1);
    m_viewport = core::rect<s32>(x0, y0, x1, y1);
    if (m_driver && m_driver->getCurrentRenderTarget() == this)
        m_driver->setViewportImpl(m_viewport);
}

// Returns null, so callers of this version must be ready to get no target.
boost::intrusive_ptr<IMultipleRenderTarget> IVideoDriver::createMultipleRenderTarget() {
    return boost::intrusive_ptr<IMultipleRenderTarget>();
}

IVideoDriver::IFramebuffer* IVideoDriver::getScreenFramebuffer() const {
    // The implementation pushes its screen framebuffer first; it stays there.
    return static_cast<IFramebuffer*>(m_renderTargets.bottom());
}

// The flush must come before the stack changes, or pending draws would land in the new target. The
// flag is up only during the push, so code that runs inside it can tell a switch is under way.
void IVideoDriver::pushRenderTarget(const boost::intrusive_ptr<IRenderTarget>& target) {
    QUARN_ASSERT(target);
    // What is pending was meant for the target below.
    flush();
    m_internalFlags |= EIF_SWITCHING_RENDER_TARGET;
    m_renderTargets.push(target);
    m_internalFlags &= ~EIF_SWITCHING_RENDER_TARGET;
}

boost::intrusive_ptr<IRenderTarget> IVideoDriver::popRenderTarget() {
    // With nothing above the bottom entry no switch takes place: the flush and the flag are
    // skipped and the stack's own pop decides the result.
    if (!m_renderTargets.aboveBottom())
        return m_renderTargets.pop();
    // What is pending was meant for the target that goes.
    flush();
    m_internalFlags |= EIF_SWITCHING_RENDER_TARGET;
    boost::intrusive_ptr<IRenderTarget> top = m_renderTargets.pop();
    m_internalFlags &= ~EIF_SWITCHING_RENDER_TARGET;
    return top;
}

// Clamps r to the physical framebuffer and stores it as size, margin and offset; returns the size
// it replaced. The viewport is left to the caller.
core::dimension2di IVideoDriver::setFramebufferScreenInternal(const core::rect<s32>& r) {
    IFramebuffer* fb = getScreenFramebuffer();
    QUARN_ASSERT(fb);
    const core::dimension2di previous = fb->m_size;
    const core::dimension2di physical = fb->getPhysicalSize();
    const s32 x1 = std::min(r.LowerRightCorner.X, physical.Width);
    const s32 y1 = std::min(r.LowerRightCorner.Y, physical.Height);
    const s32 x0 = std::min(std::max(r.UpperLeftCorner.X, 0), x1);
    const s32 y0 = std::min(std::max(r.UpperLeftCorner.Y, 0), y1);
    // The margin is the total left over on both sides, and the offset tells how much of it lies
    // left and above. On 800x600, a rectangle from (100,50) to (700,650) gives size 600x550,
    // margin 200x50 and offset (100,50).
    fb->m_size = core::dimension2di(x1 - x0, y1 - y0);
    fb->m_margin = core::dimension2di(physical.Width - fb->m_size.Width, physical.Height - fb->m_size.Height);
    fb->m_offset = core::position2di(x0, y0);
    return previous;
}

void IVideoDriver::setFramebufferScreen(const core::rect<s32>& screen) {
    IFramebuffer* fb = getScreenFramebuffer();
    QUARN_ASSERT(fb);
    // The old size is kept because the test below needs it: a viewport as large as the old screen
    // rectangle follows the new one, and another size is left as it was.
    const core::dimension2di previous = setFramebufferScreenInternal(screen);
    const core::rect<s32>& vp = fb->getViewport();
    if (vp.getWidth() == previous.Width && vp.getHeight() == previous.Height)
        fb->setViewport(core::rect<s32>(0, 0, fb->m_size.Width, fb->m_size.Height));
    m_internalFlags |= EIF_CLEAR_WHOLE_FRAMEBUFFER;
}

// Takes the new size in device axes. A screen rectangle smaller than the framebuffer keeps its
// offset and size as far as they still fit; otherwise the screen grows or shrinks with the
// framebuffer.
void IVideoDriver::onResize(const core::dimension2di& size) {
    IFramebuffer* fb = getScreenFramebuffer();
    QUARN_ASSERT(fb);
    s32 w = size.Width;
    s32 h = size.Height;
    // Odd orientation values are the quarter turns, where the picture's width runs along the
    // device's height.
    if (m_orientation & 1)
        std::swap(w, h);
    if (fb->hasMargin()) {
        s32 x0 = std::max(fb->m_offset.X, 0);
        s32 y0 = std::max(fb->m_offset.Y, 0);
        const s32 x1 = std::min(w, fb->m_size.Width + fb->m_offset.X);
        const s32 y1 = std::min(h, fb->m_size.Height + fb->m_offset.Y);
        x0 = std::min(x0, x1);
        y0 = std::min(y0, y1);
        fb->m_offset = core::position2di(x0, y0);
        // With width 600 at offset 100, growing from 800 to 1000 gives x1 = 700 and a margin of
        // 1000 - 600 = 400, so m_size below comes out as 600 again.
        fb->m_margin = core::dimension2di(w - (x1 - x0), h - (y1 - y0));
    }
    // Asked while m_size is still the old size, against which the old viewport has to be judged.
    const bool fullViewport = fb->isViewportFull();
    const core::rect<s32> oldViewport = fb->getViewport();
    fb->m_size = core::dimension2di(w - fb->m_margin.Width, h - fb->m_margin.Height);
    if (fullViewport)
        fb->setViewport(core::rect<s32>(0, 0, fb->m_size.Width, fb->m_size.Height));
    else
        fb->setViewport(oldViewport);
}

void IVideoDriver::setOrientation(E_ORIENTATION orientation) {
    if (orientation == m_orientation)
        return;
    IFramebuffer* fb = getScreenFramebuffer();
    QUARN_ASSERT(fb);
    core::rect<s32> vp = fb->getViewport();
    // Must run while the old orientation and offset are still in place.
    screen2Device(vp);
    // These coordinates already include the offset. The screen is therefore widened to the full
    // framebuffer before they are converted, or the offset would be added twice.
    core::rect<s32> screen(fb->m_offset.X, fb->m_offset.Y, fb->m_offset.X + fb->m_size.Width,
                           fb->m_offset.Y + fb->m_size.Height);
    const core::dimension2di physical = fb->getPhysicalSize();
    setFramebufferScreenInternal(core::rect<s32>(0, 0, physical.Width, physical.Height));
    screen2Device(screen);
    // The margin is zero at this point, so swapping the size alone turns the physical size into
    // the new axes.
    if ((orientation & 1) != (m_orientation & 1))
        std::swap(fb->m_size.Width, fb->m_size.Height);
    m_orientation = orientation;
    // Going from EO_0 to EO_90 on 800x600, the physical size is now 600x800. A screen from (100,0)
    // to (700,600) becomes (0,100) to (600,700), the same place on the display.
    device2Screen(screen);
    setFramebufferScreenInternal(screen);
    // Comes after the screen rectangle is restored, because the conversion subtracts the new
    // offset.
    device2Screen(vp);
    fb->setViewport(vp);
}

// Adds the screen offset, then rotates within the physical size. With EO_90 and a physical
// 600x800, screen (100,200) becomes device (200, 600 - 100) = (200,500). There is no minus one:
// the values are edges between pixels, so 0 maps to the full width.
template <class T>
void IVideoDriver::toDevice(T& x, T& y) const {
    const IFramebuffer* fb = getScreenFramebuffer();
    if (!fb || (m_orientation == EO_0 && !fb->hasMargin()))
        return;
    const core::dimension2di physical = fb->getPhysicalSize();
    const T pw = (T)physical.Width;
    const T ph = (T)physical.Height;
    x += (T)fb->m_offset.X;
    y += (T)fb->m_offset.Y;
    // Both inputs are copied first, since the quarter turns write x before they have read it for
    // y.
    const T sx = x;
    const T sy = y;
    switch (m_orientation) {
    case EO_90: x = sy; y = pw - sx; break;
    case EO_180: x = pw - sx; y = ph - sy; break;
    case EO_270: x = ph - sy; y = sx; break;
    default: break;
    }
}

// Inverse of toDevice, so the steps run backwards: rotate first, then take off the offset. With
// EO_90 and 600x800, device (200,500) gives (600 - 500, 200) = (100,200) again.
template <class T>
void IVideoDriver::toScreen(T& x, T& y) const {
    const IFramebuffer* fb = getScreenFramebuffer();
    if (!fb || (m_orientation == EO_0 && !fb->hasMargin()))
        return;
    const core::dimension2di physical = fb->getPhysicalSize();
    const T pw = (T)physical.Width;
    const T ph = (T)physical.Height;
    const T dx = x;
    const T dy = y;
    switch (m_orientation) {
    case EO_90: x = pw - dy; y = dx; break;
    case EO_180: x = pw - dx; y = ph - dy; break;
    case EO_270: x = dy; y = ph - dx; break;
    default: break;
    }
    x -= (T)fb->m_offset.X;
    y -= (T)fb->m_offset.Y;
}

// Converts both corners, then restores their order. With EO_90 and a physical width of 600,
// (100,200)-(300,400) turns into (200,500)-(400,300), and swapping the Y values gives
// (200,300)-(400,500).
template <class T>
void IVideoDriver::rectToDevice(core::rect<T>& r) const {
    const IFramebuffer* fb = getScreenFramebuffer();
    if (!fb || (m_orientation == EO_0 && !fb->hasMargin()))
        return;
    toDevice(r.UpperLeftCorner.X, r.UpperLeftCorner.Y);
    toDevice(r.LowerRightCorner.X, r.LowerRightCorner.Y);
    // Rotation turns corners; put the rectangle back in order.
    switch (m_orientation) {
    case EO_90: std::swap(r.UpperLeftCorner.Y, r.LowerRightCorner.Y); break;
    case EO_180: std::swap(r.UpperLeftCorner, r.LowerRightCorner); break;
    case EO_270: std::swap(r.UpperLeftCorner.X, r.LowerRightCorner.X); break;
    default: break;
    }
}

// The quarter turns swap the other axis than in rectToDevice, because the inverse mirrors X for
// EO_90 and Y for EO_270.
template <class T>
void IVideoDriver::rectToScreen(core::rect<T>& r) const {
    const IFramebuffer* fb = getScreenFramebuffer();
    if (!fb || (m_orientation == EO_0 && !fb->hasMargin()))
        return;
    toScreen(r.UpperLeftCorner.X, r.UpperLeftCorner.Y);
    toScreen(r.LowerRightCorner.X, r.LowerRightCorner.Y);
    switch (m_orientation) {
    case EO_90: std::swap(r.UpperLeftCorner.X, r.LowerRightCorner.X); break;
    case EO_180: std::swap(r.UpperLeftCorner, r.LowerRightCorner); break;
    case EO_270: std::swap(r.UpperLeftCorner.Y, r.LowerRightCorner.Y); break;
    default: break;
    }
}

// The templates are defined in this source file, so these overloads make them usable elsewhere for
// s32 and f32.
void IVideoDriver::screen2DevicePos(s32& x, s32& y) const { toDevice(x, y); }
void IVideoDriver::screen2DevicePos(f32& x, f32& y) const { toDevice(x, y); }
void IVideoDriver::device2ScreenPos(s32& x, s32& y) const { toScreen(x, y); }
void IVideoDriver::device2ScreenPos(f32& x, f32& y) const { toScreen(x, y); }
void IVideoDriver::screen2Device(core::rect<s32>& r) const { rectToDevice(r); }
void IVideoDriver::screen2Device(core::rect<f32>& r) const { rectToDevice(r); }
void IVideoDriver::device2Screen(core::rect<s32>& r) const { rectToScreen(r); }
void IVideoDriver::device2Screen(core::rect<f32>& r) const { rectToScreen(r); }

// Rotates the clip-space output to match toDevice: EO_90 turns (x, y) into (-y, x), EO_180 into
// (-x, -y), EO_270 into (y, -x). It changes the matrix in place, so a second call would rotate
// again.
void IVideoDriver::fixUpProjectionMatrixOrientation(core::matrix4& m) const {
    // Texture targets are not rotated; only drawing to the screen is.
    if (m_renderTargets.aboveBottom() || m_orientation == EO_0)
        return;
    // Entries i and i + 1 feed clip x and clip y. The swap has to precede the sign changes, which
    // refer to the axes after it.
    if (m_orientation == EO_90 || m_orientation == EO_270)
        for (u32 i = 0; i < 16; i += 4)
            std::swap(m[i], m[i + 1]);
    if (m_orientation == EO_180 || m_orientation == EO_270)
        for (u32 i = 1; i < 16; i += 4)
            m[i] = -m[i];
    if (m_orientation == EO_90 || m_orientation == EO_180)
        for (u32 i = 0; i < 16; i += 4)
            m[i] = -m[i];
}

namespace {

// Levels a texture of this description holds.
u32 levelCount(const STextureDesc& desc) {
    // Halves the largest side, rounding down, until it reaches 1: 100 runs through 50, 25, 12, 6,
    // 3 and 1, which makes 7 levels. Depth counts for 3D textures alone.
    if (!desc.hasMipMaps)
        return 1;
    u32 largest = std::max(desc.width, desc.height);
    if (desc.type == ETT_3D)
        largest = std::max(largest, desc.depth);
    u32 levels = 1;
    while (largest > 1) {
        largest >>= 1;
        ++levels;
    }
    return levels;
}

} // namespace

// Copies part of the current render target into a texture level. Requests that do not fit the
// texture return false before the driver is called.
bool IVideoDriver::captureFramebuffer(const boost::intrusive_ptr<ITexture>& texture, core::position2di dst,
                                      core::rect<s32> src, u8 level, u32 face, bool flag) {
    if (!texture)
        return false;
    const STextureDesc& desc = texture->getDesc();
    if (level >= levelCount(desc))
        return false;
    // Only level 0 has client memory to receive the copy.
    if (level != 0 && texture->hasClientLevelZeroOnly())
        return false;
    // A cube map has faces 0 to 5; the other types accept face 0 only.
    if (face >= (desc.type == ETT_CUBE_MAP ? 6u : 1u))
        return false;
    if (dst.X >= (s32)desc.width || dst.Y >= (s32)desc.height)
        return false;
    // The part that would fall left of the texture is skipped in the source too: dst.X = -10 moves
    // the source's left edge 10 to the right and the target position to 0.
    if (dst.X < 0) {
        src.UpperLeftCorner.X -= dst.X;
        dst.X = 0;
    }
    if (dst.Y < 0) {
        src.UpperLeftCorner.Y -= dst.Y;
        dst.Y = 0;
    }
    const IRenderTarget* target = getCurrentRenderTarget();
    if (!target)
        return false;
    const core::rect<s32>& vp = target->getViewport();
    src.LowerRightCorner.X = std::min(src.LowerRightCorner.X, vp.LowerRightCorner.X);
    src.LowerRightCorner.Y = std::min(src.LowerRightCorner.Y, vp.LowerRightCorner.Y);
    src.UpperLeftCorner.X = std::max(src.UpperLeftCorner.X, vp.UpperLeftCorner.X);
    src.UpperLeftCorner.Y = std::max(src.UpperLeftCorner.Y, vp.UpperLeftCorner.Y);
    // Keeps the corners in order, so a source outside the viewport reaches the implementation as
    // an empty rectangle.
    src.UpperLeftCorner.Y = std::min(src.UpperLeftCorner.Y, src.LowerRightCorner.Y);
    src.UpperLeftCorner.X = std::min(src.UpperLeftCorner.X, src.LowerRightCorner.X);
    return captureFramebufferImpl(texture, dst, src, level, face, flag);
}

// Unbinds the registered buffers but keeps them in the list.
void IVideoDriver::clearRenderBuffers() {
    for (std::size_t i = 0; i < m_renderBuffers.size(); ++i)
        m_renderBuffers[i]->unbind();
}

// Stores a bare pointer without taking ownership, so a buffer has to be removed before it is
// destroyed.
void IVideoDriver::addRenderBuffer(IRenderBuffer* buffer) { m_renderBuffers.push_back(buffer); }

// Removes every entry for the buffer, and does nothing if it was not registered.
void IVideoDriver::removeRenderBuffer(IRenderBuffer* buffer) {
    m_renderBuffers.erase(std::remove(m_renderBuffers.begin(), m_renderBuffers.end(), buffer), m_renderBuffers.end());
}

} // namespace video
} // namespace quarn
