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
