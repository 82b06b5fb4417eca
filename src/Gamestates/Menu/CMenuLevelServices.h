#pragma once

#include "Gamestates/Menu/CConnectionLostStack.h"

#include "Gameplay/Core/Level/ILevelServices.h"

class Game;
struct LevelInfo;

#include <cstdint>
#include <vector>

// What the menu background level asks of the program: the frame clock,
// the application's level catalogue, the match's string table and its
// computer players; the rest keeps the absent forms (no script, no sound of
// its own, no multiplayer). One for the program, outliving every menu level.
class CMenuLevelServices : public ILevelServices {
public:
    static CMenuLevelServices& Instance();

    float GetFrameTime() const override;
    const LevelInfo* GetLevelInfo(int levelId) const override;
    int GetLevelIdFromFilename(const std::string& fileName) const override;
    const void* GetStringTableData(unsigned int& size) const override;
    // The level's saves: the match writes the file; an in-game save (not a
    // checkpoint) goes to the front of the application's saved games.
    void SaveGame(const std::string& name, bool checkpoint) override;
    void AddToSavedGames(const std::string& fileName, int levelId) override;

    // Computer players of the match being played (Game::s_game), and the
    // empty ones a saved game's records are read into.
    IAIExecutor* CreateAIExecutor(int playerId, int race, int kind, int first, int second) override;
    IAIExecutor* CreateAIExecutorForLoad(int playerId) override;
    // Once a level has loaded: on a skirmish every seat but the device's own
    // player is a skirmish computer player of the match's difficulty (a
    // mission's script seats its own). The number seated.
    int SeatComputerPlayers(Game& game, const LevelInfo* level);

    void SetStringTable(std::vector<uint8_t> bytes) { m_strings = std::move(bytes); }
    // The application's stack, for the connection-lost screen of a match.
    IGameStateStack* GetStateStack() override { return &m_stack; }

private:
    std::vector<uint8_t> m_strings;
    CConnectionLostStack m_stack;
};
