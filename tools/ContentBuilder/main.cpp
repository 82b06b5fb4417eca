// Writes the sample content set into a data root.
#include "content/CContentBuilder.h"

#include <cstdio>
#include <string>

namespace {

// Turns the command line into one options record and leaves all the writing to buildContent, which
// reports failure through a message string. The exit code is 0 after a build or --help, 2 when the
// arguments cannot be used and 1 when the build fails.
const char* const USAGE = "usage: tool_ContentBuilder [--font FONT.ttf] [--cjk-font FONT.ttc] OUTPUT\n"
                          "  writes the sample data root (packages, levels, catalogue) into OUTPUT\n"
                          "  --font FILE      the TrueType font of the placeholder art\n"
                          "                   (/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)\n"
                          "  --cjk-font FILE  the font of the Japanese, Korean and Chinese fonts\n"
                          "                   (/usr/share/fonts/truetype/wqy/wqy-microhei.ttc)\n";

} // namespace

int main(int argc, char** argv) {
    kvcontent::SContentOptions options;
    options.fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (a == "--font" && i + 1 < argc) {
            options.fontFile = argv[++i];
        } else if (a == "--cjk-font" && i + 1 < argc) {
            options.cjkFontFile = argv[++i];
        } else if (options.root.empty() && !a.empty() && a[0] != '-') {
            // The first bare word becomes the root. A second one, an empty argument, an unknown
            // dash option, or --font as the last word with no value after it all fall through to
            // the usage text and exit code 2.
            options.root = a;
        } else {
            std::fputs(USAGE, stderr);
            return 2;
        }
    }
    if (options.root.empty()) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    std::string error;
    if (!kvcontent::buildContent(options, error)) {
        std::fprintf(stderr, "tool_ContentBuilder: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
