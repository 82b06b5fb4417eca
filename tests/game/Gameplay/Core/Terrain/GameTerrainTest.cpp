#include "support/sim/MatchFixture.h"

#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class GameTerrainTest : public MatchFixture {};

// The match builds the grid the level describes, refuses one the path
// finder cannot search (keeping no terrain), and frees it when cleaned.
TEST_F(GameTerrainTest, InitTerrainBuildsRefusesAndCleans) {
    std::vector<int> flags(256 * 128, 0);
    std::vector<float> heights(257 * 129, 0.0f);
    float bounds[6] = {-6400, -6400, 0, 6400, 6400, 0};
    EXPECT_EQ(-1, game->InitTerrain(256, 128, flags.data(), heights.data(), bounds));
    EXPECT_EQ(nullptr, game->m_terrain);
    ASSERT_EQ(0, game->InitTerrain(64, 64, flags.data(), heights.data(), bounds));
    ASSERT_NE(nullptr, game->m_terrain);
    EXPECT_EQ(64, game->m_terrain->GetWidth());
    game->Clean();
    EXPECT_EQ(nullptr, game->m_terrain);
}

} // namespace
