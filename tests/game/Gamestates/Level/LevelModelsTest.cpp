// The entities' models in the level's scene: the game's Collada factory
// builds the template's model under the frame's group, at the entity's
// position; the node follows the entity, goes with it, and the group stands
// under the scene only while the frame draws.
#include "Gamestates/Level/CLevelModels.h"
#include "Gamestates/Level/CLevelRenderFrame.h"

#include "game/Gameplay/Core/Actions/ActionMatchFixture.h"
#include "game/Gamestates/Level/SampleLevelFiles.h"
#include "Application/Data/GlobalStringTable.h"
#include "headlessmatch/CMatchRunner.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Quarn/SceneManager/CGlobalRootSceneNode.h"
#include "Quarn/SceneManager/CHaldenSceneManager.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "support/TempDataDir.h"
#include "support/video/CRecordingDriver.h"
#include "writers/GameDbSample.h"
#include "writers/GlobalStringTableWriter.h"
#include "writers/SampleLevel.h"
#include "writers/SampleModels.h"

#include "quarn/collada/CResFileManager.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/scene/CEmptySceneNode.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/video/driver/CNullDriver.h"

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

using namespace quarn;

namespace {

quarn::video::SDriverCreationParameters levelModelsParameters(io::IFileSystem* fs) {
    quarn::video::SDriverCreationParameters p;
    p.fileSystem = fs;
    p.windowSize = core::dimension2di(64, 64);
    return p;
}

enum : uint32_t { TANK_KEY = 7, LOST_KEY = 8 };

class LevelModelsTest : public ActionMatchTest {
protected:
    void SetUp() override {
        ActionMatchTest::SetUp();
        BuildOpenGrid();
        ASSERT_TRUE(kvtest::writeFile("app/native/data/tank.bdae",
                                      kvwriters::buildSampleModel({"tank", "tank.tga", {40, 40, 30}, 0xFFFFFFFF})));
        kvwriters::GlobalStringTableWriter strings;
        strings.add(TANK_KEY, "tank.bdae");
        strings.add(LOST_KEY, "lost.bdae");
        const std::vector<unsigned char> table = strings.build();
        ASSERT_TRUE(game->m_stringTable->Load(table.data(), unsigned(table.size())));
        m_fs = new io::CFileSystem();
        m_driver = boost::intrusive_ptr<video::IVideoDriver>(new video::CNullDriver(levelModelsParameters(m_fs.get())),
                                                             false);
        m_files = new collada::CResFileManager(m_fs.get());
        m_files->setTextureManager(m_driver->getTextureManager());
        m_scene = boost::intrusive_ptr<scene::CSceneManager>(new scene::CSceneManager(m_driver.get(), m_fs), false);
        m_files->setSceneManager(m_scene.get());
        m_root = new scene::CEmptySceneNode(-1);
        m_scene->getRootSceneNode()->addChild(m_root);
        m_root->drop();
    }
    void TearDown() override {
        m_models.reset();
        m_scene->getRootSceneNode()->removeAll();
        m_files->drop();
        m_scene.reset();
        m_driver.reset();
        ActionMatchTest::TearDown();
    }

    kvtest::TempDataDir m_dir;
    boost::intrusive_ptr<io::IFileSystem> m_fs;
    boost::intrusive_ptr<video::IVideoDriver> m_driver;
    collada::CResFileManager* m_files = nullptr;
    boost::intrusive_ptr<scene::CSceneManager> m_scene;
    scene::ISceneNode* m_root = nullptr;
    std::unique_ptr<CLevelModels> m_models{new CLevelModels()};
};

TEST_F(LevelModelsTest, EachEntityGetsItsTemplatesModelAtItsPositionAndLosesItWhenGone) {
    UnitProps tank = walker, lost = walker, none = walker;
    tank.modelName = TANK_KEY;
    lost.modelName = LOST_KEY;
    none.modelName = 0;
    const ManagedPtr<Entity> first = Spawn(At(3, 3), 1, 1u << EEK_UNIT, &tank);
    const ManagedPtr<Entity> second = Spawn(At(8, 5), 2, 1u << EEK_UNIT, &tank);
    const ManagedPtr<Entity> missing = Spawn(At(5, 5), 1, 1u << EEK_UNIT, &lost);
    const ManagedPtr<Entity> bare = Spawn(At(6, 6), 1, 1u << EEK_UNIT, &none);
    EXPECT_EQ("tank.bdae", CLevelModels::ModelFileOf(*game, *first));
    EXPECT_EQ("", CLevelModels::ModelFileOf(*game, *bare));

    m_models->Sync(*game, m_root, m_driver.get());
    // A model that cannot be read and a template without one: no node.
    ASSERT_EQ(2u, m_models->GetCount());
    EXPECT_FALSE(m_models->GetNode(missing->m_id));
    EXPECT_FALSE(m_models->GetNode(bare->m_id));
    scene::ISceneNode* node = m_models->GetNode(first->m_id);
    ASSERT_TRUE(node);
    EXPECT_NE(node, m_models->GetNode(second->m_id)) << "one node per entity";
    ASSERT_EQ(1u, m_root->getChildren().size()) << "the group";
    EXPECT_EQ(node->getParent()->getParent(), m_root);
    EXPECT_FALSE(node->getChildren().empty()) << "the model's own nodes";
    EXPECT_EQ(first->m_position, node->getPosition());

    // It follows the entity from frame to frame.
    first->m_position = core::vector3df(At(4, 7).X, At(4, 7).Y, 12.f);
    m_models->Hide();
    ASSERT_EQ(1u, m_root->getChildren().size());
    EXPECT_FALSE(m_models->GetGroup()->isVisible()) << "hidden between frames";
    m_models->Sync(*game, m_root, m_driver.get());
    EXPECT_TRUE(m_models->GetGroup()->isVisible());
    EXPECT_EQ(node, m_models->GetNode(first->m_id));
    EXPECT_EQ(first->m_position, node->getPosition());

    // A scene cleared under it gets the group back on the next frame.
    m_root->removeAll();
    m_models->Sync(*game, m_root, m_driver.get());
    EXPECT_EQ(1u, m_root->getChildren().size());

    // Gone with its entity; the other stays.
    const int secondId = second->m_id;
    ASSERT_TRUE(game->m_entityManager->RemoveEntity(secondId));
    m_models->Sync(*game, m_root, m_driver.get());
    EXPECT_EQ(1u, m_models->GetCount());
    EXPECT_FALSE(m_models->GetNode(secondId));
    EXPECT_TRUE(m_models->GetNode(first->m_id));
}

// A sample level loaded through the level's load path, its database naming
// a model for every template: the frame's first drawn frame puts one model
// per entity in the scene at its place, and hides the group after, so a
// second frame of the same level draws each unit once.
TEST(LevelModelsOnALoadedLevel, TheFrameDrawsAModelForEveryEntityTheLevelPlaced) {
    kvtest::TempDataDir dir;
    CMatchRunner::SSetup setup;
    ASSERT_TRUE(kvlevel::writeSampleLevel(16, 10, {10002, 10003}, {40, 40, 30}, setup));
    CMatchRunner runner;
    ASSERT_TRUE(runner.Load(setup));
    runner.Tick();
    ASSERT_TRUE(runner.GetLevel()->HasTickRun());

    boost::intrusive_ptr<io::IFileSystem> fs(new io::CFileSystem());
    boost::intrusive_ptr<video::CRecordingDriver> driver(new video::CRecordingDriver(levelModelsParameters(fs.get())),
                                                         false);
    collada::CResFileManager* files = new collada::CResFileManager(fs.get());
    files->setTextureManager(driver->getTextureManager());
    boost::intrusive_ptr<CHaldenSceneManager> scene(new CHaldenSceneManager(driver.get(), fs), false);
    files->setSceneManager(scene.get());
    // Above the map, every unit in sight.
    kvlevel::addCamera(*scene, core::vector3df(0, -2500, 5000), core::vector3df(0, 0, 0), 20000.f);
    {
        CLevelRenderFrame frame;
        CLevelRenderFrame::SContext context;
        context.scene = scene.get();
        context.driver = driver.get();
        context.frameTimeMs = 33.f;
        frame.Render(*runner.GetLevel(), context);
        size_t entities = 0;
        for (const ManagedPtr<Entity>& entity : runner.GetGame()->m_entityManager->GetEntities()) {
            if (!entity)
                continue;
            ++entities;
            const scene::ISceneNode* node = frame.GetModels().GetNode(entity->m_id);
            ASSERT_TRUE(node) << "entity " << entity->m_id;
            EXPECT_EQ(entity->m_position, node->getPosition());
        }
        EXPECT_GE(entities, 10u);
        EXPECT_EQ(entities, frame.GetModels().GetCount());
        EXPECT_FALSE(frame.GetModels().GetGroup()->isVisible()) << "the group is hidden after the frame";
        EXPECT_EQ(entities, driver->getDraws().size());

        CLevelRenderFrame other;
        driver->clearRecords();
        other.Render(*runner.GetLevel(), context);
        EXPECT_EQ(entities, driver->getDraws().size()) << "the other frame's models only";
        driver->clearRecords();
        frame.Render(*runner.GetLevel(), context);
        EXPECT_EQ(entities, driver->getDraws().size());
    }
    scene->clear();
    files->drop();
}

} // namespace
