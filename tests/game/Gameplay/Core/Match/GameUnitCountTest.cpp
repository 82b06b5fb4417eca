/*
 * Checks three operations that work across the players of a match: revealing templates to a team,
 * recounting the units each player has or is about to have, and spawning a player's starting base.
 * Entities are placed directly, and scripted actions stand in for production and building orders
 * by reporting the templates they would make. The starting base is spawned through commands, so
 * its tests hook the recording commander and create an entity for each command it receives. That
 * lets them check both the commands themselves and the player's resulting tables.
 */
#include "../Players/PlayerMatchFixture.h"

#include "support/sim/NamedCommand.h"
#include "support/sim/RecordingCommander.h"
#include "support/sim/ScriptedAction.h"

#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using quarn::core::vector3df;

const quarn::u32 kUnit = 1u << EEK_UNIT;
// Kinds are bits and add up: a worker is a unit as well, so code that looks for units finds
// workers too.
const quarn::u32 kWorker = (1u << EEK_UNIT) | (1u << EEK_WORKER);
const quarn::u32 kBuilding = 1u << EEK_BUILDING;
const quarn::u32 kField = 1u << EEK_RESOURCE;

// An order or behaviour that is about to make the given templates.
class MakingAction : public ScriptedAction {
public:
    MakingAction(int type, std::vector<int> templates)
        : ScriptedAction(type, Action::E_RESULT_RUNNING), m_templates(std::move(templates)) {}
    // Adds to the end of the list and keeps what is there, so one list can collect from several
    // actions.
    void AppendTemplatesToMake(std::vector<int>& out) const override {
        out.insert(out.end(), m_templates.begin(), m_templates.end());
    }

private:
    std::vector<int> m_templates;
};

class GameUnitCountTest : public PlayerMatchTest {
protected:
    void SetUp() override {
        PlayerMatchTest::SetUp();
        // A third player is needed so that one team can have two members while player 0 stays
        // outside it.
        game->AddPlayer(2, 1, 2);
    }
};

// The alliance puts players 1 and 2 into one team. The reveal then works in two places: each
// listed template gets a bit for every member's serial, and the team's entities of those templates
// have their vision tile reset to -1. T_LIMITED has no entity on the map and still gets its mask.
TEST_F(GameUnitCountTest, RevealFactionMarksTheTeamsSlotsAndItsEntities) {
    Player(2).AddRelation(*game, 1, RELATION_ALLIANCE);
    ASSERT_EQ(Player(1).team, Player(2).team);
    ManagedPtr<Entity> tank1 = Spawn(1, T_TANK, kUnit);
    ManagedPtr<Entity> factory1 = Spawn(1, T_FACTORY, kBuilding);
    ManagedPtr<Entity> tank0 = Spawn(0, T_TANK, kUnit);
    for (const ManagedPtr<Entity>* e : {&tank1, &factory1, &tank0})
        (*e)->m_visionTile = 12;

    game->RevealFaction(Player(1).team, {T_TANK, T_LIMITED});
    // The bits stand for serials and not for player ids. Serials 1 and 2, for instance, would give
    // 2 + 4 = 6.
    const quarn::u8 mask = quarn::u8((1u << Player(1).serial) | (1u << Player(2).serial));
    EXPECT_EQ(mask, Template(T_TANK)->revealMask);
    EXPECT_EQ(mask, Template(T_LIMITED)->revealMask);
    EXPECT_EQ(0, Template(T_FACTORY)->revealMask);
    EXPECT_EQ(-1, tank1->m_visionTile);
    EXPECT_EQ(12, factory1->m_visionTile) << "not a listed template";
    EXPECT_EQ(12, tank0->m_visionTile) << "not of the team";
}

TEST_F(GameUnitCountTest, CountAllPlayersUnitsRebuildsBothTables) {
    // Wrong on purpose. The player has no tank, so the 9s must become 0, which shows that the
    // tables are cleared before counting and not added to.
    Player(1).counted[T_TANK] = 9;
    Player(1).finished[T_TANK] = 9;
    ManagedPtr<Entity> centre = Spawn(1, T_COMMAND_CENTER, kBuilding);
    // Behaviour 17 contributes what it is about to make: two packbots that count but are not
    // finished. With the two workers placed below, this gives 4 counted and 2 finished.
    centre->PushBehavior(new MakingAction(17, {T_PACKBOT, T_PACKBOT}));
    // Other behaviours never count what they report.
    centre->PushBehavior(new MakingAction(33, {T_TANK}));
    ManagedPtr<Entity> raising = Spawn(1, T_FACTORY, kBuilding);
    // Still under construction, so the building is in counted but not in finished. The builder's
    // order for another factory brings counted to 2 while finished stays 0.
    raising->m_constructionLeft = 3000;
    ManagedPtr<Entity> builder = Spawn(1, T_PACKBOT, kWorker);
    builder->PushAction(new MakingAction(8, {T_FACTORY}));
    // A build order below the current one is not the worker's job now.
    ManagedPtr<Entity> waiting = Spawn(1, T_PACKBOT, kWorker);
    waiting->PushAction(new MakingAction(8, {T_LIMITED}));
    // The last action pushed is the current one, so this covers the build order beneath it and
    // T_LIMITED stays at 0.
    waiting->PushAction(new ScriptedAction(5, Action::E_RESULT_RUNNING));
    ManagedPtr<Entity> ownerZero = Spawn(0, T_COMMAND_CENTER, kBuilding);
    ownerZero->PushBehavior(new MakingAction(17, {T_PACKBOT}));

    game->CountAllPlayersUnits();
    const GamePlayer& p = Player(1);
    EXPECT_EQ(1, p.counted[T_COMMAND_CENTER]);
    EXPECT_EQ(1, p.finished[T_COMMAND_CENTER]);
    EXPECT_EQ(4, p.counted[T_PACKBOT]);
    EXPECT_EQ(2, p.finished[T_PACKBOT]);
    EXPECT_EQ(2, p.counted[T_FACTORY]);
    EXPECT_EQ(0, p.finished[T_FACTORY]);
    EXPECT_EQ(0, p.counted[T_TANK]);
    EXPECT_EQ(0, p.finished[T_TANK]);
    EXPECT_EQ(0, p.counted[T_LIMITED]);
    // Owner 0 is never counted.
    for (int t = 0; t < TEMPLATE_COUNT; ++t) {
        EXPECT_EQ(0, Player(0).counted[t]) << t;
        EXPECT_EQ(0, Player(0).finished[t]) << t;
    }
}

// A small map with three mineral fields; the spawn command stands in for
// the command system's by creating the entity it names.
class StartupKitTest : public GameUnitCountTest {
protected:
    void SetUp() override {
        GameUnitCountTest::SetUp();
        std::vector<int> flags(16 * 16, 0);
        std::vector<float> heights(17 * 17, 0.f);
        float bounds[6] = {-1600, -1600, 0, 1600, 1600, 0};
        ASSERT_EQ(0, game->InitTerrain(16, 16, flags.data(), heights.data(), bounds));
        commander = host.commander;
        // Argument 0 of the command is the template and argument 1 the place. Whatever is not a
        // packbot is created as a building, which is enough for a kit made of workers and two
        // buildings.
        commander->onExecute = [this](const NamedCommand& spawn) {
            const int typeId = spawn.Int(0);
            const quarn::u32 kinds = typeId == T_PACKBOT ? kWorker : kBuilding;
            Spawn(spawn.GetPlayerId(), typeId, kinds, spawn.Position(1));
        };
    }

    RecordingCommander* commander = nullptr;
};

TEST_F(StartupKitTest, CommandCentreFourWorkersAndARefineryOnTheNearestField) {
    // About 2828 away from the start at (1000, 1000), against 600 for the other two. It comes
    // first in the list, so simply taking the first field would choose wrongly.
    Spawn(-1, T_MINERAL, kField, vector3df(-1000.f, -1000.f, 0.f));
    // Equally near (600): the first of them wins.
    ManagedPtr<Entity> nearest = Spawn(-1, T_MINERAL, kField, vector3df(400.f, 1000.f, 0.f));
    Spawn(-1, T_MINERAL, kField, vector3df(1000.f, 400.f, 0.f));
    game->m_time = 1320;
    // The extra bit beside the race number must not change which kit is chosen.
    Player(1).race = 1 | 0x40;

    game->SpawnPlayerStartupKit(1, quarn::core::vector2df(1000.f, 1000.f), 0x2u);

    ASSERT_EQ(6u, commander->executed.size());
    const int expectedTemplates[] = {T_COMMAND_CENTER, T_PACKBOT, T_PACKBOT, T_PACKBOT, T_PACKBOT, T_GATHERING};
    for (size_t i = 0; i < commander->executed.size(); ++i) {
        const NamedCommand& c = commander->executed[i];
        EXPECT_STREQ("Spawn", c.GetName()) << i;
        // The 0x2 passed in by the caller is kept, and the spawn adds 0x10000000 to it.
        EXPECT_EQ(0x10000002u, c.GetFlags()) << i;
        EXPECT_EQ(1, c.GetPlayerId()) << i;
        EXPECT_EQ(1320, commander->executedAt[i]) << i;
        EXPECT_EQ(expectedTemplates[i], c.Int(0)) << i;
        const bool worker = expectedTemplates[i] == T_PACKBOT;
        EXPECT_EQ(worker ? vector3df(-1.f, -1.f, -1.f) : vector3df(), c.Position(2)) << i;
        // The sixth command is the refinery. It goes to the chosen field, while the centre and all
        // four workers are placed at the start position itself.
        const vector3df at = i == 5 ? nearest->m_position : vector3df(1000.f, 1000.f, 0.f);
        EXPECT_EQ(at.X, c.Position(1).X) << i;
        EXPECT_EQ(at.Y, c.Position(1).Y) << i;
    }
    const GamePlayer& p = Player(1);
    EXPECT_EQ(1, p.counted[T_COMMAND_CENTER]);
    EXPECT_EQ(4, p.counted[T_PACKBOT]);
    EXPECT_EQ(1, p.counted[T_GATHERING]);
    EXPECT_EQ(1, p.finished[T_GATHERING]);
    EXPECT_EQ(2u, p.buildings.size()) << "the centre and the refinery";
    EXPECT_EQ(4u, p.units.size());
}

TEST_F(StartupKitTest, WithoutAFieldThereIsNoRefinery) {
    game->SpawnPlayerStartupKit(1, quarn::core::vector2df(0.f, 0.f), 0u);
    ASSERT_EQ(5u, commander->executed.size());
    EXPECT_EQ(0, Player(1).counted[T_GATHERING]);
    EXPECT_EQ(4, Player(1).counted[T_PACKBOT]);
}

// Each reason is tried by itself: player 5 does not exist while the command is still known, then
// the command names are emptied for a player who does exist.
TEST_F(StartupKitTest, NoSpawnCommandOrNoPlayerSpawnsNothing) {
    game->SpawnPlayerStartupKit(5, quarn::core::vector2df(0.f, 0.f), 0u);
    commander->staticNames.clear();
    game->SpawnPlayerStartupKit(1, quarn::core::vector2df(0.f, 0.f), 0u);
    EXPECT_TRUE(commander->executed.empty());
    EXPECT_TRUE(Player(1).units.empty());
}

} // namespace
