// Writes a button layout file "interface.dat" through the writer the tests
// and the content builder use.
#include "writers/FileOutput.h"
#include "writers/InterfaceFileWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Starts from the default button places of a screen size, replaces those named on the command line
// and writes the result to one file. The arguments are walked twice, so --screen and --campaign
// count wherever they stand and cannot undo a place given before them. Bad arguments return 2, a
// failed write 1.
const char* const USAGE =
    "usage: tool_InterfaceLayout [options] FILE\n"
    "  --screen W,H        the defaults of a screen size (1024,600)\n"
    "  --campaign          with the objectives button's place (20 bytes, else 16)\n"
    "  --skip X,Y          the skip button's place\n"
    "  --menu X,Y          the menu button's place\n"
    "  --follow X,Y        the follow button's place\n"
    "  --objectives X,Y    the objectives button's place (with --campaign)\n"
    "  --version N         the layout version written (11)\n";

// Reads "X,Y" with nothing after it: for "1024,600" the first strtol must stop at the comma and
// the second at the end of the text. The outputs may already be changed when it returns false, so
// callers must not use them then.
bool parsePair(const char* text, int& a, int& b) {
    char* end = nullptr;
    a = int(std::strtol(text, &end, 10));
    if (end == text || *end != ',')
        return false;
    const char* second = end + 1;
    b = int(std::strtol(second, &end, 10));
    return end != second && *end == 0;
}

// Parses into ints first, so that values outside the 16-bit range are refused instead of wrapping;
// point changes only on success.
bool parsePoint(const char* text, int16_t (&point)[2]) {
    int x = 0, y = 0;
    if (!parsePair(text, x, y) || x < -32768 || x > 32767 || y < -32768 || y > 32767)
        return false;
    point[0] = int16_t(x);
    point[1] = int16_t(y);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int width = 1024, height = 600;
    bool campaign = false;
    const char* file = nullptr;
    // The defaults depend on the screen and the game kind: read those first.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--screen") && i + 1 < argc) {
            // On failure argv[i] is already the value, not the option, so the message shows the
            // text that was refused.
            if (!parsePair(argv[++i], width, height) || width <= 0 || height <= 0) {
                std::fprintf(stderr, "tool_InterfaceLayout: bad screen size %s\n%s", argv[i], USAGE);
                return 2;
            }
        } else if (!std::strcmp(argv[i], "--campaign")) {
            campaign = true;
        }
    }
    kvwriters::SInterfaceLayout layout = kvwriters::DefaultInterfaceLayout(width, height, campaign);
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        bool ok = true;
        if (option == "--screen" && hasValue) {
            // The first pass has used the size; its value is stepped over here so that it is not
            // taken for the file name.
            ++i;
        } else if (option == "--campaign") {
        } else if (option == "--skip" && hasValue) {
            ok = parsePoint(argv[++i], layout.skip);
        } else if (option == "--menu" && hasValue) {
            ok = parsePoint(argv[++i], layout.menu);
        } else if (option == "--follow" && hasValue) {
            ok = parsePoint(argv[++i], layout.follow);
        } else if (option == "--objectives" && hasValue) {
            ok = parsePoint(argv[++i], layout.objectives);
        } else if (option == "--version" && hasValue) {
            layout.version = int32_t(std::strtol(argv[++i], nullptr, 10));
        } else if (option[0] != '-' && !file) {
            file = argv[i];
        } else {
            // Reached by unknown options, by a second file name, and by an option such as --skip
            // standing last without its value.
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "tool_InterfaceLayout: bad argument %s\n%s", argv[i], USAGE);
            return 2;
        }
    }
    if (!file) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    if (!kvwriters::writeFile(file, kvwriters::WriteInterfaceLayout(layout))) {
        std::fprintf(stderr, "tool_InterfaceLayout: cannot write %s\n", file);
        return 1;
    }
    return 0;
}
