/*
 * Runs CZipReader over archives made by ZipBuilder, whose fields can be falsified one at a time,
 * and checks lookup, scanning, damage handling, handle pooling and memory limits. Most tests go
 * through SZipInMemory, which keeps the bytes and the reader together and returns a member's text
 * by name; a few write the archive to a temporary data directory to use the disk path or the file
 * system. The members are scanned when the reader is constructed and unpacked when they are
 * opened, so some damage shows in the file count and some only in openFile. A CCaptureLogger has
 * to exist before the step whose message it should catch.
 */
#include "support/CCaptureLogger.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/io/fileFactories.h"
#include "CMemoryReadFile.h"
#include "CZipReader.h"

#include "support/TempDataDir.h"
#include "support/ZipBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::io;

namespace zip_reader_test {
namespace {

// Expects the file at its start, since it asks for getSize() bytes from the current position.
// Fewer bytes shorten the result, which then fails the comparison.
std::string readWhole(IReadFile* file) {
    std::string out(static_cast<size_t>(file->getSize()), '\0');
    if (!out.empty())
        out.resize(static_cast<size_t>(std::max(0, file->read(&out[0], static_cast<unsigned int>(out.size())))));
    return out;
}

// A reader over an archive held in memory (the reader keeps its own reference).
class SZipInMemory {
public:
    // The memory file reads m_bytes in place, so the copy made here must live as long as the
    // reader and any stored member opened from it. A pool of 0 is what the tests without shared
    // handles use.
    SZipInMemory(const std::vector<unsigned char>& bytes, bool ignoreCase, bool ignorePaths, u32 pool = 0)
        : m_bytes(bytes) {
        IReadFile* file = createMemoryReadFile(m_bytes.data(), static_cast<long>(m_bytes.size()), "test.zip", false);
        reader = new CZipReader(file, ignoreCase, ignorePaths, pool);
        file->drop();
    }
    ~SZipInMemory() { reader->drop(); }

    std::string content(const char* name) {
        IReadFile* file = reader->openFile(name);
        if (!file)
            return "<none>";
        std::string text = readWhole(file);
        file->drop();
        return text;
    }

    std::vector<unsigned char> m_bytes;
    CZipReader* reader;
};

// Repeats eight letters and moves them up by 0, 1 or 2 for each run of 4096 bytes: offset 0 holds
// 'a', 4096 'b', 8192 'c', and 12288 'a' again. The text packs well, yet a chunk put in a
// neighbouring one's place is noticed.
std::vector<unsigned char> bigText(size_t size) {
    std::vector<unsigned char> data(size);
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<unsigned char>("abcdefgh"[i % 8] + (i / 4096) % 3);
    return data;
}

TEST(ZipReader, LookupFollowsTheCaseAndPathOptions) {
    const std::vector<unsigned char> bytes =
        kvtest::ZipBuilder().stored("Dir/Sub/File.TXT", "stored").deflated("Top.bin", "deflated").build();
    struct SCase {
        bool ignoreCase;
        bool ignorePaths;
        const char* request;
        const char* expected;
    };
    // The options act independently: ignoring paths drops whatever folder the request names, with
    // either slash, and ignoring case folds both sides. With neither, a single letter of different
    // case is a miss.
    const SCase cases[] = {
        {true, true, "file.txt", "stored"},
        {true, true, "other/dir\\FILE.txt", "stored"},
        {true, true, "TOP.BIN", "deflated"},
        {true, false, "dir/sub/file.txt", "stored"},
        {true, false, "file.txt", "<none>"},
        {false, true, "File.TXT", "stored"},
        {false, true, "file.txt", "<none>"},
        {false, false, "Dir/Sub/File.TXT", "stored"},
        {false, false, "Dir/Sub/file.TXT", "<none>"},
        {false, false, "File.TXT", "<none>"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.request) + (c.ignoreCase ? " ic" : "") + (c.ignorePaths ? " ip" : ""));
        SZipInMemory zip(bytes, c.ignoreCase, c.ignorePaths);
        EXPECT_EQ(2u, zip.reader->getFileCount());
        EXPECT_EQ(c.expected, zip.content(c.request));
    }
}

TEST(ZipReader, StoredMembersAreWindowsAndDeflatedOnesMemoryFiles) {
    const std::vector<unsigned char> large = bigText(100000);
    SZipInMemory zip(kvtest::ZipBuilder().stored("a/Stored.txt", "plain bytes").deflated("b/Packed.txt", large).build(),
                     true, true);
    IReadFile* stored = zip.reader->openFile("stored.txt");
    IReadFile* packed = zip.reader->openFile("packed.txt");
    ASSERT_NE(nullptr, stored);
    ASSERT_NE(nullptr, packed);
    // A stored member is read through a window on the archive, so it does not count as being in
    // memory even though this archive is.
    EXPECT_FALSE(stored->isAllInMemory());
    EXPECT_STREQ("stored.txt", stored->getFileName());
    EXPECT_TRUE(packed->isAllInMemory());
    // Ignoring case makes names come back in lower case. The inflated file's name keeps its
    // folder, while the stored one's above is bare.
    EXPECT_STREQ("b/packed.txt", packed->getFileName());
    EXPECT_EQ(100000, packed->getSize());

    // Members outlive their reader.
    zip.reader->grab();
    zip.reader->drop();
    EXPECT_EQ("plain bytes", readWhole(stored));
    EXPECT_EQ(std::string(large.begin(), large.end()), readWhole(packed));
    stored->drop();
    packed->drop();
}

TEST(ZipReader, SkipsExtraFieldsAndDataDescriptors) {
    kvtest::ZipBuilder builder;
    kvtest::ZipBuilder::SMember extra;
    extra.name = "extra.txt";
    extra.data = {'e', 'x'};
    // Nine bytes lie between the name and the data. Starting the data right after the name would
    // return these instead of "ex".
    extra.extra = std::vector<unsigned char>(9, 0xEE);
    builder.add(extra);
    kvtest::ZipBuilder::SMember described;
    described.name = "described.txt";
    described.data = {'d', 'e', 's', 'c'};
    described.deflate = true;
    described.dataDescriptor = true;
    builder.add(described);
    // Sizes only in the descriptor: the central directory gives them.
    kvtest::ZipBuilder::SMember streamed = described;
    streamed.name = "streamed.txt";
    streamed.data = std::vector<unsigned char>(700, 's');
    streamed.sizesInHeader = false;
    builder.add(streamed);
    streamed.name = "streamed-stored.txt";
    // Stored data carries no end marker of its own, so without sizes in the header nothing in the
    // data tells where it stops.
    streamed.deflate = false;
    builder.add(streamed);
    builder.stored("after.txt", "after");
    SZipInMemory zip(builder.build(), true, true);
    EXPECT_EQ(5u, zip.reader->getFileCount());
    EXPECT_EQ("ex", zip.content("extra.txt"));
    EXPECT_EQ("desc", zip.content("described.txt"));
    EXPECT_EQ(std::string(700, 's'), zip.content("streamed.txt"));
    EXPECT_EQ(std::string(700, 's'), zip.content("streamed-stored.txt"));
    EXPECT_EQ("after", zip.content("after.txt"));

    // Without a central directory such a member cannot be measured: the scan stops there.
    CCaptureLogger log;
    // The same five members are built again. The first two have sizes in their headers and
    // survive; the scan ends at "streamed.txt", so "after.txt" is lost too although it is intact.
    builder.centralDirectory = false;
    SZipInMemory cut(builder.build(), true, true);
    EXPECT_EQ(2u, cut.reader->getFileCount());
    EXPECT_EQ("desc", cut.content("described.txt"));
    EXPECT_TRUE(log.contains("data descriptor", ELL_ERROR));
}

TEST(ZipReader, SkipsAMemberWhoseNameIsTooLongAndKeepsTheOthers) {
    CCaptureLogger log;
    // One character over the limit, followed further down by a name of exactly the limit, which
    // pins the boundary from both sides.
    const std::string longName(CZipReader::MaxNameLength + 1, 'n');
    SZipInMemory zip(kvtest::ZipBuilder()
                         .stored("before.txt", "before")
                         .deflated(longName, "lost")
                         .stored(std::string(CZipReader::MaxNameLength, 'k'), "longest kept")
                         .stored("after.txt", "after")
                         .build(),
                     true, true);
    // The overlong member is stepped over, not treated as the end: the two members after it are
    // still listed.
    EXPECT_EQ(3u, zip.reader->getFileCount());
    EXPECT_EQ("before", zip.content("before.txt"));
    EXPECT_EQ("longest kept", zip.content(std::string(CZipReader::MaxNameLength, 'k').c_str()));
    EXPECT_EQ("after", zip.content("after.txt"));
    EXPECT_TRUE(log.contains("name is too long", ELL_ERROR));
}

TEST(ZipReader, ValidityNeedsTheLocalHeaderSignature) {
    const std::vector<unsigned char> zipBytes = kvtest::ZipBuilder().stored("a", "b").build();
    // These are a signature cut short, one with a wrong last byte, unrelated bytes and an empty
    // file.
    const std::vector<unsigned char> cases[] = {{'P', 'K'}, {'P', 'K', 3, 5, 0, 0}, {'x', 'y', 'z', 'w', 'v'}, {}};
    for (const std::vector<unsigned char>& bytes : cases) {
        IReadFile* file = createMemoryReadFile(bytes.data(), static_cast<long>(bytes.size()), "f", false);
        EXPECT_FALSE(CZipReader::isValid(file));
        // Constructing a reader over such a file is allowed and gives an empty directory, so
        // callers can still use and drop it.
        CZipReader* reader = new CZipReader(file, true, true, 0);
        EXPECT_EQ(0u, reader->getFileCount());
        reader->drop();
        file->drop();
    }
    IReadFile* file = createMemoryReadFile(zipBytes.data(), static_cast<long>(zipBytes.size()), "f", false);
    // isValid must look at the start of the file wherever the position is, and put the position
    // back afterwards.
    file->seek(3);
    EXPECT_TRUE(CZipReader::isValid(file));
    EXPECT_EQ(3, file->getPos());
    file->drop();
}

TEST(ZipReader, RefusesDamagedMembersWithALogLine) {
    // Each case spoils one aspect of a member. The logged text tells which check caught it, so a
    // refusal for some other reason does not pass.
    struct SCase {
        const char* label;
        kvtest::ZipBuilder::SMember member;
        const char* logged;
        bool scanned; // the member still enters the directory
    };
    // Builds a consistent 3000-byte member; a case then overrides what it needs, leaving the rest
    // correct.
    auto member = [](bool deflate) {
        kvtest::ZipBuilder::SMember m;
        m.name = "bad.txt";
        m.data = bigText(3000);
        m.deflate = deflate;
        return m;
    };
    std::vector<SCase> cases;
    {
        SCase c{"corrupt stream", member(true), "Error decompressing", true};
        c.member.corruptStream = true;
        cases.push_back(c);
    }
    {
        SCase c{"wrong crc", member(true), "Error decompressing", true};
        // The stream inflates to the right length, so the checksum is what gives this one away.
        c.member.crcField = 0x12345678;
        cases.push_back(c);
    }
    {
        SCase c{"uncompressed size too large", member(true), "Error decompressing", true};
        // One byte more than the 3000 the stream really yields, so the inflated data comes up
        // short.
        c.member.uncompressedSizeField = 3001;
        cases.push_back(c);
    }
    {
        SCase c{"uncompressed size absurd", member(true), "too large to inflate", true};
        // Nearly 4 GiB claimed for a small stream is refused by its size, under a different
        // message than a failed inflation.
        c.member.uncompressedSizeField = 0xFFFFFFF0u;
        cases.push_back(c);
    }
    {
        SCase c{"unknown method", member(false), "file has unsupported compression method.", true};
        c.member.compressionMethod = 12;
        cases.push_back(c);
    }
    {
        SCase c{"stored size past the end", member(false), "runs past the end", true};
        // The scan still lists this member, and the 1 GiB window is refused when it is opened.
        c.member.uncompressedSizeField = 1u << 30;
        cases.push_back(c);
    }
    {
        SCase c{"compressed size past the end", member(true), "runs past the end", false};
        // A wrong compressed size, unlike a wrong uncompressed one, already keeps the member out
        // of the directory.
        c.member.compressedSizeField = 0x7FFFFFFF;
        cases.push_back(c);
    }
    {
        SCase c{"name length over 1023", member(false), "name is too long", false};
        // 1024 is the first length over the limit.
        c.member.nameLengthField = 1024;
        cases.push_back(c);
    }
    {
        SCase c{"name length beyond the archive", member(false), "runs past the end", false};
        // Taken as a signed 16-bit number this would be -32767. It has to count as 32769, which is
        // more than the whole archive holds.
        c.member.nameLengthField = 0x8001;
        cases.push_back(c);
    }
    {
        // 320 KB may claim 300 MiB by the deflate ratio, but no asset is that large.
        SCase c{"inflated size over the limit", member(false), "too large to inflate", true};
        // The member is built as stored and merely labelled as deflated, so its compressed size is
        // the full 327680 bytes. 300 MiB is 960 times that, below the roughly 1032 that deflate
        // can reach, so a test of the ratio alone would let the claim pass. The size limit must
        // act before these bytes are treated as a stream.
        c.member.data = bigText(320 * 1024);
        c.member.compressionMethod = 8;
        c.member.uncompressedSizeField = 300u << 20;
        cases.push_back(c);
    }
    {
        SCase c{"negative extra length", member(false), "extra-field length", false};
        // All bits set is -1 in signed 16 bits; the expected message names the extra-field length
        // itself.
        c.member.extraLengthField = 0xFFFF;
        cases.push_back(c);
    }
    {
        SCase c{"huge extra length", member(false), "runs past the end", false};
        // The largest positive signed 16-bit value passes a sign check, but 32767 bytes do not fit
        // in an archive of little more than 3000.
        c.member.extraLengthField = 0x7FFF;
        cases.push_back(c);
    }
    {
        SCase c{"descriptor with a wrong crc", member(true), "Error decompressing", true};
        // With the header sizes left out, the checksum must still be compared.
        c.member.dataDescriptor = true;
        c.member.sizesInHeader = false;
        c.member.crcField = 0x0BADF00D;
        cases.push_back(c);
    }
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.label);
        CCaptureLogger log;
        // The sound member comes first, so it is scanned before any damage and must stay readable
        // in all cases.
        SZipInMemory zip(kvtest::ZipBuilder().stored("a-good.txt", "good").add(c.member).build(), true, true);
        EXPECT_EQ(c.scanned ? 2u : 1u, zip.reader->getFileCount());
        EXPECT_EQ("good", zip.content("a-good.txt"));
        EXPECT_EQ("<none>", zip.content("bad.txt"));
        EXPECT_TRUE(log.contains(c.logged, ELL_ERROR));
    }
}

TEST(ZipReader, TruncatedArchivesKeepTheMembersBeforeTheCut) {
    const std::vector<unsigned char> whole =
        kvtest::ZipBuilder().stored("one.txt", "first").stored("two.txt", "second member").build();
    // Cut inside the second header, its name, and its data.
    for (size_t cut : {size_t(30 + 7 + 5 + 10), size_t(30 + 7 + 5 + 33), size_t(30 + 7 + 5 + 30 + 7 + 4)}) {
        // The first member takes 42 bytes: 30 of fixed header, 7 of name and 5 of data. The cuts
        // therefore fall at 52, ten bytes into the second header; at 75, three characters into its
        // name; and at 83, after 4 of its 13 data bytes. Even the last, with a complete header,
        // leaves the second member out.
        SCOPED_TRACE(cut);
        SZipInMemory zip(std::vector<unsigned char>(whole.begin(), whole.begin() + cut), true, true);
        EXPECT_EQ(1u, zip.reader->getFileCount());
        EXPECT_EQ("first", zip.content("one.txt"));
    }
}

TEST(ZipReader, PooledMembersShareHandlesAndKeepTheReaderAlive) {
    SZipInMemory zip(kvtest::ZipBuilder().stored("a", "AAAA").stored("b", "BBBB").stored("c", "CCCC").build(), true,
                     true, 3);
    CZipReader* reader = zip.reader;
    IReadFile* a = reader->openFile("a");
    IReadFile* b = reader->openFile("b");
    IReadFile* c = reader->openFile("c");
    ASSERT_TRUE(a && b && c);
    // Interleaved reads through shared handles stay correct.
    std::string text;
    char ch;
    for (int i = 0; i < 4; ++i)
        for (IReadFile* f : {a, b, c})
            if (f->read(&ch, 1) == 1)
                text += ch;
    // One byte per member in turn gives "ABC" four times. If a read continued from wherever a
    // shared handle stood, letters would repeat or go missing.
    EXPECT_EQ("ABCABCABCABC", text);
    // All three members are open, so no handle is free to be released.
    EXPECT_EQ(0, reader->releaseUnusedPoolHandles());

    reader->grab();
    zip.reader->drop(); // the test's own extra reference; members still hold it
    c->drop();
    b->drop();
    a->drop();
    // With no member open the call again returns 0; it returns 1 further down, where two of three
    // are still open.
    EXPECT_EQ(0, reader->releaseUnusedPoolHandles());
    // A second round reuses the pool; with two open, the unused third handle goes.
    a = reader->openFile("a");
    b = reader->openFile("b");
    c = reader->openFile("c");
    c->drop();
    EXPECT_EQ(1, reader->releaseUnusedPoolHandles());
    // Releasing the spare handle must not disturb the two members still in use.
    EXPECT_EQ("AAAA", readWhole(a));
    EXPECT_EQ("BBBB", readWhole(b));
    a->drop();
    b->drop();
}

TEST(ZipReader, FileSystemSumsReleasedPoolHandles) {
    kvtest::TempDataDir dir;
    ASSERT_TRUE(kvtest::ZipBuilder().stored("a", "1").stored("b", "2").stored("c", "3").writeTo(
        "app/native/data/pool.zip"));
    CFileSystem* fs = new CFileSystem();
    fs->grab();
    ASSERT_TRUE(fs->addZipFileArchive("pool.zip", true, true, 3));
    IReadFile* a = fs->createAndOpenFile("a");
    IReadFile* b = fs->createAndOpenFile("b");
    IReadFile* c = fs->createAndOpenFile("c");
    c->drop();
    // A name that matches no archive releases nothing. The matching one gives up the handle that c
    // left, and the call without a name then finds nothing more to release.
    EXPECT_EQ(0, fs->releaseUnusedPoolHandles("other.zip"));
    EXPECT_EQ(1, fs->releaseUnusedPoolHandles("pool.zip"));
    EXPECT_EQ(0, fs->releaseUnusedPoolHandles());
    a->drop();
    b->drop();
    fs->drop();
}

TEST(ZipReader, FindsEveryMemberOfALargeUnsortedDirectory) {
    kvtest::ZipBuilder builder;
    std::vector<std::string> names;
    // A fixed seed gives the same names on each run, and the unsigned arithmetic wraps without
    // harm.
    u32 seed = 7;
    for (int i = 0; i < 500; ++i) {
        seed = seed * 1103515245u + 12345u;
        // The reader ignores case and folders, so the random part alone could collide. The index
        // at the end keeps all 500 names distinct, and the random digits before it keep them out
        // of sorted order.
        names.push_back("Dir" + std::to_string(seed % 5) + "/M" + std::to_string((seed >> 8) % 100000) + "_" +
                        std::to_string(i) + (i % 3 ? ".txt" : ".BIN"));
        if (i % 2)
            builder.stored(names.back(), std::to_string(i));
        else
            builder.deflated(names.back(), std::to_string(i));
    }
    SZipInMemory zip(builder.build(), true, true);
    ASSERT_EQ(500u, zip.reader->getFileCount());
    // The content is the index itself, so a lookup that lands on a neighbour is caught.
    for (int i = 0; i < 500; ++i)
        EXPECT_EQ(std::to_string(i), zip.content(names[i].c_str())) << names[i];
}

// The directory is read in blocks: headers, names and data that straddle a
// block's end, a member far larger than a block and long names must all
// come out whole, from memory and from disk alike.
TEST(ZipReader, MembersStraddlingReadBlocksComeOutWhole) {
    kvtest::ZipBuilder builder;
    std::vector<std::string> names, bodies;
    u32 seed = 99;
    for (int i = 0; i < 120; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Sizes run from 0 to 2999, with 20000 added for each seventh member and 300000 for number
        // 40, so headers fall at irregular offsets.
        const size_t size = i == 40 ? 300000 : (seed >> 8) % 3000 + (i % 7 == 0 ? 20000 : 0);
        std::string body(size, '\0');
        // Steps of 7 visit all 26 letters before repeating, and adding i shifts the pattern per
        // member, so lost, doubled or swapped bytes change the text.
        for (size_t k = 0; k < size; ++k)
            body[k] = static_cast<char>('a' + (k * 7 + i) % 26);
        // Names of more than 900 characters make it likelier that a name itself is split between
        // two reads.
        names.push_back(std::string(i % 11 == 0 ? 900 : 5, 'n') + std::to_string(i));
        bodies.push_back(body);
        if (i % 2)
            builder.stored(names.back(), body);
        else
            builder.deflated(names.back(), body);
    }
    const std::vector<unsigned char> bytes = builder.build();
    SZipInMemory zip(bytes, false, false);
    ASSERT_EQ(120u, zip.reader->getFileCount());
    for (int i = 0; i < 120; ++i)
        ASSERT_EQ(bodies[i], zip.content(names[i].c_str())) << names[i];

    // The same bytes go through a real file, placed where createReadFile looks for "blocks.zip".
    kvtest::TempDataDir dir;
    FILE* out = std::fopen("app/native/data/blocks.zip", "wb");
    ASSERT_TRUE(out);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    IReadFile* disk = createReadFile("blocks.zip");
    ASSERT_TRUE(disk);
    CZipReader* reader = new CZipReader(disk, false, false, 0);
    disk->drop();
    ASSERT_EQ(120u, reader->getFileCount());
    // A step of 13 alternates between even and odd numbers, so the sample has deflated as well as
    // stored members.
    for (int i = 0; i < 120; i += 13) {
        IReadFile* member = reader->openFile(names[i].c_str());
        ASSERT_TRUE(member) << names[i];
        EXPECT_EQ(bodies[i], readWhole(member)) << names[i];
        member->drop();
    }
    reader->drop();
}

// Inflated members are held whole in memory: the bytes alive at once are
// bounded per archive (the larger of 64 MiB and what its deflated members
// hold) and per process, and come back when the last clone of a member goes.
TEST(ZipReader, InflationIsBoundedPerArchiveAndPerProcess) {
    // 40 MiB is within the 64 MiB bound once but not twice.
    const std::vector<unsigned char> block(40u << 20, 'z');
    SZipInMemory zip(kvtest::ZipBuilder().deflated("big.bin", block).build(), false, false);
    IReadFile* first = zip.reader->openFile("big.bin");
    ASSERT_NE(nullptr, first);
    // The clone keeps the inflated bytes alive after the original is dropped, so they still count
    // against the archive and the next open is refused.
    IReadFile* copy = first->clone(false);
    first->drop();
    {
        CCaptureLogger log;
        EXPECT_EQ(nullptr, zip.reader->openFile("big.bin"));
        EXPECT_TRUE(log.contains("archive", ELL_ERROR));
    }
    copy->drop();
    IReadFile* again = zip.reader->openFile("big.bin");
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(long(block.size()), again->getSize());
    again->drop();

    // Two archives, each within its own bound, against a lower process bound.
    const u64 previous = CZipReader::setProcessInflateLimit(50u << 20);
    // Each archive's 30 MiB is within its own bound, but the two together make 60 against the 50
    // allowed for the process.
    const std::vector<unsigned char> part(30u << 20, 'y');
    SZipInMemory one(kvtest::ZipBuilder().deflated("part.bin", part).build(), false, false);
    SZipInMemory two(kvtest::ZipBuilder().deflated("part.bin", part).build(), false, false);
    IReadFile* held = one.reader->openFile("part.bin");
    ASSERT_NE(nullptr, held);
    {
        CCaptureLogger log;
        EXPECT_EQ(nullptr, two.reader->openFile("part.bin"));
        EXPECT_TRUE(log.contains("process", ELL_ERROR));
    }
    held->drop();
    IReadFile* later = two.reader->openFile("part.bin");
    // A failed check here does not leave the test, and the null test guards the drop, so the limit
    // below is still put back.
    EXPECT_NE(nullptr, later);
    if (later)
        later->drop();
    CZipReader::setProcessInflateLimit(previous);
}

// A released member's block serves the next member of a similar size: each
// member still comes out with its own bytes, also after a damaged member
// and while an earlier one is still held.
TEST(ZipReader, MembersInflatedIntoReleasedBlocksHoldTheirOwnBytes) {
    const std::vector<unsigned char> a = bigText(4000);
    std::vector<unsigned char> b = bigText(3500);
    // Flipping this bit turns the lower-case letters into capitals. a and b then have no byte
    // value in common, and remains of one in the other's block are visible.
    for (unsigned char& c : b)
        c = static_cast<unsigned char>(c ^ 0x20);
    kvtest::ZipBuilder::SMember damaged;
    damaged.name = "damaged.txt";
    damaged.data = bigText(3900);
    damaged.deflate = true;
    damaged.corruptStream = true;
    SZipInMemory zip(
        kvtest::ZipBuilder().deflated("a.txt", a).deflated("b.txt", b).add(damaged).deflated("tiny.txt", "tiny").build(),
        false, false);
    const std::string textA(a.begin(), a.end()), textB(b.begin(), b.end());
    // content drops the member before returning, so a's block is free when b, a little smaller, is
    // opened.
    EXPECT_EQ(textA, zip.content("a.txt"));
    EXPECT_EQ(textB, zip.content("b.txt"));
    {
        CCaptureLogger log;
        EXPECT_EQ("<none>", zip.content("damaged.txt"));
    }
    // While this one is held, its block must not be given to b; reading it after b was inflated
    // proves that it was not.
    IReadFile* held = zip.reader->openFile("a.txt");
    ASSERT_NE(nullptr, held);
    EXPECT_EQ(textB, zip.content("b.txt"));
    EXPECT_EQ(textA, readWhole(held));
    held->drop();
    // Four bytes after members of thousands: the size must come from the member and not from a
    // block used earlier.
    EXPECT_EQ("tiny", zip.content("tiny.txt"));
    EXPECT_EQ(textA, zip.content("a.txt"));
}

} // namespace
} // namespace zip_reader_test
