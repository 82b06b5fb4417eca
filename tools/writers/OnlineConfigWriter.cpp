/*
 * Turns an SOnlineConfig into "key: value" text, checking each part before its line is queued. The
 * fixed keys come first and the caller's further pairs after them, and the first broken rule ends
 * the work with its status. The text is joined only once the lines have passed, and out is
 * assigned last, so a failure leaves it empty.
 */
#include "writers/OnlineConfigWriter.h"

#include <set>

namespace kvwriters {

namespace {

const char* const QTI_KEY = "QTI";
const char* const LOBBY_KEY = "KestrelMPURL";
const char* const PARAM_COUNT_KEY = "GAME_PARAM_COUNT";
const char* const PARAM_TYPE_KEY = "GAME_PARAM_TYPE";
const std::string SOCKET_SCHEME = "socket://";

bool allDigits(const std::string& text) {
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// "socket://HOST:PORT": the lobby takes the third '/'-separated field, of
// at most 127 characters, and splits it at its ':' into a host and a
// decimal port.
bool isLobbyAddress(const std::string& address) {
    if (address.compare(0, SOCKET_SCHEME.size(), SOCKET_SCHEME) != 0)
        return false;
    const std::string hostAndPort = address.substr(SOCKET_SCHEME.size());
    const size_t colon = hostAndPort.find(':');
    // The limit covers host, colon and port together. The split is at the first ':', so a second
    // one falls into the port and fails the digit check.
    if (colon == std::string::npos || colon == 0 || hostAndPort.size() > LOBBY_PART_LIMIT)
        return false;
    const std::string host = hostAndPort.substr(0, colon);
    const std::string port = hostAndPort.substr(colon + 1);
    // Five digits at most keep std::stol within the range of long; the range check below then
    // refuses values such as 0 or 70000.
    if (host.find_first_of("/ \t") != std::string::npos || !allDigits(port) || port.size() > 5)
        return false;
    const long number = std::stol(port);
    return number >= 1 && number <= 65535;
}

} // namespace

E_CONFIG_STATUS writeOnlineConfig(const SOnlineConfig& config, std::string& out) {
    out.clear();
    std::vector<std::pair<std::string, std::string>> lines;
    if (config.qti < 0)
        return ECS_BAD_GAME_ID;
    if (config.qti > 0)
        lines.emplace_back(QTI_KEY, std::to_string(config.qti));
    if (!config.lobbyAddress.empty()) {
        if (!isLobbyAddress(config.lobbyAddress))
            return ECS_BAD_LOBBY_ADDRESS;
        lines.emplace_back(LOBBY_KEY, config.lobbyAddress);
    }
    if (!config.roomParameterTypes.empty()) {
        if (config.roomParameterTypes.size() > ROOM_PARAMETER_LIMIT)
            return ECS_TOO_MANY_ROOM_PARAMETERS;
        std::string types;
        for (int type : config.roomParameterTypes) {
            // Types 3, 0 and 255 become "3|0|255"; the empty string marks the first code, which
            // gets no '|' before it.
            if (type < 0 || type > 255)
                return ECS_BAD_ROOM_PARAMETER_TYPE;
            types += (types.empty() ? "" : "|") + std::to_string(type);
        }
        lines.emplace_back(PARAM_COUNT_KEY, std::to_string(config.roomParameterTypes.size()));
        lines.emplace_back(PARAM_TYPE_KEY, types);
    }
    // These keys are refused among the pairs even when their own line is not written, as "QTI" is
    // with qti 0.
    const std::set<std::string> named = {QTI_KEY, LOBBY_KEY, PARAM_COUNT_KEY, PARAM_TYPE_KEY};
    std::set<std::string> seen;
    for (const auto& pair : config.pairs) {
        // The form of a pair is checked before its key is compared, so a malformed reserved key
        // reports its form.
        const E_CONFIG_STATUS status = checkConfigPair(pair.first, pair.second);
        if (status != ECS_OK)
            return status;
        if (named.count(pair.first))
            return ECS_RESERVED_KEY;
        if (!seen.insert(pair.first).second)
            return ECS_DUPLICATE_KEY;
        lines.push_back(pair);
    }
    std::string text;
    for (const auto& line : lines)
        text += configLine(line.first, line.second, config.crLf ? "\r\n" : "\n");
    // The size includes the line ends, so crLf costs one more byte per line; exactly 65536 bytes
    // still pass.
    if (text.size() > CONFIG_FILE_LIMIT)
        return ECS_FILE_TOO_LONG;
    out = text;
    return ECS_OK;
}

} // namespace kvwriters
