/*
 * Steers a flyer's height tick by tick. Start draws a bob offset and its direction from the match
 * seed; Run advances the bob, adds it to the terrain's flight height and moves the owner's Z
 * towards that target by a limited step. The bob and its rate are the only state carried between
 * ticks, so both are visited and saved.
 */
#include "Gameplay/Core/Actions/ActionChangeAltitude.h"

#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Sync/IStateSink.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include "Application/Data/RTSStream.h"

#include <algorithm>

void ActionChangeAltitude::Start() {
    Game* game = Match();
    if (!game)
        return;
    // Two draws in this order: the start of the bob, then its direction.
    m_bob = float(game->m_seed.Below(BOB_LIMIT));
    m_bobRate = game->m_seed.Below(2) == 1 ? BOB_RATE : -BOB_RATE;
}

int ActionChangeAltitude::Run(quarn::u32 dt) {
    Entity* owner = m_entity.get();
    Game* game = Match();
    // A hidden owner keeps its height, and its bob pauses too.
    if (!owner || !game || !game->m_terrain || owner->m_hidden)
        return E_RESULT_RUNNING;
    const float flight = game->m_terrain->GetAirUnitZ(owner->m_position.X, owner->m_position.Y);
    // The bob may overshoot its limit by a tick's worth; only the rate flips.
    m_bob += float(dt) * m_bobRate;
    if (m_bob >= float(BOB_LIMIT) || m_bob <= -float(BOB_LIMIT))
        m_bobRate = -m_bobRate;
    // The ceiling is applied after the bob, so over high terrain the bob can be flattened at 1500.
    const float target = std::min(flight + m_bob, float(CEILING));
    // A 10 ms tick allows 6 units at CLIMB and 3.5 at SLOW_CLIMB; a smaller gap is closed exactly,
    // without overshoot.
    const float step = float(double(dt) * (owner->IsOfUnitType(UNIT_ESCHATON_UNIT) ? SLOW_CLIMB : CLIMB));
    float& z = owner->m_position.Z;
    const float gap = target - z;
    if (gap > 0.f)
        z = step < gap ? z + step : target;
    else
        z = -step > gap ? z - step : target;
    return E_RESULT_RUNNING;
}

void ActionChangeAltitude::VisitState(IStateSink& sink) const {
    sink.Float("bob", m_bob);
    sink.Float("bobRate", m_bobRate);
}

void ActionChangeAltitude::write_to_stream(RTSStream& stream) const {
    Action::write_to_stream(stream);
    stream << m_bob << m_bobRate;
}

bool ActionChangeAltitude::read_from_stream(RTSStream& stream) {
    if (!Action::read_from_stream(stream))
        return false;
    stream >> m_bob >> m_bobRate;
    return !stream.HasError();
}
