// Makes bitmap fonts: a TrueType font rasterised through FreeType into a
// sprite sheet and its texture, with the glyphs of one of the game's maps
// (Latin, digits, or an Asian font's table), through the generator the tests
// use.
#include "fontsheet/CFontSheetGenerator.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Parses the command line into SOptions, then opens the font, generates the sheet of the chosen
// map and writes it, each step running only if the one before returned EFS_OK. A bad command line
// ends with the usage and exit code 2, a failed step with its status name and exit code 1. Code
// points the font lacks are listed on stderr but do not fail the run.
const char* const USAGE =
    "usage: tool_FontSheetWriter [options] FONT.ttf OUTPUT\n"
    "  writes OUTPUT.bsprite and its texture OUTPUT.tga\n"
    "  --size PIXELS    the em height in pixels, 4 to 160 (16)\n"
    "  --map latin|digits|japanese|korean|chinese  the glyph set (latin)\n"
    "  --colour RRGGBB  the ink's colour in the texture, hexadecimal (FFFFFF)\n";

struct SOptions {
    // Kept as long, the type strtol returns, so that the range check sees the whole value; main
    // narrows it to int only after parse has accepted it.
    long size = 16;
    kvwriters::E_FONT_MAP map = kvwriters::EFM_LATIN;
    unsigned long colour = 0xFFFFFF;
    std::string font;
    std::string output;
};

// The constant false lets parse print a message and give up in one return statement; main calls it
// for the message alone.
bool fail(const std::string& message) {
    std::fprintf(stderr, "tool_FontSheetWriter: %s\n", message.c_str());
    return false;
}

bool parse(int argc, char** argv, SOptions& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--help") {
            std::fputs(USAGE, stdout);
            std::exit(0);
        } else if (a == "--size" && hasValue) {
            char* end = nullptr;
            const char* value = argv[++i];
            o.size = std::strtol(value, &end, 10);
            // The first test catches a value with no digits, the second trailing text as in
            // "16px". A number too big for long comes back as the type's limit, so the range test
            // refuses it too.
            if (end == value || *end != '\0' || o.size < kvwriters::CFontSheetGenerator::MIN_PIXEL_SIZE ||
                o.size > kvwriters::CFontSheetGenerator::MAX_PIXEL_SIZE)
                return fail("--size takes 4 to 160");
        } else if (a == "--map" && hasValue) {
            if (!kvwriters::fontMapFromName(argv[++i], o.map))
                return fail("--map takes latin, digits, japanese, korean or chinese");
        } else if (a == "--colour" && hasValue) {
            const std::string value = argv[++i];
            // Checked by hand because strtoul would also take a sign, leading spaces or a 0x
            // prefix: "0x12AB" has six characters but fails on the x. Six digits also keep the
            // value within 0xFFFFFF.
            if (value.size() != 6 || value.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                return fail("--colour takes six hexadecimal digits, RRGGBB");
            o.colour = std::strtoul(value.c_str(), nullptr, 16);
        } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            // An option that stands last without its value also ends here, since the branches
            // above require one.
            return fail("unknown option " + a);
        } else if (o.font.empty()) {
            o.font = a;
        } else if (o.output.empty()) {
            o.output = a;
        } else {
            return fail("more than one output");
        }
    }
    // The output is filled only once the font is, so this one test covers both names.
    if (o.output.empty())
        return fail("a font file and an output name are needed");
    const std::string suffix = ".bsprite";
    // "menu.bsprite" is cut to "menu", because the extension is added to the base name later. A
    // name that is nothing but the suffix is left whole, so the result is never empty.
    if (o.output.size() > suffix.size() && o.output.compare(o.output.size() - suffix.size(), suffix.size(), suffix) == 0)
        o.output.resize(o.output.size() - suffix.size());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    using kvwriters::CFontSheetGenerator;
    SOptions o;
    if (!parse(argc, argv, o)) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    CFontSheetGenerator generator;
    kvwriters::SFontSheet font;
    kvwriters::E_FONT_SHEET_STATUS status = generator.Open(o.font, int(o.size));
    if (status == kvwriters::EFS_OK)
        status = generator.Generate(o.map, font);
    if (status == kvwriters::EFS_OK)
        status = CFontSheetGenerator::Write(font, o.output, uint32_t(o.colour));
    if (status != kvwriters::EFS_OK) {
        fail(o.font + ": " + CFontSheetGenerator::GetStatusName(status));
        return 1;
    }
    for (int32_t codePoint : font.missing)
        std::fprintf(stderr, "tool_FontSheetWriter: %s has no glyph for U+%04X; it is left empty\n", o.font.c_str(),
                     unsigned(codePoint));
    std::printf("%s.bsprite: %zu glyphs, %u x %u texels\n", o.output.c_str(), font.sheet.fmodules.size(),
                unsigned(font.imageWidth), unsigned(font.imageHeight));
    return 0;
}
