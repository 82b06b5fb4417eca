#pragma once

#include "Gameplay/Core/Actions/Action.h"

#include "quarn/core/quarnTypes.h"
#include "quarn/core/vector3d.h"

// The standing guard of combat units and turrets: it looks for enemies on a
// jittered timer, answers whoever hits the unit and the help calls of its
// allies, engages by stacking a chase or an attack order above itself, gives
// the target up once it has been out of sight long enough, and walks an
// idle unit back to where the fight began (the nested action).
class ActionAggressive : public Action {
public:
    // How long an unseen target is kept (ms), and the reach (world units)
    // within which allies answer a call for help.
    enum { AGGRO_TIME = 2000, HELP_REACH = 1000, HOME_REACH = 100 };
    // Jitter of the search timer (ms): after a help probe or a building
    // target, and after a full search.
    enum { SEARCH_JITTER = 600, FULL_SEARCH_JITTER = 1000 };

    ActionAggressive();

    // Puts a fresh guard on top of the owner's stack and starts it: what the
    // idle order and the attack-move give their unit. Null without an owner.
    static ActionAggressive* PushOnto(const ManagedPtr<Entity>& owner);

    int GetType() const override { return ACTION_AGGRESSIVE; }
    // No target, no home, the aggro timer off.
    void Start() override;
    int Run(quarn::u32 dt) override;
    int End(quarn::u32) override { return E_RESULT_DONE; }
    Action** GetSubOrderSlot() override { return &m_subAction; }

    // Engages the current target: clears what lies above, pauses an
    // attack-move below, records home, calls for help and pushes the chase
    // (or a lone attack order).
    void UpdateGetAgro();
    // Gives the target up; 0 when the unit starts its walk home, else 5.
    int UpdateAgroLost();

    bool IsHomeSet() const { return m_homeSet != 0; }
    int GetAggroTimer() const { return m_aggroTimer; }
    int GetSearchTimer() const { return m_searchTimer; }
    const quarn::core::vector3df& GetHome() const { return m_home; }

    void VisitState(IStateSink& sink) const override;
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;
    void WriteContinuation(RTSStream& stream) const override;
    bool ReadContinuation(RTSStream& stream, const EntityManager& entities) override;

private:
    friend struct SOrderFieldAccess;
    // The search of a due timer while the unit answers a help call; true
    // when it engaged.
    bool SearchAroundHelpTarget(Game& game, Entity& owner);
    // Steps 7 and 8 of a run: the last aggressor, then the full search.
    int AnswerOrSearch(Game& game, Entity& owner);

    quarn::u8 m_homeSet;
    int m_aggroTimer;
    quarn::core::vector3df m_home;
    // Not in the save frame: a guard loaded without the continuation block
    // searches on its first run.
    int m_searchTimer;
};
