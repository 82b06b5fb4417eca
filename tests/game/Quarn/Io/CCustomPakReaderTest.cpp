/*
 * Checks CCustomPakReader on archives built in memory: name lookup under its two options, the
 * lifetime of opened members, damaged headers and directories, and members kept as separate files.
 * GlaPacker or ByteWriter makes the bytes, Archive puts a reader over them, and readAll() takes a
 * member's text and gives up the file. Damage is made by cutting or patching bytes that were valid
 * before, or by writing a header by hand. The expected result is a reader with fewer entries or
 * none, plus an error in the captured log where the case names one.
 */
#include "Quarn/Io/CCustomPakReader.h"
#include "support/CGameLogCapture.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/io/fileFactories.h"
#include "support/ByteWriter.h"
#include "support/GlaPacker.h"
#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

// A reader over archive bytes held in memory for the test's lifetime.
class Archive {
public:
    // The memory file is made over the member copy and not over the argument, so a temporary such
    // as sampleArchive() can be passed in.
    Archive(const Bytes& bytes, bool ignoreCase = true, bool ignorePaths = true) : m_bytes(bytes) {
        // data() of an empty vector may be null, so an empty archive is given a valid pointer with
        // length 0.
        quarn::io::IReadFile* file =
            quarn::io::createMemoryReadFile(m_bytes.empty() ? "" : (const void*)m_bytes.data(), long(m_bytes.size()),
                                            "test.gla", false);
        m_reader = new CCustomPakReader(file, ignoreCase, ignorePaths);
        // Gives up the reference from creation; from here on the file lives by what the reader
        // holds.
        file->drop();
    }
    ~Archive() {
        if (m_reader)
            m_reader->drop();
    }
    CCustomPakReader* operator->() { return m_reader; }
    CCustomPakReader* get() { return m_reader; }
    // Hands the reader to the caller without dropping it. The destructor then finds null and
    // leaves it alone, while m_bytes stays alive with this object, so members that are still open
    // keep their data.
    CCustomPakReader* release() {
        CCustomPakReader* reader = m_reader;
        m_reader = nullptr;
        return reader;
    }

private:
    Bytes m_bytes;
    CCustomPakReader* m_reader;
};

// Takes over the caller's reference and drops it, so a file can be passed here once. The two
// marker texts keep a missing file and an incomplete read apart from real content.
std::string readAll(quarn::io::IReadFile* file) {
    if (!file)
        return "<null>";
    std::string text(size_t(file->getSize()), '\0');
    int got = text.empty() ? 0 : file->read(&text[0], unsigned(text.size()));
    file->drop();
    return got == int(text.size()) ? text : "<short read>";
}

// Five members go in. The two refused ones must leave no trace, which the file count of 5 in the
// lookup test confirms.
Bytes sampleArchive() {
    kvtest::GlaPacker packer;
    // Deliberately not in name order.
    EXPECT_TRUE(packer.add("Zeta.bin", "zeta data"));
    EXPECT_TRUE(packer.add("Unit.TGA", "unit texture"));
    EXPECT_TRUE(packer.add("alpha", "A"));
    EXPECT_TRUE(packer.add("\xC4X.txt", "high byte"));
    EXPECT_TRUE(packer.add("empty", ""));
    EXPECT_FALSE(packer.add("ALPHA", "duplicate ignoring case"));
    EXPECT_FALSE(packer.add("dir/alpha", "names hold no directories"));
    return packer.build();
}

TEST(CCustomPakReaderTest, LookupHonoursTheOptions) {
    // Both readers get the same bytes, so a difference in the results comes from the options
    // alone.
    Archive both(sampleArchive(), true, true);
    Archive exact(sampleArchive(), false, false);
    ASSERT_EQ(5, both->getFileCount());
    struct {
        CCustomPakReader* reader;
        const char* request;
        const char* content;  // null: not found
    } cases[] = {
        {both.get(), "alpha", "A"},
        {both.get(), "ALPHA", "A"},
        {both.get(), "unit.tga", "unit texture"},
        {both.get(), "textures/Unit.TGA", "unit texture"},
        {both.get(), "a\\b/c\\zeta.bin", "zeta data"},  // mixed separators: cut after the last
        {both.get(), "/alpha", nullptr},                // a leading separator is kept
        {both.get(), "\xC4x.txt", "high byte"},          // only A-Z are lowered
        {both.get(), "\xE4x.txt", nullptr},
        {both.get(), "empty", ""},
        {both.get(), "alph", nullptr},
        {both.get(), "alphaz", nullptr},
        {both.get(), "", nullptr},
        {exact.get(), "Unit.TGA", "unit texture"},
        {exact.get(), "unit.tga", nullptr},
        {exact.get(), "x/Unit.TGA", nullptr},
        {exact.get(), "\xC4X.txt", "high byte"},
    };
    // findFile() and openFile() are checked together, so a name cannot be found by one and refused
    // by the other.
    for (const auto& c : cases) {
        int index = c.reader->findFile(c.request);
        EXPECT_EQ(c.content != nullptr, index >= 0) << c.request;
        if (c.content) {
            EXPECT_EQ(c.content, readAll(c.reader->openFile(c.request))) << c.request;
        } else {
            EXPECT_EQ(nullptr, c.reader->openFile(c.request)) << c.request;
        }
    }
    EXPECT_EQ(-1, both->findFile(nullptr));

    // The directory is sorted with names lowered.
    EXPECT_STREQ("alpha", both->getFileInfo(0).name);
    // Lowered, the order is alpha, empty, unit.tga, zeta.bin and then the name starting with byte
    // 0xC4. That name comes last because the byte compares as 196, above the letters; as a signed
    // char it would be negative and sort first.
    EXPECT_STREQ("zeta.bin", both->getFileInfo(3).name);
    EXPECT_STREQ("\xC4x.txt", both->getFileInfo(4).name);
    // With the case kept, 'U' (0x55) sorts before 'Z' and before the lower-case names, so Unit.TGA
    // moves to the front.
    EXPECT_STREQ("Unit.TGA", exact->getFileInfo(0).name);
}

// Both members are opened before the reader goes and are read in the opposite order afterwards.
// They must not depend on the reader object, nor on each other's read position.
TEST(CCustomPakReaderTest, MembersOutliveTheReader) {
    Archive archive(sampleArchive());
    quarn::io::IReadFile* first = archive->openFile("alpha");
    quarn::io::IReadFile* second = archive->openFile("zeta.bin");
    archive.release()->drop();
    EXPECT_EQ("zeta data", readAll(second));
    EXPECT_EQ("A", readAll(first));
}

// The header takes 16 bytes and a directory entry 16 more. A cut at 10 is inside the header, a cut
// at 40 is inside the second entry, and 16 + 5 * 16 + 3 = 99 ends three bytes into the names. The
// huge count times 16 does not fit in 32 bits, so a size check done in 32 bits could wrap round
// and pass.
TEST(CCustomPakReaderTest, EmptyAndDamagedArchives) {
    CGameLogCapture logger;
    const Bytes good = sampleArchive();
    struct {
        const char* what;
        Bytes bytes;
        int entries;
        const char* logged;
    } cases[] = {
        {"count 0", kvtest::ByteWriter().u32be(0).u32be(16).u32be(16).u32be(0).bytes, 0, nullptr},
        {"negative count", kvtest::ByteWriter().u32be(0).u32be(16).u32be(16).u32be(0x80000000u).bytes, 0, nullptr},
        {"empty file", Bytes(), 0, "shorter than its header"},
        {"short header", Bytes(good.begin(), good.begin() + 10), 0, "shorter than its header"},
        {"directory cut", Bytes(good.begin(), good.begin() + 40), 0, "runs past the end"},
        {"name block cut", Bytes(good.begin(), good.begin() + 16 + 5 * 16 + 3), 0, "runs past the end"},
        {"huge count", kvtest::ByteWriter().u32be(0).u32be(16).u32be(16).u32be(0x7FFFFFFF).fill(64).bytes, 0,
         "runs past the end"},
        {"huge name block", kvtest::ByteWriter().u32be(0).u32be(0x7FFFFFFF).u32be(0).u32be(1).fill(64).bytes, 0,
         "runs past the end"},
    };
    for (const auto& c : cases) {
        // Without this, a message from an earlier case could satisfy the check of a later one.
        logger.clear();
        Archive archive(c.bytes);
        EXPECT_EQ(c.entries, archive->getFileCount()) << c.what;
        EXPECT_EQ(-1, archive->findFile("alpha")) << c.what;
        EXPECT_EQ(nullptr, archive->openFile("alpha")) << c.what;
        // A null text means that no message is asked for; it does not check that the log is empty.
        if (c.logged) {
            EXPECT_TRUE(logger.contains(c.logged, quarn::ELL_ERROR)) << c.what;
        }
    }

    // A reader without a file behaves like one over an empty archive.
    CCustomPakReader* none = new CCustomPakReader(nullptr, true, true);
    EXPECT_EQ(0, none->getFileCount());
    EXPECT_EQ(nullptr, none->openFile("alpha"));
    none->drop();
}

TEST(CCustomPakReaderTest, EntriesPointingOutsideAreDropped) {
    CGameLogCapture logger;
    kvtest::GlaPacker packer;
    packer.add("good", "fine");
    packer.add("badname", "x");
    packer.add("baddata", "y");
    packer.add("badsize", "z");
    kvtest::ByteWriter patched;
    patched.bytes = packer.build();
    // Writes a 32-bit value with the high byte first: for i = 0 the shift is 24, for i = 3 it is
    // 0.
    auto put32be = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            patched.bytes[at + i] = (unsigned char)(v >> (24 - 8 * i));
    };
    put32be(kvtest::GlaPacker::entryOffset(1) + 8, 1000);      // name offset past the name block
    // Read as a signed number this offset is -16, so a signed comparison with the file's end would
    // let it through.
    put32be(kvtest::GlaPacker::entryOffset(2) + 0, 0xFFFFFFF0); // data offset past the file
    put32be(kvtest::GlaPacker::entryOffset(3) + 4, 0x7FFFFFFF); // size past the file
    Archive archive(patched.bytes);
    // Four entries went in and three are dropped one by one; a bad entry does not cost the archive
    // its good ones.
    EXPECT_EQ(1, archive->getFileCount());
    EXPECT_EQ("fine", readAll(archive->openFile("good")));
    EXPECT_EQ(nullptr, archive->openFile("baddata"));
    EXPECT_EQ(nullptr, archive->openFile("badsize"));
    EXPECT_TRUE(logger.contains("3 entries with a name or data outside the archive dropped", quarn::ELL_ERROR));
    // Out-of-range indices give an empty entry and no file.
    EXPECT_EQ(0u, archive->getFileInfo(7).size);
    // One entry is left, so index 7 is well past the end.
    EXPECT_EQ(nullptr, archive->openFile(7));
}

class CCustomPakReaderExternalTest : public kvtest::TempDataDirTest {};

TEST_F(CCustomPakReaderExternalTest, ExternalMembersAreWholeFilesInsideTheDataRoots) {
    CGameLogCapture logger;
    ASSERT_TRUE(kvtest::writeFile("app/native/data/sounds/music.ogg", std::string(5000, 'm') + "END"));
    ASSERT_TRUE(kvtest::writeFile("outside.txt", std::string("secret")));
    kvtest::GlaPacker packer;
    packer.add("inline", "in the archive");
    packer.addExternal("music.ogg", "sounds/music.ogg", 7);  // the size field is not used
    packer.addExternal("missing.ogg", "sounds/none.ogg");
    packer.addExternal("escape", "../../outside.txt");
    packer.addExternal("absolute", "/etc/hostname");
    Archive archive(packer.build());

    quarn::io::IReadFile* music = archive->openFile("music.ogg");
    ASSERT_NE(nullptr, music);
    // 5000 + 3 bytes come from the file on disk, not the 7 stored in the entry.
    EXPECT_EQ(5003, music->getSize());
    // The opened file goes by its member name, not by the path "sounds/music.ogg" it was read
    // from.
    EXPECT_STREQ("music.ogg", music->getFileName());
    EXPECT_EQ(std::string(5000, 'm') + "END", readAll(music));
    EXPECT_EQ("in the archive", readAll(archive->openFile("inline")));

    EXPECT_EQ(nullptr, archive->openFile("missing.ogg"));
    EXPECT_EQ(nullptr, archive->openFile("escape"));
    EXPECT_EQ(nullptr, archive->openFile("absolute"));
    EXPECT_TRUE(logger.contains("external path leaves the data folders: ../../outside.txt", quarn::ELL_ERROR));
    EXPECT_TRUE(logger.contains("external path leaves the data folders: /etc/hostname", quarn::ELL_ERROR));

    // A path count that runs past the archive's end.
    kvtest::ByteWriter cut;
    cut.bytes = packer.build();
    cut.bytes.resize(cut.bytes.size() - 4);
    Archive truncated(cut.bytes);
    EXPECT_EQ(nullptr, truncated->openFile("absolute"));
}

} // namespace
