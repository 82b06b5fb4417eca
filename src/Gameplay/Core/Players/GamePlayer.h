#pragma once

#include "Gameplay/Core/Entities/CHandleList.h"
#include "Gameplay/Core/Entities/ManagedPtr.h"
#include "Gameplay/Core/Players/BoolWithReason.h"

#include "quarn/core/quarnTypes.h"

#include <string>
#include <vector>

class Entity;
class EntityList;
class Game;
class RTSStream;
struct BuildStatsProps;
struct SCommandTemplate;

// Fixed width: saved games carry the kind as a 32-bit value.
enum RELATION : quarn::s32 {
    RELATION_NONE = 0,
    RELATION_ALLIANCE = 1
};

struct PlayerRelation {
    int playerId;
    RELATION kind;
};

// One participant of a match: identity and team, resources, relations,
// what it owns and has finished, research progress and statistics. Created
// by Game::AddPlayer; every field starts at its stated value (nothing relies
// on zero-filled memory).
class GamePlayer {
public:
    enum { STAT_COUNT = 5, UPGRADE_LEVEL_COUNT = 6, UPGRADE_FLAG_COUNT = 18, ATTACK_FLAG_COUNT = 3 };
    // The entries of stats.
    enum E_STAT {
        STAT_UNITS_PRODUCED = 0,
        STAT_ENEMY_UNITS_KILLED = 1,
        STAT_MINERALS_GATHERED = 2,
        STAT_ENERGY_GATHERED = 3,
        STAT_BUILDINGS_PRODUCED = 4
    };
    enum { MAX_RESOURCE = 99999, ACHIEVEMENT_EARNED = 100 };
    // The team colours a colour index names, 0xAARRGGBB.
    enum { player_colors_num = 8 };
    static const quarn::u32 player_colors[player_colors_num];
    // Research states: bit 0 in progress, the levels above it; these two
    // values never count as in progress.
    enum { RESEARCH_IN_PROGRESS = 1, RESEARCH_STATE_RESERVED = 254 };
    // Size of the save block of the fields from id to mineralPeriod.
    enum { SAVE_BLOCK_SIZE = 172 };

    GamePlayer(int id, int race, int colour);
    ~GamePlayer();
    GamePlayer(const GamePlayer&) = delete;
    GamePlayer& operator=(const GamePlayer&) = delete;

    // Sizes the per-template counters, only while they are empty.
    void InitCounters(int templateCount);
    // Sizes the research states and the command enable bits, only while the
    // research states are empty.
    void InitTechTree(int researchCount, int commandBitCount);
    void SetName(const char* text) { name = text ? text : ""; }

    // Relation 0 removes every entry for the player; any other kind is
    // appended. An alliance shares the local player's vision slot and merges
    // the two teams of the match.
    void AddRelation(Game& game, int playerId, RELATION kind);
    void DeleteRelation(int playerId);
    // False for itself and for any player with an entry of any kind.
    bool IsPlayerEnemy(int playerId) const;
    // True for itself and for a player with an alliance entry.
    bool IsPlayerAllied(int playerId) const;
    // A command without an enable bit is always enabled; otherwise its bit.
    bool IsCommandEnabled(const SCommandTemplate& command) const;

    // Resources. Added amounts keep each total within 0..MAX_RESOURCE;
    // spending changes nothing unless minerals, energy and supply (a
    // positive supply must fit under the cap; a negative one always does)
    // all suffice.
    void SetResourcesValue(int mineralValue, int energyValue, int supplyUsedValue, int supplyCapValue);
    void AddResources(int mineralAmount, int energyAmount);
    bool SubstractFromResources(int mineralCost, int energyCost, int supply);
    bool CheckResources(int mineralCost, int energyCost, int supply) const;
    // The same for a cost record's minerals, energy and supply.
    bool CheckResources(const BuildStatsProps& cost) const;
    // Payout periods in ms; -1 keeps the current one.
    void SetPlayerIncome(int mineralPeriodMs, int energyPeriodMs);

    // One more unit of the template counted against its limit.
    void CountUnit(int templateIndex);

    // Whether the player may make a unit of the template: its limit, then
    // its required units (finished) and researches (a level completed).
    BoolWithReason CanBuildUnit(const Game& game, int templateIndex) const;
    // Whether the research may start: not in progress, levels left, allowed.
    BoolWithReason CanResearchItem(const Game& game, int researchIndex) const;
    // Research 2 and 63 are one research in two places: each of these does
    // the same to the other. Start is false when the research may not start.
    bool StartResearch(const Game& game, int researchIndex);
    void CancelResearch(int researchIndex);
    // Finishes the level in progress (its cost goes to researchSpent),
    // unlocks the research's command and applies the research's upgrade.
    void CompleteResearch(const Game& game, int researchIndex);
    // Completed levels of a research (0 for an index beyond the table).
    int GetResearchLevel(int researchIndex) const;
    bool IsResearchInProgress(int researchIndex) const;
    // The upgrade flag a completed research sets (researches 30 to 42, 44,
    // 45, 47 and 62), -1 for the others; whether the player has that flag.
    static int UpgradeFlagOf(int researchIndex);
    bool HasResearchFlag(int researchIndex) const;

    // Outcome, stamped with the match time (ms).
    void SetDefeated(int time) { defeatTime = time; }
    void SetVictorious(int time) { victoryTime = time; }
    void Quit() { quit = 1; }

    // Statistics; the achievements they earn are activated through the match's host.
    void AddUnitKilled(const Game& game);
    void AddUnitLost(const Game& game);
    void AddUnitTrained(const Game& game);
    void AddBuildingComplete(const Game& game, const Entity& building);
    // The mission's achievement: earned while its counter stands at 100.
    void SetPossibleAchievement(int achievement);
    void IncreaseAchievementCounter() { ++achievementCounter; }
    int GetCompletedAchievement() const { return achievementCounter == ACHIEVEMENT_EARNED ? possibleAchievement : -1; }

    // One logic tick of dt ms: path budgets and attack flags cleared, the local player's
    // gathering achievements, mineral and energy payouts from the finished
    // refineries and energy buildings, and the supply in use recounted.
    void Update(const Game& game, int dt);


    EntityList* group;
    std::vector<quarn::s16> counted;
    std::vector<quarn::s16> finished;
    CHandleList units;
    CHandleList buildings;
    int team;
    std::string name;
    std::vector<quarn::u8> research;
    std::vector<PlayerRelation> relations;
    std::vector<bool> commandBits;
    int id;
    int colour;
    int race;
    int minerals;
    int energy;
    int supplyUsed;
    int supplyCap;
    int serial;
    quarn::u8 reservedFlag;
    quarn::u8 quit;
    int stats[STAT_COUNT];
    int spent;
    int researchSpent;
    int attackFlags[ATTACK_FLAG_COUNT];
    int defeatTime;
    int victoryTime;
    int unitsTrained;
    int buildingsCompleted;
    int refineriesCompleted;
    int unitsLost;
    int unitsKilled;
    int possibleAchievement;
    int achievementCounter;
    int upgradeLevels[UPGRADE_LEVEL_COUNT];
    quarn::u8 upgradeFlags[UPGRADE_FLAG_COUNT];
    int energyTimer;
    int mineralTimer;
    int energyPeriod;
    int mineralPeriod;
    // Path searches the player's units made in this tick (first plans,
    // periodic re-plans, local re-routes); the tick's update resets them
    // and they are not saved.
    int pathPlans;
    int pathReplans;
    int pathReroutes;

private:
    void MergeTeamWith(Game& game, int playerId);
    void Activate(const Game& game, int achievement) const;
    bool IsLocal(const Game& game) const;
    // Sets the in-progress bit when the research may start.
    bool StartOne(const Game& game, int researchIndex);
    // One level more, the in-progress bit cleared; the level's cost when
    // it was in progress goes to researchSpent.
    void AdvanceResearch(const Game& game, int researchIndex, bool payCost);
    void ApplyResearchUpgrade(int researchIndex, int level);
    // One payout of refineries (minerals) or energy buildings (energy).
    void PayOut(const Game& game, bool energyKind);
    // The local player's attack alerts over its units or its buildings.
    void RaiseAttackAlerts(const Game& game, bool buildings) const;
};

// The save section: the command group, the block of fields from id to
// mineralPeriod as the 32-bit layout lays them out, one byte per research
// state and per command bit, then the relations. Reading needs the research
// states and command bits sized already; a short stream leaves the player
// partly read and the stream in error.
RTSStream& operator<<(RTSStream& out, const GamePlayer& player);
RTSStream& operator>>(RTSStream& in, GamePlayer& player);
