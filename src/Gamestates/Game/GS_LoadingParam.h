#pragma once

#include <cstdint>

struct SLoadingParameters;
class CSavedGameHeader;

// One player of a saved game's table, as the game stores it.
struct SLoadingPlayer {
    int8_t id = 0;
    // 1-based; bit 0x40 marks a race drawn at random.
    int8_t race = 0;
    int8_t color = 0;
    int8_t team = 0;
};

// The process-wide record of the next level load: the menus that start a
// match fill it before they create the loading state, which reads it and
// hands the match its share (FillMatch). Races here are zero-based (0 to 2)
// with bit 0x40 for a race drawn at random; the game's are one more. Main
// thread only.
struct GS_LoadingParam {
    enum {
        RANDOM_RACE = 0x40,
        RACE_COUNT = 3,
        MAX_PLAYERS = 16,
        // m_gameKind
        KIND_CAMPAIGN = 0,
        KIND_SKIRMISH = 1,
        KIND_MULTIPLAYER = 2
    };

    // Made zero-filled on the first call; lives for the whole process.
    static GS_LoadingParam* GetInstance();

    int32_t m_levelId = 0;
    int32_t m_playerColor = 0;
    int32_t m_aiColor = 0;
    int32_t m_gameKind = 0;
    int32_t m_difficulty = 0;
    int32_t m_playerRace = 0;
    int32_t m_aiRace = 0;
    int32_t m_matchType = 0;
    int32_t m_rating = 0;
    int32_t m_playerCount = 0;
    int32_t m_localPlayerId = 0;
    int32_t m_aiPlayerId = 0;
    SLoadingPlayer m_players[MAX_PLAYERS];

    // The match's view: colours, difficulty and races.
    void FillMatch(SLoadingParameters& match) const;
    // Takes the races back from the match's view (a restart draws random
    // races again there).
    void TakeRaces(const SLoadingParameters& match);
    // The player table of an accepted saved-game header: its level, its
    // local and computer player ids and at most MAX_PLAYERS entries (a
    // longer table is refused, logged, and leaves the count at 0).
    void TakeSavedGame(const CSavedGameHeader& header);
    // A race choice (0 to 2, or 3 for random) as stored here: random is
    // drawn from the value given (0..32767) into 0x40 | 0..2.
    static int32_t StoredRace(int choice, int randomDraw);
    // Back to the values of the first call.
    void Reset();
};
