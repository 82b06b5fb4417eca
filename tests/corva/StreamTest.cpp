/*
 * Checks path splitting, a bounded view onto an open file, and the two stream kinds, one reading
 * from disk and one from a memory block. A stream has a size and hands out cursors, and each
 * cursor keeps its own read position, so the tests do their reading through cursors and give them
 * back to the stream that made them. Ramp data, where a byte's value tells its offset, shows where
 * a read really began. The last tests deal with who frees a memory block passed to a stream.
 */
#include "corva/FileLimited.h"
#include "corva/FileSystemInterface.h"
#include "corva/StreamCFile.h"
#include "corva/StreamMemoryBuffer.h"

#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace corva;

namespace {

// Each byte holds its own index modulo 256, so byte 255 is 255 and byte 256 is 0 again.
// Expectations that equate value and offset hold only below offset 256.
std::vector<unsigned char> byteRamp(int size) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i);
    return bytes;
}

TEST(FileSystemTest, GetDirectoryTable) {
    struct SCase {
        const char* path;
        int capacity;
        int result;
        const char* expected; // null: destination left alone
    } const cases[] = {
        {"abcde/f.wav", 6, -1, nullptr},  // the last '/' is the sixth character
        {"abcde/f.wav", 7, 0, "abcde/"},
        {"plain.wav", 7, -1, ""},
        {"a/b/c.ogg", 16, 0, "a/b/"},
    };
    for (const SCase& c : cases) {
        char destination[16];
        // The marker text separates a call that leaves the destination alone from one that empties
        // it: a path without a slash also returns -1 but writes an empty string.
        std::strcpy(destination, "untouched");
        EXPECT_EQ(FileSystemInterface::GetDirectory(destination, c.capacity, c.path), c.result) << c.path;
        EXPECT_STREQ(destination, c.expected ? c.expected : "untouched") << c.path;
    }
    EXPECT_EQ(FileSystemInterface::GetDirectory(nullptr, 4, "a/"), -1);
}

TEST(FileSystemTest, WindowSeekAndReadTable) {
    kvtest::TempDataDir dir;
    ASSERT_TRUE(kvtest::writeFile("window.bin", byteRamp(300)));
    FileSystemInterface* fs = FileSystemInterface::GetInstance();
    FileInterface* plain = fs->OpenFile("window.bin", CFAM_RB);
    ASSERT_NE(plain, nullptr);
    // The window covers file bytes 50 to 149, and its positions count from 50, so position 20 is
    // file byte 70.
    FileLimited window(plain->GetFilePtr(), 50, 100);

    // The rows share one window and run in order: the seek by 5 from the current position gives 25
    // only because the row before it left 20. A refused seek still moves the position, to 100 when
    // it aims past the end and to -1 when it aims before the start.
    struct SCase {
        int offset;
        CorvaFileSeekOrigin origin;
        int result;
        int position;
    } const seeks[] = {
        {0, CFSO_END, 0, 100},    {1, CFSO_END, -1, 100},    {-101, CFSO_END, -1, -1},
        {-100, CFSO_END, 0, 0},   {20, CFSO_START, 0, 20},   {5, CFSO_CURRENT, 0, 25},
        {101, CFSO_START, -1, 100}, {-1, CFSO_START, -1, -1}, {100, CFSO_START, 0, 100},
    };
    for (const SCase& c : seeks) {
        EXPECT_EQ(window.Seek(c.offset, c.origin), c.result) << c.offset << "/" << c.origin;
        EXPECT_EQ(window.Tell(), c.position) << c.offset << "/" << c.origin;
    }
    EXPECT_EQ(window.Seek(0, static_cast<CorvaFileSeekOrigin>(7)), -1);

    ASSERT_EQ(window.Seek(20, CFSO_START), 0);
    unsigned char buffer[120] = {};
    // The request is 3 items of 40 bytes, but only 100 - 20 = 80 bytes remain, so the result
    // counts the 2 whole items. The buffer holds the full 120 bytes all the same.
    EXPECT_EQ(window.Read(buffer, 40, 3), 2); // 80 of the 80 bytes left
    EXPECT_EQ(buffer[0], 70);
    EXPECT_EQ(buffer[79], 149);
    EXPECT_EQ(window.Tell(), 100);
    EXPECT_EQ(window.Read(buffer, 1, 1), 0);
    EXPECT_EQ(window.Write(buffer, 1, 1), 0);
    // The window works on the handle taken from this file, so the close has to follow the last
    // window call.
    fs->CloseFile(plain);
}

TEST(StreamTest, EndOfStreamForFileAndMemoryAtTheSize) {
    kvtest::TempDataDir dir;
    const std::vector<unsigned char> bytes = byteRamp(10);
    ASSERT_TRUE(kvtest::writeFile("ten.bin", bytes));
    StreamCFile file("ten.bin");
    EXPECT_EQ(file.Size(), 10);
    // With both flags false the stream neither copies nor frees the block. The vector must
    // therefore outlive the stream, which its earlier declaration ensures.
    StreamMemoryBufferParams params{const_cast<unsigned char*>(bytes.data()), 10, false, false};
    StreamMemoryBuffer memory(&params);

    // Both kinds go through the same expectations by way of the base interface, so a change in end
    // handling has to be made in both.
    for (StreamInterface* stream : {static_cast<StreamInterface*>(&file), static_cast<StreamInterface*>(&memory)}) {
        SCOPED_TRACE(stream->GetType());
        StreamCursorInterface* cursor = stream->CreateNewCursor();
        ASSERT_NE(cursor, nullptr);
        EXPECT_TRUE(cursor->IsSeekable());
        unsigned char buffer[16] = {};
        EXPECT_EQ(cursor->Read(buffer, 9), 9);
        EXPECT_FALSE(cursor->EndOfStream()); // the last byte is still to come
        // Nine of ten bytes are gone, so a request for 16 is cut to the one that is left.
        EXPECT_EQ(cursor->Read(buffer, 16), 1);
        EXPECT_EQ(buffer[0], 9);
        EXPECT_TRUE(cursor->EndOfStream());
        // Seeking from the end counts as stdio does: offset 0 is the end.
        EXPECT_EQ(cursor->Seek(0, 2), 0);
        EXPECT_EQ(cursor->Tell(), 10);
        EXPECT_TRUE(cursor->EndOfStream());
        // One before the end is position 9, so the next read yields a single byte of value 9.
        EXPECT_EQ(cursor->Seek(-1, 2), 0);
        EXPECT_EQ(cursor->Read(buffer, 4), 1);
        EXPECT_EQ(buffer[0], 9);
        EXPECT_EQ(cursor->Seek(1, 2), -1);
        // Seek(10, 0) lands on the end, Seek(11, 0) fails.
        EXPECT_EQ(cursor->Seek(10, 0), 0);
        EXPECT_EQ(cursor->Read(buffer, 4), 0);
        EXPECT_EQ(cursor->Seek(11, 0), -1);
        stream->DestroyCursor(cursor);
    }
}

TEST(StreamTest, CursorsAreIndependent) {
    const std::vector<unsigned char> bytes = byteRamp(64);
    StreamMemoryBufferParams params{const_cast<unsigned char*>(bytes.data()), 64, true, false};
    StreamMemoryBuffer memory(&params);
    EXPECT_NE(memory.GetData(), bytes.data()); // copied
    StreamCursorInterface* a = memory.CreateNewCursor();
    StreamCursorInterface* b = memory.CreateNewCursor();
    unsigned char buffer[8];
    a->Read(buffer, 8);
    EXPECT_EQ(b->Tell(), 0);
    unsigned char* ref = nullptr;
    EXPECT_TRUE(b->AllowBufferReference());
    // ReadRef points the caller into the stream's own block instead of filling a buffer. The
    // request for 100 is cut to the 64 bytes present, and the position moves on as in a normal
    // read, so the next call returns 0.
    EXPECT_EQ(b->ReadRef(ref, 100), 64);
    EXPECT_EQ(ref, memory.GetData());
    EXPECT_EQ(b->ReadRef(ref, 1), 0);
    // Cursors go back before the local stream is destroyed at the end of the test.
    memory.DestroyCursor(a);
    memory.DestroyCursor(b);
}

TEST(StreamTest, EmptyOrMissingFileGivesNoCursor) {
    kvtest::TempDataDir dir;
    ASSERT_TRUE(kvtest::writeFile("empty.bin", std::vector<unsigned char>()));
    StreamCFile empty("empty.bin");
    EXPECT_EQ(empty.Size(), 0);
    EXPECT_EQ(empty.CreateNewCursor(), nullptr);
    StreamCFile missing("missing.bin");
    EXPECT_EQ(missing.CreateNewCursor(), nullptr);
    // A stream built without parameters can still be constructed; the lack of data shows only when
    // a cursor is asked for.
    StreamMemoryBuffer none(nullptr);
    EXPECT_EQ(none.CreateNewCursor(), nullptr);
}

TEST(StreamTest, AdoptedBlockIsFreedByTheStream) {
    void* block = CorvaAlloc(32);
    // The last flag hands the block over, so the test must not free it too. It comes from
    // CorvaAlloc to match the way the stream releases it.
    StreamMemoryBufferParams params{block, 32, false, true};
    StreamInterface* stream = StreamMemoryBufferFactory(&params);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Size(), 32);
    CorvaDelete(stream); // the leak checker sees the block go
}

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer's run time (its header is not installed with the compiler here).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();

// A stream told to adopt a block owns it even when it has nothing to play.
TEST(StreamTest, AdoptedEmptyBlockIsFreed) {
    // One mebibyte is large enough to stand out: the check allows 524288 bytes of unrelated
    // growth, while a block still held would add 1048576.
    enum { BLOCK = 1 << 20 };
    const std::size_t before = __sanitizer_get_current_allocated_bytes();
    {
        // The inner scope ends the stream's life before the second measurement is taken.
        void* block = CorvaAlloc(BLOCK);
        ASSERT_NE(block, nullptr);
        StreamMemoryBufferParams params{block, 0, false, true};
        StreamMemoryBuffer stream(&params);
        EXPECT_EQ(stream.CreateNewCursor(), nullptr);
    }
    const std::size_t after = __sanitizer_get_current_allocated_bytes();
    EXPECT_LT(after, before + BLOCK / 2) << "the adopted block outlived its stream";
}
#endif

} // namespace
