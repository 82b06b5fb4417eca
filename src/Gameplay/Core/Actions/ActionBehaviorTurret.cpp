/*
 * Swings the owner's aim at random while no attack or raze order is running. Start sets the first
 * delay and the starting direction; Run counts the delay down, draws the next one and turns the
 * aim. Both draws come from the match's own seed, so their number and order must stay alike on
 * every peer.
 */
#include "Gameplay/Core/Actions/ActionBehaviorTurret.h"

#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Sync/IStateSink.h"

#include "Application/Data/RTSStream.h"

#include <cmath>

void ActionBehaviorTurret::Start(quarn::u32) {
    m_lookTimer = FIRST_LOOK;
    if (Entity* owner = m_entity.get())
        owner->m_weaponDirection = quarn::core::vector3df(0.f, -1.f, 0.f);
}

int ActionBehaviorTurret::Run(quarn::u32 dt) {
    Entity* owner = m_entity.get();
    Game* game = Match();
    if (!owner || !game || owner->m_hidden)
        return E_RESULT_RUNNING;
    // An attack (or a raze) aims the turret itself.
    const int top = owner->GetActionType();
    if (top == ACTION_ATTACK || top == ACTION_EARTHSHAKER_RAZE)
        return E_RESULT_RUNNING;
    // The swing comes on the first tick that finds the timer at zero or below; any overshoot is
    // dropped.
    if (m_lookTimer > 0) {
        m_lookTimer -= int(dt);
        return E_RESULT_RUNNING;
    }
    m_lookTimer = LOOK_DELAY + game->m_seed.Below(LOOK_SPREAD);
    // A draw of 0 to 119 gives a turn of -60 to 59 degrees.
    const int degrees = game->m_seed.Below(SWING_SPREAD) - SWING_SPREAD / 2;
    // The sine and cosine in double, the products in float, as every peer does.
    const double radians = double(degrees) * 3.14159265358979323846 / 180.0;
    const float c = float(std::cos(radians));
    const float s = float(std::sin(radians));
    quarn::core::vector3df& aim = owner->m_weaponDirection;
    // Both lines need the old X, so aim is written afterwards: (0, -1) turned by 30 degrees gives
    // (0.5, -0.87).
    const float x = aim.X * c - aim.Y * s;
    const float y = aim.X * s + aim.Y * c;
    aim.X = x;
    aim.Y = y;
    return E_RESULT_RUNNING;
}

void ActionBehaviorTurret::VisitState(IStateSink& sink) const { sink.Int("lookTimer", m_lookTimer); }

void ActionBehaviorTurret::write_to_stream(RTSStream& stream) const {
    Action::write_to_stream(stream);
    stream << quarn::s32(m_lookTimer);
}

bool ActionBehaviorTurret::read_from_stream(RTSStream& stream) {
    if (!Action::read_from_stream(stream))
        return false;
    quarn::s32 timer = 0;
    stream >> timer;
    m_lookTimer = timer;
    return !stream.HasError();
}
