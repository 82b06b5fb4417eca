#pragma once

#include "Gameplay/Core/Level/ILevelServices.h"

#include <cstdint>
#include <vector>

// What the menu background level asks of the program: the frame clock,
// the application's level catalogue and the match's string table; the
// rest keeps the absent forms (no script, no sound of its own, no
// multiplayer). One for the program, outliving every menu level.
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

    void SetStringTable(std::vector<uint8_t> bytes) { m_strings = std::move(bytes); }

private:
    std::vector<uint8_t> m_strings;
};
