/*
 * Shows one entry of a list and lets a horizontal drag move to its neighbours. While a finger is
 * down, Update copies the drag distance into m_offset; after the release slide() carries m_offset
 * on to the next entry or back to 0. Both paths change m_index by one and leave it to
 * applyLimits() to bring it into range and announce the result. Sprites, frames and values sit in
 * three parallel vectors, so an index must mean the same entry in all of them.
 */
#include "Interface/Widgets/CButtonSweep.h"

#include "Interface/CSprite.h"
#include "Interface/Widgets/CWidgetContext.h"

#include <algorithm>
#include <cstdlib>

using quarn::s32;
using quarn::core::position2d;
using quarn::core::rect;

const float CButtonSweep::DEFAULT_SPEED = 0.9f;

CButtonSweep::CButtonSweep(int x, int y, CSprite* sprite, int frame, int pressedFrame, int type)
    : CButton(x, y, type, -1), m_sprite(sprite), m_frame(frame), m_pressedFrame(pressedFrame), m_offset(0),
      m_index(-1), m_clipMargin(0), m_speed(DEFAULT_SPEED), m_minSpeed(-1.0f), m_maxSpeed(-1.0f), m_snapDistance(0),
      m_lastDrag(0), m_changed(false), m_visible(true), m_clamp(false), m_dragWhileSliding(true),
      m_bAutoScrolling(false) {
    m_releaseAnywhere = true;
    rect<short> area = m_rect;
    if (sprite)
        sprite->GetFrameRect(area, frame, x, y, 0, 0, 0);
    // Inside this constructor the call reaches CButtonSweep::SetRect, which also sets the snap
    // distance.
    SetRect(area);
}

void CButtonSweep::AddFrame(CSprite* sprite, int frame, int value) {
    m_entrySprites.push_back(sprite);
    m_entryFrames.push_back(frame);
    m_entryValues.push_back(value);
}

void CButtonSweep::ClearFrames() {
    m_entrySprites.clear();
    m_entryFrames.clear();
    m_entryValues.clear();
}

// Selects without sound or callback, since those come from applyLimits(). On an empty list the
// index becomes 0, which GetCurrentSelection() turns into -1 and Draw skips.
void CButtonSweep::SetCurrentSelection(int value) {
    const auto it = std::find(m_entryValues.begin(), m_entryValues.end(), value);
    m_index = it == m_entryValues.end() ? 0 : int(it - m_entryValues.begin());
}

int CButtonSweep::GetCurrentSelection() {
    if (m_index < 0 || m_index >= GetEntryCount()) {
        m_index = -1;
        return -1;
    }
    return m_entryValues[size_t(m_index)];
}

void CButtonSweep::SetRect(const rect<short>& area) {
    CButton::SetRect(area);
    m_snapDistance = width() / 4;
}

void CButtonSweep::touchBegan(const position2d<short>& point, s32 touchId) {
    // This test must come before m_changed is cleared, or a second finger would make a swipe that
    // already changed the entry count as a tap.
    if (m_pressed)
        return;
    m_changed = false;
    CButton::touchBegan(point, touchId);
}

// Drops a slide in progress; the selected entry stays.
void CButtonSweep::ResetTouch() {
    CButton::ResetTouch();
    m_offset = 0;
    m_changed = false;
}

void CButtonSweep::applyLimits() {
    const int count = GetEntryCount();
    if (m_index < 0) {
        // At a clamped end nothing was selected, so the function leaves before the change mark,
        // the sound and the callback.
        if (m_clamp) {
            m_index = 0;
            return;
        }
        m_index = count - 1;
    } else if (m_index >= count) {
        if (m_clamp) {
            m_index = count - 1;
            return;
        }
        m_index = 0;
    }
    // Wrapping backwards in an empty list gives -1, which has no value to announce.
    if (m_index < 0)
        return;
    m_changed = true;
    PlaySound(EBS_BROWSE);
    if (m_onSelect)
        m_onSelect(this, m_entryValues[size_t(m_index)], m_entryValues.data());
}

void CButtonSweep::measureSpeed(int frameMs) {
    if (!measuresSpeed() || frameMs <= 0)
        return;
    const int distance = std::abs(m_lastDrag - m_dragX);
    // A speed of 0, as settle() leaves it, means a new measurement: the first sample is taken
    // whole, later ones are averaged with the speed so far.
    if (m_speed == 0.0f)
        m_speed = float(distance) / float(frameMs);
    else
        m_speed = (m_speed + float(distance / frameMs)) * 0.5f;
    m_lastDrag = m_dragX;
    m_speed = std::max(m_minSpeed, std::min(m_maxSpeed, m_speed));
}

void CButtonSweep::followFinger() {
    if (m_index == -1 || (m_bAutoScrolling && !m_dragWhileSliding))
        return;
    const int w = width();
    m_offset = m_dragX;
    // Past a full width the next entry becomes the reference: with a width of 200, a drag of 210
    // becomes 10 and the touch start moves 200 to the right. Start and drag shift together, so the
    // finger's position stays the same. One call passes one entry at most.
    if (m_offset > w) {
        m_offset -= w;
        m_touchStartX = (short)(m_touchStartX + w);
        m_dragX = (short)(m_dragX - w);
        --m_index;
        applyLimits();
    }
    if (m_offset < -w) {
        m_offset += w;
        m_touchStartX = (short)(m_touchStartX - w);
        m_dragX = (short)(m_dragX + w);
        ++m_index;
        applyLimits();
    }
}

void CButtonSweep::settle() {
    m_offset = 0;
    if (measuresSpeed()) {
        m_lastDrag = 0;
        m_speed = 0.0f;
    }
}

void CButtonSweep::slide(int frameMs) {
    if (m_offset == 0) {
        m_bAutoScrolling = false;
        return;
    }
    m_bAutoScrolling = true;
    // Whole pixels only: 0.9 pixels per millisecond over 16 ms gives 14.
    const int step = int(m_speed * float(std::max(frameMs, 0)));
    const int w = width();
    // With a width of 200 the snap distance is 50. At 14 pixels a frame an offset of 30 goes 16,
    // 2, -12 and settles on the same entry; an offset of 60 grows until it passes 200 and then
    // selects the previous entry. An offset of exactly 50 already moves on.
    if (m_offset > 0 && m_offset < m_snapDistance) {
        m_offset -= step;
        if (m_offset <= 0)
            settle();
    } else if (m_offset >= m_snapDistance) {
        m_offset += step;
        if (m_offset > w) {
            --m_index;
            applyLimits();
            settle();
        }
    } else if (m_offset > -m_snapDistance) {
        m_offset += step;
        if (m_offset >= 0)
            settle();
    } else {
        m_offset -= step;
        if (m_offset < -w) {
            ++m_index;
            applyLimits();
            settle();
        }
    }
}

void CButtonSweep::Update() {
    CButton::Update();
    if (m_customizeMode)
        return;
    const int frameMs = CWidgetContext::FrameTime();
    if (m_pressed) {
        measureSpeed(frameMs);
        followFinger();
    } else {
        slide(frameMs);
    }
    // A tap needs both a small offset and no change: a drag across one full width ends near offset
    // 0 again, and only m_changed tells it from a tap.
    if (Pressed() && m_offset > -m_snapDistance && m_offset < m_snapDistance) {
        if (!m_changed && m_onTap)
            m_onTap(this);
        m_changed = false;
    }
}

void CButtonSweep::paintEntry(int entry, int x, int y, int alpha) const {
    CSprite* sprite = m_entrySprites[size_t(entry)];
    if (!sprite)
        return;
    // The clip belongs to the CSprite class, not to this sprite, so it has to be reset before
    // other sprites are painted. The margin narrows it on the left and right only.
    CSprite::SetClip(m_rect.UpperLeftCorner.X + m_clipMargin, m_rect.UpperLeftCorner.Y, width() - 2 * m_clipMargin,
                     m_rect.LowerRightCorner.Y - m_rect.UpperLeftCorner.Y);
    sprite->PaintFrame(m_entryFrames[size_t(entry)], x, y, 0, 0, 0, alpha);
    CSprite::ResetClip();
}

void CButtonSweep::Draw(int alpha) {
    if (!m_visible)
        return;
    const int wobble = WobbleOffset();
    if (m_sprite)
        m_sprite->PaintFrame(m_pressed ? m_pressedFrame : m_frame, m_posX, m_posY + (m_pressed ? 0 : wobble), 0, 0,
                             0, alpha);
    const int count = GetEntryCount();
    if (m_index < 0 || m_index >= count)
        return;
    // The gap that the shift opens is filled by the neighbour one width away: with a width of 200
    // and a shift of 30, the previous entry is painted at -170. The neighbour wraps around even
    // when the selection is clamped.
    const int shift = m_pressed ? m_dragX : m_offset;
    const int y = m_posY + wobble;
    paintEntry(m_index, m_posX + shift, y, alpha);
    if (shift > 0)
        paintEntry(m_index == 0 ? count - 1 : m_index - 1, m_posX + shift - width(), y, alpha);
    else if (shift < 0)
        paintEntry(m_index == count - 1 ? 0 : m_index + 1, m_posX + shift + width(), y, alpha);
}
