/*
 * Reveals enemy units around its owner at intervals. Run first asks Detects whether the owner may
 * detect at present, then counts its timer down, and on expiry lets Scan write the reveal time
 * into each enemy unit in range. The detector changes no stealth flag itself: a cloak behaviour on
 * the revealed unit reads that timer and lowers the flag.
 */
#include "Gameplay/Core/Actions/ActionStealthDetector.h"

#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Match/EnemyUnits.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Sync/IStateSink.h"

#include "Application/Data/RTSStream.h"

#include <cmath>

namespace {

// The player's flag that any of the turret detection researches sets.
const int kTurretDetectionFlag = 0;

} // namespace

// The order of the tests matters: units that are not turrets pass at once, an unfinished turret
// fails whatever its race, and the player's research flag is consulted last. A turret whose player
// is not found does not detect.
bool ActionStealthDetector::Detects(const Game& game, const Entity& owner) const {
    if (!owner.IsTurret())
        return true;
    if (owner.m_constructionLeft != 0)
        return false;
    if (owner.m_props && owner.m_props->race == RACE_DETECTS_UNRESEARCHED)
        return true;
    const GamePlayer* player = game.GetPlayerById(owner.m_playerId, true);
    return player && player->upgradeFlags[kTurretDetectionFlag] != 0;
}

void ActionStealthDetector::Scan(const Game& game, const Entity& owner) const {
    const float radius = float(m_radius);
    ForEachEnemyUnit(game, owner, [&](const ManagedPtr<Entity>& handle) {
        Entity* unit = handle.get();
        if (!unit)
            return true;
        const float dx = unit->m_position.X - owner.m_position.X;
        const float dy = unit->m_position.Y - owner.m_position.Y;
        // A unit exactly at the radius is not revealed. The time is set, not added, so repeated
        // scans renew a reveal without piling it up.
        if (radius > float(std::sqrt(double(dx * dx + dy * dy))))
            unit->m_stealthValue = m_revealTime;
        return true;
    });
}

int ActionStealthDetector::Run(quarn::u32 dt) {
    Entity* owner = m_entity.get();
    Game* game = Match();
    if (!owner || !game || !game->m_entityManager)
        return E_RESULT_RUNNING;
    // The timer stands still while the owner may not detect; it goes on from where it was once
    // detection is allowed.
    if (!Detects(*game, *owner))
        return E_RESULT_RUNNING;
    // A timer at 0 still takes one more step. With a period of 1000 and a dt of 50, it reaches -50
    // after 21 ticks and the next scan comes on the 22nd.
    if (m_timer >= 0) {
        m_timer -= int(dt);
        return E_RESULT_RUNNING;
    }
    Scan(*game, *owner);
    m_timer = m_period;
    return E_RESULT_RUNNING;
}

void ActionStealthDetector::VisitState(IStateSink& sink) const {
    sink.Int("radius", m_radius);
    sink.Int("timer", m_timer);
    sink.Int("period", m_period);
    sink.Int("revealTime", m_revealTime);
}

void ActionStealthDetector::write_to_stream(RTSStream& stream) const {
    Action::write_to_stream(stream);
    stream << quarn::s32(m_radius) << quarn::s32(m_timer) << quarn::s32(m_period) << quarn::s32(m_revealTime);
}

bool ActionStealthDetector::read_from_stream(RTSStream& stream) {
    if (!Action::read_from_stream(stream))
        return false;
    quarn::s32 radius = 0, timer = 0, period = 0, revealTime = 0;
    stream >> radius >> timer >> period >> revealTime;
    if (stream.HasError())
        return false;
    m_radius = radius;
    m_timer = timer;
    m_period = period;
    m_revealTime = revealTime;
    return true;
}
