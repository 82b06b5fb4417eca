/*
 * Advances the building's construction by dt on each run and, in the run that uses up the last of
 * it, does the finishing work and ends. The calls to the level are skipped when there is none, and
 * the building is finished all the same.
 */
#include "Gameplay/Core/Actions/ActionSelfConstruct.h"

#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Match/IMatchHost.h"
#include "Gameplay/Core/Players/GamePlayer.h"

int ActionSelfConstruct::Run(quarn::u32 dt) {
    Entity* building = m_entity.get();
    Game* game = Match();
    if (!building || !game || !game->m_entityManager)
        return End(dt);
    building->UpdateConstruction(*game->m_entityManager, int(dt));
    if (building->m_constructionLeft > 0)
        return E_RESULT_RUNNING;

    IMatchHost* host = game->m_level;
    if (host)
        host->UpdateSelectionButtons();
    building->StoredWorkerHealth().clear();
    if (building->m_playerId == game->m_mainPlayerId) {
        if (host) {
            host->AddAlert(ALERT_BUILDING_DONE, building->m_id, game->m_time, building->m_position);
            if (building->m_visible)
                host->PlayCommandSound("Selection", building->m_id);
        }
        // Kept outside the host test: the player's record of the building does not depend on a
        // level.
        if (GamePlayer* owner = game->GetPlayerById(building->m_playerId, true))
            owner->AddBuildingComplete(*game, *building);
    }
    return End(dt);
}
