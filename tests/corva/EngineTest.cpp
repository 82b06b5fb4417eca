#include "EngineFixture.h"

#include "corva/CorvaUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace corva;
using corvatest::consoleText;
using corvatest::EngineFixture;

namespace {

class EngineTest : public EngineFixture {};

bool has(const std::string& text, const std::string& line) { return text.find(line) != std::string::npos; }

// Creation refuses sources it cannot play, naming the unknown and the
// unready ones; a group outside 0 to 31 becomes 0.
TEST_F(EngineTest, CreationRefusals) {
    kvwriters::WavWriter().format16(2, 48000).data16(corvatest::tonePcm(2, 4800)).writeTo("later.wav");
    DataHandle loading = m_engine->LoadDataSourceAsync(EST_FILE, const_cast<char*>("later.wav"), EDT_WAV, nullptr,
                                                       0, ELM_TRACK_PARAMS);
    consoleText();
    EXPECT_EQ(m_engine->CreateEmitter(loading, 0, nullptr).GetId(), -1);
    EXPECT_TRUE(has(consoleText(), "[CORVA W3] Data source not ready yet, cannot create emitter\n"));
    m_engine->UpdateSources(); // the loader runs
    EXPECT_GE(m_engine->CreateEmitter(loading, 0, nullptr).GetId(), 1);

    DataHandle stale = loadRaw(2, 4800);
    m_engine->ReleaseDatasource(stale);
    m_engine->UpdateSources();
    ASSERT_FALSE(m_engine->IsValid(stale));
    consoleText();
    EXPECT_EQ(m_engine->CreateEmitterAsync(stale, 0, nullptr).GetId(), -1);
    EXPECT_TRUE(has(consoleText(), "[CORVA W3] Could not get a data source, cannot create emitter\n"));

    DataHandle source = loadRaw(2, 4800);
    EmitterHandle emitter = m_engine->CreateEmitter(source, 0, nullptr);
    m_engine->SetGroup(emitter, 40);
    EXPECT_TRUE(has(consoleText(),
                    "[CORVA W3] Emitter group Id cannot be 40 (needs 0~31), set to k_nCorvaGroupId_default\n"));
    EXPECT_EQ(m_engine->GetGroup(emitter), 0);
    m_engine->SetGroup(emitter, 31);
    EXPECT_EQ(m_engine->GetGroup(emitter), 31);
}

// Without a driver (no Initialize) both creations return the empty handle
// and say nothing.
TEST(EngineWithoutDriverTest, CreationIsSilentlyRefused) {
    Console::DestroyInstance();
    CorvaEngine* engine = CorvaEngine::GetCorvaEngine();
    ASSERT_NE(engine, nullptr);
    CorvaEngineInternal::Peek()->Sources()->RegisterLibraryTypes();
    std::vector<int16_t> samples = corvatest::tonePcm(1, 100);
    StreamMemoryBufferParams memory{samples.data(), 200, true, false};
    TrackParams params;
    params.numChannels = 1;
    params.samplingRate = 8000;
    params.bitsPerSample = 16;
    params.numSamples = 100;
    DataHandle source = engine->LoadDataSource(EST_MEMORY, &memory, EDT_RAW, &params, 0);
    ASSERT_TRUE(engine->IsReady(source));
    EXPECT_EQ(engine->CreateEmitter(source, 0, nullptr).GetId(), -1);
    EXPECT_EQ(engine->CreateEmitterAsync(source, 0, nullptr).GetId(), -1);
    EXPECT_EQ(Console::GetInstance()->GetQueuedCount(), 0);
    EXPECT_EQ(engine->GetOutputMode(), -1);
    source = DataHandle();
    CorvaEngine::DestroyCorvaEngine();
}

// Handles the engine lists and kills: at most the count asked for, in id
// order; a killed emitter's other handles turn stale and its source stays.
TEST_F(EngineTest, ListingAndKilling) {
    DataHandle source = loadRaw(2, 48000);
    EmitterHandle a = playing(source);
    EmitterHandle b = m_engine->CreateEmitter(source, 0, nullptr);
    EmitterHandle c = m_engine->CreateEmitter(source, 0, nullptr); // still in the side container
    EmitterHandle two[2];
    ASSERT_EQ(m_engine->GetAllEmitters(two, 2), 2);
    EXPECT_TRUE(two[0] == a);
    EXPECT_TRUE(two[1] == b);
    EmitterHandle three[4];
    EXPECT_EQ(m_engine->GetEmitterHandles(source, three, 4), 3);
    EXPECT_TRUE(m_engine->GetData(c) == source);

    EmitterHandle copy = a;
    m_engine->KillEmitter(a);
    EXPECT_FALSE(m_engine->IsValid(copy));
    EXPECT_TRUE(m_engine->IsDone(copy));
    EXPECT_FALSE(m_engine->IsPlaying(copy));
    EXPECT_EQ(m_engine->GetUserData(copy).value, 0xFFFFFFFFu);
    EXPECT_EQ(m_engine->GetEmitterHandles(source, three, 4), 2);
    m_engine->UpdateSources();
    EXPECT_TRUE(m_engine->IsValid(source));

    // Releasing the source kills the rest.
    m_engine->ReleaseDatasource(source);
    m_engine->UpdateSources();
    EXPECT_FALSE(m_engine->IsValid(b));
    EXPECT_FALSE(m_engine->IsValid(c));
}

// Gains are held to 0 to 1 with a message and reach their target through a
// fade that lasts 1 ms longer than asked; a mask selects the groups.
TEST_F(EngineTest, GainsClampAndFade) {
    consoleText();
    m_engine->SetMasterGain(1.5f, 0.0f);
    m_engine->SetGroupGain(0x6, -0.5f, 0.0f);
    m_engine->SetGroupGain(0, 0.5f, 1.0f);
    const std::string text = consoleText();
    EXPECT_TRUE(has(text, "[CORVA W4] Trying to set master gain higher than 1, set to 1\n"));
    EXPECT_TRUE(has(text, "[CORVA W4] Trying to set groups 0x6 gain lower than 0, set to 0\n"));
    EXPECT_TRUE(has(text, "[CORVA W4] No group set to set gain to\n"));
    EXPECT_EQ(m_engine->GetMasterGain(), 1.0f);
    EXPECT_EQ(m_engine->GetGroupGain(1), 0.0f);
    pass(0.01f);
    EXPECT_EQ(internal().GetEffectiveGain(0), 1.0f);
    EXPECT_EQ(internal().GetEffectiveGain(2), 0.0f);

    m_engine->SetGroupGain(0x9, 0.5f, 2.0f);
    EXPECT_EQ(m_engine->GetGroupGain(3), 0.5f) << "the target, at once";
    EXPECT_EQ(m_engine->GetGroupGain(0), 0.5f);
    EXPECT_EQ(m_engine->GetGroupGain(4), 1.0f);
    EXPECT_EQ(m_engine->GetGroupGain(32), 0.0f);
    for (int i = 0; i < 10; ++i)
        pass(0.1f);
    const float expected = 1.0f - 0.5f * 1.0f / 2.001f;
    EXPECT_NEAR(internal().GetEffectiveGain(3), expected, 1e-4f);
    EXPECT_NEAR(internal().GetEffectiveGain(0), expected, 1e-4f);
    EXPECT_EQ(internal().GetEffectiveGain(4), 1.0f);
    for (int i = 0; i < 11; ++i)
        pass(0.1f);
    EXPECT_EQ(internal().GetEffectiveGain(3), 0.5f);
}

// A pass never advances a fade by more than 0.1 s, however late it comes.
TEST_F(EngineTest, PassesAreHeldToATenthOfASecond) {
    m_engine->SetMasterGain(0.0f, 1.0f);
    pass(0.5f);
    EXPECT_NEAR(internal().GetEffectiveGain(0), 1.0f - 0.1f / 1.001f, 1e-5f);
    pass(-3.0f);
    EXPECT_NEAR(internal().GetEffectiveGain(0), 1.0f - 0.1f / 1.001f, 1e-5f);
}

// Suspension nests by count; while suspended the passes do nothing.
TEST_F(EngineTest, SuspendNests) {
    m_engine->SuspendEngine();
    m_engine->SuspendEngine();
    m_engine->ResumeEngine();
    EXPECT_TRUE(m_engine->IsEngineSuspended());
    m_engine->SetMasterGain(0.0f, 0.0f);
    pass();
    EXPECT_EQ(internal().GetEffectiveGain(0), 1.0f) << "no pass while suspended";
    m_engine->ResumeEngine();
    EXPECT_FALSE(m_engine->IsEngineSuspended());
    pass();
    EXPECT_EQ(internal().GetEffectiveGain(0), 0.0f);
    consoleText();
    m_engine->ResumeEngine();
    EXPECT_TRUE(has(consoleText(), "[CORVA W1] Trying to resume a non-suspended engine\n"));
}

// Type tables hold 31 entries: the 32nd registration is refused.
TEST_F(EngineTest, TheThirtySecondRegistrationIsRefused) {
    int last = 0;
    for (int i = 2; i < 31; ++i)
        last = m_engine->RegisterStreamType(nullptr);
    EXPECT_EQ(last, 30);
    consoleText();
    EXPECT_EQ(m_engine->RegisterStreamType(nullptr), -1);
    EXPECT_TRUE(has(consoleText(), "[CORVA W2] Maximum stream type reached, cannot add new stream type\n"));
    for (int i = 5; i < 31; ++i)
        m_engine->RegisterDecoderType(nullptr);
    EXPECT_EQ(m_engine->RegisterDecoderType(nullptr), -1);
}

// General 3D values: each kind at its own index; the others are refused.
TEST_F(EngineTest, GeneralParametersByIndex) {
    consoleText();
    m_engine->Set3DGeneralParameteri(2, 4);
    m_engine->Set3DGeneralParameterf(1, 300.0f);
    m_engine->Set3DGeneralParameterf(2, 1.0f);
    m_engine->Set3DGeneralParameteri(0, 1);
    m_engine->Set3DGeneralParameteri(7, 1);
    const std::string text = consoleText();
    EXPECT_TRUE(has(text, "[CORVA W4] Emitter parameter 2 doesn't take a f32 as value\n"));
    EXPECT_TRUE(has(text, "[CORVA W4] Emitter parameter 0 doesn't take an int as value\n"));
    EXPECT_TRUE(has(text, "[CORVA W4] Emitter parameter 7 doesn't exist\n"));
    Corva3DGeneralParameters general;
    m_engine->Get3DGeneralParameter(general);
    EXPECT_EQ(general.distanceModel, 4);
    EXPECT_EQ(general.speedOfSound, 300.0f);
    EXPECT_EQ(general.dopplerFactor, 0.0f);
}

// The threads do the passes: the single-thread updates only say so.
TEST(EngineThreadedTest, UpdatesAreRefusedWhileThreadsRun) {
    kvplatform::resetForTest();
    kvplatform::setAudioOutput(kvplatform::EAO_NULL);
    Console::DestroyInstance();
    CorvaEngine* engine = CorvaEngine::GetCorvaEngine();
    engine->Initialize();
    engine->Update(0.1f);
    engine->UpdateSources();
    const std::string text = consoleText();
    EXPECT_TRUE(has(text, "[CORVA W1] Update cannot be call when threading is enabled\n"));
    EXPECT_TRUE(has(text, "[CORVA W1] UpdateSources cannot be call when threading is enabled\n"));
    CorvaEngine::DestroyCorvaEngine();
    kvplatform::resetForTest();
}

// A facade whose internal engine is gone reports each call and answers
// neutral values; handles kept from the engine stay harmless.
TEST(EngineFacadeTest, NeutralValuesWithoutAnInternalEngine) {
    Console::DestroyInstance();
    CorvaEngine::GetCorvaEngine();
    CorvaEngine orphan; // shares the internal engine, which the next line destroys
    CorvaEngine::DestroyCorvaEngine();
    ASSERT_EQ(CorvaEngineInternal::Peek(), nullptr);

    DataHandle data;
    EmitterHandle emitter;
    testing::internal::CaptureStdout(); // each report flushes at once
    EXPECT_EQ(orphan.LoadDataSource(EST_MEMORY, nullptr, EDT_RAW, nullptr, 0).GetId(), -1);
    EXPECT_EQ(orphan.CreateEmitter(data, 0, nullptr).GetId(), -1);
    EXPECT_EQ(orphan.GetData(emitter).GetId(), -1);
    EXPECT_EQ(orphan.GetGain(emitter), 0.0f);
    EXPECT_EQ(orphan.GetMasterGain(), 0.0f);
    EXPECT_EQ(orphan.GetGroupGain(3), 0.0f);
    EXPECT_EQ(orphan.GetDuration(data), 0.0f);
    EXPECT_TRUE(orphan.IsDone(emitter));
    EXPECT_FALSE(orphan.IsPlaying(emitter));
    EXPECT_FALSE(orphan.IsValid(data));
    EXPECT_FALSE(orphan.IsReady(emitter));
    EXPECT_EQ(orphan.GetStatus(emitter), 0);
    EXPECT_EQ(orphan.GetAllEmitters(&emitter, 1), 0);
    EXPECT_EQ(orphan.GetUserData(emitter).value, 0xFFFFFFFFu);
    EXPECT_EQ(orphan.GetUid(data), -1);
    EXPECT_EQ(orphan.GetOutputMode(), -1);
    EXPECT_EQ(orphan.RegisterStreamType(nullptr), -1);
    EXPECT_TRUE(orphan.IsEngineSuspended());
    float x = 7.0f, y = 8.0f, z = 9.0f;
    orphan.Get3DListenerPosition(x, y, z);
    EXPECT_EQ(x, 7.0f);
    orphan.Play(emitter, false, 0.0f);
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(has(text, "[CORVA W1] Assertion failed (LoadDataSource:"));
    EXPECT_TRUE(has(text, "): CorvaInternal doesn't exist\n"));
    EXPECT_TRUE(has(text, "(Play:"));
}

// Destroying the engine while sounds play kills them through their sources;
// the handles the game still keeps are inert, and a later engine never
// mistakes them for its own objects.
TEST_F(EngineTest, HandlesOutliveTheEngine) {
    DataHandle source = loadRaw(2, 48000);
    EmitterHandle emitter = playing(source);
    EmitterHandle copy = emitter;
    CorvaEngine::DestroyCorvaEngine();
    EXPECT_EQ(CorvaEngineInternal::Peek(), nullptr);
    EmitterHandle another = copy; // copying and assigning touch nothing now
    another = emitter;

    m_engine = CorvaEngine::GetCorvaEngine();
    m_engine->Initialize();
    DataHandle fresh = loadRaw(2, 4800);
    EmitterHandle next = m_engine->CreateEmitter(fresh, 0, nullptr);
    EXPECT_FALSE(m_engine->IsValid(emitter));
    EXPECT_FALSE(m_engine->IsValid(source));
    EXPECT_TRUE(m_engine->IsValid(next));
    EXPECT_NE(next.GetId(), emitter.GetId()) << "ids go on across engines";
}

// The play cursor moves to the asked second at once and playing goes on from there.
TEST_F(EngineTest, PlayCursorSeeks) {
    DataHandle source = loadRaw(2, 48000);
    EmitterHandle emitter = playing(source);
    m_engine->SetPlayCursor(emitter, 0.5f);
    EXPECT_FLOAT_EQ(m_engine->GetPlayCursor(emitter), 0.5f);
    pass();
    ASSERT_TRUE(m_engine->StepOutput());
    EXPECT_FLOAT_EQ(m_engine->GetPlayCursor(emitter), 0.5f + 1024.0f / 48000.0f);
    EXPECT_TRUE(m_engine->IsPlaying(emitter));
}

} // namespace
