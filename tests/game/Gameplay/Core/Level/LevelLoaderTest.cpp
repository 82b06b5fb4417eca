#include "LevelFixture.h"

#include "Gameplay/Core/Components/ComponentLayouts.h"
#include "Gameplay/Core/Components/EComponentType.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Entities/IAnimClipSource.h"
#include "Gameplay/Core/Terrain/Terrain.h"
#include "support/CGameLogCapture.h"
#include "support/GameDbWriter.h"
#include "writers/LevelFileWriter.h"
#include "writers/ObjectLibraryWriter.h"
#include "writers/SampleLevel.h"

#include <map>
#include <string>
#include <vector>

using kvwriters::LevelFileWriter;
using kvwriters::SBaseRecord;

namespace {

// A database of n buff records: enough for the template phase's slicing.
std::vector<uint8_t> buffDatabase(int n) {
    kvtest::GameDbWriter w;
    for (int i = 0; i < n; ++i)
        w.buff(kvtest::gdb::NamedWords());
    return w.build();
}

std::vector<unsigned char> emptyLevel(int wayPoints) {
    LevelFileWriter w(wayPoints);
    for (int i = 0; i < wayPoints; ++i)
        w.wayPoint(i + 1, 0, 0, 0, i + 2, false, 0);
    w.end();
    return w.build();
}

// Clip libraries by file name; every read is recorded.
class RecordingClipSource : public IAnimClipSource {
public:
    bool ReadClips(const std::string& file, std::vector<SAnimClip>& clips) override {
        reads.push_back(file);
        auto found = files.find(file);
        if (found == files.end())
            return false;
        clips = found->second;
        return true;
    }
    std::map<std::string, std::vector<SAnimClip>> files;
    std::vector<std::string> reads;
};

} // namespace

// The sample level written by the tool's code, loaded headless.
TEST_F(LevelFixture, SampleLevelLoadsTerrainEntitiesAndMarkers) {
    const kvwriters::SampleLevel sampleLevel = kvwriters::BuildSampleLevel(32, 500, {10002, 10003, 10005});
    useLibrary(sampleLevel.library);
    const int total = start(sampleLevel.level);
    EXPECT_EQ(510 + sample->records, total);
    runSteps(total);

    // Terrain: 32 x 32 tiles, the blocked ring, heights of 10.
    ASSERT_NE(nullptr, game->m_terrain);
    EXPECT_EQ(32, game->m_terrain->GetWidth());
    EXPECT_EQ(32, game->m_terrain->GetHeight());
    EXPECT_FLOAT_EQ(-3200.f, game->m_terrain->GetBounds()[0]);
    EXPECT_FLOAT_EQ(3200.f, game->m_terrain->GetBounds()[4]);
    const SLevelLayout& layout = level->GetLayout();
    EXPECT_FLOAT_EQ(-3000.f, layout.worldBounds[0]);
    EXPECT_EQ(30, layout.terrainSizes[3]);
    EXPECT_EQ(32, layout.gridWidth);
    ASSERT_NE(nullptr, layout.terrain);
    EXPECT_EQ(32 * 32, int(layout.terrain->GetTiles().size()));

    // Entities keep their ids; player 2 (race 2) gets template 3's race-2
    // equivalent, template 4. (The sample's templates of category 0 are
    // left out: its database names no resource categories, which then
    // read as category 0.)
    const EntityManager& entities = *game->m_entityManager;
    EXPECT_EQ(500u, entities.GetEntityMap().size());
    const Entity* first = entities.FindEntity(1000).get();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(1, first->m_playerId);
    EXPECT_EQ(10002, first->m_props->uniqueId);
    EXPECT_FLOAT_EQ(-2800.f, first->m_position.X);
    const Entity* second = entities.FindEntity(1001).get();
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(2, second->m_playerId);
    EXPECT_EQ(4, second->m_props->typeId);

    // Markers, objects, sky box and the interface's objects.
    const CLevelMarkers& markers = level->GetMarkers();
    EXPECT_EQ(2u, markers.GetSpawnPoints().size());
    EXPECT_EQ(11, markers.GetStartSpawnPointId());
    EXPECT_FLOAT_EQ(90.f, markers.FindSpawnPoint(11)->GetRotation(2));
    ASSERT_NE(nullptr, markers.GetWayPoint(21));
    EXPECT_EQ(22, markers.GetWayPoint(21)->m_next);
    EXPECT_EQ(nullptr, markers.GetWayPoint(markers.GetWayPoint(22)->m_next));
    ASSERT_NE(nullptr, markers.GetCameraWayPoint(32));
    EXPECT_EQ(31, markers.GetCameraWayPoint(32)->m_target);
    EXPECT_EQ("intro", markers.GetCameraWayPoint(31)->m_name);
    EXPECT_EQ("sky.bdae", layout.skyBoxScene);
    EXPECT_EQ(77, layout.skyBoxNode);
    // The level's objects are game objects, found by id; the interface's
    // six markers are listed with them.
    const CGameObject* rock = level->FindObject(41);
    const CGameObject* flag = level->FindObject(42);
    ASSERT_NE(nullptr, rock);
    ASSERT_NE(nullptr, flag);
    EXPECT_EQ(8015, rock->GetRecordType());
    EXPECT_EQ(8001, flag->GetRecordType());
    EXPECT_FLOAT_EQ(50.f, rock->GetPosition().X);
    // Headless the flag has no animation component, so neither is checked
    // for visibility.
    EXPECT_FALSE(rock->IsUpdatedByLevel());
    EXPECT_FALSE(flag->IsUpdatedByLevel());
    ASSERT_EQ(6u, layout.interfaceObjects.size());
    EXPECT_EQ(8u, level->GetObjects().size());
    EXPECT_EQ("sample.lvc", level->GetLevelFileName());
}

TEST_F(LevelFixture, StepsAreSlicedByPhase) {
    struct SCase {
        int templates;
        int records;
        int calls; // LoadStep calls until it answers 0
    } cases[] = {
        // 25 records take three calls (10, 10, 5), then one for the level.
        {25, 0, 4},
        {10, 0, 2},
        // Exactly ten records: the tenth's call answers 1, the next reads
        // the end record.
        {0, 10, 2},
        {0, 9, 1},
        {0, 0, 1},
        {0, 21, 3},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.templates << " templates, " << c.records << " records");
        const std::vector<uint8_t> database = buffDatabase(c.templates);
        const int total = start(emptyLevel(c.records), &database);
        EXPECT_EQ(c.templates + c.records, total);
        EXPECT_EQ(c.calls, runSteps(total));
        EXPECT_EQ(size_t(c.records), level->GetMarkers().GetWayPoints().size());
    }
}

// Runs a load of an empty level in which templates 1 to 7 ask to be
// preloaded once the database is in, as the init scripts would mark them.
TEST_F(LevelFixture, PreloadsGoToThePlayersOfTheTemplatesRace) {
    const int total = start(emptyLevel(0), nullptr, false, {false, false});
    float step = 1.f;
    const int templateCalls = (sample->records + 9) / 10;
    for (int call = 1; level->LoadStep(step, total) != 0; ++call) {
        if (call == templateCalls)
            for (int t = 1; t <= 7; ++t)
                game->GetDatabase()->FindTemplate(t)->preloadRequested = true;
    }
    // Templates 1..7 have races 2, 3, 1, 2, 3, 1, 2; players 1 and 2 have
    // races 1 and 2.
    const std::vector<SLevelLayout::SPreload>& preloads = level->GetLayout().preloads;
    ASSERT_EQ(5u, preloads.size());
    EXPECT_EQ(1, preloads[0].typeId);
    EXPECT_EQ(2, preloads[0].playerId);
    EXPECT_EQ(3, preloads[1].typeId);
    EXPECT_EQ(1, preloads[1].playerId);
}

TEST_F(LevelFixture, MenuLevelPreloadsNothing) {
    const int total = start(emptyLevel(0), nullptr, false, {true, false});
    float step = 1.f;
    const int templateCalls = (sample->records + 9) / 10;
    int calls = 1;
    for (; level->LoadStep(step, total) != 0; ++calls) {
        if (calls == templateCalls)
            for (int t = 1; t <= 7; ++t)
                game->GetDatabase()->FindTemplate(t)->preloadRequested = true;
    }
    EXPECT_TRUE(level->GetLayout().preloads.empty());
    // The preload phase ends in its first pass: the next call is the level's.
    EXPECT_EQ(templateCalls + 1, calls);
}

// A game database that is refused (its reader empties it) gives up the
// whole load: a level without templates would show its terrain and markers
// and none of its entities.
TEST_F(LevelFixture, RefusedDatabaseFailsTheLoad) {
    const kvwriters::SampleLevel sampleLevel = kvwriters::BuildSampleLevel(16, 20, {10002});
    useLibrary(sampleLevel.library);
    const std::vector<uint8_t>& good = sample->database;
    std::vector<uint8_t> negative = good;
    negative[2] = negative[3] = 0xFF;
    const struct SCase {
        const char* name;
        std::vector<uint8_t> database;
        const char* log;
    } cases[] = {
        {"cut inside a record", std::vector<uint8_t>(good.begin(), good.end() - 3), "was refused"},
        {"negative record count", negative, "no readable header"},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 5), "no readable header"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CGameLogCapture log;
        runSteps(start(sampleLevel.level, &c.database));
        EXPECT_TRUE(level->HasLoadFailed());
        EXPECT_TRUE(log.contains("Level \"sample.lvc\" not loaded", quarn::ELL_ERROR));
        EXPECT_TRUE(log.contains(c.log, quarn::ELL_ERROR));
        EXPECT_EQ(nullptr, game->m_terrain);
        EXPECT_TRUE(game->m_entityManager->GetEntityMap().empty());
        EXPECT_TRUE(level->GetMarkers().GetSpawnPoints().empty());
        EXPECT_TRUE(level->GetObjects().empty());
    }
    // The same level with the whole database loads.
    runSteps(start(sampleLevel.level));
    EXPECT_FALSE(level->HasLoadFailed());
    EXPECT_NE(nullptr, game->m_terrain);
}

// The terrain record's playable size sets the margins that keep units off
// the level's border; a point far outside comes back at the playable edge.
TEST_F(LevelFixture, PlayableSizeOfTheTerrainRecordSetsTheMargins) {
    const struct SCase {
        int playWidth, playHeight;
        int marginX, marginY;
        int edgeX, edgeY; // the clamp of tile (0, 0)
    } cases[] = {
        {24, 20, 3, 5, 3, 6},
        {32, 30, -1, 0, 0, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.playWidth << " x " << c.playHeight);
        LevelFileWriter file;
        kvwriters::STerrainBlock block;
        block.width = block.height = block.tilesX = block.tilesY = 32;
        file.terrain(SBaseRecord(), c.playWidth, c.playHeight, 200.f, block);
        file.end();
        runSteps(start(file.build()));
        ASSERT_NE(nullptr, game->m_terrain);
        EXPECT_EQ(c.marginX, game->m_terrain->GetMarginX());
        EXPECT_EQ(c.marginY, game->m_terrain->GetMarginY());
        const quarn::core::vector2di edge = game->m_terrain->GetPointInVisibleMap(0, 0);
        EXPECT_EQ(c.edgeX, edge.X);
        EXPECT_EQ(c.edgeY, edge.Y);
    }
}

// Every template with a model gets the descriptor of its pair from the clip
// library of its animation file before the entities are placed, and the
// placed entities take it; a file that cannot be read leaves the pair
// without one.
TEST_F(LevelFixture, TemplatesGetTheirAnimationDescriptorsFromTheClipLibraries) {
    const kvtest::GameDbSample animated = kvtest::BuildGameDbSample(24, "units.bdae");
    const kvwriters::SampleLevel sampleLevel = kvwriters::BuildSampleLevel(16, 10, {10002, 10003, 10005});
    useLibrary(sampleLevel.library);
    for (bool readable : {true, false}) {
        SCOPED_TRACE(readable);
        host.stringTable = animated.strings;
        RecordingClipSource source;
        if (readable)
            source.files["units.bdae"] = {{"idle", 500}, {"attack_1", 300}, {"walk", 700}, {"attack_2", 400},
                                          {"idle_long", 900}};
        CLevelLoader::SOptions options;
        options.clipSource = &source;
        runSteps(start(sampleLevel.level, &animated.database, false, options));

        EXPECT_EQ(std::vector<std::string>(24, "units.bdae"), source.reads) << "one pair per template";
        CAnimDescriptorTable& table = game->m_entityManager->GetAnimDescriptors();
        EXPECT_EQ(readable ? 24u : 0u, table.GetCount());
        const Entity* first = game->m_entityManager->FindEntity(1000).get();
        ASSERT_NE(nullptr, first);
        const SAnimDescriptor* descriptor = table.Find(first->m_props->animKey, int(first->m_props->modelName));
        EXPECT_EQ(descriptor, first->m_animDescriptor);
        if (!readable) {
            EXPECT_EQ(nullptr, descriptor);
            continue;
        }
        ASSERT_NE(nullptr, descriptor);
        // Clips join every kind whose name they contain, in library order.
        ASSERT_NE(nullptr, descriptor->sets[ANIM_IDLE]);
        EXPECT_EQ((std::vector<int>{0, 4}), descriptor->sets[ANIM_IDLE]->clipIds);
        EXPECT_EQ((std::vector<int>{500, 900}), descriptor->sets[ANIM_IDLE]->durations);
        ASSERT_NE(nullptr, descriptor->sets[ANIM_ATTACK]);
        EXPECT_EQ((std::vector<int>{1, 3}), descriptor->sets[ANIM_ATTACK]->clipIds);
        ASSERT_NE(nullptr, descriptor->sets[ANIM_WALK]);
        EXPECT_EQ((std::vector<int>{700}), descriptor->sets[ANIM_WALK]->durations);
        EXPECT_EQ(nullptr, descriptor->sets[ANIM_DEATH]);
        // Placed with its scene object, the entity already plays idle.
        EXPECT_EQ(ANIM_IDLE, first->m_anim);
        // A pair keeps the descriptor it has.
        EXPECT_EQ(descriptor, table.Add(first->m_props->animKey, int(first->m_props->modelName), {}));
        EXPECT_EQ(24u, table.GetCount());
    }
}

// The level hands what it loaded to what it builds next: its controller
// starts at the file's first spawn point.
TEST_F(LevelFixture, ControllerStartsAtTheFilesFirstSpawnPoint) {
    LevelFileWriter file;
    SBaseRecord spawn;
    spawn.id = 58;
    file.spawnPoint(spawn, false);
    spawn.id = 59;
    file.spawnPoint(spawn, true);
    file.end();
    runSteps(start(file.build()));
    level->Init();
    EXPECT_EQ(1, services.log.Count("controller 0 spawn 58"));
}

// A level loads once: a second start would add a second set of markers and
// objects to the first.
TEST_F(LevelFixture, ALevelLoadsOnce) {
    runSteps(start(emptyLevel(2)));
    CGameLogCapture log;
    const std::vector<unsigned char> again = emptyLevel(3);
    EXPECT_EQ(0, level->InitLoading("again.lvc", again.data(), again.size(), sample->database.data(),
                                    sample->database.size(), false));
    float step = 1.f;
    EXPECT_EQ(0, level->LoadStep(step, 0));
    EXPECT_TRUE(level->HasLoadFailed());
    EXPECT_TRUE(log.contains("has loaded once already", quarn::ELL_ERROR));
    EXPECT_EQ(2u, level->GetMarkers().GetWayPoints().size());
}
