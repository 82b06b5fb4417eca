/*
 * Reads and writes the block of fields that opens a saved game, and turns a refusal into text for
 * logs. ReadFile opens the file and hands the stream to Read, which takes the fields in order and
 * stops at the first check that fails. Write emits the same fields in the same order from the same
 * two tables, so a change to one side has to be made in the other.
 */
#include "Application/Data/CSavedGameHeader.h"

#include "Application/Data/RTSStream.h"

// The sizes of the match, the level, an entity and a computer player in the
// build that defined the format; a file from a build of another layout has
// other values and is refused before its body is read.
const quarn::u32 CSavedGameHeader::s_guards[4] = {11052, 2112, 432, 68};
// The same build's size of each of the 41 action kinds.
const quarn::u32 CSavedGameHeader::s_actionSizes[ACTION_COUNT] = {
    0,  68, 28, 28, 24, 28, 36, 40, 36, 36, 40, 36, 48, 24, 36, 64, 56, 64, 24, 36, 36,
    28, 72, 28, 32, 24, 72, 68, 40, 24, 32, 36, 40, 28, 28, 36, 28, 36, 36, 28, 36};

CSavedGameHeader::E_RESULT CSavedGameHeader::Read(RTSStream& stream, const LevelLookup& levelOf) {
    m_levelFile.clear();
    m_levelId = -1;
    m_players.clear();

    std::string title;
    quarn::u32 version = 0;
    stream >> title;
    stream >> version;
    // Tested before the version is compared, so a file that ends here counts as cut short, not as
    // another version.
    if (stream.HasError())
        return ER_TRUNCATED;
    if (version != VERSION)
        return ER_VERSION;

    stream >> m_levelFile;
    if (stream.HasError())
        return ER_TRUNCATED;
    // An empty lookup gives -1 and so an unknown level; calling an empty std::function would
    // throw.
    m_levelId = levelOf ? levelOf(m_levelFile) : -1;
    if (m_levelId < 0)
        return ER_UNKNOWN_LEVEL;

    // Paired by index with s_guards: a third value other than 432 gives ER_ENTITY_GUARD. The codes
    // are not consecutive, so they cannot be computed from i.
    static const E_RESULT guardResults[4] = {ER_MATCH_GUARD, ER_LEVEL_GUARD, ER_ENTITY_GUARD,
                                             ER_COMPUTER_PLAYER_GUARD};
    for (int i = 0; i < 4; ++i) {
        quarn::u32 guard = 0;
        stream >> guard;
        if (stream.HasError())
            return ER_TRUNCATED;
        if (guard != s_guards[i])
            return guardResults[i];
    }
    quarn::u32 count = 0;
    stream >> count;
    if (stream.HasError())
        return ER_TRUNCATED;
    if (count != ACTION_COUNT)
        return ER_ACTION_COUNT;
    // A mismatch is only remembered while all 41 sizes are read, so a table with a wrong size that
    // also ends early is reported as truncated.
    bool sizesMatch = true;
    for (quarn::u32 i = 0; i < ACTION_COUNT; ++i) {
        quarn::u32 size = 0;
        stream >> size;
        sizesMatch = sizesMatch && size == s_actionSizes[i];
    }
    if (stream.HasError())
        return ER_TRUNCATED;
    if (!sizesMatch)
        return ER_ACTION_SIZES;

    quarn::u32 players = 0;
    stream >> players >> m_localPlayerId >> m_computerPlayerId;
    if (stream.HasError())
        return ER_TRUNCATED;
    // Checked before the loop, so a damaged count cannot drive it: 8 passes, 9 is refused.
    if (players > MAX_PLAYERS)
        return ER_PLAYER_COUNT;
    for (quarn::u32 i = 0; i < players; ++i) {
        SPlayer player = {};
        stream >> player.id >> player.race >> player.colour >> player.team;
        m_players.push_back(player);
    }
    // One check covers the whole loop, so after ER_TRUNCATED m_players may hold entries that were
    // not fully read.
    return stream.HasError() ? ER_TRUNCATED : ER_OK;
}

CSavedGameHeader::E_RESULT CSavedGameHeader::ReadFile(const std::string& name, const LevelLookup& levelOf) {
    if (name.empty())
        return ER_BAD_NAME;
    RTSStream stream(RTSStream::MODE_READ, name.c_str());
    if (stream.GetMode() != RTSStream::MODE_READ)
        return ER_UNREADABLE;
    return Read(stream, levelOf);
}

void CSavedGameHeader::Write(RTSStream& stream, const std::string& levelFile, quarn::s32 localPlayerId,
                             quarn::s32 computerPlayerId, const std::vector<SPlayer>& players) {
    stream << "KRRTS Save";
    stream << VERSION;
    stream << levelFile;
    for (quarn::u32 guard : s_guards)
        stream << guard;
    stream << ACTION_COUNT;
    for (quarn::u32 size : s_actionSizes)
        stream << size;
    // The cast fixes the count at the 32 bits Read extracts, whatever the width of size_t.
    stream << quarn::u32(players.size()) << localPlayerId << computerPlayerId;
    for (const SPlayer& player : players)
        stream << player.id << player.race << player.colour << player.team;
}

const char* CSavedGameHeader::Describe(E_RESULT result) {
    switch (result) {
    case ER_OK:
        return "loadable";
    case ER_VERSION:
        return "another version";
    case ER_UNKNOWN_LEVEL:
        return "a level the catalogue does not have";
    case ER_ACTION_SIZES:
        return "another action layout";
    case ER_MATCH_GUARD:
    case ER_LEVEL_GUARD:
    case ER_ENTITY_GUARD:
    case ER_COMPUTER_PLAYER_GUARD:
        return "another state layout";
    case ER_ACTION_COUNT:
        return "another number of actions";
    case ER_BAD_NAME:
        return "a name outside the save folder";
    case ER_PLAYER_COUNT:
        return "more players than a match holds";
    case ER_TRUNCATED:
        return "cut short";
    case ER_UNREADABLE:
        return "unreadable";
    }
    // Reached only by a value that is none of the enumerators.
    return "refused";
}
