/*
 * Holds what computer-player actions share: claiming entities, and saving, loading and reporting
 * the common state. Saving turns entity handles into ids. Loading runs in two steps:
 * read_from_stream checks the record, binds the action to its computer player and keeps the bare
 * ids, then PostLoadResolvePointers looks them up in the entity manager, so it has to run once the
 * entities exist. A read that fails returns false, and the action must then not be used.
 */
#include "Gameplay/AI/AI_Action.h"

#include "Gameplay/AI/AI_Executor.h"

#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Sync/StateFields.h"

#include "Application/Data/RTSStream.h"
#include "Application/Log/CGameLog.h"

AI_Action::AI_Action() : m_executor(nullptr), m_loadedUnitId(0) {}

AI_Action::~AI_Action() {}

// Drops the handles without touching the entities: units still reserved keep their code unless
// DismissUnits ran before.
void AI_Action::Init(AI_Executor* executor) {
    m_executor = executor;
    m_unit = ManagedPtr<Entity>();
    m_units.clear();
}

// Only the reservation words change; the handles stay in m_unit and m_units. Entities that are
// gone are skipped.
void AI_Action::DismissUnits() {
    if (Entity* unit = m_unit.get())
        unit->m_aiWord1 = AI_Executor::RESERVED_NONE;
    for (const ManagedPtr<Entity>& handle : m_units)
        if (Entity* e = handle.get())
            e->m_aiWord1 = AI_Executor::RESERVED_NONE;
}

uint32_t AI_Action::IdOf(const ManagedPtr<Entity>& handle) {
    const Entity* e = handle.get();
    return e ? uint32_t(e->m_id) : 0u;
}

void AI_Action::ReadInt(RTSStream& stream, int& value) {
    int32_t saved = 0;
    stream >> saved;
    value = saved;
}

// On refusal templateId keeps its old value. Without an executor there is no database to ask, so
// only an allowed -1 passes.
bool AI_Action::ReadTemplate(RTSStream& stream, int& templateId, bool noneAllowed) const {
    int32_t saved = 0;
    stream >> saved;
    if (stream.HasError())
        return false;
    if ((noneAllowed && saved == -1) || (m_executor && m_executor->Template(saved))) {
        templateId = saved;
        return true;
    }
    CGameLog::error("Computer player: a saved action of type %d names template %d, which the game does not have",
                    GetType(), int(saved));
    stream.SetError();
    return false;
}

ManagedPtr<Entity> AI_Action::ResolveId(uint32_t id) {
    const Game* game = Game::s_game;
    if (id == 0 || !game || !game->m_entityManager)
        return ManagedPtr<Entity>();
    return game->m_entityManager->FindEntity(int(id));
}

// The limit is checked before a caller sizes anything by the count: with a limit of 4096, 4096
// passes and 4097 is refused. After a refusal count still holds the bad number, so callers must
// heed the result.
bool AI_Action::ReadCount(RTSStream& stream, quarn::u32 limit, const char* what, quarn::u32& count) {
    stream >> count;
    if (stream.HasError()) {
        CGameLog::error("Computer player: the saved %s end early", what);
        return false;
    }
    if (count > limit) {
        CGameLog::error("Computer player: %u saved %s, more than the %u a record can hold", count, what, limit);
        stream.SetError();
        return false;
    }
    return true;
}

void AI_Action::write_to_stream(RTSStream& stream) const {
    // The cost words go in this order, not in their declaration order.
    stream << m_cost.energy << m_cost.fourth << m_cost.minerals << m_cost.supply;
    stream << IdOf(m_unit);
    stream << int32_t(m_executor ? m_executor->m_playerId : -1);
    stream << quarn::u32(m_units.size());
    // An empty handle still writes an id, 0, so the ids always match the count before them.
    for (const ManagedPtr<Entity>& handle : m_units)
        stream << IdOf(handle);
}

bool AI_Action::read_from_stream(RTSStream& stream) {
    int32_t owner = 0;
    stream >> m_cost.energy >> m_cost.fourth >> m_cost.minerals >> m_cost.supply;
    stream >> m_loadedUnitId >> owner;
    if (stream.HasError()) {
        CGameLog::error("Computer player: a saved action of type %d ends early", GetType());
        return false;
    }
    // The owner is the computer player whose record is being read: an action
    // in its list that named another would act for that player, and keep its
    // pointer after that player's brain is gone. Without a reader, the one of
    // that id among the match's slots.
    AI_Executor* reader = m_executor;
    // Cleared first, so that a record with the wrong owner leaves the action unbound. The bound
    // player is kept in reader for the comparison.
    m_executor = nullptr;
    if (reader) {
        if (reader->m_playerId == owner)
            m_executor = reader;
    } else if (const Game* game = Game::s_game) {
        for (IAIExecutor* slot : game->m_aiExecutors) {
            // Slots that are empty or hold another kind of executor give null here and are passed
            // over; the first match wins.
            AI_Executor* executor = dynamic_cast<AI_Executor*>(slot);
            if (!m_executor && executor && executor->m_playerId == owner)
                m_executor = executor;
        }
    }
    if (reader && !m_executor) {
        CGameLog::error("Computer player: a saved action of type %d belongs to player %d, in the record of player %d",
                        GetType(), int(owner), reader->m_playerId);
        return false;
    }
    if (!m_executor) {
        // An action without its computer player must never run.
        CGameLog::error("Computer player: a saved action of type %d belongs to player %d, no computer player",
                        GetType(), int(owner));
        return false;
    }
    quarn::u32 count = 0;
    if (!ReadCount(stream, MAX_SAVED_UNITS, "claimed units", count))
        return false;
    m_loadedUnitIds.assign(count, 0u);
    for (uint32_t& id : m_loadedUnitIds)
        stream >> id;
    return !stream.HasError();
}

// Ids that no longer resolve become empty handles and keep their place in the list. The saved ids
// are used up here, so a second call would empty m_unit and m_units.
void AI_Action::PostLoadResolvePointers() {
    m_unit = ResolveId(m_loadedUnitId);
    m_units.clear();
    for (uint32_t id : m_loadedUnitIds)
        m_units.push_back(ResolveId(id));
    m_loadedUnitId = 0;
    m_loadedUnitIds.clear();
}

void AI_Action::VisitState(IStateSink& sink) const {
    sink.Int("minerals", m_cost.minerals);
    sink.Int("energy", m_cost.energy);
    sink.Int("supply", m_cost.supply);
    sink.Int("fourth", m_cost.fourth);
    VisitHandle(sink, "m_unit", m_unit);
    CStateGroup units(sink, "m_units");
    sink.Int("count", int64_t(m_units.size()));
    int64_t i = 0;
    for (const ManagedPtr<Entity>& handle : m_units)
        sink.Element("id", i++, IdOf(handle));
}

void WriteAIAction(RTSStream& stream, const AI_Action* action) {
    if (!action) {
        stream << quarn::u32(0);
        return;
    }
    // The type goes ahead of the record because a reader must create the right class before it can
    // call its read_from_stream.
    stream << quarn::u32(action->GetType());
    action->write_to_stream(stream);
}
