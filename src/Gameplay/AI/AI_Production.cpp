/*
 * Answers questions about who produces what and how much room is left for workers, from the tech
 * tables and the player's building list, without changing either. FindIdleProducer gets the
 * building type from ProducerType and does not reserve its result, so a caller that wants to hold
 * the building sets the code itself.
 */
#include "Gameplay/AI/AI_Production.h"

#include "Gameplay/AI/AI_Executor.h"

#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/CTechTables.h"
#include "Gameplay/Core/Database/TrainingBuildProps.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"

int AI_Production::ProducerType(const AI_Executor& executor, int templateId) {
    const Game* game = executor.GetGame();
    const CGameDatabase* database = game ? game->GetDatabase() : nullptr;
    const TrainingBuildProps* maker = database ? database->Tech().WhoCanBuildMe(templateId) : nullptr;
    return maker ? maker->producer : -1;
}

ManagedPtr<Entity> AI_Production::FindIdleProducer(const AI_Executor& executor, int templateId) {
    const int producer = ProducerType(executor, templateId);
    const GamePlayer* player = executor.GetPlayer();
    // A template without a producer stops here, so -1 is not compared with building types.
    if (producer < 0 || !player)
        return ManagedPtr<Entity>();
    for (const ManagedPtr<Entity>& handle : player->buildings) {
        const Entity* building = handle.get();
        // A building still under construction trains nothing: reserving it
        // would hold it for an order it refuses.
        if (building && building->m_props && building->m_props->typeId == producer && building->IsIdle() &&
            building->m_aiWord1 == AI_Executor::RESERVED_NONE && building->m_constructionLeft == 0)
            return handle;
    }
    return ManagedPtr<Entity>();
}

// At level 1 a refinery takes 2 * 1 + 3 = 5 workers and an energy building 1 + 2 = 3.
int AI_Production::Capacity(const Entity& building) {
    if (building.IsRefinery())
        return 2 * building.m_gatherCapacity + 3;
    if (building.IsEnergyBuilding())
        return building.m_gatherCapacity + 2;
    return 0;
}

// Other buildings have capacity 0, and a count is not below 0, so they give false without a test
// of their own.
bool AI_Production::IsBelowCapacity(const Entity& building) {
    return int(building.StoredWorkerHealth().size()) < Capacity(building);
}
