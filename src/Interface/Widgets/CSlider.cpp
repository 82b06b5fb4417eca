/*
 * Keeps a value and a knob position in step. SetValue goes from value to position, while a press
 * or drag goes through followFinger from position to value. Both paths use m_track, which the
 * constructor cuts from the bar's rectangle and which moves with the widget, and both end in
 * UpdateButtonRect. Update watches the value for changes to sound.
 */
#include "Interface/Widgets/CSlider.h"

#include "Interface/CSprite.h"
#include "Interface/Widgets/CWidgetContext.h"

#include <algorithm>

using quarn::core::rect;

CSlider::CSlider(int x, int y, CSprite* sprite, int barFrame, int barPressedFrame, int knobFrame,
                 int knobPressedFrame, float minimum, float maximum, float value, int type, int margin,
                 bool knobIsTouchArea)
    : CButton(x, y, type, -1),
      m_sprite(sprite),
      m_barFrame(barFrame),
      m_barPressedFrame(barPressedFrame),
      m_knobFrame(knobFrame),
      m_knobPressedFrame(knobPressedFrame),
      m_knobX(x),
      m_knobY(y),
      m_minimum(minimum),
      m_maximum(maximum),
      m_value(value),
      m_track(m_rect),
      m_knobRect(m_rect),
      m_knobIsTouchArea(knobIsTouchArea),
      m_orientation(HORIZONTAL),
      m_soundedValue(value) {
    // The order matters: m_rect must be the bar's rectangle when the track is copied from it,
    // because CalculatePositionFromValue at the end may replace m_rect with the knob's.
    touchRectFromBar();
    if (m_sprite)
        m_sprite->GetFrameRect(m_knobRect, m_knobFrame, x, y, 0, 0, 0);
    m_track = m_rect;
    // A square bar counts as vertical. The margin shortens the track only along its axis.
    if (m_track.getWidth() > m_track.getHeight()) {
        m_orientation = HORIZONTAL;
        m_track.UpperLeftCorner.X = (short)(m_track.UpperLeftCorner.X + margin);
        m_track.LowerRightCorner.X = (short)(m_track.LowerRightCorner.X - margin);
    } else {
        m_orientation = VERTICAL;
        m_track.UpperLeftCorner.Y = (short)(m_track.UpperLeftCorner.Y + margin);
        m_track.LowerRightCorner.Y = (short)(m_track.LowerRightCorner.Y - margin);
    }
    CalculatePositionFromValue();
}

CSlider::~CSlider() {
    m_sound = corva::EmitterHandle();
}

void CSlider::touchRectFromBar() {
    if (!m_sprite)
        return;
    rect<short> bar = m_rect;
    m_sprite->GetFrameRect(bar, m_barFrame, m_posX, m_posY, 0, 0, 0);
    SetRect(bar);
}

float CSlider::share() const {
    const float range = m_maximum - m_minimum;
    return range != 0.0f ? (m_value - m_minimum) / range : 0.0f;
}

void CSlider::CalculatePositionFromValue() {
    const int left = m_track.UpperLeftCorner.X, right = m_track.LowerRightCorner.X;
    const int top = m_track.UpperLeftCorner.Y, bottom = m_track.LowerRightCorner.Y;
    if (m_orientation == HORIZONTAL) {
        // On a track from 110 to 310 with range 0 to 10, the value 2.5 is a share of 0.25 and puts
        // the knob at 160. The pixel is truncated, but m_value is left alone, so SetValue loses no
        // precision.
        m_knobX = left + int(float(right - left) * share());
        m_knobY = (top + bottom) / 2;
    } else {
        // Counts up from the bottom, as screen y grows downwards: with bottom 300 and top 100, a
        // share of 0.25 gives 250.
        m_knobY = bottom + int(share() * float(top - bottom));
        m_knobX = (left + right) / 2;
    }
    UpdateButtonRect();
}

// The inverse of CalculatePositionFromValue, in whole pixels: on the track from 110 to 310 with
// range 0 to 10, a knob at 160 gives 10 * 50 / 200 = 2.5.
void CSlider::CalculateValueFromPosition() {
    const int left = m_track.UpperLeftCorner.X, right = m_track.LowerRightCorner.X;
    const int top = m_track.UpperLeftCorner.Y, bottom = m_track.LowerRightCorner.Y;
    const float range = m_maximum - m_minimum;
    // A track without length holds the minimum.
    if (m_orientation == HORIZONTAL)
        m_value = right != left ? m_minimum + range * float(m_knobX - left) / float(right - left) : m_minimum;
    else
        m_value = top != bottom ? m_minimum + range * float(m_knobY - bottom) / float(top - bottom) : m_minimum;
}

void CSlider::UpdateButtonRect() {
    // The size is taken before the corners are overwritten, and the far corners are built from it,
    // so an odd size doesn't shrink over repeated calls. A width of 21 reaches 10 to the left and
    // 11 to the right of the knob point.
    const short width = (short)m_knobRect.getWidth(), height = (short)m_knobRect.getHeight();
    m_knobRect.UpperLeftCorner.X = (short)(m_knobX - width / 2);
    m_knobRect.UpperLeftCorner.Y = (short)(m_knobY - height / 2);
    m_knobRect.LowerRightCorner.X = (short)(m_knobRect.UpperLeftCorner.X + width);
    m_knobRect.LowerRightCorner.Y = (short)(m_knobRect.UpperLeftCorner.Y + height);
    if (m_knobIsTouchArea)
        SetRect(m_knobRect);
}

void CSlider::followFinger() {
    // Start plus drag is the finger's position. It is clamped to the track, which keeps the value
    // within the range: on a track from 110 to 310, a finger at 350 holds the knob at 310 and the
    // value at the maximum.
    if (m_orientation == HORIZONTAL)
        m_knobX = std::max<int>(m_track.UpperLeftCorner.X,
                                std::min<int>(m_track.LowerRightCorner.X, m_touchStartX + m_dragX));
    else
        m_knobY = std::max<int>(m_track.UpperLeftCorner.Y,
                                std::min<int>(m_track.LowerRightCorner.Y, m_touchStartY + m_dragY));
    CalculateValueFromPosition();
    UpdateButtonRect();
}

void CSlider::SetPosX(int x) {
    // The shift has to be worked out before CButton::SetPosX, while m_posX is still the old
    // position. Track and knob move by the same amount, so the value needs no recalculation.
    const short dx = (short)(x - m_posX);
    m_track.UpperLeftCorner.X = (short)(m_track.UpperLeftCorner.X + dx);
    m_track.LowerRightCorner.X = (short)(m_track.LowerRightCorner.X + dx);
    m_knobX += dx;
    CButton::SetPosX(x);
    // Comes last so that a knob serving as touch area gets its own rectangle back after the base
    // class has handled the move.
    UpdateButtonRect();
}

void CSlider::SetPosY(int y) {
    // Works like SetPosX, with the shift again taken before the base class changes the position.
    const short dy = (short)(y - m_posY);
    m_track.UpperLeftCorner.Y = (short)(m_track.UpperLeftCorner.Y + dy);
    m_track.LowerRightCorner.Y = (short)(m_track.LowerRightCorner.Y + dy);
    m_knobY += dy;
    CButton::SetPosY(y);
    UpdateButtonRect();
}

void CSlider::Update() {
    CButton::Update();
    // m_soundedValue is the value at which the last sound started. Holding the knob still is
    // therefore silent, and so is returning to that value before a new sound starts.
    if (m_pressSound < EBS_CONFIRM || !(m_pressed || m_highlighted) || m_value == m_soundedValue)
        return;
    // Leaves m_soundedValue unchanged, so a change made during playback still gets its sound
    // afterwards if the slider is then still held.
    if (CWidgetContext::IsSoundPlaying(m_sound))
        return;
    m_sound = CWidgetContext::PlaySound(GetSoundLabel(EBS_VOLUME));
    m_soundedValue = m_value;
}

void CSlider::Draw(int alpha) {
    if (!m_sprite)
        return;
    const bool pressedLook = m_pressed || m_highlighted;
    const int wobble = WobbleOffset();
    m_sprite->PaintFrame(pressedLook ? m_barPressedFrame : m_barFrame, m_posX, m_posY + wobble, 0, 0, 0, alpha);
    // Painted after the bar to lie on top of it, with the same wobble so the two move together.
    // The wobble affects only drawing, not the touch rectangle.
    m_sprite->PaintFrame(pressedLook ? m_knobPressedFrame : m_knobFrame, m_knobX, m_knobY + wobble, 0, 0, 0, alpha);
}

void CSlider::SetFrame(int barFrame, int barPressedFrame) {
    m_barFrame = barFrame;
    m_barPressedFrame = barPressedFrame;
    // Track and knob keep their places, so the new bar needs the old one's extent for the knob to
    // line up.
    touchRectFromBar();
}

void CSlider::SetSprite(CSprite* sprite) {
    m_sprite = sprite;
    touchRectFromBar();
}
