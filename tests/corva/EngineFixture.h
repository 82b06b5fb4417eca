#pragma once

#include "corva/Console.h"
#include "corva/CorvaEngine.h"
#include "corva/CorvaEngineInternal.h"
#include "corva/DecoderCursorInterface.h"
#include "corva/DecoderMSWav.h"
#include "corva/DecoderRaw.h"
#include "corva/EmitterObj.h"
#include "corva/StreamMemoryBuffer.h"

#include "platform/control.h"
#include "support/TempDataDir.h"
#include "writers/WavWriter.h"

#include "CorvaTestTools.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace corvatest {

// Flushes the console's queue and returns what it wrote.
inline std::string consoleText() {
    testing::internal::CaptureStdout();
    corva::Console::GetInstance()->Flush();
    return testing::internal::GetCapturedStdout();
}

// Interleaved 16-bit frames; every sample differs from its neighbours.
// The mixer's result for a sample at a voice gain: 14-bit fixed point, as the voice takes it.
inline int16_t scaled(int16_t sample, float gain) {
    const int fixed = static_cast<int>(gain * 16384.0f);
    return static_cast<int16_t>((sample * fixed) >> 14);
}

inline std::vector<int16_t> tonePcm(int channels, int frames) {
    std::vector<int16_t> samples;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples.push_back(static_cast<int16_t>((i * 37 + c * 5011) % 24001 - 12000));
    return samples;
}

// The interleaved samples of a WAV file (the null sink's capture), read with our decoder.
inline std::vector<int16_t> wavSamples(const std::string& path, corva::TrackParams& params) {
    std::vector<unsigned char> bytes = readBytes(path);
    corva::StreamMemoryBufferParams memory{bytes.data(), static_cast<int>(bytes.size()), false, false};
    corva::StreamMemoryBuffer stream(&memory);
    corva::StreamCursorInterface* streamCursor = stream.CreateNewCursor();
    corva::DecoderMSWav decoder;
    corva::DecoderCursorInterface* cursor = decoder.CreateNewCursor(streamCursor);
    params = cursor->GetTrackParams();
    std::vector<int16_t> samples;
    int16_t buffer[2048];
    for (int got; (got = cursor->Decode(buffer, sizeof(buffer))) > 0;)
        samples.insert(samples.end(), buffer, buffer + got / 2);
    decoder.DestroyCursor(cursor);
    stream.DestroyCursor(streamCursor);
    return samples;
}

// The public engine in manual mode over the null output: the test drives
// the passes and the output steps, so every run is the same.
class EngineFixture : public kvtest::TempDataDirTest {
protected:
    void SetUp() override {
        kvplatform::resetForTest();
        kvplatform::setAudioOutput(kvplatform::EAO_NULL);
        corva::Console::DestroyInstance();
        corva::CorvaEngine::SetThreadMode(corva::CorvaThread::EM_MANUAL);
        BeforeInitialize();
        m_engine = corva::CorvaEngine::GetCorvaEngine();
        ASSERT_NE(m_engine, nullptr);
        m_engine->Initialize();
    }
    void TearDown() override {
        corva::CorvaEngine::DestroyCorvaEngine();
        corva::CorvaEngine::SetThreadMode(corva::CorvaThread::EM_THREADED);
        corva::Console::DestroyInstance();
        kvplatform::resetForTest();
    }

    // What a test needs of the platform before the driver opens its channel.
    virtual void BeforeInitialize() {}

    // Raw PCM held in memory (its cursor hands out references).
    corva::DataHandle loadRaw(int channels, int frames, int group = 0, int rate = 48000) {
        std::vector<int16_t> samples = tonePcm(channels, frames);
        corva::StreamMemoryBufferParams memory{samples.data(), static_cast<int>(samples.size() * 2), true, false};
        corva::TrackParams params;
        params.numChannels = channels;
        params.samplingRate = rate;
        params.bitsPerSample = 16;
        params.numSamples = frames;
        return m_engine->LoadDataSource(corva::EST_MEMORY, &memory, corva::EDT_RAW, &params, group);
    }
    // A WAV file streamed from disk (its cursor decodes into the emitter's ring).
    corva::DataHandle loadWav(int channels, int frames, int group = 0, int rate = 48000) {
        const std::string path = "tone" + std::to_string(m_files++) + ".wav";
        kvwriters::WavWriter()
            .format16(static_cast<uint16_t>(channels), static_cast<uint32_t>(rate))
            .data16(tonePcm(channels, frames))
            .writeTo(path);
        return m_engine->LoadDataSource(corva::EST_FILE, const_cast<char*>(path.c_str()), corva::EDT_WAV, nullptr,
                                        group);
    }
    corva::EmitterHandle playing(corva::DataHandle& source, bool loop = true) {
        corva::EmitterHandle emitter = m_engine->CreateEmitter(source, 0, nullptr);
        m_engine->Play(emitter, loop, 0.0f);
        pass();
        return emitter;
    }
    void pass(float dt = 0.05f) { m_engine->UpdateEmitters(dt); }
    corva::CorvaEngineInternal& internal() { return *corva::CorvaEngineInternal::Peek(); }
    // Runs f on the emitter object behind a handle.
    template <class F>
    void onEmitter(corva::EmitterHandle& handle, F f) {
        ASSERT_TRUE(internal().Emitters().Apply(handle, f));
    }

    corva::CorvaEngine* m_engine = nullptr;
    int m_files = 0;
};

} // namespace corvatest
