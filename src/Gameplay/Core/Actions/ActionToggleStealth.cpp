/*
 * Runs a switchable cloak from an energy reserve. Start fills the reserve and Toggle flips the
 * switch; Run derives the owner's flag from both on every tick, then recharges, lets a nearby
 * enemy Aegis override the flag, and drains. Since the flag is computed anew each time, an
 * override lasts only as long as its cause. The power building search is shared with
 * ActionStealth, with a longer reach here.
 */
#include "Gameplay/Core/Actions/ActionToggleStealth.h"

#include "Gameplay/Core/Actions/ActionStealth.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Match/IMatchHost.h"
#include "Gameplay/Core/Sync/IStateSink.h"

#include "Application/Data/RTSStream.h"
#include "Application/Log/CGameLog.h"

#include <algorithm>

void ActionToggleStealth::Start(int capacity) {
    m_capacity = capacity;
    m_energy = capacity;
    m_active = true;
}

void ActionToggleStealth::Toggle() {
    // The sound is the local player's alone: it never decides the switch.
    Game* game = Match();
    if (game && game->m_level && game->GetPlayerById(game->m_mainPlayerId, true))
        game->m_level->PlayCommandSound(m_active ? "stealth_activate" : "stealth_expire",
                                        m_entity ? m_entity->m_id : -1);
    m_active = !m_active;
}

// Compares squared 3D distances, and a unit exactly at the reach does not count. The caller must
// have checked the entity manager, which is used here without a test.
bool ActionToggleStealth::IsAegisNear(const Game& game, const Entity& owner) const {
    const float reachSq = float(AEGIS_REACH) * float(AEGIS_REACH);
    for (const ManagedPtr<Entity>& handle : game.m_entityManager->GetUnits()) {
        const Entity* unit = handle.get();
        if (!unit || !unit->IsOfUnitType(UNIT_AEGIS) || !unit->IsEnemy(game, m_entity))
            continue;
        const quarn::core::vector3df d = unit->m_position - owner.m_position;
        if (d.X * d.X + d.Y * d.Y + d.Z * d.Z < reachSq)
            return true;
    }
    return false;
}

int ActionToggleStealth::Run(quarn::u32 dt) {
    Entity* owner = m_entity.get();
    Game* game = Match();
    if (!owner || !game || !game->m_entityManager)
        return E_RESULT_DONE;
    // Both tests are needed: the reserve can be below 0, which shows as 0, and a capacity of 0
    // must not become a divisor.
    owner->m_stealthProgress = m_energy > 0 && m_capacity > 0 ? float(m_energy) / float(m_capacity) : 0.f;
    owner->m_stealthed = m_active && m_energy > 0 ? 1 : 0;
    // Recharging comes before the drain. With a capacity of 1000 and a dt of 50, a full cloak that
    // is on drops to 950; near a power building the next tick fills it to 1000 and drains it to
    // 950 again.
    if (m_energy < m_capacity &&
        ActionStealth::IsNearPowerBuilding(*game->m_entityManager, *owner, float(RECHARGE_REACH)))
        m_energy = std::min(m_energy + RECHARGE_RATE * int(dt), m_capacity);
    // Must follow the assignment of the flag above, which would otherwise undo it. Energy drains
    // all the same.
    if (m_active && IsAegisNear(*game, *owner))
        owner->m_stealthed = 0;
    if (m_energy > 0) {
        if (!m_active)
            return E_RESULT_RUNNING;
        m_energy -= int(dt);
    }
    // Only a reserve that overshoots gets here: 30 less a dt of 50 is -20 and switches off, while
    // 50 less 50 is 0 and does not.
    if (m_energy < 0 && m_active)
        Toggle();
    return E_RESULT_RUNNING;
}

void ActionToggleStealth::VisitState(IStateSink& sink) const {
    sink.Int("active", m_active ? 1 : 0);
    sink.Int("energy", m_energy);
    sink.Int("capacity", m_capacity);
}

void ActionToggleStealth::write_to_stream(RTSStream& stream) const {
    Action::write_to_stream(stream);
    stream << quarn::u8(m_active ? 1 : 0) << quarn::s32(m_energy) << quarn::s32(m_capacity);
}

bool ActionToggleStealth::read_from_stream(RTSStream& stream) {
    if (!Action::read_from_stream(stream))
        return false;
    quarn::u8 active = 0;
    quarn::s32 energy = 0, capacity = 0;
    stream >> active >> energy >> capacity;
    if (stream.HasError())
        return false;
    // The writer stores only 0 or 1, so another value means a damaged stream; it is refused before
    // a member changes.
    if (active > 1) {
        CGameLog::error("Saved toggled cloak with switch byte %d: refused", int(active));
        return false;
    }
    m_active = active != 0;
    m_energy = energy;
    m_capacity = capacity;
    return true;
}
