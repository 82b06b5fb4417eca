#include "GameDbFixture.h"

#include "Gameplay/Core/Commands/CommandCatalogue.h"
#include "Gameplay/Core/Database/ResearchProps.h"
#include "Gameplay/Core/Database/TrainingBuildProps.h"
#include "Gameplay/Core/Database/UnitProps.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace kvtest;

namespace {

gdb::TrainingBuild production(int producer, int slot, int product, int idWord) {
    gdb::TrainingBuild p;
    p.producer = int16_t(producer), p.slot = int16_t(slot), p.homeSlot = int16_t(slot);
    p.product = int16_t(product), p.idWord = idWord;
    return p;
}

// A factory (template 0) with two rows of buttons: products 1 to 6 in slots 0
// to 5, id words 100 to 105. unitOf(name) makes the fixture's next template.
template <typename UnitOf>
GameDbWriter factoryOfSix(UnitOf unitOf) {
    GameDbWriter w;
    w.unit(unitOf("Factory"));
    for (int i = 1; i <= 6; ++i)
        w.unit(unitOf("product" + std::to_string(i)));
    for (int slot = 0; slot < 6; ++slot)
        w.trainingBuild(production(0, slot, slot + 1, 100 + slot));
    return w;
}

std::vector<int> shownSlots(const CTableRow<TrainingBuildProps*>& list) {
    std::vector<int> shown;
    for (const TrainingBuildProps* entry : list)
        shown.push_back(entry ? entry->shownSlot : 99);
    return shown;
}

} // namespace

// A producer with two rows of buttons; hidden entries close up their own row only.
TEST_F(GameDbTest, HiddenButtonsCloseUpTheirRow) {
    ASSERT_TRUE(load(factoryOfSix([this](const std::string& name) { return unit(name); })));
    finish();
    const auto& list = db.Tech().GetTrainingBuildVector(0);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5}), shownSlots(list));

    // Second of the first row and first of the second row hidden through their limits.
    std::vector<int16_t> limits = unitLimits;
    limits[2] = -1;
    limits[5] = -1;
    db.SetLimitsUnits(limits);
    EXPECT_EQ((std::vector<int>{0, -1, 1, 2, -1, 4}), shownSlots(list));
    EXPECT_EQ(-1, db.FindTemplate(2)->limit);

    // A limit of 0 is unlimited again.
    limits[2] = 0;
    limits[5] = 0;
    db.SetLimitsUnits(limits);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5}), shownSlots(list));

    // A filter decides instead of the limits.
    db.RefreshDisabledButtons(CGameDatabase::JOB_TRAINING,
                              [](int idWord, int job, void* calls) {
                                  ++*static_cast<int*>(calls);
                                  return job == CGameDatabase::JOB_TRAINING && idWord == 100;
                              },
                              &limits[0]);
    EXPECT_EQ((std::vector<int>{-1, 0, 1, 2, 4, 5}), shownSlots(list));
}

// The filter is asked once for every entry, in list order, whether the list
// hides nothing, hides its first entry or only a later one.
TEST_F(GameDbTest, ButtonFilterIsAskedOnceAnEntry) {
    ASSERT_TRUE(load(factoryOfSix([this](const std::string& name) { return unit(name); })));
    finish();
    const auto& list = db.Tech().GetTrainingBuildVector(0);
    struct SCase {
        int hiddenIdWord; // 0: none
        std::vector<int> shown;
    };
    const SCase cases[] = {{0, {0, 1, 2, 3, 4, 5}}, {100, {-1, 0, 1, 2, 4, 5}}, {104, {0, 1, 2, 3, -1, 4}}};
    for (const SCase& c : cases) {
        struct SAsked {
            int hidden;
            std::vector<int> idWords;
        } asked{c.hiddenIdWord, {}};
        db.RefreshDisabledButtons(CGameDatabase::JOB_TRAINING,
                                  [](int idWord, int, void* context) {
                                      SAsked& a = *static_cast<SAsked*>(context);
                                      a.idWords.push_back(idWord);
                                      return idWord == a.hidden;
                                  },
                                  &asked);
        EXPECT_EQ((std::vector<int>{100, 101, 102, 103, 104, 105}), asked.idWords) << c.hiddenIdWord;
        EXPECT_EQ(c.shown, shownSlots(list)) << c.hiddenIdWord;
    }
}

TEST_F(GameDbTest, LimitsMirrorTemplatesAndResearches) {
    GameDbWriter w;
    gdb::Unit a = unit("Robot");
    a.limit = 70000; // more than 16 bits: the vector keeps the low half
    gdb::Unit b = unit("Gunner");
    b.limit = -1;
    w.unit(a).unit(b).buildStats(gdb::BuildStats());
    gdb::Research r;
    r.researcher = 0, r.limit = 3, r.homeSlot = 0;
    w.research(r);
    r.limit = 2, r.homeSlot = 1;
    w.research(r);
    ASSERT_TRUE(load(w));
    finish();
    EXPECT_EQ((std::vector<int16_t>{int16_t(70000 & 0xFFFF), -1}), unitLimits);
    EXPECT_EQ((std::vector<int16_t>{3, 2}), researchLimits);

    db.SetLimitsResearch({-1}); // shorter than the table: the rest keep theirs
    EXPECT_EQ(-1, db.Tech().GetResearch(0)->limit);
    EXPECT_EQ(2, db.Tech().GetResearch(1)->limit);
    EXPECT_EQ(-1, db.Tech().GetResearch(0)->shownSlot);
    EXPECT_EQ(0, db.Tech().GetResearch(1)->shownSlot);
    db.SetLimitsUnits({5, 6, 7});
    EXPECT_EQ(5, db.FindTemplate(0)->limit);
    EXPECT_EQ(6, db.FindTemplate(1)->limit);
}

TEST_F(GameDbTest, CooldownSlotsFromCategoriesAndDefaultEvent) {
    GameDbWriter w;
    auto cooled = [&](const char* name, int16_t id, uint32_t ms) {
        gdb::Command c;
        c.name = str(name), c.id = id;
        gdb::CommandParam p;
        p.type = 11, p.hasDefault = true, p.defaultBits = ms;
        c.params = {p};
        return c;
    };
    w.command(cooled("Move", 0, 0)).command(cooled("Cloak", 1, 5000)).command(cooled("Sell", 2, 800));
    w.command(cooled("Raze", 3, 900));
    auto event = [](int command, uint32_t key) {
        gdb::Event e;
        e.command = command, e.key = key;
        return e;
    };
    w.event(event(3, 1)).event(event(0, 2)).event(event(1, 3)).event(event(2, 4));
    gdb::Category unitCat;
    unitCat.name = str("Unit"), unitCat.number = 0, unitCat.events = {1, 2};
    gdb::Category special;
    special.name = str("Air"), special.number = 1, special.events = {3, 2};
    w.category(unitCat).category(special);
    gdb::Unit both = unit("Warglider");
    both.categoryMask = 0x3, both.defaultEvent = 0; // index 0: the first event (Raze)
    gdb::Unit plain = unit("Robot");
    plain.categoryMask = 0x1;
    plain.defaultEvent = 1; // Move: no cooldown
    gdb::Unit none = unit("Objective");
    none.categoryMask = 0x4, none.defaultEvent = 9; // no category 2, no event 9
    w.unit(both).unit(plain).unit(none);
    ASSERT_TRUE(load(w));
    finish();
    const UnitProps* u = db.FindTemplate(0);
    // Category 0 gives Cloak slot 0, category 1 gives Cloak again (slot 1, the
    // later wins) and Sell slot 2; the default event gives Raze slot 3.
    EXPECT_EQ(4, u->cooldownCount);
    EXPECT_EQ((std::vector<uint8_t>{0, 1, 2, 3}), std::vector<uint8_t>(u->cooldownSlots.begin(), u->cooldownSlots.end()));
    EXPECT_EQ(1, db.FindTemplate(1)->cooldownCount);
    const CTableRow<uint8_t> plainSlots = db.FindTemplate(1)->cooldownSlots;
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0}), std::vector<uint8_t>(plainSlots.begin(), plainSlots.end()));
    EXPECT_EQ(1, db.FindTemplate(2)->cooldownCount);
}

// Many templates over many masks, some sharing a row of the mask table, with
// default events that write into slots their categories gave: every row
// matches the slots worked out from its own categories and event alone.
TEST_F(GameDbTest, CooldownSlotsOfManyMasksMatchTheirCategories) {
    GameDbWriter w;
    const int COMMANDS = 5, CATEGORIES = 32, TEMPLATES = 120;
    for (int c = 0; c < COMMANDS; ++c) {
        gdb::Command command;
        // Only a template that a command kind binds to takes a cooldown.
        command.name = str(CommandCatalogue::GetName(c)), command.id = int16_t(c);
        gdb::CommandParam p;
        p.type = 11, p.hasDefault = true, p.defaultBits = c == 2 ? 0 : 100 + c; // command 2 has none
        command.params = {p};
        w.command(command);
    }
    for (int e = 0; e < COMMANDS; ++e) {
        gdb::Event event;
        event.command = e, event.key = uint32_t(e + 1); // keys in event order
        w.event(event);
    }
    std::vector<std::vector<int>> offers(CATEGORIES);
    for (int c = 0; c < CATEGORIES; ++c) {
        gdb::Category category;
        category.name = str("Category" + std::to_string(c)), category.number = c;
        for (int e = 0; e < 1 + c % 3; ++e)
            category.events.push_back(uint16_t((c + 2 * e) % COMMANDS));
        // A category offers its events by key, here the events' order.
        offers[c].assign(category.events.begin(), category.events.end());
        std::sort(offers[c].begin(), offers[c].end());
        w.category(category);
    }
    std::vector<uint32_t> masks(TEMPLATES);
    std::vector<int> events(TEMPLATES);
    for (int t = 0; t < TEMPLATES; ++t) {
        masks[t] = (1u << (t * 7 % 32)) | (t % 3 == 0 ? 1u << (t * 13 % 32) : 0u) | (t % 11 == 0 ? 0xF0F0u : 0u);
        events[t] = t % (COMMANDS + 1); // the last: no such event
        gdb::Unit u = unit("Unit" + std::to_string(t));
        u.categoryMask = masks[t], u.defaultEvent = events[t];
        w.unit(u);
    }
    ASSERT_TRUE(load(w));
    finish();
    for (int t = 0; t < TEMPLATES; ++t) {
        SCOPED_TRACE("template " + std::to_string(t));
        std::vector<uint8_t> slots(COMMANDS, 0);
        int count = 0;
        auto offer = [&](int command) {
            if (command != 2)
                slots[size_t(command)] = uint8_t(count++);
        };
        for (int bit = 0; bit < CATEGORIES; ++bit)
            if (masks[t] >> bit & 1u)
                for (int command : offers[bit])
                    offer(command);
        if (events[t] < COMMANDS)
            offer(events[t]);
        const UnitProps* u = db.FindTemplate(t);
        EXPECT_EQ(count == 0 ? 1 : count, u->cooldownCount);
        EXPECT_EQ(slots, std::vector<uint8_t>(u->cooldownSlots.begin(), u->cooldownSlots.end()));
    }
}

TEST_F(GameDbTest, FactionRevealMarks) {
    GameDbWriter w;
    gdb::Unit a = unit("Robot");
    a.revealMask = 0xFF;
    w.unit(a).unit(unit("Gunner"));
    ASSERT_TRUE(load(w));
    finish();
    const UnitProps* robot = db.FindTemplate(0);
    EXPECT_EQ(0, robot->revealMask);
    db.RevealFactionToSerial(2, {0, 5});
    db.RevealFactionToSerial(7, {0});
    EXPECT_EQ(0x84, robot->revealMask);
    EXPECT_TRUE(CGameDatabase::IsFactionRevealed(*robot, 2));
    EXPECT_FALSE(CGameDatabase::IsFactionRevealed(*robot, 3));
    EXPECT_TRUE(CGameDatabase::IsFactionRevealed(*robot, 12)); // slots above 7 share bit 7
    EXPECT_FALSE(CGameDatabase::IsFactionRevealed(*db.FindTemplate(1), 2));
}
