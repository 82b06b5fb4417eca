#include "fontsheet/FontGlyphMaps.h"

#include <cstring>

namespace kvwriters {

namespace {

struct SGlyphRun {
    int32_t firstGlyph;
    int32_t firstCodePoint;
    int32_t count;
};

// Glyph numbers of the Latin map, as runs. Where the map sends two code
// points to one glyph, the glyph shows the first: 39 (not 146) for the
// apostrophe, and for glyph 128 the Windows-1252 letter the map's 140 and
// 156 stand for, since those two are control codes in Unicode.
const SGlyphRun LATIN_RUNS[] = {
    {0, 32, 95},     // space to '~' (127 is no character)
    {96, 192, 32},   // capital A grave to sharp s
    {128, 0x152, 1}, // capital ligature OE
    {132, 161, 1},   // inverted exclamation mark
    {133, 191, 1},   // inverted question mark
    {134, 169, 1},   // copyright sign
    {144, 224, 3},   // a grave, acute, circumflex
    {147, 228, 1},   // a diaeresis
    {148, 227, 1},   // a tilde
    {149, 229, 1},   // a ring
    {150, 230, 19},  // ae to o stroke
    {169, 250, 1},   // u acute
    {170, 252, 1},   // u diaeresis
    {171, 249, 1},   // u grave
    {172, 251, 1},   // u circumflex
    {173, 253, 3},   // y acute, thorn, y diaeresis
    {187, 176, 1},   // degree sign
    {188, 186, 1},   // masculine ordinal
    {189, 263, 1},   // c acute
    // The currency glyphs the fonts draw by fixed number.
    {204, 163, 1},   // pound
    {205, 165, 1},   // yen
    {207, 322, 1},   // l stroke
    {208, 3647, 1},  // baht
    {209, 8353, 1},  // colon sign
    {210, 8356, 1},  // lira
    {211, 8358, 1},  // naira
    {213, 8361, 3},  // won, new shekel, dong
    {216, 8364, 1},  // euro
    {217, 8366, 1},  // tugrik
    {218, 8369, 2},  // peso, guarani
    {220, 8372, 1},  // hryvnia
};

// The digits map: glyph 0 the space, glyphs 1 to 10 the digits.
const SGlyphRun DIGIT_RUNS[] = {
    {0, 32, 1},
    {1, '0', 10},
};

struct SMapRow {
    const char* name;
    const SGlyphRun* runs;
    size_t runCount;
};

const SMapRow MAPS[] = {
    {"latin", LATIN_RUNS, sizeof(LATIN_RUNS) / sizeof(LATIN_RUNS[0])},   // EFM_LATIN
    {"digits", DIGIT_RUNS, sizeof(DIGIT_RUNS) / sizeof(DIGIT_RUNS[0])}, // EFM_DIGITS
};
static_assert(sizeof(MAPS) / sizeof(MAPS[0]) == EFM_COUNT, "one row per font map");

} // namespace

const char* fontMapName(E_FONT_MAP map) { return map < EFM_COUNT ? MAPS[map].name : "unknown"; }

bool fontMapFromName(const char* name, E_FONT_MAP& map) {
    for (int i = 0; i < EFM_COUNT; ++i) {
        if (std::strcmp(name, MAPS[i].name) == 0) {
            map = E_FONT_MAP(i);
            return true;
        }
    }
    return false;
}

std::vector<int32_t> fontGlyphCodePoints(E_FONT_MAP map) {
    std::vector<int32_t> glyphs;
    if (map >= EFM_COUNT)
        return glyphs;
    const SMapRow& row = MAPS[map];
    for (size_t r = 0; r < row.runCount; ++r) {
        const SGlyphRun& run = row.runs[r];
        if (glyphs.size() < size_t(run.firstGlyph + run.count))
            glyphs.resize(size_t(run.firstGlyph + run.count), -1);
        for (int32_t i = 0; i < run.count; ++i)
            glyphs[size_t(run.firstGlyph + i)] = run.firstCodePoint + i;
    }
    return glyphs;
}

} // namespace kvwriters
