#pragma once

#include "Gameplay/Core/Entities/ManagedPtr.h"

#include "quarn/core/vector2d.h"

#include <vector>

class Entity;
class EntityManager;
class Game;
class IStateSink;
class RTSStream;
struct SActionRequest;
// Tests reach the inner fields the state walk lists through it.
struct SOrderFieldAccess;

// Action types (GetType): the id saved with every action and the one
// Action::New rebuilds it from; 0 is no action.
enum E_ACTION_TYPE {
    ACTION_NONE = 0,
    ACTION_GO_TO = 1,
    ACTION_ATTACK_AREA = 2,
    ACTION_ATTACK = 3,
    ACTION_SCRIPT_BRAIN_DEAD = 4,
    ACTION_IDLE = 5,
    ACTION_DEATH = 6,
    ACTION_SELFDESTRUCT = 7,
    ACTION_BUILD = 8,
    ACTION_REPAIR = 9,
    ACTION_NO_COLLISION_MOVE = 10,
    ACTION_FOLLOW = 11,
    ACTION_AGGRESSIVE = 12,
    ACTION_FOLLOW_ATTACK = 13,
    ACTION_AGGRESSIVE_FOLLOW = 14,
    ACTION_JUMP_ON_TARGET = 15,
    ACTION_PATROL = 16,
    ACTION_TRAINING_RESEARCH = 17,
    ACTION_GO_MINE = 18,
    ACTION_PLACE_BOMB = 19,
    ACTION_EARTHSHAKER_RAZE = 20,
    ACTION_DISGORGE = 21,
    ACTION_START_DIVE = 22,
    ACTION_WAIT_ANIM = 23,
    ACTION_BLOCK_ANIM = 24,
    ACTION_STUN = 25,
    ACTION_FOLLOW_ATTACK_AREA = 26,
    ACTION_BEHAVIOR_TURRET = 27,
    ACTION_CHANGE_ALTITUDE = 28,
    ACTION_SELF_CONSTRUCT = 29,
    ACTION_LASER_ARRAY = 30,
    ACTION_BUFF = 31,
    ACTION_STEALTH_DETECTOR = 32,
    ACTION_NATURAL_STEALTH = 33,
    ACTION_STEALTH = 34,
    ACTION_TOGGLE_STEALTH = 35,
    ACTION_TIMED_BOMB = 36,
    ACTION_TRANSFORM = 37,
    ACTION_TRANSFORM_FIND_POS = 38,
    ACTION_DROP_DOWN = 39,
    ACTION_DRAW_EFFECT_ON_UNIT = 40,
    // Entries of the size table: one per type and the unused 0.
    ACTION_TYPE_COUNT = 41
};

// The common base of the orders and behaviours an entity runs each tick.
// The entity owns its actions and deletes them through this destructor;
// an action owns its nested action (m_subAction), so deleting one deletes
// its whole chain.
class Action {
public:
    // What Run reports to the entity's order stack and behaviour list.
    enum E_RESULT {
        // Keep the order; nothing below it runs in this tick.
        E_RESULT_RUNNING = 0,
        E_RESULT_FINISHED = 1,
        E_RESULT_DONE = 3,
        // The entity must be destroyed.
        E_RESULT_DESTROY = 4,
        // An order that also lets the order below it run in this tick.
        E_RESULT_RUN_BELOW = 5
    };
    // A saved frame nests its sub-actions; deeper chains than any order
    // builds are refused as corrupt rather than recursed into.
    enum { MAX_SAVED_NESTING = 8 };

    Action();
    // Clears a live owner's special-move flag, then deletes the nested action.
    virtual ~Action();
    Action(const Action&) = delete;
    Action& operator=(const Action&) = delete;

    // A new action of the type with its default values, not attached and
    // not started; null (with a log line) for a type outside 1..40 and for
    // a type this build has no class for yet.
    static Action* New(int type);
    // The action a request asks for, built by New and given the request's
    // arguments, so that Start() without arguments starts it as asked; null
    // as New.
    static Action* Create(const SActionRequest& request);
    // Whether New builds the type in this build.
    static bool IsBuilt(int type);
    // Storage size of each action class by type (entry 0 and types without
    // a class are 0); a saved game carries it so that another build's saves
    // are refused.
    static const quarn::u32* GetSizes();

    // Runs the action for one tick of dt ms; one of E_RESULT, any value
    // other than 1, 3, 4 and 5 meaning still running. The base plays idle
    // when the owner has no animation and keeps running.
    virtual int Run(quarn::u32 dt);
    // Finishes the action; what Run passes on. The base returns 0.
    virtual int End(quarn::u32 dt);
    // The action type (1 go-to, 5 idle, 6 death, ...).
    virtual int GetType() const = 0;

    // Unit templates the action is about to make, each counted against its
    // owner's limits as if it existed: the queued training jobs of a
    // production behaviour, the building a worker's build order goes to
    // raise. None by default.
    virtual void AppendTemplatesToMake(std::vector<int>& templates) const { (void)templates; }

    // Makes the entity the action's owner, and the owner of the nested
    // action too.
    virtual void AttachToEntity(const ManagedPtr<Entity>& entity);
    const ManagedPtr<Entity>& GetEntity() const { return m_entity; }
    const ManagedPtr<Entity>& GetTarget() const { return m_target; }
    Action* GetSubAction() const { return m_subAction; }
    const quarn::core::vector2df& GetPoint() const { return m_point; }
    // Called once after the action was attached (or pushed) by its creator,
    // with the arguments Create stored; never for an action read from a save.
    virtual void Start() {}

    // The point a move order heads for; false for orders that do not move.
    virtual bool GetTargetPoint(quarn::core::vector2df& point) const {
        (void)point;
        return false;
    }
    // The slot of the order's own sub-order (a move it runs inside itself),
    // null for orders that keep none.
    virtual Action** GetSubOrderSlot() { return nullptr; }
    // Called after the order moved to a new entity that replaced its old one
    // (a change of template): orders that follow the movement layer re-read it.
    virtual void ResetLayers() {}
    // Whether a new command may take the entity while this is its current
    // order; the commander drops busy entities from a command's list.
    virtual bool IsInterruptible() const { return true; }
    // The jobs a production behaviour takes (1 research, 2 training), 0 for
    // every other action.
    virtual int GetJobMask() const { return 0; }
    // A timed order (the timed bomb): its whole time in ms and the part of
    // it still to run, 1 down to 0; 0 and 1 for untimed actions.
    virtual int GetTotalTime() const { return 0; }
    virtual float GetTimeLeftFactor() const { return 1.f; }

    // The inner state a later tick reads, for the state hash and dump: each
    // class lists its own fields (the walk gives the base's and the nested
    // action's). The base has none of its own.
    virtual void VisitState(IStateSink& sink) const { (void)sink; }

    // Save frame. The base writes owner id, target id, the point and the
    // nested action's own frame; classes append their fields.
    virtual void write_to_stream(RTSStream& stream) const;
    // Reads what write_to_stream wrote; false on a corrupt frame (the
    // stream's error, or nesting beyond MAX_SAVED_NESTING). Handles stay
    // unresolved ids until PostLoadResolvePointers.
    virtual bool read_from_stream(RTSStream& stream);
    // Turns the ids read from a save into handles on live entities of the
    // manager (a vanished one gives the empty handle), nested action included.
    virtual void PostLoadResolvePointers(const EntityManager& entities);

    // What the save frame leaves out but a later tick reads (a timer the
    // frame's layout restarts from zero), for the saved game's continuation
    // block, which lets a loaded match play on exactly as the saved one
    // would have. Most actions keep nothing there.
    virtual void WriteContinuation(RTSStream& stream) const { (void)stream; }
    // Handles come back as entity ids, resolved among the entities read.
    virtual bool ReadContinuation(RTSStream& stream, const EntityManager& entities) {
        (void)stream;
        (void)entities;
        return true;
    }
    // The continuation of an action and its nested chain: per action its u8
    // type and fields, then a 0. Reading checks each type against the chain
    // the save frames built; false on a mismatch or a short stream.
    static void WriteContinuationChain(RTSStream& stream, const Action* action);
    static bool ReadContinuationChain(RTSStream& stream, Action* action, const EntityManager& entities);

    // Reads one frame at the given nesting depth; null for type 0, an
    // unknown type (nothing more read) or a corrupt frame, the last two
    // clearing ok: whatever follows in the stream cannot be trusted.
    static Action* ReadFrame(RTSStream& stream, int depth, bool& ok);

protected:
    // The match the action runs in (actions run only inside its tick).
    static Game* Match();
    // The owner's id as a save held it, until PostLoadResolvePointers.
    int GetLoadedOwnerId() const { return m_loadedOwnerId; }

    ManagedPtr<Entity> m_entity;
    ManagedPtr<Entity> m_target;
    Action* m_subAction;
    quarn::core::vector2df m_point;

private:
    // Ids read from a save, until the handles are resolved.
    int m_loadedOwnerId;
    int m_loadedTargetId;
    // Nesting depth of the frame being read.
    int m_readDepth;
};

// The save frame of an action pointer: u32 type (0 for null, then nothing),
// then the action's fields. A frame that reads as none because it is unknown
// or corrupt leaves the stream in error.
RTSStream& operator<<(RTSStream& stream, const Action* action);
RTSStream& operator>>(RTSStream& stream, Action*& action);
