// The Latin and digit maps are the byte tables the font sheets are cut for.
// The Asian tables list the code points the Asian font sheets hold, in glyph
// order; they are written here as runs (first, last, step) and expanded once,
// which keeps them readable and lets a test check them against the sheets'
// glyph counts. Japanese: ASCII without space and '#', the ideographic comma,
// full stop and ditto mark, the corner brackets, hiragana, katakana and the
// long-vowel mark, the first 653 unified ideographs, the full-width ASCII
// forms and the half-width punctuation up to the middle dot. Korean: ASCII as
// above, every Hangul syllable without a final consonant and the last 260
// syllables ending in m. Chinese: ASCII as above, six ideographic marks, the
// first 1318 unified ideographs and the full-width forms up to '?'.
#include "SCharacterMap.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace quarn;

namespace {

const u32 LATIN_SIZE = 264;
const u32 DIGITS_SIZE = 59;

struct SRun {
    u32 first, last, step;
};

const SRun ASCII_RUNS[] = {{33, 34, 1}, {36, 126, 1}};

const SRun JAPANESE_RUNS[] = {
    {0x3001, 0x3003, 1}, {0x300C, 0x300F, 1}, {0x3041, 0x3093, 1}, {0x30A1, 0x30F6, 1},
    {0x30FC, 0x30FC, 1}, {0x4E00, 0x508C, 1}, {0xFF01, 0xFF5E, 1}, {0xFF61, 0xFF65, 1},
};
const SRun KOREAN_RUNS[] = {{0xAC00, 0xD788, 28}, {0xBB44, 0xD798, 28}};
const SRun CHINESE_RUNS[] = {
    {0x3001, 0x3002, 1}, {0x300A, 0x300D, 1}, {0x4E00, 0x5325, 1}, {0xFF01, 0xFF1F, 1},
};

template <size_t N>
std::vector<u32> expand(const SRun (&runs)[N]) {
    std::vector<u32> table;
    const auto add = [&table](const SRun& run) {
        for (u32 c = run.first; c <= run.last; c += run.step)
            table.push_back(c);
    };
    for (const SRun& run : ASCII_RUNS)
        add(run);
    for (const SRun& run : runs)
        add(run);
    std::sort(table.begin(), table.end());
    return table;
}

std::vector<u8> latinBytes() {
    std::vector<u8> map(LATIN_SIZE, 0);
    for (u32 c = 32; c <= 127; ++c)
        map[c] = u8(c - 32);
    const struct {
        u32 codePoint;
        u8 glyph;
    } singles[] = {
        {140, 128}, {146, 7},   {156, 128}, {161, 132}, {169, 134}, {176, 187}, {186, 188}, {191, 133},
        {224, 144}, {225, 145}, {226, 146}, {227, 148}, {228, 147}, {229, 149}, {249, 171}, {250, 169},
        {251, 172}, {252, 170}, {253, 173}, {254, 174}, {255, 175}, {263, 189},
    };
    for (const auto& s : singles)
        map[s.codePoint] = s.glyph;
    for (u32 c = 192; c <= 223; ++c)
        map[c] = u8(96 + (c - 192));
    for (u32 c = 230; c <= 248; ++c)
        map[c] = u8(150 + (c - 230));
    return map;
}

std::vector<u8> digitBytes() {
    std::vector<u8> map(DIGITS_SIZE, 0);
    for (u32 c = '0'; c <= '9'; ++c)
        map[c] = u8(1 + (c - '0'));
    return map;
}

SCharacterMap byteMap(const std::vector<u8>& bytes) {
    return SCharacterMap{bytes.data(), u32(bytes.size()), 0, 0};
}

SCharacterMap codePointMap(const std::vector<u32>& table) {
    return SCharacterMap{0, 0, table.data(), u32(table.size())};
}

} // namespace

s32 SCharacterMap::glyphOf(u32 codePoint) const {
    if (!codePoints)
        return codePoint < byteCount ? bytes[codePoint] : 0;
    const u32* end = codePoints + codePointCount;
    const u32* found = std::lower_bound(codePoints, end, codePoint);
    return found != end && *found == codePoint ? s32(found - codePoints) : 0;
}

const SCharacterMap& SCharacterMap::latin() {
    static const std::vector<u8> bytes = latinBytes();
    static const SCharacterMap map = byteMap(bytes);
    return map;
}

const SCharacterMap& SCharacterMap::digits() {
    static const std::vector<u8> bytes = digitBytes();
    static const SCharacterMap map = byteMap(bytes);
    return map;
}

const SCharacterMap& SCharacterMap::japanese() {
    static const std::vector<u32> table = expand(JAPANESE_RUNS);
    static const SCharacterMap map = codePointMap(table);
    return map;
}

const SCharacterMap& SCharacterMap::korean() {
    static const std::vector<u32> table = expand(KOREAN_RUNS);
    static const SCharacterMap map = codePointMap(table);
    return map;
}

const SCharacterMap& SCharacterMap::chinese() {
    static const std::vector<u32> table = expand(CHINESE_RUNS);
    static const SCharacterMap map = codePointMap(table);
    return map;
}

const SCharacterMap& SCharacterMap::forFileName(const char* fileName) {
    const struct {
        const char* name;
        const SCharacterMap& (*map)();
    } byName[] = {
        {"rts_interface.bsprite", &SCharacterMap::digits},
        {"font_jp_large.bsprite", &SCharacterMap::japanese},
        {"font_jp_medium.bsprite", &SCharacterMap::japanese},
        {"font_kr_large.bsprite", &SCharacterMap::korean},
        {"font_kr_medium.bsprite", &SCharacterMap::korean},
        {"font_ch_large.bsprite", &SCharacterMap::chinese},
        {"font_ch_medium.bsprite", &SCharacterMap::chinese},
    };
    if (fileName)
        for (const auto& entry : byName)
            if (std::strcmp(fileName, entry.name) == 0)
                return entry.map();
    return latin();
}
