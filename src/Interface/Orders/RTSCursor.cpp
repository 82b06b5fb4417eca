/*
 * Runs the modal cursor with which the player picks units, buildings or research from a panel,
 * places a building or aims at an area. SetCursorMode tears down the old mode and builds the new
 * one around the game's pending command. UpdateGameLogic turns button presses into latched flags
 * and ids, and these into mode changes or into parameters written to the pending command before it
 * is executed. SetPosition and Update2 keep the ghost, its tile rectangle and m_valid current, and
 * m_valid decides whether a confirm may place the building.
 */
#include "Interface/Orders/RTSCursor.h"

#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Actions/ActionTrainingResearch.h"
#include "Gameplay/Core/Actions/EntityResearch.h"
#include "Gameplay/Core/Database/ResearchProps.h"
#include "Gameplay/Core/Database/TrainingBuildProps.h"
#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Commands/CommandParamType.h"
#include "Gameplay/Core/Database/CCommandTables.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/PlainProps.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Match/IMatchHost.h"
#include "Gameplay/Core/Players/BoolWithReason.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Seams/ICommandButtonsManager.h"
#include "Gameplay/Core/Terrain/Terrain.h"
#include "Interface/Selection/CLevelSelection.h"
#include "Interface/Selection/SelectionManager.h"
#include "Interface/CSprite.h"
#include "Interface/CSpriteInstance.h"
#include "Interface/CSpriteManager.h"
#include "Interface/Widgets/CButtonSpr.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using quarn::core::vector3df;

namespace {

// The cursor constructed last. A destructor clears it only when it still points at the dying
// cursor, so a newer one that has taken over stays current.
RTSCursor* s_current = nullptr;

// GetModeName indexes this by mode number, so the entries must keep the order of the modes.
const char* const MODE_NAMES[RTSCursor::MODE_COUNT] = {
    "",          "Default",          "PlaceBuilding",  "RallyPoint",     "ChooseUnitType", "ChooseBuildingType",
    "Repair",    "SelectTargetArea", "ChooseResearch", "BuildRefinery",  "Info"};

// How near a resource pulls the ghost of a building that works it.
const float MINERAL_SNAP_RANGE = 700.f;
const float ENERGY_SNAP_RANGE = 600.f;
// Footprint size (tiles) to half side (world units).
const float FOOTPRINT_TO_HALF = 100.f;
// An energy source faces one of four ways; its building sits a tile over.
const float NEXUS_SHIFT = 200.f;
// The area marker floats above the ground.
const float AREA_MARKER_LIFT = 200.f;

// An entity without properties or without a type name matches nothing; name itself must not be
// null.
bool NameIs(const Entity& e, const char* name) {
    return e.m_props && e.m_props->typeName && std::strcmp(e.m_props->typeName, name) == 0;
}

EntityList* CurrentSelection() {
    SelectionManager* manager = CLevelSelection::Manager();
    return manager ? manager->GetCurrentSelection() : nullptr;
}

// Touch priorities: the panel swallows what its buttons leave.
const int PANEL_PRIORITY = 5, BUTTON_PRIORITY = 6, INFO_PRIORITY = 7;
// The close button's touch area grows to this side length.
const int CLOSE_TOUCH_SIDE = 80;

// Takes every touch on the open panel that none of its buttons takes, so
// that neither the battlefield nor the gesture layer below hears it.
class CPanelBlocker : public TouchScreenBase {
public:
    // The rectangle starts outside the screen. SetCursorMode widens it to the whole screen and
    // registers the blocker when a panel opens, and undoes both on the next mode change.
    CPanelBlocker() : TouchScreenBase(PANEL_PRIORITY) { m_rect = quarn::core::rect<short>(-1, -1, -1, -1); }
    void touchBegan(const quarn::core::position2d<short>& at, quarn::s32) override { m_lastY = at.Y; }
    // A vertical drag scrolls the information tab.
    void touchMoved(const quarn::core::position2d<short>& at, quarn::s32) override {
        // A negative m_lastY means that no touch has begun, so such a move only sets the starting
        // point. A move from Y 100 to Y 120 reports 20.
        if (onDrag && m_lastY >= 0)
            onDrag(at.Y - m_lastY);
        m_lastY = at.Y;
    }
    void touchEnded(const quarn::core::position2d<short>&, quarn::s32) override { m_lastY = -1; }
    void touchCancelled(const quarn::core::position2d<short>&, quarn::s32) override { m_lastY = -1; }
    std::function<void(int)> onDrag;

private:
    int m_lastY = -1;
};

// The trait values of a production entry (its record's words 6 to 9) and
// of a research record (bytes 24 to 39, little-endian).
void EntryTraits(const TrainingBuildProps& entry, int traits[4]) {
    for (int k = 0; k < 4; ++k)
        traits[k] = entry.words[6 + k];
}
void ResearchTraits(const ResearchProps& research, int traits[4]) {
    for (int k = 0; k < 4; ++k) {
        const uint8_t* b = research.record + 24 + 4 * k;
        // Built byte by byte, so the result depends neither on the host's byte order nor on
        // alignment. The casts to uint32_t keep the shift of a high top byte well defined: 01 02
        // 00 00 gives 513, and FF FF FF FF gives -1.
        traits[k] = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    }
}

// Buttons start disabled; the mode code enables those that its mode offers.
std::unique_ptr<CButtonSpr> MakeButton(CSpriteInstance* instance, int frame, int pressed, int priority, int sound) {
    std::unique_ptr<CButtonSpr> button(
        new CButtonSpr(frame, instance, frame, pressed, -1, CButton::TYPE_MENU, 17, 0, 0));
    button->m_priority = priority;
    button->SetPressSound(sound);
    button->SetEnabled(false);
    return button;
}

std::unique_ptr<CButtonSpr> MakeButtonAt(CSprite* sheet, int x, int y, int frame, int pressed, int sound) {
    std::unique_ptr<CButtonSpr> button(new CButtonSpr(x, y, sheet, frame, pressed, -1, CButton::TYPE_MENU, 17, 0, 0));
    button->m_priority = BUTTON_PRIORITY;
    button->SetPressSound(sound);
    button->SetEnabled(false);
    return button;
}

// SetEnabled is called only on a real change. A null button is ignored, which lets the mode code
// run unchanged while there is no interface sheet and so no widgets.
void Enable(CButtonSpr* button, bool on) {
    if (button && button->IsEnabled() != on)
        button->SetEnabled(on);
}

// Reads one completed press of an enabled button.
bool Take(CButtonSpr* button) {
    // A disabled button is not even updated here, so a mode reads presses only from the buttons it
    // offers.
    if (!button || !button->IsEnabled())
        return false;
    button->Update();
    return button->Pressed();
}

} // namespace

// No widgets exist until SetSheets supplies an interface sheet. The text drawer captures this, so
// the cursor must stay at its address for as long as m_queue can draw.
RTSCursor::RTSCursor(Game& game, SHooks hooks)
    : m_game(game), m_hooks(std::move(hooks)), m_queue(ActionTrainingResearch::JOB_BOTH) {
    s_current = this;
    m_scrollArea = quarn::core::rect<short>(0, 0, 0, 0);
    m_queue.SetTextDrawer(
        [this](quarn::u32 font, const char* text, int x, int y, quarn::u32 flags) { drawText(font, text, x, y, flags); });
}

// The blocker is registered by raw pointer, so it has to leave the touch listeners before its
// owner frees it.
RTSCursor::~RTSCursor() {
    UnloadUnitIcons();
    if (m_blocker)
        TouchScreenBase::UnRegisterForEvents(m_blocker.get());
    disableWidgets();
    useForClock(false);
    if (s_current == this)
        s_current = nullptr;
}

// The icon sheet is passed on every time, but the widgets are rebuilt only when the interface
// sheet changes. The old ones are shut down while m_sheet still names their sheet. New buttons
// come up disabled and wait for the mode code. A null sheet leaves the cursor without widgets.
void RTSCursor::SetSheets(CSprite* interfaceSheet, CSprite* unitIcons) {
    m_icons = unitIcons;
    m_queue.SetSheets(interfaceSheet, unitIcons);
    if (interfaceSheet == m_sheet)
        return;
    disableWidgets();
    useForClock(false);
    m_sheet = interfaceSheet;
    createWidgets();
    useForClock(m_sheet != nullptr);
}

bool RTSCursor::isMenuLevel() const { return m_game.m_level && m_game.m_level->IsMenuLevel(); }

bool RTSCursor::HoldsUnitIcons(const char* name) const {
    const CSpriteManager* sprites = CSpriteManager::Singleton;
    const char* held = m_icons && sprites ? sprites->GetSpriteName(m_icons) : nullptr;
    return held && name && std::strcmp(held, name) == 0;
}

// The name is copied first, and both the cursor and the queue let go of the sheet before it is
// unloaded, so neither is left pointing at a sheet that is gone.
void RTSCursor::UnloadUnitIcons() {
    CSpriteManager* sprites = CSpriteManager::Singleton;
    if (!m_icons)
        return;
    const char* held = sprites ? sprites->GetSpriteName(m_icons) : nullptr;
    const std::string name = held ? held : "";
    m_icons = nullptr;
    m_queue.SetSheets(m_sheet, nullptr);
    // A name can only have come from the manager, so sprites is not null here.
    if (!name.empty())
        sprites->UnloadSprite(name.c_str());
}

void RTSCursor::Reload() {
    CSpriteManager* sprites = CSpriteManager::Singleton;
    // The menus' background level shows no panels: its cursor has no widgets.
    if (!sprites || isMenuLevel())
        return;
    UnloadUnitIcons();
    // Icons that fail to load just leave a null sheet, while a missing interface sheet is logged,
    // because without it createWidgets builds nothing.
    const char* iconsName = m_game.GetIconsUnitsSpriteName();
    CSprite* icons = nullptr;
    if (iconsName && sprites->LoadSprite(iconsName, false) == CSpriteManager::ER_LOADED)
        icons = sprites->GetSprite(iconsName);
    CSprite* sheet = nullptr;
    if (sprites->LoadSprite(INTERFACE_SPRITE, false) == CSpriteManager::ER_LOADED)
        sheet = sprites->GetSprite(INTERFACE_SPRITE);
    else
        CGameLog::error("command cursor: no \"%s\": the panels cannot be shown", INTERFACE_SPRITE);
    SetSheets(sheet, icons);
}

void RTSCursor::createWidgets() {
    m_close.reset();
    m_confirm.reset();
    m_cancel.reset();
    m_back.reset();
    for (auto& b : m_itemButtons)
        b.reset();
    for (auto& b : m_infoButtons)
        b.reset();
    for (auto& b : m_pageButtons)
        b.reset();
    // Released after the buttons, since most of them were built on a pointer to this instance.
    m_instance.reset();
    if (!m_sheet)
        return;
    m_instance.reset(new CSpriteInstance(0, 0, m_sheet));
    CSpriteInstance* at = m_instance.get();
    m_close = MakeButton(at, FRAME_CLOSE, FRAME_CLOSE_PRESSED, BUTTON_PRIORITY, EBS_BACK);
    m_close->StackSprite(m_sheet, FRAME_CLOSE_STACK, FRAME_CLOSE_STACK_PRESSED);
    // The close button is small: its touch area is widened to a finger's.
    quarn::core::rect<short> area = m_close->GetRect();
    const bool large = CSprite::GetScreenWidth() > 719 || CSprite::GetScreenHeight() > 719;
    // Half of what each side lacks to 80 is added at both ends: a 40 x 30 button gets margins of
    // 20 and 25 and becomes 80 x 80. On a large screen the margins double, which makes it 120 x
    // 130. A side longer than 80 gives a negative margin and shrinks.
    int mx = (CLOSE_TOUCH_SIDE - area.getWidth()) / 2, my = (CLOSE_TOUCH_SIDE - area.getHeight()) / 2;
    if (large)
        mx *= 2, my *= 2;
    area.UpperLeftCorner.X = short(area.UpperLeftCorner.X - mx);
    area.LowerRightCorner.X = short(area.LowerRightCorner.X + mx);
    area.UpperLeftCorner.Y = short(area.UpperLeftCorner.Y - my);
    area.LowerRightCorner.Y = short(area.LowerRightCorner.Y + my);
    m_close->setRect(area);
    // Frames are numbered consecutively by slot, so button i takes the base frame plus i, and the
    // sheet must keep them in that order.
    for (int i = 0; i < ITEMS_PER_PAGE; ++i) {
        m_itemButtons[i] = MakeButton(at, FRAME_ITEM + i, FRAME_ITEM_PRESSED + i, BUTTON_PRIORITY, EBS_CONFIRM);
        m_infoButtons[i] = MakeButton(at, FRAME_INFO + i, FRAME_INFO_PRESSED + i, INFO_PRIORITY, EBS_CONFIRM);
    }
    // The cursor plays the tab sound itself when a page changes.
    m_pageButtons[0] = MakeButton(at, FRAME_PAGE_1, FRAME_PAGE_1_PRESSED, BUTTON_PRIORITY, EBS_SILENT);
    m_pageButtons[1] = MakeButton(at, FRAME_PAGE_2, FRAME_PAGE_2_PRESSED, BUTTON_PRIORITY, EBS_SILENT);
    // Confirm and cancel float beside the ghost (UpdateButtons); until
    // they are placed they stand at the bottom middle of the screen.
    const int w = CSprite::GetScreenWidth(), h = CSprite::GetScreenHeight();
    m_confirm = MakeButtonAt(m_sheet, w / 2 + w / 10, h - h / 8, FRAME_CONFIRM, FRAME_CONFIRM_PRESSED, EBS_SILENT);
    m_confirm->StackSprite(m_sheet, FRAME_CONFIRM_STACK, FRAME_CONFIRM_STACK_PRESSED);
    m_cancel = MakeButtonAt(m_sheet, w / 2 - w / 10, h - h / 8, FRAME_CANCEL, FRAME_CANCEL_PRESSED, EBS_BACK);
    m_cancel->StackSprite(m_sheet, FRAME_CANCEL_STACK, FRAME_CANCEL_STACK_PRESSED);
    m_back = MakeButton(at, FRAME_BACK, FRAME_BACK_PRESSED, INFO_PRIORITY, EBS_BACK);
    m_back->StackSprite(m_sheet, FRAME_BACK_STACK, FRAME_BACK_STACK_PRESSED);
    CPanelBlocker* blocker = new CPanelBlocker();
    // A drag scrolls only in the information mode; in the choosers the blocker takes it and
    // nothing moves.
    blocker->onDrag = [this](int dy) {
        if (m_mode == MODE_INFO)
            ScrollInfo(dy);
    };
    m_blocker.reset(blocker);
    // The information tab's layout: the head's modules give the text's
    // column, the head and body the scroll area.
    quarn::core::rect<short> head(0, 0, 0, 0), body(0, 0, 0, 0);
    at->GetFrameRect(head, FRAME_TAB_HEAD, 0);
    at->GetFrameRect(body, FRAME_TAB_BODY, 0);
    m_scrollArea = quarn::core::rect<short>(head.UpperLeftCorner.X, head.LowerRightCorner.Y, body.LowerRightCorner.X,
                                            body.LowerRightCorner.Y);
    // With the head ending at Y 100 and the body at Y 400, 300 pixels of text are visible. The
    // lower bound of 0 covers a body that ends above the head's lower edge.
    m_visibleHeight = std::max(0, body.LowerRightCorner.Y - head.LowerRightCorner.Y);
    int x1 = 0, x2 = 0;
    // The text column runs from the head's module 1 to its module 2. Unless both are found, the
    // earlier column and width stay as they are.
    if (at->GetRectFModuleX(x1, FRAME_TAB_HEAD, 1, 0) && at->GetRectFModuleX(x2, FRAME_TAB_HEAD, 2, 0)) {
        m_textX = x1;
        m_textWidth = std::max(0, x2 - x1);
    }
}

// SetCursorMode calls this before it enables anything, so a new mode starts with no button left
// over from the old one.
void RTSCursor::disableWidgets() {
    for (CButtonSpr* b : {m_close.get(), m_confirm.get(), m_cancel.get(), m_back.get(), m_pageButtons[0].get(),
                          m_pageButtons[1].get()})
        Enable(b, false);
    for (int i = 0; i < ITEMS_PER_PAGE; ++i) {
        Enable(m_itemButtons[i].get(), false);
        Enable(m_infoButtons[i].get(), false);
    }
    m_queue.DisableButtons();
}

// Presses are only latched here and acted on later in UpdateGameLogic. Item presses add up in
// button order, the first information press is kept until it is handled, and of two page presses
// in one pass the second page wins.
void RTSCursor::pollWidgets() {
    if (!m_instance)
        return;
    if (Take(m_close.get()))
        m_closePressed = true;
    for (int i = 0; i < ITEMS_PER_PAGE; ++i) {
        if (Take(m_itemButtons[i].get()))
            PressItemButton(i);
        if (Take(m_infoButtons[i].get()) && m_pressedInfo < 0)
            m_pressedInfo = i;
    }
    if (Take(m_confirm.get()))
        m_confirmPressed = true;
    if (Take(m_cancel.get()))
        m_cancelPressed = true;
    if (Take(m_back.get()))
        m_backPressed = true;
    for (int p = 0; p < PAGE_COUNT; ++p)
        if (Take(m_pageButtons[p].get()))
            m_pressedPage = p;
}

void RTSCursor::SetHidden(bool hidden) {
    m_hidden = hidden;
    for (CButtonSpr* b : {m_close.get(), m_confirm.get(), m_cancel.get(), m_back.get(), m_pageButtons[0].get()})
        if (b)
            b->ResetTouch();
    for (int i = 0; i < ITEMS_PER_PAGE; ++i)
        for (CButtonSpr* b : {m_itemButtons[i].get(), m_infoButtons[i].get()})
            if (b)
                b->ResetTouch();
}

CButtonSpr* RTSCursor::GetItemButton(int button) const {
    return button >= 0 && button < ITEMS_PER_PAGE ? m_itemButtons[button].get() : nullptr;
}

CButtonSpr* RTSCursor::GetInfoButton(int button) const {
    return button >= 0 && button < ITEMS_PER_PAGE ? m_infoButtons[button].get() : nullptr;
}

// The button counts within the page shown, so m_pageStart is added. Gaps and places past the end
// give null. The pointer leads into m_itemViews and dies when SetCursorMode or buildItems clears
// that list; copy the item before changing the mode.
const RTSCursor::SItem* RTSCursor::GetItem(int button) const {
    if (button < 0 || button >= ITEMS_PER_PAGE)
        return nullptr;
    const size_t index = size_t(m_pageStart + button);
    return index < m_itemViews.size() && m_itemViews[index].id >= 0 ? &m_itemViews[index] : nullptr;
}

void RTSCursor::EnableBuildButtons() {
    for (int i = 0; i < ITEMS_PER_PAGE; ++i) {
        const bool on = IsItemButtonEnabled(i);
        Enable(m_itemButtons[i].get(), on);
        Enable(m_infoButtons[i].get(), on);
    }
    const bool pages = ArePageButtonsEnabled();
    for (int p = 0; p < PAGE_COUNT; ++p) {
        CButtonSpr* b = m_pageButtons[p].get();
        Enable(b, pages);
        if (b) {
            // With m_pageStart at 0 the first button is the current one; with any other start it
            // is the second.
            const bool current = (p == 0) == (m_pageStart == 0);
            b->RadioSetActive(current);
            b->SetHighlighted(current);
        }
    }
    // Presses collected before the buttons were set up again are dropped, so that none of them
    // acts on a different page or list.
    m_pressedItems.clear();
}

RTSCursor* RTSCursor::Current() { return s_current; }

const char* RTSCursor::GetModeName(int mode) {
    return mode >= 0 && mode < MODE_COUNT ? MODE_NAMES[mode] : "";
}

// The modes that cover the screen: while one runs the blocker is registered, the close button
// works and the normal interface is switched off.
bool RTSCursor::isPanel(int mode) const {
    return mode == MODE_CHOOSE_UNIT_TYPE || mode == MODE_CHOOSE_BUILDING_TYPE || mode == MODE_CHOOSE_RESEARCH ||
           mode == MODE_INFO;
}

bool RTSCursor::IsFullScreen() const { return isPanel(m_mode); }

// The state is read before the interface is switched off, or there would be nothing left to
// restore. SetCursorMode calls this only when a panel opens or closes, not when a chooser changes
// to the information panel; a second saving there would replace the player's state with the
// panel's own.
void RTSCursor::switchInterface(bool panelOpens) {
    if (m_hooks.enableControls)
        m_hooks.enableControls(!panelOpens);
    if (panelOpens) {
        m_savedInterface = m_hooks.interfaceState ? m_hooks.interfaceState() : 0;
        if (m_hooks.enableInterface)
            m_hooks.enableInterface(false);
        if (m_hooks.enablePartialInterface)
            m_hooks.enablePartialInterface(true, PANEL_INTERFACE);
        return;
    }
    if (m_hooks.enablePartialInterface)
        m_hooks.enablePartialInterface(true, m_savedInterface);
    m_savedInterface = 0;
}

// While a panel is open the given state only replaces the one that its closing will restore.
// Otherwise it is applied at once, and 0 changes nothing.
void RTSCursor::RestoreSavedInterface(int state) {
    if (isPanel(m_mode)) {
        m_savedInterface = state;
        return;
    }
    if (state == 0)
        return;
    if (m_hooks.enablePartialInterface)
        m_hooks.enablePartialInterface(true, state);
    m_savedInterface = 0;
    if (m_hooks.enableControls)
        m_hooks.enableControls(true);
}

void RTSCursor::play(const char* label) {
    if (m_hooks.playSound)
        m_hooks.playSound(label);
}

void RTSCursor::playConfirm() { play("sfx_build_add_unit"); }

// The press handlers pass !full, so a full queue gives the error sound alone, even when resources
// are short as well.
void RTSCursor::playError(bool shortage) {
    play("sfx_menu_error");
    if (shortage && m_hooks.playAlert)
        m_hooks.playAlert(ALERT_NO_RESOURCES);
}

void RTSCursor::Reset() {
    SetCursorMode(MODE_DEFAULT);
    m_raw = vector3df();
    m_placing = 0;
}

void RTSCursor::PushCursorMode(int mode) {
    // Mode and page are noted before SetCursorMode overwrites them. There is room for one level
    // only: a second push before the pop replaces the first.
    m_pushedMode = m_mode;
    m_pushedPage = m_pageStart;
    SetCursorMode(mode);
}

void RTSCursor::PopCursorMode() {
    SetCursorMode(m_pushedMode);
    // SetCursorMode goes back to the first page on a change of mode, so the page can only be
    // restored after it. The buttons are then set up again, because SetCursorMode enabled them for
    // the first page.
    m_pageStart = m_pushedPage;
    m_pushedMode = MODE_DEFAULT;
    EnableBuildButtons();
}

// Passed to the game as a callback, which is why it is static, finds the game through Game::s_game
// and receives the entity list as void*. Without a game or any entity the button counts as
// disabled, while a unit button is otherwise left enabled.
bool RTSCursor::IsButtonDisabled(int researchId, int jobType, void* entities) {
    const EntityList* list = static_cast<const EntityList*>(entities);
    Game* game = Game::s_game;
    if (!list || list->IsEmpty() || !game || !game->m_entityManager)
        return true;
    if (jobType == ActionTrainingResearch::JOB_UNIT)
        return false;
    const CGameDatabase* db = game->GetDatabase();
    const ResearchProps* research = db ? db->Tech().GetResearch(researchId) : nullptr;
    const int maxLevel = research ? research->levelCount : 0;
    // One living entity with something left to research is enough to keep the button. With a top
    // level of 3, entities at levels 3 and 2 leave it enabled, and two at level 3 disable it. Ids
    // that no longer resolve are passed over.
    for (int id : list->GetIds()) {
        const ManagedPtr<Entity> e = game->m_entityManager->FindEntity(id);
        if (!e)
            continue;
        // Asking gives no building a queue it lacks: without one nothing is done.
        const ActionTrainingResearch* queue =
            ActionTrainingResearch::From(e->FindTrainingResearchBehavior(*game, jobType, false));
        const EntityResearch* state = queue ? queue->GetResearch() : nullptr;
        if (!state || state->IsResearchCompleted(researchId) < maxLevel)
            return false;
    }
    return true;
}

// Fills two parallel lists, m_items with ids and m_itemViews with what is shown; an index must
// mean the same item in both. Each row goes to its shownSlot, so the table's own order does not
// matter, and of two rows with one slot the later wins. Without database, producer or properties
// both lists stay empty.
void RTSCursor::buildItems(int mode) {
    m_items.clear();
    m_itemViews.clear();
    const CGameDatabase* db = m_game.GetDatabase();
    const Entity* producer = m_producer.get();
    if (!db || !producer || !producer->m_props)
        return;
    const int producerType = producer->m_props->typeId;
    if (mode == MODE_CHOOSE_RESEARCH) {
        const CTableRow<ResearchProps*> rows = db->Tech().GetResearchProps(producerType);
        m_items.assign(rows.size(), -1);
        m_itemViews.assign(rows.size(), SItem());
        for (const ResearchProps* r : rows)
            if (r && r->shownSlot >= 0 && size_t(r->shownSlot) < rows.size() && r->limit >= 0) {
                m_items[size_t(r->shownSlot)] = r->ownIndex;
                SItem& view = m_itemViews[size_t(r->shownSlot)];
                view.id = r->ownIndex;
                view.iconFrame = r->iconFrame;
                view.titleText = r->nameText;
                view.research = r;
                ResearchTraits(*r, view.traits);
            }
        // Research closes its gaps: items in slots 0 and 2 end up at 0 and 1. Both lists drop the
        // same places and so stay parallel.
        m_items.erase(std::remove(m_items.begin(), m_items.end(), -1), m_items.end());
        m_itemViews.erase(std::remove_if(m_itemViews.begin(), m_itemViews.end(),
                                         [](const SItem& v) { return v.id < 0; }),
                          m_itemViews.end());
        return;
    }
    const CTableRow<TrainingBuildProps*> rows = db->Tech().GetTrainingBuildVector(producerType);
    m_items.assign(rows.size(), -1);
    m_itemViews.assign(rows.size(), SItem());
    for (const TrainingBuildProps* entry : rows)
        if (entry && entry->shownSlot >= 0 && size_t(entry->shownSlot) < rows.size()) {
            m_items[size_t(entry->shownSlot)] = entry->product;
            // The chooser shows the product as the rest of the interface
            // does: its template's icon and name.
            SItem& view = m_itemViews[size_t(entry->shownSlot)];
            view.id = entry->product;
            const UnitProps* product = db->FindTemplate(entry->product);
            view.iconFrame = product ? product->iconFrame : -1;
            view.titleText = product ? product->nameText : -1;
            EntryTraits(*entry, view.traits);
        }
    // Here only the empty end is cut off. Products in slots 0 and 2 keep their places, and slot 1
    // stays as a hole whose button IsItemButtonEnabled refuses.
    while (!m_items.empty() && m_items.back() < 0)
        m_items.pop_back();
    m_itemViews.resize(m_items.size());
}

// Items beyond the last page are refused too, since no page button leads to them.
bool RTSCursor::IsItemButtonEnabled(int button) const {
    if (button < 0 || button >= ITEMS_PER_PAGE)
        return false;
    const size_t index = size_t(m_pageStart + button);
    return index < m_items.size() && index < size_t(ITEMS_PER_PAGE * PAGE_COUNT) && m_items[index] >= 0;
}

// The id is stored rather than the button number, so the press keeps its meaning whatever
// m_pageStart becomes.
void RTSCursor::PressItemButton(int button) {
    if (IsItemButtonEnabled(button))
        m_pressedItems.push_back(m_items[size_t(m_pageStart + button)]);
}

// Even a call with the mode already running rebuilds the lists and buttons, but it keeps the page
// and plays no opening sound. m_mode holds the old mode until near the end, because the page, the
// sound and the interface switch depend on comparing old and new. The mode that results may differ
// from the one asked for, so callers that rely on it must check m_mode.
void RTSCursor::SetCursorMode(int mode) {
    if (isMenuLevel())
        return;
    Command* pending = m_game.m_pendingCommand;
    if (mode <= MODE_NONE || mode >= MODE_COUNT)
        mode = MODE_DEFAULT;
    // Every other mode works on the pending command's entities. This test also guarantees the
    // branches below a non-null pending command.
    if (!pending || pending->Entities().IsEmpty())
        mode = MODE_DEFAULT;
    m_pressedItems.clear();
    m_pressedPage = -1;
    if (mode != m_mode)
        m_pageStart = 0;
    m_items.clear();
    m_itemViews.clear();
    // Presses meant for the old mode must go now, because UpdateGameLogic runs at the end of this
    // method and would act on them in the new one.
    m_closePressed = m_confirmPressed = m_cancelPressed = m_backPressed = false;
    m_pressedInfo = -1;
    m_confirmEnabled = false;
    m_scrollEnabled = false;
    disableWidgets();
    for (EconomyInfo& e : m_economy)
        e = EconomyInfo();
    if (m_blocker) {
        TouchScreenBase::UnRegisterForEvents(m_blocker.get());
        m_blocker->m_rect = quarn::core::rect<short>(-1, -1, -1, -1);
    }
    m_game.m_aoeTargeting = false;
    // The rally-point command's slot stays held while its mode runs.
    if (m_game.m_commandButtons)
        m_game.m_commandButtons->SetCommandButtonEnabled(MODE_RALLY_POINT, mode == MODE_RALLY_POINT);
    m_producer = ManagedPtr<Entity>();
    if (mode == MODE_INFO && pending && m_game.m_entityManager)
        m_producer = pending->Entities().FindEntityAt(*m_game.m_entityManager, 0);
    // Dead entities are removed first, so that entry 0 is a living one from which the range can be
    // measured.
    if (mode == MODE_SELECT_TARGET_AREA && m_game.m_entityManager) {
        pending->Entities().Validate(*m_game.m_entityManager);
        m_producer = pending->Entities().FindEntityAt(*m_game.m_entityManager, 0);
    }
    m_queue.Reset();
    if (mode == MODE_CHOOSE_UNIT_TYPE || mode == MODE_CHOOSE_RESEARCH || mode == MODE_CHOOSE_BUILDING_TYPE) {
        if (mode == MODE_CHOOSE_UNIT_TYPE || mode == MODE_CHOOSE_RESEARCH)
            m_queue.ChangeQueueType(mode == MODE_CHOOSE_RESEARCH ? ActionTrainingResearch::JOB_RESEARCH
                                                                  : ActionTrainingResearch::JOB_UNIT);
        if (mode != m_mode)
            play("sfx_menu_open");
        m_game.RefreshDisabledButtons(mode == MODE_CHOOSE_RESEARCH ? ActionTrainingResearch::JOB_RESEARCH
                                                                    : ActionTrainingResearch::JOB_UNIT,
                                      &RTSCursor::IsButtonDisabled, &pending->Entities());
        // Validating comes before the test for an empty list, which would otherwise count entities
        // that have died.
        if (m_game.m_entityManager)
            pending->Entities().Validate(*m_game.m_entityManager);
        if (pending->Entities().IsEmpty()) {
            // The producers died: the order is dropped.
            m_game.NewPendingCommand(-1, 0);
            mode = MODE_DEFAULT;
        } else if (m_game.m_entityManager) {
            m_producer = pending->Entities().FindEntityAt(*m_game.m_entityManager, 0);
            buildItems(mode);
        }
    }
    if (isPanel(mode)) {
        if (m_blocker) {
            m_blocker->m_rect = quarn::core::rect<short>(0, 0, short(CSprite::GetScreenWidth()),
                                                         short(CSprite::GetScreenHeight()));
            TouchScreenBase::RegisterForEvents(m_blocker.get());
        }
        Enable(m_close.get(), true);
        Enable(m_back.get(), mode == MODE_INFO);
    }
    if (mode != MODE_DEFAULT && mode != MODE_INFO && !m_items.empty())
        EnableBuildButtons();
    if (mode == MODE_PLACE_BUILDING || mode == MODE_SELECT_TARGET_AREA) {
        m_confirmEnabled = true;
        if (m_confirm)
            m_confirm->SetPressSound(mode == MODE_SELECT_TARGET_AREA ? EBS_CONFIRM : EBS_SILENT);
        Enable(m_confirm.get(), true);
        Enable(m_cancel.get(), true);
    }
    // Makes the next Update2 place the marker at the camera's target, even if nothing has moved.
    if (mode == MODE_SELECT_TARGET_AREA)
        m_dirty = true;
    // Has to stand before m_mode is overwritten, as it compares the old mode with the new.
    if (isPanel(mode) != isPanel(m_mode))
        switchInterface(isPanel(mode));
    m_mode = mode;
    RefreshInfoData();
    UpdateGameLogic();
}

void RTSCursor::PressItem(int templateId) { m_pressedItems.push_back(templateId); }

// True when every living entity of the selection has a queue with no room. With a capacity of 5,
// queues of 5 and 4 jobs give false. Units and research count together against the capacity. An
// empty selection is not full, but one whose ids all fail to resolve is.
bool RTSCursor::queuesFull(int jobType) const {
    EntityList* selection = CurrentSelection();
    if (!selection || selection->IsEmpty() || !m_game.m_entityManager)
        return false;
    for (int i = 0; i < selection->Size(); ++i) {
        const ManagedPtr<Entity> e = m_game.m_entityManager->FindEntity(selection->At(i));
        if (!e)
            continue;
        // Looking must not give a building a queue it lacks: an entity
        // without one has room.
        const ActionTrainingResearch* queue =
            ActionTrainingResearch::From(e->FindTrainingResearchBehavior(m_game, jobType, false));
        if (!queue || queue->size(ActionTrainingResearch::JOB_BOTH) < queue->GetQueueCapacity())
            return false;
    }
    return true;
}

void RTSCursor::refreshEconomy() {
    const bool chooser =
        m_mode == MODE_CHOOSE_BUILDING_TYPE || m_mode == MODE_CHOOSE_UNIT_TYPE || m_mode == MODE_CHOOSE_RESEARCH;
    GamePlayer* player = m_game.GetMainPlayer();
    const CGameDatabase* db = m_game.GetDatabase();
    for (int i = 0; i < ITEMS_PER_PAGE; ++i) {
        EconomyInfo& e = m_economy[i];
        e = EconomyInfo();
        const SItem* item = chooser && player && db && IsItemButtonEnabled(i) ? GetItem(i) : nullptr;
        if (!item)
            continue;
        const BuildStatsProps* cost = nullptr;
        if (item->research) {
            // The level reached is also the index of the next level's cost: level 1 reads
            // levelCosts[1]. Clamping keeps the index within 0 to 3, so -1 reads entry 0 and 5
            // reads entry 3.
            const int level = std::min(std::max(player->GetResearchLevel(item->id), 0), 3);
            cost = item->research->levelCosts[level];
        } else if (const UnitProps* props = db->FindTemplate(item->id)) {
            cost = props->buildStats;
        }
        if (!cost)
            continue;
        e.minerals = cost->minerals;
        e.energy = cost->energy;
        e.supply = cost->supply;
        // Despite its name this field carries the build time.
        e.spare = cost->buildTime;
        if (player->CheckResources(*cost))
            continue;
        if (player->energy < cost->energy)
            e.shortage |= SHORT_ENERGY;
        if (player->minerals < cost->minerals)
            e.shortage |= SHORT_MINERALS;
        // Several bits can be set together. Filling the supply exactly is allowed: with 48 used of
        // 50, a cost of 2 passes and a cost of 3 sets the bit.
        if (cost->supply + player->supplyUsed > player->supplyCap)
            e.shortage |= SHORT_SUPPLY;
    }
}

void RTSCursor::handlePresses() {
    if (m_mode == MODE_CHOOSE_RESEARCH) {
        handleResearchPresses();
        return;
    }
    std::vector<int> pressed;
    // The list is taken over before it is worked through, since SetCursorMode clears
    // m_pressedItems and may be called from the loop below. In modes without a chooser the presses
    // are dropped this way.
    pressed.swap(m_pressedItems);
    if (m_mode != MODE_CHOOSE_BUILDING_TYPE && m_mode != MODE_CHOOSE_UNIT_TYPE)
        return;
    GamePlayer* player = m_game.GetMainPlayer();
    const CGameDatabase* db = m_game.GetDatabase();
    if (!player || !db)
        return;
    const bool full = m_mode == MODE_CHOOSE_UNIT_TYPE && queuesFull(ActionTrainingResearch::JOB_UNIT);
    for (int templateId : pressed) {
        const UnitProps* props = db->FindTemplate(templateId);
        if (!props || !player->CanBuildUnit(m_game, templateId).IsOk()) {
            playError(false);
            continue;
        }
        const bool shortage = props->buildStats && !player->CheckResources(*props->buildStats);
        if (shortage || full) {
            playError(!full);
            continue;
        }
        // Fetched on every pass rather than once before the loop, so a command that has gone ends
        // the handling instead of being written to.
        Command* pending = m_game.m_pendingCommand;
        if (!pending)
            return;
        playConfirm();
        if (int32_t* p = pending->IntValue(0))
            *p = templateId;
        if (m_mode == MODE_CHOOSE_BUILDING_TYPE) {
            // Placement replaces the chooser, so the first accepted building ends the loop and any
            // further presses are lost.
            SetCursorMode_PlaceBuilding(templateId);
            return;
        }
        if (int32_t* p = pending->IntValue(1))
            *p = 1;
        m_game.ExecutePendingCommand(false);
    }
}

void RTSCursor::handleResearchPresses() {
    std::vector<int> pressed;
    pressed.swap(m_pressedItems);
    GamePlayer* player = m_game.GetMainPlayer();
    const CGameDatabase* db = m_game.GetDatabase();
    if (pressed.empty() || !player || !db)
        return;
    // Only the first press of a pass counts; the others were taken out of the list above and are
    // dropped.
    const int researchId = pressed.front();
    const ResearchProps* research = db->Tech().GetResearch(researchId);
    if (!research)
        return;
    // The cost of the next level the player would reach; the command
    // itself refuses what may not be researched.
    const int level = std::min(std::max(player->GetResearchLevel(researchId), 0), 3);
    const BuildStatsProps* cost = research->levelCosts[level];
    const bool shortage = cost && !player->CheckResources(*cost);
    const bool full = queuesFull(ActionTrainingResearch::JOB_RESEARCH);
    if (shortage || full) {
        playError(!full);
        return;
    }
    Command* pending = m_game.m_pendingCommand;
    if (!pending)
        return;
    playConfirm();
    if (int32_t* p = pending->IntValue(0))
        *p = researchId;
    // The chooser and the pending command stay for more jobs.
    m_game.ExecutePendingCommand(false);
}

void RTSCursor::UpdateGameLogic() {
    // While hidden, nothing is polled and no latched press is handled; the queue and the costs
    // stand still as well.
    if (m_hidden)
        return;
    pollWidgets();
    // Close counts only in a panel and cancel only while a ghost or marker is up. Both flags are
    // cleared either way, so a press that does not fit the mode is not kept for a later one.
    const bool close = m_closePressed && isPanel(m_mode);
    const bool cancel = m_cancelPressed && IsSelectTargetAreaCursor();
    m_closePressed = m_cancelPressed = false;
    if (m_pressedPage >= 0 && ArePageButtonsEnabled()) {
        const int start = m_pressedPage == 0 ? 0 : int(ITEMS_PER_PAGE);
        // Pressing the button of the page already shown changes nothing and makes no sound.
        if (start != m_pageStart) {
            play("sfx_menu_tab");
            m_pageStart = start;
            m_pressedItems.clear();
            EnableBuildButtons();
        }
    }
    m_pressedPage = -1;
    if (close || cancel) {
        // Close and cancel give up the order itself, whereas the back button below keeps the
        // pending command and returns to the chooser it came from.
        m_game.NewPendingCommand(-1, 0);
        SetCursorMode(MODE_DEFAULT);
        return;
    }
    if (m_backPressed) {
        m_backPressed = false;
        if (m_mode == MODE_INFO) {
            PopCursorMode();
            // PopCursorMode has already run this method for the restored mode through
            // SetCursorMode, so going on would only repeat the work.
            return;
        }
    }
    if (m_pressedInfo >= 0) {
        const SItem* item = GetItem(m_pressedInfo);
        m_pressedInfo = -1;
        if (item && m_mode != MODE_INFO && isPanel(m_mode)) {
            // Item and kind are copied before the push: SetCursorMode clears the list that item
            // points into and changes m_mode.
            m_infoItem = *item;
            m_infoIsUnit = m_mode != MODE_CHOOSE_RESEARCH;
            PushCursorMode(MODE_INFO);
        }
    }
    m_game.m_aoeTargeting = m_mode == MODE_SELECT_TARGET_AREA;
    // A passing mode: it turns into ordinary placement of the "Megamite" template within the same
    // pass, or back into the default mode when there is no such template.
    if (m_mode == MODE_BUILD_REFINERY) {
        const CGameDatabase* db = m_game.GetDatabase();
        const UnitProps* refinery = db ? db->FindTemplateByName("Megamite") : nullptr;
        if (refinery)
            SetCursorMode_PlaceBuilding(refinery->typeId);
        else {
            CGameLog::error("command cursor: no \"Megamite\" template to place");
            SetCursorMode(MODE_DEFAULT);
        }
    }
    if (m_mode == MODE_CHOOSE_RESEARCH || m_mode == MODE_CHOOSE_UNIT_TYPE || m_mode == MODE_INFO)
        m_queue.Update(m_game, CurrentSelection());
    refreshEconomy();
    handlePresses();
    if (m_mode == MODE_PLACE_BUILDING) {
        if (m_confirmPressed) {
            m_confirmPressed = false;
            if (m_valid)
                PlaceBuilding();
            else if (m_hooks.playAlert)
                m_hooks.playAlert(ALERT_NO_BUILD);
        }
    } else if (m_mode == MODE_SELECT_TARGET_AREA) {
        handleTargetArea();
    }
    // A confirm that the mode had no use for, or that was refused, ends with this pass and does
    // not fire later.
    m_confirmPressed = false;
}

void RTSCursor::handleTargetArea() {
    Command* pending = m_game.m_pendingCommand;
    Entity* producer = m_producer.get();
    // Without a living producer or a pending command there is nothing to aim with, so the order is
    // dropped and the cursor returns to its default.
    if (!producer || !pending) {
        m_game.NewPendingCommand(-1, 0);
        Reset();
        m_game.m_aoeTargeting = false;
        return;
    }
    // Measured in space, so the marker's lift counts: 1500 units along level ground come out as
    // about 1513 for a producer standing on it.
    const float d = producer->m_position.getDistanceFrom(m_ghost);
    const char* name = pending->GetName();
    const int32_t* maxRange = pending->IntValue(3);
    const int32_t* minRange = pending->IntValue(4);
    // Chronosphere compares the exact distance, Raze the distance cut to a whole number, with both
    // limits included. At 900.7 with a maximum of 900 the first is refused and the second passes.
    // Other commands may be confirmed at any distance.
    if (name && std::strcmp(name, "Chronosphere") == 0 && maxRange)
        m_confirmEnabled = d <= float(*maxRange);
    else if (name && std::strcmp(name, "Raze") == 0 && maxRange && minRange)
        m_confirmEnabled = *minRange <= int(d) && int(d) <= *maxRange;
    else
        m_confirmEnabled = true;
    Enable(m_confirm.get(), m_confirmEnabled);
    if (!m_confirmEnabled || !m_confirmPressed)
        return;
    m_confirmPressed = false;
    m_game.m_aoeTargeting = false;
    // The position is found by its type, since its slot depends on the command. A command that
    // takes no position is executed without one.
    const int slot = pending->Params().FindParamByType(CommandParamType::POSITION);
    if (slot >= 0)
        if (vector3df* p = pending->PositionValue(slot))
            *p = m_ghost;
    m_game.ExecutePendingCommand(true);
}

// --- Placement.

void RTSCursor::SetCursorMode_PlaceBuilding(int templateId) {
    SetCursorMode(MODE_PLACE_BUILDING);
    // SetCursorMode falls back to the default mode without a pending command and does nothing in
    // the menu level; in both cases nothing may be set up for placing.
    if (m_mode != MODE_PLACE_BUILDING)
        return;
    m_placing = templateId;
    const CGameDatabase* db = m_game.GetDatabase();
    const UnitProps* props = db ? db->FindTemplate(templateId) : nullptr;
    if (!props)
        return;
    // A footprint of 3 tiles gives a half side of 300 world units.
    m_halfSide = int(FOOTPRINT_TO_HALF * props->footprint);
    vector3df target = m_raw;
    if (m_hooks.cameraTarget)
        m_hooks.cameraTarget(target);
    SetPosition(target);
}

// Recomputes the ghost at once. With a cameraTarget hook set, Update2 hands m_raw to that hook
// again, so the given position has the last word only without one.
void RTSCursor::SetPosition(const vector3df& position) {
    m_dirty = true;
    m_raw = position;
    Update2();
}

// Leaves the work to the next Update2, so several calls in between cost one recomputation.
void RTSCursor::MarkDirty() {
    if (IsSelectTargetAreaCursor())
        m_dirty = true;
}

// m_rect is stored as x1, y1, x2, y2, while the parameters come as x1, x2, y1, y2. Both ends are
// included.
void RTSCursor::GetRect(int& x1, int& x2, int& y1, int& y2) const {
    x1 = m_rect[0];
    x2 = m_rect[2];
    y1 = m_rect[1];
    y2 = m_rect[3];
}

// A building's footprint is tested again even when the ghost stands still, because what occupies
// the tiles can change. The area marker has no such test and is worked out only when dirty.
void RTSCursor::Update2() {
    if (m_mode == MODE_PLACE_BUILDING) {
        if (m_dirty)
            computeGhost();
        else
            m_valid = testFootprint();
    } else if (m_mode == MODE_SELECT_TARGET_AREA && m_dirty) {
        if (m_hooks.cameraTarget)
            m_hooks.cameraTarget(m_raw);
        m_ghost = m_raw;
        float ground = 0.f;
        if (m_game.m_terrain)
            ground = m_game.m_terrain->GetGroundUnitZ(m_ghost.X, m_ghost.Y);
        // Without a terrain the ground counts as 0 and the marker floats at the lift alone.
        m_ghost.Z = ground + AREA_MARKER_LIFT;
        UpdateButtons();
        m_dirty = false;
        m_game.m_aoeTargetPosition = m_ghost;
    }
}

void RTSCursor::UpdateButtons() {
    if (!IsSelectTargetAreaCursor() || !m_confirm || !m_cancel || !m_hooks.project)
        return;
    // The footprint's far corner: its projected distance from the ghost
    // grows as the camera zooms in.
    const int columns = m_mode == MODE_PLACE_BUILDING ? std::max(0, m_rect[2] - m_rect[0] + 1) : 0;
    const int rows = m_mode == MODE_PLACE_BUILDING ? std::max(0, m_rect[3] - m_rect[1] + 1) : 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // 100 units per tile lead from the centre to a corner: a 3 x 3 footprint is measured to the
    // point 300 units further on both axes. An area has no tiles, so both points coincide. If
    // either projection fails, the buttons stay where they are.
    if (!m_hooks.project(m_ghost, x0, y0) ||
        !m_hooks.project(m_ghost + vector3df(float(columns) * 100.f, float(rows) * 100.f, 0.f), x1, y1))
        return;
    const float dx = float(x1 - x0), dy = float(y1 - y0);
    // The second part is a gap of 70 pixels on a screen 320 high, scaled with the height: 140
    // pixels at 640. For an area marker it is the whole offset.
    const int offset = int(std::sqrt(dx * dx + dy * dy)) + int(float(CSprite::GetScreenHeight()) / 320.f * 70.f);
    m_confirm->SetPosX(x0 + offset);
    m_confirm->SetPosY(y0);
    m_cancel->SetPosX(x0 - offset);
    m_cancel->SetPosY(y0);
}

// The order matters: grid and source settle X and Y, then the ground height is read there, then
// GetEntityRect derives the tiles, and only then can the tiles be tested and the buttons placed
// beside the ghost. Clearing the dirty mark first means that a missing template or terrain is not
// retried until something marks it again.
void RTSCursor::computeGhost() {
    m_dirty = false;
    if (m_hooks.cameraTarget)
        m_hooks.cameraTarget(m_raw);
    const CGameDatabase* db = m_game.GetDatabase();
    const UnitProps* props = db ? db->FindTemplate(m_placing) : nullptr;
    Terrain* terrain = m_game.m_terrain;
    if (!props || !terrain) {
        m_valid = false;
        return;
    }
    m_ghost = m_game.SnapToGrid(m_raw, m_halfSide, m_halfSide);
    // The first source near enough wins, not the nearest.
    const bool gathering = CCommandTables::IsInCategory(*props, CATEGORY_GATHERING_BUILDING);
    const bool energy = !gathering && CCommandTables::IsInCategory(*props, CATEGORY_ENERGY_BUILDING);
    if ((gathering || energy) && m_game.m_entityManager) {
        const EntityManager::HandleList& sources =
            gathering ? m_game.m_entityManager->GetResources() : m_game.m_entityManager->GetEnergyResources();
        const float range = gathering ? MINERAL_SNAP_RANGE : ENERGY_SNAP_RANGE;
        const quarn::core::vector2df at(m_ghost.X, m_ghost.Y);
        for (const ManagedPtr<Entity>& source : sources) {
            const Entity* e = source.get();
            // Measured on the ground plane from the ghost already on the grid, not from the raw
            // position. A mineral source 699 units away pulls; one at exactly 700 does not.
            if (!e || e->GetPos2D().getDistanceFrom(at) >= range)
                continue;
            m_ghost = m_game.SnapToGrid(e->m_position, m_halfSide, m_halfSide);
            if (energy) {
                // If the source snaps to (1000, 1000), the ghost goes to (1200, 1200) for
                // EnergyNexus0, to (1200, 1000) for EnergyNexus90 and to (1000, 1200) for
                // EnergyNexus270. Any other name leaves it on the source.
                if (NameIs(*e, "EnergyNexus0")) {
                    m_ghost.X += NEXUS_SHIFT;
                    m_ghost.Y += NEXUS_SHIFT;
                } else if (NameIs(*e, "EnergyNexus90")) {
                    m_ghost.X += NEXUS_SHIFT;
                } else if (NameIs(*e, "EnergyNexus270")) {
                    m_ghost.Y += NEXUS_SHIFT;
                }
            }
            break;
        }
    }
    m_ghost.Z = terrain->GetGroundUnitZ(m_ghost.X, m_ghost.Y);
    // Keeps the footprint inside the map, moving the ghost if need be.
    terrain->GetEntityRect(m_ghost, m_rect, m_halfSide, m_halfSide);
    m_valid = testFootprint();
    UpdateButtons();
}

bool RTSCursor::testFootprint() {
    const CGameDatabase* db = m_game.GetDatabase();
    const UnitProps* props = db ? db->FindTemplate(m_placing) : nullptr;
    Terrain* terrain = m_game.m_terrain;
    // Both ends of m_rect belong to the footprint, hence the + 1: tiles 4 to 6 make 3 columns.
    const int columns = m_rect[2] - m_rect[0] + 1, rows = m_rect[3] - m_rect[1] + 1;
    if (!props || !terrain || columns <= 0 || rows <= 0) {
        m_collisions.clear();
        return false;
    }
    if (columns * rows > MAX_FOOTPRINT_TILES) {
        // Bigger than any building the data has: refused, never overrun.
        CGameLog::error("command cursor: a footprint of %d x %d tiles is more than %d", columns, rows,
                        int(MAX_FOOTPRINT_TILES));
        // The table still gets one entry per tile, all set to 1, so its size matches m_rect even
        // for a refused footprint.
        m_collisions.assign(size_t(columns) * size_t(rows), 1);
        return false;
    }
    // UpdateCollisionTable receives only a bare pointer and the rectangle, so the table must have
    // one entry per tile before the call. Its result becomes the footprint's validity.
    m_collisions.assign(size_t(columns) * size_t(rows), 0);
    return terrain->UpdateCollisionTable(m_game, m_collisions.data(), m_rect, props->categoryMask, true, -1);
}

// False means only that the ghost stands on an invalid spot. True does not promise a building: the
// exits below for a missing builder, template, command or resources return it too.
bool RTSCursor::PlaceBuilding() {
    if (!m_valid)
        return false;
    EntityList* selection = CurrentSelection();
    ManagedPtr<Entity> builder;
    if (selection && m_game.m_entityManager) {
        // Dead entities are removed so that the first entry is a living builder; with none left
        // the order is dropped.
        selection->Validate(*m_game.m_entityManager);
        builder = selection->FindEntityAt(*m_game.m_entityManager, 0);
    }
    if (!builder) {
        m_game.NewPendingCommand(-1, 0);
        return true;
    }
    const CGameDatabase* db = m_game.GetDatabase();
    const UnitProps* props = db ? db->FindTemplate(m_placing) : nullptr;
    if (!props)
        return true;
    const GamePlayer* owner = m_game.GetPlayerById(builder->m_playerId, true);
    // A "Megamite_unit" placing a "Megamite" skips the check of owner and resources. Any other
    // builder is checked again here, since resources may have been spent after the choice in the
    // panel.
    const bool refineryByItsUnit = props->typeName && std::strcmp(props->typeName, "Megamite") == 0 &&
                                   NameIs(*builder, "Megamite_unit");
    if (!refineryByItsUnit && (!owner || (props->buildStats && !owner->CheckResources(*props->buildStats))))
        return true;
    Command* pending = m_game.m_pendingCommand;
    if (!pending)
        return true;
    const char* name = pending->GetName();
    // In a "Build" command the template id chosen in the panel takes parameter 0, so the position
    // goes to 1; other commands have it at 0.
    const int slot = name && std::strcmp(name, "Build") == 0 ? 1 : 0;
    if (vector3df* p = pending->PositionValue(slot))
        *p = m_ghost;
    m_game.ExecutePendingCommand(true);
    return true;
}
