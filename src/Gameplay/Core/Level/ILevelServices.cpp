#include "Gameplay/Core/Level/ILevelServices.h"

#include "Gameplay/Core/Seams/IRTSCursor.h"

#include "Application/Data/RTSStream.h"
#include "Application/Log/CGameLog.h"

namespace {

// Without the presentation the cursor never leaves its default mode, so it
// has nothing to reset, reload or re-enter.
class CAbsentCursor : public IRTSCursor {
public:
    void Reset() override {}
    void Reload() override {}
    void ReenterMode() override {}
};

} // namespace

IRTSCursor* ILevelServices::CreateCursor() { return new CAbsentCursor(); }

namespace {

bool ReadEmptyList(RTSStream& in, const char* field) {
    quarn::u32 count = 0;
    in >> count;
    // The error test matters because count starts at 0: a failed read could otherwise pass as an
    // empty list.
    if (!in.HasError() && count == 0)
        return true;
    CGameLog::error("saved game refused: the level: %s is damaged or cut short", field);
    return false;
}

} // namespace

void ILevelServices::SaveControllers(RTSStream& out) const { out << quarn::u32(0); }

bool ILevelServices::LoadControllers(RTSStream& in) { return ReadEmptyList(in, "the player controllers"); }

void ILevelServices::SaveScriptedCameras(RTSStream& out) const { out << quarn::s32(0) << quarn::u32(0); }

bool ILevelServices::LoadScriptedCameras(RTSStream& in) {
    quarn::s32 active = 0;
    in >> active;
    // The active id is read only to reach the count; its value is ignored.
    return ReadEmptyList(in, "the scripted cameras");
}
