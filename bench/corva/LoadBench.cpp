// Loading a one-second WAV on the caller's thread, alone and while a 60 s
// Ogg Vorbis file decodes to raw PCM on the sources thread. The two should
// cost the same: a load never waits for an unrelated decode. Only the small
// load is timed; "decode_ms" is how long the background decode took, for
// scale, and "overlap" the share of loads that finished before the decode
// did. The files are written by sox and oggenc into a temporary folder.
#include "corva/CorvaUtils.h"
#include "corva/DataSourceManager.h"
#include "corva/DataSourceTypes.h"
#include "corva/DecoderInterface.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

struct SFiles {
    std::string dir;
    std::string small;
    std::string song;
    bool ok = false;

    SFiles() {
        char pattern[] = "/tmp/corva-load-bench-XXXXXX";
        if (!mkdtemp(pattern))
            return;
        dir = pattern;
        small = dir + "/click.wav";
        song = dir + "/song.ogg";
        const std::string pcm = dir + "/song.wav";
        const std::string make = "sox -n -r 22050 -c 1 -b 16 " + small + " synth 1 sine 880 >/dev/null 2>&1"
                                 " && sox -n -r 44100 -c 2 -b 16 " + pcm +
                                 " synth 60 sine 100-8000 vol 0.6 >/dev/null 2>&1"
                                 " && oggenc -Q -q 4 -o " + song + " " + pcm + " >/dev/null 2>&1";
        ok = std::system(make.c_str()) == 0;
    }
    ~SFiles() {
        if (!dir.empty())
            std::system(("rm -rf " + dir).c_str());
    }
};

SFiles& files() {
    static SFiles f;
    return f;
}

corva::DataSourceManager* manager() {
    static corva::DataSourceManager* instance = [] {
        corva::DataSourceManager* made = corva::DataSourceManager::GetInstance();
        made->RegisterLibraryTypes();
        return made;
    }();
    return instance;
}

double timeSmallLoad() {
    const auto start = std::chrono::steady_clock::now();
    corva::DataHandle handle = corva::CorvaUtils::LoadDataSourceFromFile(files().small.c_str(), corva::EDT_WAV, 0);
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(handle.GetId());
    return std::chrono::duration<double>(end - start).count();
}

void BM_SmallLoadAlone(benchmark::State& state) {
    if (!files().ok)
        return state.SkipWithError("sox and oggenc are needed (scripts/install-deps.sh)");
    corva::DataSourceManager* sources = manager();
    for (auto _ : state) {
        state.SetIterationTime(timeSmallLoad());
        sources->UpdateSources(); // releases the dropped source
    }
}

void BM_SmallLoadDuringDecode(benchmark::State& state) {
    if (!files().ok)
        return state.SkipWithError("sox and oggenc are needed (scripts/install-deps.sh)");
    corva::DataSourceManager* sources = manager();
    double decodeSeconds = 0;
    int overlapped = 0;
    for (auto _ : state) {
        corva::DataHandle song = corva::CorvaUtils::LoadDataSourceFromFileEx(
            files().song.c_str(), corva::EDT_OGG_VORBIS, corva::CSLF_ASYNC | corva::ELM_DECODE_TO_RAW, 0);
        const auto decodeStart = std::chrono::steady_clock::now();
        std::thread loader([sources] { sources->UpdateSources(); });
        // The loader holds the data read access for the whole decode.
        while (sources->DataAccess().GetReaderCount() == 0 && !sources->IsReady(song))
            std::this_thread::yield();
        state.SetIterationTime(timeSmallLoad());
        if (!sources->IsReady(song))
            ++overlapped;
        loader.join();
        decodeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - decodeStart).count();
        song = corva::DataHandle();
        sources->UpdateSources();
    }
    const double iterations = static_cast<double>(state.iterations() ? state.iterations() : 1);
    state.counters["decode_ms"] = 1000.0 * decodeSeconds / iterations;
    state.counters["overlap"] = overlapped / iterations;
}

} // namespace

BENCHMARK(BM_SmallLoadAlone)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_SmallLoadDuringDecode)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(10);
