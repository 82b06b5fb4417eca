#include "Gameplay/Core/Level/ILevelServices.h"

#include "Gameplay/Core/Seams/IRTSCursor.h"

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
