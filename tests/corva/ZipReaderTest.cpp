/*
 * Checks how zip members are found and read, by two routes: through the file system singleton with
 * an archive set, which shows the bytes a caller gets, and through CZipReader directly, which
 * shows the listing, offsets and lengths. The archives are built in memory, patched by hand or
 * made by outside tools, and written to disk before anything opens them. The singleton keeps its
 * archive and directory stack between calls, so tests pop what they push and the fixture drops the
 * archive after each one.
 */
#include "CorvaTestTools.h"

#include "corva/CZipReader.h"
#include "corva/Console.h"
#include "corva/FileSystemInterface.h"

#include "support/TempDataDir.h"
#include "support/ZipBuilder.h"

#include <gtest/gtest.h>

using namespace corva;

namespace {

// Reads from the current position to the end. The buffer is small so that ordinary texts need
// several calls: the 16 bytes of "from the archive" arrive as 7, 7 and 2.
std::string readAll(FileInterface* file) {
    std::string text;
    char buffer[7];
    int got = 0;
    while ((got = file->Read(buffer, 1, sizeof(buffer))) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

// Opens name through the file system and returns its bytes ("<none>" when it does not open).
std::string openText(const char* name) {
    FileSystemInterface* fs = FileSystemInterface::GetInstance();
    FileInterface* file = fs->OpenFile(name, CFAM_RB);
    if (!file)
        return "<none>";
    const std::string text = readAll(file);
    fs->CloseFile(file);
    return text;
}

class ZipReaderTest : public ::testing::Test {
protected:
    // TearDown runs before the members are destroyed, so the archive is released while the
    // temporary directory still exists.
    void TearDown() override { FileSystemInterface::GetInstance()->SetArchive(nullptr, false, false, false); }
    kvtest::TempDataDir m_dir;
};

// The same name exists on disk and in the archive with different text, so the text shows which one
// answered. The last argument of SetArchive decides: true asks the archive first, false the disk.
TEST_F(ZipReaderTest, ArchiveFirstDecidesBetweenDiskAndMember) {
    kvtest::ZipBuilder zip;
    zip.stored("sound.txt", "from the archive").stored("only/inside.txt", "inner");
    ASSERT_TRUE(zip.writeTo("pack.zip"));
    ASSERT_TRUE(kvtest::writeFile("sound.txt", std::string("from the disk")));
    FileSystemInterface* fs = FileSystemInterface::GetInstance();

    ASSERT_EQ(fs->SetArchive("pack.zip", false, false, true), 0);
    EXPECT_EQ(openText("sound.txt"), "from the archive");
    EXPECT_EQ(openText("only/inside.txt"), "inner");
    ASSERT_EQ(fs->SetArchive("pack.zip", false, false, false), 0);
    EXPECT_EQ(openText("sound.txt"), "from the disk");
    EXPECT_EQ(openText("only/inside.txt"), "inner"); // the disk misses, the archive answers
    // A failed SetArchive does not keep the previous archive: the member that opened a moment ago
    // is gone.
    EXPECT_EQ(fs->SetArchive("missing.zip", false, false, true), -1);
    EXPECT_EQ(openText("only/inside.txt"), "<none>");
}

// The pushed text is put in front of the name as it is, so the caller must supply the slash:
// "sub/" and "a.txt" give "sub/a.txt". Popping an empty stack and pushing null both return -1.
TEST_F(ZipReaderTest, DirectoryStackPrefixesWithoutSeparator) {
    ASSERT_TRUE(kvtest::writeFile("sub/a.txt", std::string("A")));
    FileSystemInterface* fs = FileSystemInterface::GetInstance();
    EXPECT_EQ(fs->PushDirectory("sub/"), 0);
    EXPECT_EQ(openText("a.txt"), "A");
    EXPECT_EQ(fs->PopDirectory(), 0);
    EXPECT_EQ(fs->PopDirectory(), -1);
    EXPECT_EQ(fs->PushDirectory(nullptr), -1);
    // No a.txt exists outside sub, so this miss shows that the prefix went with the pop and that
    // the refused push added nothing.
    EXPECT_EQ(openText("a.txt"), "<none>");
}

// The archive is found below the pushed directory, and so must its members
// be: a file of the same name beside it holds other bytes at the same place.
TEST_F(ZipReaderTest, MembersComeFromTheArchiveFoundBelowThePushedDirectory) {
    kvtest::ZipBuilder inside;
    inside.stored("voice.txt", "right archive");
    ASSERT_TRUE(inside.writeTo("sub/pack.zip"));
    kvtest::ZipBuilder decoy;
    // Same member name and same text length as in the other archive, so an offset and length taken
    // from one fit the other and only the bytes tell them apart.
    decoy.stored("voice.txt", "wrong archive");
    ASSERT_TRUE(decoy.writeTo("pack.zip"));
    FileSystemInterface* fs = FileSystemInterface::GetInstance();
    ASSERT_EQ(fs->PushDirectory("sub/"), 0);
    ASSERT_EQ(fs->SetArchive("pack.zip", false, false, true), 0);
    // From here on "pack.zip" by itself names the decoy. The members must therefore be read from
    // the path found when the archive was set, not from the name looked up again.
    ASSERT_EQ(fs->PopDirectory(), 0);
    EXPECT_EQ(openText("voice.txt"), "right archive");
    ASSERT_TRUE(kvtest::writeFile("pack.zip", std::string())); // the decoy gone: still the right one
    EXPECT_EQ(openText("voice.txt"), "right archive");
}

// Both members lie in one archive file. If they shared a read position, reading from b would move
// a.
TEST_F(ZipReaderTest, TwoMembersReadInterleavedKeepTheirPositions) {
    kvtest::ZipBuilder zip;
    zip.stored("a", "aaaaaaaaaaaaaaaaaaaa").stored("b", "bbbbbbbbbbbbbbbbbbbb");
    ASSERT_TRUE(zip.writeTo("pack.zip"));
    FileSystemInterface* fs = FileSystemInterface::GetInstance();
    ASSERT_EQ(fs->SetArchive("pack.zip", false, false, true), 0);
    FileInterface* a = fs->OpenFile("a", CFAM_RB);
    FileInterface* b = fs->OpenFile("b", CFAM_RB);
    ASSERT_TRUE(a && b);
    char x[5], y[5];
    EXPECT_EQ(a->Read(x, 1, 5), 5);
    EXPECT_EQ(b->Read(y, 1, 5), 5);
    EXPECT_EQ(std::string(x, 5), "aaaaa");
    EXPECT_EQ(std::string(y, 5), "bbbbb");
    // 20 bytes less the 5 already read leaves 15, although b was read in between.
    EXPECT_EQ(readAll(a), std::string(15, 'a'));
    fs->CloseFile(a);
    fs->CloseFile(b);
}

TEST_F(ZipReaderTest, LookupRulesTable) {
    kvtest::ZipBuilder zip;
    kvtest::ZipBuilder::SMember ql;
    zip.stored("Dir/One.wav", "1").stored("other/one.wav", "2").deflated("packed.txt", std::string(200, 'p'));
    ASSERT_TRUE(zip.writeTo("pack.zip"));

    // One row is a pair of reader options, a name to look up and the expected answer. The length
    // counts only where found is true.
    struct SCase {
        bool ignoreCase, ignorePaths;
        const char* name;
        bool found;
        int length;
    } const cases[] = {
        {false, false, "Dir/One.wav", true, 1},
        {false, false, "dir/one.wav", false, 0},
        {true, false, "DIR/ONE.WAV", true, 1},
        {false, true, "One.wav", true, 1},
        {false, true, "x/y\\One.wav", true, 1}, // both separators go
        {true, true, "one.wav", true, 1},         // the later member of that bare name wins
        {false, false, "packed.txt", false, 0},   // deflated: not served
        {false, false, "missing", false, 0},
    };
    for (const SCase& c : cases) {
        CZipReader reader("pack.zip", c.ignoreCase, c.ignorePaths);
        ASSERT_TRUE(reader.IsOpen());
        // The -7 is a marker no real lookup would return: after a miss, start must still hold it,
        // so a failed lookup leaves the caller's value alone.
        int start = -7, length = -7;
        EXPECT_EQ(reader.getFileInfo(c.name, start, length), c.found) << c.name;
        if (c.found)
            EXPECT_EQ(length, c.length) << c.name;
        else
            EXPECT_EQ(start, -7) << c.name;
    }
    CZipReader both("pack.zip", true, true);
    // With case and paths ignored, "Dir/One.wav" and "other/one.wav" fall together into one entry.
    // The deflated member is counted although a lookup refuses it.
    EXPECT_EQ(both.getFileCount(), 2); // one.wav, packed.txt
    int start = 0, length = 0;
    ASSERT_TRUE(both.getFileInfo("ONE.WAV", start, length));
    // The start is an offset into the archive file and points at the member's data, not at its
    // header. The byte there is '2', the content of the later member.
    EXPECT_EQ(kvtest::readFile("pack.zip")[static_cast<std::size_t>(start)], '2');
}

// Replaces the four signature bytes of the first local header, normally 'P', 'K', 3, 4, and leaves
// the rest of the archive as built. The member must still be found with its 5 bytes.
TEST_F(ZipReaderTest, QlSignatureReadsLikeZip) {
    kvtest::ZipBuilder zip;
    zip.stored("a.txt", "hello");
    std::vector<unsigned char> bytes = zip.build();
    bytes[0] = 'Q';
    bytes[1] = 'L';
    bytes[2] = 4;
    bytes[3] = 5;
    ASSERT_TRUE(kvtest::writeFile("ql.zip", bytes));
    CZipReader reader("ql.zip", false, false);
    int start = 0, length = 0;
    EXPECT_TRUE(reader.getFileInfo("a.txt", start, length));
    EXPECT_EQ(length, 5);
}

// The local header of the first member gives no sizes, so its 19 bytes can only be known from the
// central directory. The member after it shows that the reader also gets past the data and its
// descriptor.
TEST_F(ZipReaderTest, DataDescriptorSizesComeFromTheCentralDirectory) {
    kvtest::ZipBuilder zip;
    kvtest::ZipBuilder::SMember streamed;
    streamed.name = "streamed.txt";
    const std::string text = "written in one pass";
    streamed.data.assign(text.begin(), text.end());
    streamed.dataDescriptor = true;
    streamed.sizesInHeader = false; // zeros in the local header, as a streaming writer leaves them
    zip.add(streamed).stored("after.txt", "next member");
    ASSERT_TRUE(zip.writeTo("streamed.zip"));
    FileSystemInterface* fs = FileSystemInterface::GetInstance();
    ASSERT_EQ(fs->SetArchive("streamed.zip", false, false, true), 0);
    EXPECT_EQ(openText("streamed.txt"), text);
    EXPECT_EQ(openText("after.txt"), "next member");

    // Without a central directory the deferred sizes cannot be known: the scan stops there.
    zip.centralDirectory = false;
    ASSERT_TRUE(zip.writeTo("nodir.zip"));
    CZipReader reader("nodir.zip", false, false);
    // Not even after.txt is listed, because the scan cannot tell where the first member ends.
    EXPECT_EQ(reader.getFileCount(), 0);
}

// The second member claims 0x7FFFFFF0 bytes and has one. That is only 15 below the largest 32-bit
// int, so adding the member's offset to it would overflow; a bounds check has to avoid that sum.
TEST_F(ZipReaderTest, DamagedArchivesKeepTheMembersBeforeTheDamage) {
    kvtest::ZipBuilder zip;
    zip.stored("good.txt", "good");
    kvtest::ZipBuilder::SMember liar;
    liar.name = "liar.txt";
    liar.data = {'x'};
    liar.compressedSizeField = 0x7FFFFFF0;
    liar.uncompressedSizeField = 0x7FFFFFF0;
    zip.add(liar);
    ASSERT_TRUE(zip.writeTo("damaged.zip"));
    // Empties the console before the reader is made, so that the count below covers only the
    // messages of this one scan.
    Console::DestroyInstance();
    CZipReader reader("damaged.zip", false, false);
    EXPECT_EQ(reader.getFileCount(), 1);
    int start = 0, length = 0;
    EXPECT_TRUE(reader.getFileInfo("good.txt", start, length));
    EXPECT_EQ(Console::GetInstance()->GetQueuedCount(), 2); // the refusal and the "Found file" trace

    ASSERT_TRUE(kvtest::writeFile("foreign.zip", std::string("not a zip at all, just text")));
    CZipReader foreign("foreign.zip", false, false);
    // IsOpen tells that the file could be opened, not that it is a zip; a foreign file simply has
    // no members.
    EXPECT_TRUE(foreign.IsOpen());
    EXPECT_EQ(foreign.getFileCount(), 0);
}

// Archives from two independent writers: Python's zipfile and Info-ZIP.
TEST_F(ZipReaderTest, ArchivesFromPythonAndInfoZip) {
    if (!corvatest::have("python3") || !corvatest::have("zip"))
        GTEST_SKIP() << "python3 and zip come from scripts/install-deps.sh";
    ASSERT_TRUE(kvtest::writeFile("plain.txt", std::string("stored by a tool")));
    ASSERT_TRUE(kvtest::writeFile("big.txt", std::string(5000, 'z')));
    // The first archive has one stored and one deflated member. The second goes through W, which
    // has no seek, so zipfile cannot return to the local header to fill in the sizes and writes a
    // data descriptor after the data.
    ASSERT_TRUE(corvatest::run(
        "python3 -c \"import zipfile\n"
        "with zipfile.ZipFile('py.zip', 'w') as z:\n"
        "  z.write('plain.txt', 'py/plain.txt', zipfile.ZIP_STORED)\n"
        "  z.write('big.txt', 'py/big.txt', zipfile.ZIP_DEFLATED)\n"
        "with open('pystream.zip', 'wb') as raw:\n"
        "  class W:\n"
        "    def __init__(s): s.n = 0\n"
        "    def write(s, b): raw.write(b); s.n += len(b); return len(b)\n"
        "    def tell(s): return s.n\n"
        "    def flush(s): pass\n"
        "  with zipfile.ZipFile(W(), 'w') as z:\n"
        "    with z.open('py/plain.txt', 'w') as m: m.write(open('plain.txt','rb').read())\n"
        "\""));
    // Info-ZIP: stored and deflated; forced data descriptors; a pipe streamed
    // to standard output (64-bit sizes in the local extra field).
    ASSERT_TRUE(corvatest::run("zip -q -0 info.zip plain.txt && zip -q -9 info.zip big.txt"));
    // Both members are stored here, so big.txt, deflated in info.zip, is expected to open from
    // this archive.
    ASSERT_TRUE(corvatest::run("zip -q -0 -fd infofd.zip plain.txt && zip -q -0 -fd infofd.zip big.txt"));
    // Info-ZIP names a member read from standard input "-", which is the name the table looks up.
    ASSERT_TRUE(corvatest::run("cat plain.txt | zip -q -0 - - > infopipe.zip"));
    ASSERT_TRUE(corvatest::run("cat big.txt | zip -q -9 - - > infopipedeflated.zip"));
    // Members must come from the archives, not from the disk.
    ASSERT_TRUE(corvatest::run("rm plain.txt big.txt"));

    const std::string big(5000, 'z');
    struct SCase {
        const char* archive;
        const char* member;
        std::string expected;
    } const cases[] = {
        {"py.zip", "py/plain.txt", "stored by a tool"},
        {"py.zip", "py/big.txt", "<none>"}, // deflated
        {"pystream.zip", "py/plain.txt", "stored by a tool"}, // written to a pipe: data descriptor
        {"info.zip", "plain.txt", "stored by a tool"},
        {"info.zip", "big.txt", "<none>"},
        {"infofd.zip", "plain.txt", "stored by a tool"},
        {"infofd.zip", "big.txt", big},
        {"infopipe.zip", "-", "stored by a tool"},
        {"infopipedeflated.zip", "-", "<none>"},
    };
    FileSystemInterface* fs = FileSystemInterface::GetInstance();
    for (const SCase& c : cases) {
        // Each row replaces the archive of the row before, so no unset is needed in between.
        ASSERT_EQ(fs->SetArchive(c.archive, false, false, true), 0) << c.archive;
        EXPECT_EQ(openText(c.member), c.expected) << c.archive << " " << c.member;
    }
    // Every member was listed, served or not.
    EXPECT_EQ(CZipReader("infopipedeflated.zip", false, false).getFileCount(), 1);
    // The second zip command adds to the archive the first one made, hence two members.
    EXPECT_EQ(CZipReader("infofd.zip", false, false).getFileCount(), 2);
}

} // namespace
