#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/core/rect.h"

#include <memory>
#include <string>

class CButton;
class CSprite;
class CSpriteInstance;
class RTSReplay;

// The strip shown while a replay plays: a bar with the progress and the
// elapsed and total time, and four radio buttons, pause, play, double and
// quadruple speed. Play, 2x and 4x set the running state's updates per
// frame (each update runs the level's ticks of one frame) and resume the
// level; pause asks the level to hold, keeping one update per frame. The
// buttons take their touches through the running state's receivers like
// the HUD's. The running state makes it for a replay, updates it before
// the level and draws it last in the level's 2D pass. Without the interface
// sheet the buttons are plain touch areas in a row at the bottom of the
// screen, where the bar sits above them. Main thread.
class ReplayControl {
public:
    enum E_BUTTON { BUTTON_PAUSE = 0, BUTTON_PLAY, BUTTON_2X, BUTTON_4X, BUTTON_COUNT };
    // The interface sheet's frames: the bar, then each button's normal,
    // pressed and overlay frames in button order.
    enum {
        BAR_FRAME = 243,
        FIRST_FRAME = 244,
        FIRST_PRESSED_FRAME = 249,
        FIRST_OVERLAY_FRAME = 254,
        FIRST_PRESSED_OVERLAY_FRAME = 259,
        TOUCH_PRIORITY = 3,
        CAPTION_FLAGS = 17,
        // Without the sheet: the touch areas' half size and spacing.
        PLAIN_HALF_SIZE = 24
    };
    static constexpr const char* SHEET = "rts_interface.bsprite";

    explicit ReplayControl(const RTSReplay& replay);
    ~ReplayControl();
    ReplayControl(const ReplayControl&) = delete;
    ReplayControl& operator=(const ReplayControl&) = delete;

    // Makes the buttons (registered with the state on top) and the bar;
    // Play is the active one.
    void Init(int screenWidth, int screenHeight);
    // The buttons' presses, and the shortcut key flag's press of Play while
    // the replay plays back: the pressed one becomes the only active one and
    // its operation runs (a press takes the flag).
    void Update();
    // Inside the 2D pass.
    void Render(int alpha);
    // Every button enabled, its touch forgotten, Play the only active one.
    void Reset();
    // Each button's look from its radio state again (after the touch
    // receivers were rebuilt).
    void RestoreRadioState();
    // Registers the buttons with the state on top again.
    void RegisterButtons();

    void Pause();
    void Play();
    void Speed2x();
    void Speed4x();

    CButton* GetButton(int index) const;
    // The button that is active (held), -1 when none is.
    int GetActiveButton() const;
    const quarn::core::rect<quarn::s32>& GetBarRect() const { return m_bar; }

    // "hh:mm:ss / hh:mm:ss": the game time in ms, then the replay's length.
    static std::string TimeText(quarn::u32 gameTimeMs, int totalMs);
    // The right edge of the progress fill in a bar from left to right.
    static int FillRight(int left, int right, quarn::u32 gameTimeMs, int totalMs);

private:
    void fire(int index);
    void makeOnlyActive(int index);
    // The updates per frame of the running state on top, and the level resumed.
    void setUpdatesPerFrame(int updates);
    void release();

    // The button the application's shortcut key flag presses while the
    // replay plays back.
    int m_shortcut = BUTTON_PLAY;
    const RTSReplay& m_replay;
    std::unique_ptr<CSpriteInstance> m_instance;
    CSprite* m_sheet = nullptr;
    CButton* m_buttons[BUTTON_COUNT] = {};
    bool m_active[BUTTON_COUNT] = {};
    quarn::core::rect<quarn::s32> m_bar;
};
