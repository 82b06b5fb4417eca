/*
 * Checks what the tech tables answer about production slots, researches, tech trees and building
 * patterns. Most tests queue records in a GameDbWriter, load them through the fixture and then
 * query db.Tech(). Records refer to one another by position, so the order of the writes decides
 * the numbers expected later. The test of late additions fills a CTechTables of its own, and the
 * pattern test adds straight to db.Tech(); neither loads anything first.
 */
#include "GameDbFixture.h"

#include "Gameplay/Core/Database/CTechTables.h"
#include "Gameplay/Core/Database/ResearchProps.h"
#include "Gameplay/Core/Database/SCommandTemplate.h"
#include "Gameplay/Core/Database/TrainingBuildProps.h"
#include "Gameplay/Core/Match/CMatchRandom.h"

using namespace kvtest;

namespace {

// The idWord serves as a tag: the tests read it back to tell which record a slot or a product
// look-up returned.
gdb::TrainingBuild production(int producer, int slot, int product, int idWord = 0) {
    gdb::TrainingBuild p;
    p.producer = int16_t(producer), p.slot = int16_t(slot), p.homeSlot = int16_t(slot);
    p.product = int16_t(product), p.idWord = idWord;
    return p;
}

} // namespace

TEST_F(GameDbTest, ProductionSlotsReplaceAndLeaveGaps) {
    GameDbWriter w;
    // These become templates 0 to 3, the numbers that the producer and product fields below refer
    // to.
    for (int i = 0; i < 4; ++i)
        w.unit(unit("u" + std::to_string(i)));
    w.trainingBuild(production(0, 0, 1, 10)).trainingBuild(production(0, 1, 2, 11));
    w.trainingBuild(production(0, 5, 3, 12));  // slots 2 to 4 stay empty
    w.trainingBuild(production(0, 1, 3, 13));  // replaces slot 1; product 3 is already built by slot 5
    w.trainingBuild(production(2, 0, 2, 14));  // product 2 keeps its first producer
    ASSERT_TRUE(load(w));
    // The row reaches to the highest slot used, so slots 0, 1 and 5 give six places, with null in
    // the gaps. Callers must check a place before following it.
    const CTableRow<TrainingBuildProps*> slots = db.Tech().GetTrainingBuildVector(0);
    ASSERT_EQ(6u, slots.size());
    EXPECT_EQ(10, slots[0]->idWord);
    EXPECT_EQ(13, slots[1]->idWord);
    EXPECT_EQ(nullptr, slots[2]);
    EXPECT_EQ(nullptr, slots[4]);
    EXPECT_EQ(12, slots[5]->idWord);
    // Records 12 and 13 both make product 3; the one that arrived first answers, although 13 sits
    // in the lower slot.
    EXPECT_EQ(12, db.Tech().WhoCanBuildMe(3)->idWord);
    // Record 11 has lost slot 1 to record 13 but still answers for product 2. Replacing a slot
    // changes the producer's list, not the product look-up, so the replaced record has to stay
    // alive.
    EXPECT_EQ(11, db.Tech().WhoCanBuildMe(2)->idWord);
    EXPECT_EQ(nullptr, db.Tech().WhoCanBuildMe(0));
    EXPECT_EQ(nullptr, db.Tech().WhoCanBuildMe(9));
    EXPECT_TRUE(db.Tech().GetTrainingBuildVector(1).empty());
}

// The lists are laid out again when an entry arrives after a look-up, for
// any producer, earlier or later than the one looked up.
TEST(ProductionListsTest, EntriesAddedAfterALookUpAppearInTheirLists) {
    CTechTables tech;
    auto entry = [](int producer, int slot, int idWord) {
        TrainingBuildProps p;
        p.producer = int16_t(producer), p.slot = int16_t(slot), p.product = 0, p.idWord = idWord;
        return p;
    };
    ASSERT_EQ(GDB_STORED, tech.AddTrainingBuildProp(entry(2, 1, 21), 3));
    // This look-up has to come before the further additions, as it makes the lists get laid out
    // once. A lone entry in slot 1 gives two places, the first of them empty.
    ASSERT_EQ(2u, tech.GetTrainingBuildVector(2).size());
    EXPECT_TRUE(tech.GetTrainingBuildVector(0).empty());
    ASSERT_EQ(GDB_STORED, tech.AddTrainingBuildProp(entry(0, 0, 1), 3));
    ASSERT_EQ(GDB_STORED, tech.AddTrainingBuildProp(entry(2, 3, 23), 3));
    ASSERT_EQ(GDB_STORED, tech.AddTrainingBuildProp(entry(2, 1, 31), 3)); // replaces 21
    ASSERT_EQ(1u, tech.GetTrainingBuildVector(0).size());
    EXPECT_EQ(1, tech.GetTrainingBuildVector(0)[0]->idWord);
    // Fetched again after the last addition: the row now runs to slot 3, and slot 1 holds 31 in
    // place of 21.
    const CTableRow<TrainingBuildProps*> two = tech.GetTrainingBuildVector(2);
    ASSERT_EQ(4u, two.size());
    EXPECT_EQ(nullptr, two[0]);
    EXPECT_EQ(31, two[1]->idWord);
    EXPECT_EQ(nullptr, two[2]);
    EXPECT_EQ(23, two[3]->idWord);
    // Producer 1 has no entry but still counts, since the producers run from 0 to 2.
    EXPECT_EQ(3, tech.GetProducerCount());
    EXPECT_TRUE(tech.GetTrainingBuildVector(3).empty());
    EXPECT_TRUE(tech.GetTrainingBuildVector(-1).empty());
    tech.Clean();
    EXPECT_EQ(0, tech.GetProducerCount());
    EXPECT_TRUE(tech.GetTrainingBuildVector(2).empty());
}

TEST_F(GameDbTest, ResearchTablesAndEnableBits) {
    GameDbWriter w;
    w.race(gdb::NamedWords()).race(gdb::NamedWords()).race(gdb::NamedWords());
    // Templates 0 and 1 share race 1, but only template 1 is given a research below, so a search
    // by race has to pass over template 0.
    w.unit(unit("Objective", 1)).unit(unit("Research_Facility", 1)).unit(unit("Core", 2)).unit(unit("Pith", 3));
    w.buildStats(gdb::BuildStats());
    w.command(gdb::Command()).command(gdb::Command());
    auto research = [&](const char* name, int researcher, int unlocks) {
        gdb::Research r;
        r.name = str(name), r.researcher = int16_t(researcher), r.unlocksCommand = int16_t(unlocks);
        return r;
    };
    w.research(research("plating", 2, 1)).research(research("optics", 1, 0)).research(research("speed", 2, -1));
    w.research(research("plating", 1, 1));
    ASSERT_TRUE(load(w));
    EXPECT_EQ(db.Tech().GetResearch(0), db.Tech().FindResearchByName("plating")); // the first of a name
    EXPECT_EQ(nullptr, db.Tech().FindResearchByName("none"));
    ASSERT_EQ(2u, db.Tech().GetResearchProps(2).size());
    EXPECT_EQ(db.Tech().GetResearch(2), db.Tech().GetResearchProps(2)[1]);
    EXPECT_TRUE(db.Tech().GetResearchProps(3).empty());
    // By race: the first researcher in template order of the race.
    const std::vector<UnitProps*>& templates = db.GetTemplates();
    // Comparing data() shows that both calls return the same stored row, not just equal contents.
    // The added 0x40 does not change the race that is matched.
    EXPECT_EQ(db.Tech().GetResearchProps(1).data(), db.Tech().GetResearchPropsByRace(1 | 0x40, templates).data());
    EXPECT_EQ(db.Tech().GetResearchProps(2).data(), db.Tech().GetResearchPropsByRace(2, templates).data());
    // Template 3 is of race 3 but researches nothing, so the row is empty.
    EXPECT_TRUE(db.Tech().GetResearchPropsByRace(3, db.GetTemplates()).empty());
    // Each research that names a command hands it the next enable bit.
    EXPECT_EQ(1, db.Commands().GetCommandTemplate(1)->enabledIndex);
    // Researches 0 and 3 both name command 1 and take bits 0 and 1, so the command ends with the
    // later bit and the count is 2. An unlocksCommand of 0 or -1 names no command, which leaves
    // command 0 at -1.
    EXPECT_EQ(-1, db.Commands().GetCommandTemplate(0)->enabledIndex);
    EXPECT_EQ(2, SCommandTemplate::enabledIndexCount);
}

TEST_F(GameDbTest, TechTreesByKind) {
    GameDbWriter w;
    for (int i = 0; i < 4; ++i)
        w.unit(unit("u" + std::to_string(i)));
    w.buildStats(gdb::BuildStats());
    w.research(gdb::Research()).research(gdb::Research());
    gdb::TechTree units;
    units.owner = 3, units.kind = gdb::UNIT, units.entries = {1, 0, 2};
    gdb::TechTree researches;
    researches.owner = 3, researches.kind = gdb::RESEARCH, researches.entries = {1};
    gdb::TechTree other;
    other.owner = 2, other.kind = 0x400, other.entries = {1};
    w.techTree(units).techTree(researches).techTree(other);
    ASSERT_TRUE(load(w));
    // Entries keep the order they were written in; they are not sorted.
    EXPECT_EQ((std::vector<int16_t>{1, 0, 2}), rowOf(db.Tech().GetTechTree(3, CTechTables::TT_UNITS)));
    EXPECT_EQ(std::vector<int16_t>{1}, rowOf(db.Tech().GetTechTree(3, CTechTables::TT_RESEARCHES)));
    EXPECT_TRUE(db.Tech().GetTechTree(3, 2).empty());
    EXPECT_TRUE(db.Tech().GetTechTree(2, CTechTables::TT_UNITS).empty()); // the other kind changed nothing
    // The inverse look-up goes from an entry back to its owners. Owner 3 is listed once although
    // its unit and research trees both hold a 1, and owner 2, whose tree is of another kind, is
    // absent.
    EXPECT_EQ(std::vector<int16_t>{3}, rowOf(db.Tech().GetInvTechTree(1)));
    EXPECT_EQ(std::vector<int16_t>{3}, rowOf(db.Tech().GetInvTechTree(2)));
    EXPECT_TRUE(db.Tech().GetInvTechTree(3).empty());
}

TEST_F(GameDbTest, BuildingPatternsByKeyAndAtRandom) {
    CTechTables& tech = db.Tech();
    // The leftover 99 shows that a look-up in an empty set clears the output.
    std::vector<int32_t> out = {99};
    tech.GetBuildingPattern(out, 1, 7);
    EXPECT_TRUE(out.empty());
    tech.AddBuildingPattern(1, {4, 10, 11});
    tech.AddBuildingPattern(1, {7, 12});
    tech.AddBuildingPattern(1, {7, 13});
    tech.AddBuildingPattern(9, {7, 13}); // no such set: ignored
    // The first word of a pattern is its key. Two patterns have key 7, and the one added first is
    // returned.
    tech.GetBuildingPattern(out, 1, 7);
    EXPECT_EQ((std::vector<int32_t>{7, 12}), out);
    // No pattern in the set has key 5, and the first one added comes back instead of an empty
    // result.
    tech.GetBuildingPattern(out, 1, 5);
    EXPECT_EQ((std::vector<int32_t>{4, 10, 11}), out);

    CMatchRandom random(12345);
    // A twin generator with the same seed, stepped by hand to predict both the index and the
    // number of draws.
    CMatchRandom expected(12345);
    const int index = tech.GetRandomBuildingPattern(out, 1, random);
    EXPECT_EQ(int(expected.Next() % 3), index);
    // Equal seeds prove that the pick took exactly one draw; an extra one would shift all later
    // numbers from that generator.
    EXPECT_EQ(expected.GetSeed(), random.GetSeed());
    tech.GetRandomBuildingPattern(out, 2, random); // empty set: the generator still advances
    expected.Next();
    EXPECT_EQ(expected.GetSeed(), random.GetSeed());
    EXPECT_TRUE(out.empty());
}
