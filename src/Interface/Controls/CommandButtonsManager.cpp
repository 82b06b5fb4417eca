/*
 * Turns the commands of the selected entities into a column of slot buttons and a sliding
 * sub-panel, and issues the command of a pressed button. Refresh collects the events by key; a
 * slot whose key finds one event becomes that command, and one that finds several opens the
 * sub-panel. Update polls the buttons, searches the same events again on a press and runs the
 * slide timer, from which Draw places the sub-buttons. State, timer and sub-button count belong
 * together and change together. Buttons exist only once a sheet is set, so most methods return
 * early or skip null slots before that.
 */
#include "Interface/Controls/CommandButtonsManager.h"

#include "Application/Application.h"
#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Database/SCategoryTemplate.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Database/SCommandEventTemplate.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityList.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Seams/IRTSReplay.h"
#include "Gameplay/Core/Seams/ISelectionManager.h"
#include "Interface/CSprite.h"
#include "Interface/CSpriteInstance.h"
#include "Interface/Orders/RTSCursor.h"
#include "Interface/Widgets/CButtonSpr.h"

#include <algorithm>

using quarn::core::rect;

namespace {

// The slots switch between a plain and a radio button while the cursor is
// in a command's mode; the widget keeps its type otherwise fixed.
class CCommandButton : public CButtonSpr {
public:
    using CButtonSpr::CButtonSpr;
    void SetType(int type) { m_type = type; }
};

int sign(int v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

} // namespace

// The sheet may be null here; the buttons are then built by a later SetSheet.
CommandButtonsManager::CommandButtonsManager(Game& game, CSprite* sheet, const SSetup& setup)
    : m_game(game), m_setup(setup) {
    SetSheet(sheet);
}

CommandButtonsManager::~CommandButtonsManager() {
    // Buttons leave the touch receivers before they go.
    for (std::unique_ptr<CButtonSpr>& button : m_main)
        if (button)
            button->SetEnabled(false);
    for (std::unique_ptr<CButtonSpr>& button : m_sub)
        button->SetEnabled(false);
}

// Only the first sheet that is not null is taken. Later calls do nothing, so the buttons are built
// once and keep their sprite instance.
void CommandButtonsManager::SetSheet(CSprite* sheet) {
    if (!sheet || m_sheet)
        return;
    m_sheet = sheet;
    build();
}

// The caller takes ownership of the raw pointer. The object is always a CCommandButton, which the
// static_cast in SetCommandButtonEnabled relies on.
CButtonSpr* CommandButtonsManager::makeButton(int id, int frame, int pressedFrame) {
    CCommandButton* button =
        new CCommandButton(id, m_instance.get(), frame, pressedFrame, -1, CButton::TYPE_MENU, 17, 0, 0);
    button->m_priority = TOUCH_PRIORITY;
    return button;
}

void CommandButtonsManager::build() {
    // Made before the buttons, as makeButton hands them this pointer.
    m_instance.reset(new CSpriteInstance(0, 0, m_sheet));
    for (int k = 0; k < SLOTS; ++k) {
        m_main[k].reset(makeButton(k, FRAME_SLOT + k, FRAME_SLOT_PRESSED + k));
        // SetEnabled may have been called before there was a sheet; m_enabled carries that choice
        // over to the new buttons.
        m_main[k]->SetEnabled(m_enabled);
        m_mainData[k] = CmdBtnData();
    }
}

const SCommandEventTemplate* CommandButtonsManager::eventAt(int index) const {
    const CGameDatabase* database = m_game.GetDatabase();
    return database && index >= 0 ? database->Commands().GetCommandEvent(index) : nullptr;
}

// Searches by address, not by content, and gives -1 for a template that is not in the table. The
// index is what the button data stores, and eventAt turns it back into the template.
int CommandButtonsManager::indexOf(const SCommandEventTemplate* tmpl) const {
    const CGameDatabase* database = m_game.GetDatabase();
    if (!database || !tmpl)
        return -1;
    const CCommandTables& tables = database->Commands();
    for (int i = 0; i < tables.GetEventCount(); ++i)
        if (tables.GetCommandEvent(i) == tmpl)
            return i;
    return -1;
}

EntityList* CommandButtonsManager::selection() const {
    return m_game.m_selection ? m_game.m_selection->GetCurrentSelection() : nullptr;
}

bool CommandButtonsManager::playingBack() const { return m_game.m_replay && m_game.m_replay->IsPlayingBack(); }

// Starts with the full KEY_CONSTRUCTION and keeps only the bits that each entity found also has,
// so one entity without them clears them for the whole selection. Ids that no longer resolve are
// skipped, and an empty selection leaves the mask full.
int CommandButtonsManager::ConstructionMask() const {
    int mask = KEY_CONSTRUCTION;
    const EntityList* list = selection();
    if (!list || !m_game.m_entityManager)
        return mask;
    for (int id : list->GetIds())
        if (const ManagedPtr<Entity> e = m_game.m_entityManager->FindEntity(id))
            mask &= e->GetDefaultInterfaceEventType();
    return mask;
}

// The lowest value in the selection counts: 40, 0 and 70 give 0, so one ready entity makes the
// command ready. A result over 100 becomes -1. Both start values in use, 10000 and 1000, lie above
// 100, so a selection with no entity found also gives -1.
int CommandButtonsManager::selectionCooldown(int command, const EntityList* list, int start) const {
    if (!list || list->IsEmpty() || !m_game.m_entityManager)
        return -1;
    int smallest = start;
    for (int id : list->GetIds())
        if (const ManagedPtr<Entity> e = m_game.m_entityManager->FindEntity(id))
            smallest = std::min(smallest, e->GetCommandCooldown(m_game, command));
    return smallest > 100 ? -1 : smallest;
}

// Only exactly 0 is ready; -1 gets the waiting look and the error sound just as a running cooldown
// does.
void CommandButtonsManager::stackReady(const SCommandEventTemplate& tmpl, CButtonSpr& button, int cooldown) {
    if (cooldown == 0) {
        button.StackSprite(m_sheet, tmpl.readyFrames[0], tmpl.readyFrames[1]);
        button.SetPressSound(EBS_RIGHT);
    } else {
        button.StackSprite(m_sheet, tmpl.waitingFrame, tmpl.waitingFrame);
        button.SetPressSound(EBS_ERROR);
    }
}

// A null template leaves the data and the button as they were.
void CommandButtonsManager::refreshButton(const SCommandEventTemplate* tmpl, CmdBtnData& data, CButtonSpr& button) {
    if (!tmpl)
        return;
    data.templateIndex = short(indexOf(tmpl));
    data.commandId = short(tmpl->commandIndex);
    data.cooldown = selectionCooldown(tmpl->commandIndex, selection(), 10000);
    stackReady(*tmpl, button, data.cooldown);
}

void CommandButtonsManager::updateButtonCooldown(CmdBtnData& data, CButtonSpr& button) {
    if (data.commandId < 0)
        return;
    const int cooldown = selectionCooldown(data.commandId, selection(), 10000);
    // Restacks the sprite only when the cooldown passes between negative, zero and positive: 80 to
    // 30 changes nothing, 30 to 0 brings the ready frames.
    if (sign(cooldown) != sign(data.cooldown))
        if (const SCommandEventTemplate* tmpl = eventAt(data.templateIndex))
            stackReady(*tmpl, button, cooldown);
    // Stored even without a restack, since Draw takes the clock's fraction from it.
    data.cooldown = cooldown;
}

void CommandButtonsManager::closeSubPanel() {
    // A panel still opening keeps its running timer; an open one has none left and needs a full
    // slide. In the other two states there is nothing to close.
    if (m_state == STATE_OPENING) {
        m_state = STATE_CLOSING;
    } else if (m_state == STATE_OPEN) {
        m_state = STATE_CLOSING;
        m_timer = SLIDE_MS;
    }
}

bool CommandButtonsManager::RefreshIfSelectionChanged() {
    const EntityList* list = selection();
    const std::vector<int> ids = list ? list->GetIds() : std::vector<int>();
    // The ids are compared in order. m_refreshed tells a first call with nothing selected from one
    // whose empty selection was already handled.
    if (m_refreshed && ids == m_refreshedIds)
        return false;
    Refresh(false);
    return true;
}

// Rebuilds the event table from the selection and then sets up each slot from it. The table is
// filled even without a sheet; only the button part is left out.
void CommandButtonsManager::Refresh(bool force) {
    m_events.Clear();
    EntityList* list = selection();
    if (list && m_game.m_entityManager)
        list->Validate(*m_game.m_entityManager);
    // Taken after Validate, so that what it does to the list is not seen as a new selection on the
    // next check.
    m_refreshedIds = list ? list->GetIds() : std::vector<int>();
    m_refreshed = true;
    // A selection of two or more leaves an open sub-panel alone unless the refresh is forced.
    if (!list || list->Size() <= 1 || force)
        closeSubPanel();
    if (!list || list->IsEmpty()) {
        if (m_game.m_cursor)
            m_game.m_cursor->Reset();
        // Index -1 drops the pending command, which would have no entities left to carry it out.
        m_game.NewPendingCommand(-1, 0);
    } else {
        m_game.RefreshDisabledButtons(3, nullptr, nullptr);
    }
    const CGameDatabase* database = m_game.GetDatabase();
    if (list && database && m_game.m_entityManager) {
        const CCommandTables& tables = database->Commands();
        for (int id : list->GetIds()) {
            const ManagedPtr<Entity> e = m_game.m_entityManager->FindEntity(id);
            // Only entities of the main player add events, so selecting someone else's offers no
            // commands.
            if (!e || !e->m_props || e->m_playerId != m_game.m_mainPlayerId)
                continue;
            if (e->m_props->defaultEvent != 0)
                if (const SCommandEventTemplate* own = tables.GetCommandEvent(e->m_props->defaultEvent))
                    m_events.AddEvent(own->key, own, id);
            for (int c = 0; c < tables.GetCategoryCount(); ++c) {
                const SCategoryTemplate* category = tables.GetCategory(c);
                // The range test has to come before the shift, as shifting a 32-bit mask by 32 or
                // more, or by a negative count, is undefined. A mask of 5 selects the categories
                // numbered 0 and 2.
                if (!category || category->number < 0 || category->number >= 32 ||
                    !(e->m_props->categoryMask >> category->number & 1u))
                    continue;
                for (const CEventsByKey::Entry& entry : category->events)
                    if (entry.second)
                        m_events.AddEvent(entry.second->key, entry.second, id);
            }
        }
    }
    if (!m_sheet)
        return;
    const int mask = ConstructionMask();
    for (int k = 0; k < SLOTS; ++k) {
        // Slots count from 1 in the key: slot 0 looks for 1 and slot 2 for 3, each with the
        // construction bits added. Update has to build its key the same way.
        const int n = m_events.SearchEvent(unsigned(mask | (k + 1)));
        const SCommandEventTemplate* first = n > 0 ? m_events.GetNext(nullptr) : nullptr;
        CButtonSpr& button = *m_main[k];
        if (n == 1 && first) {
            refreshButton(first, m_mainData[k], button);
            continue;
        }
        // Reset for an empty slot and for one with several events, so that neither keeps the
        // cooldown of an earlier command.
        m_mainData[k] = CmdBtnData();
        if (n > 1) {
            button.StackSprite(m_sheet, FRAME_SUBPANEL_MARK, FRAME_SUBPANEL_MARK_PRESSED);
            button.SetPressSound(EBS_OPEN);
        } else {
            button.StackSprite(nullptr, -1, -1);
            button.SetPressSound(EBS_ERROR);
        }
    }
}

// Makes the template's command the pending one for the current selection, then withdraws it if it
// has no entities, is not ready, or was already pending and needs a target.
void CommandButtonsManager::execute(const SCommandEventTemplate* tmpl, unsigned flags) {
    const GamePlayer* local = m_game.GetMainPlayer();
    if (!tmpl || !tmpl->command || !local || !local->IsCommandEnabled(*tmpl->command))
        return;
    // Read before NewPendingCommand replaces the pending command; it is needed below to notice a
    // second press of the same button.
    const int previous = m_game.m_pendingCommand ? m_game.m_pendingCommand->GetIndex() : 0;
    Command* command = m_game.NewPendingCommand(tmpl->commandIndex, unsigned(tmpl->key) | 0x1000000u | flags);
    if (!command)
        return;
    command->SetPlayerId(m_game.m_mainPlayerId);
    const EntityList* list = selection();
    command->Entities() = list ? *list : EntityList();
    if (command->Entities().IsEmpty()) {
        m_game.NewPendingCommand(-1, 0);
        return;
    }
    // Any result but 0 withdraws the command, including the -1 for a selection that has no usable
    // cooldown.
    if (selectionCooldown(tmpl->commandIndex, &command->Entities(), 1000) != 0) {
        m_game.NewPendingCommand(-1, 0);
        return;
    }
    // Null when there is no cursor or it is of another type, hence the tests before each use.
    RTSCursor* cursor = dynamic_cast<RTSCursor*>(m_game.m_cursor);
    // The cursor record's value is the mode; "Default" needs no target.
    const int mode = tmpl->kept;
    if (mode == CCommandTables::sCursor[CURSOR_DEFAULT]) {
        if (cursor)
            cursor->Reset();
    } else if (command->GetIndex() == previous) {
        m_game.NewPendingCommand(-1, 0);
        if (cursor)
            cursor->Reset();
    } else if (cursor) {
        cursor->SetCursorMode(mode);
    }
}

// Prepares n sub-buttons for slot k and stores how far each one slides. Update must have searched
// the events for this slot just before, as the last loop reads the matches of that search.
void CommandButtonsManager::layOutSubPanel(int k, int n) {
    const bool large = m_setup.screenWidth > 719 || m_setup.screenHeight > 719;
    rect<short> slot(0, 0, 0, 0);
    m_instance->GetFrameRect(slot, FRAME_SLOT + k, 0);
    const int width = slot.getWidth();
    int distance = 0;
    const int panelModules = m_sheet->GetFrameFModuleCount(FRAME_PANEL_WITH_MINIMAP);
    // The distance starts from the x offset of the panel frame's last module but one, so that the
    // buttons come to rest relative to the panel art.
    if (panelModules >= 2)
        distance = m_sheet->GetFModuleOffsetX(m_sheet->GetFrameFirstFModule(FRAME_PANEL_WITH_MINIMAP) + panelModules - 2);
    distance += large ? 18 : 12;
    // Up to three buttons start at the height of the pressed slot, so two for slot 1 use slot
    // frames 1 and 2. More than three start at the top and wrap after four: six use 0 to 3, then 0
    // and 1.
    const int base = n > 3 ? FRAME_SLOT : FRAME_SLOT + k;
    const int pressedBase = n > 3 ? FRAME_SLOT_PRESSED : FRAME_SLOT_PRESSED + k;
    for (int i = 0; i < n; ++i) {
        const int frame = base + i % 4, pressed = pressedBase + i % 4;
        // Buttons are reused from one opening to the next and m_sub only grows; m_subCount tells
        // how many are in use.
        if (size_t(i) >= m_sub.size()) {
            m_sub.emplace_back(makeButton(i, frame, pressed));
            // Touchable only once the slide has ended.
            m_sub.back()->SetEnabled(false);
        } else {
            m_sub[size_t(i)]->SetFrame(frame, pressed);
        }
        if (size_t(i) >= m_subData.size())
            m_subData.resize(size_t(i) + 1);
        m_subData[size_t(i)].slideX = short(distance);
        CButtonSpr& button = *m_sub[size_t(i)];
        rect<short> area = button.GetRect();
        // The rectangle moves to its resting place at once, by the same distance SubOffset reaches
        // when open. The slide itself is applied only in drawing.
        area.UpperLeftCorner.X = short(area.UpperLeftCorner.X + distance);
        area.LowerRightCorner.X = short(area.LowerRightCorner.X + distance);
        button.SetRect(area);
        m_openedBy = k;
        // After four buttons the next column begins. With a slot width of 50 it lies 46 pixels to
        // the left of the last one on a small screen, 42 on a large one.
        if (i % 4 == 3)
            distance += 4 - width + (large ? 4 : 0);
    }
    for (int i = 0; i < n; ++i)
        refreshButton(m_events.GetNext(nullptr), m_subData[size_t(i)], *m_sub[size_t(i)]);
}

// Handles the slots first, then the slide timer, then the sub-buttons, so a press that closes the
// panel already stops its sub-buttons in the same update.
void CommandButtonsManager::Update(int elapsedMs) {
    if (!m_enabled || !m_sheet)
        return;
    for (int k = 0; k < SLOTS; ++k) {
        CButtonSpr& button = *m_main[k];
        updateButtonCooldown(m_mainData[k], button);
        button.Update();
        // During playback the buttons still animate and show cooldowns, but presses on the slots
        // have no effect.
        if (!button.Pressed() || playingBack())
            continue;
        const int mask = ConstructionMask();
        const unsigned key = unsigned(mask | (k + 1));
        const int n = m_events.SearchEvent(key);
        // The slot has lost its events since it opened the panel, for instance through a new
        // selection. Only the slot that opened the panel may still close it.
        if (n == 0) {
            if (m_openedBy != k)
                continue;
            if (m_state == STATE_OPENING) {
                m_state = STATE_CLOSING;
                button.SetPressSound(EBS_CLOSE);
            } else if (m_state == STATE_OPEN) {
                m_state = STATE_CLOSING;
                m_timer = SLIDE_MS;
                button.SetPressSound(EBS_OPEN);
            }
        } else if (n == 1) {
            execute(m_events.GetNext(nullptr), key);
        } else if (m_state == STATE_CLOSED) {
            layOutSubPanel(k, n);
            m_timer = SLIDE_MS;
            m_subCount = n;
            m_state = STATE_OPENING;
            button.SetPressSound(EBS_CLOSE);
        } else if (m_state == STATE_OPENING) {
            m_state = STATE_CLOSING;
            button.SetPressSound(EBS_OPEN);
        } else if (m_state == STATE_OPEN) {
            for (int i = 0; i < m_subCount; ++i)
                m_sub[size_t(i)]->SetEnabled(false);
            m_timer = SLIDE_MS;
            m_state = STATE_CLOSING;
            button.SetPressSound(EBS_OPEN);
        } else {
            m_state = STATE_OPENING;
            button.SetPressSound(EBS_CLOSE);
        }
    }
    if (m_timer > 0) {
        m_timer -= elapsedMs;
        if (m_timer <= 0) {
            // Set to exactly 0 when a long frame overshoots, 33 ms against 30 left for example, as
            // SubOffset computes its progress from the timer.
            m_timer = 0;
            if (m_state == STATE_OPENING) {
                for (int i = 0; i < m_subCount; ++i)
                    m_sub[size_t(i)]->SetEnabled(true);
                m_state = STATE_OPEN;
            } else if (m_state == STATE_CLOSING) {
                m_state = STATE_CLOSED;
                // Reset only now, because the buttons have to be drawn until the closing slide has
                // ended.
                m_subCount = 0;
                return;
            }
        }
    }
    for (int i = 0; i < m_subCount; ++i) {
        CButtonSpr& button = *m_sub[size_t(i)];
        if (!button.IsEnabled())
            continue;
        // Catches panels that began to close without disabling their buttons, as closeSubPanel
        // does; a sub-button must not take presses while it slides.
        if (m_state != STATE_OPEN) {
            button.SetEnabled(false);
            continue;
        }
        updateButtonCooldown(m_subData[size_t(i)], button);
        button.Update();
        if (!button.Pressed())
            continue;
        if (m_openedBy != -1)
            m_main[m_openedBy]->SetPressSound(EBS_OPEN);
        execute(eventAt(m_subData[size_t(i)].templateIndex), unsigned(ConstructionMask()));
    }
}

// With slideX 80 and a quarter of the time left, progress is 0.75: an opening button stands at 60,
// a closing one at 20.
int CommandButtonsManager::SubOffset(int i) const {
    const float slide = float(m_subData[size_t(i)].slideX);
    const float done = float(SLIDE_MS - m_timer) / float(SLIDE_MS);
    switch (m_state) {
    case STATE_OPEN:
        return int(slide);
    case STATE_OPENING:
        return int(slide * done);
    case STATE_CLOSING:
        return int(slide * (1.f - done));
    default:
        return 0;
    }
}

void CommandButtonsManager::drawClock(const CButtonSpr& button, int cooldown) {
    const rect<short> area = button.GetRect();
    const float fraction = ClockFraction(cooldown);
    // Recorded even without a driver, so m_clocks lists the clocks of the last Draw whether or not
    // they were painted.
    m_clocks.push_back({area, fraction});
    if (m_driver)
        RTSCursor::DrawButtonClock(area, fraction, m_sheet, m_driver);
}

void CommandButtonsManager::Draw(int alpha) {
    // Both records are cleared before the early return, so a disabled panel does not keep those of
    // an earlier frame.
    m_clocks.clear();
    m_panelFrame = -1;
    if (!m_enabled || !m_sheet)
        return;
    // Sub-buttons are painted before the panel and the slots, which therefore cover them while
    // they slide out.
    if (m_state != STATE_CLOSED)
        for (int i = 0; i < m_subCount; ++i) {
            CButtonSpr& button = *m_sub[size_t(i)];
            button.DrawWithOffset(SubOffset(i), 0, alpha);
            if (m_subData[size_t(i)].cooldown >= 1)
                drawClock(button, m_subData[size_t(i)].cooldown);
        }
    // The first slot stands for all of them here, as build and SetEnabled switch the slots
    // together.
    if (m_main[0]->IsEnabled()) {
        const bool minimap = m_setup.minimapAtRest && m_setup.minimapAtRest();
        m_panelFrame = minimap ? FRAME_PANEL_WITH_MINIMAP : FRAME_PANEL;
        m_instance->PaintFrame(m_panelFrame, 0, alpha, 0, 0);
    }
    for (int k = 0; k < SLOTS; ++k) {
        if (!m_main[k]->IsEnabled())
            continue;
        m_main[k]->Draw(alpha);
        if (m_mainData[k].cooldown > 0)
            drawClock(*m_main[k], m_mainData[k].cooldown);
    }
}

void CommandButtonsManager::SetEnabled(bool on) {
    for (std::unique_ptr<CButtonSpr>& button : m_main)
        if (button)
            button->SetEnabled(on);
    // Kept even when no button exists yet, for build to apply. Sub-buttons are not switched here;
    // Update and Draw stop handling them while this is false.
    m_enabled = on;
}

void CommandButtonsManager::RegisterButtons() {
    for (std::unique_ptr<CButtonSpr>& button : m_main)
        if (button && button->IsEnabled())
            button->SetEnabled(true);
}

void CommandButtonsManager::ResetTouch() {
    for (std::unique_ptr<CButtonSpr>& button : m_main)
        if (button)
            button->ResetTouch();
}

// Shows the slot whose command set this cursor mode as an active radio button. Every call goes
// through all slots, so the others fall back to plain buttons, and with on false all of them do.
void CommandButtonsManager::SetCommandButtonEnabled(int cursorMode, bool on) {
    for (int k = 0; k < SLOTS; ++k) {
        CCommandButton* button = static_cast<CCommandButton*>(m_main[k].get());
        if (!button)
            continue;
        const SCommandEventTemplate* tmpl = eventAt(m_mainData[k].templateIndex);
        // kept is the value execute passes to SetCursorMode, so comparing it with the mode finds
        // the button the mode came from.
        if (on && m_mainData[k].templateIndex >= 0 && tmpl && tmpl->kept == cursorMode) {
            button->SetType(CButton::TYPE_RADIO);
            button->RadioSetActive(true);
        } else {
            button->RadioSetActive(false);
            button->SetType(CButton::TYPE_MENU);
            button->ResetTouch();
        }
    }
}
