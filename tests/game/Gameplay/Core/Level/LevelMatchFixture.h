#pragma once

#include "RecordingLevelServices.h"

#include "support/sim/SimStatics.h"

#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"

#include <gtest/gtest.h>

#include <string>

// A level on recording services with an initialised match of one player
// (id 1, race 1) as the main player. The catalogue holds one campaign
// level (id 0) unless a test changes it before start().
class LevelMatchFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ResetSimulationStatics());
        LevelInfo info;
        info.levelFile = "mission.lvc";
        info.baseName = "mission";
        info.package = "mission.gla";
        info.campaignLevel = true;
        services.levels.push_back(info);
    }
    void start() {
        level = CLevel::CreateLevel(&services);
        level->SetLevelFile("levels/mission.lvc", 0);
        game = Game::CreateGame(level);
        ASSERT_EQ(game, game->Init());
        game->AddPlayer(1, 1, 0);
        game->SetMainPlayerId(1, false);
        level->Init();
        services.log.Clear();
    }
    void TearDown() override {
        delete level;
        EXPECT_EQ(nullptr, CLevel::m_instance);
        EXPECT_EQ(nullptr, Game::s_game) << "the level deletes its match";
        Game::s_game = nullptr;
    }
    // Runs frames of the recording services' frame time; stops early once
    // one of them logs the event.
    int framesUntil(const std::string& event, int limit) {
        for (int frame = 1; frame <= limit; ++frame) {
            level->Update();
            if (services.log.IndexOf(event) >= 0)
                return frame;
        }
        return -1;
    }

    RecordingLevelServices services;
    CLevel* level = nullptr;
    Game* game = nullptr;
};
