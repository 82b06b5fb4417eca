#pragma once

#include <string>

// One entry of the level catalogue; its position is the level's id.
struct LevelInfo {
    int levelNumber = 0;
    std::string script;
    int environment = 0;
    int playerRace = 0;
    std::string environmentPackage;
    std::string package;
    std::string levelFile;
    std::string baseName;
    std::string menuBackground;
    std::string music;
    std::string name;
    int playerCount = 0;
    int minPlayerCount = 0;
    bool skirmishMap = false;
    bool multiplayerMap = false;
    bool campaignLevel = false;
    bool menuLevel = false;
    bool unlockedAtStart = false;
    std::string campaignName;
    std::string loadingText;
};
