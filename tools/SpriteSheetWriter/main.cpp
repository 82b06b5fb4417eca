// Makes sample sprite sheets: an image cut into a grid of equal cells, one
// image module and one frame per cell, and one animation that shows the
// frames in turn, through the writer the tests use. A grid the format
// cannot hold (a cell past the 16-bit coordinates, too many cells) is
// refused with its reason and exit status 1; nothing is written.
#include "writers/SpriteSheet.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Arguments are parsed into SOptions, whose grid makeGridSheet turns into a sheet; that sheet must
// also pass checkSheetFits before writeSpriteSheet makes its bytes. The output is opened only
// after both steps return ESS_OK, so a refusal leaves an existing file untouched. Bad arguments
// end with status 2 and the usage text on stderr.
const char* const USAGE =
    "usage: tool_SpriteSheetWriter [options] OUTPUT.bsprite\n"
    "  --columns N     cells across the image (1)\n"
    "  --rows N        cells down the image (1)\n"
    "  --cell WxH      size of a cell in texels (32x32)\n"
    "  --ticks N       ticks each frame of the animation shows (1, 0 holds)\n";

struct SOptions {
    kvwriters::SGridSheet grid;
    std::string output;
};

// Returns false so that parse can report and give up in one statement; main ignores the result and
// picks its own exit status.
bool fail(const std::string& message) {
    std::fprintf(stderr, "tool_SpriteSheetWriter: %s\n", message.c_str());
    return false;
}

// The whole text must be a number: end == text catches an empty string, *end catches a tail as in
// "12px". An overflowing number is clamped by strtol and then fails the range. value is
// overwritten even on failure.
bool number(const char* text, long low, long high, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= low && value <= high;
}

bool parse(int argc, char** argv, SOptions& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option given last, without its value, matches no branch below and is reported as
        // unknown.
        const bool hasValue = i + 1 < argc;
        if (a == "--help") {
            std::fputs(USAGE, stdout);
            std::exit(0);
        } else if (a == "--columns" && hasValue) {
            if (!number(argv[++i], 1, 255, o.grid.columns))
                return fail("--columns takes 1 to 255");
        } else if (a == "--rows" && hasValue) {
            if (!number(argv[++i], 1, 255, o.grid.rows))
                return fail("--rows takes 1 to 255");
        } else if (a == "--cell" && hasValue) {
            const std::string v = argv[++i];
            // Splits at the first x: "16x24" gives 16 and 24, while "16x24x2" fails because "24x2"
            // has a tail.
            const size_t x = v.find('x');
            if (x == std::string::npos || !number(v.substr(0, x).c_str(), 1, 4096, o.grid.cellWidth) ||
                !number(v.substr(x + 1).c_str(), 1, 4096, o.grid.cellHeight))
                return fail("--cell takes WxH, each 1 to 4096");
        } else if (a == "--ticks" && hasValue) {
            if (!number(argv[++i], 0, 255, o.grid.ticks))
                return fail("--ticks takes 0 to 255");
        } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            return fail("unknown option " + a);
        } else if (o.output.empty()) {
            o.output = a;
        } else {
            return fail("more than one output file");
        }
    }
    if (o.output.empty())
        return fail("no output file");
    return true;
}

} // namespace

int main(int argc, char** argv) {
    SOptions o;
    if (!parse(argc, argv, o)) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    kvwriters::SSpriteSheet sheet;
    kvwriters::E_SHEET_STATUS status = kvwriters::makeGridSheet(o.grid, sheet);
    // Runs only on a sheet that was built, so the first failure's reason is the one reported.
    if (status == kvwriters::ESS_OK)
        status = kvwriters::checkSheetFits(sheet);
    if (status != kvwriters::ESS_OK) {
        fail("refused " + o.output + ": " + kvwriters::sheetStatusName(status));
        return 1;
    }
    const std::vector<unsigned char> bytes = kvwriters::writeSpriteSheet(sheet);
    FILE* file = std::fopen(o.output.c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        if (file)
            std::fclose(file);
        fail("cannot write " + o.output);
        return 1;
    }
    // Buffered bytes may reach the disk only here, so a full disk can show up as late as this.
    if (std::fclose(file) != 0) {
        fail("cannot write " + o.output);
        return 1;
    }
    return 0;
}
