#pragma once

#include "Gameplay/Core/Entities/ManagedPtr.h"
#include "Gameplay/Core/Seams/IRTSCursor.h"
#include "Interface/Orders/TrainingQueueManager.h"

#include "quarn/core/SColor.h"
#include "quarn/core/rect.h"
#include "quarn/core/vector3d.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CButtonSpr;
class CSprite;
class CSpriteInstance;
class Entity;
class Game;
class TouchScreenBase;
struct BoolWithReason;
struct ResearchProps;

namespace quarn {
namespace video {
class IVideoDriver;
}
} // namespace quarn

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
        // The level's bottom hint (a string id) in the pointing modes.
        std::function<void(int textId)> drawBottomString;
        // Where texts come from and go; by default the widgets' string
        // packs and the game fonts.
        std::function<const char*(int textId)> text;
        std::function<void(quarn::u32 font, const char* text, int x, int y, quarn::u32 flags)> drawText;
        // A world point on the screen through the match's camera; false
        // when it cannot be projected.
        std::function<bool(const quarn::core::vector3df& point, int& x, int& y)> project;
        // The level's interface mask and controls, which an open panel
        // switches off: the mask its widgets show now, the whole interface
        // on or off, some of its bits on or off, and the battlefield's
        // touch controls on or off. Without them the panel leaves the
        // interface as it is.
        std::function<int()> interfaceState;
        std::function<void(bool on)> enableInterface;
        std::function<void(bool on, int bits)> enablePartialInterface;
        std::function<void(bool on)> enableControls;
    };
    // What stays of the interface while a panel is open, besides the menu
    // and skip buttons: the resources panel.
    enum { PANEL_INTERFACE = 1 << 2 };

    static constexpr const char* INTERFACE_SPRITE = "rts_interface.bsprite";
    // Frames of the interface sheet the panel is made of.
    enum {
        FRAME_CLOSE = 38, FRAME_CLOSE_PRESSED = 36, FRAME_CLOSE_STACK = 39, FRAME_CLOSE_STACK_PRESSED = 37,
        FRAME_PANEL = 40, FRAME_PAGE_1 = 41, FRAME_PAGE_2 = 42, FRAME_PAGE_1_PRESSED = 43, FRAME_PAGE_2_PRESSED = 44,
        FRAME_PANEL_NO_TABS = 45, FRAME_ITEM = 46, FRAME_ITEM_PRESSED = 50, FRAME_ITEM_UNAVAILABLE = 54,
        FRAME_CONFIRM = 106, FRAME_CONFIRM_PRESSED = 107, FRAME_CANCEL = 108, FRAME_CANCEL_PRESSED = 109,
        FRAME_CONFIRM_STACK = 110, FRAME_CONFIRM_STACK_PRESSED = 111, FRAME_CANCEL_STACK = 112,
        FRAME_CANCEL_STACK_PRESSED = 113, FRAME_FOOTPRINT = 113, FRAME_CLOCK = 333, FRAME_TRAITS = 337,
        FRAME_COST = 338, FRAME_INFO = 345, FRAME_INFO_PRESSED = 349, FRAME_TAB_HEAD = 353, FRAME_TAB_BODY = 354,
        FRAME_KNOB = 355, FRAME_BACK = 357, FRAME_BACK_PRESSED = 358, FRAME_BACK_STACK = 359,
        FRAME_BACK_STACK_PRESSED = 360
    };
    // String ids (pack << 10 | index): the page tabs, the bottom hint, the
    // reasons of an unavailable item and the information tab's texts.
    enum { PACK_MAIN = 2, PACK_INTERFACE = 4 };
    enum {
        TEXT_PAGE_1 = PACK_MAIN << 10 | 115, TEXT_PAGE_2 = PACK_MAIN << 10 | 116, TEXT_BOTTOM_HINT = 2204,
        TEXT_NEEDS = PACK_INTERFACE << 10 | 675, TEXT_LIMIT = PACK_INTERFACE << 10 | 676,
        TEXT_UNAVAILABLE = PACK_INTERFACE << 10 | 677, TEXT_RUNNING = PACK_INTERFACE << 10 | 678,
        TEXT_BLOCKED = PACK_INTERFACE << 10 | 679, TEXT_ALL_LEVELS = PACK_INTERFACE << 10 | 680,
        TEXT_REQUIRES = PACK_INTERFACE << 10 | 681, TEXT_HIT_POINTS = PACK_MAIN << 10 | 143,
        TEXT_WEAPON = PACK_MAIN << 10 | 144, TEXT_PRODUCES = PACK_MAIN << 10 | 145
    };
    // Font codes of the panel's texts.
    static constexpr quarn::u32 FONT_CAPTION = 0, FONT_DIM = 0x0855A49C, FONT_SHORT = 0x08FF4444,
                                FONT_TAB = 0x1000000, FONT_REASON = 0x1000001, FONT_TITLE = 0x0D7BF3FF,
                                FONT_STATS = 0x4000000, FONT_PARAGRAPH = 0x5000000;
    // Bits of an item's shortage mask.
    enum { SHORT_ENERGY = 1, SHORT_MINERALS = 2, SHORT_SUPPLY = 4 };

    // The cost of one shown item and what the local player lacks of it.
    struct EconomyInfo {
        int minerals = 0, energy = 0, supply = 0, spare = 0;
        int shortage = 0;
    };
    // What a chooser item shows: its id (template or research), icon
    // frame on the unit-icon sheet, title text and trait badges.
    struct SItem {
        int id = -1;
        int iconFrame = -1;
        int titleText = -1;
        int traits[4] = {0, 0, 0, 0};
        const ResearchProps* research = nullptr;
    };
    // One paragraph of the information tab and its inline pictures.
    struct InfoParagraphGfx {
        CSprite* sprite = nullptr;
        int frame = 0;
    };
    struct InfoParagraph {
        std::string text;
        int height = 0;
        std::vector<InfoParagraphGfx> graphics;
    };

    RTSCursor(Game& game, SHooks hooks);
    // The hooks, for a program that fills some of them after the cursor is made.
    SHooks& EditHooks() { return m_hooks; }
    ~RTSCursor() override;
    RTSCursor(const RTSCursor&) = delete;
    RTSCursor& operator=(const RTSCursor&) = delete;
    // The match's cursor, null when none exists.
    static RTSCursor* Current();

    // IRTSCursor.
    void Reset() override;
    // Takes the interface sheet and the local race's unit icons from the
    // sprite manager (loading them when they are not), and makes the
    // panel's widgets on them.
    void Reload() override;
    void ReenterMode() override { SetCursorMode(m_mode); }
    // Lets go of the unit-icon sheet it holds and unloads it from the
    // sprite manager (the match ends, or the local race changes).
    void UnloadUnitIcons();
    // Whether the unit-icon sheet it holds is the one under the name.
    bool HoldsUnitIcons(const char* name) const;
    int GetSavedInterfaceState() const override { return m_savedInterface; }
    // The interface comes back with the saved mask and the controls are on
    // again; while a panel is open the mask waits for the panel to close.
    void RestoreSavedInterface(int state) override;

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
    // Puts the confirm and cancel buttons either side of the ghost on the
    // screen, just outside its projected footprint; only in the two ghost
    // modes. Each frame from the level's render pass, and when the ghost moves.
    void UpdateButtons();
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

    // Drawing. The sheets are the interface sheet and the local race's
    // unit icons (not owned); without an interface sheet the cursor has no
    // widgets and draws nothing. The program's cursor takes both from the
    // sprite manager.
    void SetSheets(CSprite* interfaceSheet, CSprite* unitIcons);
    void SetVideoDriver(quarn::video::IVideoDriver* driver) {
        m_driver = driver;
        useForClock(m_sheet != nullptr);
    }
    void SetHidden(bool hidden);
    bool IsHidden() const { return m_hidden; }
    // Once a frame from the level's 2D pass; the low byte is the panel's alpha.
    void Draw(int alpha);
    void EnableBuildButtons();
    void DrawCost(const EconomyInfo& cost, int frame, bool available);
    void DrawTraits(const SItem* item, int frame, int variant);
    void DrawReason(const BoolWithReason& reason, int frame);
    // A progress bar over a button's rectangle, fraction 0 to 1, shaped by
    // the interface sheet's clock frame. The command cursor, the training
    // queue and the command-button panel all draw their clocks through it.
    static void DrawButtonClock(const quarn::core::rect<short>& area, float fraction);
    // The same with a given sheet and driver (either null: the cursor's,
    // then the sprite manager's sheet and the application's driver).
    static void DrawButtonClock(const quarn::core::rect<short>& area, float fraction, CSprite* sheet,
                                quarn::video::IVideoDriver* driver);
    static quarn::video::SColor GetButtonClockColor();
    // A text of the string packs with its first %d, %i, %u or %s replaced
    // by value ("%%" is a percent sign, other conversions stay as text);
    // never a printf format, at most 511 bytes.
    static std::string FormatText(const char* pattern, const std::string& value);
    // Why an item of the chooser is unavailable this frame (type 0: it is not).
    BoolWithReason ItemAvailability(const SItem& item) const;
    const EconomyInfo& GetEconomy(int button) const { return m_economy[button & 3]; }
    const SItem* GetItem(int button) const;
    // The panel's buttons, null without widgets.
    CButtonSpr* GetItemButton(int button) const;
    CButtonSpr* GetInfoButton(int button) const;
    CButtonSpr* GetConfirmButton() const { return m_confirm.get(); }
    CButtonSpr* GetCancelButton() const { return m_cancel.get(); }
    CButtonSpr* GetCloseButton() const { return m_close.get(); }

    // The information tab.
    void RefreshInfoData();
    void CreateInfoData();
    void DecodeSpecialString(const char* text);
    void ClearInfoData();
    void DrawInfoTab(int alpha);
    // The vertical drag of the tab's scroll area, in pixels.
    void ScrollInfo(int dy);
    const std::vector<InfoParagraph>& GetInfoParagraphs() const { return m_paragraphs; }
    int GetInfoContentHeight() const { return m_contentHeight; }
    int GetInfoScroll() const { return m_scroll; }
    int GetInfoIconFrame() const { return m_infoIcon; }
    int GetInfoTitle() const { return m_infoTitle; }
    bool IsInfoScrollable() const { return m_scrollEnabled; }
    void PressInfoButton(int button) { m_pressedInfo = button; }
    void PressBack() { m_backPressed = true; }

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
    // A panel opening puts the interface away, its closing brings it back.
    void switchInterface(bool panelOpens);
    bool isMenuLevel() const;
    void buildItems(int mode);
    void handleResearchPresses();
    void createWidgets();
    // The progress bars of the queue and the command buttons use this cursor's sheet and driver.
    void useForClock(bool use);
    void disableWidgets();
    void pollWidgets();
    void refreshEconomy();
    void drawItem(int i, int alpha);
    void drawText(quarn::u32 font, const char* text, int x, int y, quarn::u32 flags);
    const char* text(int id) const;
    int captionText(const SItem& item) const;
    int completedLevel(int researchId) const;
    void createInfoUnit();
    void createInfoUpgrade();
    void createRequiresString();
    void createTrainingString();
    void decodeDescription(int title);
    void addParagraph(const std::string& line, std::vector<InfoParagraphGfx> graphics);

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
    std::vector<SItem> m_itemViews;
    EconomyInfo m_economy[ITEMS_PER_PAGE];
    bool m_hidden = false;
    // The interface mask put away while a panel is open, else 0.
    int m_savedInterface = 0;

    // Widgets.
    CSprite* m_sheet = nullptr;
    CSprite* m_icons = nullptr;
    quarn::video::IVideoDriver* m_driver = nullptr;
    std::unique_ptr<CSpriteInstance> m_instance;
    std::unique_ptr<CButtonSpr> m_close, m_confirm, m_cancel, m_back;
    std::unique_ptr<CButtonSpr> m_itemButtons[ITEMS_PER_PAGE];
    std::unique_ptr<CButtonSpr> m_infoButtons[ITEMS_PER_PAGE];
    std::unique_ptr<CButtonSpr> m_pageButtons[PAGE_COUNT];
    std::unique_ptr<TouchScreenBase> m_blocker;

    // The information tab.
    SItem m_infoItem;
    bool m_infoIsUnit = true;
    int m_pressedInfo = -1;
    bool m_backPressed = false;
    std::vector<InfoParagraph> m_paragraphs;
    int m_contentHeight = 0;
    int m_visibleHeight = 0;
    int m_scroll = 0;
    int m_textX = 0;
    int m_textWidth = 0;
    int m_infoIcon = -1;
    int m_infoTitle = -1;
    std::string m_statsText;
    std::string m_headerText;
    bool m_scrollEnabled = false;
    quarn::core::rect<short> m_scrollArea;

    int m_placing = 0;
    quarn::core::vector3df m_raw;
    quarn::core::vector3df m_ghost;
    int m_halfSide = 0;
    int m_rect[4] = {0, 0, -1, -1}; // x1, y1, x2, y2
    std::vector<int> m_collisions;
    bool m_valid = false;
    bool m_dirty = false;
};
