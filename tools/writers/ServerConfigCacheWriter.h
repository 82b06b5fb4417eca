#pragma once

#include "writers/OnlineTextConfig.h"

#include <ctime>
#include <map>
#include <string>

namespace kvwriters {

// The cache of the service's configuration, "serverConfig.sav" in the save
// folder: "key: value" lines (OnlineTextConfig.h) ending in CR LF. First
// "GameVer" with the game version, "QTI" with the game id and "Date" with
// the day it was written as "YEARS-DAY" (years since 1900, day of the year
// from 0), then one line a configuration pair in the bytes' order of the
// keys. The client writes every line through a 255-byte buffer: the first
// three together and each pair's line with its CR LF hold at most 254
// characters. It never caches "configured" or an empty value.
struct SCacheDate {
    int year = 0; // years since 1900
    int day = 0;  // day of the year, 0 for the first of January
};

struct SServerConfigCache {
    std::string gameVersion = "1.0";
    int qti = 7;
    SCacheDate date;
    std::map<std::string, std::string> pairs; // "KestrelURL", "type", "KSPHPVerNo", ...
};

constexpr const char* SERVER_CONFIG_CACHE_FILE = "serverConfig.sav";
constexpr size_t GAME_VERSION_LIMIT = 49;
constexpr size_t CACHE_LINE_LIMIT = 254;

// The local date of a moment, as the client dates its cache.
SCacheDate cacheDateOf(std::time_t when);

// The file's text in out, or the first thing it cannot hold (out empty).
E_CONFIG_STATUS writeServerConfigCache(const SServerConfigCache& cache, std::string& out);

} // namespace kvwriters
