#include "EngineFixture.h"

#include "corva/DecoderCursorInterface.h"
#include "corva/DriverSourceInterface.h"

#include <gtest/gtest.h>

#include <vector>

using namespace corva;
using corvatest::EngineFixture;

namespace {

class EmitterTest : public EngineFixture {};

// Stop (0.5) lowers the gain linearly pass by pass and stops the voice once
// the fade is done; a second, longer Stop changes nothing, a shorter one
// restarts the fade from where it stands.
TEST_F(EmitterTest, StopFadesAndASecondStopOnlyShortens) {
    struct SCase {
        const char* name;
        float second; // fade of the second Stop, before the third pass; < 0: none
        std::vector<float> gains;
    };
    const std::vector<float> plain = {0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f, 0.0f};
    const SCase cases[] = {
        {"one stop", -1.0f, plain},
        {"longer second stop", 1.0f, plain},
        {"shorter second stop", 0.1f, {0.9f, 0.8f, 0.4f, 0.0f}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        DataHandle source = loadRaw(2, 48000);
        EmitterHandle emitter = playing(source);
        ASSERT_EQ(m_engine->GetStatus(emitter), EmitterObj::ES_PLAYING);
        m_engine->Stop(emitter, 0.5f);
        for (std::size_t i = 0; i < c.gains.size(); ++i) {
            if (i == 2 && c.second >= 0.0f)
                m_engine->Stop(emitter, c.second);
            pass();
            EXPECT_NEAR(m_engine->GetGain(emitter), c.gains[i], 1e-4f) << "pass " << i;
            EXPECT_EQ(m_engine->GetStatus(emitter), EmitterObj::ES_FADING_OUT);
        }
        pass(); // the fade is done: the voice stops
        EXPECT_FALSE(m_engine->IsPlaying(emitter));
        EXPECT_TRUE(m_engine->IsDone(emitter));
        EXPECT_EQ(m_engine->GetStatus(emitter), EmitterObj::ES_STOPPED);
    }
}

// Paused before its first pass, a sound never starts and is neither playing
// nor done; Resume starts it from the beginning.
TEST_F(EmitterTest, PauseBeforeStartWaitsForResume) {
    DataHandle source = loadRaw(2, 48000);
    EmitterHandle emitter = m_engine->CreateEmitter(source, 0, nullptr);
    m_engine->Play(emitter, false, 0.0f);
    m_engine->Pause(emitter, 0.0f);
    for (int i = 0; i < 3; ++i) {
        pass();
        ASSERT_TRUE(m_engine->StepOutput());
        EXPECT_FALSE(m_engine->IsPlaying(emitter));
        EXPECT_FALSE(m_engine->IsDone(emitter));
        EXPECT_EQ(m_engine->GetPlayCursor(emitter), 0.0f);
    }
    m_engine->Resume(emitter, 0.0f);
    pass();
    EXPECT_TRUE(m_engine->IsPlaying(emitter));
    ASSERT_TRUE(m_engine->StepOutput());
    EXPECT_FLOAT_EQ(m_engine->GetPlayCursor(emitter), 1024.0f / 48000.0f) << "from the first frame";
}

// Play (0.2) during a pause fade rises from the fade's value, not from 0.
TEST_F(EmitterTest, PlayFromPauseFadesFromTheCurrentValue) {
    DataHandle source = loadRaw(2, 48000);
    EmitterHandle emitter = playing(source);
    m_engine->Pause(emitter, 0.1f);
    pass();
    EXPECT_NEAR(m_engine->GetGain(emitter), 0.5f, 1e-5f);
    onEmitter(emitter, [](EmitterObj& object) { object.Play(0.2f); });
    pass();
    EXPECT_NEAR(m_engine->GetGain(emitter), 0.5f + 0.5f * 0.05f / 0.2f, 1e-5f);
    EXPECT_EQ(m_engine->GetStatus(emitter), EmitterObj::ES_FADING_IN);
}

// The emitter's gain is its own times its group's effective gain (master x group).
TEST_F(EmitterTest, GainIsTimesTheGroupGain) {
    DataHandle source = loadRaw(2, 48000, 3);
    EmitterHandle emitter = playing(source);
    EXPECT_EQ(m_engine->GetGroup(emitter), 3) << "the group of its source";
    m_engine->SetGroupGain(1u << 3, 0.8f, 0.0f);
    m_engine->SetMasterGain(0.5f, 0.0f);
    m_engine->SetGain(emitter, 0.5f, 0.0f);
    pass();
    EXPECT_FLOAT_EQ(m_engine->GetGain(emitter), 0.5f * 0.8f * 0.5f);
}

// A sound that ends becomes done; a handle keeps it, and the first pass
// after the last handle goes removes it.
TEST_F(EmitterTest, DoneIsRemovedOnceUnreferenced) {
    DataHandle source = loadRaw(2, 2400); // 50 ms
    EmitterHandle emitter = m_engine->CreateEmitter(source, 0, nullptr);
    m_engine->Play(emitter, false, 0.0f);
    for (int i = 0; i < 40 && !m_engine->IsDone(emitter); ++i) {
        pass(0.02f);
        m_engine->StepOutput();
    }
    ASSERT_TRUE(m_engine->IsDone(emitter));
    EXPECT_GE(m_engine->GetPlayCursor(emitter), 0.0f);
    for (int i = 0; i < 3; ++i)
        pass();
    EXPECT_TRUE(m_engine->IsValid(emitter)) << "kept while a handle holds it";
    EmitterHandle copy = emitter;
    emitter = EmitterHandle();
    pass();
    EXPECT_TRUE(m_engine->IsValid(copy));
    copy = EmitterHandle();
    pass();
    EmitterHandle all[2];
    EXPECT_EQ(m_engine->GetAllEmitters(all, 2), 0);
    EXPECT_TRUE(m_engine->IsValid(source)) << "the source stays while its handle does";
}

// A looping sound plays past its end; its play cursor stays within the loop.
TEST_F(EmitterTest, LoopingCursorStaysInsideTheLoop) {
    DataHandle source = loadRaw(2, 4800); // 0.1 s
    EmitterHandle emitter = m_engine->CreateEmitter(source, 0, nullptr);
    m_engine->Play(emitter, true, 0.0f);
    for (int i = 0; i < 12; ++i) {
        pass(0.02f);
        m_engine->StepOutput();
    }
    EXPECT_TRUE(m_engine->IsPlaying(emitter));
    EXPECT_NEAR(m_engine->GetPlayCursor(emitter), (12 * 1024 % 4800) / 48000.0f, 1e-5f);
}

// The ring: a cursor that decodes gets the voice's buffer count plus one
// buffers of a quarter second; a referencing cursor one empty slot.
TEST_F(EmitterTest, RingFollowsTheCursorKind) {
    struct SCase {
        const char* name;
        bool wav;
        int ring;
        int bufferSize;
    };
    const SCase cases[] = {
        {"stereo WAV on a 3-slot voice", true, 4, 48000 * 4 / 4},
        {"raw PCM in memory", false, 1, 24000 * 2},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        DataHandle source = c.wav ? loadWav(2, 24000) : loadRaw(2, 24000);
        EmitterHandle emitter = m_engine->CreateEmitter(source, 0, nullptr);
        onEmitter(emitter, [&](EmitterObj& object) {
            EXPECT_EQ(object.GetRingCount(), c.ring);
            EXPECT_EQ(object.GetBufferSize(), c.bufferSize);
        });
    }
}

// A voice that records which 3D values it was sent.
class SpyVoice : public DriverSourceInterface {
public:
    void Play() override { m_state = ES_PLAYING; }
    void Pause() override { m_state = ES_PAUSED; }
    void Stop() override { m_state = ES_STOPPED; }
    void Reset() override { m_state = ES_READY; }
    int GetState() override { return m_state; }
    int GetByteOffset() override { return 0; }
    void SetByteOffset(int) override {}
    bool NeedData() override { return false; }
    void UploadData(void*, int) override {}
    void SetGain(float gain) override { m_gain = gain; }
    void SetPitch(float pitch) override { m_pitch = pitch; }
    float GetGain() override { return m_gain; }
    float GetPitch() override { return m_pitch; }
    void Set3DParameter(int type, void*) override { pushed.push_back(type); }
    void PrintDebug() override {}
    int GetBufferCount() override { return 3; }
    void Init() override {}
    void Cleanup() override {}

    std::vector<int> pushed;

private:
    int m_state = ES_READY;
    float m_gain = 1.0f;
    float m_pitch = 1.0f;
};

// Only mono emitters are positioned: a mono one sends every 3D value on its
// first pass and a moved position on the next; a stereo one sends nothing.
TEST(EmitterObjTest, StereoIgnoresPositions) {
    struct SCase {
        int channels;
        std::vector<int> first;
        std::vector<int> moved;
    };
    const SCase cases[] = {
        {1, {0, 1, 2, 3, 4, 5, 6, 8, 9, 10}, {8}},
        {2, {}, {}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.channels);
        std::vector<int16_t> samples = corvatest::tonePcm(c.channels, 4800);
        StreamMemoryBufferParams memory{samples.data(), static_cast<int>(samples.size() * 2), false, false};
        StreamMemoryBuffer stream(&memory);
        TrackParams params;
        params.numChannels = c.channels;
        params.samplingRate = 48000;
        params.bitsPerSample = 16;
        params.numSamples = 4800;
        DecoderRaw decoder(&params);
        StreamCursorInterface* streamCursor = stream.CreateNewCursor();
        DecoderCursorInterface* cursor = decoder.CreateNewCursor(streamCursor);
        SpyVoice voice;
        EmitterObj* emitter = CorvaNew<EmitterObj>(0, 0, EmitterObj::ComputeBufferSize(voice, *cursor, true), &voice,
                                                   cursor, nullptr, DataHandle());
        emitter->Update(0.03f);
        EXPECT_EQ(voice.pushed, c.first);
        voice.pushed.clear();
        emitter->Set3DParameter3f(EEP_POSITION, 5.0f, 0.0f, 0.0f);
        emitter->Update(0.03f);
        EXPECT_EQ(voice.pushed, c.moved);
        decoder.DestroyCursor(emitter->TakeCursor());
        stream.DestroyCursor(streamCursor);
        CorvaDelete(emitter);
        Console::DestroyInstance();
    }
}

// Parameters of the wrong kind or out of range are refused with their
// message and leave the value alone.
TEST(EmitterObjTest, ParameterKindsAreChecked) {
    Console::DestroyInstance();
    EmitterObj emitter(0, 0, 0, nullptr, nullptr, nullptr, DataHandle());
    emitter.Set3DParameterf(EEP_POSITION, 2.0f);
    emitter.Set3DParameteri(11, 1);
    emitter.Set3DParameter3f(EEP_ROLLOFF, 1.0f, 2.0f, 3.0f);
    emitter.SetDSPParameter(3, "bus");
    const std::string text = corvatest::consoleText();
    EXPECT_NE(text.find("[CORVA W4] Emitter parameter 8 doesn't take an f32 as value\n"), std::string::npos);
    EXPECT_NE(text.find("[CORVA W4] Emitter parameter 11 doesn't exist\n"), std::string::npos);
    EXPECT_NE(text.find("[CORVA W4] Emitter parameter 3 doesn't take 3 floats as value\n"), std::string::npos);
    EXPECT_NE(text.find("[CORVA W4] Emitter dsp parameter 3 doesn't exist\n"), std::string::npos);
    float rolloff = 0.0f;
    emitter.Get3DParameterf(EEP_ROLLOFF, rolloff);
    EXPECT_EQ(rolloff, 0.0f) << "the refused call stored nothing";
    Console::DestroyInstance();
}

} // namespace
