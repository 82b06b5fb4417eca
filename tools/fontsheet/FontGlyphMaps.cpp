#include "fontsheet/FontGlyphMaps.h"

#include <algorithm>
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

// The Asian tables as runs of code points (first, last, step), glyphs
// numbered in code-point order: the code points the game's Asian fonts are
// read with. Each starts with ASCII without the space and '#'.
struct SCodeRun {
    int32_t first, last, step;
};

const SCodeRun JAPANESE_RUNS[] = {
    {33, 34, 1},         {36, 126, 1},        {0x3001, 0x3003, 1}, {0x300C, 0x300F, 1}, {0x3041, 0x3093, 1},
    {0x30A1, 0x30F6, 1}, {0x30FC, 0x30FC, 1}, {0x4E00, 0x508C, 1}, {0xFF01, 0xFF5E, 1}, {0xFF61, 0xFF65, 1},
};
// Hangul syllables without a final consonant, then the last 260 ending in m.
const SCodeRun KOREAN_RUNS[] = {{33, 34, 1}, {36, 126, 1}, {0xAC00, 0xD788, 28}, {0xBB44, 0xD798, 28}};
const SCodeRun CHINESE_RUNS[] = {
    {33, 34, 1}, {36, 126, 1}, {0x3001, 0x3002, 1}, {0x300A, 0x300D, 1}, {0x4E00, 0x5325, 1}, {0xFF01, 0xFF1F, 1},
};

struct SMapRow {
    const char* name;
    const SGlyphRun* runs;
    size_t runCount;
    const SCodeRun* codeRuns;
    size_t codeRunCount;
};

#define KV_RUNS(table) table, sizeof(table) / sizeof(table[0])
const SMapRow MAPS[] = {
    {"latin", KV_RUNS(LATIN_RUNS), nullptr, 0},       // EFM_LATIN
    {"digits", KV_RUNS(DIGIT_RUNS), nullptr, 0},      // EFM_DIGITS
    {"japanese", nullptr, 0, KV_RUNS(JAPANESE_RUNS)}, // EFM_JAPANESE
    {"korean", nullptr, 0, KV_RUNS(KOREAN_RUNS)},     // EFM_KOREAN
    {"chinese", nullptr, 0, KV_RUNS(CHINESE_RUNS)},   // EFM_CHINESE
};
#undef KV_RUNS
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
    for (size_t r = 0; r < row.codeRunCount; ++r)
        for (int32_t c = row.codeRuns[r].first; c <= row.codeRuns[r].last; c += row.codeRuns[r].step)
            glyphs.push_back(c);
    // Runs may interleave (the Korean ones do): the table is in code-point order.
    std::sort(glyphs.begin(), glyphs.end());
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
