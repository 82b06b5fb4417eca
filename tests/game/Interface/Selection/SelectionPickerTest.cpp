#include "Interface/Selection/CSelectionPicker.h"

#include "PickBoxNode.h"

#include "quarn/scene/CEmptySceneNode.h"

#include <gtest/gtest.h>

namespace {

using quarn::core::aabbox3df;
using quarn::core::line3df;
using quarn::core::position2di;
using quarn::core::vector3df;

TEST(SelectionPicker, TheToleranceSquareFollowsTheScreen) {
    const struct {
        int width, height;
        float small;
        int gap;
        size_t rays;
    } cases[] = {
        {1024, 600, 0.f, 20, 4}, // wide but not tall: the big touch size, no extra row
        {1024, 600, 5.f, 20, 8}, // a small touch size set adds the row
        {1280, 800, 0.f, 20, 8}, // tall
        {480, 320, 0.f, 9, 4},   // small screen: the low-resolution size
    };
    for (const auto& c : cases) {
        CSelectionPicker::STouch touch;
        touch.screenWidth = c.width, touch.screenHeight = c.height, touch.hiResSmall = c.small;
        EXPECT_EQ(c.gap, CSelectionPicker::TouchGap(touch)) << c.width << "x" << c.height;
        const std::vector<position2di> points = CSelectionPicker::ExtraRayPoints(position2di(500, 300), touch);
        ASSERT_EQ(c.rays, points.size()) << c.width << "x" << c.height;
        EXPECT_EQ(position2di(500 - c.gap, 300 - c.gap), points[0]);
        EXPECT_EQ(position2di(500 + c.gap, 300 + c.gap), points[2]);
    }
}

// Boxes seen from above along a vertical ray through x = 0.
TEST(SelectionPicker, AUnitOutranksABuildingThatIsNotNearer) {
    const line3df down(vector3df(0.f, 0.f, 5000.f), vector3df(0.f, 0.f, -100.f));
    // A box is as near as its farthest corner: this building's box stands
    // above the unit's, the low one around it.
    const CSelectionPicker::SCandidate tallBuilding{ManagedPtr<Entity>(), CSelectionPicker::PRIORITY_BUILDING,
                                                    aabbox3df(-300.f, -300.f, 1500.f, 300.f, 300.f, 1600.f)};
    const CSelectionPicker::SCandidate lowBuilding{ManagedPtr<Entity>(), CSelectionPicker::PRIORITY_BUILDING,
                                                   aabbox3df(-300.f, -300.f, 0.f, 300.f, 300.f, 50.f)};
    const CSelectionPicker::SCandidate unit{ManagedPtr<Entity>(), CSelectionPicker::PRIORITY_UNIT,
                                            aabbox3df(-50.f, -50.f, 0.f, 50.f, 50.f, 100.f)};
    const CSelectionPicker::SCandidate away{ManagedPtr<Entity>(), CSelectionPicker::PRIORITY_UNIT,
                                            aabbox3df(500.f, 500.f, 0.f, 600.f, 600.f, 100.f)};
    const struct {
        const char* what;
        std::vector<CSelectionPicker::SCandidate> candidates;
        int picked;
    } cases[] = {
        {"building met first, nearer", {tallBuilding, unit}, 1},
        {"unit met first, building nearer", {unit, tallBuilding}, 1},
        {"unit met first, building farther", {unit, lowBuilding}, 0},
        {"nothing under the ray", {away}, -1},
        {"none", {}, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.picked, CSelectionPicker::Pick(c.candidates, {down})) << c.what;
    // A tolerance ray finds what the tap's own ray misses.
    const line3df beside(vector3df(550.f, 550.f, 5000.f), vector3df(550.f, 550.f, -100.f));
    EXPECT_EQ(0, CSelectionPicker::Pick({away}, {down, beside}));
}

line3df downAt(float x, float y) { return line3df(vector3df(x, y, 5000.f), vector3df(x, y, -100.f)); }

// A model's nodes are hit by their own boxes in their own space, below the
// root (which is not tested itself).
TEST(SelectionPicker, NodesAreHitByTheirLocalBoxes) {
    using quarn::scene::ISceneNode;
    ISceneNode* root = new quarn::scene::CEmptySceneNode(-1);
    const aabbox3df small(-50.f, -50.f, 0.f, 50.f, 50.f, 100.f);
    // Long along its own x, turned a quarter about z: long along world y.
    quarn::core::quaternion turn;
    turn.fromAngleAxis(1.5707963f, vector3df(0.f, 0.f, 1.f));
    CPickBoxNode* turned = new CPickBoxNode(aabbox3df(-300.f, -20.f, 0.f, 300.f, 20.f, 50.f), vector3df(), turn);
    root->addChild(turned);
    turned->drop();
    // Hidden, with a visible child far out.
    CPickBoxNode* hidden = CPickBoxNode::AddTo(root, small, vector3df(2000.f, 0.f, 0.f));
    hidden->setVisible(false);
    CPickBoxNode* belowHidden = CPickBoxNode::AddTo(hidden, small, vector3df(500.f, 0.f, 0.f));
    // The reserved node (wide) and its child.
    CPickBoxNode* reserved =
        CPickBoxNode::AddTo(root, aabbox3df(-400.f, -400.f, 0.f, 400.f, 400.f, 10.f), vector3df(-3000.f, 0.f, 0.f));
    CPickBoxNode* belowReserved = CPickBoxNode::AddTo(reserved, small, vector3df(300.f, 0.f, 0.f));
    // Flattened to nothing: no inverse.
    CPickBoxNode* flat = new CPickBoxNode(small, vector3df(0.f, -3000.f, 0.f), quarn::core::quaternion(),
                                          vector3df(0.f, 0.f, 0.f));
    root->addChild(flat);
    flat->drop();
    // The whole model stands 10000 units along x; the tap comes between
    // frames, so the pick brings the transformations up to date.
    root->setPosition(vector3df(10000.f, 0.f, 0.f));
    CSelectionPicker::RefreshTransforms(root);

    const struct {
        const char* what;
        float x, y;
        bool includeHidden;
        const ISceneNode* picked;
    } cases[] = {
        {"along the turned box's world extent", 10000.f, 250.f, false, turned},
        {"along its local extent, not turned", 10250.f, 0.f, false, nullptr},
        {"a hidden node", 12000.f, 0.f, false, nullptr},
        {"a hidden node's subtree", 12500.f, 0.f, false, nullptr},
        {"a hidden node, hidden ones included", 12000.f, 0.f, true, hidden},
        {"its subtree, hidden ones included", 12500.f, 0.f, true, belowHidden},
        {"the reserved node", 7000.f, 300.f, false, nullptr},
        {"the reserved node's child", 7300.f, 0.f, false, belowReserved},
        {"a node without inverse", 10000.f, -3000.f, false, nullptr},
    };
    for (const auto& c : cases) {
        float best = 1e30f;
        ISceneNode* picked = nullptr;
        CSelectionPicker::PickedNodeBB(root, downAt(c.x, c.y), best, picked, c.includeHidden, reserved);
        EXPECT_EQ(c.picked, picked) << c.what;
    }
    // Nearest wins: the turned box's far corner is nearer than a box
    // reaching lower under the same ray.
    CPickBoxNode::AddTo(root, aabbox3df(-50.f, 200.f, -900.f, 50.f, 300.f, 0.f));
    CSelectionPicker::RefreshTransforms(root);
    float best = 1e30f;
    ISceneNode* picked = nullptr;
    CSelectionPicker::PickedNodeBB(root, downAt(10000.f, 250.f), best, picked, false, nullptr);
    EXPECT_EQ(turned, picked);
    root->drop();
}

// The same ranking over models as over boxes: a unit's model in front of a
// building's wins unless the building's box is nearer.
TEST(SelectionPicker, ModelsRankAsBoxesDo) {
    const auto model = [](const aabbox3df& box) {
        quarn::scene::ISceneNode* root = new quarn::scene::CEmptySceneNode(-1);
        CPickBoxNode::AddTo(root, box);
        CSelectionPicker::RefreshTransforms(root);
        return root;
    };
    quarn::scene::ISceneNode* unit = model(aabbox3df(-50.f, -50.f, 0.f, 50.f, 50.f, 100.f));
    quarn::scene::ISceneNode* low = model(aabbox3df(-300.f, -300.f, 0.f, 300.f, 300.f, 50.f));
    quarn::scene::ISceneNode* tall = model(aabbox3df(-300.f, -300.f, 1500.f, 300.f, 300.f, 1600.f));
    // The candidates' own boxes lie elsewhere: the models decide.
    const aabbox3df elsewhere(9000.f, 9000.f, 0.f, 9100.f, 9100.f, 100.f);
    const auto candidate = [&](quarn::scene::ISceneNode* root, int priority) {
        CSelectionPicker::SCandidate c{ManagedPtr<Entity>(), priority, elsewhere};
        c.root = root;
        return c;
    };
    const int U = CSelectionPicker::PRIORITY_UNIT, B = CSelectionPicker::PRIORITY_BUILDING;
    EXPECT_EQ(0, CSelectionPicker::Pick({candidate(unit, U), candidate(low, B)}, {downAt(0.f, 0.f)}));
    EXPECT_EQ(1, CSelectionPicker::Pick({candidate(low, B), candidate(unit, U)}, {downAt(0.f, 0.f)}));
    EXPECT_EQ(1, CSelectionPicker::Pick({candidate(unit, U), candidate(tall, B)}, {downAt(0.f, 0.f)}));
    // Beside the unit's model, inside the building's.
    EXPECT_EQ(1, CSelectionPicker::Pick({candidate(unit, U), candidate(low, B)}, {downAt(200.f, 0.f)}));
    EXPECT_EQ(-1, CSelectionPicker::Pick({candidate(unit, U)}, {downAt(9050.f, 9050.f)}));
    unit->drop();
    low->drop();
    tall->drop();
}

TEST(SelectionPicker, MarkerSizeAndBlink) {
    const struct {
        float radius;
        int uv;
        float size;
    } sizes[] = {{120.f, 2, 120.f}, {30.f, 2, 100.f}, {125.f, 2, 125.f}, {130.f, 3, 130.f},
                 {450.f, 5, 450.f}, {5000.f, 8, 5000.f}};
    for (const auto& s : sizes) {
        int uv = 0;
        float size = 0.f;
        CSelectionPicker::MarkerSize(s.radius, uv, size);
        EXPECT_EQ(s.uv, uv) << s.radius;
        EXPECT_FLOAT_EQ(s.size, size) << s.radius;
    }
    EXPECT_EQ(255, CSelectionPicker::BlinkAlpha(0, 90));
    EXPECT_LT(CSelectionPicker::BlinkAlpha(187, 90), 3);
    EXPECT_GT(CSelectionPicker::BlinkAlpha(375, 90), 250);
    EXPECT_EQ(CSelectionPicker::BlinkAlpha(-187, 90), CSelectionPicker::BlinkAlpha(187, 90));
    EXPECT_EQ(90, CSelectionPicker::BlinkAlpha(1500, 90));
}

} // namespace
