/*
 * Exercises the read files over memory, over a window of another file and over disk, plus the
 * growing memory write file. Files are reference counted by hand: what a factory, new or clone
 * returns is ended with drop, and the tests drop originals before their clones to show who keeps
 * the bytes alive. Async reads report through recordAsync into an SAsyncResult, inspected right
 * after the call because the callback has already run by then. The disk tests use relative paths,
 * so they depend on the working directory, and one of them also changes the global m_gAppPath and
 * puts it back.
 */
#include "CLimitReadFile.h"
#include "CMemoryReadFile.h"
#include "quarn/io/CMemoryWriteFile.h"
#include "CReadFile.h"

#include "quarn/io/CFileSystem.h"
#include "quarn/io/dataRoots.h"
#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include <unistd.h>

using namespace quarn;
using namespace quarn::io;

namespace {

// The byte at each offset is the digit of that offset, so an expected string shows where a read
// began. Callers pass length 10, which leaves the terminating NUL outside the file.
const char kDigits[] = "0123456789";

// The starting values of -1 match no result the tests expect, so a callback that never ran cannot
// pass for a success (0) or a failure (1).
struct SAsyncResult {
    int bytes = -1;
    int failed = -1;
    IReadFile* file = 0;
    int calls = 0;
};

// The user pointer must be the SAsyncResult given to readAsync. Results overwrite the last ones
// while calls accumulates, which lets a test prove that a refused read made no callback.
void recordAsync(int bytes, int failed, IReadFile* file, void* user) {
    SAsyncResult* result = static_cast<SAsyncResult*>(user);
    result->bytes = bytes;
    result->failed = failed;
    result->file = file;
    ++result->calls;
}

// Reads from the current position and moves it. The string shrinks to what was really read, and a
// negative result counts as 0, so asking for more than is left is fine.
std::string readAll(IReadFile* file, unsigned int count) {
    std::string out(count, '\0');
    out.resize(static_cast<size_t>(std::max(0, file->read(&out[0], count))));
    return out;
}

} // namespace

TEST(MemoryReadFile, ReadsAndSeeksWithinItsBlock) {
    IReadFile* file = createMemoryReadFile(kDigits, 10, "digits", false);
    char buffer[8];
    // Position 8 of 10 leaves two bytes, so the request for five returns 2 and the next one 0.
    ASSERT_TRUE(file->seek(8));
    EXPECT_EQ(2, file->read(buffer, 5));
    EXPECT_EQ(0, std::memcmp(buffer, "89", 2));
    EXPECT_EQ(0, file->read(buffer, 5));
    // The end itself (10) is a valid position, one past it is not, and a refused seek leaves the
    // position where it was.
    EXPECT_TRUE(file->seek(10, false));
    EXPECT_FALSE(file->seek(11, false));
    EXPECT_EQ(10, file->getPos());
    ASSERT_TRUE(file->seek(0));
    EXPECT_FALSE(file->seek(-1, true));
    EXPECT_EQ(0, file->getPos());
    EXPECT_TRUE(file->isAllInMemory());
    long position = -1;
    // The file reads the caller's block in place, without a copy, so that block has to outlive it.
    EXPECT_EQ(static_cast<const void*>(kDigits), file->getBuffer(&position));
    EXPECT_EQ(0, position);
    EXPECT_STREQ("digits", file->getFullPath());
    file->drop();
}

TEST(MemoryReadFile, ClonesShareAnOwnedBlockUntilTheLastIsDropped) {
    // Passing true as the last argument hands this block to the file, so the test never frees it.
    u8* block = static_cast<u8*>(::operator new(10));
    std::memcpy(block, kDigits, 10);
    IReadFile* file = createMemoryReadFile(block, 10, "owned", true);
    file->seek(4);
    IReadFile* kept = file->clone(true);
    IReadFile* fresh = file->clone(false);
    file->drop();
    EXPECT_EQ(4, kept->getPos());
    EXPECT_EQ(0, fresh->getPos());
    EXPECT_EQ("456", readAll(kept, 3));
    kept->drop();
    // Still readable: ASan would report a use after free otherwise.
    EXPECT_EQ("0123456789", readAll(fresh, 20));
    fresh->drop();
}

TEST(MemoryReadFile, ReadAsyncReadsAtOnceAndReportsTheEnd) {
    IReadFile* file = createMemoryReadFile(kDigits, 10, "digits", false);
    char buffer[4];
    SAsyncResult result;
    // The long argument is the offset to read from: 8 leaves two of the four bytes asked for, and
    // a short read still counts as success. The later call without an offset goes on from 10, gets
    // nothing and reports failed as 1, though readAsync itself returns true.
    EXPECT_TRUE(file->readAsync(buffer, 4, 8L, recordAsync, &result));
    EXPECT_EQ(2, result.bytes);
    EXPECT_EQ(0, result.failed);
    EXPECT_EQ(file, result.file);
    EXPECT_TRUE(file->readAsync(buffer, 4, recordAsync, &result));
    EXPECT_EQ(0, result.bytes);
    EXPECT_EQ(1, result.failed);
    file->drop();
}

TEST(MemoryWriteFile, GrowsByDoublingAndFillsGapsWithZeros) {
    CMemoryWriteFile* file = new CMemoryWriteFile(0);
    // No buffer exists before the first write.
    EXPECT_EQ(nullptr, file->getBuffer());
    EXPECT_EQ(0u, file->getBufferSize());
    file->write("abc", 3);
    EXPECT_EQ(3u, file->getBufferSize());
    // Three bytes were needed and twice that was reserved, so the next write of one byte fits
    // without growing.
    EXPECT_EQ(6u, file->getCapacity());
    file->write("d", 1);

    // Relative seek past the end makes the byte at the new position exist.
    EXPECT_TRUE(file->seek(6, true));
    // Four bytes written plus 6 gives position 10, and making that byte exist takes a size of 11.
    // Going back 20 from there stops at 0 instead of failing.
    EXPECT_EQ(10, file->getPos());
    EXPECT_EQ(11u, file->getBufferSize());
    EXPECT_EQ(0, file->getBuffer()[10]);
    EXPECT_TRUE(file->seek(-20, true));
    EXPECT_EQ(0, file->getPos());

    // Absolute seeks move too; writing inside the content overwrites it.
    EXPECT_TRUE(file->seek(1, false));
    file->write("XY", 2);
    // Only offsets 1 and 2 of "abcd" were replaced; the two zeros after it belong to the gap the
    // relative seek filled.
    EXPECT_EQ(0, std::memcmp(file->getBuffer(), "aXYd\0\0", 6));
    EXPECT_TRUE(file->seek(14, false));
    file->write("z", 1);
    EXPECT_EQ(15u, file->getBufferSize());
    EXPECT_EQ('z', file->getBuffer()[14]);
    file->drop();
}

TEST(LimitReadFile, ReadsOnlyItsWindow) {
    const std::string content(200, 'x');
    std::string bytes = content;
    // The window's 50 bytes are capital letters, starting with 'W' (100 % 26 is 22), and all
    // around them is lower-case 'x', so a read that strays over either edge shows up.
    for (int i = 100; i < 150; ++i)
        bytes[i] = static_cast<char>('A' + i % 26);
    IReadFile* base = createMemoryReadFile(bytes.data(), 200, "base", false);
    // A window begins at the position its base has when it is created, here 100, so this seek must
    // come first.
    base->seek(100);
    IReadFile* window = createLimitReadFile("w", base, 50);
    EXPECT_EQ(0, window->getPos());
    EXPECT_EQ(50, window->getSize());
    EXPECT_STREQ("base/w", window->getFullPath());
    EXPECT_EQ(bytes.substr(100, 50), readAll(window, 80));
    EXPECT_EQ(0, window->read(const_cast<char*>(content.data()), 1));

    // Absolute seeks stay inside; relative ones are clamped at both ends.
    EXPECT_TRUE(window->seek(50, false));
    EXPECT_FALSE(window->seek(51, false));
    EXPECT_FALSE(window->seek(-1, false));
    EXPECT_TRUE(window->seek(-500, true));
    EXPECT_EQ(0, window->getPos());
    EXPECT_TRUE(window->seek(500, true));
    EXPECT_EQ(50, window->getPos());
    window->drop();

    IReadFile* empty = createLimitReadFile("empty", base, 0);
    char c;
    EXPECT_EQ(0, empty->getSize());
    EXPECT_EQ(0, empty->read(&c, 1));
    empty->drop();
    base->drop();
}

TEST(LimitReadFile, WindowsSharingOneFileStayIndependent) {
    IReadFile* base = createMemoryReadFile(kDigits, 10, "base", false);
    IReadFile* first = new CLimitReadFile(base, 5, "a", 0, false);
    // Moving the base after the first window was made sets the start of the second and must leave
    // the first at 0.
    base->seek(5);
    IReadFile* second = new CLimitReadFile(base, 5, "b", 0, false);
    std::string a, b;
    // The alternating reads need base offsets 0, 5, 1, 6 and so on. A window that trusted the
    // base's current position would pick up its neighbour's bytes.
    for (int i = 0; i < 5; ++i) {
        a += readAll(first, 1);
        b += readAll(second, 1);
    }
    EXPECT_EQ("01234", a);
    EXPECT_EQ("56789", b);

    // Clones copy the window, keep its position on request, and outlive it.
    second->seek(2);
    // Position 2 in the window is base offset 7, hence "789" from this clone and all of "56789"
    // from the fresh one.
    IReadFile* kept = second->clone(true);
    IReadFile* fresh = second->clone(false);
    second->drop();
    first->drop();
    base->drop();
    EXPECT_EQ("789", readAll(kept, 9));
    EXPECT_EQ("56789", readAll(fresh, 9));
    kept->drop();
    fresh->drop();
}

TEST(LimitReadFile, ReadAsyncAdvancesByWhatWasRead) {
    // The window runs past the end of a 10-byte file: only 4 bytes exist.
    IReadFile* base = createMemoryReadFile(kDigits, 10, "base", false);
    base->seek(6);
    IReadFile* window = new CLimitReadFile(base, 8, "w", 0, false);
    char buffer[8];
    SAsyncResult result;
    EXPECT_TRUE(window->readAsync(buffer, 8, recordAsync, &result));
    EXPECT_EQ(4, result.bytes);
    EXPECT_EQ(window, result.file);
    // The position moves by the 4 bytes read, not by the 8 requested.
    EXPECT_EQ(4, window->getPos());
    // Offset 8 equals the window's length and -1 lies before it. Both are refused before any
    // callback, so calls stays at 1.
    EXPECT_FALSE(window->readAsync(buffer, 1, 8L, recordAsync, &result));
    EXPECT_FALSE(window->readAsync(buffer, 1, -1L, recordAsync, &result));
    EXPECT_EQ(1, result.calls);
    window->drop();
    base->drop();
}

// The tests write below app/native/data and data, the two roots in which createReadFile looks up a
// bare name.
class DiskFiles : public kvtest::TempDataDirTest {};

TEST_F(DiskFiles, ReadAsyncReadsAndCallsBack) {
    ASSERT_TRUE(kvtest::writeFile("app/native/data/levels.txt", std::string("level data")));
    IReadFile* file = createReadFile("levels.txt");
    ASSERT_NE(nullptr, file);
    EXPECT_STREQ("levels.txt", file->getFileName());
    EXPECT_STREQ("app/native/data//levels.txt", file->getFullPath());
    // Five zeroed bytes for reads of four keep the text terminated for the string comparison.
    char buffer[5] = {0};
    SAsyncResult result;
    EXPECT_TRUE(file->readAsync(buffer, 4, 6L, recordAsync, &result));
    EXPECT_EQ(4, result.bytes);
    EXPECT_EQ(0, result.failed);
    EXPECT_STREQ("data", buffer);
    EXPECT_TRUE(file->readAsync(buffer, 4, recordAsync, &result));
    EXPECT_EQ(1, result.failed);
    file->drop();
}

TEST_F(DiskFiles, ClonesReopenTheFullPathInEitherRoot) {
    ASSERT_TRUE(kvtest::writeFile("app/native/data/a.txt", std::string("abcdef")));
    ASSERT_TRUE(kvtest::writeFile("data/b.sav", std::string("uvwxyz")));
    for (const char* name : {"a.txt", "b.sav"}) {
        SCOPED_TRACE(name);
        IReadFile* file = createReadFile(name);
        ASSERT_NE(nullptr, file);
        file->seek(2);
        // Cloning a disk file opens its path again, so it can fail, and both clones are checked
        // before use.
        IReadFile* kept = file->clone(true);
        IReadFile* fresh = file->clone(false);
        ASSERT_NE(nullptr, kept);
        ASSERT_NE(nullptr, fresh);
        EXPECT_EQ(2, kept->getPos());
        EXPECT_EQ(0, fresh->getPos());
        EXPECT_STREQ(file->getFullPath(), kept->getFullPath());
        EXPECT_EQ(6, fresh->getSize());
        kept->drop();
        fresh->drop();
        file->drop();
    }
}

// A data root may be absolute or lie above the working directory; clones of
// its files reopen them there, while a path of neither root that climbs or
// is absolute stays refused.
TEST_F(DiskFiles, ClonesReopenFilesOfARootOutsideTheWorkingDirectory) {
    ASSERT_TRUE(kvtest::writeFile("content/a.txt", std::string("abcdef")));
    ASSERT_TRUE(kvtest::writeFile("work/b.txt", std::string("uvwxyz")));
    // From inside work, the content folder can be reached only by an absolute path or by climbing.
    ASSERT_EQ(0, chdir("work"));
    // The root is global state shared with other tests, so it is saved here and restored after the
    // loop.
    const std::string previous = m_gAppPath;
    for (const std::string& root : {m_dir.path() + "/content", std::string("../content/")}) {
        SCOPED_TRACE(root);
        std::snprintf(m_gAppPath, sizeof(m_gAppPath), "%s", root.c_str());
        IReadFile* file = createReadFile("a.txt");
        ASSERT_NE(nullptr, file);
        IReadFile* copy = file->clone(false);
        ASSERT_NE(nullptr, copy);
        char bytes[6] = {};
        EXPECT_EQ(6, copy->read(bytes, 6));
        EXPECT_EQ(0, std::memcmp(bytes, "abcdef", 6));
        copy->drop();
        file->drop();
        // The path starts with the root's own text but climbs out of it, so matching the prefix
        // alone must not let it through. The file does exist, which means the refusal comes from
        // the path.
        EXPECT_FALSE(CFileSystem::openResolved((root + "/../work/b.txt").c_str(), "rb", false));
    }
    std::snprintf(m_gAppPath, sizeof(m_gAppPath), "%s", previous.c_str());
    // With the old root back, the same file is refused by its absolute path and by a climbing one
    // that leads straight back here, yet opens as plain "b.txt".
    EXPECT_FALSE(CFileSystem::openResolved((m_dir.path() + "/work/b.txt").c_str(), "rb", false));
    EXPECT_FALSE(CFileSystem::openResolved("../work/b.txt", "rb", false));
    EXPECT_TRUE(CFileSystem::openResolved("b.txt", "rb", false));
    // Returns to the directory in which the fixture started the test.
    ASSERT_EQ(0, chdir(m_dir.path().c_str()));
}
