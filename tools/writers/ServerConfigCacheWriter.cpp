/*
 * Turns a configuration into the text of the client's cache file, or reports the first rule it
 * breaks. The head fields are checked before the pairs, and the whole text is measured last. The
 * lines gather in a local string that reaches the caller only on success, so a refusal leaves the
 * output empty.
 */
#include "writers/ServerConfigCacheWriter.h"

namespace kvwriters {

namespace {

const char* const LINE_END = "\r\n";

bool isLeapYear(int yearsSince1900) {
    const int year = 1900 + yearsSince1900;
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// The last day depends on the year: 124 is 2024, a leap year, so days 0 to 365 pass, while 123
// stops at 364.
bool isDate(const SCacheDate& date) {
    return date.year >= 0 && date.year < 1000 && date.day >= 0 && date.day < (isLeapYear(date.year) ? 366 : 365);
}

// The keys of the head's lines, and the one the client never caches.
bool isReservedKey(const std::string& key) {
    return key == "GameVer" || key == "QTI" || key == "Date" || key == "configured";
}

} // namespace

SCacheDate cacheDateOf(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    SCacheDate date;
    // Both tm fields already count as SCacheDate does, from 1900 and from day 0, so no shift is
    // needed.
    date.year = local.tm_year;
    date.day = local.tm_yday;
    return date;
}

E_CONFIG_STATUS writeServerConfigCache(const SServerConfigCache& cache, std::string& out) {
    out.clear();
    if (cache.gameVersion.empty() || cache.gameVersion.size() > GAME_VERSION_LIMIT ||
        checkConfigPair("GameVer", cache.gameVersion) != ECS_OK)
        return ECS_BAD_GAME_VERSION;
    if (cache.qti <= 0)
        return ECS_BAD_GAME_ID;
    if (!isDate(cache.date))
        return ECS_BAD_DATE;
    std::string text = configLine("GameVer", cache.gameVersion, LINE_END) +
                       configLine("QTI", std::to_string(cache.qti), LINE_END) +
                       configLine("Date", std::to_string(cache.date.year) + "-" + std::to_string(cache.date.day), LINE_END);
    // The limit applies to the three head lines together, CR LFs included.
    if (text.size() > CACHE_LINE_LIMIT)
        return ECS_LINE_TOO_LONG;
    for (const auto& pair : cache.pairs) {
        const E_CONFIG_STATUS status = checkConfigPair(pair.first, pair.second);
        if (status != ECS_OK)
            return status;
        // A pair with a head key would put a second line of that key in the file.
        if (isReservedKey(pair.first))
            return ECS_RESERVED_KEY;
        if (pair.second.empty())
            return ECS_EMPTY_VALUE;
        const std::string line = configLine(pair.first, pair.second, LINE_END);
        if (line.size() > CACHE_LINE_LIMIT)
            return ECS_LINE_TOO_LONG;
        text += line;
    }
    if (text.size() > CONFIG_FILE_LIMIT)
        return ECS_FILE_TOO_LONG;
    out = text;
    return ECS_OK;
}

} // namespace kvwriters
