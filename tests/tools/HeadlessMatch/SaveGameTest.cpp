#include "headlessmatch/CCommandScript.h"
#include "headlessmatch/CMatchRunner.h"

#include "support/CGameLogCapture.h"
#include "support/SavedGameSeal.h"
#include "support/TempDataDir.h"
#include "support/sim/RecordingSceneNode.h"
#include "writers/GameDbSample.h"
#include "writers/SampleLevel.h"

#include "Application/Data/CSavedGameHeader.h"
#include "Application/Data/RTSStream.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Entities/Projectile.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Seams/IAIExecutor.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kSave = "mid.svd";
const char* const kSavePath = "data/mid.svd";

// The sample level of a data root's catalogue (as tool_LevelWriter writes
// it, without mission scripts), both players' units sent across the map so
// that they meet and fight.
class SaveGameTest : public kvtest::TempDataDirTest {
protected:
    void SetUp() override {
        const kvwriters::SampleLevel level = kvwriters::BuildSampleLevel(16, 40, {10002, 10003, 10005});
        ASSERT_TRUE(kvtest::writeFile("levels.txt", std::string("sample\n")));
        ASSERT_TRUE(kvtest::writeFile("sample.lvc", level.level));
        ASSERT_TRUE(kvtest::writeFile("gol.bin", level.library));
        const kvwriters::GameDbSample database = kvwriters::BuildGameDbSample(24);
        setup.database = database.database;
        setup.strings = database.strings;
        setup.dataRoot = m_dir.path();
        setup.levelName = "sample";
        ASSERT_TRUE(script.Parse("2 move player:1 600 600\n"
                                 "2 move player:2 -600 -600\n"
                                 "40 attack player:1 -600 -600\n"
                                 "40 attack player:2 600 600\n"));
    }

    bool Start(CMatchRunner& runner, int ticks) {
        if (!runner.Load(setup))
            return false;
        runner.SetScript(script);
        for (int t = 0; t < ticks; ++t)
            runner.Tick();
        return true;
    }

    // Whole and peer hashes of the next ticks.
    static std::vector<uint64_t> PlayOn(CMatchRunner& runner, int ticks) {
        std::vector<uint64_t> hashes;
        for (int t = 0; t < ticks; ++t) {
            runner.Tick();
            hashes.push_back(runner.Hash());
            hashes.push_back(runner.Hash(IStateSink::VIEW_PEER));
        }
        return hashes;
    }

    CMatchRunner::SSetup setup;
    CCommandScript script;
};

// The fields whose values differ between two dumps ("key = value" lines),
// by name: the key's last part without its index.
std::set<std::string> DifferingFields(const std::string& a, const std::string& b) {
    auto parse = [](const std::string& dump) {
        std::map<std::string, std::string> values;
        std::istringstream lines(dump);
        std::string line;
        while (std::getline(lines, line)) {
            const size_t at = line.find(" = ");
            values[line.substr(0, at)] = at == std::string::npos ? std::string() : line.substr(at + 3);
        }
        return values;
    };
    const std::map<std::string, std::string> left = parse(a), right = parse(b);
    std::set<std::string> keys;
    for (const auto& entry : left)
        if (!right.count(entry.first) || right.at(entry.first) != entry.second)
            keys.insert(entry.first);
    for (const auto& entry : right)
        if (!left.count(entry.first))
            keys.insert(entry.first);
    std::set<std::string> fields;
    for (const std::string& key : keys) {
        const std::string name = key.substr(key.rfind('.') + 1);
        // The fog's tiles are named apart: their state is what sight shows.
        const char* const fog = "terrain.fog[";
        fields.insert((key.compare(0, std::strlen(fog), fog) == 0 ? "fog." : "") + name.substr(0, name.find('[')));
        if (std::getenv("KV_SHOW_KEYS"))
            std::printf("differs: %s\n", key.c_str());
    }
    return fields;
}

bool Logged(CGameLogCapture& log, const std::string& part) {
    for (const auto& entry : log.entries())
        if (entry.text.find(part) != std::string::npos)
            return true;
    return false;
}

TEST_F(SaveGameTest, AFreshMatchLoadedFromTheFilePlaysOnAsTheSavedOneAfterEveryTick) {
    std::vector<uint64_t> reloaded;
    std::string saved, restored;
    {
        CMatchRunner runner;
        ASSERT_TRUE(Start(runner, 120));
        ASSERT_GT(runner.GetGame()->m_entityManager->GetEntities().size(), 0u);
        // Shots have flown and finished: the free pool is in id order and
        // its projectiles are clean, which is all a file can say of it.
        int previous = 0, free = 0;
        for (const Projectile* p = runner.GetGame()->GetFreeProjectiles(); p; p = p->m_next, ++free) {
            EXPECT_LT(previous, p->m_id);
            EXPECT_FALSE(p->m_shooter);
            previous = p->m_id;
        }
        bool hurt = false;
        for (const ManagedPtr<Entity>& handle : runner.GetGame()->m_entityManager->GetEntities())
            hurt = hurt || (handle && handle->m_health < handle->m_maxHealth);
        EXPECT_TRUE(hurt) << "the armies have fought";
        EXPECT_GT(free, 0);
        saved = runner.Dump();
        ASSERT_TRUE(runner.Save(kSave));
        // The saved match read back in place: what the file holds, with
        // nothing left over from the ticks before, not even an alert.
        SAlertEvent alert;
        alert.type = ALERT_IDLE;
        alert.time = runner.GetGame()->m_time;
        runner.GetGame()->m_alerts.Record(alert);
        ASSERT_TRUE(runner.LoadSaved(kSave));
        EXPECT_EQ(0, runner.GetGame()->m_alerts.GetCount());
        restored = runner.Dump();
        reloaded = PlayOn(runner, 60);
    }
    // Everything the state lists reads back as it was, but what no saved
    // game holds: the idle orders' clocks, the occupancy of tiles, rebuilt
    // by the next tick, and the entities' sight and visibility (and the fog's
    // tiles in sight), applied anew.
    const std::set<std::string> unsaved = {"idleTime", "m_visionTile", "m_visible", "fog.state", "occupancy"};
    for (const std::string& field : DifferingFields(saved, restored))
        EXPECT_TRUE(unsaved.count(field)) << field << " did not survive the save";

    CMatchRunner fresh;
    ASSERT_TRUE(fresh.Load(setup));
    fresh.SetScript(script);
    ASSERT_TRUE(fresh.LoadSaved(kSave));
    EXPECT_EQ(120, fresh.GetTick());
    const std::string started = fresh.Dump();
    for (const std::string& field : DifferingFields(restored, started))
        ADD_FAILURE() << field << " differs between the match read back in place and the fresh one";
    EXPECT_EQ(reloaded, PlayOn(fresh, 60));
}

// The peer hash (the state every peer shares) of the next ticks.
std::vector<uint64_t> PeerHashes(CMatchRunner& runner, int ticks) {
    std::vector<uint64_t> hashes;
    for (int t = 0; t < ticks; ++t) {
        runner.Tick();
        hashes.push_back(runner.Hash(IStateSink::VIEW_PEER));
    }
    return hashes;
}

// Where the continuation block starts: its mark, "KVC1".
size_t ContinuationAt(const std::vector<unsigned char>& file) {
    const char mark[] = {'K', 'V', 'C', '1'};
    const auto at = std::find_end(file.begin(), file.end(), mark, mark + 4);
    return at == file.end() ? std::string::npos : size_t(at - file.begin());
}

// Saved while the armies walk their paths and their guards count down to
// the next search: a match started from the file plays on as the match that
// was never saved, with the same peer hash after every later tick.
TEST_F(SaveGameTest, AMatchLoadedFromTheFilePlaysOnAsTheOneNeverSaved) {
    std::vector<uint64_t> never;
    {
        CMatchRunner runner;
        ASSERT_TRUE(Start(runner, 25));
        ASSERT_TRUE(runner.Save(kSave));
        never = PeerHashes(runner, 150);
    }
    CMatchRunner fresh;
    ASSERT_TRUE(fresh.Load(setup));
    fresh.SetScript(script);
    ASSERT_TRUE(fresh.LoadSaved(kSave));
    const std::vector<uint64_t> loaded = PeerHashes(fresh, 150);
    ASSERT_EQ(never.size(), loaded.size());
    for (size_t t = 0; t < never.size(); ++t)
        ASSERT_EQ(never[t], loaded[t]) << "first differs after tick " << 26 + t;
}

// A file that ends with the fixed sections, without the continuation block
// (as a writer of the bare layout leaves it), loads; what only the block
// holds restarts: the guards search on their first run, the walks plan
// again, the path finder starts clean.
TEST_F(SaveGameTest, AFileWithoutTheContinuationBlockLoadsWithItsTimersRestarted) {
    std::string saved;
    {
        CMatchRunner runner;
        ASSERT_TRUE(Start(runner, 25));
        // The units of each template are counted again at every tick's
        // start, and by a load: one that fell in the last tick counts until
        // the next. The match is compared as its next tick would count it.
        runner.GetGame()->CountAllPlayersUnits();
        saved = runner.Dump();
        ASSERT_TRUE(runner.Save(kSave));
    }
    const std::vector<unsigned char> good = kvtest::readFile(kSavePath);
    const size_t block = ContinuationAt(good);
    ASSERT_NE(std::string::npos, block);
    ASSERT_TRUE(kvtest::writeFile(kSavePath, std::vector<unsigned char>(good.begin(), good.begin() + long(block))));
    CMatchRunner fresh;
    ASSERT_TRUE(fresh.Load(setup));
    ASSERT_TRUE(fresh.LoadSaved(kSave));
    // (A walk's heading shows as its components, X and Y.)
    const std::set<std::string> restarted = {"searchTimer",   "pathDirection", "microTileEmpty", "planned",
                                             "X",             "Y",             "replanTimer",    "rerouteTimer",
                                             "steps",         "blocker",       "m_lastSpawned",  "endWhenOutOfRange",
                                             "idleTime",      "m_visionTile",  "m_visible",      "m_snapshotIndex",
                                             "m_unitSnapshotCount", "fineX",   "fineY",          "fineHalfSize",
                                             "x",             "y",             "occupancy",      "fog.state"};
    const std::set<std::string> fields = DifferingFields(saved, fresh.Dump());
    for (const std::string& field : fields)
        EXPECT_TRUE(restarted.count(field)) << field << " did not survive the save";
    EXPECT_TRUE(fields.count("searchTimer"));
    EXPECT_TRUE(fields.count("pathDirection"));
}

// A continuation block that does not match the entities before it, or of
// another layout, is refused whole with its line (the file sealed again, as
// a hostile writer would); the match is untouched.
TEST_F(SaveGameTest, ADamagedContinuationBlockIsRefusedWhole) {
    {
        CMatchRunner runner;
        ASSERT_TRUE(Start(runner, 25));
        ASSERT_TRUE(runner.Save(kSave));
    }
    const std::vector<unsigned char> good = kvtest::readFile(kSavePath);
    const size_t block = ContinuationAt(good);
    ASSERT_NE(std::string::npos, block);
    struct SCase {
        const char* what;
        size_t offset;  // from the mark
        unsigned char value;
        const char* line;
    };
    // The mark, the version, the live count, then the first entity's id.
    const SCase cases[] = {
        {"another mark", 0, 'X', "the continuation block: the mark"},
        {"a later version", 4, 4, "the continuation block: the version"},
        {"another entity count", 8, 0xFF, "the continuation's entity count"},
        {"another entity", 12, 0x55, "the continuation's entity id"},
    };
    CMatchRunner runner;
    ASSERT_TRUE(Start(runner, 10));
    ASSERT_TRUE(runner.Save("own.svd"));
    ASSERT_TRUE(runner.LoadSaved("own.svd"));
    const std::string before = runner.Dump();
    for (const SCase& c : cases) {
        std::vector<unsigned char> damaged = good;
        damaged[block + c.offset] = c.value;
        ASSERT_TRUE(kvtest::resealSavedGame(damaged));
        ASSERT_TRUE(kvtest::writeFile(kSavePath, damaged));
        CGameLogCapture log;
        EXPECT_EQ(CSavedGameHeader::ER_TRUNCATED, runner.GetGame()->LoadGame(kSave)) << c.what;
        EXPECT_TRUE(Logged(log, c.line)) << c.what;
        for (const std::string& field : DifferingFields(before, runner.Dump()))
            ADD_FAILURE() << c.what << ": " << field << " changed";
    }
}

// A real mid-match save with one bit flipped, at 300 places spread over the
// whole file: every one is refused whole as damaged (most by the seal before
// anything is read; a flip in the seal's mark by the block it ends), the
// match stays as it was and the file is kept as it is. The whole file loads.
TEST_F(SaveGameTest, AFileWithAnyBitFlippedIsRefusedAsDamagedAndTheMatchIsKept) {
    {
        CMatchRunner runner;
        ASSERT_TRUE(Start(runner, 90));
        ASSERT_TRUE(runner.Save(kSave));
    }
    const std::vector<unsigned char> good = kvtest::readFile(kSavePath);
    ASSERT_TRUE(kvtest::hasSavedGameSeal(good));
    // The header's length (as in the cut test below): flips inside it are
    // the header's own checks.
    const size_t header = 16 + 1 + 10 + 1 + 16 + 4 + 41 * 4 + 12 + 2 * 4;
    CMatchRunner runner;
    ASSERT_TRUE(Start(runner, 30));
    ASSERT_TRUE(runner.Save("own.svd"));
    ASSERT_EQ(0, runner.GetGame()->LoadGame("own.svd"));
    const uint64_t before = runner.Hash();
    const std::string dump = runner.Dump();
    int bySeal = 0;
    for (int i = 0; i < 300; ++i) {
        const size_t at = header + (good.size() - header) * size_t(i) / 300 + size_t(i % 7);
        std::vector<unsigned char> flipped = good;
        flipped[std::min(at, good.size() - 1)] ^= (unsigned char)(1u << (i % 8));
        ASSERT_TRUE(kvtest::writeFile(kSavePath, flipped));
        CGameLogCapture log;
        EXPECT_EQ(CSavedGameHeader::ER_TRUNCATED, runner.GetGame()->LoadGame(kSave)) << "flip at " << at;
        bySeal += Logged(log, "saved game refused: the file is damaged");
        EXPECT_TRUE(Logged(log, "damaged")) << "flip at " << at;
        EXPECT_EQ(before, runner.Hash()) << "flip at " << at;
        EXPECT_EQ(flipped, kvtest::readFile(kSavePath));
    }
    EXPECT_GE(bySeal, 298);
    for (const std::string& field : DifferingFields(dump, runner.Dump()))
        ADD_FAILURE() << field << " changed";
    ASSERT_TRUE(kvtest::writeFile(kSavePath, good));
    EXPECT_EQ(0, runner.GetGame()->LoadGame(kSave));
}

// Values a hostile file may hold in a well-formed, sealed body: each is
// checked where it is read, and the file refused whole with the field's
// line. A field is found by a mark the match holds when it is saved.
TEST_F(SaveGameTest, ValuesOutOfRangeInASealedBodyAreRefusedWhereTheyAreRead) {
    struct SCase {
        const char* what;
        std::function<void(Game&, Entity&)> mark;
        uint32_t marked;   // the mark's bytes as a little-endian word
        uint32_t hostile;  // what the file gets instead
        const char* line;
    };
    auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    };
    const SCase cases[] = {
        {"a tick length below zero", [](Game& g, Entity&) { g.m_lastTickLength = 0x5A17C0; }, 0x5A17C0, 0xFFFFFFFFu,
         "the match: the clock and seed"},
        {"minerals of INT_MIN", [](Game& g, Entity&) { g.m_players[0]->minerals = 0x5A17C1; }, 0x5A17C1, 0x80000000u,
         "the players: player 0"},
        {"a payout timer of INT_MIN", [](Game& g, Entity&) { g.m_players[1]->mineralTimer = 0x5A17C2; }, 0x5A17C2,
         0x80000000u, "the players: player 1"},
        {"a damage bonus of INT_MAX", [](Game&, Entity& e) { e.m_damageBonus = 0x5A17C3; }, 0x5A17C3, 0x7FFFFFFFu,
         "a bonus"},
        {"a half size of INT_MAX", [](Game&, Entity& e) { e.m_halfSize = 0x5A17C4; }, 0x5A17C4, 0x7FFFFFFFu,
         "the size or fine cell"},
        {"a NaN maximum health", [](Game&, Entity& e) { e.m_maxHealth = 12345.678f; }, bits(12345.678f), 0x7FC00000u,
         "the health"},
        {"an id counter past the ids files may use", [](Game&, Entity&) { Entity::s_uniqueId = 0x5A17C5; }, 0x5A17C5,
         0x7FFFFFFFu, "the id counter"},
    };
    // One match at a time: the marked files first, then the match they are
    // loaded into.
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        CMatchRunner saving;
        ASSERT_TRUE(Start(saving, 30));
        Entity* unit = saving.GetGame()->m_entityManager->GetEntities().begin()->get();
        ASSERT_NE(nullptr, unit);
        cases[i].mark(*saving.GetGame(), *unit);
        ASSERT_TRUE(saving.Save("case" + std::to_string(i) + ".svd"));
    }
    CMatchRunner runner;
    ASSERT_TRUE(Start(runner, 30));
    ASSERT_TRUE(runner.Save("own.svd"));
    ASSERT_EQ(0, runner.GetGame()->LoadGame("own.svd"));
    const std::string before = runner.Dump();
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const SCase& c = cases[i];
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> file = kvtest::readFile("data/case" + std::to_string(i) + ".svd");
        unsigned char mark[4], hostile[4];
        for (int i = 0; i < 4; ++i) {
            mark[i] = (unsigned char)(c.marked >> (8 * i));
            hostile[i] = (unsigned char)(c.hostile >> (8 * i));
        }
        const auto at = std::search(file.begin(), file.end(), mark, mark + 4);
        ASSERT_NE(file.end(), at);
        ASSERT_EQ(file.end(), std::search(at + 1, file.end(), mark, mark + 4)) << "the mark is unique";
        std::copy(hostile, hostile + 4, at);
        ASSERT_TRUE(kvtest::resealSavedGame(file));
        ASSERT_TRUE(kvtest::writeFile(kSavePath, file));
        CGameLogCapture log;
        EXPECT_EQ(CSavedGameHeader::ER_TRUNCATED, runner.GetGame()->LoadGame(kSave));
        EXPECT_TRUE(Logged(log, c.line));
        for (const std::string& field : DifferingFields(before, runner.Dump()))
            ADD_FAILURE() << field << " changed";
    }
}

// Loading writes nothing: while the process can write no file at all (as
// on a full disk), a good save loads, and a damaged one is refused with the
// match put back as it was.
TEST_F(SaveGameTest, ASaveLoadsWhenNoFileCanBeWritten) {
    std::vector<uint64_t> never;
    {
        CMatchRunner runner;
        ASSERT_TRUE(Start(runner, 25));
        ASSERT_TRUE(runner.Save(kSave));
        never = PeerHashes(runner, 20);
    }
    const std::vector<unsigned char> good = kvtest::readFile(kSavePath);
    ASSERT_TRUE(kvtest::writeFile("data/cut.svd", std::vector<unsigned char>(good.begin(), good.end() - 100)));
    CMatchRunner runner;
    ASSERT_TRUE(Start(runner, 5));
    // As its own save holds it: what no file holds restarts in any load.
    ASSERT_TRUE(runner.Save("own.svd"));
    ASSERT_TRUE(runner.LoadSaved("own.svd"));
    const uint64_t before = runner.Hash();
    // Every write to a file fails (EFBIG) while the limit is 0.
    rlimit old;
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old));
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit none = old;
    none.rlim_cur = 0;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &none));
    const bool cut = runner.LoadSaved("cut.svd");
    const uint64_t afterCut = runner.Hash();
    const bool loaded = runner.LoadSaved(kSave);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(cut);
    EXPECT_EQ(before, afterCut);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(never, PeerHashes(runner, 20));
}

TEST_F(SaveGameTest, LinksCounterProjectilesAndSightComeBackAsTheFileHoldsThem) {
    int refineryId = 0, fieldId = 0, liveId = 0, dyingId = 0, killerId = 0;
    {
        CMatchRunner runner;
        ASSERT_TRUE(Start(runner, 20));
        Game& game = *runner.GetGame();
        EntityManager& manager = *game.m_entityManager;
        std::vector<ManagedPtr<Entity>> units;
        for (const ManagedPtr<Entity>& handle : manager.GetEntities())
            if (handle && handle->IsUnit())
                units.push_back(handle);
        ASSERT_GE(units.size(), 5u);
        refineryId = units[0]->m_id;
        fieldId = units[1]->m_id;
        liveId = units[2]->m_id;
        dyingId = units[3]->m_id;
        killerId = units[4]->m_id;
        // Two linked both ways (a refinery and its field); a dying unit whose
        // aggressor died too, and a live one whose aggressor is dying.
        units[0]->m_attached = units[1];
        units[1]->m_attached = units[0];
        ManagedPtr<Entity> killer = manager.MoveToDeadList(units[4]);
        ManagedPtr<Entity> dying = manager.MoveToDeadList(units[3]);
        dying->m_lastAggressor = killer;
        units[2]->m_lastAggressor = dying;
        // Three shots in flight.
        Projectile* shots[3] = {game.AllocFreeProjectile(7), game.AllocFreeProjectile(3), game.AllocFreeProjectile(50)};
        for (Projectile* shot : shots)
            ASSERT_NE(shot, nullptr);
        shots[1]->m_shooter = units[2];
        Entity::s_uniqueId = 20123;
        units.clear();
        killer = ManagedPtr<Entity>();
        dying = ManagedPtr<Entity>();
        ASSERT_TRUE(runner.Save(kSave));
        }

        CMatchRunner fresh;
        ASSERT_TRUE(fresh.Load(setup));
        ASSERT_TRUE(fresh.LoadSaved(kSave));
        Game& loaded = *fresh.GetGame();
        EntityManager& entities = *loaded.m_entityManager;
        const ManagedPtr<Entity> refinery = entities.FindEntity(refineryId), field = entities.FindEntity(fieldId);
        ASSERT_TRUE(refinery && field);
        EXPECT_EQ(fieldId, refinery->m_attached ? refinery->m_attached->m_id : 0);
        EXPECT_EQ(refineryId, field->m_attached ? field->m_attached->m_id : 0);
        const ManagedPtr<Entity> deadOne = entities.FindDeadEntity(dyingId);
        ASSERT_TRUE(deadOne);
        EXPECT_FALSE(entities.FindEntity(dyingId));
        EXPECT_EQ(killerId, deadOne->m_lastAggressor ? deadOne->m_lastAggressor->m_id : 0)
            << "the dead keep links among the dead";
        EXPECT_FALSE(entities.FindEntity(liveId)->m_lastAggressor) << "the living link to the living only";
        for (const ManagedPtr<Entity>& handle : entities.GetEntities())
            EXPECT_EQ(-1, handle->m_visionTile);
        // Read from the tail of the flying list to its head: the same order.
        std::vector<int> flying;
        for (const Projectile* p = loaded.GetActiveProjectiles(); p; p = p->m_next)
            flying.push_back(p->m_id);
        EXPECT_EQ((std::vector<int>{50, 3, 7}), flying);
        int free = 0;
        for (const Projectile* p = loaded.GetFreeProjectiles(); p; p = p->m_next)
            ++free;
        EXPECT_EQ(Game::PROJECTILE_POOL_SIZE - 3, free);
        EXPECT_EQ(liveId, loaded.FindFlyingProjectile(3)->m_shooter->m_id);
        EXPECT_EQ(20123, Entity::s_uniqueId);
        EXPECT_EQ(20124, Entity::NextUniqueId()) << "new entities go on after the saved counter";
    }

    TEST_F(SaveGameTest, AMatchWithoutEntitiesSavesTwoEmptyListsAndItsCounter) {
        {
        CMatchRunner runner;
        ASSERT_TRUE(Start(runner, 3));
        for (const ManagedPtr<Entity>& handle : runner.GetGame()->m_entityManager->GetEntities())
            runner.GetGame()->RemoveGfxFromEntity(handle);
        runner.GetGame()->m_entityManager->RemoveAllEntities();
        Entity::s_uniqueId = 16500;
        ASSERT_TRUE(runner.Save(kSave));
        }

        CMatchRunner fresh;
        ASSERT_TRUE(fresh.Load(setup));
        ASSERT_GT(fresh.GetGame()->m_entityManager->GetEntities().size(), 0u);
        ASSERT_TRUE(fresh.LoadSaved(kSave));
        EXPECT_TRUE(fresh.GetGame()->m_entityManager->GetEntities().empty());
        EXPECT_TRUE(fresh.GetGame()->m_entityManager->GetDeadEntities().empty());
        EXPECT_EQ(16500, Entity::s_uniqueId);
    }

    // The objective arrows a script set are in the file: a fresh match loads
    // them in their order.
    TEST_F(SaveGameTest, ObjectiveArrowsComeBackWithTheSavedGame) {
        {
            CMatchRunner runner;
            ASSERT_TRUE(Start(runner, 3));
            SObjectiveArrow fixed;
            fixed.id = 7;
            fixed.kind = 3;
            fixed.position = quarn::core::vector3df(120.f, -40.f, 5.f);
            SObjectiveArrow follows;
            follows.id = runner.GetGame()->m_entityManager->GetEntities().begin()->get()->m_id;
            follows.kind = 12;
            follows.followsEntity = 1;
            ASSERT_TRUE(runner.GetGame()->m_objectiveArrows.Add(fixed));
            ASSERT_TRUE(runner.GetGame()->m_objectiveArrows.Add(follows));
            ASSERT_TRUE(runner.Save(kSave));
        }

        CMatchRunner fresh;
        ASSERT_TRUE(fresh.Load(setup));
        ASSERT_TRUE(fresh.GetGame()->m_objectiveArrows.GetArrows().empty());
        ASSERT_TRUE(fresh.LoadSaved(kSave));
        const std::vector<SObjectiveArrow>& arrows = fresh.GetGame()->m_objectiveArrows.GetArrows();
        ASSERT_EQ(2u, arrows.size());
        EXPECT_EQ(7, arrows[0].id);
        EXPECT_EQ(3, arrows[0].kind);
        EXPECT_EQ(0, arrows[0].followsEntity);
        EXPECT_EQ(120.f, arrows[0].position.X);
        EXPECT_EQ(-40.f, arrows[0].position.Y);
        EXPECT_EQ(12, arrows[1].kind);
        EXPECT_EQ(1, arrows[1].followsEntity);
    }

    // The level writes a checkpoint when a mission script asks for one, and a
    // numbered save from the in-game menu; both load into a fresh match.
    TEST_F(SaveGameTest, TheLevelWritesCheckpointsAndMenuSavesThatLoad) {
        std::string checkpoint;
        {
            CMatchRunner runner;
            ASSERT_TRUE(Start(runner, 25));
            CLevel& level = *runner.GetLevel();
            checkpoint = "sav_checkpoint_" + std::to_string(level.GetLevelId()) + ".gamesaved";
            level.SetPendingRequest(CLevel::E_REQUEST_CHECKPOINT);
            level.Update();
            level.SetPendingRequest(CLevel::E_REQUEST_SAVE);
            level.Update();
        }
        // The headless services give no date: the name is "__" and the level's.
        for (const std::string& name : {checkpoint, std::string("__sample.svd")}) {
            ASSERT_TRUE(kvtest::fileExists("data/" + name)) << name;
            CMatchRunner fresh;
            ASSERT_TRUE(fresh.Load(setup));
            EXPECT_TRUE(fresh.LoadSaved(name)) << name;
            EXPECT_EQ(25, fresh.GetTick()) << name;
        }
    }

    // A file of another version or another level is refused by its header,
    // before anything of the match changes, with a line and the code.
    TEST_F(SaveGameTest, AnotherVersionOrALevelNotInTheCatalogueIsRefusedWithItsCode) {
        {
            CMatchRunner runner;
            ASSERT_TRUE(Start(runner, 10));
            ASSERT_TRUE(runner.Save(kSave));
        }
        const std::vector<unsigned char> good = kvtest::readFile(kSavePath);
        ASSERT_GT(good.size(), 30u);
        struct SCase {
            const char* name;
            size_t offset;
            unsigned char value;
            int code;
            const char* logged;
        };
        // The version at 12 (0x00400017, little endian); the level file name's
        // text from 17 ("sample.lvc").
        const SCase cases[] = {
            {"a later version", 12, 0x18, CSavedGameHeader::ER_VERSION, "another version"},
            {"another level", 17 + 5, 'x', CSavedGameHeader::ER_UNKNOWN_LEVEL, "a level the catalogue does not have"},
        };
        CMatchRunner runner;
        ASSERT_TRUE(Start(runner, 0));
        const uint64_t before = runner.Hash();
        for (const SCase& c : cases) {
            std::vector<unsigned char> bad = good;
            bad[c.offset] = c.value;
            ASSERT_TRUE(kvtest::writeFile(kSavePath, bad));
            CGameLogCapture log;
            EXPECT_EQ(c.code, Game::TryLoadGame(kSave)) << c.name;
            EXPECT_EQ(c.code, runner.GetGame()->LoadGame(kSave)) << c.name;
            EXPECT_TRUE(Logged(log, c.logged)) << c.name;
            EXPECT_EQ(before, runner.Hash()) << c.name;
            if (c.code == CSavedGameHeader::ER_UNKNOWN_LEVEL) {
                EXPECT_EQ(-1, Game::GetSavedGameLoading().m_levelId);
            }
            EXPECT_EQ(bad, kvtest::readFile(kSavePath)) << "the file is only read";
        }
    }

    // The pause menu and the defeat screen ask whether a checkpoint exists:
    // a save that is not there is unreadable, without an error line.
    TEST_F(SaveGameTest, AMissingSaveIsUnreadableWithoutAnErrorLine) {
        CGameLogCapture log;
        EXPECT_EQ(CSavedGameHeader::ER_UNREADABLE, Game::TryLoadGame("sav_checkpoint_3.gamesaved"));
        for (const auto& entry : log.entries())
            EXPECT_EQ(std::string::npos, entry.text.find("cannot open")) << entry.text;
    }

    // A level object frozen and animated in a running match: its freeze bytes,
    // transform and clip clock come back with the saved game in place; a fresh
    // match (headless, without animators) takes the freeze bytes and the
    // transform and reads the clock past. A file cut inside the object's freeze
    // block is refused whole and leaves the object as it is.
    TEST_F(SaveGameTest, ALevelObjectsFreezeStateTransformAndClipClockComeBack) {
        int id = 0;
        const quarn::core::vector3df at(1234.5f, -678.25f, 42.f);
        const auto expectFrozen = [&](const CGameObject& o) {
            EXPECT_TRUE(o.GetFrozenFlag());
            EXPECT_TRUE(o.IsFreezable());
            EXPECT_TRUE(o.IsFreezeEnabled());
            EXPECT_FALSE(o.IsFreeWhenUnfrozen());
            EXPECT_EQ(at, o.GetPosition());
            quarn::core::quaternion rotation;
            o.GetQuaternionRotation(rotation);
            EXPECT_NEAR(0.6f, rotation.Z, 1e-5f);
            EXPECT_NEAR(0.8f, rotation.W, 1e-5f);
        };
        {
        CMatchRunner runner;
        ASSERT_TRUE(Start(runner, 20));
        CGameObject* object = nullptr;
        for (CGameObject* candidate : runner.GetLevel()->GetObjects())
            if (!object && candidate->GetID() > 0 && !candidate->GetAnimation())
                object = candidate;
        ASSERT_NE(nullptr, object) << "the sample level has objects of their own ids";
        id = object->GetID();
        RecordingAnimationComponent* animation = new RecordingAnimationComponent({"spin"});
        object->AddComponent(animation);
        const quarn::core::quaternion turned(0.f, 0.f, 0.6f, 0.8f);
        const auto freeze = [&](CGameObject& o, bool on) {
            o.SetFreezable(on);
            o.EnableFreeze(on);
            o.SetFrozen(on);
            o.SetFreeWhenUnfrozen(!on);
        };
        freeze(*object, true);
        object->SetRotationQuaternion(turned);
        object->SetPosition(at);
        animation->controller.clipId = 0;
        animation->controller.loop = true;
        animation->controller.speed = 0.5f;
        animation->controller.time = 321;
        for (int t = 0; t < 5; ++t)
            runner.Tick();
        expectFrozen(*object);
        ASSERT_TRUE(runner.Save(kSave));

        freeze(*object, false);
        object->SetPosition(quarn::core::vector3df(0.f, 0.f, 0.f));
        animation->controller = SAnimationController();
        ASSERT_EQ(0, runner.GetGame()->LoadGame(kSave));
        ASSERT_EQ(object, runner.GetLevel()->FindObject(id));
        expectFrozen(*object);
        EXPECT_EQ(0, animation->controller.clipId);
        EXPECT_TRUE(animation->controller.loop);
        EXPECT_EQ(0.5f, animation->controller.speed);
        EXPECT_EQ(321, animation->controller.time);
        EXPECT_FALSE(animation->controller.ended);

        // The cut falls just after the saved position's first coordinate.
        const std::vector<unsigned char> good = kvtest::readFile(kSavePath);
        unsigned char x[4];
        std::memcpy(x, &at.X, 4);
        size_t block = 0;
        for (size_t i = 0; i + 4 <= good.size() && !block; ++i)
            if (std::memcmp(&good[i], x, 4) == 0)
                block = i;
        ASSERT_NE(0u, block);
        ASSERT_TRUE(kvtest::writeFile(kSavePath, std::vector<unsigned char>(good.begin(), good.begin() + block + 4)));
        freeze(*object, false);
        CGameLogCapture log;
        EXPECT_EQ(CSavedGameHeader::ER_TRUNCATED, runner.GetGame()->LoadGame(kSave));
        EXPECT_TRUE(Logged(log, "saved game refused: the scene objects: object " + std::to_string(id)));
        EXPECT_FALSE(object->GetFrozenFlag());
        EXPECT_FALSE(object->IsFreezable());
        ASSERT_TRUE(kvtest::writeFile(kSavePath, good));
    }

    CMatchRunner fresh;
    ASSERT_TRUE(fresh.Load(setup));
    ASSERT_TRUE(fresh.LoadSaved(kSave));
    const CGameObject* read = fresh.GetLevel()->FindObject(id);
    ASSERT_NE(nullptr, read);
    expectFrozen(*read);
}

// A file cut short anywhere, at the end of the header or inside any later
// section, is refused whole: the match is as it was and the file untouched.
// The cuts fall at the header's end, inside the first sections and at 39
// points spread over the body, so that every section is cut somewhere.
TEST_F(SaveGameTest, AFileCutShortAnywhereIsRefusedWholeAndTheMatchIsUntouched) {
    {
        CMatchRunner runner;
        ASSERT_TRUE(Start(runner, 90));
        ASSERT_TRUE(runner.Save(kSave));
    }
    const std::vector<unsigned char> good = kvtest::readFile(kSavePath);
    // The header's length: the title, the version, the level name, the
    // guards, the action table, the two player ids and four bytes a player.
    const size_t header = 16 + 1 + 10 + 1 + 16 + 4 + 41 * 4 + 12 + 2 * 4;
    std::vector<size_t> cuts = {header, header + 4, header + 12, good.size() - 4, good.size() - 1};
    for (int i = 1; i < 40; ++i)
        cuts.push_back(header + (good.size() - header) * size_t(i) / 40);

    // A match in motion, as its own save holds it (what no saved game holds,
    // search timers and the like, restarts as in any loaded match).
    CMatchRunner runner;
    ASSERT_TRUE(Start(runner, 30));
    ASSERT_TRUE(runner.Save("own.svd"));
    ASSERT_EQ(0, runner.GetGame()->LoadGame("own.svd"));
    const std::string before = runner.Dump();
    for (size_t cut : cuts) {
        const std::vector<unsigned char> cutFile(good.begin(), good.begin() + std::ptrdiff_t(cut));
        ASSERT_TRUE(kvtest::writeFile(kSavePath, cutFile));
        CGameLogCapture log;
        EXPECT_EQ(CSavedGameHeader::ER_TRUNCATED, runner.GetGame()->LoadGame(kSave)) << "cut at " << cut;
        EXPECT_TRUE(Logged(log, "saved game refused")) << "cut at " << cut;
        for (const std::string& field : DifferingFields(before, runner.Dump()))
            ADD_FAILURE() << "cut at " << cut << ": " << field << " changed";
        EXPECT_EQ(cutFile, kvtest::readFile(kSavePath));
    }
    EXPECT_FALSE(kvtest::fileExists("data/load_restore.sav"));
    // And the whole file still loads into the same match.
    ASSERT_TRUE(kvtest::writeFile(kSavePath, good));
    EXPECT_EQ(0, runner.GetGame()->LoadGame(kSave));
}

// A computer player that saves a record of its own, which the runner's
// computer players (the host's kind) cannot read: the file is refused.
class CountingComputerPlayer : public IAIExecutor {
public:
    void Update() override {}
    void Save(RTSStream& out) const override { out << 42; }
    bool Load(RTSStream& in) override {
        int value = 0;
        in >> value;
        return value == 42;
    }
    void PostLoadResolvePointers() override {}
};

TEST_F(SaveGameTest, AComputerPlayerRecordTheHostsPlayerCannotReadRefusesTheFile) {
    {
        CMatchRunner runner;
        ASSERT_TRUE(Start(runner, 5));
        runner.GetGame()->m_aiExecutors[2] = new CountingComputerPlayer();
        ASSERT_TRUE(runner.Save(kSave));
    }
    CMatchRunner runner;
    ASSERT_TRUE(Start(runner, 5));
    ASSERT_TRUE(runner.Save("own.svd"));
    ASSERT_TRUE(runner.LoadSaved("own.svd"));
    const std::string before = runner.Dump();
    CGameLogCapture log;
    EXPECT_FALSE(runner.LoadSaved(kSave));
    EXPECT_TRUE(Logged(log, "computer players: the record of slot 2"));
    EXPECT_TRUE(DifferingFields(before, runner.Dump()).empty());
}

// Field by field at the offsets of the format: a header with a level name of
// 200 characters takes two length bytes; an empty command name is one byte.
TEST(SavedGameHeaderWriteTest, ALongLevelNameTakesTwoLengthBytes) {
    kvtest::TempDataDir dir;
    const std::string name(196, 'n');
    {
        RTSStream out(RTSStream::MODE_WRITE, "header.svd");
        CSavedGameHeader::Write(out, name + ".lvc", 1, -1, {{1, 2, 3, 4}});
        out << static_cast<const char*>(nullptr);
        ASSERT_TRUE(out.Close());
    }
    const std::vector<unsigned char> bytes = kvtest::readFile("data/header.svd");
    ASSERT_GT(bytes.size(), 18u + 200u);
    EXPECT_EQ(10, bytes[0]);
    EXPECT_EQ(0x17, bytes[12]);
    EXPECT_EQ(0x40, bytes[14]);
    EXPECT_EQ(0x80, bytes[16]);
    EXPECT_EQ(0xC8, bytes[17]);
    EXPECT_EQ(0, bytes[18 + 200]);
    // The guards at the next multiple of 4, the action count, its table.
    const size_t guards = (18 + 201 + 3) / 4 * 4;
    auto u32At = [&](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    EXPECT_EQ(11052u, u32At(guards));
    EXPECT_EQ(68u, u32At(guards + 12));
    EXPECT_EQ(41u, u32At(guards + 16));
    EXPECT_EQ(68u, u32At(guards + 20 + 4));
    EXPECT_EQ(1u, u32At(guards + 184));
    EXPECT_EQ(0xFFFFFFFFu, u32At(guards + 192));
    EXPECT_EQ(4, bytes[guards + 199]);
    // The empty name: the byte 0 alone, at the end.
    EXPECT_EQ(guards + 200 + 1, bytes.size());
    EXPECT_EQ(0, bytes.back());
}

} // namespace
