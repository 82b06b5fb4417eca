#pragma once

#include "Interface/Widgets/CButton.h"

#include <functional>
#include <vector>

class CSprite;

// A swipe selector: an ordered list of entries, one shown. A horizontal
// swipe longer than the snap distance (a quarter of the touch width)
// slides to the neighbouring entry, a shorter one springs back; a finger
// dragged across several widths steps through the entries one by one.
// Moving the finger right shows the previous entry, left the next. The
// ends wrap around unless clamped. A slide that selects an entry plays
// "sfx_menu_browse" and calls the select callback with the entry's value;
// a tap without a change calls the tap callback.
//
// The slide speed is fixed (0.9 pixels per millisecond) unless speed
// measuring is on (both bounds set), when the finger's last speed,
// clamped to the bounds, carries the motion. Motion advances with the
// application's frame time; a frame of 0 ms moves nothing. The sprites
// are not owned.
class CButtonSweep : public CButton {
public:
    typedef std::function<void(CButtonSweep* sweep, int value, const int* values)> SelectCallback;
    typedef std::function<void(CButtonSweep* sweep)> TapCallback;
    static const float DEFAULT_SPEED;

    CButtonSweep(int x, int y, CSprite* sprite, int frame, int pressedFrame, int type);

    void AddFrame(CSprite* sprite, int frame, int value);
    void ClearFrames();
    // The first entry of that value, else entry 0.
    void SetCurrentSelection(int value);
    // The selected entry's value; -1 for none (an index out of range is dropped).
    int GetCurrentSelection();

    void SetRect(const quarn::core::rect<short>& area) override;
    // A second finger is ignored.
    void touchBegan(const quarn::core::position2d<short>& point, quarn::s32 touchId) override;
    void ResetTouch() override;
    void Update() override;
    void Draw(int alpha) override;

    void SetOnSelect(SelectCallback callback) { m_onSelect = std::move(callback); }
    void SetOnTap(TapCallback callback) { m_onTap = std::move(callback); }
    void SetClamp(bool on) { m_clamp = on; }
    void SetVisible(bool on) { m_visible = on; }
    void SetDragWhileSliding(bool on) { m_dragWhileSliding = on; }
    void SetClipMargin(int margin) { m_clipMargin = margin; }
    void SetSpeed(float speed) { m_speed = speed; }
    // Both -1 (the default) turn speed measuring off.
    void SetSpeedBounds(float minimum, float maximum) {
        m_minSpeed = minimum;
        m_maxSpeed = maximum;
    }
    int GetIndex() const { return m_index; }
    int GetOffset() const { return m_offset; }
    float GetSpeed() const { return m_speed; }
    int GetSnapDistance() const { return m_snapDistance; }
    bool IsChanged() const { return m_changed; }
    bool IsAutoScrolling() const { return m_bAutoScrolling; }
    int GetEntryCount() const { return int(m_entryValues.size()); }

private:
    bool measuresSpeed() const { return m_minSpeed != -1.0f && m_maxSpeed != -1.0f; }
    int width() const { return m_rect.LowerRightCorner.X - m_rect.UpperLeftCorner.X; }
    // After a slide step moved the index: wrap or clamp, then announce.
    void applyLimits();
    void measureSpeed(int frameMs);
    void followFinger();
    void slide(int frameMs);
    void settle();
    void paintEntry(int entry, int x, int y, int alpha) const;

    CSprite* m_sprite;
    std::vector<CSprite*> m_entrySprites;
    std::vector<int> m_entryFrames;
    std::vector<int> m_entryValues;
    int m_frame;
    int m_pressedFrame;
    int m_offset;
    int m_index;
    int m_clipMargin;
    float m_speed;
    float m_minSpeed, m_maxSpeed;
    int m_snapDistance;
    int m_lastDrag;
    bool m_changed;
    bool m_visible;
    bool m_clamp;
    bool m_dragWhileSliding;
    bool m_bAutoScrolling;
    SelectCallback m_onSelect;
    TapCallback m_onTap;
};
