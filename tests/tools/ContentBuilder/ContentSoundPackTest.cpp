// The sample content's sound pack played through the game's sound manager:
// the real reader takes "sounds.xml" out of "sounds.gla", and a menu sound
// played by its label, or the title music, reaches the output at master x
// group gain, sample for sample. The engine runs in manual mode on the null
// output's capture.

#include "content/CContentBuilder.h"
#include "support/TempDataDir.h"

#include "Application/Application.h"
#include "Sound/CorvaSoundManager.h"
#include "corva/Console.h"
#include "corva/CorvaEngine.h"
#include "corva/DecoderCursorInterface.h"
#include "corva/DecoderMSWav.h"
#include "corva/FileInterface.h"
#include "corva/FileSystemInterface.h"
#include "corva/NativeMusicFile.h"
#include "corva/NativeSegmentReader.h"
#include "corva/StreamMemoryBuffer.h"
#include "platform/control.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<int16_t> decodeWav(std::vector<unsigned char> bytes) {
    corva::StreamMemoryBufferParams memory{bytes.data(), static_cast<int>(bytes.size()), false, false};
    corva::StreamMemoryBuffer stream(&memory);
    corva::StreamCursorInterface* streamCursor = stream.CreateNewCursor();
    corva::DecoderMSWav decoder;
    corva::DecoderCursorInterface* cursor = decoder.CreateNewCursor(streamCursor);
    std::vector<int16_t> samples;
    if (cursor) {
        int16_t buffer[2048];
        for (int got; (got = cursor->Decode(buffer, sizeof(buffer))) > 0;)
            samples.insert(samples.end(), buffer, buffer + got / 2);
        decoder.DestroyCursor(cursor);
    }
    stream.DestroyCursor(streamCursor);
    return samples;
}

// A file as the audio library's file system serves it (the sound manager
// has set it up over "sounds.gla").
std::vector<unsigned char> readThroughTheLibrary(const std::string& name) {
    std::vector<unsigned char> bytes;
    corva::FileSystemInterface* fs = corva::FileSystemInterface::GetInstance();
    corva::FileInterface* file = fs ? fs->OpenFile(name.c_str(), corva::CFAM_RB) : nullptr;
    if (!file)
        return bytes;
    unsigned char chunk[4096];
    for (int got; (got = file->Read(chunk, 1, sizeof(chunk))) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + got);
    fs->CloseFile(file);
    return bytes;
}

class ContentSoundPackTest : public kvtest::TempDataDirTest {
protected:
    void SetUp() override {
        kvcontent::SContentOptions options;
        options.root = "app/native/data";
        options.fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        std::string error;
        ASSERT_TRUE(kvcontent::buildContent(options, error)) << error;
        kvplatform::resetForTest();
        kvplatform::setAudioOutput(kvplatform::EAO_NULL);
        kvplatform::setAudioCapture("capture.wav");
        corva::Console::DestroyInstance();
        corva::CorvaEngine::SetThreadMode(corva::CorvaThread::EM_MANUAL);
        CorvaSoundManager::CreateInstance();
        m_sound = CorvaSoundManager::GetInstance();
        ASSERT_NE(m_sound, nullptr);
        m_engine = corva::CorvaEngine::GetCorvaEngine();
        ASSERT_NE(m_engine, nullptr);
    }
    void TearDown() override {
        CorvaSoundManager::DeleteInstance();
        corva::CorvaEngine::SetThreadMode(corva::CorvaThread::EM_THREADED);
        corva::Console::DestroyInstance();
        kvplatform::resetForTest();
    }

    CorvaSoundManager* m_sound = nullptr;
    corva::CorvaEngine* m_engine = nullptr;
};

TEST_F(ContentSoundPackTest, EveryLabelPlaysAndAMenuSoundReachesTheCaptureAtMasterTimesGroupGain) {
    enum { FRAGMENT = kvcontent::SOUND_FRAGMENT, STEPS = kvcontent::SOUND_FRAGMENTS + 4 };
    const std::vector<std::string>& labels = kvcontent::soundLabels();
    ASSERT_FALSE(labels.empty());
    const std::string label = labels.front();
    ASSERT_EQ(label.compare(0, 9, "sfx_menu_"), 0) << "the first label is a menu sound";
    const std::vector<int16_t> tone = decodeWav(readThroughTheLibrary(label + ".wav"));
    ASSERT_EQ(tone.size(), size_t(2 * FRAGMENT * kvcontent::SOUND_FRAGMENTS));

    m_sound->SetMasterVolume(0.5f);
    m_sound->SetSoundVolume(1 << kvcontent::SOUND_INTERFACE_GROUP, 0.8f);
    std::string shouted = label; // labels are found whatever their case
    for (char& c : shouted)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    corva::EmitterHandle played = m_sound->Play(shouted.c_str(), CorvaSoundManager::LOOP_FROM_PACK, 0);
    ASSERT_GE(played.GetId(), 1);
    for (int i = 0; i < STEPS; ++i) {
        m_engine->Update(0.02f);
        m_engine->StepOutput();
    }
    EXPECT_FALSE(m_sound->IsSoundPlaying(played));

    // Every other label of the pack starts too.
    for (size_t i = 1; i < labels.size(); ++i) {
        corva::EmitterHandle other = m_sound->Play(labels[i].c_str(), CorvaSoundManager::LOOP_FROM_PACK, 0);
        EXPECT_GE(other.GetId(), 1) << labels[i];
        m_sound->Stop(other, 0);
    }
    // The races' alerts, under the labels the player controller composes
    // (a placement refused on blocked ground plays "no_build"), come after
    // the music, whose ids stay where they were.
    const std::vector<kvcontent::SMusicTrack>& tracks = kvcontent::musicTracks();
    EXPECT_EQ(int(labels.size()), m_sound->GetSoundUid(tracks.front().label.c_str()));
    const std::vector<std::string>& alerts = kvcontent::raceAlertLabels();
    EXPECT_EQ(int(labels.size() + tracks.size()), m_sound->GetSoundUid(alerts.front().c_str()));
    for (int race = 0; race < 4; ++race) {
        const std::string refused = "sfx_race" + std::to_string(race) + "_alert_no_build";
        EXPECT_NE(alerts.end(), std::find(alerts.begin(), alerts.end(), refused)) << refused;
    }
    for (const std::string& alert : alerts) {
        corva::EmitterHandle played = m_sound->Play(alert.c_str(), CorvaSoundManager::LOOP_FROM_PACK, 0);
        EXPECT_GE(played.GetId(), 1) << alert;
        m_sound->Stop(played, 0);
    }
    CorvaSoundManager::DeleteInstance(); // closes the output: the capture is complete

    // One priming fragment of silence, the tone scaled as the mixer scales
    // (14-bit fixed gain), then silence.
    const int fixed = static_cast<int>(0.5f * 0.8f * 16384.0f);
    std::vector<int16_t> expected(2 * FRAGMENT, 0);
    for (int16_t sample : tone)
        expected.push_back(static_cast<int16_t>((sample * fixed) >> 14));
    const size_t playedSamples = expected.size();
    const std::vector<int16_t> captured = decodeWav(kvtest::readFile("capture.wav"));
    ASSERT_GE(captured.size(), playedSamples);
    for (size_t i = 0; i < playedSamples; ++i)
        ASSERT_EQ(captured[i], expected[i]) << "sample " << i;
}

// The title music: the first state of the title track ("idle") loops its
// segment from the first frame, so after the priming fragment the capture
// holds that segment's PCM over and over, at master x music group gain.
// A change of state reaches the output too.
TEST_F(ContentSoundPackTest, TheTitleMusicReachesTheCapture) {
    enum { FRAGMENT = kvcontent::SOUND_FRAGMENT, STEPS = 24 };
    const kvcontent::SMusicTrack& title = kvcontent::musicTracks().front();
    ASSERT_EQ(title.label, Application::TITLE_MUSIC);
    // The segment as the file stores it, read with the segment reader alone.
    std::vector<unsigned char> bytes = readThroughTheLibrary(title.label + ".crn");
    corva::StreamMemoryBufferParams memory{bytes.data(), static_cast<int>(bytes.size()), false, false};
    corva::StreamMemoryBuffer stream(&memory);
    corva::StreamCursorInterface* streamCursor = stream.CreateNewCursor();
    corva::NativeMusicFile file;
    ASSERT_TRUE(file.Parse(streamCursor));
    EXPECT_EQ(file.GetStateIndex("idle"), 0);
    EXPECT_EQ(file.GetStateIndex("action"), 1);
    corva::NativeSegmentReader* reader = corva::NativeSegmentReader::Create(streamCursor, &file);
    ASSERT_TRUE(reader);
    std::vector<int16_t> segment(size_t(2 * file.GetSegments()[0].length));
    ASSERT_EQ(reader->Seek(0, 0), 0);
    ASSERT_EQ(reader->Read(segment.data(), file.GetSegments()[0].length), file.GetSegments()[0].length);
    corva::CorvaDelete(reader);
    stream.DestroyCursor(streamCursor);

    m_sound->SetSoundVolume(1 << kvcontent::MUSIC_GROUP, 0.5f);
    Application::PlayTitleMusic();
    ASSERT_EQ(m_sound->GetCurrentMusic(), m_sound->GetSoundUid(Application::TITLE_MUSIC));
    for (int i = 0; i < STEPS; ++i) {
        m_engine->Update(0.02f);
        m_engine->StepOutput();
    }
    EXPECT_TRUE(m_sound->IsMusicPlaying());
    m_sound->SetMusicState(CorvaSoundManager::MUSIC_STATE_BUSY); // "action"
    for (int i = 0; i < 3 * STEPS; ++i) {
        m_engine->Update(0.02f);
        m_engine->StepOutput();
    }
    EXPECT_TRUE(m_sound->IsMusicPlaying());
    CorvaSoundManager::DeleteInstance();

    const int fixed = static_cast<int>(0.5f * 16384.0f);
    const std::vector<int16_t> captured = decodeWav(kvtest::readFile("capture.wav"));
    const size_t idle = size_t(2 * FRAGMENT * (STEPS - 1));
    ASSERT_GE(captured.size(), 2 * FRAGMENT + idle);
    for (size_t i = 0; i < 2 * FRAGMENT; ++i)
        ASSERT_EQ(captured[i], 0) << "sample " << i;
    for (size_t i = 0; i < idle; ++i)
        ASSERT_EQ(captured[2 * FRAGMENT + i], int16_t((segment[i % segment.size()] * fixed) >> 14)) << "sample " << i;
    // Well after the change the action segment plays: the output repeats
    // with its period, which the idle segment's does not.
    const size_t period = size_t(2 * title.periods[1]);
    ASSERT_NE(title.periods[0] % title.periods[1], 0);
    const size_t from = captured.size() - 2 * FRAGMENT * 4;
    for (size_t i = from; i + period < captured.size() - 2 * FRAGMENT; ++i)
        ASSERT_EQ(captured[i], captured[i + period]) << "sample " << i;
}

} // namespace
