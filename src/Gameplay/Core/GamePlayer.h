#pragma once

#include "Gameplay/Core/ManagedPtr.h"

#include "quarn/core/quarnTypes.h"

#include <list>
#include <string>
#include <vector>

class Entity;
class EntityList;
class Game;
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

    void Quit() { quit = 1; }

    EntityList* group;
    std::vector<quarn::s16> counted;
    std::vector<quarn::s16> finished;
    std::list<ManagedPtr<Entity>> units;
    std::list<ManagedPtr<Entity>> buildings;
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

private:
    void MergeTeamWith(Game& game, int playerId);
};
