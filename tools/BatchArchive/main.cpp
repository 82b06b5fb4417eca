// Writes a sample static batch mesh archive through the writer the tests
// use: two batches, three segments, optionally big-endian, with the
// streaming offsets, and with a materials database taken from a file.
#include "writers/BatchArchiveWriter.h"
#include "writers/FileOutput.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Applies command-line options to one in-memory sample archive, then serialises it and writes
// OUTPUT in a single step at the end, so options and OUTPUT may come in either order. Exit status
// is 0 on success or for --help, 1 when a file can't be read or written, and 2 for a bad command
// line.
const char* const USAGE =
    "usage: tool_BatchArchive [options] OUTPUT\n"
    "  writes a batch mesh archive of two batches and three segments\n"
    "  --big-endian        multi-byte values big-endian (the streaming offsets stay little-endian)\n"
    "  --streaming         add the per-segment data offsets\n"
    "  --materials FILE    store FILE as \"materials.bdae\" (a binary Collada database)\n";

int fail(const std::string& message) {
    std::fprintf(stderr, "tool_BatchArchive: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    kvwriters::SBatchArchive archive = kvwriters::sampleBatchArchive();
    std::string output;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (arg == "--big-endian") {
            archive.bigEndian = true;
        } else if (arg == "--streaming") {
            archive.streaming = true;
        } else if (arg == "--materials" && i + 1 < argc) {
            // The ++i consumes FILE, so the next pass doesn't take it for OUTPUT. A trailing
            // --materials fails the bound test, is kept out of the OUTPUT branch by its dash, and
            // ends in the usage text with status 2.
            std::ifstream in(argv[++i], std::ios::binary);
            if (!in)
                return fail(std::string("cannot read ") + argv[i]);
            archive.materials.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            archive.withMaterials = true;
        } else if (!arg.empty() && arg[0] != '-' && output.empty()) {
            // Happens once: a second plain name finds output already set and is refused below.
            output = arg;
        } else {
            std::fputs(USAGE, stderr);
            return 2;
        }
    }
    if (output.empty()) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    if (!kvwriters::writeFile(output, kvwriters::writeBatchArchive(archive)))
        return fail("cannot write " + output);
    return 0;
}
