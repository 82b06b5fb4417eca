#pragma once

#include "Gameplay/Core/Components/CGameObjectManager.h"
#include "Gameplay/Core/Level/CLevelLoader.h"
#include "support/GameDbSample.h"
#include "support/sim/MatchFixture.h"

#include <memory>
#include <vector>

// A match with the sample database's string table and two players (races
// 1 and 2), an object library and a loader over them.
class LevelFixture : public MatchFixture {
protected:
    void SetUp() override {
        MatchFixture::SetUp();
        static const kvtest::GameDbSample s_sample = kvtest::BuildGameDbSample(24);
        sample = &s_sample;
        host.stringTable = sample->strings;
        addPlayers();
    }

    void useLibrary(const std::vector<unsigned char>& file) { ASSERT_TRUE(library.Load(file.data(), file.size())); }

    // Starts loading the level file with the given database bytes (the
    // sample's when null); returns InitLoading's total. A level loads into a
    // match of its own, as in the game: a second start makes a fresh match
    // with the same two players.
    int start(const std::vector<unsigned char>& level, const std::vector<uint8_t>* database = nullptr,
              bool skipEntities = false, CLevelLoader::SOptions options = {}) {
        if (loader)
            renewMatch();
        m_level = level;
        const std::vector<uint8_t>& db = database ? *database : sample->database;
        loader.reset(new CLevelLoader(*game, library, options));
        return loader->InitLoading("levels/sample.lvc", m_level.data(), m_level.size(), db.data(), db.size(),
                                   skipEntities);
    }
    // Runs LoadStep until it answers 0; the number of calls.
    int runSteps(int total, float* progress = nullptr) {
        float step = 1.f;
        int calls = 1;
        while (loader->LoadStep(step, total) != 0 && calls < 100000)
            ++calls;
        if (progress)
            *progress = step;
        loader->FinishLoading();
        return calls;
    }

    const kvtest::GameDbSample* sample = nullptr;
    CGameObjectManager library;
    std::unique_ptr<CLevelLoader> loader;

private:
    void addPlayers() {
        game->AddPlayer(1, 1, 0);
        game->AddPlayer(2, 2, 1);
    }
    void renewMatch() {
        loader.reset();
        delete game;
        Game::s_game = nullptr;
        ResetSimulationStatics();
        game = Game::CreateGame(&host);
        ASSERT_EQ(game, game->Init());
        addPlayers();
    }

    std::vector<unsigned char> m_level;
};
