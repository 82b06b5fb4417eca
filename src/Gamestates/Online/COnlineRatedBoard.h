#pragma once
// The rated match's view of the online leaderboard: the leaderboard of the
// logged-in online object and the lobby room the match came from. While
// nobody is logged in every request is dropped and the state reads as
// failed, so that a rated exchange ends at once.
#include "Gamestates/Game/IRatedResultBoard.h"

#include <string>

class COnlineRatedBoard : public IRatedResultBoard {
public:
    int GetState() const override;
    void SetState(int state) override;
    void GetPlayingRating(int& rating, int& board, int& subBoard) const override;
    int GetOpponentRating() const override;
    void UploadScore(int board, int subBoard, int opponentRating, int win) override;
    void SendPlayingRating(int rating, int matchType, int race) override;
    // The room's "type|level" text, else the ranked type of the loading
    // parameters (an automatic match has no room of its own).
    int GetRoomMatchType() const override;

    // The first number of a "type|level" text; -1 when it has none.
    static int MatchTypeOf(const std::string& gameParameter);
};
