// Rows copied into the arena keep their bytes while later rows fill and
// overflow its blocks, including rows longer than a block; places taken
// between them are aligned and overlap nothing.
#include "Gameplay/Core/Database/CByteArena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(ByteArenaTest, RowsKeepTheirBytesAcrossBlocks) {
    // Lengths that end blocks exactly, leave rests too small for the next
    // row, and exceed a block (16384 bytes) while a shared block has room.
    const size_t lengths[] = {0, 1, 16383, 1, 2, 16384, 100, 40000, 16000, 500, 16385, 3};
    CByteArena arena;
    std::vector<std::vector<uint8_t>> expected;
    std::vector<CTableRow<uint8_t>> rows;
    for (size_t n : lengths) {
        std::vector<uint8_t> bytes(n);
        for (size_t i = 0; i < n; ++i)
            bytes[i] = uint8_t(i * 7 + expected.size());
        rows.push_back(arena.Copy(bytes.data(), n));
        expected.push_back(bytes);
    }
    for (size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        EXPECT_EQ(expected[r], std::vector<uint8_t>(rows[r].begin(), rows[r].end()));
    }
    arena.Clear();
    const uint8_t one = 9;
    const CTableRow<uint8_t> again = arena.Copy(&one, 1);
    ASSERT_EQ(1u, again.size());
    EXPECT_EQ(9, again[0]);
}

TEST(ByteArenaTest, PlacesAreAlignedAndKeepTheirBytesBesideRows) {
    // Odd rows between the places leave the free rest misaligned; a place
    // that only fits unpadded, and one longer than a block, are among them.
    struct SCase {
        size_t rowBefore, bytes, alignment;
    };
    const SCase cases[] = {{1, 12, 4},  {3, 16, 8},    {5, 24, 16},      {0, 1, 1},
                           {7, 8, 8},   {16370, 8, 8}, {1, 20000, 16},  {2, 6, 2}};
    CByteArena arena;
    std::vector<std::pair<uint8_t*, size_t>> taken;
    for (size_t c = 0; c < sizeof(cases) / sizeof(cases[0]); ++c) {
        SCOPED_TRACE("case " + std::to_string(c));
        const std::vector<uint8_t> row(cases[c].rowBefore, uint8_t(0xA0 + c));
        const CTableRow<uint8_t> copied = arena.Copy(row.data(), row.size());
        uint8_t* place = static_cast<uint8_t*>(arena.Take(cases[c].bytes, cases[c].alignment));
        ASSERT_NE(nullptr, place);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(place) % cases[c].alignment);
        std::memset(place, int(c + 1), cases[c].bytes);
        taken.emplace_back(place, cases[c].bytes);
        EXPECT_EQ(row, std::vector<uint8_t>(copied.begin(), copied.end()));
    }
    for (size_t c = 0; c < taken.size(); ++c)
        EXPECT_EQ(std::vector<uint8_t>(taken[c].second, uint8_t(c + 1)),
                  std::vector<uint8_t>(taken[c].first, taken[c].first + taken[c].second))
            << "case " << c;
    EXPECT_EQ(nullptr, arena.Take(0, 8));
}

} // namespace
