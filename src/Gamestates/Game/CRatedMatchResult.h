#pragma once
// The leaderboard exchanges of a rated online match.
//
// At the start of the match (the running state): when the service still
// holds the playing rating of an earlier match that never booked its
// result (the player left it), that match is booked as lost; then the
// service hears of this match: the opponents' average rating, the match
// type and the player's race + 1. At the end (the statistics screen) the
// real result is booked on the board of the match type and the race
// against that rating, and the playing rating is cleared; the screen
// keeps the player until that exchange finishes or 7 s have passed.
#include "Gamestates/Game/IRatedResultBoard.h"

class MpManager;

class CRatedMatchResult {
public:
    enum { UPLOAD_LIMIT_MS = 7000, RANDOM_RACE_BIT = 0x40 };

    // The program's leaderboard (not owned; null: no online service).
    static IRatedResultBoard* s_board;

    // Whether the match being played is rated and a board is there.
    static bool IsRated(const MpManager& session);
    // The opponents' average rating: the players 1 to playerCount whose
    // team differs from the local player's; 0 when there are none.
    static int OpponentsAverage(const MpManager& session, int playerCount);

    // One frame of the start exchange; false once it has finished.
    static bool UpdateStart(IRatedResultBoard& board, const MpManager& session, int playerCount);

    // The end: books the result (win: the local player's victory) and
    // starts the wait.
    void BeginUpload(IRatedResultBoard& board, const MpManager& session, bool win);
    // One frame of the wait; true while the player has to wait.
    bool UpdateUpload(IRatedResultBoard& board, int frameMs);
    bool IsPending() const { return m_pending; }
    int GetElapsed() const { return m_elapsed; }

private:
    bool m_pending = false;
    int m_elapsed = 0;
};
