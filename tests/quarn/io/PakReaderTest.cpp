/*
 * Feeds PACK archives built in memory to CPakReader and checks which tags it accepts, how it sizes
 * the directory, how names are looked up and what happens when fields point past the end.
 * PackBuilder lays out the bytes and can override header fields; SPackInMemory opens the result
 * and returns a member's text by name. Tests that expect messages create a CCaptureLogger before
 * the reader, since the directory is read during construction.
 */
#include "support/CCaptureLogger.h"
#include "CMemoryReadFile.h"
#include "CPakReader.h"

#include "support/PackBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::io;

namespace {

// Owns the archive bytes together with the reader over them. The memory file reads m_bytes in
// place, so the destructor drops the reader while the vector still exists.
class SPackInMemory {
public:
    SPackInMemory(const std::vector<unsigned char>& bytes, bool ignoreCase, bool ignorePaths) : m_bytes(bytes) {
        IReadFile* file = createMemoryReadFile(m_bytes.data(), static_cast<long>(m_bytes.size()), "test.pak", false);
        reader = new CPakReader(file, ignoreCase, ignorePaths);
        // The reader holds its own reference by now, so this gives up just the one from the
        // factory.
        file->drop();
    }
    ~SPackInMemory() { reader->drop(); }

    std::string content(const char* name) {
        IReadFile* file = reader->openFile(name);
        if (!file)
            return "<none>";
        std::string out(static_cast<size_t>(file->getSize()), '\0');
        if (!out.empty())
            out.resize(static_cast<size_t>(std::max(0, file->read(&out[0], static_cast<unsigned int>(out.size())))));
        file->drop();
        return out;
    }

    std::vector<unsigned char> m_bytes;
    CPakReader* reader;
};

} // namespace

TEST(PakReader, AcceptsOnlyThePaTag) {
    struct SCase {
        const char* tag;
        bool accepted;
    };
    // Just the first two characters count: "PAxx" passes, while "XA" and "PX" each get one of the
    // two wrong.
    const SCase cases[] = {{"PACK", true}, {"PAxx", true}, {"PK\3\4", false}, {"XA", false}, {"PX", false}, {"", false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.tag);
        kvtest::PackBuilder builder;
        builder.tag = c.tag;
        SPackInMemory pack(builder.add("m.txt", "data").build(), true, true);
        EXPECT_EQ(c.accepted ? 1u : 0u, pack.reader->getFileCount());
        EXPECT_EQ(c.accepted ? "data" : "<none>", pack.content("m.txt"));
    }
    // Three bytes are too short even for the four-byte tag, although they begin with "PA".
    SPackInMemory shortFile(std::vector<unsigned char>{'P', 'A', 0}, true, true);
    EXPECT_EQ(0u, shortFile.reader->getFileCount());
}

TEST(PakReader, ReadsWholeEntriesAndFullLengthNames) {
    // A directory entry has 64 bytes: 56 for the name, then position and length. A name of 56
    // fills its field and leaves no room for a terminator.
    const std::string longName(56, 'n');
    kvtest::PackBuilder builder;
    builder.add("first.txt", "1111").add(longName, "long");
    // 100 / 64 is 1, so the second entry is ignored although its bytes are present.
    builder.directoryLengthField = 100; // one entry and 36 stray bytes
    builder.trailer = std::vector<unsigned char>(64, 0);
    SPackInMemory one(builder.build(), false, false);
    EXPECT_EQ(1u, one.reader->getFileCount());
    EXPECT_EQ("1111", one.content("first.txt"));

    // Without the override both entries are listed, and the full-length name is found whole.
    builder.directoryLengthField = -1;
    SPackInMemory both(builder.build(), false, false);
    ASSERT_EQ(2u, both.reader->getFileCount());
    EXPECT_EQ("long", both.content(longName.c_str()));
}

TEST(PakReader, LookupFollowsTheCaseAndPathOptions) {
    const std::vector<unsigned char> bytes = kvtest::PackBuilder().add("Maps/Level1.Dat", "level").build();
    struct SCase {
        bool ignoreCase;
        bool ignorePaths;
        const char* request;
        bool found;
    };
    // When paths are ignored, even a wrong folder in the request does no harm, and a backslash
    // separates folders as a slash does. When they count, the bare name is not enough.
    const SCase cases[] = {
        {true, true, "level1.dat", true},     {true, true, "other\\MAPS/LEVEL1.dat", true},
        {true, false, "maps/level1.dat", true}, {true, false, "level1.dat", false},
        {false, true, "Level1.Dat", true},    {false, true, "level1.dat", false},
        {false, false, "Maps/Level1.Dat", true}, {false, false, "Level1.Dat", false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.request);
        SPackInMemory pack(bytes, c.ignoreCase, c.ignorePaths);
        EXPECT_EQ(c.found ? "level" : "<none>", pack.content(c.request));
    }
}

TEST(PakReader, RefusesDirectoriesPastTheEndAndCutsMembersThere) {
    {
        CCaptureLogger log;
        kvtest::PackBuilder builder;
        builder.add("a", "x").add("b", "y");
        // The length claims 1000 entries but the archive ends after two, so those two are kept and
        // the excess is logged.
        builder.directoryLengthField = 64 * 1000;
        SPackInMemory pack(builder.build(), true, true);
        EXPECT_EQ(2u, pack.reader->getFileCount());
        EXPECT_TRUE(log.contains("PACK directory runs past the end", ELL_ERROR));
    }
    {
        CCaptureLogger log;
        kvtest::PackBuilder builder;
        builder.add("a", "x");
        // Adding the 64 bytes of one entry to this offset exceeds the signed 32-bit range, so an
        // end computed that way would turn negative and seem to fit.
        builder.directoryOffsetField = 0x7FFFFFF0;
        SPackInMemory pack(builder.build(), true, true);
        EXPECT_EQ(0u, pack.reader->getFileCount());
        EXPECT_TRUE(log.contains("PACK directory runs past the end", ELL_ERROR));
    }
    {
        // Entries whose data runs past the end stay in the directory; their
        // windows hold only what the archive has.
        CCaptureLogger log;
        std::vector<unsigned char> bytes =
            kvtest::PackBuilder().add("a", "x").add("b", "y").add("c", "z").build();
        // The directory is the last thing in the archive, three entries of 64 bytes.
        const size_t entries = bytes.size() - 3 * 64;
        // The low byte of the position is enough because this archive is far smaller than 256
        // bytes before its directory.
        const size_t positionOfB = bytes[entries + 64 + 56];
        bytes[entries + 64 + 63] = 0x40;                                // b: length 0x40000001
        bytes[entries + 128 + 59] = 0x7F;                               // c: position past the end
        SPackInMemory pack(bytes, true, true);
        EXPECT_EQ(3u, pack.reader->getFileCount());
        EXPECT_EQ("x", pack.content("a"));
        const std::string b = pack.content("b");
        // The cut window reaches from b's position to the archive's end, so it also takes in c's
        // data and the directory.
        EXPECT_EQ(bytes.size() - positionOfB, b.size());
        EXPECT_EQ('y', b[0]);
        // Nothing is left at c's position, so it opens as an empty file and is not refused.
        EXPECT_EQ("", pack.content("c"));
        EXPECT_TRUE(log.entries().empty());
    }
}
