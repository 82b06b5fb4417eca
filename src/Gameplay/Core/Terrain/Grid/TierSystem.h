#pragma once

#include <cstdint>

// A four-level bit tree over a 256 x 256 square of cells: each bit of a
// level stands for a 4 x 4 block of the level below. The fog keeps one per
// layer listing the tiles whose record still changes (a parent bit is set
// while any bit below it is); the minimap keeps two whose parent bits are set
// only while all 16 bits below are, so a whole block draws from one bit.
class TierSystem {
public:
    enum {
        SIDE = 256,
        LEVEL1_WORDS = 16,
        LEVEL2_WORDS = 256,
        LEVEL3_WORDS = 4096,
        WORD_COUNT = 1 + LEVEL1_WORDS + LEVEL2_WORDS + LEVEL3_WORDS,
        // The saved image: every word, little-endian, root first.
        BYTE_COUNT = WORD_COUNT * 2
    };

    TierSystem() { Clear(); }

    void Clear();
    void Fill();

    // Dirty-tree form: sets the cell's bit at every level.
    void Mark(int x, int y);
    // Minimap form: sets the cell's bit and every parent whose 16 bits are
    // now all set.
    void SetFull(int x, int y);
    // Clears the cell's bit at every level.
    void ClearCell(int x, int y);
    bool IsSet(int x, int y) const;

    uint16_t Root() const { return m_words[0]; }
    uint16_t Level1(int q) const { return m_words[1 + q]; }
    uint16_t Level2(int q, int s) const { return m_words[1 + LEVEL1_WORDS + q * 16 + s]; }
    uint16_t Level3(int q, int s, int v) const {
        return m_words[1 + LEVEL1_WORDS + LEVEL2_WORDS + (q * 16 + s) * 16 + v];
    }

    // Visits every cell whose level-3 bit is set, depth first, and clears
    // the bits of the cells for which settle(x, y) returns true, then every
    // parent whose word became 0.
    template <class F>
    void Drain(F settle);

    uint8_t GetByte(int index) const;
    void SetByte(int index, uint8_t value);

private:
    static int level1Index(int q) { return 1 + q; }
    static int level2Index(int q, int s) { return 1 + LEVEL1_WORDS + q * 16 + s; }
    static int level3Index(int q, int s, int v) { return 1 + LEVEL1_WORDS + LEVEL2_WORDS + (q * 16 + s) * 16 + v; }
    struct SPath {
        int q, s, v, b;
    };
    static SPath pathOf(int x, int y);

    uint16_t m_words[WORD_COUNT];
};

template <class F>
void TierSystem::Drain(F settle) {
    for (int q = 0; q < 16; ++q) {
        if (!(m_words[0] & (1u << q)))
            continue;
        uint16_t& l1 = m_words[level1Index(q)];
        for (int s = 0; s < 16; ++s) {
            if (!(l1 & (1u << s)))
                continue;
            uint16_t& l2 = m_words[level2Index(q, s)];
            for (int v = 0; v < 16; ++v) {
                if (!(l2 & (1u << v)))
                    continue;
                uint16_t& l3 = m_words[level3Index(q, s, v)];
                for (int b = 0; b < 16; ++b) {
                    if (!(l3 & (1u << b)))
                        continue;
                    const int x = ((q & 3) << 6) | ((s & 3) << 4) | ((v & 3) << 2) | (b & 3);
                    const int y = ((q >> 2) << 6) | ((s >> 2) << 4) | ((v >> 2) << 2) | (b >> 2);
                    if (settle(x, y))
                        l3 = uint16_t(l3 & ~(1u << b));
                }
                if (l3 == 0)
                    l2 = uint16_t(l2 & ~(1u << v));
            }
            if (l2 == 0)
                l1 = uint16_t(l1 & ~(1u << s));
        }
        if (l1 == 0)
            m_words[0] = uint16_t(m_words[0] & ~(1u << q));
    }
}
