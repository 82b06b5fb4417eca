#include "CorvaTestTools.h"

#include "corva/Console.h"
#include "corva/DecoderCursorInterface.h"
#include "corva/DecoderMSWav.h"
#include "corva/DriverCallbackSourceInterface.h"
#include "corva/DriverQSA.h"
#include "corva/StreamMemoryBuffer.h"

#include "platform/control.h"
#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

using namespace corva;

namespace {

class DriverTest : public kvtest::TempDataDirTest {
protected:
    void SetUp() override {
        kvtest::TempDataDirTest::SetUp();
        kvplatform::resetForTest();
        Console::DestroyInstance();
    }
    void TearDown() override {
        kvplatform::resetForTest();
        Console::DestroyInstance();
        kvtest::TempDataDirTest::TearDown();
    }

    static DriverCallbackSourceInterface* stereoVoice(DriverQSA& driver) {
        TrackParams params;
        params.numChannels = 2;
        params.samplingRate = 48000;
        params.bitsPerSample = 16;
        return static_cast<DriverCallbackSourceInterface*>(driver.CreateDriverSource(&params, nullptr, 0));
    }
};

// Stereo frames that differ from one another and from silence.
std::vector<int16_t> pattern(int frames) {
    std::vector<int16_t> samples;
    for (int i = 0; i < frames; ++i) {
        samples.push_back(static_cast<int16_t>(i * 13 % 30011 - 15000));
        samples.push_back(static_cast<int16_t>(-(i * 7 % 29989) + 14000));
    }
    return samples;
}

std::vector<int16_t> decodeWav(const std::string& path, TrackParams& params) {
    std::vector<unsigned char> bytes = corvatest::readBytes(path);
    StreamMemoryBufferParams memory{bytes.data(), static_cast<int>(bytes.size()), false, false};
    StreamMemoryBuffer stream(&memory);
    StreamCursorInterface* streamCursor = stream.CreateNewCursor();
    DecoderMSWav decoder;
    DecoderCursorInterface* cursor = decoder.CreateNewCursor(streamCursor);
    params = cursor->GetTrackParams();
    std::vector<int16_t> samples;
    int16_t buffer[2048];
    for (int got; (got = cursor->Decode(buffer, sizeof(buffer))) > 0;)
        samples.insert(samples.end(), buffer, buffer + got / 2);
    decoder.DestroyCursor(cursor);
    stream.DestroyCursor(streamCursor);
    return samples;
}

// The platform's fragment of 4096 bytes: 1024 frames a step, 21.3 ms.
TEST_F(DriverTest, FragmentSetsTheMixPeriod) {
    kvplatform::setAudioOutput(kvplatform::EAO_NULL);
    DriverQSA driver(CorvaThread::EM_MANUAL);
    EXPECT_TRUE(driver.IsActive());
    EXPECT_EQ(driver.GetFragmentSize(), 4096);
    EXPECT_EQ(DriverCallbackSourceInterface::GetDriverCallbackPeriod(), 349);
    EXPECT_EQ(DriverCallbackSourceInterface::GetDriverSampleRate(), 48000);
    const long long primed = kvplatform::audioOutputStats().frames;
    EXPECT_EQ(primed, 1024) << "one fragment primes the channel";
    ASSERT_TRUE(driver.StepOutput());
    EXPECT_EQ(kvplatform::audioOutputStats().frames, primed + 1024);
}

// What the driver plays is written to the capture file: the priming
// fragment of silence, then the voice's frames unchanged.
TEST_F(DriverTest, CaptureHoldsTheMixSampleForSample) {
    kvplatform::setAudioOutput(kvplatform::EAO_NULL);
    kvplatform::setAudioCapture("capture.wav");
    const std::vector<int16_t> source = pattern(3 * 2048);
    {
        DriverQSA driver(CorvaThread::EM_MANUAL);
        DriverSourceInterface* voice = stereoVoice(driver);
        ASSERT_NE(voice, nullptr);
        for (int slot = 0; slot < 3; ++slot)
            voice->UploadData(const_cast<int16_t*>(source.data()) + slot * 2 * 2048, 2048 * 4);
        voice->Play();
        for (int step = 0; step < 4; ++step)
            ASSERT_TRUE(driver.StepOutput());
    }
    TrackParams params;
    const std::vector<int16_t> captured = decodeWav("capture.wav", params);
    EXPECT_EQ(params.numChannels, 2);
    EXPECT_EQ(params.samplingRate, 48000);
    EXPECT_EQ(params.bitsPerSample, 16);
    std::vector<int16_t> expected(2 * 1024, 0);
    expected.insert(expected.end(), source.begin(), source.begin() + 2 * 4 * 1024);
    ASSERT_EQ(captured.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(captured[i], expected[i]) << "sample " << i;
}

// While suspended the steps write nothing and the voices stay where they
// were; after Resume they go on from there.
TEST_F(DriverTest, SuspendKeepsVoicesWhereTheyWere) {
    kvplatform::setAudioOutput(kvplatform::EAO_NULL);
    DriverQSA driver(CorvaThread::EM_MANUAL);
    DriverSourceInterface* voice = stereoVoice(driver);
    const std::vector<int16_t> source = pattern(3 * 2048);
    for (int slot = 0; slot < 3; ++slot)
        voice->UploadData(const_cast<int16_t*>(source.data()) + slot * 2 * 2048, 2048 * 4);
    voice->Play();
    ASSERT_TRUE(driver.StepOutput());
    EXPECT_EQ(voice->GetByteOffset(), 4096);
    driver.Suspend();
    EXPECT_TRUE(driver.IsPaused());
    const long long frames = kvplatform::audioOutputStats().frames;
    for (int step = 0; step < 3; ++step)
        driver.StepOutput();
    EXPECT_EQ(voice->GetByteOffset(), 4096);
    EXPECT_EQ(kvplatform::audioOutputStats().frames, frames);
    driver.Resume();
    EXPECT_FALSE(driver.IsPaused());
    ASSERT_TRUE(driver.StepOutput());
    EXPECT_EQ(voice->GetByteOffset(), 8192);
}

// A step that comes after the channel has played out finds it stopped by
// the underrun; the recovery prepares it and writes the same fragment once,
// so the capture has no gap.
TEST_F(DriverTest, UnderrunIsRecoveredWithinTheStep) {
    kvplatform::setAudioOutput(kvplatform::EAO_NULL);
    kvplatform::setAudioCapture("capture.wav");
    const std::vector<int16_t> source = pattern(3 * 2048);
    {
        DriverQSA driver(CorvaThread::EM_MANUAL);
        DriverSourceInterface* voice = stereoVoice(driver);
        for (int slot = 0; slot < 3; ++slot)
            voice->UploadData(const_cast<int16_t*>(source.data()) + slot * 2 * 2048, 2048 * 4);
        voice->Play();
        ASSERT_TRUE(driver.StepOutput());
        // A loaded machine can make the first step late too: count only the
        // underrun the late step below causes.
        const long long before = kvplatform::audioOutputStats().underruns;
        std::this_thread::sleep_for(std::chrono::milliseconds(120)); // two fragments are 43 ms
        ASSERT_TRUE(driver.StepOutput());
        EXPECT_EQ(kvplatform::audioOutputStats().underruns, before + 1);
        EXPECT_EQ(kvplatform::audioOutputStats().frames, 3 * 1024);
        EXPECT_EQ(voice->GetByteOffset(), 2 * 4096) << "the step's mix is not repeated";
    }
    TrackParams params;
    const std::vector<int16_t> captured = decodeWav("capture.wav", params);
    std::vector<int16_t> expected(2 * 1024, 0);
    expected.insert(expected.end(), source.begin(), source.begin() + 2 * 2 * 1024);
    EXPECT_EQ(captured, expected);
}

// Without a channel the driver stays inactive: no voices, and Suspend and
// Resume only announce themselves.
TEST_F(DriverTest, WithoutADeviceTheDriverIsInactive) {
    kvplatform::setAudioOutput(kvplatform::EAO_ALSA);
    DriverQSA driver(CorvaThread::EM_MANUAL);
    if (driver.IsActive())
        GTEST_SKIP() << "a sound device is present";
    EXPECT_EQ(stereoVoice(driver), nullptr);
    driver.Suspend();
    EXPECT_FALSE(driver.IsPaused());
    driver.Resume();
    EXPECT_FALSE(driver.StepOutput());
    EXPECT_EQ(kvplatform::audioOutputStats().frames, 0);
}

// On its own thread over the null output the driver takes frames at the
// output rate: the blocking write paces it.
TEST_F(DriverTest, NullOutputKeepsRealTime) {
    kvplatform::setAudioOutput(kvplatform::EAO_NULL);
    DriverQSA driver;
    ASSERT_TRUE(driver.IsActive());
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the buffer fills
    const auto start = std::chrono::steady_clock::now();
    const long long first = kvplatform::audioOutputStats().frames;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long long last = kvplatform::audioOutputStats().frames;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double rate = static_cast<double>(last - first) / seconds;
    const long long underruns = kvplatform::audioOutputStats().underruns;
    // Never faster than the output: the write blocks.
    EXPECT_LE(rate, 48000.0 * 1.05) << "underruns " << underruns;
    // Slower only where the thread missed its turn, which a loaded machine
    // may make it do; the output counts every such gap as an underrun.
    if (underruns == 0) {
        EXPECT_NEAR(rate, 48000.0, 48000.0 * 0.05);
    } else {
        EXPECT_GT(last, first);
    }
}

// ALSA's "default" device for the test's life, from a configuration of our
// own, so that the ALSA path runs on machines without a sound card.
class AlsaConfiguration {
public:
    explicit AlsaConfiguration(const std::string& text) {
        const char* previous = std::getenv("ALSA_CONFIG_PATH");
        m_hadPrevious = previous != nullptr;
        if (previous)
            m_previous = previous;
        char* folder = getcwd(nullptr, 0);
        const std::string path = std::string(folder ? folder : ".") + "/test-alsa.conf";
        std::free(folder);
        EXPECT_TRUE(kvtest::writeFile("test-alsa.conf", text));
        setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
    }
    ~AlsaConfiguration() {
        if (m_hadPrevious)
            setenv("ALSA_CONFIG_PATH", m_previous.c_str(), 1);
        else
            unsetenv("ALSA_CONFIG_PATH");
    }

private:
    bool m_hadPrevious = false;
    std::string m_previous;
};

// A short tone through ALSA, into its null plugin.
TEST_F(DriverTest, AlsaDevicePlays) {
    AlsaConfiguration alsa("pcm.!default { type null }\n");
    kvplatform::setAudioOutput(kvplatform::EAO_ALSA);
    DriverQSA driver;
    ASSERT_TRUE(driver.IsActive()) << "ALSA's null plugin did not open";
    EXPECT_EQ(kvplatform::audioOutputStats().alsaOpens, 1);
    std::vector<int16_t> tone;
    for (int i = 0; i < 48000 / 4; ++i) {
        const int16_t s = static_cast<int16_t>((i / 54 % 2) ? 3000 : -3000); // about 440 Hz, quiet
        tone.push_back(s);
        tone.push_back(s);
    }
    DriverSourceInterface* voice = stereoVoice(driver);
    ASSERT_NE(voice, nullptr);
    voice->UploadData(tone.data(), static_cast<int>(tone.size() * 2));
    voice->Play();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(voice->GetState(), DriverSourceInterface::ES_STOPPED) << "the tone has played";
    EXPECT_GE(kvplatform::audioOutputStats().frames, 48000 / 4);
}

// A device that fails while it plays (ALSA writing to a full disk): the
// failure is logged, the device opened once more, and when it fails again
// the null sink takes over; nothing is printed on the way and the voice
// goes on at real time.
TEST_F(DriverTest, FailingDeviceIsReopenedThenReplacedByTheNullSink) {
    AlsaConfiguration alsa("pcm.!default { type file slave.pcm \"quiet\" file \"/dev/full\" format raw }\n"
                           "pcm.quiet { type null }\n");
    const std::vector<int16_t> source = pattern(48000);
    testing::internal::CaptureStdout();
    {
        DriverQSA driver(CorvaThread::EM_MANUAL);
        ASSERT_TRUE(driver.IsActive());
        ASSERT_EQ(kvplatform::audioOutputStats().alsaOpens, 1);
        DriverSourceInterface* voice = stereoVoice(driver);
        ASSERT_NE(voice, nullptr);
        voice->UploadData(const_cast<int16_t*>(source.data()), static_cast<int>(source.size() * 2));
        voice->Play();
        for (int step = 0; step < 12; ++step)
            ASSERT_TRUE(driver.StepOutput());
        const kvplatform::SAudioOutputStats stats = kvplatform::audioOutputStats();
        EXPECT_EQ(stats.opens, 3) << "the device, the device again, the null sink";
        EXPECT_EQ(stats.alsaOpens, 2);
        const long long before = stats.frames;
        const auto start = std::chrono::steady_clock::now();
        for (int step = 0; step < 10; ++step)
            ASSERT_TRUE(driver.StepOutput());
        EXPECT_EQ(kvplatform::audioOutputStats().frames - before, 10 * driver.GetFragmentSize() / 4);
        // Paced by the sink: ten fragments of 21.3 ms take about as long.
        EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
        EXPECT_GT(voice->GetByteOffset(), 20 * 4096 - 3 * 4096); // a step lost at each failure at most
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.find("Recover"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("underrun"), std::string::npos) << printed;
    testing::internal::CaptureStdout();
    Console::GetInstance()->Flush();
    const std::string log = testing::internal::GetCapturedStdout();
    const std::string all = printed + log; // an assertion on the way flushes the queue early
    std::size_t failures = 0;
    for (std::size_t at = all.find("Output device failed"); at != std::string::npos;
         at = all.find("Output device failed", at + 1))
        ++failures;
    EXPECT_EQ(failures, 2u) << all; // once for the reopening, once for the null sink
    EXPECT_EQ(printed.find("Assertion"), std::string::npos) << printed;
}

} // namespace
