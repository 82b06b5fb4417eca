#pragma once

// The online leaderboard as a rated match sees it: the request state, the
// player's playing rating, the two result requests, and the match type of
// the lobby room the match came from. The online program provides it;
// without one no rated exchange runs. Main thread; every request answers
// asynchronously and is polled through GetState.
class IRatedResultBoard {
public:
    // Request states the rated exchange reads (the leaderboard's own).
    enum E_STATE {
        STATE_RECEIVED = 1,    // the player's ranking, with the playing rating, has arrived
        STATE_SCORE_SENDING = 8,
        STATE_SCORE_SENT = 9,  // also: no playing rating to book, the rating goes next
        STATE_RATING_SENT = 13,
        STATE_FAILED = 16
    };

    virtual ~IRatedResultBoard() {}

    virtual int GetState() const = 0;
    virtual void SetState(int state) = 0;
    // The rating of the match the service last heard of and its board and
    // sub-board; -1, 0, 0 when none is pending.
    virtual void GetPlayingRating(int& rating, int& board, int& subBoard) const = 0;
    // The rating last sent with SendPlayingRating.
    virtual int GetOpponentRating() const = 0;
    // Books a result (win 1, loss 0) against the opponent rating.
    virtual void UploadScore(int board, int subBoard, int opponentRating, int win) = 0;
    // Tells the service of the match now played (-1, 0, 0: none).
    virtual void SendPlayingRating(int rating, int matchType, int race) = 0;
    // The first number of the lobby room's game parameter text
    // ("type|level"); 0 when there is no room.
    virtual int GetRoomMatchType() const = 0;
};
