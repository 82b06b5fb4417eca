/*
 * Checks which commands an entity has, what cooldown it reports for them, and how entity lists are
 * narrowed by a command or filled from text. The fixture loads the match's command tables with a
 * fixed set of commands, their events and one category, then prepares a unit template that belongs
 * to that category. Tests spawn entities from that template or from an altered copy, change
 * player, unit type or field state, and query again. Player 0 is both the main player and the
 * default owner, so upgrades and research are set on it. The unit type values are static, so they
 * are reset after each test.
 */
#include "support/sim/MatchFixture.h"
#include "support/sim/ScriptedAction.h"

#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/CGameDbRecordDecoder.h"
#include "Gameplay/Core/Database/PlainProps.h"
#include "Gameplay/Core/Database/ResearchProps.h"
#include "Gameplay/Core/Database/SCategoryTemplate.h"
#include "Gameplay/Core/Database/SCommandEventTemplate.h"
#include "Gameplay/Core/Database/SCommandTemplate.h"
#include "Gameplay/Core/Database/TrainingBuildProps.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityList.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using quarn::core::vector3df;

namespace {

// Commands by template index; the kinds bind to their templates by name.
enum {
    // The order matters: an enumerator is the command's position in the table, its id and its
    // index in kNames, and a command offered by the category has that number plus one as its key.
    // C_TRANSFORM, for example, is 3 and is offered under key 4.
    C_TIMED,
    C_OTHER,
    C_GLOBAL,
    C_TRANSFORM,
    C_AEGIS,
    C_SELL,
    C_RESEARCH,
    C_TRAINING,
    C_UNOFFERED,
    C_COUNT
};
// Keep in step with the enum. The array has a fixed size, so a name left out still compiles and
// leaves a null pointer at the end.
const char* const kNames[C_COUNT] = {"timed", "other", "global", "Transform", "AegisShield",
                                     "Sell", "Research", "Training", "unoffered"};

// Event 0 (every template's own event unless it says otherwise) binds "other"
// to key 99; category 0 offers the rest under keys 1 to 8 and "other" under 98.
class EntityCommandTest : public MatchFixture {
protected:
    void SetUp() override {
        MatchFixture::SetUp();
        manager = game->m_entityManager;
        game->AddPlayer(0, 0, 0);
        game->AddPlayer(1, 0, 0);
        game->SetMainPlayerId(0, false);
        CCommandTables& commands = game->GetDatabase()->Commands();
        for (int c = 0; c < C_COUNT; ++c) {
            SCommandTemplate command;
            command.id = c;
            command.name = kNames[c];
            command.global = c == C_GLOBAL;
            command.cooldown = c == C_TIMED || c == C_UNOFFERED ? 2000 : 0;
            ASSERT_EQ(GDB_STORED, commands.AddCommandTemplate(command));
        }
        // Added before the category's events so that it gets index 0; an event added above it
        // would become the own event of these templates instead.
        AddEvent(C_OTHER, 99);
        SCategoryRecord offered;
        for (int c : {C_TIMED, C_TRANSFORM, C_AEGIS, C_SELL, C_RESEARCH, C_TRAINING})
            offered.eventIndices.push_back((uint16_t)AddEvent(c, (uint32_t)c + 1));
        // A second event for the same command under a different key, so a test can tell whether
        // the own event or the category decided.
        offered.eventIndices.push_back((uint16_t)AddEvent(C_OTHER, 98));
        SCategoryTemplate category;
        category.number = 0;
        ASSERT_EQ(GDB_STORED, commands.AddCategoryTemplate(category, offered));
        unit.hitPoints = 100;
        // Bit 0 stands for category 0. A copy of the template with mask 0 belongs to no category.
        unit.categoryMask = 1u;
        unit.cooldownCount = 1;
        // Each command index maps to slot 0, the only slot the unit has, so C_TIMED and
        // C_UNOFFERED share one running cooldown.
        slots.assign(C_COUNT, 0);
        unit.cooldownSlots = CTableRow<uint8_t>(slots.data(), slots.size());
    }
    void TearDown() override {
        // Values set by one test would otherwise decide the unit types seen by the next.
        CGameDatabase::Unit = SUnitTypeValues();
        MatchFixture::TearDown();
    }

    // Returns the new event's index, which is the count after adding minus one: the first call
    // returns 0. It uses EXPECT because ASSERT needs a function that returns void.
    int AddEvent(int command, uint32_t key) {
        SCommandEventTemplate event;
        event.commandIndex = command;
        event.key = key;
        EXPECT_EQ(GDB_STORED, game->GetDatabase()->Commands().AddCommandEvent(event));
        return game->GetDatabase()->Commands().GetEventCount() - 1;
    }
    // Kinds is a bit mask of 1u << EEK_ values, so one entity can be several kinds at once, such
    // as a building that also gathers. The template is handed on by address; pass a variable that
    // outlives the entity's use, not a temporary.
    ManagedPtr<Entity> Spawn(quarn::u32 kinds, const UnitProps& props, int owner = 0,
                             const vector3df& at = vector3df()) {
        SEntitySpawn spawn;
        spawn.kinds = kinds;
        spawn.ownerId = owner;
        spawn.position = at;
        spawn.props = &props;
        return manager->CreateEntity(0, spawn);
    }
    GamePlayer& Owner() { return *game->GetPlayerById(0, false); }

    EntityManager* manager = nullptr;
    std::vector<uint8_t> slots; // the unit's cooldown slots
    UnitProps unit;
};

// The two entities differ only in their category mask, so a different answer can only come from
// the category. Key 0 asks for the command under any key. In the masked case 0x400000 is bit 22,
// so the key is read as 1.
TEST_F(EntityCommandTest, HasCommandLooksAtGlobalOwnEventThenCategories) {
    UnitProps outsider = unit;
    outsider.categoryMask = 0;
    ManagedPtr<Entity> member = Spawn(1u << EEK_UNIT, unit);
    ManagedPtr<Entity> stranger = Spawn(1u << EEK_UNIT, outsider);
    const struct {
        int command;
        quarn::u32 key;
        bool member;
        bool stranger;
    } cases[] = {
        {C_GLOBAL, 12345, true, true},
        {C_TIMED, 0, true, false},            // any key of the category
        {C_TIMED, 1, true, false},            // its own key
        {C_TIMED, 1 | 0x400000, true, false}, // bits above 21 are dropped
        {C_TIMED, 2, false, false},           // key 2 is another command's
        {C_OTHER, 0, true, true},             // the template's own event
        {C_OTHER, 99, true, true},
        {C_OTHER, 98, false, false}, // the own event decides, whatever the category offers
        {C_UNOFFERED, 0, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.member, member->HasCommand(*game, c.command, c.key)) << kNames[c.command] << " " << c.key;
        EXPECT_EQ(c.stranger, stranger->HasCommand(*game, c.command, c.key)) << kNames[c.command] << " " << c.key;
    }
}

// One entity of type 3 plays each unit type in turn: the loop points the type value under test at
// 3 instead of spawning a new unit. Without the owner's upgrade flag the command is unavailable;
// with it the cooldown is 0.
TEST_F(EntityCommandTest, CooldownOfUpgradeGatedCommands) {
    unit.typeId = 3;
    ManagedPtr<Entity> e = Spawn(1u << EEK_UNIT, unit);
    const struct {
        E_UNIT_TYPE type;
        int command;
        int flag;
    } cases[] = {
        {UNIT_GUARDIAN_MELEE, C_TRANSFORM, 13},
        {UNIT_SHOCKER, C_TRANSFORM, 9},
        {UNIT_AEGIS, C_AEGIS, 14},
    };
    for (const auto& c : cases) {
        CGameDatabase::Unit = SUnitTypeValues();
        // Marks the values as already read, so that an unforced read from the database does not
        // replace the ones set here.
        CGameDatabase::Unit.flag = true;
        CGameDatabase::Unit.values[c.type] = unit.typeId;
        // Two cases gate the same Transform command by different flags, so a flag left over from
        // the previous case must not be there to hide a wrong index.
        for (quarn::u8& flag : Owner().upgradeFlags)
            flag = 0;
        EXPECT_EQ(Entity::COOLDOWN_UNAVAILABLE, e->GetCommandCooldown(*game, c.command)) << c.type;
        Owner().upgradeFlags[c.flag] = 1;
        EXPECT_EQ(0, e->GetCommandCooldown(*game, c.command)) << c.type;
    }
    // Another unit type needs no upgrade.
    CGameDatabase::Unit = SUnitTypeValues();
    for (quarn::u8& flag : Owner().upgradeFlags)
        flag = 0;
    EXPECT_EQ(0, e->GetCommandCooldown(*game, C_TRANSFORM));
    EXPECT_EQ(0, e->GetCommandCooldown(*game, C_AEGIS));
}

TEST_F(EntityCommandTest, CooldownOfACommandNotOfferedIsOneHundred) {
    ManagedPtr<Entity> e = Spawn(1u << EEK_UNIT, unit);
    *e->Cooldown(C_UNOFFERED) = 1000;
    // The time is written through C_UNOFFERED, yet that command reports only that it is not
    // offered. C_TIMED reads the same slot, and 1000 of its 2000 gives 50.
    EXPECT_EQ(Entity::COOLDOWN_NOT_OFFERED, e->GetCommandCooldown(*game, C_UNOFFERED));
    EXPECT_EQ(50, e->GetCommandCooldown(*game, C_TIMED));
}

// Selling a refinery waits until its field is gone; researching needs it.
TEST_F(EntityCommandTest, RefinerySellAndResearchFollowItsField) {
    UnitProps field;
    field.hitPoints = 50;
    field.footprint = 1.f;
    // The field must exist before the buildings, because a building looks for one as it is
    // created. The refinery at the origin is 150 away and links to it; the other building is 850
    // away and does not.
    ManagedPtr<Entity> mineral = Spawn(1u << EEK_RESOURCE, field, 1, vector3df(150.f, 0.f, 0.f));
    ManagedPtr<Entity> far = Spawn((1u << EEK_BUILDING) | (1u << EEK_GATHERING_BUILDING), unit, 0,
                                   vector3df(1000.f, 0.f, 0.f));
    ManagedPtr<Entity> refinery = Spawn((1u << EEK_BUILDING) | (1u << EEK_GATHERING_BUILDING), unit);
    ASSERT_TRUE(refinery->m_attached.SharesSlot(mineral));
    EXPECT_TRUE(mineral->m_attached.SharesSlot(refinery));
    EXPECT_FALSE(far->m_attached);

    // A field placed after its building is linked once the level has loaded.
    ManagedPtr<Entity> late = Spawn(1u << EEK_RESOURCE, field, 1, vector3df(1000.f, 150.f, 0.f));
    EXPECT_FALSE(far->m_attached);
    // Links the late field, 150 from the far building, and leaves the refinery's existing link
    // alone.
    manager->AttachAllMinerals();
    EXPECT_TRUE(far->m_attached.SharesSlot(late));
    EXPECT_TRUE(refinery->m_attached.SharesSlot(mineral));
    // A field with no health counts as gone even while it is still attached. The far building can
    // now be sold but not research, while the refinery, whose field is alive, cannot be sold.
    late->m_health = 0.f;

    EXPECT_EQ(Entity::COOLDOWN_UNAVAILABLE, refinery->GetCommandCooldown(*game, C_SELL));
    EXPECT_EQ(0, far->GetCommandCooldown(*game, C_SELL));
    EXPECT_EQ(Entity::COOLDOWN_UNAVAILABLE, far->GetCommandCooldown(*game, C_RESEARCH));
    mineral->m_health = 0.f;
    EXPECT_EQ(0, refinery->GetCommandCooldown(*game, C_SELL));
    EXPECT_EQ(Entity::COOLDOWN_UNAVAILABLE, refinery->GetCommandCooldown(*game, C_RESEARCH));
}

// Research and training are offered while something is left to make; finding
// them creates the production behaviour once.
TEST_F(EntityCommandTest, ResearchAndTrainingNeedSomethingToMake) {
    CGameDatabase& db = *game->GetDatabase();
    // Must equal the researcher and the producer set below, which is how the building finds its
    // research and training.
    unit.typeId = 0;
    ResearchProps research;
    research.researcher = 0;
    research.levelCount = 2;
    const std::vector<const BuildStatsProps*> costs = {nullptr};
    ASSERT_EQ(GDB_STORED, db.Tech().AddResearch(research, CTableRow<const BuildStatsProps*>(costs.data(), costs.size()), db.Commands()));
    TrainingBuildProps entry;
    entry.producer = 0;
    entry.product = 0;
    // A slot of -1 hides the button, and a hidden entry does not count as something to make until
    // the slot is set to 0 further down.
    entry.shownSlot = -1;
    ASSERT_EQ(GDB_STORED, db.Tech().AddTrainingBuildProp(entry, 1));
    Owner().InitTechTree(1, 0);
    ManagedPtr<Entity> e = Spawn(1u << EEK_BUILDING, unit);

    EXPECT_EQ(0, e->GetCommandCooldown(*game, C_RESEARCH)); // no level done
    // The number of finished levels is stored from bit 1 up. With two levels, 1 << 1 leaves one to
    // do and 2 << 1 leaves none.
    Owner().research[0] = 1 << 1;                            // one level done
    EXPECT_EQ(0, e->GetCommandCooldown(*game, C_RESEARCH));
    Owner().research[0] = 2 << 1;
    EXPECT_EQ(Entity::COOLDOWN_UNAVAILABLE, e->GetCommandCooldown(*game, C_RESEARCH));
    // A third level makes research possible again, so the refusal that follows can only come from
    // the hidden slot.
    db.Tech().GetResearch(0)->levelCount = 3;
    db.Tech().GetResearch(0)->shownSlot = -1; // hidden button
    EXPECT_EQ(Entity::COOLDOWN_UNAVAILABLE, e->GetCommandCooldown(*game, C_RESEARCH));

    EXPECT_EQ(Entity::COOLDOWN_UNAVAILABLE, e->GetCommandCooldown(*game, C_TRAINING));
    db.Tech().GetTrainingBuildVector(0)[0]->shownSlot = 0;
    EXPECT_EQ(0, e->GetCommandCooldown(*game, C_TRAINING));

    // One behaviour per job kind, made through the host and started.
    const std::string id = std::to_string(e->m_id);
    // Exactly one line each, although research was queried four times and training twice: later
    // queries find the behaviour the first one made.
    EXPECT_EQ(1, host.Log().Count("action 17 " + id + " 1 0.000000"));
    EXPECT_EQ(1, host.Log().Count("action 17 " + id + " 2 0.000000"));
    // Stops here if the count is wrong, since front and back of an empty list are undefined.
    // Research comes first because it was queried first.
    ASSERT_EQ(2u, e->m_behaviors.size());
    EXPECT_EQ(Entity::JOB_RESEARCH, e->m_behaviors.front()->GetJobMask());
    EXPECT_EQ(Entity::JOB_TRAINING, e->m_behaviors.back()->GetJobMask());
}

TEST_F(EntityCommandTest, ValidateWithACommandKeepsLiveEntitiesOfferingIt) {
    UnitProps outsider = unit;
    outsider.categoryMask = 0;
    const int a = Spawn(1u << EEK_UNIT, unit)->m_id;
    const int b = Spawn(1u << EEK_UNIT, outsider)->m_id;
    const int c = Spawn(1u << EEK_UNIT, unit)->m_id;
    const int dead = Spawn(1u << EEK_UNIT, unit)->m_id;
    // The id stays in the input, so the cases show where a removed entity is dropped. A global
    // command and both flags return the list untouched, dead id included; callers must not take
    // such a list as live.
    manager->RemoveEntity(dead);
    const std::vector<int> all = {a, b, dead, c};
    const struct {
        int command;
        unsigned int flags;
        unsigned int key;
        std::vector<int> kept;
    } cases[] = {
        {C_TIMED, 0, 0, {a, c}},
        {C_TIMED, 0, 2, {}},
        {C_GLOBAL, 0, 0, all}, // global: as it is
        {C_TIMED, EntityList::COMMAND_FLAG_SCRIPT, 0, all},
        {C_TIMED, EntityList::COMMAND_FLAG_UNCHECKED, 0, all},
    };
    for (const auto& k : cases) {
        // Validate edits the list in place, so each case starts from a new one.
        EntityList list;
        for (int id : all)
            list.AddEntity(id);
        list.Validate(*game, k.command, k.flags, k.key);
        EXPECT_EQ(k.kept, list.GetIds()) << kNames[k.command] << " " << k.flags << " " << k.key;
    }
}

// Numbers are split at semicolons, with blanks around them ignored, and words and repeats dropped.
// They are not checked against entities, so -2 stays, and a number too large for an int becomes
// 2147483647.
TEST_F(EntityCommandTest, ParseEntityListReadsEveryTextForm) {
    UnitProps building = unit;
    const int mine = Spawn(1u << EEK_UNIT, unit, 0)->m_id;
    const int theirs = Spawn(1u << EEK_UNIT, unit, 1)->m_id;
    Spawn(1u << EEK_BUILDING, building, 0);
    EntityList numbered(777);
    host.commander->SetSelectionList(3, &numbered);
    // Player 0 is the main player, so its group answers SELECTION without a number and SELECTION
    // 0, just as PLAYER alone means player 0.
    game->GetPlayerById(0, false)->group->AddEntity(555);
    const struct {
        const char* text;
        std::vector<int> ids;
    } cases[] = {
        {"12;abc;34;12", {12, 34}},
        {" 7; -2 ;x9", {7, -2}},
        {"", {}},
        {"SELECTION 3", {777}},
        {"SELECTION", {555}},
        {"SELECTION 0", {555}},
        {"SELECTION 100", {}}, // names no numbered list
        {"SELECTION 4", {}},
        {"any", {mine, theirs}}, // units only
        {"ANY", {mine, theirs}},
        {"PLAYER", {mine}},
        {"PLAYER 0", {mine}},
        {"PLAYER 1", {theirs}},
        {"PLAYER 9", {}},
        {"99999999999;5", {2147483647, 5}},
    };
    for (const auto& c : cases) {
        // Starts with an id that no case expects, which shows that parsing replaces the old
        // contents, even when the text yields nothing.
        EntityList list(42);
        game->parse_entity_list(c.text, list);
        EXPECT_EQ(c.ids, list.GetIds()) << c.text;
    }
    EntityList list(42);
    game->parse_entity_list(nullptr, list);
    EXPECT_TRUE(list.IsEmpty());
}

} // namespace
