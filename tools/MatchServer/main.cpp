// Hosts one online match on 127.0.0.1 for the lobby test server: prints
// "match-server port <n>" once its socket is open, then takes the room's
// players in, sends the patch files, starts the match and keeps its turns.
// It stops by itself when the match is over (every player left), when the
// players do not all come or load in time, when its lifetime runs out and
// when its standard input ends. Its log goes to standard error.
#include "matchhost/CLoopbackSockets.h"
#include "matchhost/CMatchServer.h"

#include "Multiplayer/CMonotonicClock.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

const char* const USAGE =
    "usage: tool_MatchServer [options]\n"
    "  --port N          the port on 127.0.0.1 (0: the system picks one, the default)\n"
    "  --players N       players of the match, 1 to 4 (2)\n"
    "  --player NAME     a player's device name; when given, only these may join (repeatable)\n"
    "  --level N         the level id the start-loading message names (0)\n"
    "  --game-type N     the game type of the advertised details (4)\n"
    "  --seed N          the match's random seed (1)\n"
    "  --patch-db FILE   the game database patch sent to every player (none)\n"
    "  --patch-strings FILE  the string table patch (none)\n"
    "  --lifetime S      stop after this many seconds whatever happens (3600)\n";

constexpr int FRAME_MS = 16;

bool readFile(const char* path, std::vector<quarn::u8>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return bytes.size() <= static_cast<size_t>(mpmsg::PATCH_MAX_SIZE);
}

bool number(const char* text, long low, long high, long& out) {
    char* end = nullptr;
    out = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && out >= low && out <= high;
}

// False at the end of standard input (or when it broke).
bool inputOpen(int waitMs) {
    pollfd watched = {STDIN_FILENO, POLLIN, 0};
    if (poll(&watched, 1, waitMs) <= 0)
        return true;
    if (watched.revents & POLLNVAL)
        return true;
    char scratch[256];
    return read(STDIN_FILENO, scratch, sizeof scratch) > 0;
}

} // namespace

int main(int argc, char** argv) {
    CMatchServer::SSettings settings;
    long lifetime = 3600;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        long n = 0;
        bool ok = value != nullptr;
        if (option == "--port" && ok && (ok = number(value, 0, 65535, n)))
            settings.port = static_cast<quarn::u16>(n);
        else if (option == "--players" && ok && (ok = number(value, 1, 4, n)))
            settings.players = static_cast<int>(n);
        else if (option == "--player" && ok)
            settings.names.push_back(std::string(value).substr(0, SDeviceDetails::NAME_SIZE));
        else if (option == "--level" && ok && (ok = number(value, 0, 255, n)))
            settings.level = static_cast<quarn::u8>(n);
        else if (option == "--game-type" && ok && (ok = number(value, 0, 255, n)))
            settings.gameType = static_cast<quarn::u8>(n);
        else if (option == "--seed" && ok && (ok = number(value, -2147483647L - 1, 2147483647L, n)))
            settings.seed = static_cast<quarn::s32>(n);
        else if (option == "--patch-db" && ok && (ok = readFile(value, settings.patches[MpManager::PATCH_GAME_DATABASE])))
            ;
        else if (option == "--patch-strings" && ok &&
                 (ok = readFile(value, settings.patches[MpManager::PATCH_STRING_TABLE])))
            ;
        else if (option == "--lifetime" && ok && (ok = number(value, 1, 86400, n)))
            lifetime = n;
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "tool_MatchServer: bad option %s%s%s\n%s", option.c_str(), value ? " " : "",
                         value ? value : "", USAGE);
            return 2;
        }
        ++i;
    }

    // Standard output carries the port line alone; the log goes to standard error.
    FILE* portLine = fdopen(dup(STDOUT_FILENO), "w");
    if (!portLine || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::fprintf(stderr, "tool_MatchServer: standard output cannot be set up\n");
        return 1;
    }

    CMonotonicClock clock;
    CLoopbackSockets sockets;
    CMatchServer server(clock, &sockets, settings);
    if (!server.Start())
        return 1;
    std::fprintf(portLine, "match-server port %u\n", static_cast<unsigned>(server.GetPort()));
    std::fclose(portLine);

    const quarn::u32 started = clock.nowMs();
    while (inputOpen(FRAME_MS)) {
        server.Update();
        if (server.GetPhase() == CMatchServer::PHASE_OVER)
            return 0;
        if (server.GetPhase() == CMatchServer::PHASE_FAILED)
            return 1;
        if (clock.nowMs() - started > static_cast<quarn::u32>(lifetime) * 1000u) {
            std::fprintf(stderr, "tool_MatchServer: lifetime of %ld s over\n", lifetime);
            return 0;
        }
    }
    return 0;
}
