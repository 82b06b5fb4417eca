// The game-database reader on arbitrary file contents, then everything that
// finishing the database and the look-ups do with what it accepted.
#include "Application/Data/GlobalStringTable.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/CGameDbReader.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Match/CMatchRandom.h"
#include "support/GameDbSample.h"

#include "driver/FuzzSeeds.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Builds the sample once and keeps it for the process, since the seed and the string table both
// draw on it. Each input is loaded into a fresh database between two resets of the database's
// statics; exercise then finishes it and runs look-ups, limits, the button refresh and building
// patterns over it. No result is compared, so the target looks only for crashes.
const kvtest::GameDbSample& sample() {
    static const kvtest::GameDbSample s = kvtest::BuildGameDbSample(24);
    return s;
}

const GlobalStringTable& strings() {
    static GlobalStringTable table;
    if (table.IsEmpty())
        table.Load(sample().strings.data(), unsigned(sample().strings.size()));
    return table;
}

bool hideOdd(int idWord, int, void*) { return idWord & 1; }

void exercise(CGameDatabase& db, bool alternate) {
    std::vector<int16_t> unitLimits, researchLimits;
    // Has to come first: it is given the two limit lists that are changed and handed back below.
    db.FinishLoadingTemplates(unitLimits, researchLimits, alternate);
    const int templates = db.GetTemplateCount();
    for (int t = -1; t <= templates; ++t) {
        for (int race = 0; race < 6; ++race)
            db.GetTemplateEquivalent(t, race);
        db.GetShootEffect(t, t);
        // Pairs templates from opposite ends: with 10 templates, -1 meets 10 and 0 meets 9.
        db.GetShootEffect(t, templates - 1 - t);
        db.Tech().GetTechTree(t, t & 1);
        db.Tech().GetInvTechTree(t);
        db.Tech().WhoCanBuildMe(t);
        db.Tech().GetResearchProps(t);
        db.Tech().GetResearchPropsByRace(t, db.GetTemplates());
    }
    // Turns 5 into -6 and -1 into 0, so every limit changes sign. The sum is done in int, so
    // -32768 becomes 32767 without overflow.
    for (int16_t& limit : unitLimits)
        limit = int16_t(-limit - 1);
    db.SetLimitsUnits(unitLimits);
    db.SetLimitsResearch(researchLimits);
    db.RefreshDisabledButtons(CGameDatabase::JOB_ALL, hideOdd, nullptr);
    db.Commands().ToggleAlternateAttackMove();
    db.InitCooldowns();
    std::vector<int32_t> pattern;
    CMatchRandom random(7);
    db.Tech().AddBuildingPattern(1, {1, 2});
    db.Tech().GetRandomBuildingPattern(pattern, 1, random);
    db.RevealFactionToSerial(3, {0, 1, templates - 1});
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kvfuzz::writeSeed("sample.gamedb", sample().database);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CGameDatabase::ResetStatics();
    {
        CGameDatabase db;
        db.SetStringTable(&strings());
        CGameDbReader::LoadAll(db, data, size);
        // The low bit of the fifth byte picks the alternate mode; inputs too short to have one get
        // false.
        exercise(db, size > 4 && (data[4] & 1));
    }
    // Runs after the inner block has destroyed db.
    CGameDatabase::ResetStatics();
    return 0;
}
