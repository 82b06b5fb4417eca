#include "Gameplay/Core/Level/ILevelServices.h"

#include "Gameplay/Core/Seams/IRTSCursor.h"

#include "Application/Data/RTSStream.h"
#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Level/SSelectionBlock.h"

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
    if (!in.HasError() && count == 0)
        return true;
    CGameLog::error("saved game refused: the level: %s is damaged or cut short", field);
    return false;
}

} // namespace

void ILevelServices::SaveControllers(RTSStream& out) const { out << quarn::u32(0); }

bool ILevelServices::LoadControllers(RTSStream& in) { return ReadEmptyList(in, "the player controllers"); }

void ILevelServices::SaveSelection(RTSStream& out) const { out << quarn::u8(0); }

bool ILevelServices::LoadSelection(RTSStream& in) {
    quarn::u8 present = 0;
    in >> present;
    if (!in.HasError() && present == 0)
        return true;
    // A device's selection means nothing here: its block is read past.
    SSelectionBlock block;
    if (!in.HasError() && present == 1 && block.Read(in))
        return true;
    CGameLog::error("saved game refused: the level: the selection is damaged or cut short");
    return false;
}

void ILevelServices::SaveScriptedCameras(RTSStream& out) const { out << quarn::s32(0) << quarn::u32(0); }

bool ILevelServices::LoadScriptedCameras(RTSStream& in) {
    quarn::s32 active = 0;
    in >> active;
    return ReadEmptyList(in, "the scripted cameras");
}
