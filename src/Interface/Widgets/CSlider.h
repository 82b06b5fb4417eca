#pragma once

#include "Interface/Widgets/CButton.h"

#include "corva/Handle.h"

class CSprite;

// A bar with a knob: a touch jumps the knob to the finger along the bar's
// axis (horizontal when the bar is wider than tall) and dragging moves it
// within the track, the bar less a margin at both ends. The value runs
// from the minimum at the track's left (or bottom) to the maximum at its
// right (or top). While held and changing, the slider plays its feedback
// sound ("sfx_menu_volume", when its press sound is 2 or more), never
// starting one before the previous has ended. The sprite is not owned.
class CSlider : public CButton {
public:
    enum E_ORIENTATION { HORIZONTAL = 0, VERTICAL = 1 };

    CSlider(int x, int y, CSprite* sprite, int barFrame, int barPressedFrame, int knobFrame, int knobPressedFrame,
            float minimum, float maximum, float value, int type, int margin, bool knobIsTouchArea);
    ~CSlider() override;

    void RaisePressEvent() override { followFinger(); }
    void RaiseMoveEvent() override { followFinger(); }
    void SetPosX(int x) override;
    void SetPosY(int y) override;
    void Update() override;
    void Draw(int alpha) override;

    void CalculatePositionFromValue();
    void CalculateValueFromPosition();
    // Centres the knob's rectangle on the knob point; the touch rectangle
    // follows it when the knob is the touch area.
    void UpdateButtonRect();
    void SetFrame(int barFrame, int barPressedFrame);
    void SetSprite(CSprite* sprite);

    float GetValue() const { return m_value; }
    // Moves the knob to the value (not clamped: the owner's range).
    void SetValue(float value) {
        m_value = value;
        CalculatePositionFromValue();
    }
    int GetKnobX() const { return m_knobX; }
    int GetKnobY() const { return m_knobY; }
    E_ORIENTATION GetOrientation() const { return m_orientation; }
    const quarn::core::rect<short>& GetTrack() const { return m_track; }

private:
    void followFinger();
    void touchRectFromBar();
    // Value as the share of the range, 0 for an empty range.
    float share() const;

    CSprite* m_sprite;
    int m_barFrame, m_barPressedFrame;
    int m_knobFrame, m_knobPressedFrame;
    int m_knobX, m_knobY;
    float m_minimum, m_maximum, m_value;
    quarn::core::rect<short> m_track;
    quarn::core::rect<short> m_knobRect;
    bool m_knobIsTouchArea;
    E_ORIENTATION m_orientation;
    float m_soundedValue;
    corva::EmitterHandle m_sound;
};
