#pragma once

#include "corva/Console.h"
#include "corva/DriverCallbackInterface.h"
#include "corva/DriverCallbackSourceInterface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <list>
#include <vector>

namespace corvatest {

// A mixer stepped by hand at 48 kHz with 1024-frame mixes, and the PCM it
// was given, kept alive for as long as the voices may read it.
class MixerFixture : public ::testing::Test {
protected:
    enum { RATE = 48000, FRAGMENT = 1024 };

    void SetUp() override {
        corva::Console::DestroyInstance();
        corva::DriverCallbackSourceInterface::SetDriverSampleRate(RATE);
        corva::DriverCallbackSourceInterface::SetDriverCallbackPeriod(static_cast<float>(FRAGMENT) / RATE);
        m_mixer.SetDefaultParameter();
        m_mixer.SetActive(true);
    }
    void TearDown() override { corva::Console::DestroyInstance(); }

    corva::DriverCallbackSourceInterface* voice(int channels, int rate, int bits = 16, int buffers = 3) {
        corva::TrackParams params;
        params.numChannels = channels;
        params.samplingRate = rate;
        params.bitsPerSample = bits;
        return static_cast<corva::DriverCallbackSourceInterface*>(
            m_mixer.CreateDriverSource(&params, &buffers, 0));
    }
    void upload(corva::DriverSourceInterface* source, const std::vector<int16_t>& samples) {
        m_data.push_back(samples);
        source->UploadData(m_data.back().data(), static_cast<int>(samples.size() * 2));
    }
    std::vector<short> mix(int frames = FRAGMENT) {
        std::vector<short> out(static_cast<std::size_t>(2 * frames), 0);
        m_mixer.FillBuffer(out.data(), frames);
        return out;
    }

    corva::DriverCallbackInterface m_mixer;
    std::list<std::vector<int16_t>> m_data;
};

// count samples of one value.
inline std::vector<int16_t> constant(int count, int value) {
    return std::vector<int16_t>(static_cast<std::size_t>(count), static_cast<int16_t>(value));
}

// Interleaved stereo frames whose left channel rises by `slope` per frame
// from `start` and whose right channel is its negative.
inline std::vector<int16_t> stereoRamp(int frames, int start, int slope) {
    std::vector<int16_t> samples;
    for (int i = 0; i < frames; ++i) {
        samples.push_back(static_cast<int16_t>(start + slope * i));
        samples.push_back(static_cast<int16_t>(-(start + slope * i)));
    }
    return samples;
}

} // namespace corvatest
