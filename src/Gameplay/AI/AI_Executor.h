#pragma once

#include "Gameplay/AI/AI_Action.h"
#include "Gameplay/Core/Entities/ManagedPtr.h"
#include "Gameplay/Core/Seams/IAIExecutor.h"

#include "quarn/core/vector2d.h"
#include "quarn/core/vector3d.h"

#include <list>

class Command;
class Entity;
class Game;
class GamePlayer;
class IStateSink;
class RTSStream;
struct UnitProps;

// The brain of one computer player: its identity (player, race, the enemy
// it fights), a word of strategy flags and an ordered list of actions, run
// once per tick from the front; a new action goes to the front, so the one
// added last runs first. The executor holds no strategy itself: the set-ups
// choose its actions, decision makers write m_strategy, the gated actions
// read it.
//
// Computer players change the world inside the match's tick only, as
// commands run at once (the flags of game logic, for the player), never
// through the command input; every random choice is a draw of the match's
// generator. So every peer and a replay compute the same decisions.
class AI_Executor : public IAIExecutor {
public:
    // The strategy bits and the action each one gates.
    enum E_STRATEGY {
        AI_STRATEGY_UNITS = 1,   // the random unit builder
        AI_STRATEGY_BASE = 2,    // the base-pattern builder
        AI_STRATEGY_TIERS = 4,   // the unit tier researches
        AI_STRATEGY_ECONOMY = 8, // economy upgrades and staffing energy buildings
        AI_STRATEGY_POP_CAP = 16 // the supply-cap researches
    };
    // The set-ups Init knows; any other type leaves the list empty.
    enum E_TYPE { TYPE_SKIRMISH = 1, TYPE_DEFENSIVE = 2 };
    // The skirmish difficulties with an income of their own.
    enum { DIFFICULTY_LEVELS = 4 };
    // Reservation codes (Entity::m_aiWord1) the executor's own operations write.
    enum E_RESERVATION {
        RESERVED_NONE = 0,
        RESERVED_BUILDER = 1,
        RESERVED_ATTACKER = 2,
        RESERVED_GATHERER = 4,
        RESERVED_SCOUT = 6,
        RESERVED_PRODUCING = 9,
        RESERVED_PRODUCER = 10,
        RESERVED_DEFENDER = 11,
        RESERVED_REPAIRER = 12
    };
    // The base-pattern claim code (Entity::m_aiWord2).
    enum { PATTERN_CLAIMED = 10 };
    // The side of the free block the placement looks for, in tiles.
    enum { FREE_BLOCK_TILES = 5 };
    // A loaded record holds at most this many actions.
    enum { MAX_SAVED_ACTIONS = 1024 };

    // A computer player of the match, initialised (the services' side of
    // IMatchHost::CreateAIExecutor), or empty for a saved game's record.
    static AI_Executor* Create(Game* game, int playerId, int race, int type, int difficulty, int pattern);
    static AI_Executor* CreateForLoad(Game* game, int playerId);
    // Makes player playerId of the match a skirmish computer player of the
    // difficulty (-1: the match's), made by the match's host, in place of
    // any it had; false (logged) when the player or its slot is missing or
    // the host makes none.
    // The match's payout periods that are still 0 become the skirmish's.
    static bool SeatSkirmishPlayer(Game& game, int playerId, int difficulty);
    // A skirmish's computer players: every seated player but the device's
    // own that has none yet gets one of the match's difficulty. The count
    // seated.
    static int SeatSkirmishPlayers(Game& game);
    enum { SKIRMISH_MINERAL_PERIOD_MS = 1000, SKIRMISH_ENERGY_PERIOD_MS = 800 };

    AI_Executor();
    // Deletes the actions; the reservation codes they set stay on the entities.
    ~AI_Executor() override;
    AI_Executor(const AI_Executor&) = delete;
    AI_Executor& operator=(const AI_Executor&) = delete;

    // Binds the executor to the player of the match, detects the race when
    // race is 0, picks the enemy and sets up the type's actions; difficulty
    // and pattern (-1: none given) serve the skirmish set-up only.
    void Init(int playerId, int race, int type, Game* game, int difficulty, int pattern);
    void InitSkirmish(int difficulty, int pattern);
    void InitDefensiveAI();

    void Update() override;
    void Save(RTSStream& out) const override;
    bool Load(RTSStream& in) override;
    void PostLoadResolvePointers() override;
    // Per action, in list order: its u8 type and its continuation.
    void WriteContinuation(RTSStream& out) const override;
    bool ReadContinuation(RTSStream& in) override;
    // The fields above and each action's, in list order.
    void VisitState(IStateSink& sink) const override;

    // Initialises the action for this executor and puts it at the front; the
    // executor owns it from then on.
    void AddAction(AI_Action* action);
    // The first action of the type from the front (the one added last); with
    // remove, every action of the type is deleted and null returned.
    AI_Action* FindAction(int type, bool remove);
    void ResetActions();
    const std::list<AI_Action*>& GetActions() const { return m_actions; }

    // Whether the player has the minerals and energy and, for a positive
    // supply, room under its cap.
    bool CheckResources(int minerals, int energy, int supply) const;
    // The same for the cost record of the template (false for no template).
    bool CheckResources(int templateId) const;
    // Queues the unit at the building and sets the building's rally point
    // beside it; false when the building's queue took nothing.
    bool BuildUnit(const ManagedPtr<Entity>& building, int templateId);
    // Sets m_race from the player's headquarters, workers or first building
    // while it is 0.
    void DetectPlayerRace();

    // Building placement and workers (AI_ExecutorPlacement.cpp).
    // A free worker able to build the template, now reserved as a builder;
    // without one, a worker is ordered (unless the headquarters is producing
    // one already) and the handle is empty.
    ManagedPtr<Entity> FindWorkerToBuildThis(int templateId);
    // Chooses the template's site (a refinery on the free mineral field
    // nearest the base, an energy building beside the nearest free energy
    // spot, any other building in the first free 5 x 5 block around the
    // worker) and gives the worker its build order; false when the player
    // cannot pay, no site was found or the order was not taken.
    bool PlaceBuilding(const ManagedPtr<Entity>& worker, int templateId);
    // The same at the given site (x and y).
    bool PlaceBuildingFixedPos(const ManagedPtr<Entity>& worker, int templateId, const quarn::core::vector3df& pos);

    // Combat evaluation (AI_ExecutorCombat.cpp). None of these changes the
    // world. A combat unit is an entry of the player's unit list that is
    // neither a worker nor a "Megamite_unit".
    //
    // A battle of every living combat unit of player a against every one of
    // player b, in rounds of 300 ms: b's side fires first, then a's, then
    // the dead leave. A unit of a with nothing to fire at leaves the fight;
    // one of b stays. win: b's side was wiped out, or what is left of it
    // cannot hit the ground; remainingHp: the hit points left to the winning
    // side (0 for a win over survivors without a ground weapon);
    // enemyUnitType: the template of b's first survivor, written only when
    // the battle is lost. A battle still undecided after MAX_COMBAT_ROUNDS
    // rounds is lost.
    void SimulateCombat(int a, int b, bool& win, int& enemyUnitType, int& remainingHp) const;
    // Whether the forces within radius of the unit (units of every player on
    // both layers, the unit itself among them) weigh more for its enemies
    // than for its side, health and firepower summed; enemyCentre and
    // friendlyCentre get each side's mean position ((0, 0) for a side with
    // nobody).
    bool CheckArea(const ManagedPtr<Entity>& unit, int radius, quarn::core::vector2d<float>& enemyCentre,
                   quarn::core::vector2d<float>& friendlyCentre) const;
    // The unit of the enemy player that the unit damages most (the first of
    // equals); when it damages none, the enemy's building nearest to it;
    // with no building either, the enemy's first unit, or an empty handle.
    ManagedPtr<Entity> MatchUnit(const ManagedPtr<Entity>& unit) const;
    // The player's combat units on the layer with a weapon against
    // weaponLayer; ANY_LAYER for either argument lifts that condition.
    int CountCombatUnits(int playerId, int layer, int weaponLayer) const;
    // The sum of the health of the player's combat units.
    float GetCombatUnitsTotalHp(int playerId) const;
    // The player's count of the template, the one its limit uses: under
    // construction and queued included; 0 outside the player's table.
    int CountOfTemplate(int templateId) const;
    // The same for the race's template of the unit type (an E_UNIT_TYPE).
    int CountOfType(int unitType) const { return CountOfTemplate(Equivalent(unitType)); }
    enum { ANY_LAYER = 2 };
    // Rounds of 300 ms after which SimulateCombat gives up on a battle:
    // sides whose hits do no damage would otherwise fight for ever.
    enum { MAX_COMBAT_ROUNDS = 2000 };

    // Services of the actions.
    Game* GetGame() const { return m_game; }
    GamePlayer* GetPlayer() const { return m_player; }
    // The template of the race standing for the unit type (an E_UNIT_TYPE),
    // -1 when the database has none.
    int Equivalent(int unitType) const;
    // The template record, null outside the table.
    const UnitProps* Template(int templateId) const;
    // The template's first four cost words (all 0 without a cost record).
    rtsEconomy CostOf(int templateId) const;
    // Whether the player counts an energy building ("Tokamak" of its race).
    bool HasEnergyBuilding() const;
    // The match's reusable command of the name, reset for this player with
    // the flags of game logic (plus extra); null without one. Run it with
    // Execute.
    Command* StaticCommand(const char* name, unsigned int extraFlags) const;
    void Execute(Command& command) const;
    // A draw below n of the match's generator.
    int Draw(int n) const;
    // The length of the tick being run, ms.
    int TickLength() const;

    // Orders of the combat actions (the army, attack waves): the units' orders
    // are cleared and each goes to its own spot around the point, the spread
    // of the player's AttackArea command (attack) or Move command, run at once.
    // Units playing a blocking animation are left alone.
    void OrderUnits(const std::vector<ManagedPtr<Entity>>& units, const quarn::core::vector2df& to, bool attack);

    // Services of the defence, scouting and ability actions
    // (AI_ExecutorOrders.cpp).
    // One unit's attack-move (attack) or go-to to (x, y), as OrderUnits.
    void OrderUnit(const ManagedPtr<Entity>& unit, float x, float y, bool attack);
    // The free spot of the terrain closest to the point; the point itself
    // without a terrain.
    quarn::core::vector2df ClosestFreeSpot(const quarn::core::vector3df& point) const;
    // A fresh copy of the match's command of the name with the flags of game
    // logic, for the player (the caller owns it); null without one.
    Command* NewCommand(const char* name, int playerId) const;
    // The entity's last aggressor while its link lasts, else null.
    static Entity* LastAggressor(const Entity& entity);

    GamePlayer* m_player;
    Game* m_game;
    int m_playerId;
    int m_enemyId;
    int m_race;
    int m_unitsOrdered;
    bool m_basePatternDone;
    int m_strategy;
    bool m_wouldWin;
    int m_enemyUnitType;
    int m_reserved[3];

private:
    // The player of the id in the match; logs and answers null when none.
    GamePlayer* BindPlayer();
    // Gives the worker the build order for the site (the Build command);
    // true when the worker took it.
    bool GiveBuildOrder(const ManagedPtr<Entity>& worker, int templateId, float x, float y);
    // The site of a refinery or energy building; false without one.
    bool FindResourceSite(const UnitProps& building, bool energy, float& x, float& y) const;

    std::list<AI_Action*> m_actions;
    // The slot a load fills (CreateForLoad), -1 when none was given: a
    // record of another player does not belong there.
    int m_loadSlot;
};

// Milliseconds (plus one) that an attacker of the template takes, one shot
// per reload time, to kill a target of the template from full health, with
// the damage an unupgraded shot does; 1 for a target without hit points,
// AI_NEVER_KILLS when no weapon of the attacker hits the target's layer (and
// for times beyond it).
int TimeToKill(const UnitProps& attacker, const UnitProps& target);
enum { AI_NEVER_KILLS = 1000000000 };
