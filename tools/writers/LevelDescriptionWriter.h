#pragma once

#include <string>
#include <vector>

namespace kvwriters {

// A level description (N ".info"), big-endian: an unused int, the base
// record (its object id is the level number), then the level-info record.
struct SLevelDescription {
    int levelNumber = 1;
    std::string script;
    int environment = 1;
    std::string customEnvironment;
    std::string music;
    int playerCount = 2;
    int minPlayerCount = 0;
    bool skirmish = false, multiplayer = false, campaign = false, menu = false, unlocked = false;
    int playerRace = 1;
    std::string campaignKey;
};

std::vector<unsigned char> WriteLevelDescription(const SLevelDescription& d);

} // namespace kvwriters
