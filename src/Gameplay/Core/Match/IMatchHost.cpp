/*
 * Supplies the host's non-trivial defaults: actions come from Action's factory, alerts go to the
 * current game.
 */
#include "Gameplay/Core/Match/IMatchHost.h"

#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"

Action* IMatchHost::CreateAction(const SActionRequest& request) { return Action::Create(request); }

void IMatchHost::AddAlert(int type, int entityId, int time, const quarn::core::vector3df& at) {
    Game* game = Game::s_game;
    // An alert from a host that isn't the current game's level is dropped.
    if (!game || game->m_level != this)
        return;
    Game::AlertEvent alert;
    alert.type = type;
    // Without an entity manager the alert still goes out, its entity left at default.
    if (game->m_entityManager)
        alert.entity = game->m_entityManager->FindEntity(entityId);
    alert.time = time;
    alert.position = at;
    game->AddEvent(alert);
}
