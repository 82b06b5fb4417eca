// A level file of arbitrary contents loaded into a match with the sample
// database and the sample level's object library: reading, every load
// step and the records' effects on the match.
#include "Gameplay/Core/Components/CGameObjectManager.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"
#include "support/GameDbSample.h"
#include "support/sim/RecordingMatchHost.h"
#include "support/sim/SimStatics.h"
#include "writers/SampleLevel.h"

#include "driver/FuzzSeeds.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const kvtest::GameDbSample& database() {
    static const kvtest::GameDbSample s = kvtest::BuildGameDbSample(12);
    return s;
}

const kvwriters::SampleLevel& sampleLevel() {
    static const kvwriters::SampleLevel s = kvwriters::BuildSampleLevel(16, 12, {10002, 10003, 10005});
    return s;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kvfuzz::writeSeed("sample.lvc", sampleLevel().level);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ResetSimulationStatics();
    {
        RecordingMatchHost host;
        host.stringTable = database().strings;
        Game* game = Game::CreateGame(&host);
        game->Init();
        game->AddPlayer(1, 1, 0);
        game->AddPlayer(2, 2, 1);
        // The level loads into the match and deletes it with itself.
        CLevel* level = CLevel::CreateLevel();
        level->GetObjectManager().Load(sampleLevel().library.data(), sampleLevel().library.size());
        const int total = level->InitLoading("fuzz.lvc", data, size, database().database.data(),
                                             database().database.size(), size > 8 && (data[8] & 1));
        float step = 1.f;
        for (int calls = 0; level->LoadStep(step, total) != 0 && calls < 100000; ++calls) {
        }
        level->FinishLoading();
        delete level;
        Game::s_game = nullptr;
    }
    ResetSimulationStatics();
    return 0;
}
