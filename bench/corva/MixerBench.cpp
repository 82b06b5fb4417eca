// One second of 48 kHz stereo output from 32 mono voices at 44.1 kHz (so
// every voice is resampled by interpolation) placed around the listener
// (distance gain, cone, panning, Doppler each mix), mixed in 1024-frame
// fragments as the output thread does. Beside it, a plain loop that sums
// the same 32 voices into stereo with fixed gains, one source frame per
// output frame, and clips. Time per iteration is CPU time per second of audio.
#include "corva/DriverCallbackInterface.h"
#include "corva/DriverCallbackSourceInterface.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace corva;

namespace {

enum { VOICES = 32, OUTPUT_RATE = 48000, SOURCE_RATE = 44100, FRAGMENT = 1024, CHUNK = 4410 };

// One second of a tone with some noise in it, the same for every voice.
// Uploads start anywhere in the second and take CHUNK frames, so the first
// CHUNK frames follow once more at the end: no upload reads past the buffer.
const std::vector<int16_t>& sourcePcm() {
    static std::vector<int16_t> pcm = [] {
        std::vector<int16_t> samples(SOURCE_RATE + CHUNK);
        uint32_t noise = 12345;
        for (int i = 0; i < SOURCE_RATE; ++i) {
            noise = noise * 1664525u + 1013904223u;
            const double tone = std::sin(2.0 * 3.14159265358979 * 440.0 * i / SOURCE_RATE);
            samples[static_cast<std::size_t>(i)] =
                static_cast<int16_t>(6000.0 * tone + static_cast<int>(noise >> 22) - 512);
        }
        std::copy(samples.begin(), samples.begin() + CHUNK, samples.begin() + SOURCE_RATE);
        return samples;
    }();
    return pcm;
}

struct SVoice {
    DriverSourceInterface* voice;
    int next; // source frame of the next upload
};

void feed(SVoice& v) {
    const std::vector<int16_t>& pcm = sourcePcm();
    while (v.voice->NeedData()) {
        v.voice->UploadData(const_cast<int16_t*>(pcm.data()) + v.next, CHUNK * 2);
        v.next = (v.next + CHUNK) % SOURCE_RATE;
    }
}

void BM_MixerInterpolatedPositional(benchmark::State& state) {
    DriverCallbackSourceInterface::SetDriverSampleRate(OUTPUT_RATE);
    DriverCallbackSourceInterface::SetDriverCallbackPeriod(static_cast<float>(FRAGMENT) / OUTPUT_RATE);
    DriverCallbackInterface mixer;
    mixer.SetDefaultParameter();
    mixer.SetActive(true);
    std::vector<SVoice> voices;
    for (int i = 0; i < VOICES; ++i) {
        TrackParams params;
        params.numChannels = 1;
        params.samplingRate = SOURCE_RATE;
        params.bitsPerSample = 16;
        SVoice v{mixer.CreateDriverSource(&params, nullptr, 0), (i * 977) % SOURCE_RATE};
        const float angle = 2.0f * 3.1415927f * static_cast<float>(i) / VOICES;
        float position[3] = {5.0f * std::cos(angle), 0.0f, 5.0f * std::sin(angle)};
        float velocity[3] = {std::sin(angle), 0.0f, -std::cos(angle)};
        float direction[3] = {-position[0], 0.0f, -position[2]};
        v.voice->Set3DParameter(DriverCallbackSourceInterface::E3S_POSITION, position);
        v.voice->Set3DParameter(DriverCallbackSourceInterface::E3S_VELOCITY, velocity);
        v.voice->Set3DParameter(DriverCallbackSourceInterface::E3S_DIRECTION, direction);
        float inner = 120.0f;
        float outer = 240.0f;
        float outerGain = 0.3f;
        v.voice->Set3DParameter(DriverCallbackSourceInterface::E3S_INNER_CONE, &inner);
        v.voice->Set3DParameter(DriverCallbackSourceInterface::E3S_OUTER_CONE, &outer);
        v.voice->Set3DParameter(DriverCallbackSourceInterface::E3S_OUTER_CONE_GAIN, &outerGain);
        v.voice->SetGain(0.5f);
        feed(v);
        v.voice->Play();
        voices.push_back(v);
    }
    std::vector<short> out(2 * FRAGMENT);
    for (auto _ : state) {
        for (int done = 0; done < OUTPUT_RATE; done += FRAGMENT) {
            const int frames = OUTPUT_RATE - done < FRAGMENT ? OUTPUT_RATE - done : FRAGMENT;
            for (SVoice& v : voices)
                feed(v);
            mixer.FillBuffer(out.data(), frames);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["audio_s_per_cpu_s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MixerInterpolatedPositional)->Unit(benchmark::kMillisecond);

void BM_PlainSumWithoutResampling(benchmark::State& state) {
    const std::vector<int16_t>& pcm = sourcePcm();
    int gainLeft[VOICES];
    int gainRight[VOICES];
    int start[VOICES];
    for (int i = 0; i < VOICES; ++i) {
        gainLeft[i] = 4096 + 200 * i;
        gainRight[i] = 11000 - 200 * i;
        start[i] = (i * 977) % SOURCE_RATE;
    }
    std::vector<int> accumulation(2 * FRAGMENT);
    std::vector<short> out(2 * FRAGMENT);
    for (auto _ : state) {
        for (int done = 0; done < OUTPUT_RATE; done += FRAGMENT) {
            const int frames = OUTPUT_RATE - done < FRAGMENT ? OUTPUT_RATE - done : FRAGMENT;
            std::fill(accumulation.begin(), accumulation.end(), 0);
            for (int v = 0; v < VOICES; ++v) {
                int position = (start[v] + done) % SOURCE_RATE;
                for (int i = 0; i < frames; ++i) {
                    const int s = pcm[static_cast<std::size_t>(position)];
                    accumulation[static_cast<std::size_t>(2 * i)] += (s * gainLeft[v]) >> 14;
                    accumulation[static_cast<std::size_t>(2 * i + 1)] += (s * gainRight[v]) >> 14;
                    if (++position == SOURCE_RATE)
                        position = 0;
                }
            }
            for (int i = 0; i < 2 * frames; ++i) {
                const int value = accumulation[static_cast<std::size_t>(i)];
                out[static_cast<std::size_t>(i)] =
                    static_cast<short>(value > 32767 ? 32767 : (value < -32768 ? -32768 : value));
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.counters["audio_s_per_cpu_s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlainSumWithoutResampling)->Unit(benchmark::kMillisecond);

} // namespace
