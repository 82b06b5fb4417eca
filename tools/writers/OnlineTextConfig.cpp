/*
 * Holds the rules and the line format shared by writers of "key: value" configuration text. A
 * writer passes a pair through checkConfigPair and then has configLine join it, which checks
 * nothing itself. Statuses are plain enum values that configStatusName turns into messages by
 * table position.
 */
#include "writers/OnlineTextConfig.h"

namespace kvwriters {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool holdsLineBreakOrZero(const std::string& text) {
    // The explicit length 3 keeps the zero byte in the search set; built from the literal alone,
    // the string would end before it.
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

} // namespace

const char* configStatusName(E_CONFIG_STATUS status) {
    static const char* const NAMES[] = {
        "ok",                                                                      // ECS_OK
        "a key is empty",                                                          // ECS_EMPTY_KEY
        "a key is longer than 31 characters",                                      // ECS_KEY_TOO_LONG
        "a value is longer than 255 characters",                                   // ECS_VALUE_TOO_LONG
        "a key holds a ':', which would end it there",                             // ECS_COLON_IN_KEY
        "a key or value holds a line break or a zero byte",                        // ECS_LINE_BREAK_OR_ZERO
        "a key or value starts with a blank, which the reader drops",              // ECS_LEADING_BLANK
        "a key is given twice",                                                    // ECS_DUPLICATE_KEY
        "a key the file gives a line of its own (or never holds) is among the pairs", // ECS_RESERVED_KEY
        "a value is empty, which the cache's reader skips",                        // ECS_EMPTY_VALUE
        "the game id is not a positive number",                                    // ECS_BAD_GAME_ID
        "the lobby address is not socket://HOST:PORT",                             // ECS_BAD_LOBBY_ADDRESS
        "more than 10 room parameters",                                            // ECS_TOO_MANY_ROOM_PARAMETERS
        "a room parameter's type is not 0 to 255",                                 // ECS_BAD_ROOM_PARAMETER_TYPE
        "the game version is empty, longer than 49 characters or not one line",    // ECS_BAD_GAME_VERSION
        "the date is not years since 1900 and a day of that year",                 // ECS_BAD_DATE
        "a line is longer than the 254 characters of the client's line buffer",    // ECS_LINE_TOO_LONG
        "the file is longer than the 64 KiB the client reads",                     // ECS_FILE_TOO_LONG
    };
    // Only the number of names is checked here, so a new status needs its message at the same
    // position as in the enum.
    static_assert(sizeof(NAMES) / sizeof(NAMES[0]) == ECS_COUNT, "one name per configuration status");
    return status >= 0 && status < ECS_COUNT ? NAMES[status] : "unknown status";
}

// The order of the checks decides which status a pair with several faults gets: " a:b" reports the
// colon, not the leading blank. An empty value passes, and so does a ':' inside a value, since the
// reader splits at the first one.
E_CONFIG_STATUS checkConfigPair(const std::string& key, const std::string& value) {
    if (key.empty())
        return ECS_EMPTY_KEY;
    if (holdsLineBreakOrZero(key) || holdsLineBreakOrZero(value))
        return ECS_LINE_BREAK_OR_ZERO;
    if (key.find(':') != std::string::npos)
        return ECS_COLON_IN_KEY;
    // Only leading blanks are refused; those inside or at the end of a text pass.
    if (isBlank(key[0]) || (!value.empty() && isBlank(value[0])))
        return ECS_LEADING_BLANK;
    if (key.size() > CONFIG_KEY_LIMIT)
        return ECS_KEY_TOO_LONG;
    if (value.size() > CONFIG_VALUE_LIMIT)
        return ECS_VALUE_TOO_LONG;
    return ECS_OK;
}

// The blank after the colon is one the reader drops, which is why a value cannot start with a
// blank of its own. An empty value still gives a line that is not empty, so reading goes on past
// it.
std::string configLine(const std::string& key, const std::string& value, const char* lineEnd) {
    return key + ": " + value + lineEnd;
}

} // namespace kvwriters
