// The list of saved games the application builds from the save folder: the
// folder scan's patterns, the header check of each file (good, damaged and
// foreign files side by side), the order, the date text of new names, and
// the save-folder check of names taken from a list.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "Application/Application.h"
#include "Application/Data/CSavedGameHeader.h"
#include "Gameplay/Core/Level/ILevelCatalogueSource.h"
#include "support/CGameLogCapture.h"
#include "support/TempDataDir.h"
#include "writers/LevelDescriptionWriter.h"
#include "writers/SavedGameHeaderWriter.h"

using kvwriters::SSavedGameHeader;

namespace {

// Levels "cm1" and "cm2" with their descriptions, as the packages give them.
class CTwoLevelSource : public ILevelCatalogueSource {
public:
    bool ReadLevelList(std::vector<uint8_t>& text) override {
        const std::string list = "cm1\ncm2\n";
        text.assign(list.begin(), list.end());
        return true;
    }
    bool ReadDescription(const std::string&, std::vector<uint8_t>& info) override {
        info = kvwriters::WriteLevelDescription(kvwriters::SLevelDescription());
        return true;
    }
    void ReadTexts(const std::string& base, const std::string&, SLevelTexts& texts) override { texts.name = base; }
    bool UsesHighResolution2D() const override { return false; }
};

std::vector<unsigned char> saveOf(const std::string& level) {
    SSavedGameHeader header;
    header.levelFile = level;
    std::vector<unsigned char> bytes = kvwriters::writeSavedGameHeader(header);
    bytes.insert(bytes.end(), 64, 0xAB); // a body the header check never reads
    return bytes;
}

class SavedGameListTest : public kvtest::TempDataDirTest {
protected:
    SavedGameListTest() {
        CTwoLevelSource source;
        app.GetLevelCatalogue().InitLevelInfo(source);
    }
    void put(const std::string& name, const std::vector<unsigned char>& bytes) {
        ASSERT_TRUE(kvtest::writeFile("data/" + name, bytes));
    }
    Application app;
};

} // namespace

TEST_F(SavedGameListTest, EveryFileWithTheExtensionIsListedOnceNewestFirstDamagedOnesMarked) {
    put("2012_12_31__235959__cm1.svd", saveOf("cm1.lvc"));
    put("2013_01_02__080000__cm2.svd", saveOf("cm2.lvc"));
    put("2013_01_01__100000__cm1.svd", std::vector<unsigned char>(7, 0x55)); // cut short
    put("2012_06_01__000000__old.svd", saveOf("gone.lvc"));                  // a level no longer there
    put("2011_01_01__000000__cm1.svd.bak", saveOf("cm1.lvc"));               // a file put aside
    put("2010_01_01__000000__good\\cm1.svd", saveOf("cm1.lvc"));            // a backslash is a character
    put("notes.txt", saveOf("cm1.lvc"));
    put("2013_05_05__000000__cm1.rpl", saveOf("cm1.lvc"));
    ASSERT_TRUE(std::filesystem::create_directory("data/2013_06_06__000000__folder.svd"));
    CGameLogCapture log;
    app.BuildSavedGameList();

    struct SExpected {
        std::string name;
        int level;
        bool damaged;
    };
    const std::vector<SExpected> expected = {
        {"2013_01_02__080000__cm2.svd", 1, false}, {"2013_01_01__100000__cm1.svd", 0, true},
        {"2012_12_31__235959__cm1.svd", 0, false}, {"2012_06_01__000000__old.svd", 0, true},
        {"2010_01_01__000000__good\\cm1.svd", 0, false}};
    ASSERT_EQ(app.GetSavedGames().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Application::savedLevelStruct& record = app.GetSavedGames()[i];
        EXPECT_EQ(record.fileName, expected[i].name) << i;
        EXPECT_EQ(record.levelId, expected[i].level) << record.fileName;
        EXPECT_EQ(record.damaged, expected[i].damaged) << record.fileName;
    }
    // One line for each damaged save, nothing for what is not listed.
    size_t lines = 0;
    for (const CGameLogCapture::SEntry& entry : log.entries())
        lines += entry.text.find("save") != std::string::npos;
    EXPECT_EQ(lines, 2u);
    EXPECT_TRUE(log.contains("saved game '2013_01_01__100000__cm1.svd': cut short", quarn::ELL_WARNING));

    // Building again starts afresh; an emptied or missing folder lists nothing.
    app.BuildSavedGameList();
    EXPECT_EQ(app.GetSavedGames().size(), expected.size());
    std::filesystem::remove_all("data");
    app.BuildSavedGameList();
    EXPECT_TRUE(app.GetSavedGames().empty());
}

TEST_F(SavedGameListTest, TheHeaderCheckNamesTheFirstFieldThatIsWrong) {
    struct SCase {
        const char* what;
        void (*change)(SSavedGameHeader&);
        int result;
    } cases[] = {
        {"good", [](SSavedGameHeader&) {}, CSavedGameHeader::ER_OK},
        {"version", [](SSavedGameHeader& h) { h.version = 0x00400016; }, CSavedGameHeader::ER_VERSION},
        {"level", [](SSavedGameHeader& h) { h.levelFile = "cm3.lvc"; }, CSavedGameHeader::ER_UNKNOWN_LEVEL},
        {"match guard", [](SSavedGameHeader& h) { h.guards[0] = 11053; }, CSavedGameHeader::ER_MATCH_GUARD},
        {"level guard", [](SSavedGameHeader& h) { h.guards[1] = 0; }, CSavedGameHeader::ER_LEVEL_GUARD},
        {"entity guard", [](SSavedGameHeader& h) { h.guards[2] = 433; }, CSavedGameHeader::ER_ENTITY_GUARD},
        {"computer player guard", [](SSavedGameHeader& h) { h.guards[3] = 69; },
         CSavedGameHeader::ER_COMPUTER_PLAYER_GUARD},
        {"action count", [](SSavedGameHeader& h) { h.actionCount = 40; }, CSavedGameHeader::ER_ACTION_COUNT},
        {"action sizes", [](SSavedGameHeader& h) { h.actionSizes[40] = 40; }, CSavedGameHeader::ER_ACTION_SIZES},
        // A count read from the file is bounded before anything is kept for it.
        {"player count", [](SSavedGameHeader& h) { h.playerCountOverride = 0x7FFFFFFF; },
         CSavedGameHeader::ER_PLAYER_COUNT},
        {"players cut short", [](SSavedGameHeader& h) { h.playerCountOverride = 5; }, CSavedGameHeader::ER_TRUNCATED},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        SSavedGameHeader header;
        header.levelFile = "cm2.lvc";
        c.change(header);
        put("check.svd", kvwriters::writeSavedGameHeader(header));
        int level = -2;
        EXPECT_EQ(app.CheckSavedGame("check.svd", level), c.result);
        EXPECT_EQ(level, c.result == 0 ? 1 : -1);
    }
    int level = 0;
    EXPECT_EQ(app.CheckSavedGame("missing.svd", level), CSavedGameHeader::ER_UNREADABLE);
}

TEST_F(SavedGameListTest, NamesFromAListStayInsideTheSaveFolder) {
    const struct {
        const char* name;
        const char* path; // null: refused
    } cases[] = {
        {"a.svd", "data/a.svd"},
        {"./a.svd", "data/a.svd"},
        {"sub/../a.svd", "data/a.svd"},
        {"../a.svd", nullptr},
        {"sub/../../a.svd", nullptr},
        // Only '/' separates: these are names of the folder itself.
        {"..\\a.svd", "data/..\\a.svd"},
        {"good\\back.svd", "data/good\\back.svd"},
        {"/etc/passwd", nullptr},
        {"", nullptr},
        {".", nullptr},
    };
    for (const auto& c : cases) {
        std::string path = "unchanged";
        EXPECT_EQ(Application::GetSavePath(c.name, path), c.path != nullptr) << c.name;
        EXPECT_EQ(path, c.path ? c.path : "unchanged") << c.name;
    }

    // Neither the header check nor putting a file aside reaches a file
    // outside the folder, whatever the list holds.
    ASSERT_TRUE(kvtest::writeFile("outside.svd", saveOf("cm1.lvc")));
    int level = 0;
    EXPECT_EQ(app.CheckSavedGame("../outside.svd", level), CSavedGameHeader::ER_BAD_NAME);
    EXPECT_FALSE(Application::RetireSaveFile("../outside.svd"));
    EXPECT_TRUE(kvtest::fileExists("outside.svd"));
    EXPECT_FALSE(kvtest::fileExists("outside.svd.bak"));
}

TEST_F(SavedGameListTest, ThePatternsOfTheScan) {
    for (const char* name : {"a.svd", "b.svd.bak", "b.svd.old", "c.rpl", "c.rpl.bak", "interrupt.state", "svd"})
        put(name, {1});
    // Folders are never files of the lists, whatever their names.
    for (const char* folder : {"d.svd", "e.rpl", "f.svd.bak"})
        ASSERT_TRUE(std::filesystem::create_directory(std::string("data/") + folder));
    std::filesystem::create_symlink("a.svd", "data/g.svd");
    std::filesystem::create_symlink("d.svd", "data/h.svd");
    EXPECT_EQ(Application::GetSaveFiles("*.svd"), (std::vector<std::string>{"a.svd", "b.svd.old", "g.svd"}));
    EXPECT_EQ(Application::GetSaveFiles("*.rpl"), (std::vector<std::string>{"c.rpl"}));
    EXPECT_EQ(Application::GetSaveFiles("interrupt.state"), (std::vector<std::string>{"interrupt.state"}));
}

// Putting a file aside: a file put aside already stays as it is, and a
// rename that fails says so.
TEST_F(SavedGameListTest, PuttingAsideRenamesOnceAndLogsAFailure) {
    put("a.svd", {1});
    put("b.svd.bak", {2});
    CGameLogCapture log;
    EXPECT_TRUE(Application::RetireSaveFile("a.svd"));
    EXPECT_TRUE(kvtest::fileExists("data/a.svd.bak"));
    EXPECT_FALSE(Application::RetireSaveFile("b.svd.bak"));
    EXPECT_TRUE(kvtest::fileExists("data/b.svd.bak"));
    EXPECT_FALSE(Application::RetireSaveFile("gone.svd"));
    EXPECT_TRUE(log.contains("save folder: 'a.svd' cannot be used, kept as 'a.svd.bak'", quarn::ELL_WARNING));
    EXPECT_TRUE(log.contains("'gone.svd' cannot be used and could not be put aside", quarn::ELL_ERROR));
}

TEST(SavedGameDate, NamesBeginWithADateThatSortsByTime) {
    const std::string date = Application::GetDateOfSave();
    // Digits where the shape "dddd_dd_dd__dddddd" has d, the rest as it stands.
    const std::string shape = "dddd_dd_dd__dddddd";
    ASSERT_EQ(date.size(), shape.size()) << date;
    for (size_t i = 0; i < shape.size(); ++i)
        EXPECT_TRUE(shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(date[i])) != 0 : date[i] == shape[i])
            << date;
    // 2 January 2013 comes before 31 December 2012 in the list.
    Application::savedLevelStruct newer, older;
    newer.fileName = "2013_01_02__000000__cm1.svd";
    older.fileName = "2012_12_31__235959__cm1.svd";
    EXPECT_TRUE(Application::NewestUpP(newer, older));
    EXPECT_FALSE(Application::NewestUpP(older, newer));
    EXPECT_FALSE(Application::NewestUpP(older, older));
}
