#pragma once

#include "Gameplay/AI/AI_Action.h"

// While the tiers bit is set, researches the race's infantry, vehicle and
// air tier upgrades at its command centres, each once its enabling building
// (garrison, factory, airbase) is counted, and then the race's own list of
// upgrades at their buildings, one step a tick. Each step is taken once: the
// counters only grow, whether or not the queued research is carried out. It
// never finishes. The position in the custom list is not in the record; it
// goes into the saved game's continuation block.
class AI_UpgradeUnitTier : public AI_Action {
public:
    // By race - 1 (races 1 to 3).
    enum { RACES = 3, CUSTOM_UPGRADES = 6 };
    static const int C_INFANTRY_UPGRADES[RACES];
    static const int C_VEHICLE_UPGRADES[RACES];
    static const int C_AIR_UPGRADES[RACES];
    // Each race's own upgrades in the order researched; -1 pads a shorter list.
    static const int C_CUSTOM_UPGRADES[RACES][CUSTOM_UPGRADES];

    int GetType() const override { return AI_ACTION_UPGRADE_UNIT_TIER; }
    int Run() override;
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;
    void WriteContinuation(RTSStream& stream) const override;
    bool ReadContinuation(RTSStream& stream) override;
    void VisitState(IStateSink& sink) const override;

    // Once the player counts a building of the enabling template and can pay
    // the research's first level, queues it at every command centre and adds
    // their number to the counter.
    void TryResearch(int enablingTemplate, int research, int& counter);

    int m_infantryQueued = 0;
    int m_vehicleQueued = 0;
    int m_airQueued = 0;
    int m_customIndex = 0; // not in the record

private:
    void ResearchCustom(int race);
};
