// The front end's model carousel: models placed on the circle under the
// centre, the turn toward the selected model and the finger, the selected
// model's spin and step-out, the empty display after Clear, and the scene
// manager drawing it with its menu camera over a depth-only clear.
#include "Gamestates/Level/CGameObjectSceneHost.h"
#include "Gamestates/Level/CMenuScene.h"
#include "Gamestates/Level/CSceneObjectNode.h"

#include "Gameplay/Core/Components/CGameObject.h"
#include "Quarn/SceneManager/CHaldenSceneManager.h"
#include "support/video/CRecordingDriver.h"

#include "quarn/io/CFileSystem.h"
#include "quarn/scene/CEmptySceneNode.h"
#include "quarn/scene/ISceneNode.h"
#include "quarn/video/driver/CNullDriver.h"
#include "quarn/video/driver/material/CMaterial.h"

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include <cmath>
#include <memory>
#include <vector>

using namespace quarn;

namespace {

const float CarouselPi = 3.14159265f;

// A scene node that counts its draws.
class CCountedDrawNode : public scene::CEmptySceneNode {
public:
    // The counter belongs to the fixture and is only borrowed, so it has to outlive every draw of
    // the node.
    explicit CCountedDrawNode(int* draws) : scene::CEmptySceneNode(-1), m_draws(draws) {}
    bool onRegisterSceneNode() override {
        // A node that is hidden or has no scene manager never enters the render list, so the
        // counter rises only for models that the manager was asked to draw and did draw.
        if (isVisible() && getSceneManager())
            getSceneManager()->registerNodeForRendering(this, boost::intrusive_ptr<video::CMaterial>(), nullptr,
                                                        scene::ESNRP_SOLID);
        return isVisible();
    }
    void render(void*) override { ++*m_draws; }

private:
    int* m_draws;
};

class MenuSceneTest : public ::testing::Test {
protected:
    // The initialisers run in the order the members are declared, and each uses the one before:
    // the driver needs the file system, the scene manager needs both. The false arguments make the
    // pointers adopt the reference that comes with new instead of adding a second one.
    MenuSceneTest()
        : fs(new io::CFileSystem()), driver(new video::CRecordingDriver(parameters(fs.get())), false),
          scene(new CHaldenSceneManager(driver.get(), fs), false) {
        host.SetDriver(driver.get());
        CGameObject::SetHost(&host);
        host.GetGroup()->setSceneManager(scene.get());
    }
    ~MenuSceneTest() override {
        // The game objects go first, while the host they were attached through is still set and
        // the scene manager is alive. The host is a member of this fixture, so the pointer set in
        // the constructor must be taken back before it dies.
        objects.clear();
        CGameObject::SetHost(nullptr);
        scene->clear();
    }

    static video::SDriverCreationParameters parameters(io::IFileSystem* files) {
        video::SDriverCreationParameters p;
        p.fileSystem = files;
        p.windowSize = core::dimension2di(64, 64);
        return p;
    }

    // A game object whose node holds a child of the given name ("" none),
    // in the host's group as the menu level leaves it, disabled.
    CGameObject* model(const char* child) {
        scene::ISceneNode* node = new CCountedDrawNode(&draws);
        node->setSceneManager(scene.get());
        if (*child) {
            scene::ISceneNode* inner = new scene::CEmptySceneNode(-1);
            inner->setName(child);
            node->addChild(inner);
            inner->drop();
        }
        // The fixture owns the object and the caller only borrows it. Each object has its own
        // allocation, so pointers from earlier calls stay valid when the vector grows.
        objects.emplace_back(new CGameObject());
        CGameObject* object = objects.back().get();
        CSceneObjectNode* view = CSceneObjectNodeFamily::Create(node);
        object->SetSceneNode(view);
        // The references that came with creation are given up here; from now on the object and the
        // scene keep the view and its node alive.
        view->Drop();
        node->drop();
        host.AttachToScene(object->GetSceneNode());
        // Starting disabled gives the later IsEnabled checks their meaning: a model found enabled
        // was enabled by the display.
        object->Enable(false);
        return object;
    }
    static scene::ISceneNode* nodeOf(CGameObject* object) {
        return CGameObjectSceneHost::SceneNodeOf(object->GetSceneNode());
    }
    // Distance from the circle's centre in the X/Y plane, leaving out Z. Taken from a node's
    // relative position, it does not change when the centre turns.
    static float planar(const core::vector3df& p) { return std::sqrt(p.X * p.X + p.Y * p.Y); }
    void run(int frames) {
        for (int i = 0; i < frames; ++i)
            scene->UpdateMenuScene(33);
    }

    // Members are destroyed in reverse order, so the scene manager goes before the driver and the
    // driver before the file system. Keep this order when adding members.
    boost::intrusive_ptr<io::IFileSystem> fs;
    boost::intrusive_ptr<video::CRecordingDriver> driver;
    boost::intrusive_ptr<CHaldenSceneManager> scene;
    CGameObjectSceneHost host;
    std::vector<std::unique_ptr<CGameObject>> objects;
    int draws = 0;
};

TEST_F(MenuSceneTest, ModelsStandOnTheCircleUnderTheCentreAndAOneModelDisplayPlacesNone) {
    CMenuScene display(scene.get());
    // The null first entry is not counted: four entries give three models, and model k of the
    // display is list[k + 1].
    CGameObject* list[] = {nullptr, model("Rotate"), model("Facing"), model("")};
    display.Init(list, 4, CMenuScene::MENU_CENTRE, 500.f);
    ASSERT_TRUE(display.IsActive());
    ASSERT_TRUE(display.OwnsCentre());
    ASSERT_EQ(display.GetModelCount(), 3);
    scene::ISceneNode* centre = display.GetNode();
    ASSERT_TRUE(centre);
    EXPECT_FALSE(centre->isVisible()) << "the level's own frame never draws the carousel";
    EXPECT_EQ(centre->getPosition(), CMenuScene::MENU_CENTRE);
    const float angles[] = {0.f, 120.f, 240.f};
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(display.GetAngle(k), angles[k]);
        scene::ISceneNode* node = nodeOf(list[k + 1]);
        EXPECT_EQ(node->getParent(), centre);
        // Angle 0 gives (0, -500), 120 degrees gives about (433, 250) and 240 degrees about (-433,
        // 250).
        const float a = angles[k] * CarouselPi / 180.f;
        EXPECT_NEAR(node->getPosition().X, 500.f * std::sin(a), 0.01f);
        EXPECT_NEAR(node->getPosition().Y, -500.f * std::cos(a), 0.01f);
    }
    EXPECT_NEAR(nodeOf(list[1])->getPosition().Y, -500.f, 0.01f) << "model 0 on the camera's side";

    CMenuScene single(scene.get());
    CGameObject* one[] = {nullptr, model("Rotate")};
    single.Init(one, 2, CMenuScene::MENU_CENTRE, 500.f);
    EXPECT_EQ(single.GetModelCount(), 1);
    EXPECT_EQ(nodeOf(one[1])->getParent(), host.GetGroup()) << "one model is neither placed nor attached";
    EXPECT_EQ(nodeOf(one[1])->getPosition(), core::vector3df(0, 0, 0));
}

TEST_F(MenuSceneTest, TheCarouselTurnsTheSelectedModelToTheFrontWhereItSpinsAndStepsOut) {
    CMenuScene display(scene.get());
    CGameObject* list[] = {nullptr, model("Rotate"), model("Rotate"), model("Rotate")};
    display.Init(list, 4, CMenuScene::MENU_CENTRE, 500.f);
    // The run helper steps the scene manager, not the display, so the display must sit in a slot
    // to be updated.
    scene->SetMenuDisplay(1, &display);
    // Index 1 is the second model, list[2]; the checks below on list[1] and list[3] are for the
    // unselected ones.
    display.SetSelectedModel(1);
    run(60);
    EXPECT_GT(display.GetSpin(1), 0.f) << "the selected model spins";
    // 60 steps of 33 make 1980, and 1980 / 66 is 30 times SPIN_SPEED. The spin therefore counts
    // from the first step and does not wait for the turn to finish.
    EXPECT_NEAR(display.GetSpin(1), 60 * 33 * CMenuScene::SPIN_SPEED / 66.f, 1e-3f);
    EXPECT_EQ(display.GetSpin(0), 0.f);
    EXPECT_EQ(display.GetSpin(2), 0.f);
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(list[k + 1]->IsEnabled()) << k;
    // At rest the selected model stands 35 % further out, the others on the
    // circle (each 120 degrees from the front).
    EXPECT_NEAR(planar(nodeOf(list[2])->getPosition()), 675.f, 1.f);
    EXPECT_NEAR(planar(nodeOf(list[1])->getPosition()), 500.f, 1.f);
    EXPECT_NEAR(planar(nodeOf(list[3])->getPosition()), 500.f, 1.f);
    // The selected model is the one nearest the camera at the origin.
    scene::ISceneNode* centre = display.GetNode();
    // The centre is normally hidden; it is shown only while the absolute positions are refreshed
    // and measured, then hidden again.
    centre->setVisible(true);
    centre->updateAbsolutePosition(true);
    const float nearest = nodeOf(list[2])->getAbsolutePosition().getLength();
    EXPECT_LT(nearest, nodeOf(list[1])->getAbsolutePosition().getLength());
    EXPECT_LT(nearest, nodeOf(list[3])->getAbsolutePosition().getLength());
    EXPECT_NEAR(nearest, std::sqrt(525.f * 525.f + 120.f * 120.f), 2.f);
    centre->setVisible(false);

    // A new selection resets the old one's spin at the next update.
    display.SetSelectedModel(0);
    run(1);
    EXPECT_EQ(display.GetSpin(1), 0.f);
    EXPECT_GT(display.GetSpin(0), 0.f);
    // The slot was given the address of a local that dies at the end of this body, before the
    // fixture's scene manager, so it is emptied first.
    scene->SetMenuDisplay(1, nullptr);
}

TEST_F(MenuSceneTest, DraggingTurnsThreeOrMoreModelsAndTwoNot) {
    struct SCase {
        int models;
        bool turns;
    } cases[] = {{3, true}, {2, false}};
    for (const SCase& c : cases) {
        CMenuScene display(scene.get());
        std::vector<CGameObject*> list(1, nullptr);
        for (int k = 0; k < c.models; ++k)
            list.push_back(model("Facing"));
        display.Init(list.data(), int(list.size()), CMenuScene::MENU_CENTRE, 500.f);
        scene->SetMenuDisplay(1, &display);
        // Let the display settle first, so that the difference measured below comes from the drag
        // alone.
        run(40);
        const core::quaternion rest = display.GetNode()->getRotation();
        display.SetDragFraction(0.5f);
        run(40);
        const core::quaternion dragged = display.GetNode()->getRotation();
        // The dot product of two unit quaternions is the cosine of half the angle between them, so
        // 1 means no turn. The absolute value is needed because q and -q are the same rotation.
        const float dot = std::fabs(rest.dotProduct(dragged));
        if (c.turns) {
            // 2π · 0.5 / 3: a turn of 60 degrees, cos(30°) between the two.
            EXPECT_NEAR(dot, std::cos(CarouselPi / 6.f), 0.01f) << c.models;
        } else {
            EXPECT_NEAR(dot, 1.f, 1e-4f) << c.models;
        }
        scene->SetMenuDisplay(1, nullptr);
    }
}

TEST_F(MenuSceneTest, ClearHandsTheModelsBackDisabledAndEmptiesTheDisplay) {
    CMenuScene display(scene.get());
    CGameObject* list[] = {nullptr, model("Rotate"), model("Rotate"), model("Rotate")};
    display.Init(list, 4, CMenuScene::MENU_CENTRE, 500.f);
    scene->SetMenuDisplay(1, &display);
    display.SetSelectedModel(2);
    run(3);
    scene::ISceneNode* centre = display.GetNode();
    // Clear lets go of the centre; this extra reference keeps the node alive so its parent can
    // still be read afterwards.
    centre->grab();
    display.Clear();
    EXPECT_FALSE(display.IsActive());
    EXPECT_EQ(display.GetModelCount(), 0);
    EXPECT_EQ(display.GetSelectedModel(), 0);
    EXPECT_EQ(display.GetNode(), nullptr);
    EXPECT_EQ(centre->getParent(), nullptr) << "its own centre is gone from the scene";
    centre->drop();
    for (int k = 1; k <= 3; ++k) {
        EXPECT_FALSE(list[k]->IsEnabled());
        EXPECT_EQ(nodeOf(list[k])->getParent(), host.GetGroup());
    }
    // The cleared display is still in its slot, so this step would enable the models again if it
    // had kept any of them.
    run(1);
    EXPECT_FALSE(list[1]->IsEnabled()) << "an empty display updates nothing";
    scene->SetMenuDisplay(1, nullptr);
}

// Two screens' displays over the same level's models, only one of them in
// the scene's slot: clearing them all hands every model back, so that the
// models may go with their level before the screens release their displays.
TEST_F(MenuSceneTest, ClearingEveryDisplayLetsTheModelsGoBeforeTheDisplays) {
    auto lower = std::make_unique<CMenuScene>(scene.get());
    auto upper = std::make_unique<CMenuScene>(scene.get());
    CGameObject* list[] = {nullptr, model("Rotate"), model("Rotate")};
    lower->Init(list, 3, CMenuScene::MENU_CENTRE, 500.f);
    upper->Init(list, 3, CMenuScene::MENU_CENTRE, 500.f);
    scene->SetMenuDisplay(1, upper.get());
    // The call is static and must also reach the lower display, which was never put in a slot.
    CMenuScene::ClearAll();
    for (CMenuScene* display : {lower.get(), upper.get()}) {
        EXPECT_FALSE(display->IsActive());
        EXPECT_EQ(display->GetModelCount(), 0);
    }
    for (int k = 1; k <= 2; ++k) {
        EXPECT_FALSE(list[k]->IsEnabled());
        EXPECT_EQ(nodeOf(list[k])->getParent(), host.GetGroup());
    }
    scene->SetMenuDisplay(1, nullptr);
    // The order is the point of the test: the models are destroyed first, and the displays'
    // destructors then run with no models left to touch.
    objects.clear();
    lower.reset();
    upper.reset();
}

TEST_F(MenuSceneTest, TheSceneManagerDrawsTheActiveDisplaysModelsOverADepthOnlyClear) {
    CMenuScene display(scene.get());
    CGameObject* list[] = {nullptr, model("Rotate"), model("Rotate"), model("Rotate")};
    display.Init(list, 4, CMenuScene::MENU_CENTRE, 500.f);
    scene->SetMenuDisplay(1, &display);
    run(20);
    // Dropping the earlier records makes the first clear found below the one issued by
    // DrawMenuScene.
    driver->clearRecords();
    draws = 0;
    scene->DrawMenuScene();
    EXPECT_GE(draws, 1) << "the models in the menu camera's view";
    // Some models may fall outside the view, but three draws is the limit: a higher count would
    // mean a model was drawn twice.
    EXPECT_LE(draws, 3);
    ASSERT_FALSE(driver->getClears().empty());
    EXPECT_EQ(driver->getClears().front(), int(CHaldenSceneManager::CLEAR_DEPTH)) << "depth only";
    // The centre has to be hidden again after the menu pass, or the level's own frame would draw
    // the carousel too.
    EXPECT_FALSE(display.GetNode()->isVisible());

    // The models stay in the display, unlike after Clear, so a count of zero can only come from
    // the inactive state.
    display.SetActive(false);
    draws = 0;
    scene->DrawMenuScene();
    EXPECT_EQ(draws, 0) << "an inactive display is not drawn";
    scene->SetMenuDisplay(1, nullptr);
}

} // namespace
