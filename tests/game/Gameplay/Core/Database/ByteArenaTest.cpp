// Rows copied into the arena keep their bytes while later rows fill and
// overflow its blocks, including rows longer than a block.
#include "Gameplay/Core/Database/CByteArena.h"

#include <gtest/gtest.h>

#include <cstdint>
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

} // namespace
