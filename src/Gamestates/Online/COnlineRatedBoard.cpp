/*
 * Passes the rated match's questions and results on to the leaderboard of the current login. The
 * leaderboard is fetched from KestrelManager at each call and not kept, because it can be missing
 * or replaced between calls; without it getters return fixed fallbacks and senders do nothing. The
 * match type comes from the lobby room's parameter text when that can be read, otherwise from the
 * loading parameters.
 */
#include "Gamestates/Online/COnlineRatedBoard.h"

#include "Gamestates/Online/KestrelManager.h"

#include "Gamestates/Game/GS_LoadingParam.h"
#include "Online/CLobbySkin.h"
#include "Online/KestrelLeaderBoard.h"

#include <cstdlib>

// GetState and SetState convert between the two enums by plain cast, so the build must stop if
// their values drift apart.
static_assert(int(IRatedResultBoard::STATE_RECEIVED) == int(KestrelLeaderBoard::LB_RECEIVED), "same states");
static_assert(int(IRatedResultBoard::STATE_SCORE_SENDING) == int(KestrelLeaderBoard::LB_SCORE_SENDING), "same states");
static_assert(int(IRatedResultBoard::STATE_SCORE_SENT) == int(KestrelLeaderBoard::LB_SCORE_SENT), "same states");
static_assert(int(IRatedResultBoard::STATE_RATING_SENT) == int(KestrelLeaderBoard::LB_RATING_SENT), "same states");
static_assert(int(IRatedResultBoard::STATE_FAILED) == int(KestrelLeaderBoard::LB_FAILED), "same states");

int COnlineRatedBoard::GetState() const {
    const KestrelLeaderBoard* board = KestrelManager::LeaderBoard();
    return board ? int(board->getLeaderboardState()) : int(STATE_FAILED);
}

void COnlineRatedBoard::SetState(int state) {
    if (KestrelLeaderBoard* board = KestrelManager::LeaderBoard())
        board->setLeaderboardState(KestrelLeaderBoard::leaderBoardState(state));
}

void COnlineRatedBoard::GetPlayingRating(int& rating, int& board, int& subBoard) const {
    // Preset so that the caller gets defined values without a leaderboard: rating -1, board and
    // sub-board 0.
    rating = -1;
    board = subBoard = 0;
    if (const KestrelLeaderBoard* leaderboard = KestrelManager::LeaderBoard())
        leaderboard->getCurrentPlayerPlayingRating(rating, board, subBoard);
}

int COnlineRatedBoard::GetOpponentRating() const {
    const KestrelLeaderBoard* board = KestrelManager::LeaderBoard();
    return board ? board->getOpponentRating() : 0;
}

void COnlineRatedBoard::UploadScore(int board, int subBoard, int opponentRating, int win) {
    if (KestrelLeaderBoard* leaderboard = KestrelManager::LeaderBoard())
        leaderboard->UploadScore(board, subBoard, opponentRating, win);
}

void COnlineRatedBoard::SendPlayingRating(int rating, int matchType, int race) {
    if (KestrelLeaderBoard* board = KestrelManager::LeaderBoard())
        board->SendUpdatePlayingRating(rating, matchType, race);
}

int COnlineRatedBoard::MatchTypeOf(const std::string& gameParameter) {
    const char* start = gameParameter.c_str();
    char* end = nullptr;
    const long type = std::strtol(start, &end, 10);
    // The number must be followed by '|' or the end of the text and lie in 0 to 255: "2|14" gives
    // 2 and "3" gives 3, while "", "|5", "2x|1" and "300|1" give -1. A number too large for long
    // is clamped by strtol and fails the range test too.
    if (end == start || (*end != '|' && *end != '\0') || type < 0 || type > 255)
        return -1;
    return int(type);
}

int COnlineRatedBoard::GetRoomMatchType() const {
    CLobbySkin* lobby = KestrelManager::Singleton ? KestrelManager::Singleton->GetLobby() : nullptr;
    const SLobbyRoomInfo* room = lobby ? lobby->GetCurrentRoom() : nullptr;
    const int type = room ? MatchTypeOf(room->parameter) : -1;
    // The fallback covers a missing lobby or room as well as a room whose parameter gives -1.
    return type >= 0 ? type : GS_LoadingParam::GetInstance()->m_matchType;
}
