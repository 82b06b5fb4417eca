#pragma once

#include "Application/Input/TouchScreenBase.h"

#include "quarn/core/position2d.h"
#include "quarn/core/quarnTypes.h"
#include "quarn/core/rect.h"

namespace quarn {
namespace io {
class IReadFile;
class IWriteFile;
} // namespace io
} // namespace quarn

// The press sounds of the interface, an index into the table of menu sound labels.
enum E_BUTTON_SOUND {
    EBS_NONE = 0,
    EBS_SILENT = 1,
    EBS_CONFIRM = 2,
    EBS_BACK = 3,
    EBS_BROWSE = 4,
    EBS_TAB = 5,
    EBS_OPEN = 6,
    EBS_CLOSE = 7,
    EBS_ERROR = 8,
    EBS_ACTION = 9,
    EBS_RIGHT = 10,
    EBS_SELECT_ALL = 11,
    EBS_SELECTION_BROWSE = 12,
    EBS_SELECTION_CLOSE = 13,
    EBS_SELECTION_OPEN = 14,
    EBS_BUILD_ADD_UNIT = 15,
    EBS_VOLUME = 16,
    EBS_COUNT
};

// The base of every touch control: a touch receiver of the current game
// state that turns a touch into a press. It remembers the touch that
// pressed it and answers only that touch until it lifts, so a second
// finger never takes over or releases a held button. A completed press
// (a release inside, or a cancel inside) reads true from Pressed for
// exactly the one Update after it and plays the press sound.
//
// A finger that slides onto a button presses it (activate on touch move),
// except during a running match. Radio buttons (types 5 and 6) stay held
// after their release while their radio state is set. In customise mode a
// drag moves the button instead; Save and Load keep its position as two
// little-endian 16-bit values.
//
// Owners call Update once per frame and Draw once per frame; the base
// draws nothing. Registered for touches while enabled. Main thread only.
class CButton : public TouchScreenBase {
public:
    // Button types: they choose the default press sound and radio behaviour.
    enum {
        TYPE_MENU = 1,
        TYPE_MENU_ALT = 2,
        TYPE_BACK = 3,
        TYPE_SILENT = 4,
        TYPE_RADIO = 5,
        TYPE_RADIO_TAB = 6,
        TYPE_BROWSE = 7,
    };
    enum { DEFAULT_PRIORITY = 2, DEFAULT_HALF_SIZE = 10 };

    // At (x, y) with a 20-pixel square around it; registers itself.
    CButton(int x, int y, int type, int id);
    // Unregisters.
    ~CButton() override;
    CButton(const CButton&) = delete;
    CButton& operator=(const CButton&) = delete;

    void touchBegan(const quarn::core::position2d<short>& point, quarn::s32 touchId) override;
    void touchMoved(const quarn::core::position2d<short>& point, quarn::s32 touchId) override;
    void touchEnded(const quarn::core::position2d<short>& point, quarn::s32 touchId) override;
    void touchCancelled(const quarn::core::position2d<short>& point, quarn::s32 touchId) override;
    // Clears the hold, the drag and a pending or completed press.
    void ResetTouch() override;

    // The tick the hold began (0: not held).
    virtual quarn::u32 IsActive() const { return m_pressed; }
    // True for the one update after a completed press, while enabled.
    virtual bool Pressed() const { return m_enabled && m_pressResult; }
    virtual bool PressedAnimFinished() const { return m_pressResult; }
    // Move the reference point and the rectangle with it.
    virtual void SetPosX(int x);
    virtual void SetPosY(int y);
    virtual void SetRect(const quarn::core::rect<short>& area);
    virtual bool IsCustomizeMode() const { return m_customizeMode; }
    virtual void EnableCustomizeMode(bool on) { m_customizeMode = on; }
    // Position x then y, each two bytes little-endian; false on a short write or read.
    virtual bool Save(quarn::io::IWriteFile* file);
    virtual bool Load(quarn::io::IReadFile* file);
    // The application's frame counter.
    virtual int GetFrameCount() const;
    // Completes a pending press; once per frame.
    virtual void Update();
    virtual void Draw(int alpha);
    // Hooks for the derived controls, called from the touch operations.
    virtual void RaisePressEvent() {}
    virtual void RaiseMoveEvent() {}
    virtual void RaiseReleaseEvent() {}
    // On: registered with the current game state's touch dispatch.
    virtual void SetEnabled(bool on);
    virtual bool IsEnabled() const { return m_enabled; }
    virtual void Reset() {}
    virtual void SaveResetState() {}

    // Radio state (types 5 and 6 stay held while it is set).
    void RadioSetActive(bool on);
    // As RadioSetActive; a button switched on that is still not held gets held.
    void RadioForceActive(bool on);
    bool IsRadio() const { return m_type == TYPE_RADIO || m_type == TYPE_RADIO_TAB; }
    // Slide-to-press applies: set, and no match is running.
    bool ActivateOnTouchMove() const;

    // Plays the sound of the table; nothing for 0 and 1.
    static void PlaySound(int sound);
    // "sfx_menu_browse", unless it is already playing.
    static void PlayScrollSound();
    static const char* GetSoundLabel(int sound);
    // The press sound a type has when the button has none of its own.
    static int GetDefaultSound(int type);

    int GetPosX() const { return m_posX; }
    int GetPosY() const { return m_posY; }
    int GetId() const { return m_id; }
    int GetType() const { return m_type; }
    int GetTouchId() const { return m_touchId; }
    int GetDragX() const { return m_dragX; }
    int GetDragY() const { return m_dragY; }
    bool IsHighlighted() const { return m_highlighted; }
    void SetHighlighted(bool on) { m_highlighted = on; }
    void SetPressSound(int sound) { m_pressSound = sound; }
    int GetPressSound() const { return m_pressSound; }
    void SetReleaseAnywhere(bool on) { m_releaseAnywhere = on; }
    void SetActivateOnTouchMove(bool on) { m_activateOnTouchMove = on; }
    void SetScale(float scale) { m_scale = scale; }
    float GetScale() const { return m_scale; }
    const quarn::core::rect<short>& GetRect() const { return m_rect; }
    // Customise-mode wobble: 1 on odd frames while customising, else 0.
    int WobbleOffset() const;

protected:
    // SetRect of the rectangle moved by (dx, dy).
    void moveRect(short dx, short dy);
    // The press start of touchBegan and slide-to-press.
    void startPress(const quarn::core::position2d<short>& point, quarn::s32 touchId);
    bool isInside(const quarn::core::position2d<short>& point) const { return IsTouchInside(point); }
    bool heldBy(quarn::s32 touchId) const { return m_pressed != 0 && m_fingerDown && m_touchId == touchId; }

    quarn::u32 m_pressed;
    bool m_highlighted;
    bool m_enabled;
    bool m_releasePending;
    bool m_pressResult;
    bool m_customizeMode;
    bool m_releaseAnywhere;
    // A finger holds the button (a radio button may be held without one).
    bool m_fingerDown;
    quarn::s32 m_touchId;
    float m_scale;
    int m_id;
    int m_type;
    short m_touchStartX, m_touchStartY;
    short m_dragX, m_dragY;
    short m_posX, m_posY;
    bool m_activateOnTouchMove;
    int m_pressSound;
    bool m_radioState;
};
