// The minimap's picture and controls without a device: the world, pixel and
// tile mappings (a 4 x 3 map centred; the match's layout over a terrain),
// the fog masks filled into the CPU buffer in the upload's byte order,
// which entities get a dot in which colour, the ten-update slide and the
// multiplayer ping clock.
#include <gtest/gtest.h>

#include "Interface/Controls/CButtonMinimap.h"
#include "Interface/Controls/CMinimapImage.h"

#include "Gameplay/Core/Terrain/Grid/TierSystem.h"

#include <cstring>

namespace {

SMinimapLayout layout4x3() {
    SMinimapLayout layout;
    layout.x0 = 900;
    layout.y0 = 10;
    layout.width = 120;
    layout.height = 120;
    layout.umin = -4000.f;
    layout.umax = 0.f;
    layout.vmin = 0.f;
    layout.vmax = 3000.f;
    layout.mapWidth = layout.mapWidth2 = 4;
    layout.mapHeight = layout.mapHeight2 = 3;
    layout.shiftX = 2;
    layout.shiftY = 2;
    return layout;
}

TEST(MinimapLayoutTest, TheLongerSideFillsTheMinimapAndTheShorterIsCentred) {
    const SMinimapLayout layout = layout4x3();
    // The unused band of the shorter (three-tile) axis: 1 x 120 / 8 = 15 pixels.
    struct SCase {
        int tx, ty, px, py;
    } const cases[] = {
        {4, 4, 900 + 15, 10},
        {0, 4, 900 + 15, 10 + 120},
        {4, 1, 900 + 90 + 15, 10},
        {2, 2, 900 + 60 + 15, 10 + 60},
    };
    for (const SCase& c : cases) {
        const quarn::core::vector2di pixel = layout.TileToPixel(c.tx, c.ty);
        EXPECT_EQ(c.px, pixel.X) << c.tx << "," << c.ty;
        EXPECT_EQ(c.py, pixel.Y) << c.tx << "," << c.ty;
    }
    // A taller map centres along the other axis.
    SMinimapLayout tall = layout;
    tall.mapWidth = tall.mapWidth2 = 3;
    tall.mapHeight = tall.mapHeight2 = 4;
    EXPECT_EQ(900 + 120, tall.TileToPixel(0, 0).X);
    EXPECT_EQ(10 + 15 + 90, tall.TileToPixel(1, 0).Y);
}

TEST(MinimapLayoutTest, WorldAndPixelMapOntoEachOther) {
    const SMinimapLayout layout = layout4x3();
    // World x runs up the minimap, world y to the left.
    EXPECT_EQ(quarn::core::vector2di(900, 10 + 120), layout.WorldToPixel(0.f, 4000.f));
    EXPECT_EQ(quarn::core::vector2di(900 + 120, 10), layout.WorldToPixel(3000.f, 0.f));
    EXPECT_EQ(quarn::core::vector2di(900 + 60, 10 + 60), layout.WorldToPixel(1500.f, 2000.f));
    for (int px : {900, 930, 1019})
        for (int py : {10, 71, 129}) {
            const quarn::core::vector2df world = layout.PixelToWorld(px, py);
            const quarn::core::vector2di back = layout.WorldToPixel(world.X, world.Y);
            EXPECT_NEAR(px, back.X, 1) << px << "," << py;
            EXPECT_NEAR(py, back.Y, 1) << px << "," << py;
        }
}

// The match's layout over a terrain: a tile lands where its world corner
// does, so the dots and the camera outline agree with the touches.
TEST(MinimapLayoutTest, TheMatchsLayoutPutsTilesWhereTheirWorldPointsAre) {
    // 32 x 32 tiles of 100 world units from (-1600, -1200).
    const float bounds[6] = {-1600.f, -1200.f, 0.f, 1600.f, 2000.f, 500.f};
    const SMinimapLayout layout = CButtonMinimap::LayoutFor(bounds, 32, 32, 1024, 600);
    struct {
        int tx, ty;
    } const tiles[] = {{0, 0}, {31, 31}, {16, 8}, {5, 27}};
    for (const auto& t : tiles) {
        SCOPED_TRACE(testing::Message() << t.tx << "," << t.ty);
        const quarn::core::vector2di tile = layout.TileToPixel(t.tx, t.ty);
        const quarn::core::vector2di world =
            layout.WorldToPixel(bounds[0] + 100.f * float(t.tx), bounds[1] + 100.f * float(t.ty));
        EXPECT_NEAR(tile.X, world.X, 1);
        EXPECT_NEAR(tile.Y, world.Y, 1);
        EXPECT_GE(tile.X, layout.x0);
        EXPECT_LE(tile.X, layout.x0 + layout.width);
        EXPECT_GE(tile.Y, layout.y0);
        EXPECT_LE(tile.Y, layout.y0 + layout.height);
    }
}

TEST(MinimapImageTest, FogMasksFillTheirBlocksInTheUploadByteOrder) {
    CMinimapImage image;
    image.Resize(256, 256);
    image.SetVisibilityAlpha(1, 190);
    // The bytes of a pixel are red, green, blue, alpha in memory.
    const uint32_t enemy = CMinimapImage::PackColor(CMinimapImage::colorEnemy);
    uint8_t bytes[4];
    std::memcpy(bytes, &enemy, 4);
    EXPECT_EQ(255, bytes[0]);
    EXPECT_EQ(0, bytes[2]);
    EXPECT_EQ(255, bytes[3]);

    TierSystem unexplored;
    // Cells of the first 64-block fully set, and one more cell alone.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            unexplored.SetFull(x, y);
    unexplored.SetFull(200, 100);
    image.FillFog(unexplored, 1);
    const uint32_t dark = CMinimapImage::PackColor(image.FogColor(1));
    EXPECT_EQ(190u, dark >> 24);
    // Column c, row r of the grid: pixel (W - r - 1, H - c - 1).
    EXPECT_EQ(dark, image.PixelAt(255, 255));
    EXPECT_EQ(dark, image.PixelAt(192, 192));
    EXPECT_EQ(0u, image.PixelAt(191, 192));
    // A lone pixel does not fill its 4-pixel cell in the unexplored set.
    EXPECT_EQ(0u, image.PixelAt(255 - 100, 255 - 200));

    TierSystem fogged;
    fogged.SetFull(200, 100);
    image.Clear();
    image.FillFog(fogged, 0);
    const uint32_t dim = CMinimapImage::PackColor(image.FogColor(0));
    EXPECT_EQ(100u, dim >> 24);
    // Explored but unseen: the whole 4-pixel cell around the lone pixel.
    for (int dy = 0; dy < 4; ++dy)
        for (int dx = 0; dx < 4; ++dx)
            EXPECT_EQ(dim, image.PixelAt(252 - 100 + dx, 252 - 200 + dy)) << dx << "," << dy;
    EXPECT_EQ(0u, image.PixelAt(251 - 100, 252 - 200));

    // A smaller minimap clips the blocks.
    image.Resize(100, 80);
    image.FillFog(unexplored, 1);
    EXPECT_EQ(dark, image.PixelAt(99, 79));
    EXPECT_EQ(dark, image.PixelAt(36, 16));
    EXPECT_EQ(0u, image.PixelAt(35, 16));

    image.Dot(1, 1, 3, CMinimapImage::colorResource);
    EXPECT_EQ(CMinimapImage::PackColor(CMinimapImage::colorResource), image.PixelAt(0, 0));
    EXPECT_EQ(CMinimapImage::PackColor(CMinimapImage::colorResource), image.PixelAt(3, 3));
    EXPECT_EQ(0u, image.PixelAt(4, 4));
}

TEST(MinimapImageTest, WhoGetsADotAndInWhichColour) {
    typedef SMinimapEntity E;
    struct SCase {
        const char* what;
        E entity;
        bool shown;
        SMinimapColor color;
    };
    const auto unit = [](E::E_OWNER owner, bool visible, bool stealth, bool allies, bool frozen) {
        E e;
        e.owner = owner;
        e.visible = visible;
        e.stealth = stealth;
        e.ownerAlliesLocal = allies;
        e.frozen = frozen;
        return e;
    };
    E resource;
    resource.kind = E::KIND_RESOURCE;
    E objective = unit(E::OWNER_ENEMY, true, false, false, false);
    objective.kind = E::KIND_OBJECTIVE;
    E outside = unit(E::OWNER_LOCAL, true, false, true, false);
    outside.inPlayableArea = false;
    const SCase cases[] = {
        {"a resource in the fog", resource, true, CMinimapImage::colorResource},
        {"an objective", objective, false, {}},
        {"own unit", unit(E::OWNER_LOCAL, true, false, true, false), true, CMinimapImage::colorFriend},
        {"enemy in sight", unit(E::OWNER_ENEMY, true, false, false, false), true, CMinimapImage::colorEnemy},
        {"stealthed enemy in sight", unit(E::OWNER_ENEMY, true, true, false, false), false, {}},
        {"stealthed ally", unit(E::OWNER_ALLY, true, true, true, false), true, CMinimapImage::colorAlly},
        {"enemy in the fog", unit(E::OWNER_ENEMY, false, false, false, false), false, {}},
        {"remembered enemy", unit(E::OWNER_ENEMY, false, false, false, true), true, CMinimapImage::colorEnemy},
        {"neutral in sight", unit(E::OWNER_NEUTRAL, true, false, false, false), true, CMinimapImage::colorNeutral},
        {"own unit outside the playable area", outside, false, {}},
    };
    for (const SCase& c : cases) {
        SMinimapColor color{1, 2, 3, 4};
        EXPECT_EQ(c.shown, CMinimapImage::DotColorOf(c.entity, color)) << c.what;
        if (c.shown) {
            EXPECT_EQ(CMinimapImage::PackColor(c.color), CMinimapImage::PackColor(color)) << c.what;
        }
    }
    EXPECT_EQ(2, CMinimapImage::DotHalfSize(100.f, 1.25f, true));
    EXPECT_EQ(1, CMinimapImage::DotHalfSize(100.f, 0.625f, false));
    EXPECT_EQ(3, CMinimapImage::DotHalfSize(160.f, 1.25f, true));
}

TEST(MinimapControlsTest, ASlideTakesTenUpdatesWithTheToggleDisabled) {
    CMinimapSlide slide;
    slide.Toggle();
    EXPECT_TRUE(slide.IsHidden());
    for (int i = 0; i < 9; ++i) {
        slide.Update();
        EXPECT_FALSE(slide.IsToggleEnabled()) << i;
        EXPECT_GT(slide.Slide(), 0.f) << i;
    }
    // A press while the slide runs does nothing.
    slide.Toggle();
    EXPECT_TRUE(slide.IsHidden());
    slide.Update();
    EXPECT_EQ(0.f, slide.Slide());
    EXPECT_TRUE(slide.IsOut());
    EXPECT_TRUE(slide.IsToggleEnabled());
    slide.Toggle();
    for (int i = 0; i < 10; ++i)
        slide.Update();
    EXPECT_EQ(1.f, slide.Slide());
    EXPECT_EQ(0.f, slide.Speed());
    EXPECT_FALSE(slide.IsHidden());
}

TEST(MinimapControlsTest, AStillHoldPingsAfterMoreThanASecondInGamesOfMoreThanTwoPlayers) {
    EXPECT_FALSE(CMinimapPingClock::PingsAllowed(true, 2));
    EXPECT_TRUE(CMinimapPingClock::PingsAllowed(true, 3));
    EXPECT_FALSE(CMinimapPingClock::PingsAllowed(false, 4));

    CMinimapPingClock clock;
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(clock.Update(true, true, 0, 0, 100)) << i;
    EXPECT_EQ(1000, clock.HoldTime());
    EXPECT_TRUE(clock.Update(true, true, 15, -15, 1));
    EXPECT_EQ(0, clock.HoldTime());
    // A drift of 16 pixels restarts the clock.
    EXPECT_FALSE(clock.Update(true, true, 0, 0, 900));
    EXPECT_FALSE(clock.Update(true, true, 16, 0, 200));
    EXPECT_EQ(0, clock.HoldTime());
    // Two players: never.
    CMinimapPingClock two;
    for (int i = 0; i < 30; ++i)
        EXPECT_FALSE(two.Update(CMinimapPingClock::PingsAllowed(true, 2), true, 0, 0, 100));
}

} // namespace
