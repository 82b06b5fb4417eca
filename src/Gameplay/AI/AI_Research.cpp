/*
 * Helpers that lead from a research number to its record, from the record to a price, and from
 * there to the queues of the player's buildings. They keep no state. QueueAtEvery does not look at
 * the price, so callers use Find and Cost and check the resources before they call it.
 */
#include "Gameplay/AI/AI_Research.h"

#include "Gameplay/AI/AI_Executor.h"

#include "Gameplay/Core/Actions/ActionTrainingResearch.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/CTechTables.h"
#include "Gameplay/Core/Database/PlainProps.h"
#include "Gameplay/Core/Database/ResearchProps.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"

#include <vector>

const ResearchProps* AI_Research::Find(const AI_Executor& executor, int research) {
    const Game* game = executor.GetGame();
    const CGameDatabase* database = game ? game->GetDatabase() : nullptr;
    // Valid numbers run from 0 to the count minus one; the test has to come before the table is
    // read.
    if (!database || research < 0 || research >= database->Tech().GetResearchCount())
        return nullptr;
    return database->Tech().GetResearch(research);
}

// Only levels 0 to 3 index levelCosts. Any other level, or an empty entry, leaves the cost as it
// was constructed.
rtsEconomy AI_Research::Cost(const ResearchProps& research, int level) {
    rtsEconomy cost;
    const BuildStatsProps* stats = level >= 0 && level < 4 ? research.levelCosts[level] : nullptr;
    if (stats) {
        cost.minerals = stats->minerals;
        cost.energy = stats->energy;
        cost.supply = stats->supply;
    }
    return cost;
}

int AI_Research::QueueAtEvery(AI_Executor& executor, int research, int buildingTemplate) {
    Game* game = executor.GetGame();
    const GamePlayer* player = executor.GetPlayer();
    // A negative template, as from a failed lookup, matches no building and gives 0.
    if (!game || !player || buildingTemplate < 0)
        return 0;
    // Queueing may change the list (a research that completes at once):
    // the buildings are taken first.
    const std::vector<ManagedPtr<Entity>> buildings(player->buildings.begin(), player->buildings.end());
    int count = 0;
    for (const ManagedPtr<Entity>& handle : buildings) {
        Entity* building = handle.get();
        if (!building || !building->m_props || building->m_props->typeId != buildingTemplate)
            continue;
        // Counted before the queue is looked up, so the result is the number of matching
        // buildings, not of accepted jobs: two buildings of which one has no queue still give 2.
        ++count;
        if (ActionTrainingResearch* queue = ActionTrainingResearch::From(
                building->FindTrainingResearchBehavior(*game, ActionTrainingResearch::JOB_RESEARCH, true)))
            queue->AddToQueue(research, ActionTrainingResearch::JOB_RESEARCH);
    }
    return count;
}
