#include "LevelFixture.h"

#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/CPool.h"
#include "Gameplay/Core/Components/CRecordComponent.h"
#include "Gameplay/Core/Components/ComponentLayouts.h"
#include "Gameplay/Core/Components/EComponentType.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "support/CGameLogCapture.h"
#include "support/sim/RecordingSceneNode.h"
#include "writers/LevelFileWriter.h"
#include "writers/ObjectLibraryWriter.h"

#include <set>

using kvwriters::ByteWriter;
using kvwriters::ComponentRecordWriter;
using kvwriters::LevelFileWriter;
using kvwriters::ObjectLibraryWriter;
using kvwriters::SBaseRecord;

namespace {

// The pool entries of pools 0 (a named effect), 3 and 4, a level object
// with a run-script record of its own, and a trigger with a box.
std::vector<unsigned char> poolLibrary() {
    ByteWriter base, effect, script, trigger, box;
    ComponentRecordWriter::base(base, {});
    ComponentRecordWriter::effect(effect, "smoke");
    ComponentRecordWriter::string(script, "library script");
    ComponentRecordWriter::trigger(trigger, {});
    const unsigned char grey[4] = {128, 128, 128, 255};
    ComponentRecordWriter::box(box, 1.f, 1.f, 1.f, 0, grey);
    ObjectLibraryWriter w;
    w.add({8006, "effect holder", {{ECT_BASE, true, base.bytes}, {ECT_POOL, true, {}}, {ECT_BUILTIN_EFFECT, true, effect.bytes}}});
    w.add({8007, "shot", {{ECT_BASE, true, base.bytes}, {ECT_POOL, true, {}}}});
    w.add({10001, "heavy shot", {{ECT_BASE, true, base.bytes}, {ECT_POOL, true, {}}}});
    w.add({8015, "scripted", {{ECT_BASE, false, base.bytes}, {ECT_RUN_SCRIPT, false, script.bytes}}});
    w.add({8002, "trigger", {{ECT_BASE, true, base.bytes}, {ECT_TRIGGER, false, trigger.bytes}, {ECT_BUILTIN_BOX, true, box.bytes}}});
    return w.build();
}

// A unit of the sample database (its second template).
const int UNIT_UNIQUE_ID = 10001;

void addTerrain(LevelFileWriter& file) {
    kvwriters::STerrainBlock block;
    block.width = block.height = block.tilesX = block.tilesY = 16;
    file.terrain(SBaseRecord(), 16, 16, 200.f, block);
}

CPoolComponent& pooled(CGameObject* object) {
    return *dynamic_cast<CPoolComponent*>(object->GetComponent(ECT_POOL));
}

} // namespace

// The load warms the pools play starts with and caps the shot pools; a
// pool whose entry the library lacks says so once and hands out nothing.
// The menu's backdrop level has no pools.
TEST_F(LevelFixture, TheLoadWarmsAndLimitsTheEffectPools) {
    useLibrary(poolLibrary());
    LevelFileWriter file;
    addTerrain(file);
    file.end();
    CGameLogCapture log;
    runSteps(start(file.build()));
    EXPECT_TRUE(log.contains("Pool 28: the object library has no entry 8009; the pool hands out nothing", quarn::ELL_WARNING));
    int reports = 0;
    for (const CGameLogCapture::SEntry& entry : log.entries())
        reports += entry.text.find("Pool 28: the object library has no entry") != std::string::npos;
    EXPECT_EQ(1, reports);
    const struct {
        int pool;
        unsigned capacity, limit;
    } pools[] = {{3, 1, 20}, {4, 1, 20}, {0, 0, 0}, {2, 0, 40}, {6, 0, 20}, {17, 0, 20}, {23, 0, 20}, {27, 0, 20}, {28, 0, 0}};
    for (const auto& p : pools) {
        SCOPED_TRACE(p.pool);
        const CPool* pool = level->GetPool(p.pool);
        ASSERT_NE(nullptr, pool);
        EXPECT_EQ(p.capacity, pool->GetCapacity());
        EXPECT_EQ(0u, pool->GetUsed());
        EXPECT_EQ(p.limit, pool->GetLimit());
    }
    EXPECT_EQ(nullptr, level->GetPoolObject(28));
    EXPECT_EQ(nullptr, level->GetPoolObject(31));
    const int warheads[][2] = {{0, 0}, {1, 3}, {2, 4}, {3, 2}, {4, 18}, {5, 19}, {6, 1}, {7, 2}, {8, 27}, {9, 3}, {-1, 3}};
    for (const auto& w : warheads)
        EXPECT_EQ(w[1], level->GetWarheadPoolType(w[0])) << w[0];
    EXPECT_EQ(0, level->GetPoolIndexForEffect("smoke"));
    {
        CGameLogCapture unknown;
        EXPECT_EQ(-1, level->GetPoolIndexForEffect("smok"));
        EXPECT_TRUE(unknown.contains("Contact a programmer to add a pool for effect 'smok'", quarn::ELL_WARNING));
    }
    EXPECT_EQ(3, CLevel::GetPoolIndexForObject(8007));
    EXPECT_EQ(-1, CLevel::GetPoolIndexForObject(8015));

    CLevelLoader::SOptions menu;
    menu.menuLevel = true;
    runSteps(start(file.build(), nullptr, false, menu));
    EXPECT_EQ(0u, level->GetPool(3)->GetCapacity());
    EXPECT_EQ(0u, level->GetPool(3)->GetLimit());
}

// Each pooled object is out once; a pool of limit 20 gives 21. Stopping
// and freeing one twice gives it back once; a second release of the pool
// itself is refused with a line.
TEST_F(LevelFixture, PooledObjectsAreHandedOutOnceAndComeBackOnce) {
    useLibrary(poolLibrary());
    LevelFileWriter file;
    addTerrain(file);
    file.end();
    runSteps(start(file.build()));
    std::set<CGameObject*> out;
    for (int i = 0; i < 21; ++i) {
        CGameObject* object = level->GetPoolObject(3);
        ASSERT_NE(nullptr, object) << i;
        EXPECT_TRUE(pooled(object).IsValid());
        out.insert(object);
    }
    EXPECT_EQ(21u, out.size());
    EXPECT_EQ(nullptr, level->GetPoolObject(3));
    CGameObject* first = *out.begin();
    CGameLogCapture log;
    level->StopAndFreePoolObject(first);
    level->StopAndFreePoolObject(first);
    EXPECT_EQ(20u, level->GetPool(3)->GetUsed());
    EXPECT_FALSE(log.contains("refused"));
    log.clear();
    level->FreePoolElement(first);
    EXPECT_TRUE(log.contains("Pool 3: an object that is not handed out was given back; refused", quarn::ELL_WARNING));
    EXPECT_EQ(20u, level->GetPool(3)->GetUsed());
    EXPECT_EQ(first, level->GetPoolObject(3));
    level->ResetPools();
    EXPECT_EQ(0u, level->GetPool(3)->GetUsed());
}

// The level's frame updates the pools: an object with a lifetime of 500 ms
// comes back by itself on the eighth frame of 66 ms.
TEST_F(LevelFixture, TheFrameGivesPooledObjectsBackWhenTheirLifetimeEnds) {
    useLibrary(poolLibrary());
    LevelFileWriter file;
    addTerrain(file);
    file.end();
    runSteps(start(file.build()));
    level->Init();
    CGameObject* shot = level->GetPoolObject(4);
    ASSERT_NE(nullptr, shot);
    shot->Enable(true);
    pooled(shot).Init(500);
    services.frameTime = 66.f;
    for (int frame = 1; frame <= 8; ++frame) {
        level->Update();
        EXPECT_EQ(frame < 8, pooled(shot).IsValid()) << frame;
    }
    EXPECT_EQ(0u, level->GetPool(4)->GetUsed());
}

// One level file with a trigger, pooled effects and a script component
// loads headless; its trigger fires on the tick a watched unit enters.
TEST_F(LevelFixture, ALevelWithTriggersPoolsAndScriptComponentsRunsHeadless) {
    useLibrary(poolLibrary());
    services.scriptFunctions = {{"Obj7_OnEnter", 1}};
    LevelFileWriter file;
    addTerrain(file);
    ByteWriter scripted;
    SBaseRecord base;
    base.id = 40;
    ComponentRecordWriter::base(scripted, base);
    ComponentRecordWriter::string(scripted, "own script");
    file.object(8015, scripted.bytes);
    kvwriters::STriggerRecord trigger;
    trigger.id = 7;
    trigger.position[0] = trigger.position[1] = 1000.f;
    trigger.size[0] = trigger.size[1] = trigger.size[2] = 400.f;
    trigger.watched = "5";
    trigger.perEntity = 1;
    ByteWriter area;
    ComponentRecordWriter::trigger(area, trigger);
    file.object(8002, area.bytes);
    SBaseRecord unit;
    unit.id = 5;
    file.entity(9000, unit, 100.f, 1, UNIT_UNIQUE_ID);
    file.end();
    runSteps(start(file.build()));
    level->Init();

    const CGameObject* object = level->FindObject(40);
    ASSERT_NE(nullptr, object);
    const CRecordComponent* script = dynamic_cast<const CRecordComponent*>(object->GetComponent(ECT_RUN_SCRIPT));
    ASSERT_NE(nullptr, script);
    EXPECT_EQ("own script", script->GetTemplate()->GetString(0));
    EXPECT_EQ(1u, level->GetPool(3)->GetCapacity());
    ASSERT_EQ(1u, level->GetTriggerComponents().size());

    Entity* five = game->m_entityManager->FindEntity(5).get();
    ASSERT_NE(nullptr, five);
    // Outside on the first tick, inside from the second: OnEnter once.
    const std::vector<std::vector<std::string>> ticks = {{}, {"1(5)!"}, {}};
    for (size_t tick = 0; tick < ticks.size(); ++tick) {
        if (tick == 1)
            five->m_position = quarn::core::vector3df(1000.f, 1000.f, 0.f);
        services.calls.clear();
        level->UpdateGameLogic(CLevel::TICK_MS);
        EXPECT_EQ(ticks[tick], services.calls) << tick;
    }
}

// The match's stealth look goes through the level: the transparency set
// is added once and switched to, and the object goes back to its own.
TEST_F(LevelFixture, ObjectsGoTransparentAndBackThroughTheLevel) {
    CGameObject::SetHost(&objectHost);
    LevelFileWriter file;
    file.end();
    runSteps(start(file.build()));
    RecordingSceneNode node;
    CGameObject object;
    object.SetSceneNode(&node);
    const quarn::u8 tint[4] = {255, 255, 255, 80};
    EXPECT_TRUE(level->MakeObjectTransparent(&object, tint, -16000, true));
    EXPECT_FALSE(level->MakeObjectTransparent(&object, tint, -16000, true));
    EXPECT_TRUE(level->RestoreObjectTransparent(&object));
    EXPECT_FALSE(level->RestoreObjectTransparent(&object));
    EXPECT_FALSE(object.IsTransparent());
    const std::vector<std::string> expected = {"collect", "add transparency_material.bdae transparent -16000 clone",
                                               "switch 1", "enable 1 50ffffff -16000 forced", "switch 0", "disable 0"};
    EXPECT_EQ(expected, objectHost.materialCalls);
}
