// Decoding 60 s of 44.1 kHz stereo, IMA ADPCM in WAV and Ogg Vorbis, as a
// multiple of real time ("realtime" counter), beside sox decoding the same
// file to raw PCM in one process run. The files are written by sox and
// oggenc into a temporary folder once per run.
#include "corva/DecoderCursorInterface.h"
#include "corva/DecoderMSWav.h"
#include "corva/DecoderStbVorbis.h"
#include "corva/StreamMemoryBuffer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Must equal the length given to both synth effects in the sox command below, since the realtime
// counters multiply by it instead of measuring the file.
const double SECONDS = 60.0;

// The flag ok turns true only as the constructor's last step, so an early return leaves it false
// and the benchmarks skip themselves.
struct SFixture {
    std::string dir;
    std::string wav;
    std::string ogg;
    std::vector<unsigned char> wavBytes;
    std::vector<unsigned char> oggBytes;
    bool ok = false;

    SFixture() {
        char pattern[] = "/tmp/corva-bench-XXXXXX";
        if (!mkdtemp(pattern))
            return;
        // Set as soon as the folder exists, so the destructor removes it even when encoding fails
        // later; while it is empty, nothing is deleted.
        dir = pattern;
        wav = dir + "/ima.wav";
        ogg = dir + "/music.ogg";
        const std::string pcm = dir + "/pcm.wav";
        // Both compressed files come from the same PCM file, and the && chain gives a non-zero
        // status if one of the steps fails.
        const std::string make = "sox -n -r 44100 -c 2 -b 16 " + pcm +
                                 " synth 60 sine 100-8000 synth 60 pinknoise amod 20 vol 0.6 >/dev/null 2>&1"
                                 " && sox " + pcm + " -e ima-adpcm " + wav + " >/dev/null 2>&1"
                                 " && oggenc -Q -q 4 -o " + ogg + " " + pcm + " >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0)
            return;
        wavBytes = read(wav);
        oggBytes = read(ogg);
        // A file that can't be opened reads as an empty vector, so this also catches missing
        // output.
        ok = !wavBytes.empty() && !oggBytes.empty();
    }
    ~SFixture() {
        if (!dir.empty())
            std::system(("rm -rf " + dir).c_str());
    }
    static std::vector<unsigned char> read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

// Built on the first call, which each benchmark makes before its timed loop, so encoding isn't
// measured; the folder goes at normal program exit.
SFixture& fixture() {
    static SFixture f;
    return f;
}

// Our decoder over a memory stream, in mixer-sized requests of 4096 bytes.
void decodeWith(benchmark::State& state, corva::DecoderInterface& decoder, std::vector<unsigned char>& bytes) {
    std::vector<unsigned char> buffer(4096);
    int64_t frames = 0;
    for (auto _ : state) {
        // Stream and cursors are made anew in each iteration, so every pass decodes from the start
        // and their setup counts in the time.
        corva::StreamMemoryBufferParams params{bytes.data(), static_cast<int>(bytes.size()), false, false};
        corva::StreamMemoryBuffer stream(&params);
        corva::StreamCursorInterface* streamCursor = stream.CreateNewCursor();
        corva::DecoderCursorInterface* cursor = decoder.CreateNewCursor(streamCursor);
        // Two bytes per 16-bit sample: stereo gives 4, so a full 4096-byte request holds 1024
        // frames. The check below also keeps the division in the loop from dividing by zero.
        const int frameBytes = cursor->GetTrackParams().numChannels * 2;
        if (frameBytes <= 0) {
            state.SkipWithError("the decoder refused the file");
            break;
        }
        for (int got; (got = cursor->Decode(buffer.data(), static_cast<int>(buffer.size()))) > 0;)
            frames += got / frameBytes;
        benchmark::DoNotOptimize(buffer.data());
        // The decoder's cursor was created on the stream's cursor, so it is destroyed first.
        decoder.DestroyCursor(cursor);
        stream.DestroyCursor(streamCursor);
    }
    // kIsRate divides by elapsed time: 10 iterations in 0.5 s give 600 / 0.5 = 1200 times real
    // time.
    state.counters["realtime"] = benchmark::Counter(SECONDS * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
    // Average per iteration, near 60 * 44100 = 2,646,000 for a complete decode; a much lower
    // figure means decoding stopped early.
    state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations() ? state.iterations() : 1);
}

void soxDecode(benchmark::State& state, const std::string& input) {
    // Each run overwrites the same out.raw, so process start and file output are part of sox's
    // time.
    const std::string command = "sox " + input + " -t raw -e signed-integer -b 16 " + fixture().dir + "/out.raw";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("sox failed");
            break;
        }
    }
    state.counters["realtime"] = benchmark::Counter(SECONDS * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

void BM_CorvaImaAdpcm(benchmark::State& state) {
    if (!fixture().ok)
        return state.SkipWithError("sox and oggenc are needed (scripts/install-deps.sh)");
    corva::DecoderMSWav decoder;
    decodeWith(state, decoder, fixture().wavBytes);
}

void BM_SoxImaAdpcm(benchmark::State& state) {
    if (!fixture().ok)
        return state.SkipWithError("sox and oggenc are needed (scripts/install-deps.sh)");
    soxDecode(state, fixture().wav);
}

void BM_CorvaVorbis(benchmark::State& state) {
    if (!fixture().ok)
        return state.SkipWithError("sox and oggenc are needed (scripts/install-deps.sh)");
    corva::DecoderStbVorbis decoder;
    decodeWith(state, decoder, fixture().oggBytes);
}

void BM_SoxVorbis(benchmark::State& state) {
    if (!fixture().ok)
        return state.SkipWithError("sox and oggenc are needed (scripts/install-deps.sh)");
    soxDecode(state, fixture().ogg);
}

} // namespace

// Wall time is needed for the comparison: sox works in a child process, whose CPU time the
// benchmark's own CPU clock doesn't include.
BENCHMARK(BM_CorvaImaAdpcm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SoxImaAdpcm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CorvaVorbis)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SoxVorbis)->Unit(benchmark::kMillisecond)->UseRealTime();
