/*
 * Hides a unit for a limited time. Start fills the countdown and raises the owner's flag; Run then
 * publishes the part that is left, ends a spent cloak, drains and recharges the time and applies a
 * reveal, in that order. Start is the one place here that raises the flag, while Run only lowers
 * it.
 */
#include "Gameplay/Core/Actions/ActionStealth.h"

#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Sync/IStateSink.h"

#include "Application/Data/RTSStream.h"

#include <algorithm>

void ActionStealth::Start(int duration) {
    m_duration = duration;
    m_timeLeft = duration;
    if (Entity* owner = m_entity.get())
        owner->m_stealthed = 1;
}

bool ActionStealth::IsNearPowerBuilding(const EntityManager& manager, const Entity& entity, float reach) {
    const float reachSq = reach * reach;
    for (const ManagedPtr<Entity>& handle : manager.GetBuildings()) {
        const Entity* building = handle.get();
        if (!building || !(building->IsOfUnitType(UNIT_POWER_NODE) || building->IsOfUnitType(UNIT_TOKAMAK)))
            continue;
        const quarn::core::vector3df d = building->m_position - entity.m_position;
        if (d.X * d.X + d.Y * d.Y + d.Z * d.Z < reachSq)
            return true;
    }
    return false;
}

int ActionStealth::Run(quarn::u32 dt) {
    Entity* owner = m_entity.get();
    Game* game = Match();
    if (!owner || !game || !game->m_entityManager)
        return E_RESULT_DONE;
    // A cloak of no length shows as spent rather than as 0 / 0.
    owner->m_stealthProgress = m_duration > 0 ? float(m_timeLeft) / float(m_duration) : 0.f;
    // Tested before this tick's drain, so time that runs out below is acted on in the next tick
    // and a recharge can still rescue it: 30 left less a dt of 50 is -20, which becomes 180 near a
    // power building if the duration allows it.
    if (m_timeLeft <= 0) {
        owner->m_stealthed = 0;
        return End(dt);
    }
    m_timeLeft -= int(dt);
    // The drain is already taken, so the net gain is three times dt: at 50 ms, 50 go and 200 come
    // back, never past the full duration.
    if (IsNearPowerBuilding(*game->m_entityManager, *owner, float(RECHARGE_REACH)))
        m_timeLeft = std::min(m_timeLeft + RECHARGE_RATE * int(dt), m_duration);
    // The reveal timer lives on the unit, where a detector's scan sets it; this behaviour runs it
    // down.
    if (owner->m_stealthValue > 0) {
        owner->m_stealthValue -= int(dt);
        owner->m_stealthed = 0;
    }
    return E_RESULT_RUNNING;
}

void ActionStealth::VisitState(IStateSink& sink) const {
    sink.Int("timeLeft", m_timeLeft);
    sink.Int("duration", m_duration);
}

void ActionStealth::write_to_stream(RTSStream& stream) const {
    Action::write_to_stream(stream);
    stream << quarn::s32(m_timeLeft) << quarn::s32(m_duration);
}

bool ActionStealth::read_from_stream(RTSStream& stream) {
    if (!Action::read_from_stream(stream))
        return false;
    quarn::s32 timeLeft = 0, duration = 0;
    stream >> timeLeft >> duration;
    if (stream.HasError())
        return false;
    m_timeLeft = timeLeft;
    m_duration = duration;
    return true;
}
