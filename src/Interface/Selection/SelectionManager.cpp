// The selection rules, in the order a pick meets them: dead ids go, a ground
// or unknown node is a ground tap, a type filter keeps only the local
// player's entities of the type, the click is recorded (also for what is
// then refused, so that a tap on a cloaked enemy still reads as a tap on
// it), capabilities refuse, and then the mixing rule (own units never mix
// with others; an enemy tapped with own units selected is their target)
// and, for rectangles, the priority rule (the strongest kind wins, "SameType"
// keeps the first type met) decide what the selection becomes.
#include "Interface/Selection/SelectionManager.h"

#include "Application/Data/RTSStream.h"
#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Database/CCommandTables.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Database/NamedProps.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Level/SSelectionBlock.h"
#include "Gameplay/Core/Match/Game.h"

#include <algorithm>

using quarn::core::line3df;
using quarn::core::vector3df;

// The three group lists are made here and the vector is not resized afterwards, so positions 0 to
// 2 can be indexed throughout.
SelectionManager::SelectionManager(Game& game) : m_game(game), m_groups(GROUP_COUNT) {}

void SelectionManager::SetCurrentSelection(EntityList* list) {
    m_current = list;
    for (EntityList& group : m_groups)
        group.Clear();
}

EntityList* SelectionManager::GetSelectionGroup(int n) {
    // n counts from 1 and m_activeGroup from 0, so n = 2 meets active group 1. The stored copy of
    // the active group can lag behind, since taps edit the current list; that is why the live list
    // is handed out.
    if (n - 1 == m_activeGroup && m_current)
        return m_current;
    return &m_groups[size_t(n - 1)];
}

void SelectionManager::ClearSelection() {
    if (m_current)
        *m_current = EntityList();
}

// Leaves the selection and m_lastSelectionKind alone. The 0 it returns equals RESULT_NOTHING, so
// pick methods can pass it straight on as their result.
int SelectionManager::ClearLastSelection() {
    m_clickKind = CLICK_NONE;
    m_clickedEntity = ManagedPtr<Entity>();
    m_clickedId = 0;
    m_clickPosition = vector3df();
    m_flags = 0;
    return 0;
}

void SelectionManager::ResetTimeLastGroup() { m_timeLastGroup = m_game.m_time; }

const SelectionCapabilityProps* SelectionManager::HasSelectionCapability(unsigned int mask, const Entity& e) const {
    const CGameDatabase* database = m_game.GetDatabase();
    if (!e.m_props || !database)
        return nullptr;
    const CCommandTables& tables = database->Commands();
    const uint32_t set = uint32_t(e.m_props->selectionClass);
    for (int i = 0; i < 32; ++i) {
        // Each set bit of selectionClass is the index of a capability record: 0b101 looks up
        // records 0 and 2, the lower one first.
        if (!(set >> i & 1u))
            continue;
        const SelectionCapabilityProps* record = tables.GetSelectionCapability(i);
        if (!record)
            continue;
        // Only the low byte names the mask bit. Values of 32 and up are skipped because shifting a
        // 32-bit number that far is undefined.
        const int bit = record->bitNumber & 0xFF;
        if (bit < 32 && (uint32_t(1) << bit & mask))
            return record;
    }
    return nullptr;
}

bool SelectionManager::Has(int capability, const Entity& e) const {
    return HasSelectionCapability(uint32_t(CCommandTables::sSelectionCapability[capability]), e) != nullptr;
}

int SelectionManager::GetSelectionPriority(const Entity& e) const {
    // A record with bitNumber 0x0305 and a template selectionPriority of 2 gives 3 + 2 = 5. A
    // record that was found also proves that m_props is set, so it can be read below without a
    // test.
    const SelectionCapabilityProps* record =
        HasSelectionCapability(uint32_t(CCommandTables::sSelectionCapability[SELCAP_PRIORITY]), e);
    if (!record)
        return 0;
    // The record's bytes above its bit number carry its priority value.
    return (record->bitNumber >> 8) + e.m_props->selectionPriority;
}

void SelectionManager::SelectObject(const ManagedPtr<Entity>& e, bool add) {
    if (!e || !m_current)
        return;
    // Does nothing when the list is already in the wanted state: no second add of a member, no
    // removal of a stranger.
    if (m_current->IsEntityInList(e->GetId()) == add)
        return;
    if (add)
        m_current->AddEntity(e->GetId());
    else
        m_current->RemoveEntity(e->GetId());
}

int SelectionManager::ReturnPositionClicked(const line3df* ray) {
    if (!ray)
        return ClearLastSelection();
    const line3df copy = *ray;
    if (m_groundPick)
        m_groundPick(copy, m_clickPosition);
    m_clickKind = CLICK_GROUND;
    m_clickedEntity = ManagedPtr<Entity>();
    m_clickedId = 0;
    // Added to the flags rather than assigned, so the touch kind set beforehand through SetFlags
    // survives next to what was hit.
    m_flags |= FLAG_GROUND;
    return RESULT_GROUND;
}

bool SelectionManager::isOwn(const Entity& e) const { return e.m_playerId == m_game.m_mainPlayerId; }

bool SelectionManager::isEnemy(const Entity& e) const { return e.IsEnemyByPlayerId(m_game, m_game.m_mainPlayerId); }

ManagedPtr<Entity> SelectionManager::find(int id) const {
    return m_game.m_entityManager ? m_game.m_entityManager->FindEntity(id) : ManagedPtr<Entity>();
}

void SelectionManager::validate(EntityList& list) const {
    if (m_game.m_entityManager)
        list.Validate(*m_game.m_entityManager);
}

int SelectionManager::ApplySelection(const ManagedPtr<Entity>& entity, const vector3df& objectPosition,
                                     const line3df* ray, bool additive, int typeFilter) {
    if (m_current)
        validate(*m_current);
    // -1 means no filter. A positive filter is a template id and is turned into that template's
    // typeId; without such a template the number itself is compared. A filter of 0 matches typeId
    // 0.
    int key = -1;
    if (typeFilter > 0) {
        const UnitProps* props = m_game.GetDatabase() ? m_game.GetDatabase()->FindTemplate(typeFilter) : nullptr;
        key = props ? props->typeId : typeFilter;
    } else if (typeFilter == 0) {
        key = 0;
    }
    if (!entity)
        return ReturnPositionClicked(ray);
    const Entity& e = *entity;
    // A pick the filter turns away wipes the whole tap record, flags included, unlike the refusals
    // further down, which leave the record of the click in place.
    if (key >= 0 && (!e.m_props || e.m_props->typeId != key || !isOwn(e)))
        return ClearLastSelection();

    m_clickKind = CLICK_OBJECT;
    m_clickedEntity = entity;
    m_clickedId = e.GetId();
    m_clickPosition = objectPosition;
    m_flags |= FLAG_OBJECT;
    // The kind of object is tested before its owner, so an objective of the local player gets
    // FLAG_OBJECTIVE and not FLAG_OWN. Exactly one of these six flags is added; a single tap on an
    // own unit, starting from 0x100, ends at 0x42100.
    if (e.IsResource() || e.IsEnergyResource())
        m_flags |= FLAG_RESOURCE;
    else if (e.IsObjective())
        m_flags |= FLAG_OBJECTIVE;
    else if (e.IsAttackableProps())
        m_flags |= FLAG_ATTACKABLE_PROP;
    else if (isOwn(e))
        m_flags |= FLAG_OWN;
    else if (isEnemy(e))
        m_flags |= FLAG_ENEMY;
    else
        m_flags |= FLAG_OTHER;

    if (isEnemy(e) && e.m_stealthed)
        return RESULT_NOTHING;
    if (!Has(SELCAP_SELECTABLE, e))
        return RESULT_NOTHING;
    // With the repair cursor the entity is what the command is aimed at, so this returns before
    // anything below can change the selection.
    if (m_repairCursor && m_repairCursor())
        return RESULT_TARGET;
    if (m_activeGroup >= 0 && !Has(SELCAP_GROUPING, e))
        return RESULT_NOTHING;
    if (additive && !Has(SELCAP_BY_RECTANGLE, e))
        return RESULT_NOTHING;
    if (!m_current)
        return RESULT_NOTHING;

    if (!m_current->IsEmpty()) {
        // Looking at the first entry is enough because own and foreign entities are not mixed in
        // the list. Dead ids were dropped on entry, so a missing first entity is the exception and
        // counts as not own.
        const ManagedPtr<Entity> first = find(m_current->At(0));
        const bool firstOwn = first && isOwn(*first);
        if (isOwn(e)) {
            if (!firstOwn)
                m_current->Clear();
        } else if (isEnemy(e)) {
            // The own selection stays untouched so that it can receive the order against this
            // enemy. With foreign entities selected the enemy goes on to the steps below like any
            // other pick.
            if (firstOwn)
                return RESULT_TARGET;
        } else {
            if (additive && firstOwn)
                return RESULT_TARGET;
            if (!additive)
                m_current->Clear();
        }
    }
    // Must follow the mixing rule, which may have emptied the list; an empty list has nobody to
    // compare with. The call can also thin out the list itself, even when it refuses the newcomer.
    if (additive && !m_current->IsEmpty() && !applyPriority(e))
        return RESULT_NOTHING;

    m_lastSelectionKind = key >= 0 ? KIND_TYPE : additive ? KIND_ADDITIVE : KIND_SINGLE;
    if (m_activeGroup < 0) {
        if (!additive)
            m_current->Clear();
        SelectObject(entity, true);
        return RESULT_SELECTED;
    }
    // Inside an active group a plain tap toggles: a member is taken out, a stranger is put in. A
    // rectangle only adds, so it leaves members as they are.
    const bool selected = m_current->IsEntityInList(e.GetId());
    if (selected && additive)
        return RESULT_SELECTED;
    SelectObject(entity, !selected);
    if (selected)
        return RESULT_REMOVED;
    // An entity belongs to one group at a time, so joining the active one takes it out of the
    // stored lists of the others.
    for (int g = 0; g < GROUP_COUNT; ++g)
        if (g != m_activeGroup)
            m_groups[size_t(g)].RemoveEntity(e.GetId());
    return RESULT_SELECTED;
}

// Returns whether the newcomer may join and removes from m_current whatever it displaces; adding
// it is left to the caller.
bool SelectionManager::applyPriority(const Entity& e) {
    const int p = GetSelectionPriority(e);
    // An entity that can't share a selection ends up alone or not at all: one stronger member
    // keeps it out, while weaker and equal ones are cleared.
    if (!Has(SELCAP_MULTIPLE, e)) {
        for (int id : m_current->GetIds()) {
            const ManagedPtr<Entity> other = find(id);
            if (other && GetSelectionPriority(*other) > p)
                return false;
        }
        m_current->Clear();
        return true;
    }
    const bool sameType = Has(SELCAP_SAME_TYPE, e);
    std::vector<int> ids = m_current->GetIds();
    size_t i = 0;
    bool keep = true;
    while (i < ids.size()) {
        const ManagedPtr<Entity> other = find(ids[i]);
        // An id that no longer resolves has no priority to compare, so it is stepped over and
        // kept.
        if (!other) {
            ++i;
            continue;
        }
        const int q = GetSelectionPriority(*other);
        // After an erase the next id slides into position i, so i stays put. With priorities 1, 3,
        // 2 against a newcomer of 2, the 1 is erased, the 3 ends the loop with a refusal, and 3, 2
        // remain.
        if (q < p) {
            ids.erase(ids.begin() + long(i));
        } else if (q > p) {
            keep = false;
            break;
        } else if (!Has(SELCAP_MULTIPLE, *other)) {
            ids.erase(ids.begin() + long(i));
        } else if (sameType && other->m_props != e.m_props) {
            // Same type means the same template record, compared by pointer. The member met first
            // wins and the newcomer is refused.
            keep = false;
            break;
        } else {
            ++i;
        }
    }
    // Entries removed before a stronger one stay removed.
    m_current->SetIds(std::move(ids));
    return keep;
}

void SelectionManager::SetCurrentSelectionGroup(int g) {
    if (!m_current)
        return;
    validate(*m_current);
    m_current->SortUniq();
    if (g < 0) {
        if (m_activeGroup >= 0) {
            EntityList& stored = m_groups[size_t(m_activeGroup)];
            stored = *m_current;
            // Only living units of the local player are stored, so a selected building or foreign
            // entity does not enter the group.
            stored.KeepIds([this](int id) {
                const ManagedPtr<Entity> e = find(id);
                return e && e->IsUnit() && isOwn(*e);
            });
        }
        m_activeGroup = -1;
        return;
    }
    if (g >= GROUP_COUNT)
        return;
    EntityList& group = m_groups[size_t(g)];
    // An empty group is filled on first recall: from the current selection when no group is
    // active, otherwise from the stored list of the group being left.
    if (group.IsEmpty())
        group = m_activeGroup < 0 ? *m_current : m_groups[size_t(m_activeGroup)];
    m_activeGroup = g;
    m_timeLastGroup = m_game.m_time;
    *m_current = group;
    validate(*m_current);
    m_current->SortUniq();
    for (int other = 0; other < GROUP_COUNT; ++other) {
        if (other == g)
            continue;
        EntityList& list = m_groups[size_t(other)];
        validate(list);
        list.SortUniq();
        const std::vector<int>& current = m_current->GetIds();
        // binary_search needs sorted ids, which the SortUniq of m_current above provides. The loop
        // edits only the other groups, so the reference to the current ids stays valid.
        list.KeepIds([&current](int id) { return !std::binary_search(current.begin(), current.end(), id); });
    }
}

// Needs the entities to be loaded already, as Read only brings back the id. An id of 0 gives an
// empty handle.
void SelectionManager::PostLoadResolvePointers() { m_clickedEntity = m_clickedId > 0 ? find(m_clickedId) : ManagedPtr<Entity>(); }

void SelectionManager::Write(RTSStream& out) const {
    SSelectionBlock block;
    block.flags = m_flags;
    block.activeGroup = m_activeGroup;
    block.lastSelectionKind = quarn::u8(m_lastSelectionKind & 0xFF);
    block.clickKind = quarn::u8(m_clickKind & 0xFF);
    block.clickPosition = m_clickPosition;
    block.clickedEntity = m_clickedEntity ? m_clickedEntity->GetId() : 0;
    for (int g = 0; g < GROUP_COUNT; ++g)
        block.groups[g] = m_groups[size_t(g)];
    block.Write(out);
}

bool SelectionManager::Read(RTSStream& in) {
    // Everything is read into a local block first, so a failed read returns before any member has
    // changed.
    SSelectionBlock block;
    if (!block.Read(in)) {
        CGameLog::error("saved game: the selection is damaged or cut short");
        return false;
    }
    m_flags = block.flags;
    m_activeGroup = block.activeGroup;
    m_lastSelectionKind = block.lastSelectionKind;
    m_clickKind = block.clickKind;
    m_clickPosition = block.clickPosition;
    m_clickedId = block.clickedEntity;
    m_clickedEntity = ManagedPtr<Entity>();
    for (int g = 0; g < GROUP_COUNT; ++g)
        m_groups[size_t(g)] = block.groups[g];
    return true;
}
