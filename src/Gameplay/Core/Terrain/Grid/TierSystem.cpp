/*
 * Keeps a 256 x 256 bit grid and three coarser summary levels in one flat array of 16-bit words.
 * Each cell operation splits the coordinates into four 4-bit digits, which pick one word and one
 * bit per level. Mark and SetFull give parent bits different meanings, so a tree has to be filled
 * with just one of them.
 */
#include "Gameplay/Core/Terrain/Grid/TierSystem.h"

#include "quarn/core/quarnAssert.h"

#include <algorithm>

// Each digit takes two bits of y and two of x, coarsest first. Cell (70, 5) gives q 1, s 0, v 5, b
// 6.
TierSystem::SPath TierSystem::pathOf(int x, int y) {
    QUARN_ASSERT(x >= 0 && x < SIDE && y >= 0 && y < SIDE);
    return SPath{(y >> 6) * 4 + (x >> 6), ((y >> 4) & 3) * 4 + ((x >> 4) & 3), ((y >> 2) & 3) * 4 + ((x >> 2) & 3),
                 (y & 3) * 4 + (x & 3)};
}

void TierSystem::Clear() { std::fill(m_words, m_words + WORD_COUNT, uint16_t(0)); }

void TierSystem::Fill() { std::fill(m_words, m_words + WORD_COUNT, uint16_t(0xFFFF)); }

void TierSystem::Mark(int x, int y) {
    const SPath p = pathOf(x, y);
    m_words[0] = uint16_t(m_words[0] | (1u << p.q));
    m_words[level1Index(p.q)] = uint16_t(m_words[level1Index(p.q)] | (1u << p.s));
    m_words[level2Index(p.q, p.s)] = uint16_t(m_words[level2Index(p.q, p.s)] | (1u << p.v));
    m_words[level3Index(p.q, p.s, p.v)] = uint16_t(m_words[level3Index(p.q, p.s, p.v)] | (1u << p.b));
}

// Climbs only while the word just changed is full; a word with a gap cannot complete its parent.
void TierSystem::SetFull(int x, int y) {
    const SPath p = pathOf(x, y);
    uint16_t& l3 = m_words[level3Index(p.q, p.s, p.v)];
    l3 = uint16_t(l3 | (1u << p.b));
    if (l3 != 0xFFFF)
        return;
    uint16_t& l2 = m_words[level2Index(p.q, p.s)];
    l2 = uint16_t(l2 | (1u << p.v));
    if (l2 != 0xFFFF)
        return;
    uint16_t& l1 = m_words[level1Index(p.q)];
    l1 = uint16_t(l1 | (1u << p.s));
    if (l1 != 0xFFFF)
        return;
    m_words[0] = uint16_t(m_words[0] | (1u << p.q));
}

// Parents are cleared even if sibling cells stay set. That is right for SetFull trees; in a Mark
// tree it would hide those siblings from Drain.
void TierSystem::ClearCell(int x, int y) {
    const SPath p = pathOf(x, y);
    m_words[0] = uint16_t(m_words[0] & ~(1u << p.q));
    m_words[level1Index(p.q)] = uint16_t(m_words[level1Index(p.q)] & ~(1u << p.s));
    m_words[level2Index(p.q, p.s)] = uint16_t(m_words[level2Index(p.q, p.s)] & ~(1u << p.v));
    m_words[level3Index(p.q, p.s, p.v)] = uint16_t(m_words[level3Index(p.q, p.s, p.v)] & ~(1u << p.b));
}

bool TierSystem::IsSet(int x, int y) const {
    const SPath p = pathOf(x, y);
    return (m_words[level3Index(p.q, p.s, p.v)] >> p.b) & 1u;
}

// An even index reads the low byte, an odd one the high byte: index 3 is the high half of word 1.
uint8_t TierSystem::GetByte(int index) const {
    QUARN_ASSERT(index >= 0 && index < BYTE_COUNT);
    return uint8_t(m_words[index >> 1] >> ((index & 1) * 8));
}

void TierSystem::SetByte(int index, uint8_t value) {
    QUARN_ASSERT(index >= 0 && index < BYTE_COUNT);
    uint16_t& word = m_words[index >> 1];
    word = (index & 1) ? uint16_t((word & 0x00FF) | (value << 8)) : uint16_t((word & 0xFF00) | value);
}
