#pragma once

#include "RecordingLevelServices.h"

#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/CGameObjectManager.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "support/GameDbSample.h"
#include "support/sim/MatchFixture.h"
#include "support/sim/RecordingSceneNode.h"

#include <memory>
#include <vector>

// A match with the sample database's string table and two players (races
// 1 and 2), and a level on recording services that loads into it with the
// object library the test gives. The match keeps the recording host, so
// that the commands the load issues are seen; the level deletes the match.
class LevelFixture : public MatchFixture {
protected:
    void SetUp() override {
        MatchFixture::SetUp();
        static const kvtest::GameDbSample s_sample = kvtest::BuildGameDbSample(24);
        sample = &s_sample;
        host.stringTable = sample->strings;
        addPlayers();
    }

    void TearDown() override {
        if (level) {
            delete level;
            level = nullptr;
            game = nullptr;
        }
        CGameObject::SetHost(nullptr);
        MatchFixture::TearDown();
    }

    void useLibrary(const std::vector<unsigned char>& file) {
        m_library = file;
        CGameObjectManager check;
        ASSERT_TRUE(check.Load(file.data(), file.size()));
    }

    // Starts loading the level file with the given database bytes (the
    // sample's when null); returns InitLoading's total. A level loads into a
    // match of its own, as in the game: a second start makes a fresh match
    // with the same two players.
    int start(const std::vector<unsigned char>& file, const std::vector<uint8_t>* database = nullptr,
              bool skipEntities = false, CLevelLoader::SOptions options = {}) {
        if (level)
            renewMatch();
        level = CLevel::CreateLevel(&services);
        if (!m_library.empty()) {
            EXPECT_TRUE(level->GetObjectManager().Load(m_library.data(), m_library.size()));
        }
        m_level = file;
        const std::vector<uint8_t>& db = database ? *database : sample->database;
        return level->InitLoading("levels/sample.lvc", m_level.data(), m_level.size(), db.data(), db.size(),
                                  skipEntities, options);
    }
    // Runs LoadStep until it answers 0; the number of calls.
    int runSteps(int total, float* progress = nullptr) {
        float step = 1.f;
        int calls = 1;
        while (level->LoadStep(step, total) != 0 && calls < 100000)
            ++calls;
        if (progress)
            *progress = step;
        level->FinishLoading();
        return calls;
    }

    const kvtest::GameDbSample* sample = nullptr;
    RecordingLevelServices services;
    // For tests that build objects as the presented game does (set it as
    // the game objects' host); it outlives the level.
    RecordingGameObjectHost objectHost;
    CLevel* level = nullptr;

private:
    void addPlayers() {
        game->AddPlayer(1, 1, 0);
        game->AddPlayer(2, 2, 1);
    }
    void renewMatch() {
        // The level takes its match with it.
        delete level;
        level = nullptr;
        Game::s_game = nullptr;
        ResetSimulationStatics();
        game = Game::CreateGame(&host);
        ASSERT_EQ(game, game->Init());
        addPlayers();
    }

    std::vector<unsigned char> m_level;
    std::vector<unsigned char> m_library;
};
