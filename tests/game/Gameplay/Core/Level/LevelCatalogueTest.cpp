/*
 * Builds level catalogues from a source held in memory and checks the ids, file names, description
 * fields and texts they give. A test fills the source's list, descriptions and strings, then
 * passes it to InitLevelInfo, which calls back into the source for the list and for the data of
 * the named levels. A level's id is its position among the lines that count, so several tests
 * check which lines take an id and that a bad level does not shift the ones after it. The source
 * counts its description reads, which shows when the catalogue skips one.
 */
#include "Gameplay/Core/Level/CLevelCatalogue.h"
#include "support/CGameLogCapture.h"
#include "writers/LevelDescriptionWriter.h"

#include <gtest/gtest.h>

#include <map>

using kvwriters::SLevelDescription;

namespace {

// Level files and string packs held in memory, as the application's
// packages and string tables would give them.
class CMemoryCatalogueSource : public ILevelCatalogueSource {
public:
    // The raw text of the list, line endings included, since splitting it is what the tests check.
    std::string list;
    std::map<std::string, std::vector<unsigned char>> descriptions;
    // Per level: string 0; texts by name.
    std::map<std::string, std::string> names;
    // Keyed by the level's base name, then by the string's key.
    std::map<std::string, std::map<std::string, std::string>> strings;
    bool highRes = false;
    // Counts the calls to ReadDescription, those that find nothing included.
    int reads = 0;

    bool ReadLevelList(std::vector<uint8_t>& text) override {
        text.assign(list.begin(), list.end());
        return true;
    }
    bool ReadDescription(const std::string& base, std::vector<uint8_t>& info) override {
        ++reads;
        const auto found = descriptions.find(base);
        if (found == descriptions.end())
            return false;
        info.assign(found->second.begin(), found->second.end());
        return true;
    }
    // The found flags are only ever set to true here; for an absent string, flag and text stay as
    // the caller passed them. An empty key skips the campaign lookup.
    void ReadTexts(const std::string& base, const std::string& key, SLevelTexts& texts) override {
        texts.name = names[base];
        const std::map<std::string, std::string>& pack = strings[base];
        const auto campaign = pack.find(key);
        if (!key.empty() && campaign != pack.end())
            texts.campaignFound = true, texts.campaign = campaign->second;
        const auto loading = pack.find("STR_LEVEL_LOAD");
        if (loading != pack.end())
            texts.loadingFound = true, texts.loading = loading->second;
    }
    bool UsesHighResolution2D() const override { return highRes; }

    // The description is turned into bytes at once, so a test can change the same struct
    // afterwards and add it again for the next level.
    void add(const std::string& base, const SLevelDescription& d) {
        descriptions[base] = kvwriters::WriteLevelDescription(d);
        names[base] = base + " name";
    }
};

} // namespace

TEST(LevelCatalogue, LinesGiveIdsWhateverTheirEndings) {
    // Both lists must give cm1 id 0, cm2 id 1 and menu id 2, with or without carriage returns,
    // empty lines and a final line end.
    for (const char* list : {"cm1\ncm2\nmenu", "cm1\r\ncm2\r\n\n\nmenu\r\n"}) {
        SCOPED_TRACE(list);
        CMemoryCatalogueSource source;
        source.list = list;
        SLevelDescription d;
        source.add("cm1", d);
        source.add("cm2", d);
        // Set only after cm1 and cm2 were written, so the third level alone is marked as the menu.
        d.menu = true;
        source.add("menu", d);
        CLevelCatalogue catalogue;
        ASSERT_TRUE(catalogue.InitLevelInfo(source));
        ASSERT_EQ(3u, catalogue.GetCount());
        EXPECT_EQ("cm2.lvc", catalogue.GetLevelInfo(1)->levelFile);
        EXPECT_EQ("cm2.gla", catalogue.GetLevelInfo(1)->package);
        EXPECT_EQ(2, catalogue.GetMenuLevelId());
        EXPECT_EQ(1, catalogue.GetLevelIdFromFilename("cm2.lvc"));
        // A prefix of a level file is not that file.
        EXPECT_EQ(-1, catalogue.GetLevelIdFromFilename("cm2.lv"));
        EXPECT_EQ(nullptr, catalogue.GetLevelInfo(3));
        // A second build without emptying changes nothing.
        const int reads = source.reads;
        catalogue.InitLevelInfo(source);
        EXPECT_EQ(reads, source.reads);
    }
}

// A line of carriage returns alone holds a level id (logged, left empty);
// empty lines between line feeds hold none.
TEST(LevelCatalogue, LinesOfCarriageReturnsKeepTheirIds) {
    // Lines split at line feeds, then lose their trailing carriage returns. The second list splits
    // into cm1, two carriage returns, nothing, cm2 and one carriage return: the piece with nothing
    // gets no id, so four remain, with ids 1 and 3 empty. In the third list the leading carriage
    // return stays part of the name.
    const struct SCase {
        const char* list;
        std::vector<std::string> levels; // by id; "" for an empty entry
    } cases[] = {
        {"cm1\r\n\r\ncm2\r\nmenu", {"cm1", "", "cm2", "menu"}},
        {"cm1\n\r\r\n\ncm2\n\r", {"cm1", "", "cm2", ""}},
        {"\rcm1\n\n\ncm2\r\r", {"\rcm1", "cm2"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.list);
        CMemoryCatalogueSource source;
        source.list = c.list;
        // A name with a leading carriage return is a level of its own, so it needs its own
        // description.
        for (const char* level : {"cm1", "\rcm1", "cm2", "menu"})
            source.add(level, SLevelDescription());
        // A new capture for each case, so an error logged by an earlier list cannot satisfy this
        // one.
        CGameLogCapture log;
        CLevelCatalogue catalogue;
        ASSERT_TRUE(catalogue.InitLevelInfo(source));
        ASSERT_EQ(c.levels.size(), catalogue.GetCount());
        int empty = 0;
        for (size_t id = 0; id < c.levels.size(); ++id) {
            EXPECT_EQ(c.levels[id], catalogue.GetLevelInfo(int(id))->baseName) << id;
            if (c.levels[id].empty()) {
                ++empty;
                EXPECT_EQ("", catalogue.GetLevelInfo(int(id))->levelFile);
            } else {
                EXPECT_EQ(int(id), catalogue.GetLevelIdFromFilename((c.levels[id] + ".lvc").c_str()));
            }
        }
        // The error must appear exactly when a list has an empty entry; the third list has none
        // and must log nothing of the kind.
        EXPECT_EQ(empty > 0, log.contains("holds no name", quarn::ELL_ERROR));
        // Empty entries hold an empty file name, but a search for an empty name must not find
        // them.
        EXPECT_EQ(-1, catalogue.GetLevelIdFromFilename(""));
        // An empty line reads no description.
        EXPECT_EQ(int(c.levels.size()) - empty, source.reads);
    }
}

TEST(LevelCatalogue, DescriptionFields) {
    CMemoryCatalogueSource source;
    source.list = "a\nb\nc\nd\n";
    SLevelDescription d;
    // A minimum of 0 players falls back to the player count, so level a reports 4; level b sets 2
    // and keeps it.
    d.levelNumber = 12, d.environment = 3, d.playerCount = 4, d.minPlayerCount = 0, d.campaignKey = "STR_CAMPAIGN_1";
    d.script = "chunk", d.music = "theme", d.skirmish = true, d.playerRace = 2;
    source.add("a", d);
    // Fields not assigned here carry over from level a. With environment 0 the package takes the
    // custom name, giving environment_Moon.gla.
    d.environment = 0, d.customEnvironment = "Moon", d.minPlayerCount = 2, d.campaignKey = "STR_CAMPAIGN_2";
    source.add("b", d);
    d.campaignKey = "STR_CAMPAIGN_1";
    source.add("c", d);
    // None of the packs holds this key, so level d gets an empty campaign name and adds nothing to
    // the list of names.
    d.campaignKey = "STR_MISSING";
    source.add("d", d);
    for (const char* level : {"a", "b", "c", "d"}) {
        source.strings[level]["STR_CAMPAIGN_1"] = "First";
        source.strings[level]["STR_CAMPAIGN_2"] = "Second";
    }
    // Only level a has a loading text; level b's must come out empty.
    source.strings["a"]["STR_LEVEL_LOAD"] = "Loading a";
    // Makes the menu background's file name end in _highres.
    source.highRes = true;
    CLevelCatalogue catalogue;
    ASSERT_TRUE(catalogue.InitLevelInfo(source));
    const LevelInfo& a = *catalogue.GetLevelInfo(0);
    EXPECT_EQ(12, a.levelNumber);
    EXPECT_EQ("environment_Jungle.gla", a.environmentPackage);
    EXPECT_EQ(4, a.minPlayerCount);
    EXPECT_EQ("chunk", a.script);
    EXPECT_EQ("theme", a.music);
    EXPECT_TRUE(a.skirmishMap);
    EXPECT_FALSE(a.campaignLevel);
    EXPECT_EQ(2, a.playerRace);
    EXPECT_EQ("a name", a.name);
    EXPECT_EQ("Loading a", a.loadingText);
    EXPECT_EQ("a_menu_bk_highres.bsprite", a.menuBackground);
    const LevelInfo& b = *catalogue.GetLevelInfo(1);
    EXPECT_EQ("environment_Moon.gla", b.environmentPackage);
    EXPECT_EQ(2, b.minPlayerCount);
    EXPECT_EQ("", b.loadingText);
    // Campaign names once each, in order of first appearance; a key that
    // names no string gives none.
    EXPECT_EQ((std::vector<std::string>{"First", "Second"}), catalogue.GetCampaignNames());
    EXPECT_EQ("", catalogue.GetLevelInfo(3)->campaignName);
}

// A level whose description is missing, cut short or names an unknown
// environment keeps its position, so later ids do not move.
TEST(LevelCatalogue, BadDescriptionsKeepTheirPlace) {
    CMemoryCatalogueSource source;
    source.list = "gone\ncut\nodd\nlast\n";
    SLevelDescription d;
    source.add("cut", d);
    // Twenty bytes are too few for a description; the log reports it with the same words as a
    // missing one.
    source.descriptions["cut"].resize(20);
    // The number is unknown, but the custom name still gives the package; this is logged as a
    // warning, while the other two levels are errors.
    d.environment = 9, d.customEnvironment = "Custom";
    source.add("odd", d);
    // A fresh description, because d now holds the unknown environment.
    source.add("last", SLevelDescription());
    CGameLogCapture log;
    CLevelCatalogue catalogue;
    ASSERT_TRUE(catalogue.InitLevelInfo(source));
    const bool logged = log.contains("\"gone\": its description is missing", quarn::ELL_ERROR) &&
                        log.contains("\"cut\": its description is missing", quarn::ELL_ERROR) &&
                        log.contains("environment 9 unknown", quarn::ELL_WARNING);
    EXPECT_TRUE(logged);
    ASSERT_EQ(4u, catalogue.GetCount());
    // The three bad levels keep ids 0 to 2, so the good one after them is still 3.
    EXPECT_EQ(3, catalogue.GetLevelIdFromFilename("last.lvc"));
    EXPECT_EQ("environment_Custom.gla", catalogue.GetLevelInfo(2)->environmentPackage);
}
