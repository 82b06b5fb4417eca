#pragma once

#include "quarn/core/vector3d.h"

#include <functional>
#include <memory>
#include <vector>

class CButtonSpr;
class CSprite;
class CSpriteInstance;
class Game;
class SelectionManager;

// The unit-group panel: a toggle that opens it (with the sheet's opening
// animation) and three group buttons for the selection manager's groups 1
// to 3. A tap stores the selection in an empty group or selects the
// group's members; tapping the group that is already the selection
// centres the camera on its members one after another; holding a button
// for two seconds of game time empties its group, and the release of that
// finger is then ignored. While the panel is not closed the HUD's zoom
// slider is off. Scripts may ask it to open or close (Request). Main
// thread.
class GroupBtnControl {
public:
    enum E_STATE { STATE_CLOSED = 0, STATE_OPENING, STATE_OPEN, STATE_CLOSING };
    enum { GROUPS = 3, TOUCH_PRIORITY = 3, HOLD_MS = 2000 };
    enum {
        ANIM_CLOSE = 16,
        ANIM_OPEN = 17,
        FRAME_OPEN_PANEL = 11,
        FRAME_TOGGLE_OPEN = 12,
        FRAME_TOGGLE_OPEN_PRESSED = 13,
        FRAME_CLOSED_PANEL = 14,
        FRAME_TOGGLE_CLOSED = 15,
        FRAME_TOGGLE_CLOSED_PRESSED = 16,
        FRAME_GROUP = 17,
        FRAME_GROUP_PRESSED = 20,
        FRAME_NUMBER_FILLED = 194,
        FRAME_NUMBER_EMPTY = 197,
    };

    struct SHooks {
        // The HUD's zoom slider on (closed panel) or off.
        std::function<void(bool)> sliderEnabled;
        // The local controller moves to the position.
        std::function<void(const quarn::core::vector3df&)> moveCamera;
    };

    GroupBtnControl();
    ~GroupBtnControl();
    GroupBtnControl(const GroupBtnControl&) = delete;
    GroupBtnControl& operator=(const GroupBtnControl&) = delete;

    // sheet: "rts_interface.bsprite" (not owned); without one nothing is built.
    void Init(Game& game, CSprite* sheet, SHooks hooks);
    bool IsBuilt() const { return m_toggle != nullptr; }
    void Update();
    void Draw(int alpha);
    void SetEnabled(bool on);
    bool IsEnabled() const { return m_enabled; }
    // Forgets the touches on the toggle and the group buttons, and the holds
    // they began.
    void ResetTouch();
    // A script's request: 0 closes, above 0 opens; it waits for the state
    // that takes it.
    void Request(int request) { m_request = request; }

    int GetState() const { return m_state; }
    int GetRequest() const { return m_request; }
    int GetCycleIndex() const { return m_cycleIndex; }
    int GetLastGroup() const { return m_lastGroup; }
    CButtonSpr* GetToggle() const { return m_toggle.get(); }
    CButtonSpr* GetGroupButton(int g) const { return m_groups[size_t(g)].get(); }
    // The number frame the last Draw painted on group button g (-1: none).
    int GetDrawnNumber(int g) const { return m_drawnNumbers[g]; }

private:
    void setState(int state);
    void updateGroup(int g, int holdLimit, bool& anyHeld);
    SelectionManager* manager() const;

    Game* m_game = nullptr;
    SHooks m_hooks;
    CSprite* m_sheet = nullptr;
    std::unique_ptr<CSpriteInstance> m_instance;
    std::vector<std::unique_ptr<CButtonSpr>> m_groups;
    std::unique_ptr<CButtonSpr> m_toggle;
    bool m_enabled = false;
    int m_state = STATE_CLOSED;
    int m_request = -1;
    int m_clearedGroup = 0;
    int m_lastGroup = 0;
    int m_cycleIndex = 0;
    // Game time when each button's press began (-1: not held).
    int m_holdStart[GROUPS] = {-1, -1, -1};
    int m_drawnNumbers[GROUPS] = {-1, -1, -1};
};
