/*
 * Turns the unit abilities of the executor's race into commands that run at once. Run checks the
 * timer gates and calls the race's blocks; a block hands ForCasters a test for one caster, and
 * that test searches the enemy's lists and issues the command. The transformations work apart from
 * this, comparing the two sides' air and anti-air counts. Three timers carry over from tick to
 * tick: a closed gate counts its timer down, an open block sets it again, and they are what the
 * save and the state walk add to the base's data.
 */
#include "Gameplay/AI/AI_UseSpecialAbilities.h"

#include "Gameplay/AI/AI_EschatonFireAbility.h"
#include "Gameplay/AI/AI_Executor.h"

#include "Gameplay/Core/Commands/AbilityResearch.h"
#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Commands/CommandEffects.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Sync/IStateSink.h"

#include "Application/Data/RTSStream.h"

#include <cfloat>
#include <memory>
#include <vector>

namespace {

// What the timers wait after their block, ms.
const int kTransformPeriod = 9979;
// These four periods start after a block has issued a command, while the transform period above
// starts with each check. A block that found no target therefore looks again on the next tick.
const int kChronospherePeriod = 2113;
const int kDeathDivePeriod = 2113;
const int kDropBombPeriod = 2013;
const int kEmpBlastPeriod = 1987;
// Reaches of the blocks (world units) and the crowds that make them fire.
const float kLaserArrayReach = 1400.f;
// The crowd has to be exceeded, so the laser array needs at least 5 enemies in reach and the
// disgorge at least 3.
const int kLaserArrayCrowd = 4;
const float kChronosphereReach = 1000.f;
const float kDeathDiveReach = 800.f;
const float kDisgorgeReach = 700.f;
const int kDisgorgeCrowd = 2;

float Squared(float value) { return value * value; }

float DistanceSquaredXY(const Entity& a, const Entity& b) {
    return Squared(a.m_position.X - b.m_position.X) + Squared(a.m_position.Y - b.m_position.Y);
}

// Used for the laser array's reach, so height counts there; the other blocks measure in the ground
// plane. Distances stay squared and are compared with squared reaches, which spares the square
// root.
float DistanceSquared3D(const Entity& a, const Entity& b) {
    return DistanceSquaredXY(a, b) + Squared(a.m_position.Z - b.m_position.Z);
}

// Maps a UNIT_ constant to the type id the loaded database gives it, or -1 while the table's flag
// is unset. Callers must test for -1 before using the result as an index.
int UnitType(int unitType) { return CGameDatabase::Unit.flag ? CGameDatabase::Unit[unitType] : -1; }

// Without the test for a negative type, an unknown type could match props whose own id is -1.
bool IsOfType(const Entity& e, int unitType) {
    const int type = UnitType(unitType);
    return type >= 0 && e.m_props && e.m_props->typeId == type;
}

// The int parameter of the match's command, 0 when it has none.
int IntParam(Command& command, int index) {
    const int32_t* value = command.IntValue(index);
    return value ? *value : 0;
}

// The entities of the list that pass the test, counted.
template <class TTest>
int Count(const CHandleList& list, TTest test) {
    int count = 0;
    // Handles whose entity is gone give null and are left out of the count.
    for (const ManagedPtr<Entity>& handle : list)
        if (const Entity* e = handle.get())
            count += test(*e) ? 1 : 0;
    return count;
}

// The first entity of the list that passes the test, else null.
template <class TTest>
const Entity* First(const CHandleList& list, TTest test) {
    // List order decides, not distance: a target further away wins if it stands earlier in the
    // list.
    for (const ManagedPtr<Entity>& handle : list)
        if (const Entity* e = handle.get())
            if (test(*e))
                return e;
    return nullptr;
}

} // namespace

int AI_UseSpecialAbilities::Run() {
    // The default branch takes race 1 and also any value that is neither 2 nor 3.
    switch (m_executor->m_race) {
    case RACE_WARDEN:
        // The gates differ at exactly 0: this one needs a negative timer, the Chronosphere's opens
        // at 0. Starting from the default 0, this block waits one tick while the Chronosphere may
        // run on the first.
        if (Gate(m_transformTimer, m_transformTimer < 0))
            RunTransformations();
        RunLaserArray();
        RunAegisShield();
        if (Gate(m_timerA, m_timerA <= 0))
            RunChronosphere();
        break;
    case RACE_MYRIAD:
        if (Gate(m_timerB, m_timerB <= 0))
            RunDeathDive();
        RunDisgorge();
        break;
    default:
        RunRaze();
        if (Gate(m_timerB, m_timerB < 0))
            RunDropBomb();
        if (Gate(m_timerA, m_timerA < 0))
            RunEmpBlast();
        break;
    }
    return RESULT_KEEP;
}

// The caller evaluates the test before the call, so a tick that brings the timer to its limit
// opens the gate on the following run. With ticks of 100 ms, 2113 falls to -87 after 22 closed
// runs and the 23rd opens. An open gate leaves the timer as it is, so it stays open until the
// block sets a new period.
bool AI_UseSpecialAbilities::Gate(int& timer, bool open) const {
    if (!open)
        timer -= m_executor->TickLength();
    return open;
}

void AI_UseSpecialAbilities::Transform(const ManagedPtr<Entity>& unit) {
    Command* transform = m_executor->StaticCommand("Transform", 0);
    if (!transform || !unit)
        return;
    transform->Entities().AddEntity(unit);
    m_executor->Execute(*transform);
}

void AI_UseSpecialAbilities::RunTransformations() {
    // Set before anything is checked, so the full period passes even when there is no player or
    // nothing to change.
    m_transformTimer = kTransformPeriod;
    const GamePlayer* player = m_executor->GetPlayer();
    if (!player)
        return;
    const int enemyAir = m_executor->CountCombatUnits(m_executor->m_enemyId, EML_AIR, AI_Executor::ANY_LAYER);
    const int ownAntiAir = m_executor->CountCombatUnits(m_executor->m_playerId, AI_Executor::ANY_LAYER, EML_AIR);
    // The difference is also the number of units to change. With 5 enemy air units against 2 own
    // anti-air units, 3 units go up; with 2 against 5, it is -3 and 3 units come down.
    int missing = enemyAir - ownAntiAir;
    const bool guardians = player->HasResearchFlag(RESEARCH_GUARDIAN_TRANSFORM);
    // Short of anti-air: ground forms take to the air; with more than enough,
    // the air forms come down.
    const bool up = missing > 0;
    // A balance of 0 lands here too and stays 0, so the loop below stops before its first unit.
    if (!up)
        missing = -missing;
    // The loop walks a copy, so a command that alters the player's unit list cannot invalidate the
    // iteration.
    const std::vector<ManagedPtr<Entity>> units(player->units.begin(), player->units.end());
    for (const ManagedPtr<Entity>& handle : units) {
        if (missing == 0)
            break;
        const Entity* unit = handle.get();
        if (!unit)
            continue;
        // The guardian research is asked for on the way up; on the way down a ranged guardian
        // changes without that test.
        const bool changes = up ? IsOfType(*unit, UNIT_DEVIANT_GROUND) || (guardians && IsOfType(*unit, UNIT_GUARDIAN_MELEE))
                                : IsOfType(*unit, UNIT_DEVIANT_AIR) || IsOfType(*unit, UNIT_GUARDIAN_RANGED);
        if (!changes)
            continue;
        Transform(handle);
        --missing;
    }
}

bool AI_UseSpecialAbilities::ForCasters(int unitType, int research, const char* command, E_CASTERS casters,
                                        const CasterVisit& visit) {
    const GamePlayer* player = m_executor->GetPlayer();
    // The type indexes the player's per-type counts, hence the checks for -1 and for a list too
    // short to hold it. A count of 0 ends the block before the unit list is copied.
    const int type = UnitType(unitType);
    if (!player || type < 0 || size_t(type) >= player->counted.size() || player->counted[size_t(type)] <= 0 ||
        player->GetResearchLevel(research) < 1)
        return false;
    Command* probe = m_executor->StaticCommand(command, 0);
    if (!probe)
        return false;
    bool issued = false;
    // The casters' commands change orders only; the list walked stays as it is.
    const std::vector<ManagedPtr<Entity>> units(player->units.begin(), player->units.end());
    for (const ManagedPtr<Entity>& handle : units) {
        Entity* caster = handle.get();
        if (!caster || !caster->m_props || caster->m_props->typeId != type || caster->m_blocked)
            continue;
        // Take three unblocked casters, the first cooling down and the other two ready.
        // CASTERS_FIRST_FOUND stops at the first and issues nothing, CASTERS_FIRST_READY visits
        // the second alone, and CASTERS_EVERY_READY visits the second and third.
        const bool ready = CommandRules::IsReady(*caster, *probe);
        if (!ready && casters != CASTERS_FIRST_FOUND)
            continue;
        if (ready && visit(handle, *probe))
            issued = true;
        // The two first-caster modes end here even when the visit declined, so a later caster is
        // not tried in its place this tick.
        if (casters != CASTERS_EVERY_READY)
            return issued;
    }
    return issued;
}

void AI_UseSpecialAbilities::Cast(const char* command, const ManagedPtr<Entity>& caster,
                                  const std::function<void(Command&)>& fill) {
    if (!caster)
        return;
    // The copy belongs to this function and is deleted on return, so Execute must be done with it
    // by then.
    std::unique_ptr<Command> cast(m_executor->NewCommand(command, caster->m_playerId));
    if (!cast)
        return;
    cast->Entities().AddEntity(caster);
    // Abilities without a target or point pass null for fill and run with the caster alone.
    if (fill)
        fill(*cast);
    m_executor->Execute(*cast);
}

bool AI_UseSpecialAbilities::CastOnUnit(const char* command, const ManagedPtr<Entity>& caster, const Entity* target,
                                        int idSlot) {
    if (!target)
        return false;
    // The id is copied out here, so the lambda does not depend on the target pointer.
    const int targetId = target->m_id;
    Cast(command, caster, [targetId, idSlot](Command& cast) {
        if (int32_t* id = cast.IntValue(idSlot))
            *id = targetId;
    });
    // The result says that there was a target; Cast reports nothing back. The callers start their
    // period on it.
    return true;
}

const GamePlayer* AI_UseSpecialAbilities::Enemy() const {
    const Game* game = m_executor->GetGame();
    return game ? game->GetPlayerById(m_executor->m_enemyId, true) : nullptr;
}

void AI_UseSpecialAbilities::RunLaserArray() {
    const GamePlayer* enemy = Enemy();
    if (!enemy)
        return;
    ForCasters(UNIT_ESCHATON_UNIT, RESEARCH_LASER_ARRAY, "LaserArray", CASTERS_FIRST_FOUND,
               [&](const ManagedPtr<Entity>& caster, Command&) {
                   // Flying enemies do not count towards the crowd, but ground buildings do: 3
                   // units and 2 buildings in reach are 5, enough to fire.
                   const auto close = [&](const Entity& e) {
                       return e.m_layer == EML_GROUND && DistanceSquared3D(e, *caster) < Squared(kLaserArrayReach);
                   };
                   if (Count(enemy->units, close) + Count(enemy->buildings, close) <= kLaserArrayCrowd)
                       return false;
                   Command* laser = m_executor->StaticCommand("LaserArray", 0);
                   if (!laser)
                       return false;
                   laser->Entities().AddEntity(caster);
                   laser->SetPlayerId(caster->m_playerId);
                   m_executor->Execute(*laser);
                   // The executor receives the action before its unit is set, so AddAction must
                   // leave it alive and must not need the unit yet.
                   AI_EschatonFireAbility* follow = new AI_EschatonFireAbility;
                   m_executor->AddAction(follow);
                   follow->m_unit = caster;
                   return true;
               });
}

void AI_UseSpecialAbilities::RunAegisShield() {
    ForCasters(UNIT_AEGIS, RESEARCH_AEGIS_SHIELD, "AegisShield", CASTERS_EVERY_READY,
               [&](const ManagedPtr<Entity>& caster, Command&) {
                   // Needs no enemy lookup: a recorded aggressor is what makes an Aegis raise its
                   // shield.
                   if (!AI_Executor::LastAggressor(*caster))
                       return false;
                   Cast("AegisShield", caster, nullptr);
                   return true;
               });
}

void AI_UseSpecialAbilities::RunChronosphere() {
    const GamePlayer* enemy = Enemy();
    if (!enemy)
        return;
    const bool issued = ForCasters(
        UNIT_CHRONOMANCER, RESEARCH_CHRONOSPHERE, "Chronosphere", CASTERS_EVERY_READY,
        [&](const ManagedPtr<Entity>& caster, Command&) {
            // Units of any layer qualify. Each caster searches from the start of the list, so
            // several may pick the same target in one tick.
            const Entity* target = First(enemy->units, [&](const Entity& e) {
                return DistanceSquaredXY(e, *caster) < Squared(kChronosphereReach);
            });
            return CastOnUnit("Chronosphere", caster, target, 0);
        });
    // One cast by any caster closes the gate for the whole group.
    if (issued)
        m_timerA = kChronospherePeriod;
}

void AI_UseSpecialAbilities::RunDeathDive() {
    const GamePlayer* enemy = Enemy();
    if (!enemy)
        return;
    const bool issued = ForCasters(
        UNIT_BANEKITE, RESEARCH_DEATH_DIVE, "DeathDive", CASTERS_FIRST_READY,
        [&](const ManagedPtr<Entity>& caster, Command&) {
            // Gunners and manglers are passed over as targets, as is everything off the ground
            // layer.
            const Entity* target = First(enemy->units, [&](const Entity& e) {
                return e.m_layer == EML_GROUND && !IsOfType(e, UNIT_GUNNER) && !IsOfType(e, UNIT_MANGLER) &&
                       DistanceSquaredXY(e, *caster) < Squared(kDeathDiveReach);
            });
            return CastOnUnit("DeathDive", caster, target, 1);
        });
    if (issued)
        m_timerB = kDeathDivePeriod;
}

void AI_UseSpecialAbilities::RunDisgorge() {
    const GamePlayer* enemy = Enemy();
    if (!enemy)
        return;
    ForCasters(UNIT_BATTLEMITE, RESEARCH_DISGORGE, "Disgorge", CASTERS_FIRST_READY,
               [&](const ManagedPtr<Entity>& caster, Command&) {
                   const auto close = [&](const Entity& e) {
                       return e.m_layer == EML_GROUND && DistanceSquaredXY(e, *caster) < Squared(kDisgorgeReach);
                   };
                   if (Count(enemy->units, close) <= kDisgorgeCrowd)
                       return false;
                   const Entity* nearest = nullptr;
                   float best = FLT_MAX;
                   // No reach test is needed here: the crowd check proved that ground units stand
                   // within reach, so the nearest one does as well. On equal distances the earlier
                   // unit stays.
                   for (const ManagedPtr<Entity>& handle : enemy->units) {
                       const Entity* e = handle.get();
                       if (e && e->m_layer == EML_GROUND && DistanceSquaredXY(*e, *caster) < best) {
                           best = DistanceSquaredXY(*e, *caster);
                           nearest = e;
                       }
                   }
                   // The command gets no target, so the caster is turned towards the nearest unit
                   // before it is issued.
                   if (nearest)
                       caster->SetDirectionToTarget(*nearest);
                   Cast("Disgorge", caster, nullptr);
                   return true;
               });
}

void AI_UseSpecialAbilities::RunRaze() {
    const GamePlayer* enemy = Enemy();
    if (!enemy)
        return;
    ForCasters(UNIT_EARTHSHAKER, RESEARCH_RAZE, "Raze", CASTERS_FIRST_READY,
               [&](const ManagedPtr<Entity>& caster, Command& probe) {
                   // Parameters 3 and 4 bound a ring around the caster, both edges excluded. With
                   // 600 and 200, a unit at 300 qualifies, since 90000 lies between 40000 and
                   // 360000. A missing outer parameter reads as 0 and lets no target through.
                   const float outer = Squared(float(IntParam(probe, 3)));
                   const float inner = Squared(float(IntParam(probe, 4)));
                   const Entity* target = First(enemy->units, [&](const Entity& e) {
                       const float squared = DistanceSquaredXY(e, *caster);
                       return e.m_layer == EML_GROUND && squared > inner && squared < outer;
                   });
                   if (!target)
                       return false;
                   caster->SetDirectionToTarget(*target);
                   // The position is copied, so the raze is aimed at the point where the target
                   // stands now, not at the unit.
                   const quarn::core::vector3df at = target->m_position;
                   Cast("Raze", caster, [at](Command& command) {
                       if (quarn::core::vector3df* point = command.PositionValue(0))
                           *point = at;
                   });
                   return true;
               });
}

void AI_UseSpecialAbilities::RunDropBomb() {
    const GamePlayer* enemy = Enemy();
    if (!enemy)
        return;
    const bool issued =
        ForCasters(UNIT_RIPPER, RESEARCH_DROP_BOMB, "DropBomb", CASTERS_EVERY_READY,
                   [&](const ManagedPtr<Entity>& caster, Command& probe) {
                       // The reach comes from the command's own parameter 1. If that is missing it
                       // reads as 0, and the strict comparison then finds no target.
                       const float blast = Squared(float(IntParam(probe, 1)));
                       const Entity* target = First(enemy->units, [&](const Entity& e) {
                           return e.m_layer == EML_GROUND && DistanceSquaredXY(e, *caster) < blast;
                       });
                       if (!target)
                           return false;
                       Cast("DropBomb", caster, nullptr);
                       return true;
                   });
    if (issued)
        m_timerB = kDropBombPeriod;
}

void AI_UseSpecialAbilities::RunEmpBlast() {
    const GamePlayer* enemy = Enemy();
    if (!enemy)
        return;
    const bool issued =
        ForCasters(UNIT_PROWLER, RESEARCH_EMP_BLAST, "EMPBlast", CASTERS_EVERY_READY,
                   [&](const ManagedPtr<Entity>& caster, Command& probe) {
                       // Parameter 0 is the reach here, and units of any layer set the blast off.
                       const float radius = Squared(float(IntParam(probe, 0)));
                       const Entity* target = First(enemy->units, [&](const Entity& e) {
                           return DistanceSquaredXY(e, *caster) < radius;
                       });
                       if (!target)
                           return false;
                       Cast("EMPBlast", caster, nullptr);
                       return true;
                   });
    if (issued)
        m_timerA = kEmpBlastPeriod;
}

void AI_UseSpecialAbilities::write_to_stream(RTSStream& stream) const {
    AI_Action::write_to_stream(stream);
    // The order and the 32-bit width are the save layout; read_from_stream must take the timers in
    // the same order.
    stream << int32_t(m_transformTimer);
    stream << int32_t(m_timerA);
    stream << int32_t(m_timerB);
}

bool AI_UseSpecialAbilities::read_from_stream(RTSStream& stream) {
    if (!AI_Action::read_from_stream(stream))
        return false;
    ReadInt(stream, m_transformTimer);
    ReadInt(stream, m_timerA);
    ReadInt(stream, m_timerB);
    return !stream.HasError();
}

void AI_UseSpecialAbilities::VisitState(IStateSink& sink) const {
    AI_Action::VisitState(sink);
    // The timers decide when later ticks act, so a new field with such an effect belongs here as
    // well as in the stream methods.
    sink.Int("m_transformTimer", m_transformTimer);
    sink.Int("m_timerA", m_timerA);
    sink.Int("m_timerB", m_timerB);
}
