// A computer player's saved record (its fields, then its actions, each a
// type, the common part and the kind's fields) of arbitrary bytes, read as a
// saved game reads it into a computer player made for loading. A record
// that reads must write again to bytes that read and write to the same bytes.
#include "game/Gameplay/Core/FuzzMatch.h"

#include "Gameplay/AI/AI_ActionBuildBasePattern.h"
#include "Gameplay/AI/AI_ActionBuildUnitPattern.h"
#include "Gameplay/AI/AI_ActionFixedUnitsSetup.h"
#include "Gameplay/AI/AI_ActionRandomAttack.h"
#include "Gameplay/AI/AI_Executor.h"

#include "driver/FuzzSeeds.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

const int kPlayer = 2;

std::vector<unsigned char> record(const AI_Executor& executor) {
    return kvfuzz::writeSave([&](RTSStream& out) { executor.Save(out); });
}

// The computer player the bytes hold; null when the record is refused.
std::unique_ptr<AI_Executor> read(const std::vector<unsigned char>& bytes) {
    std::unique_ptr<AI_Executor> executor(AI_Executor::CreateForLoad(&kvfuzz::fuzzMatch().game(), kPlayer));
    bool good = false;
    kvfuzz::readSave(bytes, [&](RTSStream& in) { good = executor->Load(in) && !in.HasError(); });
    if (!good)
        return nullptr;
    executor->PostLoadResolvePointers();
    return executor;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Game& game = kvfuzz::fuzzMatch().game();
    std::unique_ptr<AI_Executor> skirmish(AI_Executor::Create(&game, kPlayer, 0, AI_Executor::TYPE_SKIRMISH, 0, -1));
    kvfuzz::writeSeed("skirmish.sav", record(*skirmish));
    std::unique_ptr<AI_Executor> rich(AI_Executor::Create(&game, kPlayer, 2, 0, 0, -1));
    AI_ActionBuildBasePattern* pattern = new AI_ActionBuildBasePattern;
    rich->AddAction(pattern);
    pattern->AddBuildingToPattern(3);
    pattern->AddBuildingToPattern(5);
    AI_ActionBuildUnitPattern* units = new AI_ActionBuildUnitPattern;
    rich->AddAction(units);
    units->m_pattern = {3, 5, 3};
    AI_ActionRandomAttack* wave = new AI_ActionRandomAttack;
    rich->AddAction(wave);
    wave->m_waypoints = {quarn::core::vector2df(1.f, 2.f), quarn::core::vector2df(3.f, 4.f)};
    rich->AddAction(new AI_ActionFixedUnitsSetup);
    kvfuzz::writeSeed("actions.sav", record(*rich));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<AI_Executor> executor = read(std::vector<unsigned char>(data, data + size));
    if (!executor)
        return 0;
    const std::vector<unsigned char> first = record(*executor);
    std::unique_ptr<AI_Executor> again = read(first);
    if (!again || again->GetActions().size() != executor->GetActions().size() || record(*again) != first)
        __builtin_trap();
    return 0;
}
