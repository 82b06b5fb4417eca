/*
 * Shows the jobs queued in the selected buildings as a row of slots and cancels those the player
 * presses. Update compares the selection and each building's number of jobs with what it saw last,
 * turns presses into cancel commands and rebuilds the slots when something changed. Equal jobs at
 * the same queue position in several buildings share one slot with a count. Button i always stands
 * for slot i, so presses are handled before a rebuild replaces the slots. Draw uses the stored
 * slots and reads only the progress live; it paints nothing until SetSheets has supplied an
 * interface sheet.
 */
#include "Interface/Orders/TrainingQueueManager.h"

#include "Gameplay/Core/Actions/ActionTrainingResearch.h"
#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Commands/ICommander.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/TrainingBuildProps.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Interface/CFont.h"
#include "Interface/CSprite.h"
#include "Interface/CSpriteInstance.h"
#include "Interface/FontHelper.h"
#include "Interface/Orders/RTSCursor.h"
#include "Interface/Widgets/CButtonSpr.h"

#include <algorithm>
#include <string>

namespace {

// The research icon on the unit-icon sheet.
const int RESEARCH_FRAME = 2;
// A unit's small icon follows its big one on the sheet.
const int SMALL_ICON_OFFSET = 2;

// An entity that is gone gives null, which jobCount takes as an empty queue and rebuild as nothing
// to show.
const ActionTrainingResearch* Queue(const Game& game, Entity* entity, int jobType) {
    if (!entity)
        return nullptr;
    return ActionTrainingResearch::From(entity->FindTrainingResearchBehavior(game, jobType, false));
}

} // namespace

TrainingQueueManager::TrainingQueueManager(int jobType) : m_jobType(jobType) {}

TrainingQueueManager::~TrainingQueueManager() { DisableButtons(); }

// Builds the buttons anew, but only for a new interface sheet; calling it again with the same one
// keeps them and their state.
void TrainingQueueManager::SetSheets(CSprite* interfaceSheet, CSprite* unitIcons) {
    // Stored before the early return, because the icon sheet may change while the interface sheet
    // stays the same.
    m_icons = unitIcons;
    if (interfaceSheet == m_sheet)
        return;
    // The buttons were given a bare pointer to the sprite instance, so they are destroyed before
    // it.
    DisableButtons();
    for (auto& b : m_buttons)
        b.reset();
    m_instance.reset();
    m_sheet = interfaceSheet;
    if (!m_sheet)
        return;
    m_instance.reset(new CSpriteInstance(0, 0, m_sheet));
    for (int i = 0; i < SLOT_COUNT; ++i) {
        m_buttons[i].reset(new CButtonSpr(FRAME_SLOT + i, m_instance.get(), FRAME_SLOT + i, FRAME_SLOT_PRESSED + i, -1,
                                          CButton::TYPE_MENU, 17, 0, 0));
        m_buttons[i]->m_priority = 6;
        m_buttons[i]->SetPressSound(EBS_BACK);
        // A button starts disabled and is switched on by rebuild once there is a slot for it to
        // show.
        m_buttons[i]->SetEnabled(false);
    }
}

void TrainingQueueManager::DisableButtons() {
    for (auto& b : m_buttons)
        if (b && b->IsEnabled())
            b->SetEnabled(false);
}

void TrainingQueueManager::ResetTouch() {
    for (auto& b : m_buttons)
        if (b)
            b->ResetTouch();
}

// Null for a slot out of range, and also for a valid one as long as no interface sheet is set.
CButtonSpr* TrainingQueueManager::GetSlotButton(int slot) const {
    return slot >= 0 && slot < SLOT_COUNT ? m_buttons[slot].get() : nullptr;
}

void TrainingQueueManager::Draw(int alpha) {
    if (!m_instance)
        return;
    const Game* game = Game::s_game;
    for (int i = 0; i < SLOT_COUNT; ++i) {
        CButtonSpr* button = m_buttons[i].get();
        // A slot counts as empty if its button is off or no job stands behind it. The second test
        // also guards the access to m_slots below.
        if (!button->IsEnabled() || i >= (int)m_slots.size()) {
            m_instance->PaintFrame(FRAME_EMPTY_BACK + i, 0, alpha & 0xFF, 0, 0);
            m_instance->PaintFrame(FRAME_EMPTY_FACE + i, 0, 255, 0, 0);
            continue;
        }
        button->Draw(alpha);
        const SSlot& slot = m_slots[(size_t)i];
        const quarn::core::rect<short>& area = button->GetRect();
        const int cx = (area.UpperLeftCorner.X + area.LowerRightCorner.X) / 2;
        const int cy = (area.UpperLeftCorner.Y + area.LowerRightCorner.Y) / 2;
        CSprite* sheet = slot.unitIcon ? m_icons : m_sheet;
        // A frame of -1, as GetJobFrame gives for unknown jobs, leaves the button without a
        // picture.
        if (slot.frame >= 0 && sheet)
            sheet->PaintFrame(slot.frame, cx, cy, 0, 0, 0, 255);
        // Only the head of a queue is being worked on. Several slots can have position 0, when the
        // buildings start with different jobs, and each then gets its own clock.
        if (slot.position == 0 && game) {
            // The furthest of the buildings' jobs, read live.
            int progress = 0;
            for (const SJob& job : slot.jobs)
                if (const ActionTrainingResearch* queue = Queue(*game, job.building.get(), m_jobType))
                    progress = std::max(progress, queue->CompletionPercent());
            // Two buildings at 30 and 70 percent show one clock at 0.7. At 0 no clock is drawn.
            if (progress > 0)
                RTSCursor::DrawButtonClock(area, float(progress) * 0.01f);
        }
        // A single job shows no number; counts appear from 2 upwards.
        if (slot.count > 1) {
            const std::string count = std::to_string(slot.count);
            if (m_drawText)
                m_drawText(COUNT_FONT, count.c_str(), area.LowerRightCorner.X, area.LowerRightCorner.Y, 0x22);
            else if (CFont* font = FontHelper::GetFont(COUNT_FONT, true))
                font->DrawString(count.c_str(), area.LowerRightCorner.X, area.LowerRightCorner.Y, 0x22, 255);
        }
    }
}

void TrainingQueueManager::ChangeQueueType(int jobType) {
    if (jobType == m_jobType)
        return;
    // Reset also empties the cached selection, so the next Update with anything selected sees a
    // change and fills the slots for the new type.
    m_jobType = jobType;
    Reset();
}

// Drops presses not yet handled too, since their numbers refer to the slots being cleared.
void TrainingQueueManager::Reset() {
    m_cached.Clear();
    m_infos.clear();
    m_slots.clear();
    m_enabled = 0;
    m_pressed.clear();
    DisableButtons();
}

// Only notes the press; the next Update sends the cancel, just as for a press on the button
// itself. Numbers of slots that are not shown are ignored.
void TrainingQueueManager::PressSlot(int slot) {
    if (slot >= 0 && slot < m_enabled)
        m_pressed.push_back(slot);
}

int TrainingQueueManager::jobCount(const Game& game, Entity* entity) const {
    const ActionTrainingResearch* queue = Queue(game, entity, m_jobType);
    return queue ? queue->size(m_jobType) : 0;
}

// Compares ids place by place, so the same buildings in another order count as a change. The sizes
// are compared first, which lets the loop index both lists.
bool TrainingQueueManager::changed(const Game& game, const EntityList& selection) const {
    if (selection.Size() != m_cached.Size())
        return true;
    for (int i = 0; i < selection.Size(); ++i)
        if (selection.At(i) != m_cached.At(i))
            return true;
    // Progress alone is no change: only the number of jobs counts.
    for (const SEntityInfo& info : m_infos)
        if (jobCount(game, info.entity.get()) != info.jobs)
            return true;
    return false;
}

// Cancels everything merged into the slot, not just one job: a slot with a count of 3 cancels in
// three buildings.
void TrainingQueueManager::sendCancel(Game& game, const SSlot& slot) {
    if (!game.m_commander)
        return;
    // A research is named by its item id, which is the same for every building, so one command can
    // carry them all. Training jobs are named by a job id taken from each building's queue and
    // need a command each.
    if (slot.kind == ActionTrainingResearch::JOB_RESEARCH) {
        // One cancel for every building that queued the research.
        Command* cancel = game.m_commander->GetStaticCommand("CancelResearch", CANCEL_FLAGS);
        if (!cancel)
            return;
        cancel->SetPlayerId(game.m_mainPlayerId);
        if (int32_t* item = cancel->IntValue(0))
            *item = slot.itemId;
        for (const SJob& job : slot.jobs)
            if (job.building)
                cancel->Entities().AddEntity(job.building);
        game.m_commander->Input(*cancel, true);
        return;
    }
    if (slot.kind != ActionTrainingResearch::JOB_UNIT)
        return;
    for (const SJob& job : slot.jobs) {
        Command* cancel = game.m_commander->GetStaticCommand("CancelTraining", CANCEL_FLAGS);
        if (!cancel || !job.building)
            continue;
        cancel->SetPlayerId(game.m_mainPlayerId);
        cancel->Entities().AddEntity(job.building);
        if (int32_t* id = cancel->IntValue(0))
            *id = job.jobId;
        game.m_commander->Input(*cancel, true);
    }
}

void TrainingQueueManager::Update(Game& game, EntityList* selection) {
    // Stands in for a missing selection, so that deselecting everything goes through the same
    // comparison and clears the slots.
    EntityList empty;
    EntityList& current = selection ? *selection : empty;
    // Done before the comparison, so that a selection altered here is noticed in the same call.
    if (game.m_entityManager)
        current.Validate(*game.m_entityManager);
    bool dirty = changed(game, current);
    for (int i = 0; i < m_enabled && i < SLOT_COUNT; ++i)
        if (CButtonSpr* button = m_buttons[i].get())
            if (button->IsEnabled()) {
                button->Update();
                // Presses are gathered first and sent after the loop, together with those noted by
                // PressSlot.
                if (button->Pressed())
                    m_pressed.push_back(i);
            }
    for (int slot : m_pressed)
        if (slot < (int)m_slots.size()) {
            sendCancel(game, m_slots[(size_t)slot]);
            // A cancel forces a rebuild even if the numbers of jobs still look the same.
            dirty = true;
        }
    // Cleared whether or not a rebuild follows, or the same cancel would be sent again on the next
    // call.
    m_pressed.clear();
    if (dirty)
        rebuild(game, current);
}

// Merges the buildings' queues into m_slots, which stays sorted by position throughout; the search
// below depends on that.
void TrainingQueueManager::rebuild(Game& game, const EntityList& selection) {
    Reset();
    m_cached = selection;
    for (int i = 0; i < m_cached.Size(); ++i) {
        const ManagedPtr<Entity> entity =
            game.m_entityManager ? game.m_entityManager->FindEntity(m_cached.At(i)) : ManagedPtr<Entity>();
        const ActionTrainingResearch* queue = Queue(game, entity.get(), m_jobType);
        SEntityInfo info;
        info.entity = entity;
        info.jobs = queue ? queue->size(m_jobType) : 0;
        // Entities without a queue are recorded too, with 0 jobs, so that changed() notices when
        // they get their first one.
        m_infos.push_back(info);
        if (!queue)
            continue;
        // Positions only grow along one building's queue, so the search for
        // a position's entries only moves forward.
        size_t start = 0;
        int position = 0;
        // Take building A with items 5, 5 and building B with 5, 7. A makes slots for 5 at
        // position 0 and 5 at position 1. B's 5 raises the first slot's count to 2, and its 7 goes
        // in as a second slot at position 1.
        for (const ActionTrainingResearch::JOB_TYPE& job : queue->GetQueue()) {
            size_t lo = start;
            while (lo < m_slots.size() && m_slots[lo].position < position)
                ++lo;
            size_t hi = lo;
            while (hi < m_slots.size() && m_slots[hi].position == position)
                ++hi;
            // Searches only the slots of this position, from lo up to hi. The same item further
            // back in a queue therefore keeps a slot of its own.
            auto found = std::find_if(m_slots.begin() + (std::ptrdiff_t)lo, m_slots.begin() + (std::ptrdiff_t)hi,
                                      [&job](const SSlot& s) { return s.kind == job.kind && s.itemId == job.index; });
            SJob entry;
            entry.building = entity;
            entry.jobId = job.id;
            if (found != m_slots.begin() + (std::ptrdiff_t)hi) {
                ++found->count;
                found->jobs.push_back(entry);
            } else {
                SSlot slot;
                slot.frame = GetJobFrame(game, job.kind, job.index, &slot.unitIcon);
                slot.count = 1;
                slot.itemId = job.index;
                slot.position = position;
                slot.kind = job.kind;
                slot.jobs.push_back(entry);
                // Inserting at the end of the position's group keeps the order by position, with
                // slots of one position in the order they were first met.
                m_slots.insert(m_slots.begin() + (std::ptrdiff_t)hi, slot);
                ++hi;
            }
            // The next job has a higher position, so every slot before hi can be passed over.
            start = hi;
            ++position;
        }
    }
    // Slots beyond the last button stay in the list but are neither shown nor open to a press.
    m_enabled = std::min((int)SLOT_COUNT, (int)m_slots.size());
    for (int i = 0; i < m_enabled; ++i)
        if (m_buttons[i])
            m_buttons[i]->SetEnabled(true);
}

// Gives the picture for a job, or -1 when there is none. The flag is written in every case, so the
// pointer must not be null.
int TrainingQueueManager::GetJobFrame(const Game& game, int kind, int itemId, bool* unitIcon) {
    *unitIcon = true;
    if (kind == ActionTrainingResearch::JOB_RESEARCH)
        return RESEARCH_FRAME;
    if (kind != ActionTrainingResearch::JOB_UNIT)
        return -1;
    const CGameDatabase* db = game.GetDatabase();
    // An item that nothing can build has no picture, even if a template for it exists.
    if (!db || !db->Tech().WhoCanBuildMe(itemId))
        return -1;
    const UnitProps* product = db->FindTemplate(itemId);
    // A product with iconFrame 40 uses frame 42. The test for a negative frame comes first, since
    // -1 + 2 would pass as a valid frame.
    return product && product->iconFrame >= 0 ? product->iconFrame + SMALL_ICON_OFFSET : -1;
}
