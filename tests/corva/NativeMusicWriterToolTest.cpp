/*
 * Runs the writer program as a separate process and judges it by its exit result and the file it
 * leaves. The first test feeds it a raw file and a tone, parses the output, checks the structure
 * and then decodes both segments through the library's reader. The second passes faulty options
 * and expects failure with no output file.
 */
#include "CorvaTestTools.h"

#include "corva/Console.h"
#include "corva/NativeMusicFile.h"
#include "corva/NativeSegmentReader.h"
#include "corva/StreamCFile.h"

#include "support/TempDataDir.h"
#include "writers/PcmSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace corva;

namespace {

const std::string TOOL = KV_NATIVEMUSICWRITER_PROGRAM;

// Collects a whole segment as interleaved samples, 1000 frames at a time. Read counts frames,
// hence the multiplication by the channel count, and the buffer has room for at most two channels.
// A failed seek gives an empty vector, which the callers' size checks catch.
std::vector<int16_t> readSegment(NativeSegmentReader& reader, int segment) {
    std::vector<int16_t> out;
    std::vector<int16_t> buffer(2 * 1000);
    if (reader.Seek(segment, 0) != 0)
        return out;
    for (int got; (got = reader.Read(buffer.data(), 1000)) > 0;)
        out.insert(out.end(), buffer.begin(), buffer.begin() + got * reader.GetChannels());
    return out;
}

} // namespace

// Raw input comes back unchanged from PCM and near itself from IMA ADPCM;
// the states loop over the segments they name, with a rule between them.
TEST(NativeMusicWriterToolTest, OutputReadsBackThroughTheReader) {
    kvtest::TempDataDir dir;
    // 3000 stereo frames. The two sines peak at 17000 together, so the cast to 16 bits cannot
    // overflow.
    std::vector<int16_t> input(2 * 3000);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<int16_t>(12000 * std::sin(0.021 * static_cast<double>(i)) +
                                        5000 * std::sin(0.37 * static_cast<double>(i)));
    {
        std::FILE* raw = std::fopen("in.raw", "wb");
        ASSERT_NE(raw, nullptr);
        for (int16_t s : input) {
            // Low byte first, whatever the byte order of the host.
            const unsigned char bytes[2] = {static_cast<unsigned char>(s), static_cast<unsigned char>(s >> 8)};
            std::fwrite(bytes, 1, 2, raw);
        }
        // Closing flushes the buffered samples, so the tool sees the complete file.
        std::fclose(raw);
    }
    for (const char* encoding : {"pcm16", "ima"}) {
        SCOPED_TRACE(encoding);
        // The inputs become segments in the order given: the raw file is 0 and the tone is 1, with
        // 0.25 s * 16000 = 4000 frames.
        ASSERT_TRUE(corvatest::run(TOOL + " --encoding " + encoding +
                                   " --channels 2 --rate 16000 --raw in.raw --tone 300:0.25"
                                   " --state title:1 --state match:0,1 --fade 0.75 out.crn"));
        StreamCFile stream("out.crn");
        StreamCursorInterface* cursor = stream.CreateNewCursor();
        NativeMusicFile file;
        ASSERT_TRUE(file.Parse(cursor));
        EXPECT_EQ(file.GetFormat().formatTag, std::string(encoding) == "ima" ? 17 : 1);
        EXPECT_EQ(file.GetFormat().samplingRate, 16000u);
        ASSERT_EQ(file.GetSegments().size(), 2u);
        EXPECT_EQ(file.GetSegments()[0].length, 3000);
        EXPECT_EQ(file.GetSegments()[1].length, 4000);
        EXPECT_EQ(file.GetStateIndex("title"), 0);
        EXPECT_EQ(file.GetStateIndex("match"), 1);
        // Elements are numbered across the playlists: title contributes element 0, match
        // contributes 1 and 2.
        ASSERT_EQ(file.GetElements().size(), 3u);
        EXPECT_EQ(file.GetElements()[0].segment, 1);
        EXPECT_EQ(file.GetElements()[1].playlist, 1);
        EXPECT_EQ(file.GetElements()[2].segment, 1);
        EXPECT_EQ(file.GetPlaylists()[1].playCount, -1);
        // A state has no rule towards itself; the fade applies only between different states.
        EXPECT_EQ(file.GetTransition(0, 0).rule, -1);
        ASSERT_EQ(file.GetTransition(0, 1).rule, 0);
        EXPECT_FLOAT_EQ(file.GetRules()[0].fadeOut, 0.75f);

        NativeSegmentReader* reader = NativeSegmentReader::Create(cursor, &file);
        ASSERT_NE(reader, nullptr);
        const std::vector<int16_t> raw = readSegment(*reader, 0);
        const std::vector<int16_t> tone = readSegment(*reader, 1);
        // The reader was created on this cursor, so it goes first, and the cursor goes before its
        // stream leaves scope. The samples are already copied out.
        CorvaDelete(reader);
        stream.DestroyCursor(cursor);
        Console::DestroyInstance();
        // The 0.4 is not on the command line, so the exact PCM comparison also pins the tool's
        // default for it.
        const std::vector<int16_t> expectedTone = kvwriters::sineTone(2, 16000, 300, 0.25, 0.4);
        ASSERT_EQ(raw.size(), input.size());
        ASSERT_EQ(tone.size(), expectedTone.size());
        if (std::string(encoding) == "pcm16") {
            EXPECT_EQ(raw, input);
            EXPECT_EQ(tone, expectedTone);
            continue;
        }
        double error = 0, signal = 0;
        for (std::size_t i = 0; i < input.size(); ++i) {
            error += std::pow(raw[i] - input[i], 2.0);
            signal += std::pow(input[i], 2.0);
        }
        // 25 dB means the squared error stays below about 1/316 of the signal's energy.
        EXPECT_GT(10.0 * std::log10(signal / error), 25.0); // coding noise of a smooth signal
    }
}

TEST(NativeMusicWriterToolTest, BadArgumentsWriteNothing) {
    kvtest::TempDataDir dir;
    // In order: unknown encoding, no input, tone without duration, state naming segment 1 when
    // only 0 exists, empty state name, a block whose data is not whole 4-byte words, and a missing
    // raw file.
    for (const char* options : {"--encoding mp3 --tone 1:1", "", "--tone 440", "--tone 440:1 --state a:1",
                                "--tone 440:1 --state :0", "--encoding ima --block 10 --tone 1:1", "--raw none.raw"}) {
        SCOPED_TRACE(options);
        EXPECT_FALSE(corvatest::run(TOOL + " " + options + " out.crn 2>/dev/null"));
        // The cases share one directory, so a file left by one would also fail those after it.
        EXPECT_FALSE(kvtest::fileExists("out.crn"));
    }
}
