// The sample content's sound pack played through the game's sound manager:
// the real reader takes "sounds.xml" out of "sounds.gla", and a menu sound
// played by its label reaches the output at master x group gain, sample for
// sample. The engine runs in manual mode on the null output's capture.

#include "content/CContentBuilder.h"
#include "support/TempDataDir.h"

#include "Sound/CorvaSoundManager.h"
#include "corva/Console.h"
#include "corva/CorvaEngine.h"
#include "corva/DecoderCursorInterface.h"
#include "corva/DecoderMSWav.h"
#include "corva/FileInterface.h"
#include "corva/FileSystemInterface.h"
#include "corva/StreamMemoryBuffer.h"
#include "platform/control.h"

#include <gtest/gtest.h>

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

} // namespace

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
