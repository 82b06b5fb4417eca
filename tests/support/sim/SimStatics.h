#pragma once

#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/Manager.h"
#include "Gameplay/Core/Match/Game.h"

#include "quarn/core/Timer.h"

// Puts the simulation's statics back to their program-start values, so that
// every test starts as a fresh process would. Call it with no match alive
// (the live entity manager is not a static to reset but an object to delete).
// Later subsystems add their statics here.
inline bool ResetSimulationStatics() {
    const bool clean = Game::s_game == nullptr && Manager<Entity>::This == nullptr;
    Game::s_game = nullptr;
    Entity::s_uniqueId = Entity::FIRST_UNIQUE_ID - 1;
    quarn::os::Timer::TickCount = 0;
    return clean;
}
