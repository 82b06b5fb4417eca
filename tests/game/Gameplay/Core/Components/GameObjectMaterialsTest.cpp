#include "Gameplay/Core/Components/CGameObject.h"
#include "support/sim/RecordingSceneNode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SMaterialObject : testing::Test {
    void SetUp() override {
        CGameObject::SetHost(&host);
        object.SetSceneNode(&node);
    }
    void TearDown() override { CGameObject::SetHost(nullptr); }

    RecordingGameObjectHost host;
    RecordingSceneNode node;
    CGameObject object;
};

const quarn::video::SColor RED(255, 0, 0, 128);
const quarn::video::SColor GREY(128, 128, 128, 255);

// The same colour again changes nothing (its layer and flags are ignored);
// another colour is overlaid anew. The pulse starts only when it was off.
TEST_F(SMaterialObject, TransparencyIsOverlaidOncePerColour) {
    host.frameTime = 100;
    object.EnableMaterialTransparency(RED, -16000, true, false);
    host.frameTime = 900;
    object.EnableMaterialTransparency(RED, 5, false, true);
    object.EnableMaterialTransparency(GREY, 7, false, true);
    EXPECT_TRUE(object.IsTransparent());
    EXPECT_TRUE(object.GetTransparencyColour() == GREY);
    object.DisableMaterialTransparency();
    object.DisableMaterialTransparency();
    EXPECT_FALSE(object.IsTransparent());
    const std::vector<std::string> expected = {"collect", "enable 0 800000ff -16000 forced", "enable 0 ff808080 7 additive",
                                               "disable 0"};
    EXPECT_EQ(expected, host.materialCalls);
    // Started at 100: a quarter of a 3200 ms period later the sine is 1.
    EXPECT_NEAR(1.f, object.GetSinPulse(3200), 1e-5f);
}

// One set is added at most; a second request answers the number of sets.
// A missing name or a file that does not load adds nothing.
TEST_F(SMaterialObject, AMaterialSetIsAddedOnceAndSwitchedTo) {
    EXPECT_EQ(-1, object.AddMaterialToAllNodes("", "transparent", 0, true));
    EXPECT_EQ(-1, object.AddMaterialToAllNodes("t.bdae", nullptr, 0, true));
    host.materialsLoad = false;
    EXPECT_EQ(-1, object.AddMaterialToAllNodes("t.bdae", "transparent", 0, true));
    host.materialsLoad = true;
    EXPECT_EQ(1, object.AddMaterialToAllNodes("t.bdae", "transparent", -3, true));
    EXPECT_EQ(2, object.AddMaterialToAllNodes("t.bdae", "transparent", -3, true));
    EXPECT_EQ(2, object.GetMaterialSetCount());
    object.SwitchMaterials(1);
    object.SwitchMaterials(1);
    object.SwitchMaterials(5);
    EXPECT_EQ(1, object.GetMaterialSet());
    object.SwitchMaterials(0);
    const std::vector<std::string> expected = {"collect", "add t.bdae transparent 0 clone", "add t.bdae transparent -3 clone",
                                               "switch 1", "switch 0"};
    EXPECT_EQ(expected, host.materialCalls);
}

// Headless the bookkeeping runs with nothing to show: no set can be added.
TEST(GameObjectMaterials, HeadlessObjectsKeepOnlyTheirState) {
    CGameObject object;
    EXPECT_EQ(-1, object.AddMaterialToAllNodes("t.bdae", "transparent", 0, true));
    EXPECT_EQ(1, object.GetMaterialSetCount());
    object.EnableMaterialTransparency(RED, 0, false, false);
    EXPECT_TRUE(object.IsTransparent());
    object.SwitchMaterials(1);
    EXPECT_EQ(0, object.GetMaterialSet());
}

} // namespace
