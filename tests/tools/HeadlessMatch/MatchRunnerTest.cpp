#include "headlessmatch/CAnimClipFiles.h"
#include "headlessmatch/CCommandScript.h"
#include "headlessmatch/CHeadlessLevelServices.h"
#include "headlessmatch/CMatchRunner.h"
#include "SkirmishDataRoot.h"

#include "support/CGameLogCapture.h"
#include "support/sim/RecordingSceneNode.h"
#include "writers/ColladaDbWriter.h"
#include "writers/GameDbSample.h"
#include "writers/GlaPacker.h"
#include "writers/LevelDescriptionWriter.h"
#include "writers/StringPackCompiler.h"
#include "support/LuaChunkWriter.h"
#include "support/TempDataDir.h"
#include "writers/SampleLevel.h"
#include "writers/SampleLevelScripts.h"

#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Actions/ActionPatrol.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Database/CCommandTables.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Application/Data/CStrings.h"
#include "Gameplay/Core/Level/CFileLevelCatalogueSource.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Level/LevelInfo.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Sync/CStateDump.h"
#include "Gameplay/Core/Terrain/Terrain.h"
#include "Gameplay/Script/CLuaScriptManager.h"

#include "quarn/io/dataRoots.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

// A 16-tile sample level with 40 entities (ground units, air units and
// turrets in turn), its library and the sample database, and a script
// that sends both players' units across the map and back.
class MatchRunnerTest : public kvtest::TempDataDirTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(kvtest::WriteSampleLevelFiles({10002, 10003, 10005}, setup));
        ASSERT_TRUE(script.Parse("2 move player:1 600 600\n"
                                 "2 move player:2 -600 -600\n"
                                 "30 move 1000,1003 -500 500\n"));
    }

    // The hash after each tick, with change applied to the match after tick
    // changeAt (none when 0); the dump after the last tick.
    std::vector<uint64_t> Play(int ticks, int changeAt = 0, const std::function<void(Game&)>& change = nullptr,
                               std::string* dump = nullptr, IStateSink::E_VIEW view = IStateSink::VIEW_WHOLE) {
        std::vector<uint64_t> hashes;
        CMatchRunner runner;
        EXPECT_TRUE(runner.Load(setup));
        if (!runner.GetGame())
            return hashes;
        runner.SetScript(script);
        for (int t = 1; t <= ticks; ++t) {
            runner.Tick();
            if (t == changeAt)
                change(*runner.GetGame());
            hashes.push_back(runner.Hash(view));
        }
        if (dump)
            *dump = runner.Dump(view);
        return hashes;
    }

    CMatchRunner::SSetup setup;
    CCommandScript script;
};

struct SClip {
    const char* name;
    int start, end;
};

// An animation database holding only a clip library (and the whole-range clip).
std::vector<unsigned char> ClipLibrary(const std::vector<SClip>& clips) {
    kvwriters::ColladaDbWriter db;
    const uint32_t first = db.library(kvwriters::ColladaDbWriter::CLIPS, uint32_t(clips.size()), 12);
    int end = 0;
    for (size_t i = 0; i < clips.size(); ++i) {
        const uint32_t at = first + uint32_t(12 * i);
        db.text(at, clips[i].name);
        db.u32(at + 4, uint32_t(clips[i].start));
        db.u32(at + 8, uint32_t(clips[i].end));
        end = std::max(end, clips[i].end);
    }
    db.text(db.root() + 24, "all");
    db.u32(db.root() + 32, uint32_t(end));
    return db.build();
}

// Every unit of the sample animates from one file of two idle clips, a walk
// and an attack.
class AnimatedMatchRunnerTest : public MatchRunnerTest {
protected:
    void SetUp() override {
        MatchRunnerTest::SetUp();
        ASSERT_TRUE(std::filesystem::create_directory("anims"));
        ASSERT_TRUE(kvtest::writeFile(
            "anims/units.bdae",
            ClipLibrary({{"idle_a", 0, 800}, {"idle_b", 800, 2000}, {"walk", 2000, 2600}, {"attack", 2600, 3100}})));
        const kvwriters::GameDbSample database = kvwriters::BuildGameDbSample(24, "units.bdae");
        setup.database = database.database;
        setup.strings = database.strings;
        setup.animationRoot = std::string("anims");
    }
};

// Two plays of the same inputs in one process tick alike, and the orders
// really move the units (else equal hashes would prove little).
TEST_F(MatchRunnerTest, TwoPlaysHashAlikeEveryTick) {
    const std::vector<uint64_t> first = Play(60);
    const std::vector<uint64_t> second = Play(60);
    ASSERT_EQ(60u, first.size());
    EXPECT_EQ(first, second);

    CMatchRunner runner;
    ASSERT_TRUE(runner.Load(setup));
    runner.SetScript(script);
    const ManagedPtr<Entity> unit = runner.GetGame()->m_entityManager->FindEntity(1000);
    ASSERT_TRUE(unit && unit->IsUnit());
    const quarn::core::vector3df start = unit->m_position;
    for (int t = 0; t < 20; ++t)
        runner.Tick();
    EXPECT_NE(start.X, unit->m_position.X);
    EXPECT_EQ(20, runner.GetGame()->m_time / CMatchRunner::TICK_MS);
}

// The runner plays the level it loaded: the level keeps the file's markers
// and objects, and a patrol over the file's way points walks them (21 to 22,
// whose next, 99, the file does not hold).
TEST_F(MatchRunnerTest, TheLevelKeepsWhatItLoadedAndItsWayPointsLeadPatrols) {
    CMatchRunner runner;
    ASSERT_TRUE(runner.Load(setup));
    const CLevel& level = *runner.GetLevel();
    const CLevelMarkers& markers = level.GetMarkers();
    ASSERT_EQ(2u, markers.GetSpawnPoints().size());
    EXPECT_EQ(11, markers.GetSpawnPoints()[0]->GetId());
    EXPECT_EQ(12, markers.GetSpawnPoints()[1]->GetId());
    ASSERT_NE(nullptr, markers.GetWayPoint(21));
    EXPECT_EQ(22, markers.GetWayPoint(21)->m_next);
    for (const auto& object : {std::make_pair(41, 8015), std::make_pair(42, 8001)}) {
        const CGameObject* found = level.FindObject(object.first);
        ASSERT_NE(nullptr, found) << object.first;
        EXPECT_EQ(object.second, found->GetRecordType());
    }

    Game& game = *runner.GetGame();
    ASSERT_EQ(&level, game.m_level);
    const ManagedPtr<Entity> unit = game.m_entityManager->FindEntity(1000);
    ASSERT_TRUE(unit && unit->IsUnit());
    SWayPoint first;
    ASSERT_TRUE(game.m_level->FindWayPoint(21, first));
    ActionPatrol* patrol = new ActionPatrol(first);
    unit->PushAction(patrol);
    patrol->Start(ActionPatrol::MODE_NO_COLLISION);
    std::vector<int> reached;
    for (int t = 0; t < 600 && unit->FindActionByType(ACTION_PATROL); ++t) {
        runner.Tick();
        for (int id : {21, 22}) {
            const CWayPointObject& point = *markers.GetWayPoint(id);
            if (unit->m_position.X == point.m_position[0] && unit->m_position.Y == point.m_position[1] &&
                (reached.empty() || reached.back() != id))
                reached.push_back(id);
        }
    }
    EXPECT_EQ((std::vector<int>{21, 22}), reached);
    EXPECT_EQ(nullptr, unit->FindActionByType(ACTION_PATROL));
}

// A data root with a catalogue of two levels: "plain", loose beside
// "levels.txt", and "bigger" inside its package with its own string pack;
// the object library and the game database in their packages.
class CatalogueMatchRunnerTest : public kvtest::TempDataDirTest {
protected:
    void SetUp() override {
        const std::string root = "app/native/data/";
        const kvwriters::SampleLevel plain = kvwriters::BuildSampleLevel(16, 10, {10002});
        const kvwriters::SampleLevel bigger = kvwriters::BuildSampleLevel(32, 30, {10002, 10003});
        ASSERT_TRUE(kvtest::writeFile(root + "levels.txt", std::string("plain\r\nbigger\n")));
        kvwriters::SLevelDescription description;
        description.levelNumber = 1;
        ASSERT_TRUE(kvtest::writeFile(root + "plain.info", kvwriters::WriteLevelDescription(description)));
        ASSERT_TRUE(kvtest::writeFile(root + "plain.lvc", plain.level));

        kvwriters::GlaPacker package;
        description.levelNumber = 2, description.environment = 3;
        ASSERT_TRUE(package.add("bigger.info", kvwriters::WriteLevelDescription(description)));
        ASSERT_TRUE(package.add("bigger.lvc", bigger.level));
        kvwriters::StringPackCompiler::SFiles texts;
        ASSERT_TRUE(kvwriters::StringPackCompiler::compile(
            {{"STR_LEVEL_NAME", "The bigger map"}, {"STR_LEVEL_LOAD", "Loading the bigger map"}}, texts));
        ASSERT_TRUE(package.add("bigger_EN.bin", texts.texts));
        ASSERT_TRUE(package.add("bigger_EN.off", texts.offsets));
        ASSERT_TRUE(package.add("bigger_map.bin", texts.map));
        ASSERT_TRUE(package.write(root + "bigger.gla"));

        kvwriters::GlaPacker entities;
        ASSERT_TRUE(entities.add("gol.bin", bigger.library));
        ASSERT_TRUE(entities.write(root + "entities.gla"));
        const kvwriters::GameDbSample database = kvwriters::BuildGameDbSample(24);
        kvwriters::GlaPacker gamedb;
        ASSERT_TRUE(gamedb.add("gamedb.gamedb", database.database));
        ASSERT_TRUE(gamedb.add("GlobalStringTable.gst", database.strings));
        ASSERT_TRUE(gamedb.write(root + "gamedb.gla"));
        setup.dataRoot = m_dir.path() + "/" + root;
    }

    CMatchRunner::SSetup setup;
};

// The runner plays the level it is asked for by name: the catalogue gives
// its file and id, the level loads its own string pack, and the level and
// its catalogue entry answer for it.
TEST_F(CatalogueMatchRunnerTest, ALevelChosenByNameLoadsWithItsOwnStrings) {
    setup.levelName = "bigger";
    CMatchRunner runner;
    ASSERT_TRUE(runner.Load(setup));
    const CLevel& level = *runner.GetLevel();
    EXPECT_EQ(1, level.GetLevelId());
    EXPECT_EQ("bigger.lvc", level.GetLevelFileName());
    const LevelInfo* info = level.GetCurrentLevelInfo();
    ASSERT_NE(nullptr, info);
    EXPECT_EQ("bigger", info->baseName);
    EXPECT_EQ("The bigger map", info->name);
    EXPECT_EQ("Loading the bigger map", info->loadingText);
    EXPECT_STREQ("Jungle", level.GetCurrentLevelEnvironment());
    EXPECT_EQ(32, runner.GetGame()->m_terrain->GetWidth());
    EXPECT_EQ(30u, runner.GetGame()->m_entityManager->GetEntityMap().size());
    // The level's own pack, in the level's slot of the services' texts.
    const CStrings* pack =
        runner.GetServices()->GetStrings().GetStringPack(CFileLevelCatalogueSource::LEVEL_STRING_SLOT);
    ASSERT_NE(nullptr, pack);
    EXPECT_STREQ("The bigger map", pack->GetString(0));
    EXPECT_EQ(1, pack->GetStringIdFromName("STR_LEVEL_LOAD"));

    // The loose level has no pack: it loads without texts of its own.
    setup.levelName = "plain";
    ASSERT_TRUE(runner.Load(setup));
    EXPECT_EQ(0, runner.GetLevel()->GetLevelId());
    EXPECT_EQ(16, runner.GetGame()->m_terrain->GetWidth());
    EXPECT_EQ(0, runner.GetServices()->GetStrings().GetStringPack(0)->GetStringCount());
}

// The data root as the tool is given it, from a working directory beside
// it: absolute, or relative and climbing to it. Either way the packages'
// members (the level's texts, the object library) are read.
TEST_F(CatalogueMatchRunnerTest, ADataRootOutsideTheWorkingDirectoryIsReadAbsoluteOrRelative) {
    ASSERT_TRUE(std::filesystem::create_directories("elsewhere/data"));
    ASSERT_EQ(0, chdir("elsewhere"));
    for (const std::string& root : {setup.dataRoot, std::string("../app/native/data/")}) {
        SCOPED_TRACE(root);
        setup.dataRoot = root;
        setup.levelName = "bigger";
        CMatchRunner runner;
        ASSERT_TRUE(runner.Load(setup));
        EXPECT_EQ("The bigger map", runner.GetLevel()->GetCurrentLevelInfo()->name);
        EXPECT_EQ(30u, runner.GetGame()->m_entityManager->GetEntityMap().size());
        const CStrings* pack =
            runner.GetServices()->GetStrings().GetStringPack(CFileLevelCatalogueSource::LEVEL_STRING_SLOT);
        ASSERT_NE(nullptr, pack);
        EXPECT_STREQ("The bigger map", pack->GetString(0));
    }
    ASSERT_EQ(0, chdir(m_dir.path().c_str()));
}

TEST_F(CatalogueMatchRunnerTest, ALevelTheCatalogueLacksIsRefused) {
    setup.levelName = "missing";
    CMatchRunner runner;
    CGameLogCapture log;
    EXPECT_FALSE(runner.Load(setup));
    EXPECT_EQ(nullptr, runner.GetGame());
    EXPECT_TRUE(log.contains("has no level missing", quarn::ELL_ERROR));
    EXPECT_STREQ("app/native/data/", m_gAppPath) << "the engine's data root is given back";
}

// The sample level with its scripts, as tool_LevelWriter writes it: the
// level's chunk in its description, the default level script beside it.
class ScriptedMatchRunnerTest : public kvtest::TempDataDirTest {
protected:
    void SetUp() override {
        const kvwriters::SampleLevel level = kvwriters::BuildSampleLevel(16, 40, {10002, 10003, 10005});
        ASSERT_TRUE(kvtest::writeFile("levels.txt", std::string("sample\n")));
        ASSERT_TRUE(kvtest::writeFile("sample.lvc", level.level));
        ASSERT_TRUE(kvtest::writeFile("gol.bin", level.library));
        std::string why;
        kvwriters::SLevelDescription description;
        description.script = kvwriters::CompileScriptChunk(kvwriters::SAMPLE_LEVEL_CHUNK_SOURCE, "sample", &why);
        ASSERT_TRUE(why.empty()) << why;
        ASSERT_TRUE(kvtest::writeFile("sample.info", kvwriters::WriteLevelDescription(description)));
        defaultScript =
            kvwriters::CompileScriptChunk(kvwriters::SAMPLE_DEFAULT_LEVEL_SCRIPT_SOURCE, "default_level_script", &why);
        ASSERT_TRUE(why.empty()) << why;
        const kvwriters::GameDbSample database = kvwriters::BuildGameDbSample(24);
        setup.database = database.database;
        setup.strings = database.strings;
        setup.dataRoot = m_dir.path();
        setup.levelName = "sample";
    }
    // The player's units on an attack-move (which may be chasing an enemy
    // on its way).
    int AttackMoving(const CMatchRunner& runner, int playerId) {
        int count = 0;
        for (const ManagedPtr<Entity>& unit : runner.GetGame()->m_entityManager->GetPlayerUnitsById(playerId)) {
            for (const Action* order : unit->m_actions)
                count += order->GetType() == ACTION_ATTACK_AREA;
        }
        return count;
    }

    CMatchRunner::SSetup setup;
    std::string defaultScript;
};

// The level's chunk runs as the level loads and starts its objective
// function; the default level script's per-tick function waits 200 ticks,
// then sends player 2's army to way point 21 (its first wave), and only
// then: the orders change the state at the tick the script gives them.
TEST_F(ScriptedMatchRunnerTest, TheLevelsScriptsRunAndGiveOrdersOnTheirTick) {
    ASSERT_TRUE(kvtest::writeFile("default_level_script.lc", defaultScript));
    // The default init script runs first: the level's chunk then sets its
    // own wave count back to 0.
    std::string why;
    ASSERT_TRUE(kvtest::writeFile("default_init_script.lc",
                                  kvwriters::CompileScriptChunk("initRan = 1; wave = 5", "init", &why)));
    CMatchRunner runner;
    ASSERT_TRUE(runner.Load(setup));
    CLuaScriptManager& host = *runner.GetServices()->GetScriptHost();
    EXPECT_EQ(1, host.GetGlobalInt("initRan"));
    EXPECT_EQ(0, host.GetGlobalInt("wave"));
    EXPECT_EQ(1, host.GetGlobalInt("briefed"));
    EXPECT_NE(std::string::npos, runner.Dump().find("level.script.perTickFunction = ")) << "the per-tick function";
    EXPECT_EQ(std::string::npos, runner.Dump().find("level.script.perTickFunction = -1"));
    // The sample's armies stand side by side and would fight it out from
    // the first tick; as allies they wait for the script's first wave.
    ASSERT_EQ(0, host.LoadFromString("SetPlayersRelation(1, 2, 1); SetPlayersRelation(2, 1, 1)"));
    for (int t = 1; t < 200; ++t)
        runner.Tick();
    EXPECT_EQ(0, host.GetGlobalInt("wave"));
    EXPECT_EQ(0, AttackMoving(runner, 2));
    runner.Tick();
    EXPECT_EQ(1, host.GetGlobalInt("wave"));
    EXPECT_GT(AttackMoving(runner, 2), 0);
    EXPECT_EQ(0, AttackMoving(runner, 1));

    // Without the default level script no function runs per tick and the
    // level's own chunk gives no orders.
    ASSERT_TRUE(std::filesystem::remove("default_level_script.lc"));
    ASSERT_TRUE(runner.Load(setup));
    EXPECT_NE(std::string::npos, runner.Dump().find("level.script.perTickFunction = -1"));
    for (int t = 1; t <= 200; ++t)
        runner.Tick();
    EXPECT_EQ(0, runner.GetServices()->GetScriptHost()->GetGlobalInt("wave"));
    EXPECT_EQ(0, AttackMoving(runner, 2));
}

// A script chunk the verifier refuses (a global read through a string
// constant without text, which crashed the interpreter) fails the level's
// load with one line naming it; a per-tick function that never ends loses
// its thread on every tick, with a line naming it, and the match goes on.
int countLines(CGameLogCapture& log, const char* text) {
    int count = 0;
    for (const CGameLogCapture::SEntry& entry : log.entries())
        count += entry.level == quarn::ELL_ERROR && entry.text.find(text) != std::string::npos;
    return count;
}

TEST_F(ScriptedMatchRunnerTest, AHostileChunkFailsTheLoadAndAnEndlessScriptDoesNotStopTheMatch) {
    using namespace kvtest;
    SLuaFunction hostile;
    hostile.constants = {SLuaConstant::String("")};
    hostile.constants[0].lengthOverride = 0;
    hostile.code = {LuaABx(LOP_GETGLOBAL, 0, 0), LuaABC(LOP_RETURN, 0, 1, 0)};
    ASSERT_TRUE(kvtest::writeFile("default_init_script.lc", CLuaChunkWriter::Write(hostile)));
    {
        CGameLogCapture log;
        CMatchRunner runner;
        EXPECT_FALSE(runner.Load(setup));
        EXPECT_EQ(1, countLines(log, "chunk refused: a string without text"));
        EXPECT_TRUE(log.contains("its script \"default_init_script.lc\" was refused", quarn::ELL_ERROR));
    }

    ASSERT_TRUE(std::filesystem::remove("default_init_script.lc"));
    std::string why;
    ASSERT_TRUE(kvtest::writeFile("default_level_script.lc",
                                  kvwriters::CompileScriptChunk("function DefaultWhileOut() spins = (spins or 0) + 1\n"
                                                                "  while true do end end",
                                                                "default_level_script", &why)));
    CMatchRunner runner;
    ASSERT_TRUE(runner.Load(setup));
    CGameLogCapture log;
    runner.Tick();
    runner.Tick();
    EXPECT_EQ(2, runner.GetTick());
    EXPECT_EQ(2, runner.GetServices()->GetScriptHost()->GetGlobalInt("spins"));
    EXPECT_EQ(2, countLines(log, "in the script function DefaultWhileOut"));
}

// One field changed on purpose: the hash differs from that tick on, and
// the first line on which the dumps differ names the entity and the field.
// Each change is one that the next ticks do not wipe out.
TEST_F(MatchRunnerTest, AChangedFieldShowsInTheHashAndIsNamedByTheDump) {
    std::string reference;
    const std::vector<uint64_t> base = Play(12, 0, nullptr, &reference);
    struct Change {
        const char* named;
        std::function<void(Game&)> apply;
    };
    const std::vector<Change> changes = {
        {"entity[1003].m_health = ", [](Game& g) { g.m_entityManager->FindEntity(1003)->m_health -= 1.f; }},
        {"entity[1001].m_position.X = ", [](Game& g) { g.m_entityManager->FindEntity(1001)->m_position.X += 1.f; }},
        {"entity[1002].m_armorBonus = ", [](Game& g) { g.m_entityManager->FindEntity(1002)->m_armorBonus = 3; }},
        {"player[1].minerals = ", [](Game& g) { g.GetPlayerById(2, false)->minerals += 5; }},
    };
    for (const Change& change : changes) {
        std::string dump;
        const std::vector<uint64_t> changed = Play(12, 8, change.apply, &dump);
        ASSERT_EQ(base.size(), changed.size());
        for (size_t t = 0; t < base.size(); ++t) {
            if (t + 1 < 8)
                EXPECT_EQ(base[t], changed[t]) << change.named << " tick " << t + 1;
            else
                EXPECT_NE(base[t], changed[t]) << change.named << " tick " << t + 1;
        }
        const std::string difference = CStateDump::FirstDifference(reference, dump);
        EXPECT_NE(std::string::npos, difference.find(change.named)) << difference;
    }
}

// The two seats of one match are its two peers: each sees its own fog and
// plays its own selection, yet their peer hashes agree after every tick.
TEST_F(MatchRunnerTest, TheOtherSeatsPlayHasTheSamePeerHashes) {
    const std::vector<uint64_t> whole = Play(40);
    const std::vector<uint64_t> peer = Play(40, 0, nullptr, nullptr, IStateSink::VIEW_PEER);
    setup.localPlayerId = 2;
    const std::vector<uint64_t> otherWhole = Play(40);
    const std::vector<uint64_t> otherPeer = Play(40, 0, nullptr, nullptr, IStateSink::VIEW_PEER);
    ASSERT_EQ(40u, otherPeer.size());
    EXPECT_EQ(peer, otherPeer);
    for (size_t t = 0; t < whole.size(); ++t)
        EXPECT_NE(whole[t], otherWhole[t]) << "tick " << t + 1;

    setup.localPlayerId = 3;
    CGameLogCapture log;
    CMatchRunner runner;
    EXPECT_FALSE(runner.Load(setup));
    EXPECT_TRUE(log.contains("player 3 has no seat", quarn::ELL_ERROR));
}

// The sample database holds a template for every command kind and names
// every category, so a start registers every prototype and no category
// falls back to the building bit.
TEST_F(MatchRunnerTest, TheSampleDatabaseRegistersEveryCommandAndNamesEveryCategory) {
    CGameLogCapture log;
    CMatchRunner runner;
    ASSERT_TRUE(runner.Load(setup));
    for (const CGameLogCapture::SEntry& entry : log.entries())
        EXPECT_EQ(std::string::npos, entry.text.find("not registered")) << entry.text;
    for (int category = 0; category < E_CATEGORY_TYPE_COUNT; ++category)
        EXPECT_EQ(category, CCommandTables::sCategory[category]) << GameTypeNames::Category(category);
}

TEST_F(MatchRunnerTest, ARefusedLoadLeavesNoMatch) {
    ASSERT_TRUE(kvtest::writeFile("junk.bin", std::string("not a level or a library")));
    const struct {
        const char* level;
        const char* library;
        const char* logged;
    } cases[] = {
        {"missing.lvc", "gol.bin", "missing.lvc cannot be opened"},
        {"sample.lvc", "missing.bin", "missing.bin cannot be opened"},
        {"sample.lvc", "junk.bin", "object library junk.bin refused"},
        {"junk.bin", "gol.bin", "level junk.bin was refused"},
    };
    for (const auto& c : cases) {
        CGameLogCapture log;
        CMatchRunner runner;
        setup.levelFile = c.level;
        setup.libraryFile = c.library;
        EXPECT_FALSE(runner.Load(setup)) << c.logged;
        EXPECT_EQ(nullptr, runner.GetGame());
        EXPECT_EQ(nullptr, Game::s_game);
        EXPECT_EQ(nullptr, CLevel::m_instance);
        EXPECT_TRUE(log.contains(c.logged, quarn::ELL_ERROR)) << c.logged;
        // Ticking an unloaded runner does nothing.
        runner.Tick();
        EXPECT_EQ(0, runner.GetTick());
    }
}

// Attack orders reach the units as their players' AttackArea commands, and
// two armies of ground units fight until one side is left, alike in two
// plays.
TEST_F(MatchRunnerTest, ArmiesGivenAttackCommandsFightToOneSide) {
    const kvwriters::SampleLevel level = kvwriters::BuildSampleLevel(16, 40, {10002});
    ASSERT_TRUE(kvtest::writeFile("sample.lvc", level.level));
    ASSERT_TRUE(script.Parse("1 attack player:1 0 0\n1 attack player:2 0 0\n"));
    EXPECT_EQ(Play(900), Play(900));
    // The other seat plays the same fight: the kills, losses and hits each
    // device counts for its own player stay out of the peer view.
    const std::vector<uint64_t> firstSeat = Play(400, 0, nullptr, nullptr, IStateSink::VIEW_PEER);
    setup.localPlayerId = 2;
    EXPECT_EQ(firstSeat, Play(400, 0, nullptr, nullptr, IStateSink::VIEW_PEER));
    setup.localPlayerId = 0;

    CMatchRunner runner;
    ASSERT_TRUE(runner.Load(setup));
    runner.SetScript(script);
    runner.Tick();
    const Game& game = *runner.GetGame();
    int attackMoves = 0, units = 0;
    for (const ManagedPtr<Entity>& unit : game.m_entityManager->GetUnits()) {
        if (!unit)
            continue;
        ++units;
        attackMoves += unit->FindActionByType(ACTION_ATTACK_AREA) ? 1 : 0;
    }
    EXPECT_EQ(units, attackMoves);
    ASSERT_EQ(40, units);
    for (int t = 0; t < 900; ++t)
        runner.Tick();
    int sides = 0, left = 0;
    for (const GamePlayer* player : game.m_players) {
        int count = 0;
        for (const ManagedPtr<Entity>& unit : player->units)
            count += unit ? 1 : 0;
        sides += count > 0 ? 1 : 0;
        left += count;
    }
    EXPECT_EQ(1, sides);
    EXPECT_GT(left, 0);
    EXPECT_LT(left, 20);
}

// Packed blocks sent far away leave whole: the skirmish map's two blocks of
// fifteen (rows of five, 100 apart), each ordered about 1500 units on. Units
// step in id order, so many a unit's first step meets a neighbour that has
// not stepped yet, with no way round it; every unit still sets off and
// comes to the point its order gave it (its points lie 860 to 2100 away).
TEST_F(MatchRunnerTest, PackedBlocksSentFarAwayArriveWhole) {
    const kvwriters::SampleLevel level = kvwriters::BuildSampleSkirmishMap(32, 30, {10002});
    ASSERT_TRUE(kvtest::writeFile("sample.lvc", level.level) && kvtest::writeFile("gol.bin", level.library));
    ASSERT_TRUE(script.Parse("1 move player:1 -900 -900\n1 move player:2 900 900\n"));
    CMatchRunner runner;
    ASSERT_TRUE(runner.Load(setup));
    runner.SetScript(script);
    runner.Tick();
    struct SWalker {
        ManagedPtr<Entity> unit;
        quarn::core::vector2df start, goal;
    };
    std::vector<SWalker> walkers;
    for (const ManagedPtr<Entity>& unit : runner.GetGame()->m_entityManager->GetUnits()) {
        const Action* walk = unit ? unit->FindActionByType(ACTION_GO_TO) : nullptr;
        SWalker w = {unit, unit ? unit->GetPos2D() : quarn::core::vector2df(), quarn::core::vector2df()};
        if (walk && walk->GetTargetPoint(w.goal))
            walkers.push_back(w);
    }
    ASSERT_EQ(30u, walkers.size());
    const auto walking = [&walkers] {
        int count = 0;
        for (const SWalker& w : walkers)
            count += w.unit->FindActionByType(ACTION_GO_TO) ? 1 : 0;
        return count;
    };
    // A straight walk takes some 25 ticks; the bound leaves room for waits.
    for (int t = 0; t < 150 && walking() > 0; ++t)
        runner.Tick();
    EXPECT_EQ(0, walking());
    for (const SWalker& w : walkers) {
        SCOPED_TRACE(w.unit->m_id);
        const quarn::core::vector2df at = w.unit->GetPos2D();
        EXPECT_GT(at.getDistanceFrom(w.start), 0.5f * w.start.getDistanceFrom(w.goal));
        // One whose point a unit that came first holds stops short of it.
        EXPECT_LT(at.getDistanceFrom(w.goal), 400.f);
    }
}

// The multiplayer map for four: each player's block of eight whole in a
// corner of its own, and the four sent to the middle play alike twice, the
// blocks walking there.
TEST_F(MatchRunnerTest, AFourPlayerMapSeatsEachPlayerInItsCornerAndPlays) {
    const kvwriters::SampleLevel level = kvwriters::BuildSampleSkirmishMap(32, 32, {10002}, 4);
    ASSERT_TRUE(kvtest::writeFile("sample.lvc", level.level) && kvtest::writeFile("gol.bin", level.library));
    setup.players = {{1, 1, 0}, {2, 2, 1}, {3, 3, 2}, {4, 1, 3}};
    ASSERT_TRUE(script.Parse("1 move player:1 0 0\n1 move player:2 0 0\n1 move player:3 0 0\n1 move player:4 0 0\n"));
    const std::vector<uint64_t> firstPlay = Play(40);
    CMatchRunner runner;
    ASSERT_TRUE(runner.Load(setup));
    runner.SetScript(script);
    const Game& game = *runner.GetGame();
    // The corners' signs of x and y: players 1 and 2 opposite, 3 and 4 between.
    const int corners[5][2] = {{0, 0}, {-1, -1}, {1, 1}, {1, -1}, {-1, 1}};
    std::vector<float> startFromMiddle(5, 0.f);
    for (int p = 1; p <= 4; ++p) {
        SCOPED_TRACE(p);
        int units = 0;
        for (const ManagedPtr<Entity>& unit : game.m_entityManager->GetPlayerUnitsById(p)) {
            ASSERT_TRUE(unit);
            ++units;
            EXPECT_FLOAT_EQ(unit->m_maxHealth, unit->m_health) << "every side starts whole";
            EXPECT_EQ(corners[p][0], unit->m_position.X < 0.f ? -1 : 1);
            EXPECT_EQ(corners[p][1], unit->m_position.Y < 0.f ? -1 : 1);
            startFromMiddle[size_t(p)] += unit->GetPos2D().getLength() / 8.f;
        }
        EXPECT_EQ(8, units);
    }
    std::vector<uint64_t> hashes;
    for (int t = 0; t < 40; ++t) {
        runner.Tick();
        hashes.push_back(runner.Hash(IStateSink::VIEW_WHOLE));
    }
    EXPECT_EQ(firstPlay, hashes);
    for (int p = 1; p <= 4; ++p) {
        float fromMiddle = 0.f;
        for (const ManagedPtr<Entity>& unit : game.m_entityManager->GetPlayerUnitsById(p))
            fromMiddle += unit->GetPos2D().getLength() / 8.f;
        EXPECT_LT(fromMiddle, startFromMiddle[size_t(p)] - 300.f) << "player " << p << "'s block stayed";
    }
}

TEST(CommandScript, ReadsOrdersAndNamesTheLineItRefuses) {
    CCommandScript script;
    ASSERT_TRUE(script.Parse("# header\n\n9 move 1,2,3 10.5 -4  # trailing\n3 move player:2 0 0\n9 move player:1 1 2\n"));
    ASSERT_EQ(3u, script.GetOrders().size());
    const CCommandScript::SMoveOrder& first = script.GetOrders()[0];
    EXPECT_EQ(3, first.tick);
    EXPECT_EQ(2, first.playerId);
    // Same tick: line order kept.
    EXPECT_EQ((std::vector<int>{1, 2, 3}), script.GetOrders()[1].ids);
    EXPECT_EQ(10.5f, script.GetOrders()[1].x);
    EXPECT_EQ(1, script.GetOrders()[2].playerId);
    EXPECT_FALSE(first.attack);
    ASSERT_TRUE(script.Parse("4 attack player:2 5 6\n"));
    EXPECT_TRUE(script.GetOrders()[0].attack);
    EXPECT_EQ(5.f, script.GetOrders()[0].x);
    ASSERT_TRUE(script.Parse("# header\n\n9 move 1,2,3 10.5 -4  # trailing\n3 move player:2 0 0\n9 move player:1 1 2\n"));

    const struct {
        const char* text;
        const char* reason;
    } bad[] = {
        {"5 move player:1 0\n", "line 1 refused: an order has five fields"},
        {"\n0 move player:1 0 0\n", "line 2 refused: the tick is not a number from 1 up"},
        {"99999999999 move 1 0 0\n", "the tick is not a number from 1 up"},
        {"5 charge 1 0 0\n", "the orders are \"move\" and \"attack\""},
        {"5 move 1,,2 0 0\n", "neither player:<id> nor a list of ids"},
        {"5 move player:x 0 0\n", "neither player:<id> nor a list of ids"},
        {"5 move 1 nan 0\n", "the point is not two numbers"},
        {"5 move 1 3 4y\n", "the point is not two numbers"},
    };
    for (const auto& c : bad) {
        CGameLogCapture log;
        EXPECT_TRUE(script.Parse("1 move 1 0 0\n"));
        EXPECT_FALSE(script.Parse(c.text)) << c.text;
        EXPECT_TRUE(script.GetOrders().empty()) << c.text;
        EXPECT_TRUE(log.contains(c.reason, quarn::ELL_ERROR)) << c.text;
    }
}

// The clips come from the animation file when the templates load, so a
// run whose scene objects have nodes and animation components (presented)
// draws the same clips from the match's generator as a headless one, tick
// for tick, even when the components offer other clips.
TEST_F(AnimatedMatchRunnerTest, HeadlessAndPresentedRunsDrawTheSameClips) {
    const std::vector<uint64_t> headless = Play(60);

    RecordingGameObjectHost presentation;
    presentation.clips = {"idle", "run", "attack_2"};
    for (int i = 0; i < 200; ++i)
        presentation.nodes.push_back(std::make_unique<RecordingSceneNode>("model"));
    CGameObject::SetHost(&presentation);
    const std::vector<uint64_t> presented = Play(60);
    CGameObject::SetHost(nullptr);
    EXPECT_GT(presentation.nextNode, 0u) << "the presented run built scene nodes";
    ASSERT_EQ(60u, headless.size());
    EXPECT_EQ(headless, presented);

    // Without the clip libraries nothing is drawn: the runs part at once.
    setup.animationRoot.reset();
    EXPECT_NE(headless.front(), Play(1).front());

    CMatchRunner runner;
    setup.animationRoot = std::string("anims");
    ASSERT_TRUE(runner.Load(setup));
    runner.Tick();
    int playing = 0;
    for (const ManagedPtr<Entity>& e : runner.GetGame()->m_entityManager->GetEntities()) {
        ASSERT_NE(nullptr, e->m_animDescriptor) << e->m_id;
        playing += e->m_anim == ANIM_IDLE && (e->m_clipId == 0 || e->m_clipId == 1);
    }
    EXPECT_GT(playing, 0) << "units play one of the file's idle clips";
}

TEST_F(AnimatedMatchRunnerTest, ClipFilesReadTheLibraryAndRefuseStrayNames) {
    CAnimClipFiles files("anims");
    std::vector<SAnimClip> clips;
    ASSERT_TRUE(files.ReadClips("units.bdae", clips));
    ASSERT_EQ(4u, clips.size());
    EXPECT_EQ("idle_b", clips[1].name);
    EXPECT_EQ(1200, clips[1].duration);
    EXPECT_EQ(500, clips[3].duration);
    EXPECT_TRUE(files.ReadClips("sub/../units.bdae", clips)) << "a name that stays inside";
    EXPECT_EQ(4u, clips.size());

    ASSERT_TRUE(kvtest::writeFile("anims/broken.bdae", std::vector<unsigned char>(40, 7)));
    ASSERT_TRUE(kvtest::writeFile("outside.bdae", ClipLibrary({{"idle", 0, 100}})));
    const struct {
        const char* name;
        const char* reason;
    } refused[] = {
        {"../outside.bdae", "lies outside the data folder"},
        {"/etc/passwd", "lies outside the data folder"},
        {"sub/../../outside.bdae", "lies outside the data folder"},
        {"missing.bdae", "cannot be opened"},
        {"broken.bdae", "is refused"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        CGameLogCapture log;
        clips.assign(1, SAnimClip());
        EXPECT_FALSE(files.ReadClips(c.name, clips));
        EXPECT_TRUE(clips.empty());
        EXPECT_TRUE(log.contains(c.reason, quarn::ELL_ERROR));
    }
}

} // namespace
