#pragma once

#include "writers/OnlineTextConfig.h"

#include <string>
#include <utility>
#include <vector>

namespace kvwriters {

// The online configuration "oconf.bar", shipped in the data folder: text
// lines "key: value" (OnlineTextConfig.h), no empty line, since reading
// stops at the first. Its keys, written in this order: "QTI", the service's
// game id in decimal; "KestrelMPURL", the lobby's address
// "socket://HOST:PORT"; "GAME_PARAM_COUNT", the number of room parameters
// (at most 10), and after it "GAME_PARAM_TYPE", their type codes joined by
// '|', which the reader only takes for parameters the count already gave.
struct SOnlineConfig {
    int qti = 7;                         // the test service's game id; 0 writes no line
    std::string lobbyAddress;            // empty writes no line
    std::vector<int> roomParameterTypes; // empty writes neither room line
    // Further lines, in this order, after the ones above.
    std::vector<std::pair<std::string, std::string>> pairs;
    bool crLf = false; // lines end in CR LF (the reader takes both)
};

constexpr const char* ONLINE_CONFIG_FILE = "oconf.bar";
constexpr size_t ROOM_PARAMETER_LIMIT = 10;
constexpr size_t LOBBY_PART_LIMIT = 127; // "HOST:PORT"

// The file's text in out, or the first thing it cannot hold (out empty).
E_CONFIG_STATUS writeOnlineConfig(const SOnlineConfig& config, std::string& out);

} // namespace kvwriters
