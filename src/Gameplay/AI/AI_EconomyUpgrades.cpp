/*
 * Researches gathering upgrades for a computer player, one at a time, by alternating between two
 * states. One run picks a building, the research for the player's race and its price; later runs
 * hold that choice until the player can pay, then order it through the Research command and return
 * to choosing. The chosen unit, research id and cost matter only while waiting.
 */
#include "Gameplay/AI/AI_EconomyUpgrades.h"

#include "Gameplay/AI/AI_Executor.h"

#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/CTechTables.h"
#include "Gameplay/Core/Database/PlainProps.h"
#include "Gameplay/Core/Database/ResearchProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"

const int AI_EconomyUpgrades::C_ECONOMY_UPGRADES[RACES][2] = {
    {50, 59}, // race 1
    {51, 60}, // race 2
    {52, 61}, // race 3
};

bool AI_EconomyUpgrades::Choose(bool refinery, int levelLimit) {
    const int race = m_executor->m_race;
    const Game* game = m_executor->GetGame();
    const CGameDatabase* database = game ? game->GetDatabase() : nullptr;
    // A race outside the table, or a research the database does not have,
    // researches nothing.
    if (race < 1 || race > RACES || !database)
        return false;
    // Race 2 reads row 1: 51 for a refinery, 60 for an energy building.
    const int research = C_ECONOMY_UPGRADES[race - 1][refinery ? 0 : 1];
    const ResearchProps* props = database->Tech().GetResearch(research);
    if (!props)
        return false;
    for (const ManagedPtr<Entity>& handle : m_executor->GetPlayer()->buildings) {
        const Entity* building = handle.get();
        // The limit is inclusive: with limit 1, a refinery at 0 or 1 qualifies and one at 2 does
        // not.
        if (!building || building->m_constructionLeft != 0 || building->m_gatherCapacity > levelLimit)
            continue;
        if (refinery ? !building->IsRefinery() : !building->IsEnergyBuilding())
            continue;
        m_unit = handle;
        m_researchId = research;
        m_cost = rtsEconomy();
        if (const BuildStatsProps* cost = props->levelCosts[0]) {
            m_cost.minerals = cost->minerals;
            m_cost.energy = cost->energy;
            m_cost.supply = cost->supply;
        }
        m_state = STATE_WAITING;
        return true;
    }
    return false;
}

int AI_EconomyUpgrades::Run() {
    // Clearing the economy bit only pauses the action, as its state stays put. The player check
    // also covers Choose, which dereferences the player.
    if (!(m_executor->m_strategy & AI_Executor::AI_STRATEGY_ECONOMY) || !m_executor->GetPlayer())
        return RESULT_KEEP;
    if (m_state == STATE_CHOOSING) {
        // Refineries come first once an energy building is counted; otherwise, or when none
        // qualifies, energy buildings are tried in the same run.
        if (m_executor->HasEnergyBuilding() && Choose(true, 1))
            return RESULT_KEEP;
        Choose(false, 0);
        return RESULT_KEEP;
    }
    // The building can vanish during the wait, which drops the choice.
    if (!m_unit.get()) {
        m_state = STATE_CHOOSING;
        return RESULT_KEEP;
    }
    if (m_executor->CheckResources(m_cost.minerals, m_cost.energy, m_cost.supply)) {
        // The queue checks and pays; whatever it answers, the next choice follows.
        if (Command* research = m_executor->StaticCommand("Research", Command::FLAG_UNCHECKED)) {
            research->Entities().AddEntity(m_unit);
            if (int32_t* item = research->IntValue(0))
                *item = m_researchId;
            m_executor->Execute(*research);
        }
        m_state = STATE_CHOOSING;
    }
    return RESULT_KEEP;
}
