#include "Sound/CorvaSoundManager.h"

#include "Application/Settings/CDebugSettings.h"
#include "Sound/ISoundSceneState.h"
#include "corva/Console.h"
#include "corva/CorvaEngine.h"
#include "corva/DecoderCursorInterface.h"
#include "corva/DecoderMSWav.h"
#include "corva/StreamMemoryBuffer.h"

#include "platform/control.h"
#include "support/GlaPacker.h"
#include "support/TempDataDir.h"
#include "writers/WavWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using corva::EmitterHandle;
using quarn::core::vector3df;

namespace {

enum { FRAGMENT = 1024, RATE = 48000 };

// Stereo frames; every sample differs from its neighbours.
std::vector<int16_t> tone(int frames) {
    std::vector<int16_t> samples;
    for (int i = 0; i < frames; ++i) {
        samples.push_back(static_cast<int16_t>(i * 41 % 26003 - 13000));
        samples.push_back(static_cast<int16_t>(-(i * 23 % 25999) + 12500));
    }
    return samples;
}

// The pack of these tests, written from the description's layout: uids,
// labels (file names follow from them), groups with their 3D modes, an
// event and a looping sound.
const char* const PACK = R"(<?xml version="1.0"?>
<soundpack>
  <sounds size="8">
    <sound uid="0" label="Click" format="pcm" group="3" loadingflags="load to ram"/>
    <sound uid="1" label="ambience" format="pcm" group="6" loop="yes"/>
    <sound uid="2" label="music_a" format="pcm" group="1" loop="yes"/>
    <sound uid="3" label="music_b" format="pcm" group="2" loop="yes"/>
    <sound uid="4" label="hit" format="pcm" group="4"/>
    <sound uid="5" label="spawn" format="pcm" group="5"/>
    <sound uid="6" label="beside" format="pcm" group="7"/>
    <sound uid="7" label="short" format="pcm" group="6"/>
  </sounds>
  <groups size="7">
    <group uid="1" name="music"/>
    <group uid="2" name="music2"/>
    <group uid="3" name="interface" bus="ui"/>
    <group uid="4" pos3d="yes" name="close"/>
    <group uid="5" pos3d="yes" name="far"/>
    <group uid="6" name="ambience"/>
    <group uid="7" pos3d="relative" name="listener"/>
  </groups>
  <banks size="1"/>
  <events size="1">
    <event uid="0" label="ev_hit" type="playlist" value="4"/>
  </events>
</soundpack>
)";

// A level that may be skipping a cinematic or driving the camera.
struct SScene : ISoundSceneState {
    bool skipping = false;
    bool scripted = false;
    bool IsSkippingCinematic() const override { return skipping; }
    bool HasScriptedListener() const override { return scripted; }
};

std::vector<int16_t> wavSamples(const std::string& path) {
    std::vector<unsigned char> bytes = kvtest::readFile(path);
    corva::StreamMemoryBufferParams memory{bytes.data(), static_cast<int>(bytes.size()), false, false};
    corva::StreamMemoryBuffer stream(&memory);
    corva::StreamCursorInterface* streamCursor = stream.CreateNewCursor();
    corva::DecoderMSWav decoder;
    corva::DecoderCursorInterface* cursor = decoder.CreateNewCursor(streamCursor);
    std::vector<int16_t> samples;
    int16_t buffer[2048];
    for (int got; (got = cursor->Decode(buffer, sizeof(buffer))) > 0;)
        samples.insert(samples.end(), buffer, buffer + got / 2);
    decoder.DestroyCursor(cursor);
    stream.DestroyCursor(streamCursor);
    return samples;
}

// The sound manager over the pack above, shipped as the game ships it: the
// description and the sounds in "sounds.gla" below the data root. The
// engine runs in manual mode on the null output with its capture: the test
// drives passes and output steps.
class CorvaSoundManagerTest : public kvtest::TempDataDirTest {
protected:
    void SetUp() override {
        kvplatform::resetForTest();
        kvplatform::setAudioOutput(kvplatform::EAO_NULL);
        kvplatform::setAudioCapture("capture.wav");
        corva::Console::DestroyInstance();
        kvtest::GlaPacker package;
        ASSERT_TRUE(package.add("sounds.xml", std::string(PACK)));
        ASSERT_TRUE(package.add("Click.wav", wav(12 * FRAGMENT)));
        ASSERT_TRUE(package.add("ambience.wav", wav(4 * FRAGMENT)));
        for (const char* name : {"music_a", "music_b", "hit", "spawn", "beside"})
            ASSERT_TRUE(package.add(std::string(name) + ".wav", wav(RATE)));
        ASSERT_TRUE(package.write("app/native/data/sounds.gla"));
        // A loose sound below the data root, found through the engine's file system.
        ASSERT_TRUE(kvtest::writeFile("app/native/data/short.wav", wav(2 * FRAGMENT)));
        corva::CorvaEngine::SetThreadMode(corva::CorvaThread::EM_MANUAL);
        CorvaSoundManager::CreateInstance();
        m_sound = CorvaSoundManager::GetInstance();
        ASSERT_NE(m_sound, nullptr);
        m_engine = corva::CorvaEngine::GetCorvaEngine();
    }
    void TearDown() override {
        CorvaSoundManager::DeleteInstance();
        corva::CorvaEngine::SetThreadMode(corva::CorvaThread::EM_THREADED);
        corva::Console::DestroyInstance();
        kvplatform::resetForTest();
    }
    static std::vector<unsigned char> wav(int frames) {
        return kvwriters::WavWriter().format16(2, RATE).data16(tone(frames)).build();
    }
    // One engine pass and one output step.
    void run(int steps) {
        for (int i = 0; i < steps; ++i) {
            m_engine->Update(0.02f);
            m_engine->StepOutput();
        }
    }

    CorvaSoundManager* m_sound = nullptr;
    corva::CorvaEngine* m_engine = nullptr;
};

// Play ("click") of the pack (a label that differs only in case) reaches
// the capture at master x group gain, frame for frame as the mixer scales
// it: after the priming fragment, the whole tone, then silence.
TEST_F(CorvaSoundManagerTest, PlayByLabelReachesTheCaptureAtMasterTimesGroupGain) {
    enum { STEPS = 16 };
    m_sound->SetMasterVolume(0.5f);
    m_sound->SetSoundVolume(1 << CorvaSoundManager::INTERFACE_GROUP, 0.8f);
    EmitterHandle click = m_sound->Play("click", CorvaSoundManager::LOOP_FROM_PACK, 0);
    ASSERT_GE(click.GetId(), 1);
    run(STEPS);
    EXPECT_FALSE(m_sound->IsSoundPlaying(click));
    CorvaSoundManager::DeleteInstance(); // closes the output: the capture is complete

    const int fixed = static_cast<int>(0.5f * 0.8f * 16384.0f);
    std::vector<int16_t> expected(2 * FRAGMENT, 0);
    for (int16_t sample : tone(12 * FRAGMENT))
        expected.push_back(static_cast<int16_t>((sample * fixed) >> 14));
    expected.resize(2 * FRAGMENT * (STEPS + 1), 0);
    const std::vector<int16_t> captured = wavSamples("capture.wav");
    ASSERT_EQ(captured.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(captured[i], expected[i]) << "sample " << i;
}

// With "PLAY_SOUNDS" off nothing plays and nothing is loaded.
TEST_F(CorvaSoundManagerTest, PlaySoundsOffPlaysNothing) {
    CDebugSettings debug;
    debug.PLAY_SOUNDS = false;
    const vector3df here(0, 0, 0);
    EXPECT_EQ(m_sound->Play("Click", CorvaSoundManager::LOOP_ON, 0).GetId(), -1);
    EXPECT_EQ(m_sound->Play(4, CorvaSoundManager::LOOP_ON, 0).GetId(), -1);
    EXPECT_EQ(m_sound->Play3D("hit", here, false, -1, -1).GetId(), -1);
    EXPECT_EQ(m_sound->PlayEvent("ev_hit", here, false, -1, -1).GetId(), -1);
    for (int uid = 0; uid < 8; ++uid)
        EXPECT_FALSE(m_sound->IsLoaded(uid)) << uid;
    EXPECT_EQ(m_sound->Play("nothing", CorvaSoundManager::LOOP_ON, 0).GetId(), -1);
    EXPECT_EQ(m_sound->Play(8, CorvaSoundManager::LOOP_ON, 0).GetId(), -1);
}

// The loop argument: -1 takes the pack's flag, 0 plays once, 1 loops.
TEST_F(CorvaSoundManagerTest, LoopArgumentOverridesThePack) {
    struct SCase {
        const char* label;
        CorvaSoundManager::E_LOOP loop;
        bool loops;
    };
    const SCase cases[] = {
        {"ambience", CorvaSoundManager::LOOP_FROM_PACK, true},
        {"ambience", CorvaSoundManager::LOOP_ONCE, false},
        {"short", CorvaSoundManager::LOOP_FROM_PACK, false},
        {"short", CorvaSoundManager::LOOP_ON, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + std::to_string(c.loop));
        EmitterHandle sound = m_sound->Play(c.label, c.loop, 0);
        ASSERT_GE(sound.GetId(), 1);
        run(12); // past the end of either sound
        EXPECT_EQ(m_sound->IsSoundPlaying(sound), c.loops);
        m_sound->Stop(sound, 0);
        run(3);
    }
}

// Music: a new uid replaces the current one; the same uid only changes the
// state; -1 stops only when asked to. The row of the level picks the names.
TEST_F(CorvaSoundManagerTest, MusicAndItsStates) {
    EXPECT_TRUE(m_sound->PlayMusic("music_a", true, false, 0, CorvaSoundManager::MUSIC_STATE_BUSY));
    EXPECT_EQ(m_sound->GetCurrentMusic(), 2);
    run(2);
    EXPECT_TRUE(m_sound->IsMusicPlaying());
    EXPECT_FALSE(m_sound->PlayMusic(2, true, false, 0, CorvaSoundManager::MUSIC_STATE_CALM));
    EXPECT_EQ(m_sound->GetMusicState(), CorvaSoundManager::MUSIC_STATE_CALM);
    EXPECT_FALSE(m_sound->PlayMusic(-1, true, false, 0, CorvaSoundManager::MUSIC_STATE_CALM));
    EXPECT_EQ(m_sound->GetCurrentMusic(), 2) << "-1 without stop if none changes nothing";

    EXPECT_TRUE(m_sound->PlayMusic(3, true, false, 500, CorvaSoundManager::MUSIC_STATE_CALM));
    run(40);
    EXPECT_FALSE(m_sound->IsSoundPlaying(2)) << "faded out";
    EXPECT_TRUE(m_sound->IsSoundPlaying(3));
    EXPECT_FALSE(m_sound->PlayMusic(-1, true, true, 0, CorvaSoundManager::MUSIC_STATE_CALM));
    EXPECT_EQ(m_sound->GetCurrentMusic(), -1);
    run(3);
    EXPECT_FALSE(m_sound->IsMusicPlaying());
    m_sound->RestartMusic(0);
    EXPECT_EQ(m_sound->GetCurrentMusic(), 3);

    EXPECT_STREQ(CorvaSoundManager::MusicStateName(1, CorvaSoundManager::MUSIC_STATE_BUSY), "intense");
    EXPECT_STREQ(CorvaSoundManager::MusicStateName(0, CorvaSoundManager::MUSIC_STATE_BUSY), "action");
    EXPECT_STREQ(CorvaSoundManager::MusicStateName(2, CorvaSoundManager::MUSIC_STATE_BUSY), "action");
    EXPECT_STREQ(CorvaSoundManager::MusicStateName(2, CorvaSoundManager::MUSIC_STATE_CALM), "quiet");
}

// Culled events: the maximum distance of the group's preset decides (close
// 2500, far 25000); without cull the far-away sound plays anyway.
TEST_F(CorvaSoundManagerTest, EventsAreCulledByTheirGroupsDistance) {
    m_sound->SetListenerPos(vector3df(100, 0, 0), vector3df(0, 0, -1), vector3df(0, 1, 0), 1000, 1000, 1.0f);
    const vector3df away(2700, 0, 0); // 2600 from the listener
    struct SCase {
        const char* label;
        bool cull;
        bool plays;
    };
    const SCase cases[] = {
        {"hit", true, false},   // group 4
        {"ev_hit", true, false}, // its only sound is "hit"
        {"spawn", true, true},  // group 5
        {"hit", false, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.label);
        EmitterHandle sound = m_sound->PlayEvent(c.label, away, c.cull, -1, -1);
        EXPECT_EQ(sound.GetId() >= 1, c.plays);
        if (c.plays) {
            float reference = 0.0f;
            m_engine->Get3DEmitterParameterf(sound, corva::EEP_REFERENCE_DISTANCE, reference);
            EXPECT_EQ(reference, std::string(c.label) == "spawn" ? 10000.0f : 1500.0f);
        }
    }
    SScene scene;
    scene.scripted = true;
    m_sound->SetSceneState(&scene);
    EmitterHandle cutscene = m_sound->PlayEvent("hit", away, true, -1, -1);
    ASSERT_GE(cutscene.GetId(), 1) << "on a camera path the cutscene distances hold: 2600 is within 10000";
    float reference = 0.0f;
    m_engine->Get3DEmitterParameterf(cutscene, corva::EEP_REFERENCE_DISTANCE, reference);
    EXPECT_EQ(reference, 1000.0f);
    m_sound->SetSceneState(nullptr);
}

// Play3D takes the listener defaults for negative distances (1000 and 1000
// until SetListenerPos) and converts a listener-relative group's position
// into the listener's frame.
TEST_F(CorvaSoundManagerTest, Play3DDefaultsAndListenerRelativeGroups) {
    EmitterHandle first = m_sound->Play3D("hit", vector3df(5, 0, 0), false, -1, -1);
    float reference = 0.0f;
    float maximum = 0.0f;
    m_engine->Get3DEmitterParameterf(first, corva::EEP_REFERENCE_DISTANCE, reference);
    m_engine->Get3DEmitterParameterf(first, corva::EEP_MAX_DISTANCE, maximum);
    EXPECT_EQ(reference, 1000.0f);
    EXPECT_EQ(maximum, 1000.0f);

    m_sound->SetListenerPos(vector3df(0, 0, 0), vector3df(1, 0, 0), vector3df(0, 1, 0), 200, 3000, 0.5f);
    EmitterHandle second = m_sound->Play3D("hit", vector3df(5, 0, 0), false, -1, 70);
    m_engine->Get3DEmitterParameterf(second, corva::EEP_REFERENCE_DISTANCE, reference);
    m_engine->Get3DEmitterParameterf(second, corva::EEP_MAX_DISTANCE, maximum);
    EXPECT_EQ(reference, 200.0f) << "one negative distance takes both defaults";
    EXPECT_EQ(maximum, 3000.0f);

    EmitterHandle beside = m_sound->Play3D("beside", vector3df(10, 0, 0), false, 1, 50);
    float x = -1, y = -1, z = -1;
    int relative = 0;
    m_engine->Get3DEmitterPosition(beside, x, y, z);
    m_engine->Get3DEmitterParameteri(beside, corva::EEP_RELATIVE, relative);
    EXPECT_NEAR(x, 0.0f, 1e-5f);
    EXPECT_NEAR(y, 0.0f, 1e-5f);
    EXPECT_NEAR(z, 10.0f, 1e-5f);
    EXPECT_EQ(relative, 1);
}

// StopAllButInterface leaves group 3 playing; the cinematic rule refuses
// label sounds while the level skips one.
TEST_F(CorvaSoundManagerTest, StopAllButInterfaceAndSkippedCinematics) {
    EmitterHandle click = m_sound->Play("Click", CorvaSoundManager::LOOP_ON, 0);
    EmitterHandle ambience = m_sound->Play("ambience", CorvaSoundManager::LOOP_FROM_PACK, 0);
    run(2);
    m_sound->StopAllButInterface();
    run(3);
    EXPECT_TRUE(m_sound->IsSoundPlaying(click));
    EXPECT_FALSE(m_sound->IsSoundPlaying(ambience));
    EXPECT_TRUE(m_sound->IsSoundPlaying("click"));
    m_sound->Stop("Click", 0);
    run(3);
    EXPECT_FALSE(m_sound->IsSoundPlaying(click));

    SScene scene;
    scene.skipping = true;
    m_sound->SetSceneState(&scene);
    EXPECT_EQ(m_sound->Play("Click", CorvaSoundManager::LOOP_ON, 0).GetId(), -1);
    EXPECT_GE(m_sound->Play(0, CorvaSoundManager::LOOP_ON, 0).GetId(), 1) << "by uid the rule does not apply";
    m_sound->SetSceneState(nullptr);
}

} // namespace
