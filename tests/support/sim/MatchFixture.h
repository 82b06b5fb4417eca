#pragma once

#include "support/sim/RecordingMatchHost.h"
#include "support/sim/SimStatics.h"

#include "Gameplay/Core/Match/Game.h"

#include <gtest/gtest.h>

// A test with a fresh initialised match on a recording host: statics reset
// before, the match deleted and Game::s_game cleared after.
class MatchFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ResetSimulationStatics()) << "a match outlived the previous test";
        quarn::os::Timer::TickCount = 4242;
        host.loading.localColour = 5;
        host.loading.aiColour = 6;
        game = Game::CreateGame(&host);
        ASSERT_EQ(game, game->Init());
    }
    void TearDown() override {
        delete game;
        Game::s_game = nullptr;
    }

    RecordingMatchHost host;
    Game* game = nullptr;
};
