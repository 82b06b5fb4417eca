// Loading the sample level (a 32 x 32 terrain, 500 entities, markers and
// objects) headless from its files, beside only reading those files.
#include "Gameplay/Core/Components/CGameObjectManager.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"
#include "support/GameDbSample.h"
#include "support/ReadWholeFile.h"
#include "support/WriteTempFile.h"
#include "support/sim/RecordingMatchHost.h"
#include "support/sim/SimStatics.h"
#include "writers/SampleLevel.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct SFiles {
    std::string level, library, database;
};

std::string writeTemp(const std::vector<unsigned char>& bytes) { return kvtest::writeTempFile(bytes, "level-bench"); }

const kvtest::GameDbSample& database() {
    static const kvtest::GameDbSample s = kvtest::BuildGameDbSample(24);
    return s;
}

// Builds the three files on the first call and returns the same paths afterwards; an empty level
// path marks them as not yet written.
const SFiles& files() {
    static SFiles f;
    if (f.level.empty()) {
        const kvwriters::SampleLevel sample = kvwriters::BuildSampleLevel(32, 500, {10002, 10003, 10005});
        f.level = writeTemp(sample.level);
        f.library = writeTemp(sample.library);
        f.database = writeTemp(std::vector<unsigned char>(database().database.begin(), database().database.end()));
    }
    return f;
}

// Baseline: reads the same three files with the same reader as BM_LoadSampleLevel, so the gap
// between the two is the work done on the bytes.
void BM_ReadLevelFiles(benchmark::State& state) {
    for (auto _ : state) {
        const std::vector<uint8_t> level = kvtest::readWholeFile(files().level);
        const std::vector<uint8_t> library = kvtest::readWholeFile(files().library);
        const std::vector<uint8_t> db = kvtest::readWholeFile(files().database);
        benchmark::DoNotOptimize(level.data());
        benchmark::DoNotOptimize(library.data());
        benchmark::DoNotOptimize(db.data());
    }
}
BENCHMARK(BM_ReadLevelFiles)->Unit(benchmark::kMicrosecond);

void BM_LoadSampleLevel(benchmark::State& state) {
    size_t entities = 0;
    for (auto _ : state) {
        // Each round builds a whole new match, so state left in statics by the previous one is
        // cleared first.
        ResetSimulationStatics();
        const std::vector<uint8_t> level = kvtest::readWholeFile(files().level);
        const std::vector<uint8_t> libraryFile = kvtest::readWholeFile(files().library);
        const std::vector<uint8_t> db = kvtest::readWholeFile(files().database);
        RecordingMatchHost host;
        // The strings come from the same sample as the database file, so the two belong together.
        host.stringTable = database().strings;
        Game* game = Game::CreateGame(&host);
        game->Init();
        game->AddPlayer(1, 1, 0);
        game->AddPlayer(2, 2, 1);
        // The level loads into the match and takes it with it.
        CLevel* loading = CLevel::CreateLevel();
        loading->GetObjectManager().Load(libraryFile.data(), libraryFile.size());
        // The level gets pointers into the vectors above, which live until the end of the round
        // and so outlast every LoadStep. The returned total is handed back to each step.
        const int total = loading->InitLoading("sample.lvc", level.data(), level.size(), db.data(), db.size(), false);
        float step = 1.f;
        // The body is empty because LoadStep does the work in its condition; zero ends the
        // loading, and only then may FinishLoading run.
        while (loading->LoadStep(step, total) != 0) {
        }
        loading->FinishLoading();
        // Counted before the delete, which takes the match and its entity manager away.
        entities = game->m_entityManager->GetEntityMap().size();
        delete loading;
        // The match went with the level, so the global pointer is cleared rather than left
        // dangling into the next round.
        Game::s_game = nullptr;
    }
    state.counters["entities"] = double(entities);
}
BENCHMARK(BM_LoadSampleLevel)->Unit(benchmark::kMicrosecond);

} // namespace
