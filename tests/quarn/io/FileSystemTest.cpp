/*
 * Exercises the file system against real files in a temporary folder that holds an asset root,
 * app/native/data, and a save root, data. A requested name is looked up in the name map and in
 * mounted archives, then on disk, where it must stay within the two roots; writes go to the save
 * root. Further cases cover archives opened by path, memory-mapped reads that must survive a file
 * shrinking, path splitting, and the XML and attribute objects the file system creates. Objects it
 * hands out are reference counted, so each test drops what it opens.
 */
#include "support/CCaptureLogger.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/io/IFileList.h"
#include "quarn/io/xml/IQuarnXMLReader.h"
#include "quarn/io/xml/IXMLWriter.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/io/file/IWriteFile.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/io/CMemoryWriteFile.h"
#include "CReadFile.h"
#include "quarn/io/CZipWriter.h"

#include "support/PackBuilder.h"
#include "support/TempDataDir.h"
#include "support/ZipBuilder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::io;

namespace {

// Reads from the current position, so it expects a freshly opened file. The text shrinks to the
// number of bytes read returned, and a negative result counts as 0, so a failed read yields an
// empty string.
std::string readWhole(IReadFile* file) {
    std::string out(static_cast<size_t>(file->getSize()), '\0');
    if (!out.empty())
        out.resize(static_cast<size_t>(std::max(0, file->read(&out[0], static_cast<unsigned int>(out.size())))));
    return out;
}

class FileSystemTest : public kvtest::TempDataDirTest {
protected:
    // This grab is the fixture's own reference and is matched by the single drop in the
    // destructor.
    FileSystemTest() : m_fs(new CFileSystem()) { m_fs->grab(); }
    ~FileSystemTest() override {
        m_fs->drop();
        // The name map is static and outlives the file system object, so entries left here would
        // rename files in later tests.
        CFileSystem::ObfuscationMap.clear();
    }

    // The text of the file as the file system opens it; "<none>" when it does not.
    std::string contentOf(const char* name) {
        IReadFile* file = m_fs->createAndOpenFile(name);
        // A marker instead of an empty string keeps a file that cannot be opened apart from one
        // that is empty.
        if (!file)
            return "<none>";
        std::string text = readWhole(file);
        file->drop();
        return text;
    }

    CFileSystem* m_fs;
};

TEST_F(FileSystemTest, RoutesNamesToTheDataAndSaveRoots) {
    struct SCase {
        const char* name;
        const char* mode;
        // The path is compared as text, so the double slash between root and name is part of what
        // is expected.
        const char* expectedPath; // null: refused
    };
    // A name that already starts with the asset root is used as it stands for reading, but is
    // placed whole below the save root for writing. In app/native/data/../../../x the three ".."
    // cancel the three folders, and the x that remains is looked up in the asset root.
    const SCase cases[] = {
        {"levels.txt", "rb", "app/native/data//levels.txt"},
        {"settings.dat", "rb", "data//settings.dat"},
        {"x.database", "rb", "data//x.database"},
        {"x.dat.bak", "rb", "data//x.dat.bak"},
        {"slot1.svd", "rb", "data//slot1.svd"},
        {"cp.gamesaved", "rb", "data//cp.gamesaved"},
        {"last.rpl", "rb", "data//last.rpl"},
        {"old.sav", "rb", "data//old.sav"},
        {"./x", "rb", "app/native/data//./x"},
        {"app/native/data/sub/y.txt", "rb", "app/native/data/sub/y.txt"},
        // A read the data root cannot answer finds what was written; the
        // data root's own copy wins over a saved one.
        {"written.txt", "rb", "data//written.txt"},
        {"levels.txt", "wb", "data//levels.txt"},
        {"levels.txt", "ab", "data//levels.txt"},
        {"app/native/data/sub/y.txt", "wb", "data//app/native/data/sub/y.txt"},
        {"levels.txt", "r+b", "app/native/data//levels.txt"},
        // ".." that stays inside the root is resolved; "." goes with it.
        {"models/../sub/y.txt", "rb", "app/native/data//sub/y.txt"},
        {"a/./b/../../levels.txt", "rb", "app/native/data//levels.txt"},
        {"sub\\..\\x.sav", "rb", "data//x.sav"},
        {"app/native/data/../../../x", "rb", "app/native/data//x"},
        // Names that would leave the two roots.
        {"/etc/passwd", "rb", nullptr},
        {"../outside.txt", "rb", nullptr},
        {"sub/../../outside.txt", "wb", nullptr},
        {"a/b/../../../outside.txt", "rb", nullptr},
    };
    // The second folder is for the write whose name carries the asset root, as that one lands
    // below data.
    for (const char* dir : {"app/native/data/sub", "data/app/native/data/sub"})
        ASSERT_EQ(0, system((std::string("mkdir -p ") + dir).c_str()));
    // levels.txt exists in both roots to show which one wins, and outside.txt exists so that its
    // refusal cannot be mistaken for a missing file. There is no models folder, so ".." has to be
    // resolved on the text of the name.
    for (const char* path : {"app/native/data/levels.txt", "data/settings.dat", "data/x.database", "data/x.dat.bak",
                             "data/slot1.svd", "data/cp.gamesaved", "data/last.rpl", "data/old.sav", "data/x.sav",
                             "app/native/data/x", "app/native/data/sub/y.txt", "outside.txt", "data/written.txt",
                             "data/levels.txt"})
        ASSERT_TRUE(kvtest::writeFile(path, std::string("content")));

    // The rows share one folder and the "wb" rows empty the files they open, which does no harm
    // because paths are compared, not contents.
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.mode);
        CFilePtr file = CFileSystem::open(c.name, c.mode);
        if (!c.expectedPath) {
            EXPECT_FALSE(file);
            continue;
        }
        ASSERT_TRUE(file);
        EXPECT_EQ(c.expectedPath, std::string(file->getPath().c_str()));
    }
}

TEST_F(FileSystemTest, WritesLandInTheSaveRootAndAppendKeepsContent) {
    IWriteFile* file = m_fs->createAndWriteFile("notes.txt");
    ASSERT_NE(nullptr, file);
    // The file keeps the name it was asked for, while the full path tells where it really landed.
    EXPECT_STREQ("notes.txt", file->getFileName());
    EXPECT_STREQ("data//notes.txt", file->getFullPath());
    file->write("abc", 3);
    file->drop();
    // True appends, so "abc" and "def" end up in one file; the false further down starts the file
    // over and leaves just "g".
    file = m_fs->createAndWriteFile("notes.txt", true);
    file->write("def", 3);
    file->drop();
    EXPECT_EQ(std::vector<unsigned char>({'a', 'b', 'c', 'd', 'e', 'f'}), kvtest::readFile("data/notes.txt"));
    file = m_fs->createAndWriteFile("notes.txt", false);
    file->write("g", 1);
    file->drop();
    EXPECT_EQ(std::vector<unsigned char>({'g'}), kvtest::readFile("data/notes.txt"));
    // The asset root must stay untouched by writes.
    EXPECT_FALSE(kvtest::fileExists("app/native/data/notes.txt"));
    EXPECT_EQ(nullptr, m_fs->createAndWriteFile("../escape.txt"));
}

TEST_F(FileSystemTest, RelativeAssetPathsOpenAndARefusalLogsOneLine) {
    ASSERT_EQ(0, system("mkdir -p app/native/data/tex"));
    ASSERT_TRUE(kvtest::writeFile("app/native/data/tex/a.png", std::string("png")));
    IReadFile* file = m_fs->createAndOpenFile("models/../tex/a.png");
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(3, file->getSize());
    file->drop();

    // Capturing begins after the successful open, so the single line counted belongs to the
    // refused name.
    CCaptureLogger log;
    // Two of the ".." cancel a and b and the third leaves the root. The path has several parts,
    // yet it must not be reported once per part.
    EXPECT_EQ(nullptr, m_fs->createAndOpenFile("a/b/../../../x/y/z.png"));
    EXPECT_EQ(1u, log.entries().size());
    EXPECT_TRUE(log.contains("outside the data folders", ELL_WARNING));
}

// Zip archives are asked before packs and packs before the disk, whatever the order of mounting
// between kinds. Among zips the one mounted first wins.
TEST_F(FileSystemTest, LooksInArchivesBeforeDiskInMountingOrder) {
    ASSERT_TRUE(kvtest::writeFile("app/native/data/shared.txt", std::string("disk")));
    ASSERT_TRUE(kvtest::writeFile("app/native/data/only-disk.txt", std::string("disk only")));
    ASSERT_TRUE(kvtest::ZipBuilder().stored("shared.txt", "first zip").writeTo("app/native/data/one.zip"));
    ASSERT_TRUE(kvtest::ZipBuilder().stored("shared.txt", "second zip").writeTo("app/native/data/two.zip"));
    ASSERT_TRUE(kvtest::PackBuilder().add("shared.txt", "pack").add("pack-only.txt", "in pack").writeTo(
        "app/native/data/a.pak"));
    EXPECT_EQ("disk", contentOf("shared.txt"));

    ASSERT_TRUE(m_fs->addPakFileArchive("a.pak"));
    EXPECT_EQ("pack", contentOf("shared.txt"));
    // two.zip is mounted before one.zip, so its "second zip" is the copy found, even though the
    // pack was mounted earlier still.
    ASSERT_TRUE(m_fs->addZipFileArchive("two.zip"));
    ASSERT_TRUE(m_fs->addZipFileArchive("one.zip"));
    EXPECT_EQ("second zip", contentOf("shared.txt"));
    EXPECT_EQ("in pack", contentOf("pack-only.txt"));
    EXPECT_EQ("disk only", contentOf("only-disk.txt"));
    EXPECT_EQ("<none>", contentOf("missing.txt"));

    // Each removal uncovers the next source: first the other zip, and once the pack is gone as
    // well, the file on disk.
    EXPECT_TRUE(m_fs->removeFileArchive("two.zip"));
    EXPECT_EQ("first zip", contentOf("shared.txt"));
    EXPECT_TRUE(m_fs->removeFileArchive("one.zip"));
    EXPECT_TRUE(m_fs->removeFileArchive("a.pak"));
    EXPECT_FALSE(m_fs->removeFileArchive("a.pak"));
    EXPECT_EQ("disk", contentOf("shared.txt"));
    EXPECT_FALSE(m_fs->addZipFileArchive("missing.zip"));
}

// Mounting a zip again adds a second entry instead of being refused, so the member stays reachable
// until both entries are removed.
TEST_F(FileSystemTest, SameArchiveMountedTwiceIsRemovedOnceAtATime) {
    ASSERT_TRUE(kvtest::ZipBuilder().stored("m.txt", "member").writeTo("app/native/data/a.zip"));
    ASSERT_TRUE(m_fs->addZipFileArchive("a.zip"));
    ASSERT_TRUE(m_fs->addZipFileArchive("a.zip"));
    EXPECT_TRUE(m_fs->removeFileArchive("a.zip"));
    EXPECT_EQ("member", contentOf("m.txt"));
    EXPECT_TRUE(m_fs->removeFileArchive("a.zip"));
    EXPECT_EQ("<none>", contentOf("m.txt"));
    EXPECT_FALSE(m_fs->removeFileArchive("a.zip"));
}

TEST_F(FileSystemTest, FolderArchivesServeFilesBelowTheirPath) {
    ASSERT_EQ(0, system("mkdir -p app/native/data/maps"));
    ASSERT_TRUE(kvtest::writeFile("app/native/data/maps/m1.txt", std::string("map one")));
    ASSERT_TRUE(m_fs->addFolderFileArchive("maps"));
    // m1.txt is not directly below the asset root, so it can be found only through the mounted
    // folder.
    EXPECT_EQ("map one", contentOf("m1.txt"));
    IReadFile* file = m_fs->createAndOpenFile("m1.txt");
    ASSERT_NE(nullptr, file);
    EXPECT_STREQ("m1.txt", file->getFileName());
    EXPECT_STREQ("app/native/data//maps/m1.txt", file->getFullPath());
    file->drop();
    EXPECT_TRUE(m_fs->existFile("m1.txt"));

    // The stored path carries the separator: without it the folder mounts again.
    EXPECT_TRUE(m_fs->addFolderFileArchive("maps"));
    // "maps/" equals the stored path and is refused as already mounted, whereas "maps" was not
    // recognised. Removal compares in the same way, and two mounts need two removals.
    EXPECT_FALSE(m_fs->addFolderFileArchive("maps/"));
    EXPECT_FALSE(m_fs->removeFileArchive("maps"));
    EXPECT_TRUE(m_fs->removeFileArchive("maps/"));
    EXPECT_TRUE(m_fs->removeFileArchive("maps/"));
    EXPECT_EQ("<none>", contentOf("m1.txt"));
    // Backslash-terminated paths are kept as given.
    EXPECT_TRUE(m_fs->addFolderFileArchive("maps\\"));
    EXPECT_FALSE(m_fs->addFolderFileArchive("maps\\"));
}

// Nothing is mounted here: each part of the path that names a zip is opened on the way to the
// member, also when that zip lies inside another.
TEST_F(FileSystemTest, OpensPathsThroughZipArchives) {
    // inner.zip is written by our own writer and stored inside outer.zip.
    CMemoryWriteFile* inner = new CMemoryWriteFile(0);
    {
        CZipWriter* writer = new CZipWriter(inner);
        const std::string text = "deep member";
        writer->addNewFile("deep.txt", text.data(), static_cast<u32>(text.size()));
        writer->drop();
    }
    // Copied after the writer is gone, so that whatever it adds at its end is included, and before
    // the drop below releases the buffer.
    std::vector<unsigned char> innerBytes(inner->getBuffer(), inner->getBuffer() + inner->getBufferSize());
    inner->drop();
    ASSERT_TRUE(kvtest::ZipBuilder()
                    .stored("inner.zip", innerBytes)
                    .deflated("top.txt", "top member")
                    .writeTo("app/native/data/outer.zip"));
    ASSERT_TRUE(kvtest::writeFile("app/native/data/plain.txt", std::string("not a zip")));

    struct SCase {
        const char* path;
        const char* expected;
    };
    // Member names match regardless of case. A part that is missing, or a file that is no zip,
    // ends the search without a result.
    const SCase cases[] = {
        {"outer.zip/top.txt", "top member"},
        {"outer.zip/inner.zip/deep.txt", "deep member"},
        {"outer.zip/TOP.TXT", "top member"},
        {"outer.zip/missing.txt", "<none>"},
        {"outer.zip/inner.zip/missing.txt", "<none>"},
        {"plain.txt/anything", "<none>"},
        {"nowhere/at/all", "<none>"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.expected, contentOf(c.path));
    }
    // Existence does not look through archive files.
    EXPECT_FALSE(m_fs->existFile("outer.zip/top.txt"));
    EXPECT_TRUE(m_fs->existFile("outer.zip"));
}

// Bytes that deflate hardly at all, so that a member's compressed bytes are
// large enough for the reader to decode them where they lie in the file.
std::vector<unsigned char> noise(size_t size, u32 seed) {
    std::vector<unsigned char> data(size);
    for (size_t i = 0; i < size; ++i) {
        // A linear congruential step whose u32 arithmetic wraps, so a given seed yields the same
        // bytes on each run.
        seed = seed * 1103515245u + 12345u;
        // Takes bits 23 to 30, as the low bits of such a generator repeat after short cycles. Seed
        // 1 steps to 1103527590, which gives 131 as the first byte.
        data[i] = static_cast<unsigned char>(seed >> 23);
    }
    return data;
}

// The damaged members sit next to intact ones, so a failure must stay confined to its own member.
TEST_F(FileSystemTest, LargeDeflatedMembersOfArchiveFilesComeOutWholeOrNotAtAll) {
    const std::vector<unsigned char> first = noise(600 * 1024, 1);
    const std::vector<unsigned char> second = noise(450 * 1024 + 7, 2);
    kvtest::ZipBuilder::SMember corrupt;
    corrupt.name = "corrupt.bin";
    corrupt.data = noise(400 * 1024, 3);
    corrupt.deflate = true;
    corrupt.corruptStream = true;
    // Copied from the corrupt member but with an intact stream, so that the checksum alone gives
    // it away.
    kvtest::ZipBuilder::SMember wrongCrc = corrupt;
    wrongCrc.name = "crc.bin";
    wrongCrc.corruptStream = false;
    wrongCrc.crcField = 0x12345678;
    ASSERT_TRUE(kvtest::ZipBuilder()
                    .deflated("first.bin", first)
                    .add(corrupt)
                    .deflated("second.bin", second)
                    .add(wrongCrc)
                    .writeTo("app/native/data/big.zip"));
    ASSERT_TRUE(m_fs->addZipFileArchive("big.zip"));
    const std::string firstText(first.begin(), first.end());
    const std::string secondText(second.begin(), second.end());
    // The second round shows that a failed member leaves nothing behind that would spoil later
    // reads from the same mounted archive.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        CCaptureLogger log;
        EXPECT_EQ(firstText, contentOf("first.bin"));
        EXPECT_EQ(secondText, contentOf("second.bin"));
        // Checked before the damaged members are opened, so an error found here could come only
        // from the intact ones.
        EXPECT_FALSE(log.contains("Error decompressing", ELL_ERROR));
        EXPECT_EQ("<none>", contentOf("corrupt.bin"));
        EXPECT_EQ("<none>", contentOf("crc.bin"));
        EXPECT_TRUE(log.contains("Error decompressing", ELL_ERROR));
    }
}

TEST_F(FileSystemTest, DiskFilesLendMappedBytesOnlyWhereTheFileNowHoldsThem) {
    // Three pages of 4096 bytes and a part of a fourth, 12388 bytes in all.
    std::string text(3 * 4096 + 100, 'x');
    // The pattern repeats every 23 bytes, which does not divide 4096, so bytes taken from a wrong
    // page would not match.
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>('a' + i % 23);
    ASSERT_TRUE(kvtest::writeFile("app/native/data/pages.bin", text));
    IReadFile* opened = m_fs->createAndOpenFile("pages.bin");
    ASSERT_NE(nullptr, opened);
    // Mapped bytes are offered by CReadFile, so the cast also checks that a plain disk file is
    // opened as one.
    const CReadFile* file = dynamic_cast<const CReadFile*>(opened);
    ASSERT_NE(nullptr, file);
    struct SCase {
        long offset;
        size_t count;
        bool mapped;
    };
    // A range is lent whole or not at all: offset 12378 with 11 bytes would end at 12389, one past
    // the size. Negative offsets and empty ranges give null too.
    const SCase cases[] = {
        {0, text.size(), true},
        {4097, 5000, true}, // starts inside a page
        {static_cast<long>(text.size()) - 1, 1, true},
        {static_cast<long>(text.size()) - 10, 11, false}, // one byte past the end
        {static_cast<long>(text.size()) + 1, 1, false},
        {-1, 4, false},
        {5, 0, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.offset);
        const u8* bytes = file->mappedBytes(c.offset, c.count);
        ASSERT_EQ(c.mapped, bytes != nullptr);
        if (c.mapped) {
            EXPECT_EQ(text.substr(static_cast<size_t>(c.offset), c.count),
                      std::string(reinterpret_cast<const char*>(bytes), c.count));
        }
    }
    // The file as it is now: grown past its mapping, or cut below a range.
    ASSERT_TRUE(kvtest::writeFile("app/native/data/pages.bin", text + "tail"));
    // The four new bytes are in the file but lie beyond what was mapped when it was opened.
    EXPECT_EQ(nullptr, file->mappedBytes(static_cast<long>(text.size()), 4));
    ASSERT_TRUE(kvtest::writeFile("app/native/data/pages.bin", text.substr(0, 5000)));
    // The range would end at 9097 while the file now stops at 5000. Bytes 10 to 109 are still
    // there, so they can be lent below.
    EXPECT_EQ(nullptr, file->mappedBytes(4097, 5000));
    const u8* head = file->mappedBytes(10, 100);
    ASSERT_NE(nullptr, head);
    EXPECT_EQ(text.substr(10, 100), std::string(reinterpret_cast<const char*>(head), 100));
    opened->drop();
}

// What a use of mapped bytes does: optionally cuts the file under it, then
// reads every byte.
struct SMappedUse {
    // Empty means that the file is left alone.
    std::string cutPath;
    // What the callback returns; false makes useMappedBytes report EMU_REFUSED.
    bool answer;
    unsigned sum;
};

bool sumMappedBytes(const u8* bytes, size_t count, void* context) {
    SMappedUse& use = *static_cast<SMappedUse*>(context);
    if (!use.cutPath.empty()) {
        // The mapping stays in place after the cut, but touching its pages beyond the new end of
        // the file raises a bus error.
        EXPECT_EQ(0, truncate(use.cutPath.c_str(), 0));
    }
    // The loop reads through a volatile pointer so that each byte really is loaded and a missing
    // page is actually touched.
    unsigned sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += static_cast<const volatile u8*>(bytes)[i];
    use.sum = sum;
    return use.answer;
}

TEST_F(FileSystemTest, AFileCutWhileItsMappedBytesAreInUseFaultsTheUseNotTheProgram) {
    const std::vector<unsigned char> data = noise(5 * 4096, 4);
    ASSERT_TRUE(kvtest::writeFile("app/native/data/cut.bin", std::string(data.begin(), data.end())));
    IReadFile* opened = m_fs->createAndOpenFile("cut.bin");
    ASSERT_NE(nullptr, opened);
    const CReadFile* file = dynamic_cast<const CReadFile*>(opened);
    ASSERT_NE(nullptr, file);
    // The sum skips the first page, because the uses below start at offset 4096.
    unsigned expected = 0;
    for (size_t i = 4096; i < data.size(); ++i)
        expected += data[i];

    SMappedUse use = {"", true, 0};
    // 4096 and the remaining 16384 bytes reach exactly to the end of the five pages.
    EXPECT_EQ(CReadFile::EMU_DONE, file->useMappedBytes(4096, data.size() - 4096, sumMappedBytes, &use));
    EXPECT_EQ(expected, use.sum);
    use.answer = false;
    EXPECT_EQ(CReadFile::EMU_REFUSED, file->useMappedBytes(4096, data.size() - 4096, sumMappedBytes, &use));
    // Here the count is the whole size, so the range would end 4096 bytes past the file and cannot
    // be lent.
    EXPECT_EQ(CReadFile::EMU_UNMAPPED, file->useMappedBytes(4096, data.size(), sumMappedBytes, &use));

    // Cut under the use: the pages fault, the use ends there and says so.
    CCaptureLogger log;
    use = {std::string(opened->getFullPath()), true, 0};
    // The callback is left in the middle of its loop, so code run this way must not hold anything
    // that needs releasing.
    EXPECT_EQ(CReadFile::EMU_FAULTED, file->useMappedBytes(4096, data.size() - 4096, sumMappedBytes, &use));
    EXPECT_TRUE(log.contains("File changed or failed on disk while it was read", ELL_ERROR));
    // The file as it is now holds nothing to lend; a use after the fault runs again.
    use.cutPath.clear();
    EXPECT_EQ(CReadFile::EMU_UNMAPPED, file->useMappedBytes(4096, 1, sumMappedBytes, &use));
    // With the content back, the file object that faulted must lend its bytes again without being
    // reopened.
    ASSERT_TRUE(kvtest::writeFile("app/native/data/cut.bin", std::string(data.begin(), data.end())));
    EXPECT_EQ(CReadFile::EMU_DONE, file->useMappedBytes(4096, data.size() - 4096, sumMappedBytes, &use));
    EXPECT_EQ(expected, use.sum);
    opened->drop();
}

TEST_F(FileSystemTest, ExistFileChecksArchivesThenDisk) {
    ASSERT_TRUE(kvtest::ZipBuilder().stored("dir/member.txt", "m").writeTo("app/native/data/a.zip"));
    ASSERT_TRUE(kvtest::writeFile("data/progress.dat", std::string("p")));
    EXPECT_FALSE(m_fs->existFile("member.txt"));
    ASSERT_TRUE(m_fs->addZipFileArchive("a.zip"));
    EXPECT_TRUE(m_fs->existFile("member.txt"));
    // Archive lookup ignores both case and folders: "other/MEMBER.txt" finds the member stored as
    // "dir/member.txt".
    EXPECT_TRUE(m_fs->existFile(core::stringc("other/MEMBER.txt")));
    // progress.dat lies in the save root, so the disk check covers that root as well.
    EXPECT_TRUE(m_fs->existFile("progress.dat"));
    EXPECT_FALSE(m_fs->existFile("nothing.txt"));
    EXPECT_FALSE(m_fs->existFile("../a.zip"));
    // A folder is not a file.
    ASSERT_EQ(0, system("mkdir -p app/native/data/folder"));
    EXPECT_FALSE(m_fs->existFile("folder"));
    EXPECT_EQ(nullptr, m_fs->createAndOpenFile("folder"));
}

// The last slash of either kind ends the directory. Without a slash the directory is ".", and with
// one just at the start it is empty.
TEST_F(FileSystemTest, SplitsDirectoriesAndBaseNames) {
    struct SCase {
        const char* path;
        const char* dir;
        const char* base;
        const char* baseWithExtension;
    };
    // The extension begins at the last dot of the name itself, so the dot in "a.b/c" does not
    // count, "c.tar.gz" loses just ".gz", and ".hidden" is left with an empty base name.
    const SCase cases[] = {
        {"dir/sub/name.ext", "dir/sub", "name", "name.ext"},
        {"/name", "", "name", "name"},
        {"name", ".", "name", "name"},
        {"", ".", "", ""},
        {"a.b/c", "a.b", "c", "c"},
        {"c.tar.gz", ".", "c.tar", "c.tar.gz"},
        {"dir\\win.txt", "dir", "win", "win.txt"},
        {"a/b\\c.d", "a/b", "c", "c.d"},
        {"trailing.", ".", "trailing", "trailing."},
        {".hidden", ".", "", ".hidden"},
        {"old.dir/name", "old.dir", "name", "name"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.dir, m_fs->getFileDir(c.path));
        EXPECT_EQ(c.base, m_fs->getFileBasename(c.path, false));
        EXPECT_EQ(c.baseWithExtension, m_fs->getFileBasename(c.path, true));
    }
    // The path comes back as given, with ".." still in it.
    EXPECT_EQ("x/../y", m_fs->getAbsolutePath("x/../y"));
}

TEST_F(FileSystemTest, MemoryFilesAndEmptyFileLists) {
    char block[4] = {'a', 'b', 'c', 'd'};
    // A null block is refused even though a size is given.
    EXPECT_EQ(nullptr, m_fs->createMemoryReadFile(nullptr, 4, "none"));
    IReadFile* file = m_fs->createMemoryReadFile(block, 4, "block");
    ASSERT_NE(nullptr, file);
    EXPECT_EQ("abcd", readWhole(file));
    file->drop();

    IFileList* list = m_fs->createFileList();
    EXPECT_EQ(0u, list->getFileCount());
    // Index 0 is already out of range in an empty list and must give null or false.
    EXPECT_EQ(nullptr, list->getFileName(0));
    EXPECT_EQ(nullptr, list->getFullFileName(0));
    EXPECT_FALSE(list->isDirectory(0));
    list->drop();
}

TEST_F(FileSystemTest, WorkingDirectoryChangesOnlyOnSuccess) {
    ASSERT_EQ(0, system("mkdir -p elsewhere"));
    // The stored directory is empty until a change succeeds, and then holds the path as it was
    // passed in, not an absolute one.
    EXPECT_STREQ("", m_fs->getWorkingDirectory());
    EXPECT_FALSE(m_fs->changeWorkingDirectoryTo("no-such-folder"));
    EXPECT_STREQ("", m_fs->getWorkingDirectory());
    EXPECT_TRUE(m_fs->changeWorkingDirectoryTo("elsewhere"));
    EXPECT_STREQ("elsewhere", m_fs->getWorkingDirectory());
    // Steps back into the test's folder. Unlike file names, directories may be given as "..".
    EXPECT_TRUE(m_fs->changeWorkingDirectoryTo(".."));
}

// What the map tool writes: scrambled "stored:requested" lines and the marker.
std::string scrambledMap(const std::string& lines, u8 key) {
    // The marker goes in before scrambling, because the position of a byte takes part in it. A
    // wrong key then fails to bring the marker back, which is how a map is rejected.
    std::string text = lines + CFileSystem::MapCheckMarker;
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>(CFileSystem::scrambleMapByte(static_cast<u8>(text[i]), key, i));
    return text;
}

TEST_F(FileSystemTest, FileNameMapRenamesAndRestoresStartBytes) {
    ASSERT_EQ(0, system("mkdir -p app/native/data/hidden"));
    // The tool scrambles the first four bytes of mapped files.
    std::string stored = "HEADER-rest";
    // Scrambling and restoring are the same operation, so the restoring function serves here to
    // prepare the file.
    for (long i = 0; i < 4; ++i)
        stored[i] = static_cast<char>(CReadFile::restoreStartByte(static_cast<u8>(stored[i]), i));
    ASSERT_TRUE(kvtest::writeFile("app/native/data/hidden/f001", stored));
    // Written as plain text, since a file of two bytes is too short to be restored when read.
    ASSERT_TRUE(kvtest::writeFile("app/native/data/hidden/f002", std::string("ab")));
    ASSERT_TRUE(kvtest::writeFile("app/native/data/names.map",
                                  scrambledMap("f001:textures/logo.png\nf002:tiny.txt\nf001:tiny.txt\nf002:tiny.txt", 0x42)));
    // Scrambled with another key than the one it is loaded with below.
    ASSERT_TRUE(kvtest::writeFile("app/native/data/bad.map", scrambledMap("f001:x", 0x41)));

    EXPECT_FALSE(m_fs->addObfuscationFileMap("bad.map", 0x42, "hidden/"));
    EXPECT_FALSE(m_fs->addObfuscationFileMap("missing.map", 0x42, "hidden/"));
    // Neither failed load may leave entries behind.
    EXPECT_TRUE(CFileSystem::ObfuscationMap.empty());
    // The folder is put before each stored name, so f001 is opened as hidden/f001.
    ASSERT_TRUE(m_fs->addObfuscationFileMap("names.map", 0x42, "hidden/"));

    EXPECT_EQ("HEADER-rest", contentOf("textures/logo.png"));
    // The requested name is tidied before the lookup: the leading "./" goes and the backslash
    // counts as a slash.
    EXPECT_EQ("HEADER-rest", contentOf("./textures\\logo.png"));
    // Reads from position 2 restore the two bytes still in the header.
    IReadFile* file = m_fs->createAndOpenFile("textures/logo.png");
    ASSERT_NE(nullptr, file);
    file->seek(2);
    char buffer[4];
    // A and D come from positions 2 and 3 and need restoring, while E and R at 4 and 5 are stored
    // plain, so the byte's place in the file matters, not its place in the buffer.
    ASSERT_EQ(4, file->read(buffer, 4));
    EXPECT_EQ(0, std::memcmp(buffer, "ADER", 4));
    file->drop();
    // A later line replaces the earlier one; files under 4 bytes are not restored.
    EXPECT_EQ("ab", contentOf("tiny.txt"));
}

TEST_F(FileSystemTest, MakesXMLReadersWritersAndAttributes) {
    ASSERT_TRUE(kvtest::writeFile("app/native/data/doc.xml", std::string("<root a=\"7\"/>")));
    EXPECT_EQ(nullptr, m_fs->createXMLReaderUTF8("missing.xml"));
    EXPECT_EQ(nullptr, m_fs->createXMLReader("missing.xml"));
    // The cast selects the overload that takes a file, since a bare nullptr would fit a file name
    // as well.
    EXPECT_EQ(nullptr, m_fs->createXMLReader(static_cast<IReadFile*>(nullptr)));
    IQuarnXMLReaderUTF8* reader = m_fs->createXMLReaderUTF8("doc.xml");
    ASSERT_NE(nullptr, reader);
    ASSERT_TRUE(reader->readToNextElement());
    EXPECT_STREQ("root", reader->getNodeName());
    EXPECT_EQ(7, reader->getAttributeValueAsInt("a"));
    reader->drop();
    // The same document read through the wide-character reader.
    IQuarnXMLReader* wide = m_fs->createXMLReader("doc.xml");
    ASSERT_NE(nullptr, wide);
    ASSERT_TRUE(wide->readToNextElement());
    EXPECT_STREQ(L"root", wide->getNodeName());
    wide->drop();

    IXMLWriter* writer = m_fs->createXMLWriter("out.xml");
    ASSERT_NE(nullptr, writer);
    writer->writeElement(L"saved", true);
    // Dropped before the file is read back, so that the output has reached the disk.
    writer->drop();
    EXPECT_FALSE(kvtest::readFile("data/out.xml").empty());
    // XML output obeys the same limits as other writes, so a name that leaves the save root gives
    // no writer.
    EXPECT_EQ(nullptr, m_fs->createXMLWriter("../out.xml"));

    IAttributes* attributes = m_fs->createEmptyAttributes();
    ASSERT_NE(nullptr, attributes);
    EXPECT_EQ(0, attributes->getAttributeCount());
    attributes->drop();
}

} // namespace
