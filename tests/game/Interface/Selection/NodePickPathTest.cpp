// Taps in the program pick the game objects by their models: each object
// gets a model of plain boxes in the program's scene, and the taps go
// through the platform's touch ring, the gesture layer and the controller
// to the pick.
#include "LevelPathFixture.h"
#include "PickBoxNode.h"

#include "Gameplay/Core/Components/CGameObject.h"
#include "Gamestates/Level/CGameObjectSceneHost.h"
#include "Gamestates/Level/CSceneObjectNode.h"

#include "support/TempDataDir.h"
#include "writers/SampleModels.h"

#include "quarn/collada/CResFileManager.h"
#include "quarn/scene/CEmptySceneNode.h"

#include <cmath>
#include <functional>

namespace {

using quarn::core::aabbox3df;
using quarn::core::vector3df;
using quarn::scene::ISceneNode;

class NodePickPathTest : public levelpath::LevelPathTest {
protected:
    // The model files load through a resource file manager, as in the
    // program.
    void SetUp() override {
        levelpath::LevelPathTest::SetUp();
        m_files = new quarn::collada::CResFileManager(m_scene->getFileSystem().get());
        m_files->setTextureManager(m_paint.driver->getTextureManager());
        m_files->setSceneManager(m_scene.get());
    }
    void TearDown() override {
        levelpath::LevelPathTest::TearDown();
        m_files->drop();
    }
    quarn::collada::CResFileManager* m_files = nullptr;

    // The entity gets a game object (the database names no model files)
    // bound by the level, whose node is an empty root with the nodes build
    // hangs under it, in the scene the program draws.
    ISceneNode* giveModel(const ManagedPtr<Entity>& entity, const std::function<void(ISceneNode* root)>& build) {
        EXPECT_EQ(nullptr, CLevel::m_instance->EntityToObj(entity->GetId()));
        CGameObject* object = new CGameObject(-1);
        ISceneNode* root = new quarn::scene::CEmptySceneNode(-1);
        build(root);
        CSceneObjectNode* node = CSceneObjectNodeFamily::Create(root);
        root->drop();
        object->SetSceneNode(node);
        node->Drop();
        object->SetPosition(entity->m_position);
        CLevel::m_instance->AttachGfxToEntity(object, entity);
        return root;
    }
    static aabbox3df square(float half, float height) {
        return aabbox3df(-half, -half, 0.f, half, half, height);
    }
    // A tap on the ground point; the selection after it.
    std::vector<int> tapGround(float x, float y) {
        int sx = 0, sy = 0;
        EXPECT_TRUE(onScreen(vector3df(x, y, 0.f), sx, sy)) << x << ", " << y;
        tap(sx, sy);
        return CLevelSelection::Manager()->GetCurrentSelection()->GetIds();
    }
    void settle() { frames(30); }
};

// Seen from the program's camera, 100 world units are some 20 pixels, and
// the tap's tolerance rays reach 20 pixels out.
TEST_F(NodePickPathTest, ABuildingIsPickedAtItsModelsEdgeAndAUnitOnlyNearItsModel) {
    makeMatch();
    const ManagedPtr<Entity> factory = place(selectiontest::T_FACTORY, 1, 3200.f, 3200.f);
    const ManagedPtr<Entity> drone = place(selectiontest::T_TANK, 1, 3200.f, 2000.f);
    ASSERT_TRUE(factory && drone);
    giveModel(factory, [](ISceneNode* root) { CPickBoxNode::AddTo(root, square(700.f, 150.f)); });
    giveModel(drone, [](ISceneNode* root) { CPickBoxNode::AddTo(root, square(5.f, 10.f)); });
    frames(60);
    // Near the edge of the wide model, far beyond a box round the entity.
    EXPECT_EQ(std::vector<int>{factory->GetId()}, tapGround(3200.f, 3200.f + 680.f));
    EXPECT_EQ(SelectionManager::CLICK_OBJECT, CLevelSelection::Manager()->GetClickKind());
    // Beside the small model: the ground, which leaves the selection.
    EXPECT_EQ(std::vector<int>{factory->GetId()}, tapGround(3200.f, 2000.f + 120.f));
    EXPECT_EQ(SelectionManager::CLICK_GROUND, CLevelSelection::Manager()->GetClickKind());
    // On it.
    EXPECT_EQ(std::vector<int>{drone->GetId()}, tapGround(3200.f, 2000.f));
}

// The program builds the building's model from its file, a box far wider
// than the building's reach, and the tap near its edge selects it.
TEST_F(NodePickPathTest, ABuildingsModelFromItsFileIsWhatTheTapMeets) {
    kvwriters::SSampleModel model;
    model.id = "factory";
    model.texture = "factory.tga";
    model.size[0] = 1400.f, model.size[1] = 1400.f, model.size[2] = 300.f;
    ASSERT_TRUE(kvtest::writeFile("app/native/data/factory.bdae", kvwriters::buildSampleModel(model)));
    makeMatch(nullptr, [](int type, kvtest::gdb::Unit& unit, const selectiontest::TText& text) {
        if (type == selectiontest::T_FACTORY)
            unit.modelName = text("factory.bdae");
    });
    const ManagedPtr<Entity> factory = place(selectiontest::T_FACTORY, 1, 3200.f, 3200.f);
    ASSERT_TRUE(factory);
    frames(60);
    const CGameObject* object = CLevel::m_instance->EntityToObj(factory->GetId());
    ASSERT_TRUE(object && CGameObjectSceneHost::SceneNodeOf(object->GetSceneNode()));
    EXPECT_EQ(std::vector<int>{factory->GetId()}, tapGround(3200.f, 3200.f + 680.f));
    EXPECT_EQ(SelectionManager::CLICK_OBJECT, CLevelSelection::Manager()->GetClickKind());
}

// A model's hidden "sel_box" node is what the tap meets, and it is hidden
// again after; without one, hidden nodes and the shadow are not met.
TEST_F(NodePickPathTest, ASelBoxNodeIsThePickRoot) {
    makeMatch();
    const ManagedPtr<Entity> boxed = place(selectiontest::T_TANK, 1, 3200.f, 2400.f);
    const ManagedPtr<Entity> shadowed = place(selectiontest::T_TANK, 1, 3200.f, 4000.f);
    ASSERT_TRUE(boxed && shadowed);
    ISceneNode* selBox = nullptr;
    giveModel(boxed, [&selBox](ISceneNode* root) {
        CPickBoxNode::AddTo(root, square(5.f, 10.f));
        selBox = new quarn::scene::CEmptySceneNode(-1);
        selBox->setName("sel_box");
        selBox->setVisible(false);
        root->addChild(selBox);
        selBox->drop();
        CPickBoxNode::AddTo(selBox, square(250.f, 60.f));
    });
    giveModel(shadowed, [](ISceneNode* root) {
        CPickBoxNode::AddTo(root, square(5.f, 10.f));
        CPickBoxNode::AddTo(root, square(250.f, 60.f))->setVisible(false);
        CPickBoxNode::AddTo(root, square(250.f, 1.f))->setName("shadow");
    });
    frames(60);
    EXPECT_EQ(std::vector<int>{boxed->GetId()}, tapGround(3200.f, 2400.f + 200.f));
    EXPECT_FALSE(selBox->isVisible());
    EXPECT_EQ(std::vector<int>{boxed->GetId()}, tapGround(3200.f, 4000.f + 200.f));
    EXPECT_EQ(SelectionManager::CLICK_GROUND, CLevelSelection::Manager()->GetClickKind());
    EXPECT_EQ(std::vector<int>{shadowed->GetId()}, tapGround(3200.f, 4000.f));
}

// A mineral field is never picked, whatever its model; a unit standing on
// a building wins the tap.
TEST_F(NodePickPathTest, AResourceIsNeverPickedAndAUnitOnABuildingWins) {
    makeMatch();
    const ManagedPtr<Entity> mineral = place(selectiontest::T_MINERAL, 0, 3200.f, 2000.f);
    const ManagedPtr<Entity> factory = place(selectiontest::T_FACTORY, 1, 3200.f, 4000.f);
    const ManagedPtr<Entity> tank = place(selectiontest::T_TANK, 1, 3200.f, 4000.f + 300.f);
    ASSERT_TRUE(mineral && factory && tank);
    giveModel(mineral, [](ISceneNode* root) { CPickBoxNode::AddTo(root, square(300.f, 100.f)); });
    giveModel(factory, [](ISceneNode* root) { CPickBoxNode::AddTo(root, square(700.f, 400.f)); });
    giveModel(tank, [](ISceneNode* root) { CPickBoxNode::AddTo(root, square(40.f, 60.f)); });
    frames(60);
    EXPECT_TRUE(tapGround(3200.f, 2000.f).empty());
    EXPECT_EQ(SelectionManager::CLICK_GROUND, CLevelSelection::Manager()->GetClickKind());
    // (The tank may have stepped off the building's ground.)
    ASSERT_LT(std::fabs(tank->m_position.Y - 4000.f), 650.f);
    EXPECT_EQ(std::vector<int>{tank->GetId()}, tapGround(tank->m_position.X, tank->m_position.Y));
    EXPECT_EQ(std::vector<int>{factory->GetId()}, tapGround(3200.f, 4000.f - 300.f));
}

// What the local player does not see under the fog of war is not picked.
TEST_F(NodePickPathTest, AnEnemyUnderTheFogIsNotPicked) {
    makeMatch();
    const ManagedPtr<Entity> hidden = place(selectiontest::T_TANK, 2, 3200.f, 3200.f);
    ASSERT_TRUE(hidden);
    giveModel(hidden, [](ISceneNode* root) { CPickBoxNode::AddTo(root, square(100.f, 100.f)); });
    frames(60);
    ASSERT_EQ(0, hidden->m_visible);
    EXPECT_TRUE(tapGround(3200.f, 3200.f).empty());
    EXPECT_EQ(SelectionManager::CLICK_GROUND, CLevelSelection::Manager()->GetClickKind());
}

} // namespace
