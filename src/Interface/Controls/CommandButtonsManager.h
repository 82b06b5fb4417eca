#pragma once

#include "Gameplay/Core/Seams/ICommandButtonsManager.h"
#include "Interface/Selection/InterfaceEventManager.h"

#include "quarn/core/rect.h"

#include <functional>
#include <memory>
#include <vector>

class CButtonSpr;
class CSprite;
class CSpriteInstance;
class EntityList;
class Game;
struct SCommandEventTemplate;

namespace quarn {
namespace video {
class IVideoDriver;
}
} // namespace quarn

// The four command buttons of the heads-up display, offering the commands
// of the current selection. A slot with one command issues it when pressed
// (a pending command of the match; a command that needs a target switches
// the command cursor into its mode); a slot with several slides out a
// sub-panel with one button per command, in columns of four beside the
// slots. Each button shows its command's icon, the unavailable frame while
// the command cannot be given or recharges, and a cooldown clock over it.
// Slots are keyed by the interface events of the selected entities: slot k
// holds the events of key mask | (k + 1), the mask 16 when every selected
// entity is under construction (or nothing is selected), else 0.
//
// The match owns it (made when the match is initialised); the running
// state refreshes it on a selection change and updates and draws it each
// frame. Main thread.
class CommandButtonsManager : public ICommandButtonsManager {
public:
    enum { SLOTS = 4, SLIDE_MS = 300, TOUCH_PRIORITY = 3, KEY_CONSTRUCTION = 16 };
    enum E_STATE { STATE_CLOSED = 0, STATE_OPENING, STATE_OPEN, STATE_CLOSING };
    enum {
        FRAME_PANEL_WITH_MINIMAP = 1,
        FRAME_PANEL = 2,
        FRAME_SLOT = 3,
        FRAME_SLOT_PRESSED = 7,
        FRAME_SUBPANEL_MARK = 264,
        FRAME_SUBPANEL_MARK_PRESSED = 330,
    };

    struct CmdBtnData {
        int cooldown = 0;        // -1 unavailable, 0 ready, 1..100 percent still to run
        short templateIndex = -1; // in the match's event table
        short commandId = -1;     // the command template the event gives
        short slideX = 0;         // a sub-panel button's distance when fully open
    };

    struct SSetup {
        int screenWidth = 1024;
        int screenHeight = 600;
        // Whether the minimap is shown at rest (the panel's frame follows it).
        std::function<bool()> minimapAtRest;
    };
    // A cooldown clock the last Draw filled: the button's rectangle and
    // the fraction shown.
    struct SClock {
        quarn::core::rect<short> area;
        float fraction;
    };

    // sheet: "rts_interface.bsprite" (not owned); without one the buttons
    // are laid out only once a sheet is given (SetSheet).
    CommandButtonsManager(Game& game, CSprite* sheet, const SSetup& setup);
    ~CommandButtonsManager() override;
    CommandButtonsManager(const CommandButtonsManager&) = delete;
    CommandButtonsManager& operator=(const CommandButtonsManager&) = delete;

    void SetSheet(CSprite* sheet);

    // ICommandButtonsManager: rebuilds the slots from the current selection;
    // a selection of at most one entity, or force, closes the sub-panel.
    void Refresh(bool force) override;
    // Presses, the slide and the cooldowns; nothing while disabled.
    void Update(int elapsedMs);
    void Draw(int alpha);
    void SetEnabled(bool on);
    bool GetEnabled() const { return m_enabled; }
    void ResetTouch();
    // The enabled slot buttons take their touches through the game state
    // on top now (the panel may be built under the loading screen).
    void RegisterButtons();
    // The slot whose command uses the cursor mode becomes the active radio
    // button while on; every other slot a plain one.
    void SetCommandButtonEnabled(int cursorMode, bool on) override;
    void SetDriver(quarn::video::IVideoDriver* driver) { m_driver = driver; }
    void SetMinimapAtRest(std::function<bool()> atRest) { m_setup.minimapAtRest = std::move(atRest); }
    // Refresh(false) when the selection is no longer the one the last
    // refresh saw; true when it refreshed.
    bool RefreshIfSelectionChanged();

    // The construction mask of the current selection.
    int ConstructionMask() const;
    // The fraction a cooldown's clock shows.
    static float ClockFraction(int cooldown) { return 1.f - float(cooldown) * 0.01f; }

    int GetState() const { return m_state; }
    int GetTimer() const { return m_timer; }
    int GetSubCount() const { return m_subCount; }
    int GetOpenedBy() const { return m_openedBy; }
    CButtonSpr* GetSlotButton(int k) const { return k >= 0 && k < SLOTS ? m_main[k].get() : nullptr; }
    CButtonSpr* GetSubButton(int i) const { return i >= 0 && size_t(i) < m_sub.size() ? m_sub[size_t(i)].get() : nullptr; }
    const CmdBtnData& GetSlotData(int k) const { return m_mainData[k]; }
    const CmdBtnData& GetSubData(int i) const { return m_subData[size_t(i)]; }
    // The horizontal offset sub-panel button i is drawn at now.
    int SubOffset(int i) const;
    const std::vector<SClock>& GetDrawnClocks() const { return m_clocks; }
    int GetDrawnPanelFrame() const { return m_panelFrame; }

private:
    void build();
    CButtonSpr* makeButton(int id, int frame, int pressedFrame);
    const SCommandEventTemplate* eventAt(int index) const;
    int indexOf(const SCommandEventTemplate* tmpl) const;
    EntityList* selection() const;
    // The smallest cooldown of the command over the selection from start;
    // -1 for an empty selection or one above 100.
    int selectionCooldown(int command, const EntityList* list, int start) const;
    void refreshButton(const SCommandEventTemplate* tmpl, CmdBtnData& data, CButtonSpr& button);
    void updateButtonCooldown(CmdBtnData& data, CButtonSpr& button);
    void stackReady(const SCommandEventTemplate& tmpl, CButtonSpr& button, int cooldown);
    void execute(const SCommandEventTemplate* tmpl, unsigned flags);
    void layOutSubPanel(int k, int n);
    void closeSubPanel();
    bool playingBack() const;
    void drawClock(const CButtonSpr& button, int cooldown);

    Game& m_game;
    SSetup m_setup;
    CSprite* m_sheet = nullptr;
    std::unique_ptr<CSpriteInstance> m_instance;
    std::unique_ptr<CButtonSpr> m_main[SLOTS];
    std::vector<std::unique_ptr<CButtonSpr>> m_sub;
    int m_subCount = 0;
    int m_timer = 0;
    int m_state = STATE_CLOSED;
    int m_openedBy = -1;
    CmdBtnData m_mainData[SLOTS];
    std::vector<CmdBtnData> m_subData;
    InterfaceEventManager m_events;
    bool m_enabled = true;
    quarn::video::IVideoDriver* m_driver = nullptr;
    std::vector<SClock> m_clocks;
    int m_panelFrame = -1;
    std::vector<int> m_refreshedIds;
    bool m_refreshed = false;
};
