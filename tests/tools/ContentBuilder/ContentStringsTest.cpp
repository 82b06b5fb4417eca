// The sample texts as the program shows them: every string id the game's
// code names (its caption constants, the literal ids it draws, its caption
// tables and its ranges of ids) is read back through the application's own
// loading, in every language, and must be a real text within its pack.

#include "content/CContentBuilder.h"
#include "support/TempDataDir.h"
#include "writers/GameDbSample.h"
#include "writers/SampleStrings.h"

#include "Application/Application.h"
#include "Application/Data/CAchievementsManager.h"
#include "Application/Data/StringManager.h"
#include "Quarn/Io/CCustomFileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
// GCC 12 warns of a maybe-uninitialized std::function inside libstdc++'s
// own regex compiler at -O1 (a known false alarm of that release).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#include <set>
#include <sstream>
#include <string>

namespace {

// Ids of the string tables the game loads (slot × 1024 + index).
const int FirstStringId = 1024, LastStringId = 6 * 1024 - 1;

bool isStringId(long value) { return value >= FirstStringId && value <= LastStringId; }

// Where each id was found, for the failure message.
typedef std::map<int, std::string> IdSources;

void addIds(const std::string& text, const std::regex& pattern, const std::string& file, IdSources& ids) {
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
        const std::string numbers = (*it)[1].str();
        std::istringstream list(std::regex_replace(numbers, std::regex("[^0-9]+"), " "));
        long value = 0;
        while (list >> value)
            if (isStringId(value))
                ids.emplace(int(value), file);
    }
}

// The string ids a source file names:
//   constants "..._TEXT = 1058" (also "_TEXTS", "_STRING", "_TEXT_BASE", "_TEXT_ID") (and "FIRST_..._TEXT = n" with the
//   first "..._COUNT = m" of its enum: n to n + m - 1);
//   literal ids drawn or looked up: Text(2182), GetString(1347),
//   DrawMenuTitle(1058), DrawBackgroundEcran(1072), Text(2184 + hint);
//   caption tables "texts[4] = {1376, ...}";
//   literal captions of sprite buttons (their sixth argument).
void collectIds(const std::string& text, const std::string& file, IdSources& ids) {
    static const std::regex constant("\\b[A-Z_]*(?:TEXTS?|STRING)(?:_BASE|_ID)?\\s*=\\s*(\\d+)");
    static const std::regex call("\\b(?:Text|GetString|GetStringName|DrawMenuTitle|DrawBackgroundEcran)\\(\\s*(\\d+)");
    static const std::regex table("\\b\\w*[tT]exts\\w*\\[\\d*\\]\\s*=\\s*\\{([0-9,\\s]+)\\}");
    static const std::regex button("new CButtonSpr\\((?:[^,;()]+|\\([^()]*\\)),\\s*(?:[^,;()]+|\\([^()]*\\)),\\s*"
                                   "[^,;()]+,\\s*[^,;()]+,\\s*[^,;()]+,\\s*(\\d+)\\s*,");
    addIds(text, constant, file, ids);
    addIds(text, call, file, ids);
    addIds(text, table, file, ids);
    addIds(text, button, file, ids);
    static const std::regex range("enum\\s*\\{([^}]*)\\}");
    static const std::regex first("\\bFIRST_\\w*TEXT\\s*=\\s*(\\d+)");
    static const std::regex count("\\b\\w+_COUNT\\s*=\\s*(\\d+)");
    for (std::sregex_iterator it(text.begin(), text.end(), range), end; it != end; ++it) {
        const std::string body = (*it)[1].str();
        std::smatch f, c;
        if (!std::regex_search(body, f, first) || !std::regex_search(body, c, count))
            continue;
        const int from = std::stoi(f[1].str()), n = std::stoi(c[1].str());
        for (int id = from; id < from + n; ++id)
            if (isStringId(id))
                ids.emplace(id, file);
    }
}

IdSources idsOfTheGame() {
    IdSources ids;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(KV_GAME_SOURCES)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h"))
            continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        collectIds(text.str(), entry.path().lexically_relative(KV_GAME_SOURCES).string(), ids);
    }
    return ids;
}

// A text a player should never meet: empty, a pack name and number, a
// string's own name, or digits alone.
bool isPlaceholder(const std::string& text) {
    static const std::regex placeholder("^\\s*$|^\\w+ \\d+( [A-Z]{2})?$|STR_|^[0-9 ]+$");
    return std::regex_search(text, placeholder);
}

class ContentStringsTest : public kvtest::TempDataDirTest {};

TEST_F(ContentStringsTest, EveryIdTheGameNamesIsARealTextInEveryLanguage) {
    kvcontent::SContentOptions options;
    options.root = "app/native/data";
    options.fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::string error;
    ASSERT_TRUE(kvcontent::buildContent(options, error)) << error;

    IdSources ids = idsOfTheGame();
    // The loading hints are read as a base plus the number of the generic
    // loading picture (1 to 3, or -1 on the menu loading after a level
    // with a picture of its own).
    for (int picture : {-1, 1, 2, 3}) {
        if (picture > 0)
            ids.emplace(2182 + picture, "the level loading's hint");
        ids.emplace(2184 + picture, "the menu loading's hint");
    }
    // The names of the skirmish's and the plain templates, which the shipped
    // database gives them as their name texts.
    for (int t = kvwriters::SKIRMISH_FIRST_TEMPLATE; t <= kvwriters::SKIRMISH_LAST_TEMPLATE; ++t)
        ids.emplace(kvwriters::FirstSkirmishNameText + t - kvwriters::SKIRMISH_FIRST_TEMPLATE, "a skirmish template's name");
    for (int kind = 0; kind < 7; ++kind)
        ids.emplace(kvwriters::FirstPlainNameText + kind, "a plain template's name");
    // The walk finds the main menu's column, the splash prompt, the hints
    // and the achievements' titles, so it reads the code it should.
    for (int expected : {1058, 1025, 1330, 1051, 3073, 1026, 2182, 2184, 2193, 1376, 1380, 1347, 3075, 3131})
        EXPECT_EQ(1u, ids.count(expected)) << expected;

    ASSERT_TRUE(g_FileSystem->addCustomPakArchive("strings.gla", true, true));
    ASSERT_TRUE(g_FileSystem->addCustomPakArchive("menu_level.gla", true, true));
    const struct {
        const char* name;
        int slot;
    } packs[] = {{"menu", 1}, {"MAIN", 2}, {"Achievements", 3}, {"Interface", 4}, {"Help", 5}};
    std::map<std::string, std::string> english;
    for (int language = 0; language < Application::kLanguageCount; ++language) {
        Application app;
        app.SetLanguage(language);
        testing::internal::CaptureStdout();
        for (const auto& pack : packs)
            EXPECT_TRUE(app.LoadStrings(pack.name, pack.slot)) << pack.name << " " << language;
        const std::string log = testing::internal::GetCapturedStdout();
        // At most one line per pack: the texts that show in English.
        size_t lines = 0;
        for (size_t at = log.find("shown in English"); at != std::string::npos; at = log.find("shown in English", at + 1))
            ++lines;
        EXPECT_LE(lines, sizeof(packs) / sizeof(packs[0])) << log;
        EXPECT_EQ(language == 0 ? 0u : sizeof(packs) / sizeof(packs[0]), lines) << log;
        EXPECT_EQ(log.find("File not found"), std::string::npos) << log;

        StringManager& strings = app.GetStrings();
        for (const auto& id : ids) {
            const CStrings* pack = strings.GetStringPack(id.first / 1024);
            ASSERT_NE(pack, nullptr) << "no pack for " << id.first << " (" << id.second << ")";
            EXPECT_LT(id.first % 1024, pack->GetStringCount())
                << id.first << " (" << id.second << ") lies past the end of its pack in language " << language;
            const std::string text = strings.GetString(id.first);
            EXPECT_FALSE(isPlaceholder(text))
                << id.first << " (" << id.second << ") reads \"" << text << "\" in language " << language;
        }
        // The main menu's words and the prompt are translated where the
        // sample fonts can draw them (the Korean and Chinese ones hold too
        // few glyphs, so those languages show them in English).
        if (language != 0 && language != 7 && language != 8)
            for (int id : {1058, 1026})
                EXPECT_NE(strings.GetString(id), english[std::to_string(id)]) << id << " in language " << language;
        else
            for (int id : {1058, 1026})
                english[std::to_string(id)] = strings.GetString(id);
    }
    for (const std::string& name : kvcontent::contentFiles())
        g_FileSystem->removeFileArchive(name.c_str());
}

// An achievement's title is the text of its number: the one the game
// unlocks for a condition names that condition.
TEST(ContentAchievementTexts, EachNumberTheGameUnlocksNamesItsOwnCondition) {
    const std::vector<std::string> texts = kvwriters::sampleEnglishTexts("Achievements");
    const struct {
        int achievement;
        const char* words;
    } cases[] = {
        {CAchievementsManager::ACH_ALL_CRATES, "every crate"},
        {CAchievementsManager::ACH_CAMPAIGN_1, "first campaign"},
        {CAchievementsManager::ACH_ALL_CAMPAIGNS, "every campaign"},
        {CAchievementsManager::ACH_SKIRMISH_EASY, "skirmish on beginner"},
        {CAchievementsManager::ACH_FIRST_SKIRMISH_WIN, "first skirmish"},
        {CAchievementsManager::ACH_FIFTY_SKIRMISH_WINS, "50 skirmishes"},
        {CAchievementsManager::ACH_FIRST_MULTIPLAYER_WIN, "first online"},
        {CAchievementsManager::ACH_FIFTY_MULTIPLAYER_WINS, "50 online"},
        {CAchievementsManager::ACH_QUICK_VICTORY, "ten minutes"},
        {CAchievementsManager::ACH_ALL_RESEARCHES, "every research"},
        {CAchievementsManager::ACH_ALL_MEGAUNITS, "megaunit"},
        {CAchievementsManager::ACH_ALL_ACHIEVEMENTS, "every other achievement"},
        {CAchievementsManager::ACH_RESTRICTED_LEVEL, "restricted level"},
        {CAchievementsManager::ACH_THREE_CRATES, "three crates"},
        {CAchievementsManager::ACH_SKIRMISH_HARDEST, "skirmish on hard"},
    };
    for (const auto& c : cases) {
        const size_t index = size_t(CAchievementsManager::FIRST_TITLE_TEXT % 1024 + c.achievement);
        ASSERT_LT(index, texts.size()) << c.achievement;
        EXPECT_NE(std::string::npos, texts[index].find(c.words)) << c.achievement << ": " << texts[index];
    }
}

// The walk itself, on a few lines of the kinds it reads.
TEST(ContentStringIdWalk, ReadsConstantsCallsTablesButtonsAndRanges) {
    IdSources ids;
    collectIds("enum { OK_TEXT = 1139, MAX_TEXT = 1023, FRAME = 1167, ALERT_TEXT_MS = 4000 };\n"
               "menu::Text(2184 + m_hint); CWidgetContext::GetString(1347);\n"
               "const int texts[2] = {1376, 1377};\n"
               "new CButtonSpr(cx, cy + offsets[i] * l, pNewButtonsSpr, 197, 200, 1380, 1, 17, 0, 0);\n"
               "new CButtonSpr(0, 0, pNewButtonsSpr, 67, 68, -1, 3, 17, 0, 0);\n"
               "enum { ITEM_COUNT = 3, FIRST_NAME_TEXT = 3075 };\n",
               "sample", ids);
    std::set<int> found;
    for (const auto& id : ids)
        found.insert(id.first);
    EXPECT_EQ(found, (std::set<int>{1139, 1347, 1376, 1377, 1380, 2184, 3075, 3076, 3077}));
    // What the earlier sample set showed is caught; real words are not.
    for (const char* shown : {"menu 34 EN", "MAIN 2", "STR_menu_34", "", "  ", "1058"})
        EXPECT_TRUE(isPlaceholder(shown)) << shown;
    for (const char* shown : {"SINGLE PLAYER", "OK", "_", "Send a friend request to %s?"})
        EXPECT_FALSE(isPlaceholder(shown)) << shown;
}

} // namespace
