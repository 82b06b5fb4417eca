/*
 * Weighs the player's minerals against its energy buildings on each run and asks for at most one
 * more. A building order the executor already holds blocks the next, so the count can catch up
 * before minerals are weighed again.
 */
#include "Gameplay/AI/AI_ActionBalanceMineralsEnergy.h"

#include "Gameplay/AI/AI_ActionBuildBuilding.h"
#include "Gameplay/AI/AI_Executor.h"
#include "Gameplay/AI/AI_Production.h"

#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Players/GamePlayer.h"

#include "Application/Data/RTSStream.h"

namespace {

// Without an energy building, more minerals than this buy one.
const int kMineralsForFirstEnergy = 199;

} // namespace

int AI_ActionBalanceMineralsEnergy::Run() {
    const GamePlayer* player = m_executor->GetPlayer();
    const int tokamak = m_executor->Equivalent(UNIT_TOKAMAK);
    if (!player || tokamak < 0 || m_executor->FindAction(AI_ACTION_BUILD_BUILDING, false))
        return RESULT_KEEP;
    // A count list too short to reach this template reads as no energy building.
    const int count = size_t(tokamak) < player->counted.size() ? player->counted[size_t(tokamak)] : 0;
    bool order = false;
    if (count > 0) {
        // The test is strict: with 2 buildings and a ratio of 500, minerals of 1000 order nothing
        // and 1001 do.
        order = count * m_ratio < player->minerals;
    } else if (player->minerals > kMineralsForFirstEnergy) {
        order = true;
    } else {
        // The order stands unless the walk finds a refinery still waiting for workers; a player
        // without refineries gets the building too.
        order = true;
        for (const ManagedPtr<Entity>& handle : player->buildings) {
            const Entity* building = handle.get();
            if (building && building->IsRefinery() && AI_Production::IsBelowCapacity(*building) && building->IsIdle())
                order = false;
        }
    }
    if (order)
        m_executor->AddAction(new AI_ActionBuildBuilding(tokamak));
    return RESULT_KEEP;
}

void AI_ActionBalanceMineralsEnergy::write_to_stream(RTSStream& stream) const {
    AI_Action::write_to_stream(stream);
    stream << int32_t(m_ratio);
}

bool AI_ActionBalanceMineralsEnergy::read_from_stream(RTSStream& stream) {
    if (!AI_Action::read_from_stream(stream))
        return false;
    ReadInt(stream, m_ratio);
    return !stream.HasError();
}
