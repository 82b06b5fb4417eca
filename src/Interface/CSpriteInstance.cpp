/*
 * Runs one sprite's animation clock and works out where its frames sit on screen. Update records
 * the previous position and goes through UpdateAnim, which holds a finished non-looping animation,
 * to UpdateSpriteAnim, which counts ticks and steps anim-frames. The clock and ApplyAnimOff share
 * m_offsetX and m_offsetY, the offset already added to the position. The anchored queries and
 * PaintFrame give up when ComputeFrameXY finds no anchor, while PaintAnim falls back to the
 * instance's own position.
 */
#include "CSpriteInstance.h"

#include "CSprite.h"

using namespace quarn;

namespace {

// Negative offsets pin an axis to its start, zero to its middle, positive
// to its end.
s32 anchorAt(s32 offset, s32 size) { return offset < 0 ? 0 : offset == 0 ? size >> 1 : size; }

} // namespace

CSpriteInstance::CSpriteInstance()
    : m_x(0), m_y(0), m_prevX(0), m_prevY(0), m_offsetX(0), m_offsetY(0), m_flags(0), m_sprite(0), m_anim(0),
      m_aframe(0), m_lastAFrame(-1), m_tick(0) {}

CSpriteInstance::CSpriteInstance(s32 x, s32 y, CSprite* sprite) : CSpriteInstance() { InitInstance(x, y, sprite); }

// Assigning a default-built instance clears the flags and animation too, so set those after this
// call.
void CSpriteInstance::InitInstance(s32 x, s32 y, CSprite* sprite) {
    *this = CSpriteInstance();
    m_x = x;
    m_y = y;
    m_sprite = sprite;
}

void CSpriteInstance::SetAnim(s32 animation, bool force) {
    if (animation == m_anim && !force)
        return;
    m_anim = s16(animation);
    m_lastAFrame = -1;
    // Forgetting the applied offset keeps the position reached so far; the new animation's first
    // offset is then added in full.
    m_offsetX = 0;
    m_offsetY = 0;
    m_aframe = 0;
    m_tick = 0;
    if (m_flags & FLAG_FOLLOW_OFFSETS)
        ApplyAnimOff();
}

void CSpriteInstance::Update() {
    if (m_flags & (FLAG_FROZEN | FLAG_FROZEN_TOO))
        return;
    m_prevX = m_x;
    m_prevY = m_y;
    UpdateAnim();
}

void CSpriteInstance::UpdateAnim() {
    // The end is the last tick of the last anim-frame, so a held animation keeps showing that
    // anim-frame.
    if (IsAnimEnded() && !(m_flags & FLAG_LOOP))
        return;
    UpdateSpriteAnim();
}

void CSpriteInstance::UpdateSpriteAnim() {
    // In static mode (negative tick) m_anim and m_aframe do not describe a running animation, so
    // the clock must not step them.
    if (!m_sprite || m_tick < 0)
        return;
    const s32 duration = m_sprite->GetAFrameDuration(m_anim, m_aframe);
    if (duration == 0)
        return;
    ++m_tick;
    m_lastAFrame = m_aframe;
    // With a duration of 3, two calls stop here at ticks 1 and 2; the third steps to the next
    // anim-frame.
    if (m_tick < duration)
        return;
    m_tick = 0;
    ++m_aframe;
    if (m_aframe >= m_sprite->GetAnimAFrameCount(m_anim)) {
        // The position stays where the cycle left it.
        m_aframe = 0;
        m_offsetX = 0;
        m_offsetY = 0;
    }
    if (m_flags & FLAG_FOLLOW_OFFSETS)
        ApplyAnimOff();
}

// True during one tick only while looping: with a last duration of 3, that is tick 2, before the
// next step wraps.
bool CSpriteInstance::IsAnimEnded() const {
    if (!m_sprite)
        return false;
    return m_aframe == m_sprite->GetAnimAFrameCount(m_anim) - 1 &&
           m_tick + 1 == m_sprite->GetAFrameDuration(m_anim, m_aframe);
}

s32 CSpriteInstance::GetCurrentFrameAnim() const {
    return m_sprite ? m_sprite->GetAFrameFrame(m_anim, m_aframe) : -1;
}

void CSpriteInstance::ApplyAnimOff() {
    if (!m_sprite)
        return;
    s32 ox = m_sprite->GetAFrameOffsetX(m_anim, m_aframe);
    s32 oy = m_sprite->GetAFrameOffsetY(m_anim, m_aframe);
    if (m_flags & CSprite::FLAG_MIRROR_X)
        ox = -ox;
    if (m_flags & CSprite::FLAG_MIRROR_Y)
        oy = -oy;
    // Only the difference is added: offsets 5 and then 8 move x by 5 and then by 3.
    m_x += ox - m_offsetX;
    m_y += oy - m_offsetY;
    m_offsetX = ox;
    m_offsetY = oy;
}

s32 CSpriteInstance::anchorFModule(s32 frame) const {
    if (!m_sprite)
        return -1;
    const s32 count = m_sprite->GetFrameFModuleCount(frame);
    if (count == 0)
        return -1;
    // Frame-modules are numbered across the sheet: a first index of 10 and a count of 3 give 12.
    const s32 last = m_sprite->GetFrameFirstFModule(frame) + count - 1;
    if (m_sprite->GetFModuleFlags(last) & CSprite::FLAG_NAMES_FRAME)
        return -1;
    return m_sprite->GetModuleType(m_sprite->GetFModuleIndex(last)) == CSprite::MODULE_ANCHOR ? last : -1;
}

bool CSpriteInstance::ComputeFrameXY(s32 frame, s32& x, s32& y) const {
    // A result of 0 or more also proves m_sprite is set, which the callers rely on.
    const s32 fm = anchorFModule(frame);
    if (fm < 0)
        return false;
    // Only the sign counts: on a screen 480 wide, -7 gives 0, 0 gives 240 and 7 gives 480.
    x = anchorAt(m_sprite->GetFModuleOffsetX(fm), CSprite::GetScreenWidth());
    y = anchorAt(m_sprite->GetFModuleOffsetY(fm), CSprite::GetScreenHeight());
    return true;
}

bool CSpriteInstance::GetFrameRect(core::rect<s16>& rect, s32 frame, u32 flags) const {
    s32 x, y;
    if (!ComputeFrameXY(frame, x, y))
        return false;
    m_sprite->GetFrameRect(rect, frame, x, y, flags, 0, 0);
    return true;
}

bool CSpriteInstance::GetRectFModuleRect(core::rect<s16>& rect, s32 frame, s32 fmodule, u32 flags) const {
    s32 x, y;
    if (!ComputeFrameXY(frame, x, y))
        return false;
    m_sprite->GetFModuleRect(rect, frame, fmodule, x, y, flags);
    return true;
}

bool CSpriteInstance::GetRectFModuleX(s32& x, s32 frame, s32 fmodule, u32) const {
    s32 ax, ay;
    if (!ComputeFrameXY(frame, ax, ay))
        return false;
    // fmodule counts from the frame's own first frame-module, hence the sum.
    x = ax + m_sprite->GetFModuleOffsetX(m_sprite->GetFrameFirstFModule(frame) + fmodule);
    return true;
}

bool CSpriteInstance::GetRectFModuleY(s32& y, s32 frame, s32 fmodule, u32) const {
    s32 ax, ay;
    if (!ComputeFrameXY(frame, ax, ay))
        return false;
    y = ay + m_sprite->GetFModuleOffsetY(m_sprite->GetFrameFirstFModule(frame) + fmodule);
    return true;
}

bool CSpriteInstance::PaintFrame(s32 frame, u32 flags, s32 alpha, s32 dx, s32 dy) const {
    s32 x, y;
    if (!ComputeFrameXY(frame, x, y))
        return false;
    m_sprite->PaintFrame(frame, x + dx, y + dy, flags, 0, 0, alpha);
    return true;
}

void CSpriteInstance::PaintAnimOnScreen(s32 x, s32 y, s32 alpha) const {
    if (!m_sprite)
        return;
    const u32 flags = m_flags & ~u32(FLAG_LOOP);
    // In static mode a non-negative m_anim wins over m_aframe; with both negative nothing is
    // painted.
    if (m_tick >= 0)
        m_sprite->PaintAFrame(m_anim, m_aframe, x, y, flags, 0, 0, alpha);
    else if (m_anim >= 0)
        m_sprite->PaintModule(m_anim, x, y, flags, alpha, -1);
    else if (m_aframe >= 0)
        m_sprite->PaintFrame(m_aframe, x, y, flags, 0, 0, alpha);
}

void CSpriteInstance::PaintAnim(s32 alpha) const {
    s32 x = m_x, y = m_y;
    // The result can be ignored because x and y keep the instance's position when there is no
    // anchor.
    ComputeFrameXY(GetCurrentFrameAnim(), x, y);
    PaintAnimOnScreen(x, y, alpha);
}
