#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

using namespace corva;

namespace {

class EngineCaptureTest : public corvatest::EngineFixture {
protected:
    void BeforeInitialize() override { kvplatform::setAudioCapture("capture.wav"); }
};

enum { FRAGMENT = 1024 };

// A stereo WAV through the whole engine: one pass per output step, master
// 0.5 and group 0.8. The capture holds the priming fragment of silence,
// then every frame of the tone at 0.4 exactly as the mixer scales it, then
// silence once the sound has ended. The tone fills whole fragments, so the
// voice's declicking fade of data that ends inside a mix does not apply.
TEST_F(EngineCaptureTest, ToneArrivesScaledByMasterAndGroupGain) {
    enum { TONE = 12 * FRAGMENT, STEPS = 16 };
    DataHandle source = loadWav(2, TONE, 3);
    m_engine->SetMasterGain(0.5f, 0.0f);
    m_engine->SetGroupGain(1u << 3, 0.8f, 0.0f);
    EmitterHandle emitter = m_engine->CreateEmitter(source, 0, nullptr);
    m_engine->Play(emitter, false, 0.0f);
    for (int step = 0; step < STEPS; ++step) {
        pass(0.02f);
        ASSERT_TRUE(m_engine->StepOutput());
    }
    EXPECT_TRUE(m_engine->IsDone(emitter));
    CorvaEngine::DestroyCorvaEngine(); // closes the channel: the capture is complete

    const float gain = 0.5f * 0.8f;
    std::vector<int16_t> expected(2 * FRAGMENT, 0);
    for (int16_t sample : corvatest::tonePcm(2, TONE))
        expected.push_back(corvatest::scaled(sample, gain));
    expected.resize(2 * FRAGMENT * (STEPS + 1), 0);
    TrackParams params;
    const std::vector<int16_t> captured = corvatest::wavSamples("capture.wav", params);
    EXPECT_EQ(params.numChannels, 2);
    EXPECT_EQ(params.samplingRate, 48000);
    ASSERT_EQ(captured.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(captured[i], expected[i]) << "sample " << i;
}

// The same run twice gives the same capture: manual mode is deterministic
// even for a mono voice that is panned and attenuated.
TEST_F(EngineCaptureTest, ManualRunsRepeat) {
    std::vector<std::vector<int16_t>> runs;
    for (int run = 0; run < 2; ++run) {
        if (run == 1) {
            CorvaEngine::DestroyCorvaEngine();
            kvplatform::setAudioCapture("capture1.wav");
            m_engine = CorvaEngine::GetCorvaEngine();
            m_engine->Initialize();
        }
        m_engine->Set3DGeneralParameteri(CorvaEngineInternal::EGP_DISTANCE_MODEL, 4);
        DataHandle source = loadWav(1, 9000);
        EmitterHandle emitter = m_engine->CreateEmitter(source, 0, nullptr);
        m_engine->Set3DEmitterParameterf(emitter, EEP_REFERENCE_DISTANCE, 1.0f);
        m_engine->Set3DEmitterParameterf(emitter, EEP_MAX_DISTANCE, 20.0f);
        m_engine->Set3DEmitterPosition(emitter, 4.0f, 0.0f, -3.0f);
        m_engine->Play(emitter, false, 0.1f);
        for (int step = 0; step < 12; ++step) {
            pass(0.02f);
            m_engine->StepOutput();
        }
        CorvaEngine::DestroyCorvaEngine();
        TrackParams params;
        runs.push_back(corvatest::wavSamples(run == 0 ? "capture.wav" : "capture1.wav", params));
    }
    ASSERT_EQ(runs[0].size(), runs[1].size());
    EXPECT_EQ(runs[0], runs[1]);
    // Positioned to the right and attenuated: the right channel is louder.
    int left = 0;
    int right = 0;
    for (std::size_t i = 0; i + 1 < runs[0].size(); i += 2) {
        left = std::max(left, std::abs(static_cast<int>(runs[0][i])));
        right = std::max(right, std::abs(static_cast<int>(runs[0][i + 1])));
    }
    EXPECT_GT(right, left);
    EXPECT_GT(left, 0);
}

// With the worker threads and the output thread running, a sound plays to
// its end and its frames reach the capture at the expected amplitude. The
// thread-sanitizer tree runs this test (scripts/tsan-audio).
TEST(EngineThreadSmokeTest, ThreadsPlayASoundToItsEnd) {
    kvtest::TempDataDir dir;
    kvplatform::resetForTest();
    kvplatform::setAudioOutput(kvplatform::EAO_NULL);
    kvplatform::setAudioCapture("capture.wav");
    Console::DestroyInstance();
    enum { TONE = 4 * FRAGMENT };
    kvwriters::WavWriter().format16(2, 48000).data16(corvatest::tonePcm(2, TONE)).writeTo("tone.wav");
    CorvaEngine* engine = CorvaEngine::GetCorvaEngine();
    ASSERT_NE(engine, nullptr);
    engine->Initialize();
    engine->SetMasterGain(0.5f, 0.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the fade is done before the sound starts
    DataHandle source = engine->LoadDataSourceAsync(EST_FILE, const_cast<char*>("tone.wav"), EDT_WAV, nullptr, 0,
                                                    ELM_COPY_TO_MEMORY);
    for (int i = 0; i < 200 && !engine->IsReady(source); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(engine->IsReady(source));
    EmitterHandle emitter = engine->CreateEmitterAsync(source, 0, nullptr);
    engine->Play(emitter, false, 0.0f);
    bool started = false;
    for (int i = 0; i < 400 && !(started && engine->IsDone(emitter)); ++i) {
        started = started || engine->GetStatus(emitter) == EmitterObj::ES_PLAYING;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(engine->IsDone(emitter));
    source = DataHandle();
    emitter = EmitterHandle();
    CorvaEngine::DestroyCorvaEngine();

    TrackParams params;
    const std::vector<int16_t> captured = corvatest::wavSamples("capture.wav", params);
    std::vector<int16_t> expected;
    for (int16_t sample : corvatest::tonePcm(2, TONE))
        expected.push_back(corvatest::scaled(sample, 0.5f));
    const auto found = std::search(captured.begin(), captured.end(), expected.begin(), expected.end());
    EXPECT_TRUE(found != captured.end()) << "the whole tone, at half gain, in one piece";
    Console::DestroyInstance();
    kvplatform::resetForTest();
}

} // namespace
