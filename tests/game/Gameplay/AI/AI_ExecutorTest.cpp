/*
 * Checks the life of a computer player's executor: the order in which its actions run and are
 * deleted, what its set-up adds for a skirmish, and how its record is saved and loaded. Logging
 * actions make the run order visible, and set-up is read back from the action list, the player and
 * the match's seed. The save tests build one known executor, compare its record at fixed byte
 * offsets, then load it, resolve its pointers and save it again. The refusal tests damage or
 * misdirect such a record and expect the load to fail with no action left behind.
 */
#include "AIMatchFixture.h"

#include "Gameplay/AI/AI_ActionBuildBasePattern.h"
#include "Gameplay/AI/AI_ActionBuildBuildingAtPosition.h"
#include "Gameplay/AI/AI_ActionBuildUnit.h"
#include "Gameplay/AI/AI_ActionBuildUnitPattern.h"
#include "Gameplay/AI/AI_ActionFixedUnitsSetup.h"
#include "Gameplay/AI/AI_ActionFixedBaseSetup.h"
#include "Gameplay/AI/AI_ActionRandomUnitBuilder.h"
#include "Gameplay/AI/AI_ChangeEnemy.h"
#include "Gameplay/AI/AI_ScoutBase.h"
#include "Gameplay/Core/Database/CTechTables.h"

#include <cstring>
#include <memory>
#include <set>

namespace {

// An action that logs its runs and answers a fixed result.
class LoggedAction : public AI_Action {
public:
    // The log is held by reference and the destructor writes to it too, so it must outlive the
    // action, whoever deletes it.
    LoggedAction(std::vector<std::string>& log, const std::string& name, int result, int type = AI_ACTION_TOKEN_DECIDER)
        : m_log(log), m_name(name), m_result(result), m_type(type) {}
    ~LoggedAction() override { m_log.push_back("delete " + m_name); }
    int GetType() const override { return m_type; }
    int Run() override {
        m_log.push_back("run " + m_name);
        return m_result;
    }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
    int m_result;
    int m_type;
};

class AI_ExecutorTest : public AIMatchTest {
protected:
    // Outlives the match, whose executors log as they go.
    std::vector<std::string> log;
};

TEST_F(AI_ExecutorTest, ActionsAddedLastRunFirstAndFinishedOnesGo) {
    AI_Executor& ai = Executor();
    ai.AddAction(new LoggedAction(log, "a", AI_Action::RESULT_KEEP));
    ai.AddAction(new LoggedAction(log, "b", AI_Action::RESULT_DONE));
    ai.AddAction(new LoggedAction(log, "c", 7)); // unknown results keep the action
    Tick();
    // New actions go to the front of the list. The place of "delete b" shows that a finished
    // action is deleted within the pass, before the next one runs.
    EXPECT_EQ((std::vector<std::string>{"run c", "run b", "delete b", "run a"}), log);
    log.clear();
    Tick();
    EXPECT_EQ((std::vector<std::string>{"run c", "run a"}), log);
    // FindAction: the newest of a type; with remove, all of them go.
    ai.AddAction(new LoggedAction(log, "d", AI_Action::RESULT_KEEP, AI_ACTION_MASTER_MIND));
    AI_Action* newest = new LoggedAction(log, "e", AI_Action::RESULT_KEEP, AI_ACTION_MASTER_MIND);
    ai.AddAction(newest);
    EXPECT_EQ(newest, ai.FindAction(AI_ACTION_MASTER_MIND, false));
    log.clear();
    // With remove set the answer is nullptr although two actions matched, and the pointer in
    // newest dangles from here on.
    EXPECT_EQ(nullptr, ai.FindAction(AI_ACTION_MASTER_MIND, true));
    EXPECT_EQ((std::vector<std::string>{"delete e", "delete d"}), log);
    EXPECT_EQ(nullptr, ai.FindAction(AI_ACTION_MASTER_MIND, false));
    EXPECT_EQ(2u, ai.GetActions().size());
}

TEST_F(AI_ExecutorTest, GivingUpReleasesTheClaimedUnitsFinishingKeepsThem) {
    AI_Executor& ai = Executor();
    struct SCase {
        // The 4 is the value of RESERVED_GATHERER, set on each unit below: a failed action puts
        // the code back to 0, a finished one leaves it alone.
        int result;
        int codeAfter;
    } cases[] = {{AI_Action::RESULT_FAILED, 0}, {AI_Action::RESULT_DONE, 4}};
    for (const SCase& c : cases) {
        std::vector<ManagedPtr<Entity>> units;
        for (int i = 0; i < 4; ++i) {
            units.push_back(Place(T_WORKER, AI, float(200 * i), 0.f));
            units.back()->m_aiWord1 = AI_Executor::RESERVED_GATHERER;
        }
        LoggedAction* action = new LoggedAction(log, "claim", c.result);
        ai.AddAction(action);
        action->m_unit = units[0];
        // One unit sits in m_unit and three in m_units, so the release has to cover both places.
        action->m_units.assign(units.begin() + 1, units.end());
        action->m_units.push_back(ManagedPtr<Entity>()); // an empty handle is skipped
        Tick();
        EXPECT_EQ(nullptr, ai.FindAction(AI_ACTION_TOKEN_DECIDER, false)) << c.result;
        for (const ManagedPtr<Entity>& unit : units)
            EXPECT_EQ(c.codeAfter, unit->m_aiWord1) << "result " << c.result;
    }
}

TEST_F(AI_ExecutorTest, InitFindsRaceAndTheLastHostilePlayer) {
    Place(T_HQ, AI, 0.f, 0.f);
    Player(3).AddRelation(*game, AI, RELATION_ALLIANCE);
    AI_Executor* ai = AI_Executor::Create(game, AI, 0, 0, 0, -1);
    ASSERT_NE(nullptr, ai);
    EXPECT_EQ(1, ai->m_race) << "from its headquarters";
    EXPECT_EQ(1, ai->m_enemyId) << "player 3 is its ally, player 1 the last hostile one";
    EXPECT_TRUE(ai->GetActions().empty()) << "type 0 sets nothing up";
    delete ai;
    EXPECT_EQ(nullptr, AI_Executor::Create(game, 9, 0, 1, 0, -1)) << "no such player";
}

TEST_F(AI_ExecutorTest, SkirmishSetUpRunsItsFourteenActionsAndSetsIncomePatternAndResearches) {
    CTechTables& tech = game->GetDatabase()->Tech();
    // The first argument is the difficulty. In the list the first number is the pattern's id and
    // the rest are templates, so {8} is a valid pattern that yields no building slots.
    tech.AddBuildingPattern(2, {7, T_FACTORY, T_REFINERY, T_FACTORY});
    tech.AddBuildingPattern(3, {8});
    for (int level = 0; level < 4; ++level) {
        // The values name their level: difficulty 2 must give 102 and difficulty 3 must give 103.
        // Only levels 0 to 3 are filled, so difficulty 5 finds no income.
        game->m_aiMineralIncome[level] = 100 + level;
        game->m_aiEnergyIncome[level] = 200 + level;
    }
    game->m_difficulty = 2;
    struct SCase {
        int difficulty, pattern;
        int mineralPeriod;
        std::vector<int> slots;
    } cases[] = {
        {-1, -1, 102, {T_FACTORY, T_REFINERY, T_FACTORY}}, // the match's difficulty, a drawn pattern
        {2, 7, 102, {T_FACTORY, T_REFINERY, T_FACTORY}},
        {3, 8, 103, {}},                                   // a pattern of its id alone
        {5, -1, 1000, {}},                                 // no income, no pattern for 5
    };
    for (const SCase& c : cases) {
        // Put back before each case, because the player outlives the executors. Without it the
        // last case would see the 103 of the case before instead of an untouched 1000.
        Player(AI).SetPlayerIncome(1000, 800);
        const quarn::u32 seed = game->m_seed.GetSeed();
        AI_Executor* ai = AI_Executor::Create(game, AI, 0, AI_Executor::TYPE_SKIRMISH, c.difficulty, c.pattern);
        ASSERT_NE(nullptr, ai);
        std::vector<int> types;
        for (const AI_Action* action : ai->GetActions())
            types.push_back(action->GetType());
        // The list reads in running order. As AddAction puts each action in front, set-up has to
        // add them the other way round, the master mind (25) first and the enemy changer (21)
        // last.
        EXPECT_EQ((std::vector<int>{21, 20, 15, 12, 11, 23, 19, 18, 17, 9, 6, 4, 13, 25}), types)
            << "the enemy changer runs first, the master mind last";
        EXPECT_EQ(c.mineralPeriod, Player(AI).mineralPeriod) << c.difficulty;
        const AI_ActionBuildBasePattern* base =
            static_cast<const AI_ActionBuildBasePattern*>(ai->FindAction(AI_ACTION_BUILD_BASE_PATTERN, false));
        std::vector<int> slots;
        for (const AI_ActionBuildBasePattern::BuildingSlot& slot : base->m_slots)
            slots.push_back(slot.m_templateId);
        EXPECT_EQ(c.slots, slots) << c.difficulty << " " << c.pattern;
        // The seed must stay put for a pattern chosen by id, or the match's random sequence would
        // shift. With -1 it moves even for difficulty 5, which has no pattern to pick.
        EXPECT_EQ(c.pattern == -1, game->m_seed.GetSeed() != seed) << "only a random pattern draws";
        const AI_ScoutBase* scout = static_cast<const AI_ScoutBase*>(ai->FindAction(AI_ACTION_SCOUT_BASE, false));
        EXPECT_EQ(60000, scout->m_minDelay);
        EXPECT_EQ(180000, scout->m_maxDelay);
        EXPECT_EQ(-1, ai->m_strategy);
        delete ai;
    }
    // The levels are read after the executors are gone: set-up writes them to the player, where
    // they stay.
    EXPECT_GE(Player(AI).GetResearchLevel(27), 1);
    EXPECT_GE(Player(AI).GetResearchLevel(28), 1);
    EXPECT_EQ(0, Player(AI).GetResearchLevel(26));
}

// The pause menu's debug print shows which pattern the last random draw
// took; a keyed pattern, or a set without patterns, leaves it.
TEST_F(AI_ExecutorTest, ADrawnBuildingPatternIsKeptForTheDebugPrint) {
    CTechTables& tech = game->GetDatabase()->Tech();
    // The patterns have different lengths on purpose. Less the leading id they give 1, 2 and 3
    // slots, so the slot count alone tells which one was built: index 2 must give 4 - 1 = 3.
    const std::vector<std::vector<int32_t>> patterns = {
        {7, T_FACTORY}, {9, T_REFINERY, T_REFINERY}, {11, T_FACTORY, T_FACTORY, T_FACTORY}};
    for (const std::vector<int32_t>& pattern : patterns)
        tech.AddBuildingPattern(1, pattern);
    std::set<int> drawn;
    for (int i = 0; i < 12; ++i) {
        // Reset before each draw, so that one which stored nothing shows up as -1 and not as the
        // index of the round before.
        game->m_lastBuildingPattern = -1;
        std::unique_ptr<AI_Executor> ai(AI_Executor::Create(game, AI, 0, AI_Executor::TYPE_SKIRMISH, 1, -1));
        ASSERT_NE(nullptr, ai);
        const int index = game->m_lastBuildingPattern;
        ASSERT_GE(index, 0);
        ASSERT_LT(index, 3);
        const auto* base =
            static_cast<const AI_ActionBuildBasePattern*>(ai->FindAction(AI_ACTION_BUILD_BASE_PATTERN, false));
        EXPECT_EQ(patterns[size_t(index)].size() - 1, base->m_slots.size()) << "the index names the pattern built";
        drawn.insert(index);
    }
    EXPECT_GT(drawn.size(), 1u);
    // The first pair asks for pattern 9 by id, the second for a random one at difficulty 3, which
    // was given none here. The 2 set beforehand has to survive both.
    for (const auto& setUp : {std::make_pair(1, 9), std::make_pair(3, -1)}) {
        game->m_lastBuildingPattern = 2;
        delete AI_Executor::Create(game, AI, 0, AI_Executor::TYPE_SKIRMISH, setUp.first, setUp.second);
        EXPECT_EQ(2, game->m_lastBuildingPattern) << setUp.first << " " << setUp.second;
    }
}

// The record of an executor and its actions, read back into a fresh one.
class AI_ExecutorSaveTest : public AIMatchTest {
protected:
    // Fills an executor with values that can be told apart in the record. The unit order is added
    // last, so it stands first in the list and its fields follow the header directly; tests that
    // patch bytes by offset rely on this. An empty handle and a slot without a holder are included
    // because both must survive saving.
    void Build(AI_Executor& ai) {
        ai.m_enemyId = 3;
        ai.m_unitsOrdered = 5;
        ai.m_strategy = 9;
        ai.m_enemyUnitType = T_TANK;
        ai.m_basePatternDone = true;
        AI_ActionFixedBaseSetup* fixed = new AI_ActionFixedBaseSetup;
        ai.AddAction(fixed);
        fixed->m_types = {T_FACTORY, T_REFINERY};
        fixed->m_positions = {quarn::core::vector3df(1.f, 2.f, 3.f), quarn::core::vector3df(4.f, 5.f, 6.f)};
        AI_ActionBuildBasePattern* base = new AI_ActionBuildBasePattern;
        ai.AddAction(base);
        base->AddBuildingToPattern(T_FACTORY);
        base->AddBuildingToPattern(T_REFINERY);
        base->m_slots[1].m_holder = refinery;
        AI_ActionBuildUnit* unit = new AI_ActionBuildUnit(T_TANK);
        ai.AddAction(unit);
        unit->m_unit = factory;
        unit->m_units = {worker, ManagedPtr<Entity>()};
        // Four different amounts, so that swapped cost words cannot go unnoticed.
        unit->m_cost.minerals = 100, unit->m_cost.energy = 20, unit->m_cost.supply = 2, unit->m_cost.fourth = 7;
    }
    void SetUp() override {
        AIMatchTest::SetUp();
        factory = Place(T_FACTORY, AI, 0.f, 0.f);
        refinery = Place(T_REFINERY, AI, 800.f, 0.f);
        worker = Place(T_WORKER, AI, 400.f, 400.f);
    }
    void TearDown() override {
        factory = refinery = worker = ManagedPtr<Entity>();
        AIMatchTest::TearDown();
    }
    ManagedPtr<Entity> factory, refinery, worker;
};

// Copies the bytes, since a cast pointer could be misaligned. There is no bounds check: at + 4
// must not exceed the size of the record.
int32_t Int32At(const std::vector<unsigned char>& bytes, size_t at) {
    int32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

TEST_F(AI_ExecutorSaveTest, RecordKeepsFieldsActionOrderHandlesAndTheCostWordOrder) {
    AI_Executor& ai = Executor();
    Build(ai);
    const Bytes bytes = Saved([&](RTSStream& out) { ai.Save(out); });
    // Fields 1-9 as i32, two bytes, the action count, then the first
    // action: its type and the cost words energy, fourth, minerals, supply.
    const int32_t head[] = {AI, 1, 3, 5, 9, T_TANK, -1, -1, -1};
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ(head[i], Int32At(bytes, 4 * i)) << "field " << i + 1;
    EXPECT_EQ(1, bytes[36]);
    EXPECT_EQ(0, bytes[37]);
    // The nine fields take 36 bytes and the two flags end at 38, yet the count starts at 40, the
    // next multiple of four.
    EXPECT_EQ(3, Int32At(bytes, 40));
    EXPECT_EQ(AI_ACTION_BUILD_UNIT, Int32At(bytes, 44));
    EXPECT_EQ((std::vector<int32_t>{20, 7, 100, 2}),
              (std::vector<int32_t>{Int32At(bytes, 48), Int32At(bytes, 52), Int32At(bytes, 56), Int32At(bytes, 60)}));
    EXPECT_EQ(factory->m_id, Int32At(bytes, 64)) << "the main unit's id";
    EXPECT_EQ(AI, Int32At(bytes, 68)) << "the owner";
    EXPECT_EQ(2, Int32At(bytes, 72));
    EXPECT_EQ(worker->m_id, Int32At(bytes, 76));
    EXPECT_EQ(0, Int32At(bytes, 80)) << "an empty handle";
    EXPECT_EQ(T_TANK, Int32At(bytes, 84));

    // Loading takes two steps: Load reads the record, then PostLoadResolvePointers has to run
    // before the handles are compared or the executor is saved again.
    AI_Executor* loaded = AI_Executor::CreateForLoad(game, AI);
    ASSERT_TRUE(ReadBack(bytes, [&](RTSStream& in) { return loaded->Load(in); }));
    loaded->PostLoadResolvePointers();
    // Equal bytes after the round trip also cover the fields that have no check of their own
    // below.
    EXPECT_EQ(bytes, Saved([&](RTSStream& out) { loaded->Save(out); }));
    std::vector<int> types;
    for (const AI_Action* action : loaded->GetActions()) {
        types.push_back(action->GetType());
        EXPECT_EQ(loaded, action->GetExecutor());
    }
    // The order must come back as saved, newest first. Adding the actions in the order read, each
    // at the front, would reverse it and so change which one runs first.
    EXPECT_EQ((std::vector<int>{AI_ACTION_BUILD_UNIT, AI_ACTION_BUILD_BASE_PATTERN, AI_ACTION_FIXED_BASE_SETUP}), types);
    const AI_Action* unit = loaded->FindAction(AI_ACTION_BUILD_UNIT, false);
    EXPECT_EQ(factory.get(), unit->m_unit.get());
    EXPECT_EQ(worker.get(), unit->m_units.front().get());
    const AI_ActionBuildBasePattern* base =
        static_cast<const AI_ActionBuildBasePattern*>(loaded->FindAction(AI_ACTION_BUILD_BASE_PATTERN, false));
    EXPECT_EQ(refinery.get(), base->m_slots[1].m_holder.get());
    EXPECT_FALSE(base->m_slots[0].m_holder);
    EXPECT_EQ(9, loaded->m_strategy);
    EXPECT_TRUE(loaded->m_basePatternDone);
    delete loaded;
}

TEST_F(AI_ExecutorSaveTest, NullEntriesAreDroppedAndEmptyActionsReadBackEmpty) {
    const Bytes bytes = Saved([&](RTSStream& out) {
        // A header written by hand in the layout of Save: nine words, two flags and the count. The
        // count of 3 includes the null entries, so the loader has to read past them although it
        // keeps one action.
        const int32_t fields[9] = {AI, 1, 1, 0, -1, 0, -1, -1, -1};
        for (int32_t f : fields)
            out << f;
        out << quarn::u8(0) << quarn::u8(0) << quarn::u32(3);
        WriteAIAction(out, nullptr);
        AI_ChangeEnemy change;
        change.Init(&Executor());
        change.m_interval = 1234;
        WriteAIAction(out, &change);
        WriteAIAction(out, nullptr);
    });
    AI_Executor loaded;
    ASSERT_TRUE(ReadBack(bytes, [&](RTSStream& in) { return loaded.Load(in); }));
    loaded.PostLoadResolvePointers();
    ASSERT_EQ(1u, loaded.GetActions().size());
    const AI_ChangeEnemy* change = static_cast<const AI_ChangeEnemy*>(loaded.GetActions().front());
    EXPECT_EQ(1234, change->m_interval);
    EXPECT_FALSE(change->m_unit);
    EXPECT_TRUE(change->m_units.empty());
}

// The match fills the slot of a player id with the record saved there: a
// record of another player would run a second brain for that player.
TEST_F(AI_ExecutorSaveTest, ARecordOfAnotherPlayerIsRefusedInASlot) {
    AI_Executor& ai = Executor();
    Build(ai);
    const Bytes bytes = Saved([&](RTSStream& out) { ai.Save(out); });
    std::unique_ptr<AI_Executor> other(AI_Executor::CreateForLoad(game, 3));
    EXPECT_FALSE(ReadBack(bytes, [&](RTSStream& in) { return other->Load(in); }));
    EXPECT_TRUE(other->GetActions().empty());
    EXPECT_EQ(nullptr, other->GetPlayer());
    // The same bytes load into the right slot, so the refusal above came from the player id and
    // not from a broken record.
    std::unique_ptr<AI_Executor> own(AI_Executor::CreateForLoad(game, AI));
    EXPECT_TRUE(ReadBack(bytes, [&](RTSStream& in) { return own->Load(in); }));
    own->PostLoadResolvePointers();
    EXPECT_EQ(&Player(AI), own->GetPlayer());
}

// An action saved in one computer player's record that names another
// computer player of the match is refused, not bound to that other one.
TEST_F(AI_ExecutorSaveTest, AnActionNamingAnotherComputerPlayerIsRefused) {
    AI_Executor& ai = Executor();
    Build(ai);
    // Makes player 3 a computer player. Without this executor the record would be refused merely
    // because its owner has none, a case the damaged records cover, and the mismatch would go
    // untested.
    game->m_aiExecutors[3] = AI_Executor::Create(game, 3, 1, 0, 0, -1);
    Bytes bytes = Saved([&](RTSStream& out) { ai.Save(out); });
    bytes[68] = 3; // the first action's owner
    std::unique_ptr<AI_Executor> loaded(AI_Executor::CreateForLoad(game, AI));
    EXPECT_FALSE(ReadBack(bytes, [&](RTSStream& in) { return loaded->Load(in); }));
    EXPECT_TRUE(loaded->GetActions().empty());
}

// A saved order for a template the game does not have would wait for ever,
// holding what it reserved: such a record is refused; the orders' own
// "none" (-1) reads back.
TEST_F(AI_ExecutorSaveTest, OrdersForTemplatesTheGameLacksAreRefused) {
    enum { NO_TEMPLATE = 999 };
    struct SCase {
        const char* name;
        std::function<AI_Action*(int)> make;
        bool noneAllowed;
    } cases[] = {
        {"unit", [](int t) { return new AI_ActionBuildUnit(t); }, true},
        {"building", [](int t) { return new AI_ActionBuildBuilding(t); }, false},
        {"building at a point",
         [](int t) { return new AI_ActionBuildBuildingAtPosition(t, quarn::core::vector3df(1.f, 2.f, 0.f)); }, false},
        {"random choice", [](int t) { return new AI_ActionRandomUnitBuilder(t); }, true},
        {"unit pattern",
         [](int t) {
             AI_ActionBuildUnitPattern* pattern = new AI_ActionBuildUnitPattern;
             // The template under test comes second, after a valid one, so checking just the first
             // entry would not be enough.
             pattern->m_pattern = {T_TANK, t};
             return pattern;
         },
         false},
        {"fixed base",
         [](int t) {
             AI_ActionFixedBaseSetup* base = new AI_ActionFixedBaseSetup;
             base->m_types = {t};
             // Each type needs its position, so the two lists are kept equally long and only the
             // template can cause a refusal.
             base->m_positions = {quarn::core::vector3df(0.f, 0.f, 0.f)};
             return base;
         },
         false},
        {"fixed units",
         [](int t) {
             AI_ActionFixedUnitsSetup* units = new AI_ActionFixedUnitsSetup;
             units->m_unitSlots.resize(1);
             units->m_unitSlots.front().m_templateId = t;
             return units;
         },
         false},
    };
    AI_Executor& ai = Executor();
    for (const SCase& c : cases) {
        // T_GUNNER must load for each kind of order, which shows that a refusal comes from the
        // template and not from the rest of the record. NO_TEMPLATE must always fail, and -1 loads
        // only where noneAllowed is set.
        for (int templateId : {int(T_GUNNER), int(NO_TEMPLATE), -1}) {
            // Leaves one action per record, so the count after loading is 1 or 0.
            ai.ResetActions();
            ai.AddAction(c.make(templateId));
            const Bytes bytes = Saved([&](RTSStream& out) { ai.Save(out); });
            std::unique_ptr<AI_Executor> loaded(AI_Executor::CreateForLoad(game, AI));
            const bool expected = templateId == T_GUNNER || (templateId == -1 && c.noneAllowed);
            EXPECT_EQ(expected, ReadBack(bytes, [&](RTSStream& in) { return loaded->Load(in); }))
                << c.name << ", template " << templateId;
            EXPECT_EQ(expected ? 1u : 0u, loaded->GetActions().size()) << c.name << ", template " << templateId;
        }
    }
}

// Damaged records are refused whole, with a line, without reading on.
TEST_F(AI_ExecutorSaveTest, DamagedRecordsAreRefused) {
    AI_Executor& ai = Executor();
    Build(ai);
    const Bytes good = Saved([&](RTSStream& out) { ai.Save(out); });
    // The offsets follow the layout checked in the record test: player at 0, action count at 40,
    // type of the first action at 44, its owner at 68 and its unit count at 72. The action count
    // becomes 0x7FFFFFFF, the largest positive value, so a test for negative numbers would not
    // catch it; the unit count becomes 0x00FFFFFF, about 16.7 million. A change to the layout has
    // to be followed here.
    struct SCase {
        const char* name;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"truncated", [](Bytes& b) { b.resize(b.size() - 3); }},
        {"cut in the header", [](Bytes& b) { b.resize(20); }},
        {"no such player", [](Bytes& b) { b[0] = 9; }},
        {"huge action count", [](Bytes& b) { b[40] = 0xFF, b[41] = 0xFF, b[42] = 0xFF, b[43] = 0x7F; }},
        {"unknown action type", [](Bytes& b) { b[44] = 26; }},
        {"huge unit count", [](Bytes& b) { b[72] = 0xFF, b[73] = 0xFF, b[74] = 0xFF; }},
        {"owner is no computer player", [](Bytes& b) { b[68] = 3; }},
    };
    for (const SCase& c : cases) {
        // Each case damages a fresh copy, so one fault is tested at a time.
        Bytes bytes = good;
        c.damage(bytes);
        // Not made by CreateForLoad, so it is tied to no slot: player 9 has to be refused because
        // the match lacks it, not because the ids differ.
        AI_Executor loaded;
        EXPECT_FALSE(ReadBack(bytes, [&](RTSStream& in) { return loaded.Load(in); })) << c.name;
        // The cut at the end is met after earlier actions have been read, so a refused load must
        // also drop what it had already built.
        EXPECT_TRUE(loaded.GetActions().empty()) << c.name;
    }
}

} // namespace
