#pragma once

#include "quarn/core/quarnTypes.h"

#include <functional>
#include <string>
#include <vector>

class RTSStream;

// The header at the start of every saved game (saves, checkpoints, the
// interruption state): the level it was made on, the format's layout guards
// and the players. Reading it is how a saved game is judged loadable before
// anything of the match is built, so the list of saved games and the loading
// state ask the same question of the same bytes.
class CSavedGameHeader {
public:
    // The codes of a refusal; the order of the checks is the order of the
    // fields, so a file wrong in two places gets the first one's code.
    enum E_RESULT {
        ER_OK = 0,
        ER_VERSION = 1,
        ER_UNKNOWN_LEVEL = 2,
        ER_ACTION_SIZES = 3,
        ER_MATCH_GUARD = 4,
        ER_LEVEL_GUARD = 5,
        ER_ENTITY_GUARD = 6,
        ER_ACTION_COUNT = 7,
        ER_COMPUTER_PLAYER_GUARD = 8,
        ER_BAD_NAME = 11,
        ER_PLAYER_COUNT = 12, // more players than a match holds
        ER_TRUNCATED = 13,    // the file ends inside the header, or its body is damaged
        ER_UNREADABLE = 24
    };
    static const quarn::u32 VERSION = 0x00400017;
    static const quarn::u32 ACTION_COUNT = 41;
    static const quarn::u32 MAX_PLAYERS = 8;

    struct SPlayer {
        quarn::u8 id, race, colour, team;
    };

    // The level's catalogue id from its level file name, -1 for none.
    typedef std::function<int(const std::string& levelFile)> LevelLookup;

    // Reads the header at the stream's start and checks its layout guards
    // and action size table. The fields read so far stay filled whatever
    // the result; levelId is -1 until the level is known.
    E_RESULT Read(RTSStream& stream, const LevelLookup& levelOf);

    // Opens NAME of the save folder and reads its header: ER_UNREADABLE when
    // the file cannot be opened. The name must already be known to stay in
    // the folder (Application::GetSavePath).
    E_RESULT ReadFile(const std::string& name, const LevelLookup& levelOf);

    // Writes a header naming the level file, the players and the two player
    // ids, with the format's guards and action size table (the literal
    // values of the format, whatever this build's classes weigh).
    static void Write(RTSStream& stream, const std::string& levelFile, quarn::s32 localPlayerId,
                      quarn::s32 computerPlayerId, const std::vector<SPlayer>& players);

    // A fixed text for a result, for log lines.
    static const char* Describe(E_RESULT result);

    std::string m_levelFile;
    int m_levelId = -1;
    quarn::s32 m_localPlayerId = -1;
    quarn::s32 m_computerPlayerId = -1;
    std::vector<SPlayer> m_players;

private:
    // Values of the format, fixed for every build: they stood for the sizes
    // of the 32-bit build's objects, so they are literals, not sizeof.
    static const quarn::u32 s_guards[4];
    static const quarn::u32 s_actionSizes[ACTION_COUNT];
};
