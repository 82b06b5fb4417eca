/*
 * Checks the WAV decoder on files made by sox and on small files built in memory. Bytes pass from
 * a stream through a stream cursor to a decoder cursor, which parses the header into track
 * parameters and delivers interleaved samples. Positions and lengths count frames, one sample for
 * each channel, while Decode counts bytes. A refused header still gives a cursor, but one with
 * zeroed parameters and no data. Decoder cursors have to be destroyed before the stream cursors
 * they read from.
 */
#include "CorvaTestTools.h"

#include "corva/AdpcmDecoder.h"
#include "corva/Console.h"
#include "corva/CorvaMSWavSubDecoderIMAADPCM.h"
#include "corva/DecoderCursorInterface.h"
#include "corva/DecoderMSWav.h"
#include "corva/StreamCFile.h"
#include "corva/StreamMemoryBuffer.h"

#include "support/TempDataDir.h"
#include "writers/WavWriter.h"

#include <gtest/gtest.h>

#include <memory>

using namespace corva;

namespace {

// A stream, a WAV decoder and one cursor over a byte block.
struct SWav {
    // The stream is built over m_bytes without copying, so the vector must not be resized
    // afterwards. Members are destroyed in reverse order, which keeps the bytes alive longer than
    // the stream.
    explicit SWav(const std::vector<unsigned char>& bytes) : m_bytes(bytes) {
        StreamMemoryBufferParams params{m_bytes.data(), static_cast<int>(m_bytes.size()), false, false};
        m_stream.reset(new StreamMemoryBuffer(&params));
        m_streamCursor = m_stream->CreateNewCursor();
        m_cursor = m_decoder.CreateNewCursor(m_streamCursor);
    }
    // The decoder cursor reads through the stream cursor, so it goes first. Both go before the
    // members that created them.
    ~SWav() {
        m_decoder.DestroyCursor(m_cursor);
        m_stream->DestroyCursor(m_streamCursor);
    }
    const TrackParams& params() const { return m_cursor->GetTrackParams(); }
    // Collects output until Decode returns 0 or less, so looping must be off or the loop doesn't
    // end. The chunk is in bytes, and a call may return less than that because only whole frames
    // are delivered.
    std::vector<unsigned char> decodeAll(int chunk = 1000) {
        std::vector<unsigned char> out;
        std::vector<unsigned char> buffer(static_cast<std::size_t>(chunk));
        for (int got; (got = m_cursor->Decode(buffer.data(), chunk)) > 0;)
            out.insert(out.end(), buffer.begin(), buffer.begin() + got);
        return out;
    }

    std::vector<unsigned char> m_bytes;
    std::unique_ptr<StreamMemoryBuffer> m_stream;
    StreamCursorInterface* m_streamCursor = nullptr;
    DecoderMSWav m_decoder;
    DecoderCursorInterface* m_cursor = nullptr;
};

// Written as stereo, consecutive values interleave: from start 0, frame n holds 2n on the left and
// 2n + 1 on the right.
std::vector<int16_t> ramp(int count, int start = 0) {
    std::vector<int16_t> samples(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        samples[static_cast<std::size_t>(i)] = static_cast<int16_t>(start + i);
    return samples;
}

// Joins two little-endian bytes. The index counts single samples, not frames, so in stereo the
// left sample of frame 6 is index 12.
int16_t sampleAt(const std::vector<unsigned char>& bytes, std::size_t index) {
    return static_cast<int16_t>(bytes[2 * index] | (bytes[2 * index + 1] << 8));
}

} // namespace

// Files that sox writes, decoded by us and by sox into the same sample format.
TEST(WavDecoderTest, SampleExactAgainstSox) {
    if (!corvatest::have("sox") || !corvatest::have("soxi"))
        GTEST_SKIP() << "sox comes from scripts/install-deps.sh";
    kvtest::TempDataDir dir;
    // The bits column is the width after decoding, so the 4-bit ADPCM rows say 16. 8-bit PCM is
    // delivered unsigned, as WAV stores it.
    struct SCase {
        const char* name;
        const char* encode;  // sox output options
        const char* decoded; // raw form that our decoder delivers
        int channels;
        int bits;
        bool adpcm;
    } const cases[] = {
        {"pcm8_mono", "-c 1 -b 8 -e unsigned-integer", "-t raw -e unsigned-integer -b 8", 1, 8, false},
        {"pcm8_stereo", "-c 2 -b 8 -e unsigned-integer", "-t raw -e unsigned-integer -b 8", 2, 8, false},
        {"pcm16_mono", "-c 1 -b 16 -e signed-integer", "-t raw -e signed-integer -b 16", 1, 16, false},
        {"pcm16_stereo", "-c 2 -b 16 -e signed-integer", "-t raw -e signed-integer -b 16", 2, 16, false},
        {"ima_mono", "-c 1 -e ima-adpcm", "-t raw -e signed-integer -b 16", 1, 16, true},
        {"ima_stereo", "-c 2 -e ima-adpcm", "-t raw -e signed-integer -b 16", 2, 16, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string wav = std::string(c.name) + ".wav";
        // 1.3 s of a sweep with noise, so that every step size is exercised.
        ASSERT_TRUE(corvatest::run(std::string("sox -n -r 22050 ") + c.encode + " " + wav +
                                   " synth 1.3 sine 200-6000 synth 1.3 whitenoise amod 30 vol 0.7"));
        ASSERT_TRUE(corvatest::run("sox " + wav + " " + c.decoded + " " + c.name + ".raw"));
        std::vector<unsigned char> expected = corvatest::readBytes(std::string(c.name) + ".raw");
        const int soxFrames = std::stoi(corvatest::output("soxi -s " + wav));
        const int frameBytes = c.channels * c.bits / 8;

        SWav file(corvatest::readBytes(wav));
        EXPECT_EQ(file.params().numChannels, c.channels);
        EXPECT_EQ(file.params().samplingRate, 22050);
        EXPECT_EQ(file.params().bitsPerSample, c.bits);
        if (c.adpcm) {
            // sox counts and decodes whole blocks; the fact chunk gives the
            // true length (1.3 s), which ends inside the last block.
            EXPECT_EQ(file.params().numSamples, 28665);
            // With 1017 frames in a block, 28 blocks give 28476 frames and the 29th brings the
            // total to 29493, which is 828 past the true length. The excess must stay below one
            // block.
            EXPECT_GT(soxFrames, file.params().numSamples);
            EXPECT_LT(soxFrames - file.params().numSamples, 1017);
            // Drops the padding frames that sox decoded after the true end, so that both outputs
            // can be compared byte for byte.
            expected.resize(static_cast<std::size_t>(file.params().numSamples * frameBytes));
        } else {
            EXPECT_EQ(file.params().numSamples, soxFrames);
        }
        // 4093 is no multiple of a 2- or 4-byte frame, so requests are rounded down, to 4092 here,
        // and their ends drift across the ADPCM block borders.
        const std::vector<unsigned char> decoded = file.decodeAll(4093);
        ASSERT_EQ(decoded.size(), expected.size());
        EXPECT_TRUE(decoded == expected);
        EXPECT_FALSE(file.m_cursor->HasData());

        // Through a file stream, and after a seek into the middle.
        StreamCFile stream(wav.c_str());
        StreamCursorInterface* streamCursor = stream.CreateNewCursor();
        DecoderMSWav decoder;
        DecoderCursorInterface* cursor = decoder.CreateNewCursor(streamCursor);
        // For ADPCM this falls inside a block: 29493 / 2 + 3 is frame 14749, which is 511 frames
        // into its block. Each ADPCM sample depends on the one before it, so the seek has to
        // rebuild the decoder state and not just move the byte position.
        const unsigned middle = static_cast<unsigned>(soxFrames) / 2 + 3;
        ASSERT_EQ(cursor->Seek(middle), 0);
        std::vector<unsigned char> rest(expected.size());
        int got = 0;
        // Each request is for 777 frames, but the buffer has room for the entire track while only
        // the part after the seek is read, so the writes stay inside it.
        for (int n; (n = cursor->Decode(rest.data() + got, 777 * frameBytes)) > 0;)
            got += n;
        EXPECT_EQ(static_cast<std::size_t>(got), expected.size() - middle * frameBytes);
        EXPECT_TRUE(std::equal(rest.begin(), rest.begin() + got, expected.begin() + middle * frameBytes));
        decoder.DestroyCursor(cursor);
        stream.DestroyCursor(streamCursor);
    }
}

TEST(WavDecoderTest, SeveralDataChunksPlayInOrderAndSeekAcross) {
    kvwriters::WavWriter writer;
    // The data chunks hold 5, 3 and 2 stereo frames, 10 in all or 40 bytes. The LIST chunk between
    // them must be stepped over without reaching the output.
    writer.format16(2, 8000).data16(ramp(10)).chunk("LIST", {1, 2, 3}).data16(ramp(6, 100)).data16(ramp(4, 200));
    SWav wav(writer.build());
    EXPECT_EQ(wav.params().numSamples, 10); // 20 stereo samples
    // Twelve bytes are 3 frames, so the second request covers frames 3 to 5 and crosses from the
    // first data chunk into the second.
    const std::vector<unsigned char> all = wav.decodeAll(12);
    ASSERT_EQ(all.size(), 40u);
    // Samples 0 to 9 come from the first chunk, 10 to 15 from the second and 16 to 19 from the
    // third, so these three checks sit right at the joins.
    EXPECT_EQ(sampleAt(all, 9), 9);
    EXPECT_EQ(sampleAt(all, 10), 100);
    EXPECT_EQ(sampleAt(all, 16), 200);

    ASSERT_EQ(wav.m_cursor->Seek(6), 0); // frame 6: the second frame of the second chunk
    unsigned char frame[4];
    ASSERT_EQ(wav.m_cursor->Decode(frame, 4), 4);
    EXPECT_EQ(sampleAt(std::vector<unsigned char>(frame, frame + 4), 0), 102);
    EXPECT_EQ(wav.m_cursor->Seek(10), 0); // the end: nothing left
    EXPECT_EQ(wav.m_cursor->Decode(frame, 4), 0);
    // For PCM, the frame count itself is a valid target and one more is refused.
    EXPECT_EQ(wav.m_cursor->Seek(11), -1);
}

TEST(WavDecoderTest, LoopingCursorFillsTheWholeRequestAndOddRequestsRoundDown) {
    kvwriters::WavWriter writer;
    writer.format16(2, 8000).data16(ramp(8));
    SWav wav(writer.build());
    wav.m_cursor->SetLoop(true);
    unsigned char buffer[40];
    // The 16-byte file is played twice and then for 8 more bytes, so sample 8 is the first sample
    // again and the cursor stops at frame 2.
    EXPECT_EQ(wav.m_cursor->Decode(buffer, 40), 40); // 10 frames of a 4-frame file
    const std::vector<unsigned char> bytes(buffer, buffer + 40);
    EXPECT_EQ(sampleAt(bytes, 8), 0);
    EXPECT_EQ(sampleAt(bytes, 9), 1);
    EXPECT_TRUE(wav.m_cursor->HasData());
    wav.m_cursor->SetLoop(false);
    // Two frames, or 8 bytes, are left of the current pass. A request for 7 bytes holds just one
    // whole 4-byte frame.
    EXPECT_EQ(wav.m_cursor->Decode(buffer, 7), 4);
}

TEST(WavDecoderTest, RefusedFormatsGiveZeroTrackParameters) {
    Console::DestroyInstance();
    // The format arguments are tag, channels, rate, block size and bits. In the ADPCM row the
    // 4-byte block is used up by the header of its one channel, which leaves no room for coded
    // samples.
    struct SCase {
        const char* what;
        std::vector<unsigned char> bytes;
    } const cases[] = {
        {"three channels (the mixer plays two)", kvwriters::WavWriter().format(1, 3, 8000, 6, 16).data(std::vector<unsigned char>(60)).build()},
        {"extensible format tag", kvwriters::WavWriter().format(0xFFFE, 2, 8000, 4, 16).data(std::vector<unsigned char>(40)).build()},
        {"no channels", kvwriters::WavWriter().format(1, 0, 8000, 0, 16).data(std::vector<unsigned char>(40)).build()},
        {"4-bit PCM", kvwriters::WavWriter().format(1, 1, 8000, 1, 4).data(std::vector<unsigned char>(40)).build()},
        {"ADPCM block no bigger than its header", kvwriters::WavWriter().format(17, 1, 8000, 4, 4).data(std::vector<unsigned char>(40)).build()},
        {"not RIFF", std::vector<unsigned char>(64, 'x')},
    };
    for (const SCase& c : cases) {
        // A refusal doesn't produce a null cursor, so callers recognise it by the zero channel
        // count. Decode and HasData can still be called and report nothing.
        SWav wav(c.bytes);
        EXPECT_EQ(wav.params().numChannels, 0) << c.what;
        unsigned char buffer[16];
        EXPECT_EQ(wav.m_cursor->Decode(buffer, 16), 0) << c.what;
        EXPECT_FALSE(wav.m_cursor->HasData()) << c.what;
    }
}

TEST(WavDecoderTest, SizesThatLieAreCutToTheStream) {
    // A data chunk claiming 1 MB over 20 bytes, and a fact count far past the data.
    kvwriters::WavWriter pcm;
    // The length is worked out from the 20 bytes present, not the claimed million: at 2 bytes a
    // sample that makes 10 mono frames.
    pcm.format16(1, 8000).dataClaiming(1000000, std::vector<unsigned char>(20, 1));
    SWav a(pcm.build());
    EXPECT_EQ(a.params().numSamples, 10);
    EXPECT_EQ(a.decodeAll().size(), 20u);

    std::vector<unsigned char> block(256, 0x11);
    kvwriters::WavWriter ima;
    // The fact count is above what a signed 32-bit int can hold, so it has to be limited before it
    // becomes a frame count. The one block gives (256 - 4) * 2 + 1 = 505 frames, or 1010 bytes.
    ima.format(17, 1, 8000, 256, 4).fact(4000000000u).data(block);
    SWav b(ima.build());
    EXPECT_EQ(b.params().numSamples, 505); // one block's frames
    EXPECT_EQ(b.decodeAll().size(), 1010u);
}

TEST(WavDecoderTest, AdpcmFramesPerBlockAndNibbleExpansion) {
    // Each channel spends 4 bytes on a header that carries one sample, and every other byte holds
    // two: (512 - 4) * 2 + 1 = 1017. Stereo splits 1024 bytes into 512 for each channel and gets
    // the same figure.
    EXPECT_EQ(CorvaMSWavSubDecoderIMAADPCM::FramesPerBlock(512, 1), 1017);
    EXPECT_EQ(CorvaMSWavSubDecoderIMAADPCM::FramesPerBlock(1024, 2), 1017);
    // Both channels have only their header here. The result is 0, not the single sample in the
    // header, so that such a block counts as unusable.
    EXPECT_EQ(CorvaMSWavSubDecoderIMAADPCM::FramesPerBlock(8, 2), 0);

    AdpcmState quiet;
    quiet.predicted = 100;
    quiet.stepIndex = 0;
    EXPECT_EQ(AdpcmDecoder::ExpandNibble(quiet, 0), 100); // 7 >> 3 is 0
    // A small nibble lowers the step index by one, and here it is held at the bottom of the table.
    EXPECT_EQ(quiet.stepIndex, 0);
    AdpcmState loud;
    loud.predicted = 0;
    loud.stepIndex = 88;
    EXPECT_EQ(AdpcmDecoder::ExpandNibble(loud, 7), 32767); // 4095 + 32767 + 16383 + 8191, clamped
    // Nibble 7 would raise the index by 8, but 88 is the last entry of the step table.
    EXPECT_EQ(loud.stepIndex, 88);
    // Nibble 15 is 7 with the sign bit set. The step index is still 88, so the sum is -30000 -
    // 61436 = -91436, which is clamped to the lowest 16-bit value.
    loud.predicted = -30000;
    EXPECT_EQ(AdpcmDecoder::ExpandNibble(loud, 15), -32768);
}

TEST(WavDecoderTest, AdpcmSeekToTheEndFailsQuietly) {
    std::vector<unsigned char> block(256, 0x21);
    kvwriters::WavWriter ima;
    ima.format(17, 1, 8000, 256, 4).fact(505).data(block);
    SWav wav(ima.build());
    // The console is reset after the file has been opened, so that the counts below cover only the
    // seeks.
    Console::DestroyInstance();
    // The block's frames run from 0 to 504. Unlike PCM, a seek to the end position 505 returns -1,
    // yet it queues no message; only a target beyond the end does.
    EXPECT_EQ(wav.m_cursor->Seek(505), -1);
    EXPECT_EQ(Console::GetInstance()->GetQueuedCount(), 0);
    EXPECT_EQ(wav.m_cursor->Seek(506), -1);
    EXPECT_EQ(Console::GetInstance()->GetQueuedCount(), 1);
    // The failed seeks leave the cursor usable. From the last frame only one mono sample remains,
    // so 8 requested bytes give 2.
    EXPECT_EQ(wav.m_cursor->Seek(504), 0);
    unsigned char frame[8];
    EXPECT_EQ(wav.m_cursor->Decode(frame, 8), 2);
}

TEST(WavDecoderTest, SecondCursorReusesTheHeader) {
    kvwriters::WavWriter writer;
    writer.format16(1, 8000).data16(ramp(5));
    SWav wav(writer.build());
    // Each decoder cursor gets its own stream cursor, since sharing one would let each move the
    // other's read position.
    StreamCursorInterface* other = wav.m_stream->CreateNewCursor();
    DecoderCursorInterface* second = wav.m_decoder.CreateNewCursor(other);
    EXPECT_EQ(second->GetTrackParams().numSamples, 5);
    unsigned char bytes[10];
    EXPECT_EQ(wav.m_cursor->Decode(bytes, 4), 4);
    EXPECT_EQ(second->Decode(bytes, 10), 10); // its own position
    EXPECT_EQ(sampleAt(std::vector<unsigned char>(bytes, bytes + 10), 0), 0);
    // These two go before the fixture's destructor takes down the decoder and the stream that made
    // them.
    wav.m_decoder.DestroyCursor(second);
    wav.m_stream->DestroyCursor(other);
}

// The rate comes from the header: one the mixer cannot resample leaves the
// cursor unusable, so no data source is ever made of it.
TEST(WavDecoderTest, RatesOutsideThePlayableRangeAreRefused) {
    // Both limits, 1000 and 192000, are themselves playable. 2000000000 still fits a signed int
    // and is refused for its size, while 0xFFFFFFFF becomes -1, so the check needs a lower bound
    // as well.
    struct SCase {
        uint32_t rate;
        bool playable;
    } const cases[] = {
        {999, false}, {1000, true}, {8000, true}, {44100, true}, {192000, true}, {192001, false},
        {2000000000u, false}, {0xFFFFFFFFu, false}, // read as a negative int
    };
    for (const SCase& c : cases) {
        Console::DestroyInstance();
        SWav wav(kvwriters::WavWriter().format16(1, c.rate).data16(ramp(100)).build());
        EXPECT_EQ(wav.params().numChannels, c.playable ? 1 : 0) << c.rate;
        if (!c.playable) {
            EXPECT_EQ(wav.params().samplingRate, 0) << c.rate;
            // The first Decode already returns 0, so the collecting loop ends at once with nothing
            // gathered.
            EXPECT_EQ(wav.decodeAll().size(), 0u) << c.rate;
        }
    }
    Console::DestroyInstance();
}
