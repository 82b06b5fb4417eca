/*
 * Settles a rated match with the leaderboard by polling the board's state once a frame, without
 * blocking. The start exchange may run over several frames and keeps its progress in the board,
 * while the end exchange adds a pending flag and a clock to the object. BeginUpload has to come
 * before UpdateUpload, which otherwise returns false at once.
 */
#include "Gamestates/Game/CRatedMatchResult.h"

#include "Application/Log/CGameLog.h"
#include "Multiplayer/MpManager.h"

IRatedResultBoard* CRatedMatchResult::s_board = nullptr;

namespace {
int rmRaceBoard(const MpManager& session) {
    // Drops the random bit and shifts to a one-based number: race 0x42 gives 2 + 1 = 3.
    return (session.MP_GetRaceForPlayer(session.GetLocalPlayerId()) & ~CRatedMatchResult::RANDOM_RACE_BIT) + 1;
}
} // namespace

bool CRatedMatchResult::IsRated(const MpManager& session) { return s_board && session.IsRatedMatch(); }

int CRatedMatchResult::OpponentsAverage(const MpManager& session, int playerCount) {
    const int ownTeam = session.MP_GetTeamForPlayer(session.GetLocalPlayerId());
    int sum = 0, count = 0;
    for (int id = 1; id <= playerCount; ++id) {
        if (session.MP_GetTeamForPlayer(id) == ownTeam)
            continue;
        sum += session.MP_GetRatingForPlayer(id);
        ++count;
    }
    return count ? sum / count : 0;
}

bool CRatedMatchResult::UpdateStart(IRatedResultBoard& board, const MpManager& session, int playerCount) {
    if (board.GetState() == IRatedResultBoard::STATE_RECEIVED) {
        int rating = -1, mode = 0, race = 0;
        board.GetPlayingRating(rating, mode, race);
        if (rating == -1) {
            // Nothing is owed for an earlier match, so the state moves on by hand and the block
            // below can send this match's rating in the same call.
            board.SetState(IRatedResultBoard::STATE_SCORE_SENT);
        } else {
            CGameLog::log("rated match: an earlier match left unbooked counts as lost");
            board.UploadScore(mode, race, rating, 0);
        }
    }
    if (board.GetState() == IRatedResultBoard::STATE_SCORE_SENT) {
        const int average = OpponentsAverage(session, playerCount);
        board.SendPlayingRating(average, board.GetRoomMatchType(), rmRaceBoard(session));
    }
    const int state = board.GetState();
    return state != IRatedResultBoard::STATE_RATING_SENT && state != IRatedResultBoard::STATE_FAILED;
}

void CRatedMatchResult::BeginUpload(IRatedResultBoard& board, const MpManager& session, bool win) {
    m_pending = true;
    m_elapsed = 0;
    board.UploadScore(board.GetRoomMatchType(), rmRaceBoard(session), board.GetOpponentRating(), win ? 1 : 0);
}

bool CRatedMatchResult::UpdateUpload(IRatedResultBoard& board, int frameMs) {
    if (!m_pending)
        return false;
    m_elapsed += frameMs;
    // With the result booked, -1 replaces the playing rating; UpdateStart reads that value as
    // nothing left to book.
    if (board.GetState() == IRatedResultBoard::STATE_SCORE_SENT)
        board.SendPlayingRating(-1, 0, 0);
    const int state = board.GetState();
    if (state == IRatedResultBoard::STATE_RATING_SENT || state == IRatedResultBoard::STATE_FAILED ||
        m_elapsed > UPLOAD_LIMIT_MS) {
        if (m_elapsed > UPLOAD_LIMIT_MS)
            CGameLog::warning("rated match: the result exchange did not finish in %d ms", int(UPLOAD_LIMIT_MS));
        m_pending = false;
    }
    return m_pending;
}
