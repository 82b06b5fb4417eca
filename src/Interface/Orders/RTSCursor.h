#pragma once

#include "Gameplay/Core/Entities/ManagedPtr.h"
#include "Gameplay/Core/Seams/IRTSCursor.h"
#include "Interface/Orders/TrainingQueueManager.h"

#include "quarn/core/vector3d.h"

#include <functional>
#include <vector>

class Entity;
class Game;

// The local player's command cursor: which kind of input the match's
// pending command waits for (a ground point, a unit, a building's place, a
// target area, or a choice in a chooser), the presses that fill the
// pending command's parameters, and the placement ghost that follows the
// camera target, snaps to the grid and onto nearby resources and tests its
// footprint. Every order leaves through the pending command and the
// commander; the cursor never writes the match. Main thread.
class RTSCursor : public IRTSCursor {
public:
    // The cursor records' order in the data.
    enum E_MODE {
        MODE_NONE = 0,
        MODE_DEFAULT,
        MODE_PLACE_BUILDING,
        MODE_RALLY_POINT,
        MODE_CHOOSE_UNIT_TYPE,
        MODE_CHOOSE_BUILDING_TYPE,
        MODE_REPAIR,
        MODE_SELECT_TARGET_AREA,
        MODE_CHOOSE_RESEARCH,
        MODE_BUILD_REFINERY,
        MODE_INFO,
        MODE_COUNT
    };
    // Item buttons a chooser page has; two pages at most.
    enum { ITEMS_PER_PAGE = 4, PAGE_COUNT = 2 };
    // Tiles the footprint test can hold.
    enum { MAX_FOOTPRINT_TILES = 36 };
    // The alerts of the local controller.
    enum { ALERT_NO_RESOURCES = 0, ALERT_NO_BUILD = 1 };

    // What the cursor reaches of the program: a sound by label, the local
    // controller's race alert, and the camera target (false without one).
    struct SHooks {
        std::function<void(const char* label)> playSound;
        std::function<void(int alert)> playAlert;
        std::function<bool(quarn::core::vector3df& target)> cameraTarget;
    };

    RTSCursor(Game& game, SHooks hooks);
    ~RTSCursor() override;
    RTSCursor(const RTSCursor&) = delete;
    RTSCursor& operator=(const RTSCursor&) = delete;
    // The match's cursor, null when none exists.
    static RTSCursor* Current();

    // IRTSCursor.
    void Reset() override;
    void Reload() override {}
    void ReenterMode() override { SetCursorMode(m_mode); }

    // Without a pending command that lists entities the mode is "Default".
    void SetCursorMode(int mode);
    void PushCursorMode(int mode);
    void PopCursorMode();
    int GetMode() const { return m_mode; }
    // The mode's record name ("Default", "PlaceBuilding", ...).
    static const char* GetModeName(int mode);
    bool IsFullScreen() const;
    bool IsSelectTargetAreaCursor() const {
        return m_mode == MODE_PLACE_BUILDING || m_mode == MODE_SELECT_TARGET_AREA;
    }

    // One logic tick: the presses since the last one, then the ghost's
    // confirm and cancel.
    void UpdateGameLogic();
    // The chooser item naming the template (building or unit), the close,
    // confirm and cancel buttons: handled at the next tick.
    void PressItem(int templateId);
    // Item button i of the current page (ignored while disabled) and page
    // button 0 or 1: handled at the next tick.
    void PressItemButton(int button);
    void PressPage(int page) { m_pressedPage = page; }
    void PressClose() { m_closePressed = true; }
    void PressConfirm() { m_confirmPressed = true; }
    void PressCancel() { m_cancelPressed = true; }
    bool IsConfirmEnabled() const { return m_confirmEnabled; }

    // The chooser: one entry a slot, the unit or building template or the
    // research id, -1 an empty slot (a unit or building list keeps its
    // holes; a research list has none).
    const std::vector<int>& GetItems() const { return m_items; }
    int GetPageStart() const { return m_pageStart; }
    bool ArePageButtonsEnabled() const { return m_items.size() > size_t(ITEMS_PER_PAGE); }
    bool IsItemButtonEnabled(int button) const;
    // The chooser's availability test of a research for the listed
    // entities (an EntityList): disabled once every one has completed it.
    static bool IsButtonDisabled(int researchId, int jobType, void* entities);

    // Placement.
    void SetCursorMode_PlaceBuilding(int templateId);
    void SetPosition(const quarn::core::vector3df& position);
    // The camera moved: the ghost follows at the next Update2.
    void MarkDirty();
    // Each frame: recomputes the ghost when dirty, retests the footprint.
    void Update2();
    // False when the footprint is blocked; otherwise the order is given
    // (or dropped for want of a builder) and true.
    bool PlaceBuilding();
    void GetRect(int& x1, int& x2, int& y1, int& y2) const;
    const std::vector<int>& GetCollisionTable() const { return m_collisions; }
    bool IsPlacementValid() const { return m_valid; }
    const quarn::core::vector3df& GetGhost() const { return m_ghost; }
    int GetPlacingTemplate() const { return m_placing; }
    // The placement grid shows the footprint.
    bool ShowsFootprint() const { return m_mode == MODE_PLACE_BUILDING && !m_collisions.empty(); }

    TrainingQueueManager& Queue() { return m_queue; }

private:
    void playConfirm();
    void playError(bool shortage);
    void play(const char* label);
    bool queuesFull(int jobType) const;
    void handlePresses();
    void handleTargetArea();
    void computeGhost();
    bool testFootprint();
    bool isPanel(int mode) const;
    void buildItems(int mode);
    void handleResearchPresses();

    Game& m_game;
    SHooks m_hooks;
    int m_mode = MODE_NONE;
    int m_pushedMode = MODE_DEFAULT;
    int m_pushedPage = 0;
    std::vector<int> m_items;
    int m_pageStart = 0;
    int m_pressedPage = -1;
    std::vector<int> m_pressedItems;
    bool m_closePressed = false;
    bool m_confirmPressed = false;
    bool m_cancelPressed = false;
    bool m_confirmEnabled = false;
    ManagedPtr<Entity> m_producer;
    TrainingQueueManager m_queue;

    int m_placing = 0;
    quarn::core::vector3df m_raw;
    quarn::core::vector3df m_ghost;
    int m_halfSide = 0;
    int m_rect[4] = {0, 0, -1, -1}; // x1, y1, x2, y2
    std::vector<int> m_collisions;
    bool m_valid = false;
    bool m_dirty = false;
};
