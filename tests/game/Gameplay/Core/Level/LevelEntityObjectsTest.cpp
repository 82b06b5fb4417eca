#include "RecordingLevelServices.h"

#include "support/CGameLogCapture.h"
#include "support/GameDbWriter.h"
#include "support/TempDataDir.h"
#include "support/GlobalStringTableWriter.h"
#include "support/sim/RecordingSceneNode.h"
#include "support/sim/SimStatics.h"

#include "Application/Data/RTSStream.h"
#include "Gameplay/Core/Components/CAnimationComponent.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/CTemplateNONE.h"
#include "Gameplay/Core/Components/ComponentLayouts.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/CGameDbReader.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Match/IMatchHost.h"
#include "Gameplay/Core/Players/GamePlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using quarn::core::vector3df;

namespace {

class StringTableServices : public RecordingLevelServices {
public:
    const void* GetStringTableData(unsigned int& size) const override {
        size = (unsigned int)strings.size();
        return strings.empty() ? nullptr : strings.data();
    }
    std::vector<unsigned char> strings;
};

// A level and match whose database has 0 Robot (no mesh), 1 Tank, 2 Bunker
// (a building), 3 Aegis and 4 Rock (no mesh); unique ids 800 + type. Player
// 1 (local) and 2. Scene nodes come from the host when a test installs it.
class LevelEntityObjectsTest : public ::testing::Test {
protected:
    enum { T_TANK = 1, T_BUNKER, T_AEGIS, T_ROCK, TEMPLATE_COUNT };
    enum { UNIQUE_BASE = 800 };

    void SetUp() override {
        ASSERT_TRUE(ResetSimulationStatics());
        // The type-name tables are read once per process and kept across
        // matches: this database numbers its categories its own way.
        CGameDatabase::ResetStatics();
        kvtest::GameDbWriter db;
        const char* names[] = {"Robot", "Tank", "Bunker", "Aegis", "Rock"};
        const char* models[] = {robotHasMesh ? "robot.bdae" : nullptr, "tank.bdae", "bunker.bdae", "aegis.bdae",
                                nullptr};
        for (int i = 0; i < TEMPLATE_COUNT; ++i) {
            kvtest::gdb::Unit u;
            u.typeName = Text(names[i]);
            u.typeId = i;
            u.race = 1;
            u.hitPoints = 100;
            u.uniqueId = UNIQUE_BASE + i;
            u.modelName = models[i] ? Text(models[i]) : 0;
            u.animKey = models[i] ? int32_t(Text(std::string(names[i]) + "_anim.bdae")) : 0;
            u.categoryMask = i == T_BUNKER ? 1u : 2u;
            db.unit(u);
        }
        for (int n = 0; n < 2; ++n) {
            kvtest::gdb::Category category;
            category.name = Text(n == 0 ? "Building" : "Unit");
            category.number = n;
            db.category(category);
        }
        services.strings = m_strings.build();
        level = CLevel::CreateLevel(&services);
        game = Game::CreateGame(level);
        ASSERT_EQ(game, game->Init());
        ASSERT_EQ(0, game->Load());
        const std::vector<uint8_t> file = db.build();
        ASSERT_TRUE(CGameDbReader::LoadAll(*game->GetDatabase(), file.data(), file.size()));
        game->FinishLoadingTemplates(false);
        game->AddPlayer(1, 1, 0);
        game->AddPlayer(2, 1, 1);
        game->SetMainPlayerId(1, false);
    }
    void TearDown() override {
        delete level;
        Game::s_game = nullptr;
        CGameObject::SetHost(nullptr);
    }

    CTemplateNONE Template(int typeId, int player = 1) {
        return CTemplateNONE::ForEntity(0, vector3df(100, 100, 0), player, UNIQUE_BASE + typeId);
    }
    CGameObject* Spawn(int typeId, bool forceNew = false, int player = 1) {
        CTemplateNONE t = Template(typeId, player);
        return level->SpawnGfxObject(t, forceNew);
    }
    ManagedPtr<Entity> MakeEntity(int id, int typeId, int player) {
        CTemplateNONE t = Template(typeId, player);
        return game->SpawnEntity(id, typeId, &t.base, &t.entityProps);
    }
    // A model's scene: a shadow, a shield and two levels of detail.
    void PrepareNodes(int count) {
        CGameObject::SetHost(&host);
        for (int i = 0; i < count; ++i) {
            host.nodes.push_back(std::make_unique<RecordingSceneNode>("model"));
            RecordingSceneNode* model = host.nodes.back().get();
            model->AddChild("shadow")->AddChild("blob");
            model->AddChild("shield");
            model->AddChild("hull_lod_00");
            model->AddChild("hull_lod_01");
        }
    }
    bool Listed(CGameObject* object) const {
        const std::list<CGameObject*>& objects = level->GetObjects();
        return std::count(objects.begin(), objects.end(), object) == 1;
    }
    size_t Cached(int typeId) const { return level->GetObjectCache().count(typeId); }

    // Set by a fixture's constructor: template 0 gets a model too.
    bool robotHasMesh = false;
    StringTableServices services;
    RecordingGameObjectHost host;
    CLevel* level = nullptr;
    Game* game = nullptr;

private:
    uint32_t Text(const std::string& text) { return m_strings.addNext(text); }
    kvtest::GlobalStringTableWriter m_strings{2000};
};

// --- Remembered buildings in a saved game.

class FrozenRecordsTest : public LevelEntityObjectsTest {
protected:
    // A grid of 16 by 16 tiles, which the records' tiles must lie in.
    void SetUp() override {
        LevelEntityObjectsTest::SetUp();
        std::vector<int> flags(16 * 16, 0);
        std::vector<float> heights(17 * 17, 0.f);
        float bounds[6] = {-1600, -1600, 0, 1600, 1600, 0};
        ASSERT_EQ(0, game->InitTerrain(16, 16, flags.data(), heights.data(), bounds));
    }
    // An enemy bunker seen, then frozen under the fog and destroyed there:
    // its image stays as a remembered building.
    CGameObject* Remember(int id, const vector3df& at, int tile) {
        ManagedPtr<Entity> bunker = MakeEntity(id, T_BUNKER, 2);
        game->AttachGfxToEntity(bunker);
        CGameObject* object = level->EntityToObj(id);
        object->SetPosition(at);
        object->SetFreezable(true);
        object->EnableFreeze(true);
        object->SetFrozen(true);
        bunker->m_visionTile = tile;
        bunker->DestroyEntity(*game->m_entityManager);
        return object;
    }
    // The list emptied the way play empties it: the owner becomes an ally,
    // the images thaw and go back to the cache.
    void ThawAll() {
        GamePlayer& local = *game->GetPlayerById(1, true);
        local.AddRelation(*game, 2, RELATION_ALLIANCE);
        level->UpdateFrozenObjectsVisibility();
        level->Update();
        local.DeleteRelation(2);
    }

    kvtest::TempDataDir dir;
};

TEST_F(FrozenRecordsTest, RememberedBuildingsRoundTripAndShowInTheirOwnersColour) {
    PrepareNodes(2);
    Remember(5700, vector3df(300.f, 500.f, 7.f), 3);
    Remember(5701, vector3df(-200.f, 100.f, 0.f), 9);
    ASSERT_EQ(2u, level->GetFrozenObjects().size());
    const int radius = level->GetFrozenObjects()[0]->radius;
    {
        RTSStream out(RTSStream::MODE_WRITE, "frozen.svd");
        level->WriteFrozenObjects(out);
        out << quarn::u8(0x5A);
        ASSERT_TRUE(out.Close());
    }
    const std::vector<unsigned char> file = kvtest::readFile("data/frozen.svd");
    // Count, tile, owner, then the image's id and template index.
    ASSERT_GE(file.size(), size_t(20));
    EXPECT_EQ((std::vector<unsigned char>{2, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, T_BUNKER, 0, 0, 0}),
              std::vector<unsigned char>(file.begin(), file.begin() + 20));

    ThawAll();
    ASSERT_TRUE(level->GetFrozenObjects().empty());
    ASSERT_EQ(2u, Cached(T_BUNKER));

    RTSStream in(RTSStream::MODE_READ, "frozen.svd");
    ASSERT_TRUE(level->ReadFrozenObjects(in));
    quarn::u8 after = 0;
    in >> after;
    EXPECT_FALSE(in.HasError());
    EXPECT_EQ(0x5A, after);
    const std::vector<SFrozenObject*>& read = level->GetFrozenObjects();
    ASSERT_EQ(2u, read.size());
    EXPECT_NE(read[0]->object, read[1]->object) << "each record gets an object of its own";
    EXPECT_EQ(0u, Cached(T_BUNKER));
    const struct {
        int tile;
        vector3df at;
    } expected[] = {{3, vector3df(300.f, 500.f, 7.f)}, {9, vector3df(-200.f, 100.f, 0.f)}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const SFrozenObject& record = *read[i];
        EXPECT_EQ(expected[i].tile, record.tile);
        EXPECT_EQ(2, record.owner);
        EXPECT_EQ(radius, record.radius);
        EXPECT_TRUE(record.object->IsFrozen());
        EXPECT_TRUE(record.object->IsFreeWhenUnfrozen());
        EXPECT_EQ(expected[i].at, record.object->GetPosition());
        EXPECT_TRUE(Listed(record.object));
        const RecordingSceneNode* node = static_cast<const RecordingSceneNode*>(record.object->GetSceneNode());
        EXPECT_TRUE(node->inScene);
        EXPECT_EQ(2, node->colouredFor);
    }
    // Loaded images thaw like any other.
    ThawAll();
    EXPECT_TRUE(level->GetFrozenObjects().empty());
    EXPECT_EQ(2u, Cached(T_BUNKER));
}

TEST_F(FrozenRecordsTest, DamagedRecordsAreRefusedAndTheListKept) {
    PrepareNodes(3);
    CGameObject* kept = Remember(5800, vector3df(0.f, 0.f, 0.f), 1);
    const auto record = [](RTSStream& out, int tile, int owner, int templateIndex, quarn::s16 tag) {
        out << quarn::s32(tile) << quarn::s32(owner) << quarn::s32(0) << quarn::s32(templateIndex) << quarn::u8(1);
        // The freeze block: four flags, position, rotation (x, y, z, w), the
        // animation record (clip, loop, speed, time, ended), then the end tag.
        out << tag;
        if (tag == 6)
            out << quarn::u8(1) << quarn::u8(1) << quarn::u8(1) << quarn::u8(1) << vector3df(1.f, 2.f, 3.f) << 0.f
                << 0.f << 0.f << 1.f << quarn::s32(-1) << quarn::u8(0) << 1.f << quarn::s32(0) << quarn::u8(0)
                << quarn::s16(0);
        out << quarn::s32(50);
    };
    struct SRecord {
        int tile;
        int owner;
        int templateIndex;
        quarn::s16 tag;
    };
    const struct {
        const char* name;
        quarn::u32 count;
        std::vector<SRecord> records;
    } cases[] = {
        {"a count beyond the file", 1000000, {{2, 2, T_BUNKER, 6}}},
        {"an owner that is no player", 2, {{2, 2, T_BUNKER, 6}, {2, 99, T_BUNKER, 6}}},
        {"a tile outside the grid", 1, {{1 << 20, 2, T_BUNKER, 6}}},
        {"a template the database lacks", 1, {{2, 2, 77, 6}}},
        {"a template without a model", 1, {{2, 2, T_ROCK, 6}}},
        {"an unknown block", 2, {{2, 2, T_BUNKER, 6}, {2, 2, T_BUNKER, 9}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            RTSStream out(RTSStream::MODE_WRITE, "bad.svd");
            out << c.count;
            for (const SRecord& r : c.records)
                record(out, r.tile, r.owner, r.templateIndex, r.tag);
            ASSERT_TRUE(out.Close());
        }
        const size_t cached = Cached(T_BUNKER);
        const size_t listed = level->GetObjects().size();
        RTSStream in(RTSStream::MODE_READ, "bad.svd");
        EXPECT_FALSE(level->ReadFrozenObjects(in));
        EXPECT_TRUE(in.HasError());
        ASSERT_EQ(1u, level->GetFrozenObjects().size());
        EXPECT_EQ(kept, level->GetFrozenObjects()[0]->object);
        EXPECT_LE(cached, Cached(T_BUNKER)) << "the images taken went back";
        EXPECT_EQ(listed, level->GetObjects().size());
    }
}

// --- The scene objects in a saved game.

class ObjectRecordsTest : public FrozenRecordsTest {
protected:
    struct SFreeze {
        bool frozen, freezable, enabled, freeWhenUnfrozen;
    };
    struct SState {
        SFreeze freeze;
        vector3df position;
        quarn::core::quaternion rotation;
        bool enabled;
    };

    void SetUp() override {
        FrozenRecordsTest::SetUp();
        host.clips = {"idle", "work"};
        PrepareNodes(1);
        // A tank of player 2 with its scene object, which plays clips.
        tank = MakeEntity(5100, T_TANK, 2);
        game->AttachGfxToEntity(tank);
        tankObject = level->EntityToObj(5100);
        ASSERT_NE(nullptr, tankObject);
        ASSERT_NE(nullptr, dynamic_cast<CAnimationComponent*>(tankObject->GetAnimation()));
        // A level object of its own id, animated, bound to no entity.
        prop = new CGameObject();
        prop->SetID(700);
        propAnimation = new RecordingAnimationComponent({"spin"});
        prop->AddComponent(propAnimation);
        level->AddObject(prop, false);
    }
    void TearDown() override {
        tank = ManagedPtr<Entity>();
        FrozenRecordsTest::TearDown();
    }

    static void Apply(CGameObject& object, const SState& state) {
        object.SetFreezable(state.freeze.freezable);
        object.EnableFreeze(state.freeze.enabled);
        object.SetFrozen(state.freeze.frozen);
        object.SetFreeWhenUnfrozen(state.freeze.freeWhenUnfrozen);
        object.SetRotationQuaternion(state.rotation);
        object.SetPosition(state.position);
        object.Enable(state.enabled);
    }
    static void ExpectState(const CGameObject& object, const SState& state) {
        EXPECT_EQ(state.freeze.frozen, object.GetFrozenFlag());
        EXPECT_EQ(state.freeze.freezable, object.IsFreezable());
        EXPECT_EQ(state.freeze.enabled, object.IsFreezeEnabled());
        EXPECT_EQ(state.freeze.freeWhenUnfrozen, object.IsFreeWhenUnfrozen());
        EXPECT_EQ(state.position, object.GetPosition());
        quarn::core::quaternion rotation;
        object.GetQuaternionRotation(rotation);
        EXPECT_NEAR(state.rotation.X, rotation.X, 1e-5f);
        EXPECT_NEAR(state.rotation.Y, rotation.Y, 1e-5f);
        EXPECT_NEAR(state.rotation.Z, rotation.Z, 1e-5f);
        EXPECT_NEAR(state.rotation.W, rotation.W, 1e-5f);
        EXPECT_EQ(state.enabled, object.IsEnabled());
    }
    static void ExpectClock(const SAnimationController& want, const SAnimationController& got) {
        EXPECT_EQ(want.clipId, got.clipId);
        EXPECT_EQ(want.loop, got.loop);
        EXPECT_EQ(want.speed, got.speed);
        EXPECT_EQ(want.time, got.time);
        EXPECT_EQ(want.ended, got.ended);
    }
    CAnimationComponent& TankAnimation() { return *dynamic_cast<CAnimationComponent*>(tankObject->GetAnimation()); }

    void SaveObjects(const char* file) {
        RTSStream out(RTSStream::MODE_WRITE, file);
        level->SaveSection(out, IMatchHost::SAVE_SECTION_OBJECTS);
        ASSERT_TRUE(out.Close());
    }
    bool LoadObjects(const char* file) {
        RTSStream in(RTSStream::MODE_READ, file);
        return level->LoadSection(in, IMatchHost::SAVE_SECTION_OBJECTS);
    }

    ManagedPtr<Entity> tank;
    CGameObject* tankObject = nullptr;
    CGameObject* prop = nullptr;
    RecordingAnimationComponent* propAnimation = nullptr;
};

// Every combination of the four freeze bytes, with the transform and the
// clip clock of a running (looping, half speed) and of a stopped (ended)
// clip, comes back. The bound tank must be freezable to be saved, the
// animated prop is saved whatever its bytes say: its frozen byte survives
// even while it is not freezable.
TEST_F(ObjectRecordsTest, TheFreezeBlockAndTheClipClockRoundTrip) {
    for (int bits = 0; bits < 16; ++bits) {
        SCOPED_TRACE(bits);
        const SFreeze freeze = {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0};
        const bool running = (bits & 1) == 0;
        const SState propState = {freeze, vector3df(10.f + bits, -20.f, 3.5f),
                                  quarn::core::quaternion(0.f, 0.f, std::sin(0.1f * bits), std::cos(0.1f * bits)),
                                  bits != 5};
        SState tankState = propState;
        tankState.freeze.freezable = true;
        tankState.position = vector3df(-300.f, 40.f + bits, 0.f);
        Apply(*prop, propState);
        Apply(*tankObject, tankState);

        CAnimationComponent& animation = TankAnimation();
        animation.PlayAnimation(running ? 1 : 0);
        animation.GetController()->loop = running;
        animation.GetController()->speed = running ? 0.5f : 1.f;
        animation.Update(running ? 400 : 1200);
        ASSERT_EQ(running ? 200 : 999, animation.GetController()->time);
        ASSERT_EQ(!running, animation.GetController()->ended);
        const SAnimationController tankClock = *animation.GetController();
        propAnimation->controller = SAnimationController();
        propAnimation->controller.clipId = 0;
        propAnimation->controller.loop = running;
        propAnimation->controller.speed = running ? -2.f : 0.f;
        propAnimation->controller.time = 37 * bits;
        propAnimation->controller.ended = !running;
        const SAnimationController propClock = propAnimation->controller;
        SaveObjects("objects.svd");

        // Everything changed, then read back.
        const SState other = {{!freeze.frozen, !freeze.freezable, !freeze.enabled, !freeze.freeWhenUnfrozen},
                              vector3df(1.f, 1.f, 1.f), quarn::core::quaternion(0.f, 0.f, 0.f, 1.f), true};
        Apply(*prop, other);
        Apply(*tankObject, other);
        animation.PlayAnimation(running ? 0 : 1);
        animation.Update(100);
        propAnimation->controller = SAnimationController();
        ASSERT_TRUE(LoadObjects("objects.svd"));
        ExpectState(*prop, propState);
        ExpectState(*tankObject, tankState);
        ExpectClock(tankClock, *animation.GetController());
        ExpectClock(propClock, propAnimation->controller);
    }
}

// Objects whose state no tick changes write nothing: the section is its
// end mark alone. A disabled object of its own id is kept, without parts.
TEST_F(ObjectRecordsTest, ObjectsThatNeedNoPartWriteNone) {
    tankObject->SetFreezable(false);
    prop->RemoveComponent(propAnimation);
    delete propAnimation;
    propAnimation = nullptr;
    CGameObject* plain = new CGameObject();
    level->AddObject(plain, false);
    plain->Enable(false);  // id 0: not found again, so not saved
    SaveObjects("none.svd");
    EXPECT_EQ((std::vector<unsigned char>{0xff, 0xff, 0xff, 0xff}), kvtest::readFile("data/none.svd"));

    prop->Enable(false);
    SaveObjects("disabled.svd");
    // id, template index, enabled, the end tag and the end mark.
    EXPECT_EQ(4u + 4u + 2u + 2u + 4u, kvtest::readFile("data/disabled.svd").size());
    prop->Enable(true);
    ASSERT_TRUE(LoadObjects("disabled.svd"));
    EXPECT_FALSE(prop->IsEnabled());
}

// A section cut anywhere, or with a damaged freeze block, is refused, and
// no object takes a part that was not read whole.
TEST_F(ObjectRecordsTest, ACutOrDamagedFreezeBlockIsRefused) {
    tankObject->SetFreezable(false);  // the prop's record alone
    const SState saved = {{true, false, true, false}, vector3df(5.f, 6.f, 7.f),
                          quarn::core::quaternion(0.f, 0.f, 0.f, 1.f), true};
    Apply(*prop, saved);
    propAnimation->controller.clipId = 0;
    propAnimation->controller.time = 250;
    SaveObjects("good.svd");
    const std::vector<unsigned char> good = kvtest::readFile("data/good.svd");
    const SState now = {{false, true, false, true}, vector3df(-1.f, -2.f, -3.f),
                        quarn::core::quaternion(0.f, 0.f, 0.f, 1.f), true};
    for (size_t cut = 0; cut < good.size(); ++cut) {
        SCOPED_TRACE(cut);
        ASSERT_TRUE(kvtest::writeFile("data/cut.svd", std::vector<unsigned char>(good.begin(), good.begin() + cut)));
        Apply(*prop, now);
        propAnimation->controller.time = 9;
        CGameLogCapture log;
        EXPECT_FALSE(LoadObjects("cut.svd"));
        bool logged = false;
        for (const auto& entry : log.entries())
            logged = logged || entry.text.find("saved game refused: the scene objects") != std::string::npos;
        EXPECT_TRUE(logged);
        // Short of the animation record's last byte (behind it: a byte of
        // padding, the end tag and the end mark), the block is applied
        // nowhere; after it, the whole load is refused by its caller.
        if (cut + 7 < good.size()) {
            ExpectState(*prop, now);
            EXPECT_EQ(9, propAnimation->controller.time);
        }
    }

    // Hand-made records of the prop: head, then the parts given.
    const auto write = [](const char* file, const std::function<void(RTSStream&)>& parts) {
        RTSStream out(RTSStream::MODE_WRITE, file);
        out << quarn::s32(700) << quarn::s32(0) << quarn::u8(1);
        parts(out);
        out << quarn::s32(-1);
        return out.Close();
    };
    const auto freeze = [](RTSStream& out, quarn::u8 flag, float x, quarn::s32 clip, quarn::u8 loop) {
        out << quarn::s16(6) << quarn::u8(1) << flag << quarn::u8(0) << quarn::u8(0) << vector3df(x, 0.f, 0.f) << 0.f
            << 0.f << 0.f << 1.f << clip << loop << 1.f << quarn::s32(0) << quarn::u8(0);
    };
    const float nan = std::nanf("");
    const struct {
        const char* name;
        std::function<void(RTSStream&)> parts;
        const char* logged;
        // The bad part comes first: nothing is applied.
        bool untouched;
    } cases[] = {
        {"a freeze byte of 2", [&](RTSStream& o) { freeze(o, 2, 0.f, -1, 0), o << quarn::s16(0); }, "freeze flags", true},
        {"a position not a number", [&](RTSStream& o) { freeze(o, 1, nan, -1, 0), o << quarn::s16(0); },
         "transform", true},
        {"a clip id below -1", [&](RTSStream& o) { freeze(o, 1, 0.f, -7, 0), o << quarn::s16(0); },
         "animation record", true},
        {"a loop byte of 3", [&](RTSStream& o) { freeze(o, 1, 0.f, 0, 3), o << quarn::s16(0); }, "animation record", true},
        {"an unknown tag", [&](RTSStream& o) { o << quarn::s16(9) << quarn::s16(0); }, "part 9", true},
        {"the freeze block twice",
         [&](RTSStream& o) { freeze(o, 1, 0.f, -1, 0), freeze(o, 1, 0.f, -1, 0), o << quarn::s16(0); }, "part 6", false},
        {"a trigger record on an object without a trigger", [&](RTSStream& o) { o << quarn::s16(3); },
         "without a trigger", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(write("bad.svd", c.parts));
        Apply(*prop, now);
        CGameLogCapture log;
        EXPECT_FALSE(LoadObjects("bad.svd"));
        bool logged = false;
        for (const auto& entry : log.entries())
            logged = logged || (entry.text.find("the scene objects: object 700") != std::string::npos &&
                                entry.text.find(c.logged) != std::string::npos);
        EXPECT_TRUE(logged);
        if (c.untouched)
            ExpectState(*prop, now);
    }
}

} // namespace

TEST_F(LevelEntityObjectsTest, CacheHandsOutTheFirstFreedUntilAttached) {
    CGameObject* first = Spawn(T_TANK);
    CGameObject* second = Spawn(T_TANK, true);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(first, second);
    EXPECT_EQ(T_TANK, first->GetTemplateIndex());
    EXPECT_EQ(2u, Cached(T_TANK));
    EXPECT_FALSE(Listed(first));

    // Free objects come back first in, first out, and stay free.
    EXPECT_EQ(first, Spawn(T_TANK));
    EXPECT_EQ(first, Spawn(T_TANK));
    ManagedPtr<Entity> tank = MakeEntity(5000, T_TANK, 1);
    level->AttachGfxToEntity(first, tank);
    EXPECT_EQ(second, Spawn(T_TANK));
    EXPECT_EQ(1u, Cached(T_TANK));
    // Force builds a new one even so.
    EXPECT_NE(second, Spawn(T_TANK, true));
    EXPECT_EQ(2u, Cached(T_TANK));

    // Taken from the cache, the object is reset to the template.
    second->SetPosition(vector3df(9, 9, 9));
    second->SetFreezable(true);
    CTemplateNONE moved = Template(T_TANK);
    moved.base.SetFloat(ComponentField::BASE_POSITION, 640.0f);
    ASSERT_EQ(second, level->SpawnGfxObject(moved, false));
    EXPECT_EQ(vector3df(640, 100, 0), second->GetPosition());
    EXPECT_EQ(vector3df(640, 100, 0), second->GetSavedPosition());
    EXPECT_FALSE(second->IsFreezable());
}

TEST_F(LevelEntityObjectsTest, NoMeshGivesNoObject) {
    const size_t before = level->GetObjectCache().size() + level->GetObjects().size();
    EXPECT_EQ(nullptr, Spawn(T_ROCK));
    EXPECT_EQ(nullptr, Spawn(0));
    CTemplateNONE unknown = CTemplateNONE::ForEntity(0, vector3df(), 1, 12345);
    EXPECT_EQ(nullptr, level->SpawnGfxObject(unknown, true));
    EXPECT_EQ(before, level->GetObjectCache().size() + level->GetObjects().size());
}

TEST_F(LevelEntityObjectsTest, NewObjectIsBuiltInThePlayersColours) {
    PrepareNodes(2);
    CTemplateNONE bunkerTemplate = Template(T_BUNKER, 2);
    CGameObject* bunker = level->SpawnGfxObject(bunkerTemplate, false);
    ASSERT_NE(nullptr, bunker);
    RecordingSceneNode* model = host.nodes[0].get();
    ASSERT_EQ(model, bunker->GetSceneNode());
    EXPECT_EQ(std::vector<std::string>{"bunker.bdae"}, host.meshFiles);
    EXPECT_EQ(std::vector<std::string>{"Bunker_anim.bdae"}, host.animationFiles);
    EXPECT_EQ("Bunker_anim.bdae", bunkerTemplate.animated.GetString(ComponentField::ANIMATED_FILE));
    EXPECT_TRUE(bunkerTemplate.animated.GetBool(ComponentField::ANIMATED_LOOP));
    // Recoloured for the player while it was built, and only then.
    EXPECT_EQ((std::vector<int>{2, -1}), host.texturePlayers);
    EXPECT_NE(nullptr, bunker->GetAnimation());
    EXPECT_EQ(nullptr, bunker->GetBaseTemplate());
    // The shadow's subtree draws in its own layer.
    EXPECT_EQ(100, model->children[0]->renderLayer);
    EXPECT_EQ(100, model->children[0]->children[0]->renderLayer);
    EXPECT_EQ(nullptr, bunker->GetNamedNode(CGameObject::ESNN_SHIELD));
    // A building shows its finest level up to 5500.
    EXPECT_EQ(2, bunker->GetLODCount());
    EXPECT_EQ(5500, bunker->GetLODDistance(0));
    EXPECT_TRUE(model->children[2]->visible);
    EXPECT_FALSE(model->children[3]->visible);
    const vector3df eye(100 + 5400, 100, 0);
    bunker->UpdateLOD(&eye);
    EXPECT_EQ(0, bunker->GetLOD());

    CGameObject* aegis = Spawn(T_AEGIS);
    ASSERT_NE(nullptr, aegis);
    EXPECT_EQ(host.nodes[1]->children[1].get(), aegis->GetNamedNode(CGameObject::ESNN_SHIELD));
    EXPECT_EQ(5000, aegis->GetLODDistance(0));
}

TEST_F(LevelEntityObjectsTest, AttachBindsShowsAndColours) {
    PrepareNodes(2);
    CGameObject* object = Spawn(T_TANK);
    ManagedPtr<Entity> tank = MakeEntity(5100, T_TANK, 2);
    level->AttachGfxToEntity(object, tank);
    EXPECT_EQ(0u, Cached(T_TANK));
    EXPECT_TRUE(Listed(object));
    EXPECT_EQ(object, level->EntityToObj(5100));
    EXPECT_EQ(5100, object->GetID());
    EXPECT_EQ(0, object->GetOnScreen());
    RecordingSceneNode* node = host.nodes[0].get();
    EXPECT_TRUE(node->visible);
    EXPECT_TRUE(node->inScene);
    EXPECT_EQ(2, node->colouredFor);

    // Rebinding the entity replaces its object.
    CGameObject* other = Spawn(T_TANK, true);
    level->AttachGfxToEntity(other, tank);
    EXPECT_EQ(other, level->EntityToObj(5100));

    // Shown on its own: unbound, no override, the textures' own colours.
    CGameObject* preview = Spawn(T_TANK, true);
    level->UseGfxIndependent(preview, 0);
    EXPECT_TRUE(Listed(preview));
    EXPECT_EQ(0, preview->GetID());
    EXPECT_EQ(CGameObject::ON_SCREEN_UNDECIDED, preview->GetOnScreen());
}

TEST_F(LevelEntityObjectsTest, FreeReturnsToTheCacheUnlessFrozen) {
    PrepareNodes(1);
    CGameObject* object = Spawn(T_TANK);
    ManagedPtr<Entity> tank = MakeEntity(5200, T_TANK, 1);
    level->AttachGfxToEntity(object, tank);
    RecordingSceneNode* node = host.nodes[0].get();

    // Frozen: only unbound; it stays shown, listed and in the scene.
    object->SetFreezable(true);
    object->EnableFreeze(true);
    object->SetFrozen(true);
    level->FreeGfx(object, false, true);
    EXPECT_EQ(nullptr, level->EntityToObj(5200));
    EXPECT_EQ(0, object->GetID());
    EXPECT_TRUE(object->IsFreeWhenUnfrozen());
    EXPECT_TRUE(Listed(object));
    EXPECT_TRUE(node->inScene);
    EXPECT_EQ(0u, Cached(T_TANK));

    // Unbound and not forced: nothing.
    object->SetFrozen(false);
    level->FreeGfx(object, false, true);
    EXPECT_TRUE(Listed(object));
    EXPECT_TRUE(node->visible);

    level->FreeGfx(object, true, true);
    EXPECT_FALSE(Listed(object));
    EXPECT_EQ(1u, Cached(T_TANK));
    EXPECT_FALSE(node->visible);
    EXPECT_FALSE(node->inScene);
    EXPECT_FALSE(object->IsFreezable());
}

// Freed without leaving the list, an object is listed and cached at once;
// binding it again lists it once, and the level deletes it once (the
// sanitizer build would report a second delete).
TEST_F(LevelEntityObjectsTest, ObjectFreedInTheListIsListedAndDeletedOnce) {
    CGameObject* object = Spawn(T_TANK);
    ManagedPtr<Entity> tank = MakeEntity(5300, T_TANK, 1);
    level->AttachGfxToEntity(object, tank);
    level->FreeGfx(object, false, false);
    EXPECT_TRUE(Listed(object));
    EXPECT_EQ(1u, Cached(T_TANK));
    level->AttachGfxToEntity(object, tank);
    EXPECT_TRUE(Listed(object));
    EXPECT_EQ(0u, Cached(T_TANK));
    level->FreeGfx(object, false, false);
}

// Destroying an entity hands a frozen object to the fog as a remembered
// image and frees any other at once; an image frees itself once it thaws,
// through the same path (links, scene, reset, hidden, cache).
TEST_F(LevelEntityObjectsTest, DestroyedEntityFreesItsObjectOrLeavesItToTheFog) {
    for (bool frozen : {false, true}) {
        SCOPED_TRACE(frozen ? "frozen" : "seen");
        PrepareNodes(2);
        ManagedPtr<Entity> bunker = MakeEntity(5400, T_BUNKER, 2);
        game->AttachGfxToEntity(bunker);
        CGameObject* object = level->EntityToObj(5400);
        ASSERT_NE(nullptr, object);
        const size_t cachedBefore = Cached(T_BUNKER);
        RecordingSceneNode* node = static_cast<RecordingSceneNode*>(object->GetSceneNode());
        CGameObject* effect = Spawn(T_TANK, true);
        object->AddLink(effect);
        if (frozen) {
            object->SetFreezable(true);
            object->EnableFreeze(true);
            object->SetFrozen(true);
        }

        bunker->DestroyEntity(*game->m_entityManager);
        EXPECT_FALSE(bunker);
        EXPECT_EQ(nullptr, level->EntityToObj(5400)) << "the object no longer shows the dead id";
        EXPECT_EQ(0, object->GetID());
        EXPECT_EQ(frozen ? 1u : 0u, level->GetFrozenObjects().size());
        EXPECT_EQ(frozen, Listed(object));
        EXPECT_EQ(frozen, node->inScene);
        EXPECT_EQ(frozen ? cachedBefore : cachedBefore + 1, Cached(T_BUNKER));

        if (frozen) {
            // The image thaws when its owner becomes an ally.
            game->GetPlayerById(1, true)->AddRelation(*game, 2, RELATION_ALLIANCE);
            level->UpdateFrozenObjectsVisibility();
            EXPECT_TRUE(level->GetFrozenObjects().empty());
            level->Update();
        }
        EXPECT_FALSE(Listed(object));
        EXPECT_EQ(cachedBefore + 1, Cached(T_BUNKER));
        EXPECT_FALSE(node->inScene);
        EXPECT_FALSE(node->visible);
        EXPECT_FALSE(object->IsFreezable()) << "reset before it is handed out again";
        EXPECT_TRUE(object->GetLinks().empty());
        EXPECT_EQ(object, Spawn(T_BUNKER)) << "handed out again";
    }
}

// Template 0 draws units like any other: its objects are cached, handed out
// again and taken off the list when freed. The level's own objects (no
// template) stay listed.
class LevelTemplateZeroTest : public LevelEntityObjectsTest {
protected:
    LevelTemplateZeroTest() { robotHasMesh = true; }
};

TEST_F(LevelTemplateZeroTest, TemplateZeroObjectsAreReusedAndUnlisted) {
    CGameObject* robot = Spawn(0);
    ASSERT_NE(nullptr, robot);
    EXPECT_EQ(0, robot->GetTemplateIndex());
    EXPECT_EQ(1u, Cached(0));
    EXPECT_FALSE(Listed(robot)) << "a free object waits in the cache";
    ManagedPtr<Entity> unit = MakeEntity(5500, 0, 1);
    level->AttachGfxToEntity(robot, unit);
    EXPECT_EQ(0u, Cached(0));
    EXPECT_TRUE(Listed(robot));
    level->FreeGfx(robot, false, true);
    EXPECT_FALSE(Listed(robot));
    EXPECT_EQ(1u, Cached(0));
    EXPECT_EQ(robot, Spawn(0));

    CGameObject* prop = new CGameObject();
    prop->SetID(90);
    EXPECT_FALSE(prop->HasTemplate());
    level->AddObject(prop, true);
    EXPECT_TRUE(Listed(prop));
    level->FreeGfx(prop, true, true);
    EXPECT_TRUE(Listed(prop)) << "no template: neither cached nor unlisted";
    EXPECT_EQ(1u, Cached(0));
}

TEST_F(LevelEntityObjectsTest, ChangeOfTemplateShowsTheNewModel) {
    ManagedPtr<Entity> unit = MakeEntity(5600, T_TANK, 1);
    game->AttachGfxToEntity(unit);
    CGameObject* tank = level->EntityToObj(5600);
    ASSERT_NE(nullptr, tank);
    game->m_entityManager->TransformEntityIntoNewEntity(unit, T_AEGIS);

    CGameObject* shown = level->EntityToObj(5600);
    ASSERT_NE(nullptr, shown);
    EXPECT_EQ(T_AEGIS, shown->GetTemplateIndex());
    EXPECT_EQ(5600, shown->GetID());
    EXPECT_EQ(0, tank->GetID());
    EXPECT_EQ(1u, Cached(T_TANK)) << "the old model is free again";
}
