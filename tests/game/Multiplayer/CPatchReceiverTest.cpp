// A patch file from its chunks: the sizes at the edges of a chunk and of the
// 61,440-byte limit, chunks in any order and twice, and a hole.
#include "Multiplayer/CPatchReceiver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace patchreceivertest {

using namespace mpmsg;

std::vector<quarn::u8> fileOf(int size) {
    std::vector<quarn::u8> bytes(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<quarn::u8>(i * 7 + i / 1024);
    return bytes;
}

SPatchChunk chunkOf(const std::vector<quarn::u8>& file, int number) {
    SPatchChunk chunk;
    chunk.number = static_cast<quarn::u8>(number);
    const int remaining = static_cast<int>(file.size()) - PATCH_CHUNK_SIZE * number;
    chunk.remaining = static_cast<quarn::u16>(remaining);
    std::copy_n(file.begin() + PATCH_CHUNK_SIZE * number, std::min(remaining, PATCH_CHUNK_SIZE), chunk.data);
    return chunk;
}

TEST(CPatchReceiverTest, FilesCompleteOnceEveryChunkArrived) {
    struct SCase {
        const char* what;
        int size;
        int chunks;
    };
    const SCase cases[] = {
        {"empty file", 0, 1}, {"one chunk", 1024, 1}, {"one byte more", 1025, 2}, {"largest file", 61440, 60},
    };
    enum E_ORDER { IN_ORDER, BACKWARDS, SHUFFLED_TWICE };
    for (const SCase& c : cases) {
        for (E_ORDER order : {IN_ORDER, BACKWARDS, SHUFFLED_TWICE}) {
            SCOPED_TRACE(testing::Message() << c.what << ", order " << order);
            const std::vector<quarn::u8> file = fileOf(c.size);
            std::vector<int> numbers(static_cast<size_t>(c.chunks));
            std::iota(numbers.begin(), numbers.end(), 0);
            if (order == BACKWARDS)
                std::reverse(numbers.begin(), numbers.end());
            if (order == SHUFFLED_TWICE) {
                std::vector<int> twice;
                for (size_t i = 0; i < numbers.size(); ++i) {
                    twice.push_back(numbers[(i * 7) % numbers.size()]);
                    twice.push_back(numbers[(i * 7) % numbers.size()]);
                }
                // Each index once from the stride walk when 7 and the count are coprime.
                numbers = twice;
            }
            CPatchReceiver receiver;
            int completions = 0;
            for (size_t i = 0; i < numbers.size(); ++i) {
                const CPatchReceiver::E_RESULT result = receiver.add(chunkOf(file, numbers[i]));
                if (result == CPatchReceiver::CHUNK_COMPLETE) {
                    ++completions;
                    EXPECT_EQ(file, receiver.bytes());
                    break;
                }
                EXPECT_NE(CPatchReceiver::CHUNK_REFUSED, result) << "chunk " << numbers[i];
            }
            EXPECT_EQ(1, completions);
            EXPECT_EQ(c.size == 0 ? 0 : c.chunks, receiver.chunksExpected()) << "an empty file is one message, no chunk";
        }
    }
}

TEST(CPatchReceiverTest, AFileWithAHoleNeverCompletes) {
    const std::vector<quarn::u8> file = fileOf(5000);
    CPatchReceiver receiver;
    // Chunk 2 of 0..4 never comes; the others come three times each.
    for (int round = 0; round < 3; ++round)
        for (int number : {4, 0, 3, 1})
            EXPECT_NE(CPatchReceiver::CHUNK_COMPLETE, receiver.add(chunkOf(file, number)));
    EXPECT_EQ(4, receiver.chunksReceived());
    EXPECT_EQ(CPatchReceiver::CHUNK_COMPLETE, receiver.add(chunkOf(file, 2)));
}

TEST(CPatchReceiverTest, ChunksThatDisagreeWithTheFileAreRefused) {
    const std::vector<quarn::u8> file = fileOf(3000);
    CPatchReceiver receiver;
    EXPECT_EQ(CPatchReceiver::CHUNK_STORED, receiver.add(chunkOf(file, 1)));
    // Another size, a chunk past the end, the same chunk again.
    EXPECT_EQ(CPatchReceiver::CHUNK_REFUSED, receiver.add(chunkOf(fileOf(4000), 0)));
    EXPECT_EQ(CPatchReceiver::CHUNK_REFUSED, receiver.add(chunkOf(fileOf(5000), 3)));
    EXPECT_EQ(CPatchReceiver::CHUNK_DUPLICATE, receiver.add(chunkOf(file, 1)));
    // Nothing left in a chunk that is not the first of an empty file.
    SPatchChunk nothing;
    nothing.number = 2;
    CPatchReceiver fresh;
    EXPECT_EQ(CPatchReceiver::CHUNK_REFUSED, fresh.add(nothing));
    EXPECT_FALSE(fresh.started());
}

} // namespace patchreceivertest
