#include "Interface/Selection/CSelectionPicker.h"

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
