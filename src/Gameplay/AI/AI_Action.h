#pragma once

#include "Gameplay/Core/Entities/ManagedPtr.h"

#include "quarn/core/quarnTypes.h"

#include <cstdint>
#include <list>
#include <vector>

class AI_Executor;
class Entity;
class IStateSink;
class RTSStream;

// The action types of computer players: what GetType answers and what a
// saved game stores to rebuild an action (AI_Action::New).
enum AI_ACTION_TYPE {
    AI_ACTION_NONE = 0,
    AI_ACTION_BUILD_UNIT = 1,                    // AI_ActionBuildUnit
    AI_ACTION_BUILD_BUILDING = 2,                // AI_ActionBuildBuilding
    AI_ACTION_BUILD_BUILDING_AT_POSITION = 3,    // AI_ActionBuildBuildingAtPosition
    AI_ACTION_CHECK_MINES_FULL = 4,              // AI_ActionCheckMinesFull
    AI_ACTION_BALANCE_MINERALS_ENERGY = 5,       // AI_ActionBalanceMineralsEnergy
    AI_ACTION_BUILD_BASE_PATTERN = 6,            // AI_ActionBuildBasePattern
    AI_ACTION_FIXED_BASE_SETUP = 7,              // AI_ActionFixedBaseSetup
    AI_ACTION_FIXED_UNITS_SETUP = 8,             // AI_ActionFixedUnitsSetup
    AI_ACTION_RANDOM_UNIT_BUILDER = 9,           // AI_ActionRandomUnitBuilder
    AI_ACTION_BUILD_UNIT_PATTERN = 10,           // AI_ActionBuildUnitPattern
    AI_ACTION_REPAIR_BASE = 11,                  // AI_RepairBase
    AI_ACTION_MOVE_MEGAMITE = 12,                // AI_MoveMegamite
    AI_ACTION_ECONOMY_UPGRADES = 13,             // AI_EconomyUpgrades
    AI_ACTION_UPGRADE_POP_CAP = 14,              // AI_UpgradePopCap
    AI_ACTION_UPGRADE_UNIT_TIER = 15,            // AI_UpgradeUnitTier
    AI_ACTION_RANDOM_ATTACK = 16,                // AI_ActionRandomAttack
    AI_ACTION_DEFEND_AREA = 17,                  // AI_ActionDefendArea
    AI_ACTION_SCOUT_BASE = 18,                   // AI_ScoutBase
    AI_ACTION_COMBAT_MASTER_MIND = 19,           // AI_CombatMasterMind
    AI_ACTION_USE_SPECIAL_ABILITIES = 20,        // AI_UseSpecialAbilities
    AI_ACTION_CHANGE_ENEMY = 21,                 // AI_ChangeEnemy
    AI_ACTION_ESCHATON_FIRE_ABILITY = 22,        // AI_EschatonFireAbility
    AI_ACTION_FIND_RANDOM_TARGET = 23,           // AI_FindRandomTarget
    AI_ACTION_TOKEN_DECIDER = 24,                // AI_TokenDecider
    AI_ACTION_MASTER_MIND = 25,                  // AI_MasterMind
    AI_ACTION_TYPE_COUNT
};

// The first four words of a template's or research level's cost record:
// minerals, energy, supply and a fourth word that computer players carry
// but never read (the database keeps none, so it is 0 unless a save held
// another value).
struct rtsEconomy {
    int32_t minerals = 0;
    int32_t energy = 0;
    int32_t supply = 0;
    int32_t fourth = 0;
};

// One task of a computer player. The executor runs its actions once per
// tick (Run); an action may claim units and buildings (kept by handle and
// marked with its reservation code, Entity::m_aiWord1), remember what it
// pays for, and add further actions through its executor.
//
// Save record (after the u32 type that operator<< writes): the cost words
// in the order energy, fourth, minerals, supply; the main unit's id; the
// owner's player id; the count and ids of the claimed units; then each
// class's own fields. Ids stay unresolved until PostLoadResolvePointers.
class AI_Action {
public:
    // What Run answers.
    enum E_RESULT {
        RESULT_KEEP = 0,
        // Finished: the executor deletes the action.
        RESULT_DONE = 1,
        // Given up: the executor releases the claimed units, then deletes it.
        RESULT_FAILED = 2
    };
    // Claimed units a record may hold: more than a match can field.
    enum { MAX_SAVED_UNITS = 4096 };

    AI_Action();
    virtual ~AI_Action();
    AI_Action(const AI_Action&) = delete;
    AI_Action& operator=(const AI_Action&) = delete;

    // A new action of the type with its constructor's values; null for 0 and
    // every value outside 1 to 25.
    static AI_Action* New(int type);

    // Binds the action to its executor (AI_Executor::AddAction calls it);
    // the main unit and the claimed units are emptied.
    void Init(AI_Executor* executor);
    // Every claimed entity (the main unit too) gets reservation code 0.
    void DismissUnits();

    virtual int GetType() const = 0;
    // One tick of work; an E_RESULT. The base has nothing to do and finishes.
    virtual int Run() { return RESULT_DONE; }
    // Called once by creators that start the action; nothing for most.
    virtual void Start() {}
    virtual void write_to_stream(RTSStream& stream) const;
    // False, with a log line, when the record is damaged or its owner is
    // no computer player of the match.
    virtual bool read_from_stream(RTSStream& stream);
    // Turns the ids a load read into handles on live entities.
    virtual void PostLoadResolvePointers();
    // What the record leaves out but a later tick reads, for the saved
    // game's continuation block (read after PostLoadResolvePointers; ids are
    // resolved with ResolveId). Nothing for most actions.
    virtual void WriteContinuation(RTSStream& stream) const { (void)stream; }
    virtual bool ReadContinuation(RTSStream& stream) {
        (void)stream;
        return true;
    }
    // The fields later ticks read, for the match's state hash and dump: the
    // common ones here, each class adding its own after them.
    virtual void VisitState(IStateSink& sink) const;

    AI_Executor* GetExecutor() const { return m_executor; }

    std::list<ManagedPtr<Entity>> m_units;
    ManagedPtr<Entity> m_unit;
    rtsEconomy m_cost;

protected:
    // The live entity with a saved id (0 or a vanished one: empty).
    static ManagedPtr<Entity> ResolveId(uint32_t id);
    // Reads a count and refuses it, with a log line, above the limit.
    static bool ReadCount(RTSStream& stream, quarn::u32 limit, const char* what, quarn::u32& count);
    // The saved id of a handle (0 empty).
    static uint32_t IdOf(const ManagedPtr<Entity>& handle);
    // One saved i32 into an int field.
    static void ReadInt(RTSStream& stream, int& value);
    // A saved template id; one the game's database does not hold (-1 passes
    // where none is allowed) is refused with a log line and the stream put in
    // error: an order for it would wait, or hold what it reserved, for ever.
    bool ReadTemplate(RTSStream& stream, int& templateId, bool noneAllowed) const;

    AI_Executor* m_executor;

private:
    // Ids read from a save, until PostLoadResolvePointers.
    uint32_t m_loadedUnitId;
    std::vector<uint32_t> m_loadedUnitIds;
};

// A computer player's actions in saved games: u32 type (0 for none, then
// nothing), then the action's record. Reading creates the action and reads
// its record; a type outside 1 to 25 or a damaged record reads as null
// with the stream in error, since nothing after it can be read in step.
void WriteAIAction(RTSStream& stream, const AI_Action* action);
AI_Action* ReadAIAction(RTSStream& stream, AI_Executor& reader);
