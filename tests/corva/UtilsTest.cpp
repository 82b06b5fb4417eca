/*
 * Checks reading a whole file into an allocated block and picking a decoder type from a file name.
 * For the read, a fake file system is put into the singleton slot, and the file it opens reports a
 * smaller size than it delivers. The other read test uses real files that are missing, empty or
 * longer than one chunk. On success the caller owns the returned block and frees it with
 * CorvaFree.
 */
#include "corva/CorvaUtils.h"
#include "corva/DecoderInterface.h"
#include "corva/FileSystemStdio.h"

#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace corva;

namespace {

// A file that measures `claimed` bytes but delivers `actual`: a file that
// grows between the measure and the read, or a host file system that lies.
class GrowingFile : public FileInterface {
public:
    GrowingFile(int claimed, int actual) : FileInterface(this), m_claimed(claimed), m_actual(actual) {}
    // The byte count is cut to what is left and then turned into whole items, as fread reports
    // them. An item size of 0 leaves through the early return, before the division.
    int Read(void* buffer, int size, int count) override {
        const int left = m_actual - m_position;
        int bytes = size * count < left ? size * count : left;
        if (bytes <= 0)
            return 0;
        std::memset(buffer, 0x5A, static_cast<std::size_t>(bytes));
        m_position += bytes;
        return bytes / size;
    }
    // The end is taken from the claimed size, so seeking there and asking Tell gives 10, while
    // Read goes on delivering up to 200000 bytes.
    int Seek(int offset, CorvaFileSeekOrigin origin) override {
        m_position = origin == CFSO_END ? m_claimed + offset : offset;
        return 0;
    }
    int Tell() override { return m_position; }
    void* GetFilePtr() override { return nullptr; } // nothing for the close entry

private:
    int m_claimed;
    int m_actual;
    int m_position = 0;
};

class GrowingFileSystem : public FileSystemStdio {
public:
    // Path and mode are ignored, so the name passed to the read need not exist on disk.
    FileInterface* OpenFile(const char*, CorvaFileAccessMode) override { return CorvaNew<GrowingFile>(10, 200000); }
};

} // namespace

TEST(CorvaUtilsTest, WholeFileReadStopsAtTheMeasuredSize) {
    FileSystemInterface::DestroyInstance();
    // The singleton slot takes our file system for this test.
    struct SSwap {
        // Clearing the slot in the destructor also covers a failed ASSERT, which returns from the
        // test early; later tests then don't meet the fake.
        SSwap() { FileSystemInterface::DestroyInstance(); }
        ~SSwap() { FileSystemInterface::DestroyInstance(); }
    } swap;
    FileSystemInterface* fs = CorvaNew<GrowingFileSystem>();
    ASSERT_NE(fs, nullptr);
    // Deriving from the interface gives access to its static instance pointer. The struct is never
    // instantiated.
    struct SAccess : FileSystemInterface {
        static void set(FileSystemInterface* instance) { m_instance = instance; }
    };
    SAccess::set(fs);
    unsigned char* block = nullptr;
    int size = 0;
    testing::internal::CaptureStdout();
    // The file would supply far more than 10 bytes, so the read has to stop at the measured size
    // and succeed with a message on standard output, not fail or overrun the block.
    ASSERT_TRUE(CorvaUtils::ReadWholeFile("grows.wav", block, size));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(size, 10);
    EXPECT_EQ(block[9], 0x5A);
    EXPECT_NE(out.find("Read more data from file then size"), std::string::npos);
    CorvaFree(block);
}

TEST(CorvaUtilsTest, WholeFileReadOfMissingAndEmptyFiles) {
    kvtest::TempDataDir dir;
    ASSERT_TRUE(kvtest::writeFile("empty.wav", std::string()));
    ASSERT_TRUE(kvtest::writeFile("some.wav", std::string(70000, 'w')));
    unsigned char* block = nullptr;
    int size = 0;
    EXPECT_FALSE(CorvaUtils::ReadWholeFile("missing.wav", block, size));
    EXPECT_FALSE(CorvaUtils::ReadWholeFile("empty.wav", block, size));
    // Neither failed read may leave a block behind, or the next successful read would overwrite
    // the pointer and lose it.
    EXPECT_EQ(block, nullptr);
    ASSERT_TRUE(CorvaUtils::ReadWholeFile("some.wav", block, size)); // more than one 64 KiB chunk
    EXPECT_EQ(size, 70000);
    EXPECT_EQ(block[69999], 'w');
    CorvaFree(block);
}

// The text after the last dot must match in full, whatever its case: "wave" is not shortened to
// "wav", and a closing dot leaves nothing to match. A result of -1 means no decoder type.
TEST(CorvaUtilsTest, ExtensionDetectionTable) {
    struct SCase {
        const char* path;
        int type;
    } const cases[] = {
        {"a/b/music.ogg", EDT_OGG_VORBIS},
        {"SFX.WAV", EDT_WAV},       // upper case matches
        {"theme.Crn", EDT_NATIVE_MUSIC},
        {"x.mpc", EDT_MPC},
        {"song.mp3", -1},           // not a type of ours, and never mistaken for one
        {"odd.w4v", -1},
        {"archive.tar.wav", EDT_WAV}, // the last dot counts
        {"noextension", -1},
        {"trailing.", -1},
        {"long.wave", -1},
        {nullptr, -1},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(CorvaUtils::DecoderTypeFromExtension(c.path), c.type) << (c.path ? c.path : "null");
}
