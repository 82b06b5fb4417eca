#pragma once

#include <string>

namespace kvwriters {

// The "key: value" text lines of the online client's configuration files,
// "oconf.bar" (data folder) and its cache "serverConfig.sav" (save folder).
// The client reads a line up to LF (a CR before it dropped), stops at the
// first empty line, takes the key before the first ':' and the value after
// it, drops the blanks that lead either, and keeps keys of up to 31 and
// values of up to 255 characters. A pair is written only when it reads
// back as it was meant: what the reader would cut, split or drop is
// refused by name instead.
enum E_CONFIG_STATUS {
    ECS_OK = 0,
    ECS_EMPTY_KEY,
    ECS_KEY_TOO_LONG,
    ECS_VALUE_TOO_LONG,
    ECS_COLON_IN_KEY,
    ECS_LINE_BREAK_OR_ZERO,
    ECS_LEADING_BLANK,
    ECS_DUPLICATE_KEY,
    ECS_RESERVED_KEY,
    ECS_EMPTY_VALUE,
    ECS_BAD_GAME_ID,
    ECS_BAD_LOBBY_ADDRESS,
    ECS_TOO_MANY_ROOM_PARAMETERS,
    ECS_BAD_ROOM_PARAMETER_TYPE,
    ECS_BAD_GAME_VERSION,
    ECS_BAD_DATE,
    ECS_LINE_TOO_LONG,
    ECS_FILE_TOO_LONG,
    ECS_COUNT
};
const char* configStatusName(E_CONFIG_STATUS status);

constexpr size_t CONFIG_KEY_LIMIT = 31;
constexpr size_t CONFIG_VALUE_LIMIT = 255;
constexpr size_t CONFIG_FILE_LIMIT = 64 * 1024;

// The first rule the pair breaks, or ECS_OK.
E_CONFIG_STATUS checkConfigPair(const std::string& key, const std::string& value);
// "key: value" and the line end.
std::string configLine(const std::string& key, const std::string& value, const char* lineEnd);

} // namespace kvwriters
