/*
 * Builds archives with CZipWriter and checks them byte by byte in memory, by reading them back
 * with CZipReader, and with an outside zip tool where one is installed. Members go in through
 * addNewFile, and dropping the writer is what appends the directory and the end record, so the
 * bytes are inspected after that drop. The test keeps its own reference to the output file, which
 * therefore outlives the writer.
 */
#include "support/CCaptureLogger.h"
#include "quarn/io/file/IWriteFile.h"
#include "quarn/io/CFileSystem.h"
#include "CMemoryReadFile.h"
#include "quarn/io/CMemoryWriteFile.h"
#include "CZipReader.h"
#include "quarn/io/CZipWriter.h"

#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::io;

namespace {

u32 le32(const u8* p, size_t at) {
    // A byte of 0x80 or more shifted by 24 would not fit a signed int, so the top byte is widened
    // to u32 first; the lower three fit as they are.
    return p[at] | (p[at + 1] << 8) | (p[at + 2] << 16) | (static_cast<u32>(p[at + 3]) << 24);
}
u32 le16(const u8* p, size_t at) { return p[at] | (p[at + 1] << 8); }

} // namespace

TEST(ZipWriter, EmptyArchiveIsOnlyTheEndRecord) {
    CMemoryWriteFile* file = new CMemoryWriteFile(0);
    file->write("pre", 3); // the writer counts offsets from where it starts
    CZipWriter* writer = new CZipWriter(file);
    writer->drop();
    ASSERT_EQ(3u + 22u, file->getBufferSize());
    const u8* end = file->getBuffer() + 3;
    EXPECT_EQ(0x06054b50u, le32(end, 0));
    // Counts, directory size and directory offset are all 0. An absolute offset would leave a 3 at
    // byte 16, since the record follows the three bytes of prefix.
    for (size_t at = 4; at < 22; ++at)
        EXPECT_EQ(0, end[at]) << at;
    file->drop();
}

TEST(ZipWriter, LaysOutHeadersDirectoryAndEndRecord) {
    CMemoryWriteFile* file = new CMemoryWriteFile(0);
    CZipWriter* writer = new CZipWriter(file);
    EXPECT_TRUE(writer->addNewFile("a", "xyz", 3));
    EXPECT_TRUE(writer->addNewFile("bc", 0, 0));
    writer->drop();

    const u8* b = file->getBuffer();
    // Local parts take 30 + 1 + 3 = 34 and 30 + 2 + 0 = 32 bytes, the directory 46 + 1 and 46 + 2,
    // the end record 22: 34 + 32 + 47 + 48 + 22 = 183. A change to either name or to the data
    // moves every later offset in this test.
    ASSERT_EQ(183u, file->getBufferSize());
    // Local headers at 0 and 34.
    EXPECT_EQ(0x04034b50u, le32(b, 0));
    EXPECT_EQ(10u, le16(b, 4));
    EXPECT_EQ(0u, le16(b, 6));
    // Method 0 means stored, which is why the compressed and uncompressed sizes below are both 3.
    EXPECT_EQ(0u, le16(b, 8));
    EXPECT_EQ(CZipWriter::crc32("xyz", 3), le32(b, 14));
    EXPECT_EQ(3u, le32(b, 18));
    EXPECT_EQ(3u, le32(b, 22));
    EXPECT_EQ(1u, le16(b, 26));
    EXPECT_EQ(0u, le16(b, 28));
    EXPECT_EQ('a', b[30]);
    EXPECT_EQ(0, std::memcmp(b + 31, "xyz", 3));
    EXPECT_EQ(0x04034b50u, le32(b, 34));
    EXPECT_EQ(0u, le32(b, 34 + 14)); // the CRC of nothing is 0
    // Central directory at 66: 47 + 48 bytes.
    EXPECT_EQ(0x02014b50u, le32(b, 66));
    EXPECT_EQ(10u, le16(b, 66 + 4));
    EXPECT_EQ(10u, le16(b, 66 + 6));
    EXPECT_EQ(0u, le32(b, 66 + 42));
    EXPECT_EQ('a', b[66 + 46]);
    EXPECT_EQ(0x02014b50u, le32(b, 113));
    // The directory entry points back at its local header, here the second one, right after the 34
    // bytes of the first member.
    EXPECT_EQ(34u, le32(b, 113 + 42));
    EXPECT_EQ(0, std::memcmp(b + 113 + 46, "bc", 2));
    // End record at 161.
    EXPECT_EQ(0x06054b50u, le32(b, 161));
    EXPECT_EQ(2u, le16(b, 161 + 8));
    EXPECT_EQ(2u, le16(b, 161 + 10));
    // Directory size 47 + 48 = 95, then its start at 34 + 32 = 66.
    EXPECT_EQ(95u, le32(b, 161 + 12));
    EXPECT_EQ(66u, le32(b, 161 + 16));
    file->drop();
}

TEST(ZipWriter, CrcMatchesTheKnownCheckValue) {
    // The standard CRC-32 check input. It pins the polynomial, the bit order, the start value and
    // the final inversion at once.
    EXPECT_EQ(0xCBF43926u, CZipWriter::crc32("123456789", 9));
    EXPECT_EQ(0u, CZipWriter::crc32("", 0));
}

TEST(ZipWriter, ArchivesAreReadBackByOurReaderAndByPython) {
    kvtest::TempDataDir dir;
    CFileSystem* fs = new CFileSystem();
    fs->grab();
    IWriteFile* file = fs->createAndWriteFile("written.zip");
    ASSERT_NE(nullptr, file);
    const std::string big(5000, 'q');
    {
        CZipWriter* writer = new CZipWriter(file);
        writer->addNewFile("dir/first.txt", "first", 5);
        writer->addNewFile("empty", 0, 0);
        writer->addNewFile("Big.BIN", big.data(), static_cast<u32>(big.size()));
        // The directory is written here, so the file must still be open at this point and may be
        // released only afterwards.
        writer->drop();
    }
    file->drop();

    std::vector<unsigned char> bytes = kvtest::readFile("data/written.zip");
    IReadFile* memory = createMemoryReadFile(bytes.data(), static_cast<long>(bytes.size()), "w.zip", false);
    CZipReader* reader = new CZipReader(memory, true, true, 0);
    memory->drop();
    EXPECT_EQ(3u, reader->getFileCount());
    // The member was stored as Big.BIN; a reader opened with these flags finds it whatever the
    // case.
    IReadFile* member = reader->openFile("big.bin");
    ASSERT_NE(nullptr, member);
    EXPECT_EQ(5000, member->getSize());
    member->drop();
    reader->drop();
    fs->drop();

    // An independent reader: Python's zipfile, else Info-ZIP's unzip.
    if (std::system("command -v python3 > /dev/null 2>&1") == 0) {
        // testzip returns None when each member's CRC matches its data. The name list also checks
        // that order and letter case are kept.
        const std::string script =
            "python3 -c \"import zipfile,sys; z=zipfile.ZipFile('data/written.zip'); "
            "sys.exit(0 if z.testzip() is None and z.read('dir/first.txt')==b'first' and "
            "z.namelist()==['dir/first.txt','empty','Big.BIN'] else 1)\"";
        EXPECT_EQ(0, std::system(script.c_str()));
    } else if (std::system("command -v unzip > /dev/null 2>&1") == 0) {
        EXPECT_EQ(0, std::system("unzip -tqq data/written.zip"));
    } else {
        GTEST_SKIP() << "neither python3 nor unzip is installed";
    }
}

TEST(ZipWriter, RefusesNamesOurReaderWouldSkip) {
    CMemoryWriteFile* file = new CMemoryWriteFile(0);
    const std::string longest(CZipReader::MaxNameLength, 'a');
    {
        CCaptureLogger log;
        CZipWriter* writer = new CZipWriter(file);
        // One character over the limit is refused, while a name of exactly MaxNameLength is
        // accepted further down.
        EXPECT_FALSE(writer->addNewFile(core::stringc(CZipReader::MaxNameLength + 1, 'b'), "x", 1));
        EXPECT_TRUE(log.contains("cannot be written", ELL_ERROR));
        // A name of a megabyte is named by a short excerpt and its length.
        log.clear();
        EXPECT_FALSE(writer->addNewFile(core::stringc(1 << 20, 'c'), "x", 1));
        // The log was cleared before this call, so the single entry belongs to the second refusal.
        ASSERT_EQ(1u, log.entries().size());
        EXPECT_LT(log.entries()[0].text.size(), 200u);
        EXPECT_TRUE(log.contains("1048576", ELL_ERROR)) << log.entries()[0].text;
        EXPECT_TRUE(log.contains("cccc", ELL_ERROR));
        EXPECT_TRUE(writer->addNewFile(longest.c_str(), "kept", 4));
        EXPECT_TRUE(writer->addNewFile("after", "after", 5));
        writer->drop();
    }
    // The buffer belongs to the file, so the bytes are copied out before the file is dropped.
    std::vector<unsigned char> bytes(file->getBuffer(), file->getBuffer() + file->getBufferSize());
    file->drop();
    IReadFile* memory = createMemoryReadFile(bytes.data(), static_cast<long>(bytes.size()), "w.zip", false);
    CZipReader* reader = new CZipReader(memory, false, false, 0);
    memory->drop();
    // Two refused and two accepted names give two members: a refusal leaves nothing in the archive
    // and does not stop later additions.
    EXPECT_EQ(2u, reader->getFileCount());
    EXPECT_GE(reader->findFile(longest.c_str()), 0);
    EXPECT_GE(reader->findFile("after"), 0);
    reader->drop();
}
