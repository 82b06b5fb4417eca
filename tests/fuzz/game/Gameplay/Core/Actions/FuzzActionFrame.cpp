// An action's save frame (the type, the base's fields, the nested action's
// frame, then the kind's fields) of arbitrary bytes, read as a saved game's
// entity reads its orders. A frame that reads must write again to bytes
// that read and write to the same bytes.
#include "game/Gameplay/Core/FuzzMatch.h"

#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Actions/ActionFollow.h"
#include "Gameplay/Core/Actions/ActionGoTo.h"
#include "Gameplay/Core/Actions/ActionIdle.h"
#include "Gameplay/Core/Actions/ActionNoCollisionMove.h"
#include "Gameplay/Core/Actions/ActionPatrol.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Terrain/Grid/PathPoint.h"

#include "driver/FuzzSeeds.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

std::vector<unsigned char> frame(const Action* action) {
    return kvfuzz::writeSave([&](RTSStream& out) { out << action; });
}

// The action the bytes hold; null when the frame is refused.
std::unique_ptr<Action> read(const std::vector<unsigned char>& bytes) {
    Action* action = nullptr;
    bool good = false;
    kvfuzz::readSave(bytes, [&](RTSStream& in) {
        in >> action;
        good = !in.HasError();
    });
    std::unique_ptr<Action> owned(action);
    if (!good)
        owned.reset();
    return owned;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kvfuzz::fuzzMatch();
    kvfuzz::writeSeed("none.sav", frame(nullptr));
    PathPoint* path = new PathPoint;
    path->InsertBack(100.f, 200.f);
    path->InsertBack(-300.f, 400.f);
    std::unique_ptr<Action> straight(new ActionNoCollisionMove(path));
    kvfuzz::writeSeed("nocollision.sav", frame(straight.get()));
    std::unique_ptr<Action> patrol(new ActionPatrol(quarn::core::vector2df(600.f, -600.f)));
    kvfuzz::writeSeed("patrol.sav", frame(patrol.get()));
    std::unique_ptr<Action> follow(new ActionFollow(0));
    kvfuzz::writeSeed("follow.sav", frame(follow.get()));
    std::unique_ptr<Action> idle(new ActionIdle);
    kvfuzz::writeSeed("idle.sav", frame(idle.get()));
    std::unique_ptr<Action> walk(new ActionGoTo);
    kvfuzz::writeSeed("goto.sav", frame(walk.get()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<Action> action = read(std::vector<unsigned char>(data, data + size));
    if (!action)
        return 0;
    action->PostLoadResolvePointers(*kvfuzz::fuzzMatch().game().m_entityManager);
    const std::vector<unsigned char> first = frame(action.get());
    std::unique_ptr<Action> again = read(first);
    if (!again || again->GetType() != action->GetType() || frame(again.get()) != first)
        __builtin_trap();
    return 0;
}
