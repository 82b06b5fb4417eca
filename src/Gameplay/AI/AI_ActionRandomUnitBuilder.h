#pragma once

#include "Gameplay/AI/AI_Action.h"

#include <vector>

// While the units bit is set, keeps choosing a unit at random among what the
// player's idle, free producing buildings (of the race's "Garrison",
// "Factory", "Airbase" and "Research_Facility" types) may train, and orders
// it once the player can pay. The draw is uniform over the gathered entries
// (a unit two buildings offer counts twice) and is made only when there is
// one. It never ends.
class AI_ActionRandomUnitBuilder : public AI_Action {
public:
    explicit AI_ActionRandomUnitBuilder(int chosen) : m_chosen(chosen) {}

    int GetType() const override { return AI_ACTION_RANDOM_UNIT_BUILDER; }
    int Run() override;
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;

    // The candidates a draw chooses from now, in the order they are gathered.
    void GatherCandidates(std::vector<int>& out) const;

    // The chosen template, -1 for none.
    int m_chosen;
};
