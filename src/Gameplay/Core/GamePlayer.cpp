/*
 * Holds a participant's starting values, its relations to other players and the tables that gate
 * its commands. Relations are entries in this player's own list, so each side of a pair keeps its
 * own view, while an alliance also renumbers teams across the whole match through MergeTeamWith.
 * IsCommandEnabled reads the bits that InitTechTree sizes, all of them starting off.
 */
#include "Gameplay/Core/GamePlayer.h"

#include "Gameplay/Core/Database/SCommandTemplate.h"

#include "Gameplay/Core/EntityList.h"
#include "Gameplay/Core/Game.h"

#include <algorithm>

GamePlayer::GamePlayer(int playerId, int playerRace, int playerColour)
    : group(new EntityList(-1)),
      team(0),
      id(playerId),
      colour(playerColour),
      race(playerRace),
      minerals(200),
      energy(0),
      supplyUsed(0),
      supplyCap(24),
      serial(0),
      reservedFlag(0),
      quit(0),
      stats(),
      spent(0),
      researchSpent(0),
      attackFlags(),
      defeatTime(-1),
      victoryTime(-1),
      unitsTrained(0),
      buildingsCompleted(0),
      refineriesCompleted(0),
      unitsLost(0),
      unitsKilled(0),
      possibleAchievement(-1),
      achievementCounter(0),
      upgradeLevels(),
      upgradeFlags(),
      energyTimer(800),
      mineralTimer(1000),
      energyPeriod(800),
      mineralPeriod(1000) {}

GamePlayer::~GamePlayer() {
    delete group;
}

void GamePlayer::InitCounters(int templateCount) {
    // Once sized, the counters survive later calls unchanged.
    if (!counted.empty() || templateCount <= 0)
        return;
    counted.assign((size_t)templateCount, 0);
    finished.assign((size_t)templateCount, 0);
}

void GamePlayer::InitTechTree(int researchCount, int commandBitCount) {
    if (!research.empty())
        return;
    // A negative count is raised to 0 first, since the cast to size_t would turn it into a huge
    // size.
    research.assign((size_t)std::max(researchCount, 0), 0);
    commandBits.assign((size_t)std::max(commandBitCount, 0), false);
}

void GamePlayer::AddRelation(Game& game, int playerId, RELATION kind) {
    if (kind == RELATION_NONE) {
        // Only the entries go; the team and serial gained through an alliance stay as they are.
        DeleteRelation(playerId);
        return;
    }
    relations.push_back(PlayerRelation{playerId, kind});
    if (kind != RELATION_ALLIANCE)
        return;
    if (playerId == game.m_mainPlayerId) {
        if (GamePlayer* local = game.GetPlayerById(playerId, true))
            serial = local->serial;
    }
    MergeTeamWith(game, playerId);
}

// Both teams become the smaller number; the teams above the larger one
// close the gap, so team numbers stay 1..count.
void GamePlayer::MergeTeamWith(Game& game, int playerId) {
    GamePlayer* other = game.GetPlayerById(playerId, true);
    // Returning here when the teams already match keeps the team count from dropping again when
    // the second player adds its side of the alliance.
    if (!other || other->team == team)
        return;
    // Both numbers are copied before the loop, which overwrites the teams they come from. Merging
    // 2 and 3 of four teams turns 3 into 2 and 4 into 3, leaving three.
    const int low = std::min(team, other->team);
    const int high = std::max(team, other->team);
    for (GamePlayer* player : game.m_players) {
        if (player->team == low || player->team == high)
            player->team = low;
        else if (player->team > high)
            --player->team;
    }
    --game.m_teamCounter;
}

void GamePlayer::DeleteRelation(int playerId) {
    relations.erase(std::remove_if(relations.begin(), relations.end(),
                                   [playerId](const PlayerRelation& r) { return r.playerId == playerId; }),
                    relations.end());
}

bool GamePlayer::IsPlayerEnemy(int playerId) const {
    if (playerId == id)
        return false;
    for (const PlayerRelation& r : relations)
        if (r.playerId == playerId)
            return false;
    // Hostility is the default, so a player without an entry counts as an enemy.
    return true;
}

bool GamePlayer::IsPlayerAllied(int playerId) const {
    if (playerId == id)
        return true;
    for (const PlayerRelation& r : relations)
        if (r.playerId == playerId && r.kind == RELATION_ALLIANCE)
            return true;
    return false;
}

bool GamePlayer::IsCommandEnabled(const SCommandTemplate& command) const {
    if (command.enabledIndex < 0)
        return true;
    // A bit beyond those the tech tree sized is one no research has set.
    return (size_t)command.enabledIndex < commandBits.size() && commandBits[(size_t)command.enabledIndex];
}
