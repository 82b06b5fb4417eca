// Makes WAVE sample data: a sine tone or raw PCM, written as 8- or 16-bit
// PCM or IMA ADPCM, mono or stereo, through the writer the tests use.
#include "writers/ImaAdpcmEncoder.h"
#include "writers/PcmSource.h"
#include "writers/WavWriter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Both sources, sineTone and the raw input, fill one vector of interleaved 16-bit samples, and
// only write turns it into the chosen encoding. Options are therefore checked first by parse, then
// samples are made or read, then encoded. Exit status 2 stands for bad arguments, 1 for input that
// cannot be read or output that cannot be made.
const char* const USAGE =
    "usage: tool_WavWriter [options] OUTPUT.wav\n"
    "  --encoding pcm8|pcm16|ima  sample encoding (pcm16)\n"
    "  --channels 1|2             (1)\n"
    "  --rate HZ                  frames per second (22050)\n"
    "  --tone HZ                  a sine of this frequency, the second channel a fifth above (440)\n"
    "  --seconds S                the tone's length (1)\n"
    "  --amplitude A              the tone's peak, 0 to 1 (0.5)\n"
    "  --raw FILE                 interleaved signed 16-bit little-endian PCM instead of a tone (- for stdin)\n"
    "  --block BYTES              IMA ADPCM block size (256 per channel)\n";

struct SOptions {
    std::string encoding = "pcm16";
    long channels = 1;
    long rate = 22050;
    double tone = 440;
    double seconds = 1;
    double amplitude = 0.5;
    std::string raw;
    // 0 means not given, which --block itself cannot produce as its minimum is 8; write then takes
    // 256 bytes per channel, so 512 for stereo.
    long block = 0;
    std::string output;
};

bool fail(const std::string& message) {
    std::fprintf(stderr, "tool_WavWriter: %s\n", message.c_str());
    return false;
}

// Accepts fractions and exponents, but no trailing text. NaN fails both comparisons and infinity
// exceeds high, so neither gets through. value is set even on failure, which is why parse passes a
// scratch variable and copies it only on success.
bool number(const char* text, double low, double high, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && value >= low && value <= high;
}

bool parse(int argc, char** argv, SOptions& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // With start position 0, rfind can match only at the beginning, so this is a prefix test.
        if (arg.rfind("--", 0) != 0) {
            if (!o.output.empty())
                return fail("one output file only");
            o.output = arg;
            continue;
        }
        // Each option here takes a value, so one check serves them all, before the name is looked
        // at.
        if (i + 1 >= argc)
            return fail(arg + " needs a value");
        const char* value = argv[++i];
        double v = 0;
        if (arg == "--encoding") {
            o.encoding = value;
            if (o.encoding != "pcm8" && o.encoding != "pcm16" && o.encoding != "ima")
                return fail("unknown encoding " + o.encoding);
        } else if (arg == "--raw") {
            o.raw = value;
        } else if (arg == "--channels" && number(value, 1, 2, v)) {
            // The range is checked before rounding; as both limits are whole numbers, the rounded
            // value stays inside them.
            o.channels = std::lround(v);
        } else if (arg == "--rate" && number(value, 1000, 192000, v)) {
            o.rate = std::lround(v);
        } else if (arg == "--tone" && number(value, 0, 96000, v)) {
            o.tone = v;
        } else if (arg == "--seconds" && number(value, 0, 3600, v)) {
            o.seconds = v;
        } else if (arg == "--amplitude" && number(value, 0, 1, v)) {
            o.amplitude = v;
        } else if (arg == "--block" && number(value, 8, 32768, v)) {
            o.block = std::lround(v);
        } else {
            // A known option whose number is out of range also lands here, since its branch needs
            // both the name and the value to match.
            return fail("bad option or value: " + arg + " " + value);
        }
    }
    if (o.output.empty())
        return fail("no output file");
    return true;
}

std::vector<int16_t> tone(const SOptions& o) {
    return kvwriters::sineTone(static_cast<int>(o.channels), static_cast<int>(o.rate), o.tone, o.seconds, o.amplitude);
}

bool readRaw(const SOptions& o, std::vector<int16_t>& samples) {
    FILE* in = o.raw == "-" ? stdin : std::fopen(o.raw.c_str(), "rb");
    if (!in)
        return fail("cannot open " + o.raw);
    // The result is kept so that the file is closed on both outcomes; stdin was not opened here
    // and is left open.
    const bool read = kvwriters::readRawPcm(in, static_cast<int>(o.channels), samples);
    if (in != stdin)
        std::fclose(in);
    if (!read)
        return fail("cannot read " + o.raw);
    return true;
}

bool write(const SOptions& o, const std::vector<int16_t>& samples) {
    // The narrowing casts lose nothing, given the ranges parse enforces: at most 2 channels, and a
    // block of at most 32768. A rate can reach 192000 and needs 32 bits.
    const uint16_t channels = static_cast<uint16_t>(o.channels);
    const uint32_t rate = static_cast<uint32_t>(o.rate);
    kvwriters::WavWriter writer;
    if (o.encoding == "pcm16") {
        writer.format16(channels, rate).data16(samples);
    } else if (o.encoding == "pcm8") {
        std::vector<unsigned char> bytes(samples.size());
        // Keeps the high byte and shifts it up: -32768 becomes 0, 0 becomes 128, 32767 becomes
        // 255.
        for (std::size_t i = 0; i < samples.size(); ++i)
            bytes[i] = static_cast<unsigned char>((samples[i] >> 8) + 128); // 8-bit WAVE is unsigned
        // At one byte per sample a frame has as many bytes as channels, so channels is passed
        // twice.
        writer.format(1, channels, rate, channels, 8).data(bytes);
    } else {
        const uint16_t block = static_cast<uint16_t>(o.block ? o.block : 256 * o.channels);
        kvwriters::ImaAdpcmEncoder encoder(channels, block);
        // parse checks only the block's range. Its fit to the channel count has to wait until
        // here, because --channels may follow --block.
        if (!encoder.valid())
            return fail("an IMA ADPCM block holds a 4-byte header and 4-byte words per channel");
        const std::vector<unsigned char> blocks = encoder.encode(samples);
        // The fact chunk counts frames, not samples: 44100 interleaved stereo samples are 22050
        // frames.
        writer.formatImaAdpcm(channels, rate, block, static_cast<uint16_t>(encoder.framesPerBlock()))
            .fact(static_cast<uint32_t>(samples.size() / channels))
            .data(blocks);
    }
    if (!writer.writeTo(o.output))
        return fail("cannot write " + o.output);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Handled before parse, which would ask for a value after --help.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    SOptions options;
    if (!parse(argc, argv, options)) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    // A raw file name takes precedence over the tone settings, which then go unused; --channels
    // and --rate still describe the raw data.
    std::vector<int16_t> samples;
    if (options.raw.empty())
        samples = tone(options);
    else if (!readRaw(options, samples))
        return 1;
    return write(options, samples) ? 0 : 1;
}
