// Makes ".crn" interactive-music files from tones or raw PCM through the
// writer the tests use: segments, and states each playing its own playlist
// of segments in order, looping, with one rule for every change of state.
#include "writers/NativeMusicWriter.h"
#include "writers/PcmSource.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Builds one interactive-music file in two stages. parse turns the arguments into an SOptions,
// numbering the segments in the order their --tone and --raw options appear, and checks every
// state against that numbering. write then feeds the segments to a NativeMusicWriter in the same
// order, adds the looping states with one shared change rule and saves the file last. Helpers
// report a problem through fail, and main maps a parse error to status 2 and a write error to 1.
const char* const USAGE =
    "usage: tool_NativeMusicWriter [options] OUTPUT.crn\n"
    "  --encoding pcm16|ima   sample encoding (pcm16)\n"
    "  --channels 1|2         (1)\n"
    "  --rate HZ              frames per second (22050)\n"
    "  --block BYTES          IMA ADPCM block size (256 per channel)\n"
    "  --tone HZ:SECONDS      a segment holding a sine (the second channel a fifth above)\n"
    "  --raw FILE             a segment of interleaved signed 16-bit little-endian PCM\n"
    "  --amplitude A          the tones' peak, 0 to 1 (0.4)\n"
    "  --state NAME:S,S,...   a state looping over these segments in order\n"
    "                         (default: one state \"main\" over every segment)\n"
    "  --fade SECONDS         cross-fade of every change of state, at the exit cue (0.5)\n";

// The defaults here are the ones the usage text names. Tones and raw files sit in separate lists,
// and order ties them back into one numbering. The numbers in a state are positions in order, not
// in tones or raws.
struct SOptions {
    std::string encoding = "pcm16";
    long channels = 1;
    long rate = 22050;
    // Zero means no --block was given. write then picks 256 bytes per channel, which it can do
    // only once the channel count is final.
    long block = 0;
    double amplitude = 0.4;
    double fade = 0.5;
    std::vector<std::pair<double, double>> tones; // in segment order, with raws
    std::vector<std::string> raws;
    // The complement makes even raw file 0 negative (~0 is -1), so the sign tells the lists apart.
    // A tone, a raw file and another tone give 0, -1, 1.
    std::vector<int> order; // per segment: index into tones (>= 0) or ~index into raws
    std::vector<std::pair<std::string, std::vector<int>>> states;
    std::string output;
};

// Returns false so that a caller can report and give up in one statement, "return fail(...)".
bool fail(const std::string& message) {
    std::fprintf(stderr, "tool_NativeMusicWriter: %s\n", message.c_str());
    return false;
}

// Accepts a text only when strtod consumes all of it and the result lies within the bounds. "nan"
// is refused as well, since it fails both comparisons. The value is overwritten even on failure,
// so callers read it only after true.
bool number(const std::string& text, double low, double high, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && value >= low && value <= high;
}

bool parseState(const std::string& value, SOptions& o) {
    const std::size_t colon = value.find(':');
    // The name has to be shorter than STATE_NAME_BYTES, and the colon's position is its length.
    // The message spells the limit out as a number, so it must be changed together with the
    // constant.
    if (colon == std::string::npos || colon == 0 || colon >= kvwriters::NativeMusicWriter::STATE_NAME_BYTES)
        return fail("a state is NAME:S,S,... with a name of 1 to 27 characters");
    std::vector<int> segments;
    std::stringstream list(value.substr(colon + 1));
    // For "main:0,2" the items are "0" and "2". An empty item in the middle, as in "0,,2", is
    // refused by number, and "main:" yields no item and is caught by the empty check below.
    for (std::string item; std::getline(list, item, ',');) {
        double v = 0;
        if (!number(item, 0, 65535, v))
            return fail("bad segment index in --state " + value);
        segments.push_back(static_cast<int>(v));
    }
    if (segments.empty())
        return fail("a state needs at least one segment");
    // The indices are not compared with the segments yet, because --state may come before the
    // --tone or --raw options it refers to. parse does that at its end.
    o.states.emplace_back(value.substr(0, colon), segments);
    return true;
}

bool parse(int argc, char** argv, SOptions& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--", 0) != 0) {
            if (!o.output.empty())
                return fail("one output file only");
            o.output = arg;
            continue;
        }
        // Every option here takes a value, so this one test serves the whole chain. An option
        // whose number is out of range matches no branch and ends in the last else with an unknown
        // one.
        if (i + 1 >= argc)
            return fail(arg + " needs a value");
        const std::string value = argv[++i];
        double v = 0;
        if (arg == "--encoding") {
            o.encoding = value;
            if (o.encoding != "pcm16" && o.encoding != "ima")
                return fail("unknown encoding " + o.encoding);
        } else if (arg == "--channels" && number(value, 1, 2, v)) {
            o.channels = std::lround(v);
        } else if (arg == "--rate" && number(value, 1000, 192000, v)) {
            o.rate = std::lround(v);
        } else if (arg == "--block" && number(value, 8, 32768, v)) {
            o.block = std::lround(v);
        } else if (arg == "--amplitude" && number(value, 0, 1, v)) {
            o.amplitude = v;
        } else if (arg == "--fade" && number(value, 0, 60, v)) {
            o.fade = v;
        } else if (arg == "--tone") {
            const std::size_t colon = value.find(':');
            double hz = 0, seconds = 0;
            if (colon == std::string::npos || !number(value.substr(0, colon), 0, 96000, hz) ||
                !number(value.substr(colon + 1), 0.001, 3600, seconds))
                return fail("a tone is HZ:SECONDS");
            // The index is taken before the tone is added, so it is the position the tone is about
            // to get. The raw branch does the same with the complement.
            o.order.push_back(static_cast<int>(o.tones.size()));
            o.tones.emplace_back(hz, seconds);
        } else if (arg == "--raw") {
            o.order.push_back(~static_cast<int>(o.raws.size()));
            o.raws.push_back(value);
        } else if (arg == "--state") {
            if (!parseState(value, o))
                return false;
        } else {
            return fail("bad option or value: " + arg + " " + value);
        }
    }
    if (o.output.empty())
        return fail("no output file");
    if (o.order.empty())
        return fail("no segment (--tone or --raw)");
    // Runs after the whole command line has been read, when the number of segments is final. With
    // two segments, a state may name 0 and 1, and 2 is refused.
    for (const auto& state : o.states)
        for (int s : state.second)
            if (static_cast<std::size_t>(s) >= o.order.size())
                return fail("state " + state.first + " names a segment that does not exist");
    return true;
}

bool readRaw(const SOptions& o, const std::string& path, std::vector<int16_t>& samples) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return fail("cannot open " + path);
    // The result is kept so that the file is closed on success and failure alike. A file with less
    // than one whole frame reads well but leaves samples empty, which is refused separately.
    const bool read = kvwriters::readRawPcm(in, static_cast<int>(o.channels), samples);
    std::fclose(in);
    if (!read)
        return fail("cannot read " + path);
    if (samples.empty())
        return fail(path + " holds no whole frame");
    return true;
}

// Takes the options by mutable reference because it adds the default state to them. The format is
// set before any segment is handed over.
bool write(SOptions& o) {
    kvwriters::NativeMusicWriter writer;
    const uint16_t channels = static_cast<uint16_t>(o.channels);
    if (o.encoding == "pcm16")
        writer.formatPcm(channels, static_cast<uint32_t>(o.rate));
    else
        writer.formatImaAdpcm(channels, static_cast<uint32_t>(o.rate),
                              static_cast<uint16_t>(o.block ? o.block : 256 * o.channels));
    for (int source : o.order) {
        std::vector<int16_t> samples;
        if (source >= 0)
            samples = kvwriters::sineTone(static_cast<int>(o.channels), static_cast<int>(o.rate),
                                          o.tones[static_cast<std::size_t>(source)].first,
                                          o.tones[static_cast<std::size_t>(source)].second, o.amplitude);
        else if (!readRaw(o, o.raws[static_cast<std::size_t>(~source)], samples))
            return false;
        if (samples.empty())
            return fail("a segment holds no frame");
        // A negative return means the writer refused the segment. The message blames the IMA block
        // size, which --block lets the user choose within wide bounds.
        if (writer.segment(samples) < 0)
            return fail("an IMA ADPCM block holds a 4-byte header and 4-byte words per channel");
    }
    // Without --state, three segments give one state "main" that plays 0, 1, 2 and loops.
    if (o.states.empty()) {
        std::vector<int> all;
        for (std::size_t s = 0; s < o.order.size(); ++s)
            all.push_back(static_cast<int>(s));
        o.states.emplace_back("main", all);
    }
    kvwriters::NativeMusicWriter::SRule change;
    change.sync = 6; // at the exit cue of the segment playing
    change.fadeIn = static_cast<float>(o.fade);
    change.fadeInEnd = static_cast<float>(o.fade);
    change.fadeOut = static_cast<float>(o.fade);
    std::vector<kvwriters::NativeMusicWriter::SLoopingState> states;
    for (const auto& state : o.states)
        states.push_back({state.first, state.second});
    if (!writer.loopingStates(states, change))
        return fail("a state names a segment that does not exist");
    // The output path is first used here, so a bad segment or state leaves an existing file of
    // that name untouched.
    if (!writer.writeTo(o.output))
        return fail("cannot write " + o.output);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Help is recognised only as the sole argument. Anywhere else --help goes through parse, which
    // expects a value after it and then rejects it.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    SOptions options;
    if (!parse(argc, argv, options)) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    return write(options) ? 0 : 1;
}
