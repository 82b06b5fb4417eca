#pragma once

#include "Gameplay/AI/AI_Action.h"

class Entity;
class GamePlayer;

// Sends a worker, after a random wait between the two delays, to look at
// the first enemy headquarters, garrison or factory it finds and then at
// that player's gathering building farthest from its headquarters, over and
// over until the worker dies; then it waits again and picks another. The
// scout is the main unit, reserved with RESERVED_SCOUT. It never finishes.
//
// States: 0 draw the wait, 1 wait, 2 choose a worker, 3 find the main
// building, 4 walk there, 5 find the gathering building, 6 walk there,
// 7 start again at 3. States 3 to 6 go back to 0 once the scout is gone.
class AI_ScoutBase : public AI_Action {
public:
    enum E_STATE {
        STATE_DRAW_WAIT,
        STATE_WAIT,
        STATE_CHOOSE_SCOUT,
        STATE_FIND_MAIN_BUILDING,
        STATE_GO_TO_MAIN_BUILDING,
        STATE_FIND_GATHERING,
        STATE_GO_TO_GATHERING,
        STATE_AGAIN,
        E_STATE_COUNT
    };

    // The wait lies in [minDelay, maxDelay) ms.
    AI_ScoutBase(int minDelay, int maxDelay) : m_minDelay(minDelay), m_maxDelay(maxDelay) {}

    int GetType() const override { return AI_ACTION_SCOUT_BASE; }
    int Run() override;
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;
    void VisitState(IStateSink& sink) const override;

    int m_minDelay;
    int m_maxDelay;
    int m_countdown = 0;
    int m_state = STATE_DRAW_WAIT;
    // The player whose main building the scout went to; -1 while none.
    int m_scoutedPlayer = 0;

private:
    void DrawWait();
    void ChooseScout();
    void FindMainBuilding(Entity& scout);
    void FindGathering();
    // The template standing for the unit type in the race (its bit 0x40
    // cleared); -1 when the database has none.
    int EquivalentFor(int unitType, int race) const;
    // Clears the scout's orders and sends it to the free spot nearest to the entity.
    void SendScoutTo(const Entity& goal);
};
