/*
 * Runs string fixtures through the game's loaders and checks what the look-ups return, for good
 * and for damaged input. Pack tests turn source text into three byte blocks with compile(), wrap
 * them as memory files in a FileSet and hand them to a CStrings through load(), which takes texts
 * and offsets first and the name map second. Queries then go through the manager, where an id is
 * slot * 1024 + index, or to the pack itself, where it is the bare index. Global table tests skip
 * the files: a writer builds one block and Load reads it from memory. The last test covers number,
 * lower-case and date formatting.
 */
#include "Application/Data/GlobalStringTable.h"
#include "Application/Data/StringManager.h"
#include "Application/Data/StringUtils.h"
#include "support/CGameLogCapture.h"
#include "quarn/io/fileFactories.h"
#include "Quarn/Io/CCustomFileSystem.h"
#include "support/GlaPacker.h"
#include "support/GlobalStringTableWriter.h"
#include "support/StringPackCompiler.h"
#include "support/TempDataDir.h"

#include <boost/intrusive_ptr.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using kvtest::StringPackCompiler;
typedef std::vector<unsigned char> Bytes;

// Memory files over fixture bytes, dropped at the end of the test.
class FileSet {
public:
    // The destructor body runs before the members are destroyed, so the files are dropped while
    // their bytes in m_blocks still exist. The tests declare the FileSet ahead of the manager or
    // pack, which makes it outlive them.
    ~FileSet() {
        for (quarn::io::IReadFile* file : m_files)
            file->drop();
    }
    quarn::io::IReadFile* open(const Bytes& bytes, const char* name) {
        // The file gets a pointer to this copy, not to the caller's bytes, which may be a
        // temporary. A later push_back can move the Bytes objects, but a moved vector keeps its
        // heap buffer, so the pointers given to earlier files stay valid.
        m_blocks.push_back(bytes);
        const Bytes& kept = m_blocks.back();
        // data() of an empty vector may be null; the literal gives an empty file a real address
        // with length 0.
        quarn::io::IReadFile* file =
            quarn::io::createMemoryReadFile(kept.empty() ? "" : (const void*)kept.data(), long(kept.size()), name, false);
        m_files.push_back(file);
        return file;
    }

private:
    std::vector<Bytes> m_blocks;
    std::vector<quarn::io::IReadFile*> m_files;
};

// EXPECT is used because ASSERT cannot return from a function with a result. After a failed parse
// or compile the test therefore goes on with whatever files holds.
StringPackCompiler::SFiles compile(const std::string& source) {
    StringPackCompiler::Strings strings;
    StringPackCompiler::SFiles files;
    std::string error;
    EXPECT_TRUE(StringPackCompiler::parse(source, strings, &error)) << error;
    EXPECT_TRUE(StringPackCompiler::compile(strings, files, &error)) << error;
    return files;
}

// The order matters: loading texts forgets the names of the pack, so a map loaded first would be
// lost. A failed ASSERT leaves only this helper, and the calling test continues.
void load(CStrings* pack, FileSet& files, const StringPackCompiler::SFiles& pf) {
    ASSERT_EQ(0, pack->LoadStringPack(files.open(pf.texts, "t.bin"), files.open(pf.offsets, "t.off")));
    ASSERT_EQ(0, pack->LoadStringMap(files.open(pf.map, "t_map.bin")));
}

TEST(StringTablesTest, PacksGiveIdsNamesAndTexts) {
    FileSet files;
    StringManager manager;
    // The comment line and the blank line take no index, so PLAY is 0, SHARED 1 and QUIT 2. The
    // source holds a backslash and an n in QUIT, which the parser turns into a real line break.
    load(manager.CreateStringPack(3), files, compile("# menu\nPLAY=Play\nSHARED=from slot 3\n\nQUIT=Quit\\nnow\n"));
    load(manager.CreateStringPack(1), files, compile("SHARED=from slot 1\nEMPTY=\n"));

    EXPECT_EQ(nullptr, manager.GetStringPack(0));
    EXPECT_EQ(nullptr, manager.GetStringPack(2));
    EXPECT_EQ(3 * 1024 + 0, manager.GetStringIdFromName("PLAY"));
    EXPECT_EQ(3 * 1024 + 2, manager.GetStringIdFromName("QUIT"));
    // The lower slot wins for a name held twice.
    EXPECT_EQ(1 * 1024 + 0, manager.GetStringIdFromName("SHARED"));
    // Names are matched with their case, and a null name is answered like an unknown one.
    EXPECT_EQ(-1, manager.GetStringIdFromName("play"));
    EXPECT_EQ(-1, manager.GetStringIdFromName(nullptr));

    EXPECT_STREQ("Quit\nnow", manager.GetString(3 * 1024 + 2));
    EXPECT_STREQ("from slot 1", manager.GetString(1024));
    // EMPTY is index 1 of slot 1, a real string without text. Unknown ids give the same empty text
    // below, so only the name look-up, which returns null for them, tells the two apart.
    EXPECT_STREQ("", manager.GetString(1025));
    EXPECT_STREQ("QUIT", manager.GetStringNameFromId(3 * 1024 + 2));
    // Ids that name nothing.
    EXPECT_STREQ("", manager.GetString(-1));
    // One past the last string of slot 3; the next line asks a slot that was never created.
    EXPECT_STREQ("", manager.GetString(3 * 1024 + 3));
    EXPECT_STREQ("", manager.GetString(7 * 1024));
    EXPECT_EQ(nullptr, manager.GetStringNameFromId(-1));
    EXPECT_EQ(nullptr, manager.GetStringNameFromId(2 * 1024));
    EXPECT_EQ(nullptr, manager.CreateStringPack(-1));
}

// 1024 strings use up every index of a slot. The last id is 5 * 1024 + 1023 = 6143, and 6144 would
// already be index 0 of slot 6.
TEST(StringTablesTest, FullPackReachesIndex1023) {
    std::string source;
    for (int i = 0; i < 1024; ++i)
        source += "S" + std::to_string(i) + "=text " + std::to_string(i) + "\n";
    FileSet files;
    StringManager manager;
    load(manager.CreateStringPack(5), files, compile(source));
    EXPECT_EQ(6143, manager.GetStringIdFromName("S1023"));
    EXPECT_EQ(6143, StringManager::MakeStringId(5, 1023));
    EXPECT_STREQ("text 1023", manager.GetString(6143));
    EXPECT_STREQ("S1023", manager.GetStringNameFromId(6143));
}

TEST(StringTablesTest, ReloadingASlotDropsTheOldNames) {
    FileSet files;
    StringManager manager;
    CStrings* pack = manager.CreateStringPack(0);
    load(pack, files, compile("OLD=old text\n"));
    StringPackCompiler::SFiles next = compile("NEW=new text\n");
    // Asking for a slot that exists returns the same object, so pointers to a pack survive the
    // reload.
    EXPECT_EQ(pack, manager.CreateStringPack(0));
    ASSERT_EQ(0, pack->LoadStringPack(files.open(next.texts, "b"), files.open(next.offsets, "o")));
    // Between the two loads the pack has new texts but no names: OLD is gone and NEW is unknown
    // until its map arrives, although id 0 already gives the new text.
    EXPECT_EQ(-1, manager.GetStringIdFromName("OLD"));
    EXPECT_EQ(-1, manager.GetStringIdFromName("NEW"));
    EXPECT_STREQ("new text", manager.GetString(0));
    ASSERT_EQ(0, pack->LoadStringMap(files.open(next.map, "m")));
    EXPECT_EQ(0, manager.GetStringIdFromName("NEW"));
}

TEST(StringTablesTest, DamagedPackFilesAreRefused) {
    CGameLogCapture logger;
    FileSet files;
    CStrings pack;
    StringPackCompiler::SFiles good = compile("A=alpha\nB=beta\n");
    load(&pack, files, good);

    // A missing file keeps the old content.
    EXPECT_EQ(-1, pack.LoadStringPack(nullptr, files.open(good.offsets, "o")));
    EXPECT_STREQ("beta", pack.GetString(1));
    // A pack asked directly knows no slot, so the id of B is its index, 1.
    EXPECT_EQ(1, pack.GetStringIdFromName("B"));

    // An offset past the text file empties the pack instead of pointing outside it.
    Bytes badOffsets = {0x01, 0x00, 0xFF, 0x00};
    EXPECT_EQ(-1, pack.LoadStringPack(files.open(good.texts, "t"), files.open(badOffsets, "o")));
    EXPECT_TRUE(logger.contains("offset table short or out of range", quarn::ELL_ERROR));
    EXPECT_EQ(0, pack.GetStringCount());
    // A pack without texts answers null, while an index past the end of a loaded pack gives an
    // empty string, as the check after the unterminated text shows.
    EXPECT_EQ(nullptr, pack.GetString(0));

    // Fewer offsets than the count announces.
    Bytes shortOffsets = {0x05, 0x00, 0x02, 0x00};
    EXPECT_EQ(-1, pack.LoadStringPack(files.open(good.texts, "t"), files.open(shortOffsets, "o")));

    // A text file without a final terminator still yields terminated strings.
    Bytes unterminated = {'a', 'b', 'c'};
    // The offset 3 equals the length of the text, which is still in range. The loader has to add
    // the terminator itself, since the three bytes carry none.
    Bytes oneOffset = {0x01, 0x00, 0x03, 0x00};
    EXPECT_EQ(0, pack.LoadStringPack(files.open(unterminated, "t"), files.open(oneOffset, "o")));
    EXPECT_STREQ("abc", pack.GetString(0));
    EXPECT_STREQ("", pack.GetString(1));

    // A name map that ends early keeps the names before the end.
    Bytes shortMap = {0x03, 0x00, 0x01, 0x00, 'X', 0x05, 0x00, 'Y'};
    EXPECT_EQ(-1, pack.LoadStringMap(files.open(shortMap, "m")));
    EXPECT_EQ(1, pack.GetNameCount());
    EXPECT_EQ(0, pack.GetStringIdFromName("X"));
}

class StringPackFilesTest : public kvtest::TempDataDirTest {};

TEST_F(StringPackFilesTest, PacksLoadFromAStringsPackage) {
    // The compiler's files, stored in a package the way the game ships them.
    StringPackCompiler::SFiles french = compile("HELLO=Bonjour\nBYE=Au revoir\n");
    // The language suffix goes into the names of the text and offset files only. The map is
    // MAIN_map.bin without it, as names do not depend on the language.
    ASSERT_TRUE(StringPackCompiler::write("staging", "MAIN", "_FR", french));
    kvtest::GlaPacker packer;
    for (const char* name : {"MAIN_FR.bin", "MAIN_FR.off", "MAIN_map.bin"})
        ASSERT_TRUE(packer.add(name, kvtest::readFile(std::string("staging/") + name)));
    ASSERT_TRUE(packer.write("app/native/data/strings.gla"));

    boost::intrusive_ptr<CCustomFileSystem> fs(new CCustomFileSystem());
    ASSERT_TRUE(fs->addCustomPakArchive("strings.gla"));
    quarn::io::IReadFile* texts = fs->createAndOpenFile("MAIN_FR.bin");
    quarn::io::IReadFile* offsets = fs->createAndOpenFile("MAIN_FR.off");
    quarn::io::IReadFile* map = fs->createAndOpenFile("MAIN_map.bin");
    StringManager manager;
    CStrings* pack = manager.CreateStringPack(2);
    EXPECT_EQ(0, pack->LoadStringPack(texts, offsets));
    EXPECT_EQ(0, pack->LoadStringMap(map));
    // The files were opened here, so they are dropped here and not by a FileSet. This happens
    // before the look-ups, which therefore need texts the pack keeps for itself.
    texts->drop();
    offsets->drop();
    map->drop();
    EXPECT_STREQ("Au revoir", manager.GetString(manager.GetStringIdFromName("BYE")));
    // BYE is the second string of slot 2: 2 * 1024 + 1 = 2049.
    EXPECT_EQ(2049, manager.GetStringIdFromName("BYE"));
}

TEST(StringTablesTest, CompilerEnforcesTheFormatLimits) {
    StringPackCompiler::SFiles files;
    std::string error;
    StringPackCompiler::Strings tooMany;
    // One string more than the 1024 indices of a slot.
    for (int i = 0; i < 1025; ++i)
        tooMany.emplace_back("N" + std::to_string(i), "x");
    EXPECT_FALSE(StringPackCompiler::compile(tooMany, files, &error));

    // An offset has two bytes, so it cannot exceed 65535. After the 70000 characters of BIG the
    // next string is out of reach, and the error has to name that one, AFTER.
    StringPackCompiler::Strings tooLong = {{"BIG", std::string(70000, 'x')}, {"AFTER", "y"}};
    EXPECT_FALSE(StringPackCompiler::compile(tooLong, files, &error));
    EXPECT_NE(std::string::npos, error.find("AFTER"));

    // The explicit length 3 keeps the zero inside the string; a plain literal would stop at a.
    // Texts are read back as C strings, so an inner zero would cut them short and the compiler
    // refuses it.
    StringPackCompiler::Strings zero = {{"Z", std::string("a\0b", 3)}};
    EXPECT_FALSE(StringPackCompiler::compile(zero, files, &error));

    StringPackCompiler::Strings parsed;
    // A line that is neither blank nor a comment needs an equals sign, though the text after it
    // may be empty.
    EXPECT_FALSE(StringPackCompiler::parse("no equals sign\n", parsed, &error));
}

TEST(StringTablesTest, GlobalStringTableLoads) {
    kvtest::GlobalStringTableWriter writer;
    writer.add(0x1234, "first");
    writer.add(7, "");
    writer.add(0x1234, "replaced");
    writer.add(0xFFFFFFFFu, "last");
    // Both forms of the block hold the same entries and have to give the same answers.
    for (bool terminated : {true, false}) {
        Bytes block = writer.build(terminated, 12);
        GlobalStringTable table;
        EXPECT_TRUE(table.Load(block.data(), unsigned(block.size())));
        EXPECT_STREQ("replaced", table.GetString(0x1234));
        // Key 7 exists with an empty text, whereas the missing key 8 gives null. The highest
        // 32-bit value is an ordinary key, not a marker, and four adds leave 3 entries because
        // 0x1234 was added twice.
        EXPECT_STREQ("", table.GetString(7));
        EXPECT_STREQ("last", table.GetString(0xFFFFFFFFu));
        EXPECT_EQ(nullptr, table.GetString(8));
        EXPECT_EQ(3u, table.GetCount());
        // A second load is refused.
        EXPECT_FALSE(table.Load(block.data(), unsigned(block.size())));
    }
}

// Look-ups against a map of the same entries (the later text of a key wins),
// for keys close together (a direct table) and scattered ones (a search), in
// no particular order and with repeats, and for the keys around each.
TEST(StringTablesTest, GlobalStringTableFindsDenseAndScatteredKeysAlike) {
    // The fixed seed produces the same keys on each run, so a failure can be repeated.
    std::mt19937 random(52);
    for (bool dense : {true, false}) {
        kvtest::GlobalStringTableWriter writer;
        std::map<uint32_t, std::string> model;
        for (int i = 0; i < 500; ++i) {
            // 500 draws from the 400 keys 1000 to 1399 must contain repeats. The scattered round
            // draws from the full 32-bit range.
            const uint32_t key = dense ? 1000 + uint32_t(random() % 400) : uint32_t(random());
            const std::string text = "t" + std::to_string(i);
            writer.add(key, text);
            model[key] = text;
        }
        const Bytes block = writer.build();
        GlobalStringTable table;
        ASSERT_TRUE(table.Load(block.data(), unsigned(block.size())));
        EXPECT_EQ(model.size(), table.GetCount());
        for (const auto& entry : model) {
            EXPECT_STREQ(entry.second.c_str(), table.GetString(entry.first)) << entry.first;
            // The arithmetic is unsigned: for key 0 the lower neighbour wraps to 0xFFFFFFFF, which
            // is still a valid question. Neighbours that are keys themselves are skipped.
            for (uint32_t near : {entry.first - 1, entry.first + 1}) {
                if (!model.count(near)) {
                    EXPECT_EQ(nullptr, table.GetString(near)) << near;
                }
            }
        }
        // 999 lies just below the dense range; the other two are the ends of the key type. The
        // model is asked first since a scattered key could hit one of them.
        for (uint32_t outside : {0u, 999u, 0xFFFFFFFFu}) {
            if (!model.count(outside)) {
                EXPECT_EQ(nullptr, table.GetString(outside)) << outside;
            }
        }
    }
}

TEST(StringTablesTest, GlobalStringTableFailures) {
    CGameLogCapture logger;
    kvtest::GlobalStringTableWriter writer;
    writer.add(1, "one");
    writer.add(2, "two");
    const Bytes good = writer.build();

    Bytes badTag = good;
    badTag[0] = 'X';
    GlobalStringTable table;
    EXPECT_FALSE(table.Load(badTag.data(), unsigned(badTag.size())));
    EXPECT_TRUE(logger.contains("no CST tag"));
    logger.clear();  // the capture stops at the first question: record what follows
    // Nothing was read, so the table can still load.
    EXPECT_TRUE(table.Load(good.data(), unsigned(good.size())));

    // Lengths that do not add up: failure, but what fits is kept.
    Bytes mismatch = good;
    // The old length 4 is the three letters of two and a terminator.
    mismatch[mismatch.size() - 2] = 9;  // second length 4 -> 9, past the data block
    GlobalStringTable partial;
    // False does not mean empty here: the first entry fits and stays readable, and only the second
    // is left out.
    EXPECT_FALSE(partial.Load(mismatch.data(), unsigned(mismatch.size())));
    EXPECT_TRUE(logger.contains("do not add up"));
    EXPECT_STREQ("one", partial.GetString(1));
    EXPECT_EQ(nullptr, partial.GetString(2));

    // Truncated anywhere: no read past the block.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        // A new table for each cut, so that no result depends on an earlier load. The cuts run
        // from 0 bytes to one short of the full block, which alone would load.
        GlobalStringTable shortTable;
        EXPECT_FALSE(shortTable.Load(good.data(), unsigned(cut))) << cut;
    }

    // A huge declared data size over a small block.
    Bytes huge = good;
    // Read low byte first, the four bytes give 0x7FFFFFFF, the largest signed 32-bit value. Adding
    // any position to it would overflow such a type, so the size has to be compared with what is
    // left of the block.
    huge[12] = 0xFF;
    huge[13] = 0xFF;
    huge[14] = 0xFF;
    huge[15] = 0x7F;
    GlobalStringTable hostile;
    EXPECT_FALSE(hostile.Load(huge.data(), unsigned(huge.size())));
}

TEST(StringTablesTest, TextUtilities) {
    struct {
        int value;
        const char* text;
    } numbers[] = {{0, "0"}, {-5, "-5"}, {1234567, "1234567"}, {-2147483647 - 1, "-2147483648"}, {2147483647, "2147483647"}};
    for (const auto& c : numbers) {
        // Exactly enough for the longest result: -2147483648 has 11 characters, plus the
        // terminator. The returned length does not count the terminator.
        char buffer[12];
        EXPECT_EQ(int(std::strlen(c.text)), itoa(c.value, buffer));
        EXPECT_STREQ(c.text, buffer);
    }

    // The last byte is outside ASCII and must pass unchanged, like the digits and spaces.
    char text[] = "MiXeD 123 \xC4";
    makeLower(text);
    EXPECT_STREQ("mixed 123 \xC4", text);

    struct {
        int language;
        const char* date;
        const char* morning;  // 2024-03-09 00:05:07
        const char* noon;     // 12:30:00
        const char* evening;  // 23:59:59
    } formats[] = {
        {0, "03/09/2024", "03/09/2024  12:05:07 AM", "03/09/2024  12:30:00 PM", "03/09/2024  11:59:59 PM"},
        {1, "09/03/2024", "09/03/2024  00:05:07", "09/03/2024  12:30:00", "09/03/2024  23:59:59"},
        {3, "09/03/2024", "09/03/2024  00:05:07", "09/03/2024  12:30:00", "09/03/2024  23:59:59"},
        {4, "09/03/2024", "09/03/2024  00:05:07", "09/03/2024  12:30:00", "09/03/2024  23:59:59"},
        {5, "2024.03.09", "2024.03.09  12:05:07 AM", "2024.03.09  12:30:00 PM", "2024.03.09  11:59:59 PM"},
        {7, "2024.03.09", "2024.03.09  00:05:07", "2024.03.09  12:30:00", "2024.03.09  23:59:59"},
        {8, "2024.03.09", "2024.03.09  00:05:07", "2024.03.09  12:30:00", "2024.03.09  23:59:59"},
        {2, "09.03.2024", "09.03.2024  00:05:07", "09.03.2024  12:30:00", "09.03.2024  23:59:59"},
        {6, "09.03.2024", "09.03.2024  00:05:07", "09.03.2024  12:30:00", "09.03.2024  23:59:59"},
        {-1, "09.03.2024", "09.03.2024  00:05:07", "09.03.2024  12:30:00", "09.03.2024  23:59:59"},
    };
    // Language 0 puts the month first and 5 the year, both with a 12-hour clock. 1, 3 and 4 use
    // day first with slashes, 7 and 8 year first, and the others, the unset -1 included, day first
    // with dots, all on 24 hours.
    for (const auto& f : formats) {
        EXPECT_STREQ(f.date, format_date(f.language, 2024, 3, 9)) << f.language;
        // Midnight and noon are the special cases of the 12-hour clock: hour 0 is written 12 AM
        // and hour 12 is 12 PM, while the 24-hour languages keep 00 and 12.
        EXPECT_STREQ(f.morning, format_time(f.language, 2024, 3, 9, 0, 5, 7)) << f.language;
        EXPECT_STREQ(f.noon, format_time(f.language, 2024, 3, 9, 12, 30, 0)) << f.language;
        EXPECT_STREQ(f.evening, format_time(f.language, 2024, 3, 9, 23, 59, 59)) << f.language;
    }
    // The hours next to noon: 13 becomes 01 PM with its leading zero, and 11 stays AM.
    EXPECT_STREQ("03/09/2024  01:00:00 PM", format_time(0, 2024, 3, 9, 13, 0, 0));
    EXPECT_STREQ("03/09/2024  11:00:00 AM", format_time(0, 2024, 3, 9, 11, 0, 0));
}

} // namespace
