/*
 * Runs the WAV writer program on a table of encodings and compares what sox and the corva decoder
 * make of each output file. The source for the raw cases comes from sox, the tool turns it into a
 * WAV, and the decoded bytes are then checked for format, length, equality and, where the source
 * is known, closeness to it. A second test feeds the tool bad arguments and expects failure with
 * no output file. Later steps read the files earlier ones wrote, so a failed command ends the test
 * at once.
 */
#include "CorvaTestTools.h"

#include "corva/DecoderCursorInterface.h"
#include "corva/DecoderMSWav.h"
#include "corva/StreamCFile.h"

#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace corva;

namespace {

// Collects the whole stream in requests of 3000 bytes until Decode returns zero or less, and hands
// the track parameters back through params. The decoder cursor reads through the stream cursor, so
// it is destroyed first.
std::vector<unsigned char> decodeWithCorva(const std::string& path, TrackParams& params) {
    StreamCFile stream(path.c_str());
    StreamCursorInterface* streamCursor = stream.CreateNewCursor();
    DecoderMSWav decoder;
    DecoderCursorInterface* cursor = decoder.CreateNewCursor(streamCursor);
    params = cursor->GetTrackParams();
    std::vector<unsigned char> out;
    std::vector<unsigned char> buffer(3000);
    for (int got; (got = cursor->Decode(buffer.data(), 3000)) > 0;)
        out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    decoder.DestroyCursor(cursor);
    stream.DestroyCursor(streamCursor);
    return out;
}

// Joins byte pairs with the low byte first: 0x34 0x12 gives 0x1234, and 0xFF 0xFF gives -1. An odd
// last byte is dropped by the division.
std::vector<short> shorts(const std::vector<unsigned char>& bytes) {
    std::vector<short> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<short>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return samples;
}

const std::string TOOL = KV_WAVWRITER_PROGRAM;

// Each encoding the tool writes, read by sox and by our decoder; raw input
// comes back unchanged and IMA ADPCM stays near its source.
TEST(WavWriterToolTest, OutputReadsTheSameInSoxAndCorva) {
    if (!corvatest::have("sox") || !corvatest::have("soxi"))
        GTEST_SKIP() << "sox comes from scripts/install-deps.sh";
    kvtest::TempDataDir dir;
    // A sweep with noise as raw input, so that IMA meets every step size.
    ASSERT_TRUE(corvatest::run("sox -n -r 11025 -c 2 -b 16 -e signed-integer -t raw in.raw "
                               "synth 0.7 sine 200-5000 synth 0.7 whitenoise amod 30 vol 0.6"));
    const std::vector<short> input = corvatest::readShorts("in.raw");
    // The raw input is interleaved stereo, so two shorts make one frame.
    const int inputFrames = static_cast<int>(input.size() / 2);
    // The expected frames are rate times seconds: 8000 * 0.5 = 4000, and 22050 * 0.25 = 5512.5 is
    // expected as 5513. The raw cases take their count from the input instead. For IMA, bits is
    // the width after decoding, hence 16.
    struct SCase {
        const char* name;
        const char* options;
        int channels;
        int bits;
        int frames;
        const char* soxEncoding; // as soxi -e names it
    } const cases[] = {
        {"pcm16_mono", "--encoding pcm16 --rate 8000 --seconds 0.5 --tone 300", 1, 16, 4000, "Signed Integer PCM"},
        {"pcm16_stereo_raw", "--encoding pcm16 --channels 2 --rate 11025 --raw in.raw", 2, 16, inputFrames,
         "Signed Integer PCM"},
        {"pcm8_stereo", "--encoding pcm8 --channels 2 --rate 22050 --seconds 0.25", 2, 8, 5513, "Unsigned Integer PCM"},
        {"ima_mono", "--encoding ima --rate 44100 --seconds 0.3 --tone 1000", 1, 16, 13230, "IMA ADPCM"},
        {"ima_stereo_raw", "--encoding ima --channels 2 --rate 11025 --raw in.raw --block 1024", 2, 16, inputFrames,
         "IMA ADPCM"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string wav = std::string(c.name) + ".wav";
        ASSERT_TRUE(corvatest::run(TOOL + " " + c.options + " " + wav));
        EXPECT_EQ(corvatest::output("soxi -c " + wav), std::to_string(c.channels));
        EXPECT_NE(corvatest::output("soxi -e " + wav).find(c.soxEncoding), std::string::npos);
        const bool adpcm = std::string(c.soxEncoding) == "IMA ADPCM";
        const int soxFrames = std::stoi(corvatest::output("soxi -s " + wav));
        // Asks sox for the same sample layout our decoder returns, unsigned for 8 bits and signed
        // for 16, so that the two results can be compared byte for byte.
        const char* raw = c.bits == 8 ? "-t raw -e unsigned-integer -b 8" : "-t raw -e signed-integer -b 16";
        ASSERT_TRUE(corvatest::run("sox " + wav + " " + raw + " sox.raw"));
        std::vector<unsigned char> soxDecoded = corvatest::readBytes("sox.raw");

        TrackParams params;
        const std::vector<unsigned char> ours = decodeWithCorva(wav, params);
        EXPECT_EQ(params.numChannels, c.channels);
        EXPECT_EQ(params.bitsPerSample, c.bits);
        EXPECT_EQ(params.numSamples, c.frames);
        // sox decodes IMA's padded last block whole; the fact chunk ends it.
        if (!adpcm) {
            EXPECT_EQ(soxFrames, c.frames);
        } else {
            EXPECT_GE(soxFrames, c.frames);
            // Cuts off only what sox has beyond our end. If sox returned less, the sizes still
            // differ and the comparison below fails.
            soxDecoded.resize(std::min(soxDecoded.size(), ours.size()));
        }
        // For pcm8_stereo this is 5513 * 2 * 8 / 8 = 11026 bytes. It also guarantees that decoded
        // has as many samples as input in the loop further down.
        ASSERT_EQ(ours.size(), static_cast<std::size_t>(c.frames * c.channels * c.bits / 8));
        EXPECT_TRUE(ours == soxDecoded);

        // Only the raw cases have a source to compare with; the others end here.
        if (std::string(c.options).find("--raw") == std::string::npos)
            continue;
        const std::vector<short> decoded = shorts(ours);
        if (!adpcm) {
            EXPECT_TRUE(decoded == input);
            continue;
        }
        double error = 0, signal = 0;
        for (std::size_t i = 0; i < input.size(); ++i) {
            error += std::pow(decoded[i] - input[i], 2.0);
            signal += std::pow(input[i], 2.0);
        }
        // Signal over coding noise in dB; sox's own encoder reaches 20 on this input.
        EXPECT_GT(10.0 * std::log10(signal / error), 17.0);
    }
}

TEST(WavWriterToolTest, BadArgumentsWriteNothing) {
    kvtest::TempDataDir dir;
    for (const char* options : {"--encoding mp3", "--channels 3", "--raw missing.raw", "--encoding ima --block 10",
                                "--rate", ""}) {
        SCOPED_TRACE(options);
        // The empty case also leaves out the output name, so the tool runs with no arguments. With
        // "--rate" the output name lands where the rate's value belongs.
        EXPECT_FALSE(corvatest::run(TOOL + " " + options + (*options ? " out.wav" : "")));
        EXPECT_FALSE(kvtest::fileExists("out.wav"));
    }
}

} // namespace
