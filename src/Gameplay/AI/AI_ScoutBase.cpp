/*
 * A state machine that does one state's work per run, so a change of m_state takes effect on the
 * next run. The scout lives in m_unit, and the search and walk states fall back to drawing a new
 * wait once it is empty. FindMainBuilding leaves the visited player in m_scoutedPlayer, which
 * FindGathering then relies on. Saved games carry the delays, the countdown, the state and that
 * player, and loading checks them before use.
 */
#include "Gameplay/AI/AI_ScoutBase.h"

#include "Gameplay/AI/AI_Executor.h"

#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Sync/IStateSink.h"

#include "Application/Data/RTSStream.h"
#include "Application/Log/CGameLog.h"

#include <cmath>

namespace {

// The race bits of a player's race number; 0x40 marks a variant of the race.
const int kRaceVariantBit = 0x40;

// An entity without props gives -1, the same value EquivalentFor returns for a missing template,
// so callers must rule out negatives before comparing the two.
int TemplateOf(const Entity& e) { return e.m_props ? e.m_props->typeId : -1; }

} // namespace

int AI_ScoutBase::Run() {
    switch (m_state) {
    case STATE_DRAW_WAIT:
        DrawWait();
        break;
    case STATE_WAIT:
        // The test comes before the subtraction: a wait of 100 ms with 40 ms ticks goes 60, 20,
        // -20, and the fourth run changes the state.
        if (m_countdown <= 0)
            m_state = STATE_CHOOSE_SCOUT;
        else
            m_countdown -= m_executor->TickLength();
        break;
    case STATE_CHOOSE_SCOUT:
        ChooseScout();
        break;
    case STATE_FIND_MAIN_BUILDING:
        if (Entity* scout = m_unit.get())
            FindMainBuilding(*scout);
        else
            m_state = STATE_DRAW_WAIT;
        break;
    case STATE_GO_TO_MAIN_BUILDING:
    // Both walks are watched the same way. A walk counts as over as soon as the current action is
    // not ACTION_GO_TO, whether the scout arrived or got another order.
    case STATE_GO_TO_GATHERING:
        if (!m_unit)
            m_state = STATE_DRAW_WAIT;
        else if (m_unit->GetActionType() != ACTION_GO_TO)
            m_state = m_state == STATE_GO_TO_MAIN_BUILDING ? STATE_FIND_GATHERING : STATE_AGAIN;
        break;
    case STATE_FIND_GATHERING:
        if (!m_unit)
            m_state = STATE_DRAW_WAIT;
        else
            FindGathering();
        break;
    // Goes round again with the same scout and without a new wait.
    case STATE_AGAIN:
        m_state = STATE_FIND_MAIN_BUILDING;
        break;
    default:
        break;
    }
    return RESULT_KEEP;
}

// Delays of 1000 and 4000 draw from a range of 3000, so the wait is 1000 to 3999 ms.
void AI_ScoutBase::DrawWait() {
    // The former scout keeps its reservation code.
    m_unit = ManagedPtr<Entity>();
    // Equal (or crossed) delays leave no range to draw from: the draw still
    // takes its turn of the generator, gives 0, and the wait is the shortest.
    m_countdown = m_minDelay + m_executor->Draw(m_maxDelay - m_minDelay);
    m_state = STATE_WAIT;
}

// Without a player or a free worker the state stays as it is, so the choice is tried again on the
// next run with no new wait.
void AI_ScoutBase::ChooseScout() {
    const GamePlayer* player = m_executor->GetPlayer();
    if (!player)
        return;
    for (const ManagedPtr<Entity>& handle : player->units) {
        Entity* unit = handle.get();
        if (unit && unit->IsWorker() && unit->m_aiWord1 == AI_Executor::RESERVED_NONE) {
            // The code keeps the worker from being picked by actions that take only unreserved
            // units, such as AI_RepairBase.
            unit->m_aiWord1 = AI_Executor::RESERVED_SCOUT;
            m_unit = handle;
            m_state = STATE_FIND_MAIN_BUILDING;
            return;
        }
    }
}

// Clearing the variant bit makes a variant share its race's templates: race 0x42 becomes 2.
int AI_ScoutBase::EquivalentFor(int unitType, int race) const {
    const Game* game = m_executor->GetGame();
    const CGameDatabase* database = game ? game->GetDatabase() : nullptr;
    if (!database || !CGameDatabase::Unit.flag)
        return -1;
    const UnitProps* unit = database->GetTemplateEquivalent(CGameDatabase::Unit[unitType], race & ~kRaceVariantBit);
    return unit ? unit->typeId : -1;
}

void AI_ScoutBase::SendScoutTo(const Entity& goal) {
    const quarn::core::vector2df spot = m_executor->ClosestFreeSpot(goal.m_position);
    m_executor->OrderUnit(m_unit, spot.X, spot.Y, false);
}

// The first match wins, by player order and then by building order. Neither distance nor which of
// the three types it is plays a part.
void AI_ScoutBase::FindMainBuilding(Entity& scout) {
    const Game* game = m_executor->GetGame();
    // Cleared before the search, so a search without result does not leave the player of an
    // earlier visit behind.
    m_scoutedPlayer = -1;
    if (!game)
        return;
    for (size_t i = 0; i < game->m_players.size(); ++i) {
        const GamePlayer* other = game->m_players[i];
        if (!other || !scout.IsEnemyByIndex(*game, int(i)))
            continue;
        // Worked out for each player anew, since the templates depend on that player's race.
        const int goals[] = {EquivalentFor(UNIT_COMMAND_CENTER, other->race), EquivalentFor(UNIT_GARRISON, other->race),
                             EquivalentFor(UNIT_FACTORY, other->race)};
        for (const ManagedPtr<Entity>& handle : other->buildings) {
            const Entity* building = handle.get();
            if (!building)
                continue;
            const int type = TemplateOf(*building);
            // Without the test for a negative type, a building without props would match a goal
            // that the database lacks, both being -1.
            if (type < 0 || (type != goals[0] && type != goals[1] && type != goals[2]))
                continue;
            SendScoutTo(*building);
            m_state = STATE_GO_TO_MAIN_BUILDING;
            // Stores the player's id, not the index i, because FindGathering looks the player up
            // by id.
            m_scoutedPlayer = building->m_playerId;
            return;
        }
    }
    // Nothing left to look at: the scout stays where it is and looks again
    // on the next tick.
}

// The state moves on before anything is looked up, so every early return is covered: with no walk
// ordered, the next run sees no ACTION_GO_TO and goes on to STATE_AGAIN.
void AI_ScoutBase::FindGathering() {
    m_state = STATE_GO_TO_GATHERING;
    const Game* game = m_executor->GetGame();
    const GamePlayer* scouted = game ? game->GetPlayerById(m_scoutedPlayer, true) : nullptr;
    if (!scouted)
        return;
    const int headquarters = EquivalentFor(UNIT_COMMAND_CENTER, scouted->race);
    const Entity* home = nullptr;
    // The loop does not stop at a match, so with several headquarters the last in the list is the
    // one measured from.
    for (const ManagedPtr<Entity>& handle : scouted->buildings)
        if (const Entity* building = handle.get())
            if (headquarters >= 0 && TemplateOf(*building) == headquarters)
                home = building;
    if (!home)
        return;
    const int gathering = EquivalentFor(UNIT_GATHERING, scouted->race);
    const Entity* farthest = nullptr;
    // Starting at 0 with a strict comparison leaves out a building at the headquarters' own
    // position; of distances 30, 50 and 50 the first 50 is kept.
    float best = 0.f;
    for (const ManagedPtr<Entity>& handle : scouted->buildings) {
        const Entity* building = handle.get();
        if (!building || gathering < 0 || TemplateOf(*building) != gathering)
            continue;
        const float dx = building->m_position.X - home->m_position.X;
        const float dy = building->m_position.Y - home->m_position.Y;
        const float distance = std::sqrt(dx * dx + dy * dy);
        if (distance > best) {
            best = distance;
            farthest = building;
        }
    }
    if (farthest)
        SendScoutTo(*farthest);
}

// The order of the five numbers is the format: read_from_stream takes them by position, so the two
// must change together.
void AI_ScoutBase::write_to_stream(RTSStream& stream) const {
    AI_Action::write_to_stream(stream);
    stream << int32_t(m_minDelay) << int32_t(m_maxDelay) << int32_t(m_countdown) << int32_t(m_state)
           << int32_t(m_scoutedPlayer);
}

// The numbers go into a local array first and reach the members only after the checks, so a
// refused record leaves these five members unchanged, though the base part has been read by then.
bool AI_ScoutBase::read_from_stream(RTSStream& stream) {
    if (!AI_Action::read_from_stream(stream))
        return false;
    int32_t fields[5] = {};
    for (int32_t& field : fields)
        stream >> field;
    if (stream.HasError())
        return false;
    // A negative wait was never written, and its range could not be drawn;
    // a state outside the cycle would leave the scout idle for good.
    if (fields[0] < 0 || fields[1] < 0) {
        CGameLog::error("Computer player: a saved scout waits %d to %d ms", int(fields[0]), int(fields[1]));
        return false;
    }
    // E_STATE_COUNT is 8, so states 0 to 7 pass.
    if (fields[3] < 0 || fields[3] >= E_STATE_COUNT) {
        CGameLog::error("Computer player: a saved scout is in state %d, not 0 to %d", int(fields[3]),
                        int(E_STATE_COUNT) - 1);
        return false;
    }
    m_minDelay = fields[0];
    m_maxDelay = fields[1];
    m_countdown = fields[2];
    m_state = fields[3];
    m_scoutedPlayer = fields[4];
    return true;
}

void AI_ScoutBase::VisitState(IStateSink& sink) const {
    AI_Action::VisitState(sink);
    sink.Int("m_minDelay", m_minDelay);
    sink.Int("m_maxDelay", m_maxDelay);
    sink.Int("m_countdown", m_countdown);
    sink.Int("m_state", m_state);
    sink.Int("m_scoutedPlayer", m_scoutedPlayer);
}
