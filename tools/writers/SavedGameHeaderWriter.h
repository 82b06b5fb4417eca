#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvwriters {

// The header of a saved game, laid out as the save stream stores it: little
// endian, each scalar aligned to its size from the start of the file,
// strings as a one- or two-byte length, the text and a zero. Fields start at
// the values a current build writes; tests change one to make a file that a
// reader must refuse.
struct SSavedGameHeader {
    std::string title = "KRRTS Save";
    uint32_t version = 0x00400017;
    std::string levelFile;
    uint32_t guards[4] = {11052, 2112, 432, 68};
    uint32_t actionCount = 41;
    std::vector<uint32_t> actionSizes = {0,  68, 28, 28, 24, 28, 36, 40, 36, 36, 40, 36, 48, 24,
                                         36, 64, 56, 64, 24, 36, 36, 28, 72, 28, 32, 24, 72, 68,
                                         40, 24, 32, 36, 40, 28, 28, 36, 28, 36, 36, 28, 36};
    struct SPlayer {
        uint8_t id, race, colour, team;
    };
    int32_t localPlayer = 0;
    int32_t computerPlayer = -1;
    std::vector<SPlayer> players = {{0, 0, 0, 0}, {1, 1, 1, 1}};
    // Written as the player count when set; otherwise players.size().
    int64_t playerCountOverride = -1;
};

// The header's bytes; body bytes may follow it in the file.
std::vector<unsigned char> writeSavedGameHeader(const SSavedGameHeader& header);

} // namespace kvwriters
