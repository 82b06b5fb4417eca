/*
 * Runs a sliding panel as a four-state machine that Update polls. The toggle or a script's request
 * starts a slide, the end of the sprite animation finishes it, and setState matches the buttons,
 * frames and zoom slider to the new state. Taps and holds on the group buttons are read only while
 * the panel is open, and act on the selection manager's lists. Draw paints whichever state Update
 * left. Init has to supply a sheet first, since a null toggle makes Update, Draw and SetEnabled
 * return at once.
 */
#include "Interface/Controls/GroupBtnControl.h"

#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityList.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Seams/ICommandButtonsManager.h"
#include "Interface/CSprite.h"
#include "Interface/CSpriteInstance.h"
#include "Interface/Selection/SelectionManager.h"
#include "Interface/Widgets/CButtonSpr.h"

GroupBtnControl::GroupBtnControl() {}

GroupBtnControl::~GroupBtnControl() {
    for (std::unique_ptr<CButtonSpr>& button : m_groups)
        button->SetEnabled(false);
    if (m_toggle)
        m_toggle->SetEnabled(false);
}

void GroupBtnControl::Init(Game& game, CSprite* sheet, SHooks hooks) {
    m_game = &game;
    m_hooks = std::move(hooks);
    // A later call on a built panel replaces the game and the hooks but keeps the existing buttons
    // and state.
    if (!sheet || m_toggle)
        return;
    m_sheet = sheet;
    m_instance.reset(new CSpriteInstance(0, 0, sheet));
    m_groups.reserve(GROUPS);
    for (int g = 0; g < GROUPS; ++g) {
        // Normal and pressed frames run in parallel: the button with index 1 uses 18 and 21.
        m_groups.emplace_back(new CButtonSpr(g, m_instance.get(), FRAME_GROUP + g, FRAME_GROUP_PRESSED + g, -1,
                                             CButton::TYPE_MENU, 17, 0, 0));
        m_groups.back()->m_priority = TOUCH_PRIORITY;
        m_groups.back()->SetEnabled(false);
        m_groups.back()->SetPressSound(EBS_SELECTION_BROWSE);
    }
    m_toggle.reset(new CButtonSpr(3, m_instance.get(), FRAME_TOGGLE_CLOSED, FRAME_TOGGLE_CLOSED, -1,
                                  CButton::TYPE_MENU, 17, 0, 0));
    m_toggle->m_priority = TOUCH_PRIORITY;
    m_toggle->SetPressSound(EBS_SELECTION_OPEN);
    m_toggle->SetEnabled(true);
    m_state = STATE_CLOSED;
    m_request = -1;
    m_enabled = true;
}

SelectionManager* GroupBtnControl::manager() const {
    // Gives null before Init, and also when the match's selection object is of another type, so
    // callers test the result.
    return m_game ? dynamic_cast<SelectionManager*>(m_game->m_selection) : nullptr;
}

void GroupBtnControl::setState(int state) {
    m_clearedGroup = 0;
    // During a slide the toggle and the group buttons are all off, so no touch can reverse an
    // animation halfway.
    m_toggle->SetEnabled(state == STATE_CLOSED || state == STATE_OPEN);
    for (std::unique_ptr<CButtonSpr>& button : m_groups)
        button->SetEnabled(state == STATE_OPEN);
    // SetEnabled calls in with the unchanged state, and the hook must not fire again for that.
    if (state != m_state && m_hooks.sliderEnabled)
        m_hooks.sliderEnabled(state == STATE_CLOSED);
    if (state == STATE_CLOSED) {
        m_toggle->SetFrame(FRAME_TOGGLE_CLOSED, FRAME_TOGGLE_CLOSED_PRESSED);
        m_toggle->SetPressSound(EBS_SELECTION_OPEN);
    } else if (state == STATE_OPEN) {
        m_toggle->SetFrame(FRAME_TOGGLE_OPEN, FRAME_TOGGLE_OPEN_PRESSED);
        m_toggle->SetPressSound(EBS_SELECTION_CLOSE);
        // With no last group, the first tap after opening cannot move the camera, even if that
        // group is already selected.
        m_lastGroup = -1;
    }
    m_state = state;
}

void GroupBtnControl::SetEnabled(bool on) {
    if (!m_toggle)
        return;
    if (on) {
        // Applying the current state again turns on just the buttons that state allows, so
        // enabling in the middle of a slide leaves them off.
        setState(m_state);
        m_enabled = true;
        return;
    }
    m_toggle->SetEnabled(false);
    for (std::unique_ptr<CButtonSpr>& button : m_groups)
        button->SetEnabled(false);
    m_enabled = false;
}

void GroupBtnControl::ResetTouch() {
    if (m_toggle)
        m_toggle->ResetTouch();
    for (std::unique_ptr<CButtonSpr>& button : m_groups)
        button->ResetTouch();
    for (int& start : m_holdStart)
        start = -1;
}

void GroupBtnControl::Update() {
    if (!m_toggle)
        return;
    m_toggle->Update();
    for (std::unique_ptr<CButtonSpr>& button : m_groups)
        button->Update();
    switch (m_state) {
    case STATE_CLOSED:
        if (m_toggle->Pressed() || m_request > 0) {
            // An open request is used up; a close request that came while
            // the panel was closed waits for it to be open.
            if (m_request > 0)
                m_request = -1;
            setState(STATE_OPENING);
            m_instance->SetAnim(ANIM_OPEN, true);
        }
        return;
    case STATE_OPENING:
    case STATE_CLOSING:
        m_instance->UpdateAnim();
        if (m_instance->IsAnimEnded())
            setState(m_state == STATE_OPENING ? STATE_OPEN : STATE_CLOSED);
        return;
    default:
        break;
    }
    if (m_toggle->Pressed() || m_request == 0) {
        // A toggle press also drops an open request still waiting here, which would otherwise
        // reopen the panel as soon as it had closed.
        m_request = -1;
        setState(STATE_CLOSING);
        m_instance->SetAnim(ANIM_CLOSE, true);
        SelectionManager* selection = manager();
        if (selection && selection->GetActiveGroup() >= 0)
            selection->SetCurrentSelectionGroup(-1);
        return;
    }
    // Held since before this game time: two seconds or more.
    const int holdLimit = m_game->m_time - (HOLD_MS - 1);
    bool anyHeld = false;
    for (int g = 0; g < GROUPS; ++g)
        updateGroup(g, holdLimit, anyHeld);
    // Cleared after the loop, so updateGroup still sees the mark in the update that brings the
    // finger's release.
    if (!anyHeld)
        m_clearedGroup = 0;
}

// Numbering differs by call: GetSelectionGroup and m_clearedGroup count from 1, with 0 in
// m_clearedGroup for none, while SetCurrentSelectionGroup, m_lastGroup and the button index count
// from 0, with -1 for none.
void GroupBtnControl::updateGroup(int g, int holdLimit, bool& anyHeld) {
    SelectionManager* selection = manager();
    EntityList* current = selection ? selection->GetCurrentSelection() : nullptr;
    if (!selection || !current)
        return;
    // A copy, taken before a tap can change the selection, so the comparison below can tell a
    // repeated tap from one that altered it.
    const std::vector<int> before = current->GetIds();
    EntityList* group = selection->GetSelectionGroup(g + 1);
    if (m_game->m_entityManager)
        group->Validate(*m_game->m_entityManager);
    CButtonSpr& button = *m_groups[size_t(g)];
    // The press stamp counts ticks; the hold is measured in game time from
    // the first update that sees the button held.
    const bool held = button.IsActive() != 0;
    if (!held)
        m_holdStart[g] = -1;
    else if (m_holdStart[g] < 0)
        m_holdStart[g] = m_game->m_time;
    anyHeld = anyHeld || held;
    if (button.Pressed() && m_clearedGroup != g + 1) {
        selection->SetCurrentSelectionGroup(g);
        selection->SetCurrentSelectionGroup(-1);
        // Forced, so an open command sub-panel closes even when several entities are selected.
        if (m_game->m_commandButtons)
            m_game->m_commandButtons->Refresh(true);
        if (m_lastGroup == g && current->GetIds() == before && m_game->m_entityManager) {
            // The group was already the selection: the camera visits its
            // members in turn.
            current->Validate(*m_game->m_entityManager);
            if (!current->IsEmpty()) {
                // Three members give 1, 2, 0, 1 from a start at 0. The index is kept when another
                // group is tapped, so it may exceed a shorter list; the >= test then wraps it to
                // 0.
                m_cycleIndex = m_cycleIndex + 1 >= current->Size() ? 0 : m_cycleIndex + 1;
                const ManagedPtr<Entity> member = current->FindEntityAt(*m_game->m_entityManager, m_cycleIndex);
                if (member && m_hooks.moveCamera)
                    m_hooks.moveCamera(member->m_position);
            }
        }
        m_lastGroup = g;
        return;
    }
    // A press begun at 5000 counts at 7000, where the limit is 5001, but not at 6999, where it is
    // 5000. Once emptied, the group fails the last test, so the sound plays once per hold.
    if (held && m_holdStart[g] < holdLimit && !selection->GetSelectionGroup(g + 1)->IsEmpty()) {
        selection->GetSelectionGroup(g + 1)->Clear();
        m_lastGroup = -1;
        m_clearedGroup = g + 1;
        CButton::PlaySound(EBS_CLOSE);
    }
}

void GroupBtnControl::Draw(int alpha) {
    // Reset before the early returns, so a closed, sliding or disabled panel reports no numbers.
    for (int& number : m_drawnNumbers)
        number = -1;
    if (!m_toggle || !m_enabled)
        return;
    if (m_state == STATE_CLOSED) {
        m_instance->PaintFrame(FRAME_CLOSED_PANEL, 0, alpha, 0, 0);
        m_toggle->Draw(alpha);
        return;
    }
    if (m_state != STATE_OPEN) {
        m_instance->PaintAnim(alpha);
        return;
    }
    m_instance->PaintFrame(FRAME_OPEN_PANEL, 0, alpha, 0, 0);
    m_toggle->Draw(alpha);
    SelectionManager* selection = manager();
    for (int g = 0; g < GROUPS; ++g) {
        CButtonSpr& button = *m_groups[size_t(g)];
        if (!button.IsEnabled())
            continue;
        button.Draw(alpha);
        const bool filled = selection && !selection->GetSelectionGroup(g + 1)->IsEmpty();
        // Index 2 gives 196 when filled and 199 when empty; the frame is painted at the centre of
        // the button's rectangle.
        m_drawnNumbers[g] = (filled ? FRAME_NUMBER_FILLED : FRAME_NUMBER_EMPTY) + g;
        const quarn::core::rect<short>& area = button.GetRect();
        m_sheet->PaintFrame(m_drawnNumbers[g], (area.UpperLeftCorner.X + area.LowerRightCorner.X) / 2,
                            (area.UpperLeftCorner.Y + area.LowerRightCorner.Y) / 2, 0, 0, 0, alpha);
    }
}
