#pragma once

#include "Interface/Hud/CInterfaceFile.h"

#include <memory>

class CSlider;

class CButton;
class CSprite;
class CSpriteInstance;
class ILevelInterface;
class ILevelMessage;

namespace quarn {
namespace io {
class IReadFile;
class IWriteFile;
} // namespace io
} // namespace quarn

// The level's interface mask: one bit per group of heads-up widgets,
// applied to all of them at once. Enabling everything sets 0xFBFE (not the
// level message); disabling everything clears 0xF7DE, so the menu and skip
// buttons keep their state. The zoom slider is on only while the group
// panel is closed; the follow button only while the player's settings ask
// for it. The panels of the in-game screens (minimap, group buttons,
// command buttons, zoom slider, replay bar) are reached through their
// switches here; the buttons are this control's own. Main thread.
class CLevelInterfaceControl {
public:
    enum E_BIT {
        BIT_MINIMAP = 1,
        BIT_RESOURCES_PANEL = 2,
        BIT_GROUP_BUTTONS = 3,
        BIT_COMMAND_BUTTONS = 4,
        BIT_MENU = 5,
        BIT_ZOOM_SLIDER = 6,
        BIT_SELECT_BUTTONS = 7,
        BIT_NEXT_EVENT = 8,
        BIT_OBJECTIVES = 9,
        BIT_LEVEL_MESSAGE = 10,
        BIT_SKIP = 11,
        BIT_FOLLOW = 12,
        BIT_SELECTION_PANEL = 13,
        BIT_ACHIEVEMENT_TOAST = 14,
        BIT_REPLAY_BAR = 15,
        BIT_COUNT
    };
    enum : int {
        INITIAL_MASK = 0xFBFE,
        ENABLE_ALL = 0xFBFE,
        DISABLE_ALL = 0xF7DE,
        CINEMATIC_ON = 0x820,   // menu, skip
        CINEMATIC_OFF = 0x1200, // objectives, follow
        AFTER_CINEMATIC_OFF = 0x800,
        AFTER_CINEMATIC_ON = 0x1220,
    };
    // The panels owned by the in-game screens, switched through the mask.
    enum E_PANEL { PANEL_MINIMAP = 0, PANEL_GROUPS, PANEL_COMMANDS, PANEL_ZOOM_SLIDER, PANEL_REPLAY_BAR, PANEL_COUNT };
    enum { DEFAULT_CONTROL_SCHEME = 1, CONTROL_SCHEME_COUNT = 3 };

    struct SSetup {
        int screenWidth = 1024;
        int screenHeight = 600;
        bool campaign = false;
        bool replay = false;
        // The player settings' follow-button flag and first control flag.
        bool followButtonSetting = true;
        bool firstControlFlag = false;
        // The player settings' control scheme; null keeps it here.
        int* controlSchemeSetting = nullptr;
        // The level's interface mask, which its saved games keep; null
        // keeps it here, from the initial mask.
        int* maskStorage = nullptr;
        // The zoom slider's first value: the design setting
        // "CAMERA_DEFAULT_ZOOM".
        float defaultZoom = 0.33f;
    };

    // The buttons' frames of the interface sheet (normal, pressed).
    enum {
        FRAME_MENU = 23, FRAME_MENU_PRESSED = 27,
        FRAME_FOLLOW = 299, FRAME_FOLLOW_PRESSED = 303,
        FRAME_SKIP = 323, FRAME_SKIP_PRESSED = 324,
        FRAME_OBJECTIVES = 25, FRAME_OBJECTIVES_PRESSED = 29,
        FRAME_NOTICE = 428, FRAME_NOTICE_PRESSED = 429,
        FRAME_NEXT_EVENT = 302, FRAME_NEXT_EVENT_PRESSED = 306,
        FRAME_NEXT_EVENT_OVERLAY = 308, FRAME_NEXT_EVENT_OVERLAY_PRESSED = 310,
        FRAME_NEXT_EVENT_BLINK = 336,
        FRAME_SELECT = 301, FRAME_SELECT_PRESSED = 305,
        FRAME_DESELECT = 300, FRAME_DESELECT_PRESSED = 304,
        FRAME_ZOOM_BAR = 319, FRAME_ZOOM_BAR_PRESSED = 320,
        FRAME_ZOOM_KNOB = 321, FRAME_ZOOM_KNOB_PRESSED = 322,
    };
    enum { ZOOM_PRIORITY = 3 };
    // While this bit of the next-event blink timer is set the button shows
    // its blink overlay: it blinks every 512 ms while the timer runs.
    enum { NEXT_EVENT_BLINK_BIT = 1 << 9 };

    // sheet: "rts_interface.bsprite", whose frames place and draw the
    // buttons; without one they stand at built-in places and draw nothing.
    explicit CLevelInterfaceControl(const SSetup& setup, CSprite* sheet = nullptr);
    ~CLevelInterfaceControl();

    // The panels the mask also switches; null: none.
    // Each takes the mask's state for it at once.
    void SetInterface(ILevelInterface* interface);
    void SetLevelMessage(ILevelMessage* message);

    void EnablePartialInterface(bool enable, int bits);
    void EnableInterface(bool enable);
    int GetInterfaceState() const;
    int GetMask() const { return mask(); }
    void UpdateCinematicButtons(bool cinematic);
    // Whether the local controller plays a cinematic: the skip button the
    // mask asks for shows, updates and takes touches only during one (the
    // mask and the interface state keep its bit either way).
    void SetInCinematic(bool cinematic);

    // The group panel reports whether its buttons are open.
    void SetGroupPanelOpen(bool open);
    bool IsPanelEnabled(E_PANEL panel) const { return m_panels[panel]; }

    // 1 and 2 select those schemes; any other index keeps the current one,
    // and an index other than 0, 1 or 2 is stored as 0.
    void SetControlSchemeByIndex(int index);

    // Buttons take touches through the game state on top of the stack when
    // they are enabled: a control made under another state (the loading
    // screen) registers its enabled buttons again with the one on top now.
    void RegisterButtons();
    // A script holding the controls: the presses under way on the zoom
    // slider and the objectives, next-event, select-on-screen and deselect
    // buttons are dropped (the menu and skip buttons keep theirs).
    void ResetLockedTouches();
    int GetControlSchemeIndex() const;
    int GetCurrentScheme() const { return m_currentScheme; }

    // "interface.dat"; Load answers as the application's reader does: 1
    // read, 0 refused (version), so the caller moves it aside.
    bool SaveInterface(quarn::io::IWriteFile* file) const;
    int LoadInterface(quarn::io::IReadFile* file);
    CInterfaceFile::E_RESULT GetLastLoadResult() const { return m_lastLoad; }
    // Skip to (width - 10, 45), follow to (0, height).
    void ResetCustomization();

    CButton* GetMenuButton() const { return m_menu.get(); }
    CButton* GetSkipButton() const { return m_skip.get(); }
    CButton* GetFollowButton() const { return m_follow.get(); }
    CButton* GetObjectivesButton() const { return m_objectives.get(); }
    CButton* GetNextEventButton() const { return m_nextEvent.get(); }
    CButton* GetSelectButton() const { return m_select.get(); }
    CButton* GetDeselectButton() const { return m_deselect.get(); }
    CButton* GetNoticeButton() const { return m_notice.get(); }
    // The zoom slider along the screen's bottom (0 the normal view, 1 fully
    // zoomed); only with the sheet. It takes touches while its panel is on.
    CSlider* GetZoomSlider() const { return m_zoom.get(); }
    bool IsToastEnabled() const { return m_toastEnabled; }
    // The notice button shows while an achievement is announced.
    void ShowNotice(bool on);
    // The toast exists only while it is open; the mask's bit 14 enables it.
    void SetToastOpen(bool open);

    // The next-event button's overlay for the blink timer's ms left: the
    // blink frame (normal and pressed alike) while NEXT_EVENT_BLINK_BIT is
    // set, else its symbol. Without the sheet nothing is drawn either way.
    void SetNextEventBlink(int remainingMs);
    int GetNextEventOverlay() const { return m_nextEventOverlay; }

    // Once a frame: completes the enabled buttons' presses / draws them.
    void UpdateButtons();
    // The notice button has its own layer, over the messages.
    void DrawButtons(int alpha);
    void DrawNotice(int alpha);
    // After the control scheme: the zoom slider while its panel is on.
    void DrawZoomSlider(int alpha);

private:
    void apply();
    int& mask() { return m_setup.maskStorage ? *m_setup.maskStorage : m_ownMask; }
    int mask() const { return m_setup.maskStorage ? *m_setup.maskStorage : m_ownMask; }
    CInterfaceFile::SButtons fileButtons() const;
    CButton* makeButton(int frame, int pressedFrame, int id, int x, int y, int sound);
    template <class TVisit>
    void eachButton(TVisit visit) const;

    SSetup m_setup;
    int m_ownMask = INITIAL_MASK;
    std::unique_ptr<CSpriteInstance> m_instance;
    CSprite* m_sheet = nullptr;
    int m_nextEventOverlay = FRAME_NEXT_EVENT_OVERLAY;
    std::unique_ptr<CButton> m_menu, m_skip, m_follow, m_objectives, m_nextEvent, m_select, m_deselect, m_notice;
    std::unique_ptr<CSlider> m_zoom;
    bool m_panels[PANEL_COUNT] = {};
    bool m_groupPanelOpen = false;
    bool m_skipWanted = false;
    bool m_inCinematic = false;
    bool m_toastEnabled = false;
    bool m_toastOpen = false;
    int m_ownScheme = DEFAULT_CONTROL_SCHEME;
    int m_currentScheme = DEFAULT_CONTROL_SCHEME;
    ILevelInterface* m_interface = nullptr;
    ILevelMessage* m_message = nullptr;
    CInterfaceFile::E_RESULT m_lastLoad = CInterfaceFile::EIR_NO_FILE;
};
