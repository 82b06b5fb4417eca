/*
 * Stores the cursor position in whole pixels and converts it to and from fractions of a size. The
 * fractional setters scale by the window size, but getRelativePosition divides by the reference
 * rectangle while one is set, so a fraction may then read back differently. Positions are not
 * clamped to the window.
 */
#include "CCursorControl.h"

#include <cmath>

namespace quarn {

namespace {

// Truncates toward zero like a plain cast, but keeps values a cast could not
// represent (NaN, beyond the 32-bit range) defined.
s32 toPixels(f32 value) {
    if (std::isnan(value))
        return 0;
    // As a float this limit rounds up to 2147483648, so the largest value that gets past it is
    // 2147483520, which the cast can hold.
    if (value >= 2147483647.f)
        return 2147483647;
    if (value <= -2147483648.f)
        return (s32)-2147483647 - 1;
    return (s32)value;
}

// A zero size gives 0 instead of an infinity or NaN.
f32 ratio(s32 value, f32 size) {
    return size != 0.f ? (f32)value / size : 0.f;
}

} // namespace

CCursorControl::CCursorControl(const core::dimension2d<u32>& windowSize)
    : m_windowSize(windowSize), m_cursorPos(0, 0), m_referenceRect(0, 0, 0, 0), m_isVisible(true),
      m_useReferenceRect(false) {}

void CCursorControl::setPosition(const core::position2d<f32>& position) {
    setPosition(position.X, position.Y);
}

void CCursorControl::setPosition(f32 x, f32 y) {
    // In a window 1280 wide, x = 0.5 gives pixel 640 and x = 1.0 gives 1280, one past the last
    // column.
    setPosition(toPixels(x * (f32)m_windowSize.Width), toPixels(y * (f32)m_windowSize.Height));
}

void CCursorControl::setPosition(const core::position2d<s32>& position) {
    setPosition(position.X, position.Y);
}

void CCursorControl::setPosition(s32 x, s32 y) {
    m_cursorPos.X = x;
    m_cursorPos.Y = y;
}

core::position2d<f32> CCursorControl::getRelativePosition() {
    // The position is not offset by the rectangle's corner: the rectangle
    // only gives the scale.
    if (m_useReferenceRect)
        return core::position2d<f32>(ratio(m_cursorPos.X, (f32)m_referenceRect.getWidth()),
                                     ratio(m_cursorPos.Y, (f32)m_referenceRect.getHeight()));
    return core::position2d<f32>(ratio(m_cursorPos.X, (f32)m_windowSize.Width),
                                 ratio(m_cursorPos.Y, (f32)m_windowSize.Height));
}

void CCursorControl::setReferenceRect(core::rect<s32>* rect) {
    if (!rect) {
        // Only the flag is cleared; getReferenceRect still returns the old rectangle.
        m_useReferenceRect = false;
        return;
    }
    m_referenceRect = *rect;
    m_useReferenceRect = true;
    // The adjustment works on the copy, so the caller's rectangle is untouched. A height of 101
    // becomes 102, while 0 becomes 1, which is enough to avoid a zero divisor.
    const s32 height = m_referenceRect.getHeight();
    if (height == 0 || (height & 1))
        m_referenceRect.LowerRightCorner.Y += 1;
    const s32 width = m_referenceRect.getWidth();
    if (width == 0 || (width & 1))
        m_referenceRect.LowerRightCorner.X += 1;
}

} // namespace quarn
