/*
 * Builds '|'-separated leaderboard requests, sends them through the web component base and keeps
 * the parsed replies for the getters. Each request records its progress in m_state, and the reply
 * arrives in OnUpdateSuccess or OnUpdateFailure under the request's function number plus 500, so
 * 112 is answered as 612. Ranking replies go through ParseRanking, which replaces both m_own and
 * m_entries. The getters read only those two, so they show the last parsed ranking until the next
 * one or clearLeaderboard.
 */
#include "Online/KestrelLeaderBoard.h"

#include "Online/KestrelApi.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

KestrelLeaderBoard::KestrelLeaderBoard() {
    LoadConfig();
    CreateHttp(m_scriptVersion.c_str());
}

// The common start of every request. Function 112 for game 7 and user 5 gives "g|112|i|7|u|5|";
// the closing bar lets callers append their own name and value pairs directly.
std::string KestrelLeaderBoard::Head(int functionNumber) const {
    return "g|" + std::to_string(functionNumber) + "|i|" + std::to_string(m_gameId) + "|u|" + m_userId + "|";
}

int KestrelLeaderBoard::Post(const std::string& text, leaderBoardState state) {
    KS_DEBUG_OUT("buffer = %s\n", Redact(text.c_str()).c_str());
    m_state = state;
    return SendByPost(text.c_str());
}

int KestrelLeaderBoard::SendGetRankingTop(int count, int board, int subBoard, int extra) {
    leaderBoardState state = LB_REQUESTED;
    // A single-row request for sub-board 1 to 3 gets a state of its own. The step is 2 because
    // each requested state is directly followed by its received state: sub-board 3 gives
    // LB_SUB1_REQUESTED + 4, and OnUpdateSuccess adds 1. The enum must keep that order.
    if (count == 1 && subBoard >= 1 && subBoard <= 3)
        state = static_cast<leaderBoardState>(LB_SUB1_REQUESTED + 2 * (subBoard - 1));
    return Post(Head(112) + "l|" + std::to_string(board) + "|sl|" + std::to_string(subBoard) + "|p|" +
                    std::to_string(count) + "|x|" + std::to_string(extra) + "|",
                state);
}

int KestrelLeaderBoard::SendGetRankingAround(int count, int board, int subBoard) {
    return Post(Head(113) + "l|" + std::to_string(board) + "|sl|" + std::to_string(subBoard) + "|p|" +
                    std::to_string(count) + "|",
                LB_REQUESTED);
}

// Goes out as a GET, so it does not use Post and does its own logging and state change. The upload
// result is reset to 0 here and becomes -1 when the server reports failure.
int KestrelLeaderBoard::UploadScore(int board, int subBoard, int opponentRating, int win) {
    const std::string text = Head(101) + "l|" + std::to_string(board) + "|sl|" + std::to_string(subBoard) +
                             "|oprating|" + std::to_string(opponentRating) + "|win|" + std::to_string(win) + "|";
    KS_DEBUG_OUT("buffer = %s\n", Redact(text.c_str()).c_str());
    m_uploadResult = 0;
    m_state = LB_SCORE_SENDING;
    return SendByGet(text.c_str());
}

// The text carries race before mode, the reverse of the parameter order.
int KestrelLeaderBoard::SendUpdatePlayingRating(int rating, int mode, int race) {
    m_opponentRating = rating;
    return Post(Head(145) + "l|0|sl|0|playingrating|" + std::to_string(rating) + "|playingrace|" +
                    std::to_string(race) + "|playingmode|" + std::to_string(mode) + "|",
                LB_RATING_SENDING);
}

int KestrelLeaderBoard::SendGetBestPlayer(int t) {
    return Post(Head(114) + "t|" + std::to_string(t) + "|", LB_BEST_REQUESTED);
}

bool KestrelLeaderBoard::getLeaderboardEntry(int index, std::string& name, int& position, int& score, int& matches,
                                             int& wins) const {
    // The outputs stay untouched when the index is refused.
    if (!Valid(index))
        return false;
    const SEntry& entry = m_entries[static_cast<size_t>(index)];
    name = entry.name;
    position = entry.position;
    score = entry.score;
    matches = entry.matches;
    wins = entry.wins;
    return true;
}

bool KestrelLeaderBoard::getCurrentPlayerLeaderboardStats(int& score, int& matches, int& wins) const {
    if (m_own.score == UNKNOWN)
        return false;
    score = m_own.score;
    matches = m_own.matches;
    wins = m_own.wins;
    return true;
}

void KestrelLeaderBoard::getCurrentPlayerPlayingRating(int& rating, int& mode, int& race) const {
    // Unlike the other getters, this one always writes its outputs: -1, 0, 0 stand for no known
    // rating.
    if (m_own.playingRating == UNKNOWN) {
        rating = -1;
        mode = 0;
        race = 0;
        return;
    }
    rating = m_own.playingRating;
    mode = m_own.playingMode;
    race = m_own.playingRace;
}

void KestrelLeaderBoard::clearLeaderboard() {
    m_entries.clear();
    m_own = SOwn();
}

// Both outputs are emptied first, so a reply with an unrecognised start leaves no old rows behind.
// A top reply starts with "n", with "y|n", or with "y" and the player's own row; any other reply
// is rows only. Each row takes six fields.
void KestrelLeaderBoard::ParseRanking(const char* rest, size_t length, bool top, SOwn& own,
                                      std::vector<SEntry>& entries) {
    own = SOwn();
    entries.clear();
    const std::string text(rest ? rest : "", rest ? length : 0);
    const std::vector<std::string> tokens = KestrelSplit(text, '|');
    const long bars = static_cast<long>(tokens.size()) - 1;
    // Reading past the end gives an empty text, so a short own row needs no length checks.
    auto token = [&tokens](size_t n) { return n < tokens.size() ? tokens[n] : std::string(); };
    size_t start = 0;
    long count = 0;
    if (!top) {
        // Whole rows only, with or without a closing bar: 12 fields make 11 bars, or 12 with the
        // closing one, and both give 2. The other branches first take off their leading fields.
        count = (bars + 1) / 6;
    } else if (token(0) == "n") {
        start = 1;
        count = bars / 6;
    } else if (token(0) == "y" && token(1) == "n") {
        start = 2;
        count = (bars - 1) / 6;
    } else if (int position = 0; token(0) == "y" && KestrelParseInt(token(1), position)) {
        // A negative position leaves the own row at its defaults, but its fields are still skipped
        // below.
        if (position >= 0) {
            own.position = position;
            own.country = token(3);
            own.hasCountry = true;
            own.score = KestrelIntOf(token(4));
            own.matches = KestrelIntOf(token(5));
            own.wins = KestrelIntOf(token(6));
            own.playingRating = KestrelIntOf(token(7));
            own.playingRace = KestrelIntOf(token(8));
            own.playingMode = KestrelIntOf(token(9));
        }
        start = 10;
        // Ten leading fields and two rows make 21 bars, so (21 - 9) / 6 = 2. A reply cut short
        // inside the own row gives zero or less, and the loop does not run.
        count = (bars - 9) / 6;
    } else {
        return;
    }
    count = std::min<long>(count, ENTRY_LIMIT);
    for (long k = 0; k < count; ++k) {
        const size_t s = start + 6 * static_cast<size_t>(k);
        SEntry entry;
        entry.position = KestrelIntOf(token(s));
        entry.name = token(s + 1);
        entry.country = token(s + 2);
        entry.score = KestrelIntOf(token(s + 3));
        entry.matches = KestrelIntOf(token(s + 4));
        entry.wins = KestrelIntOf(token(s + 5));
        entries.push_back(std::move(entry));
    }
}

int KestrelLeaderBoard::OnUpdateSuccess(int functionId) {
    switch (functionId) {
    case 612:
        // Only a waiting state moves on to its received state; in any other state the rows are
        // still stored but m_state stays.
        if (m_state == LB_REQUESTED || m_state == LB_SUB1_REQUESTED || m_state == LB_SUB2_REQUESTED ||
            m_state == LB_SUB3_REQUESTED)
            m_state = static_cast<leaderBoardState>(m_state + 1);
        ParseRanking(ResponseCursor(), static_cast<size_t>(ResponseRestLength()), true, m_own, m_entries);
        break;
    case 613:
        if (m_state == LB_REQUESTED)
            m_state = LB_RECEIVED;
        // This form has no own row, so m_own is left at its defaults afterwards.
        ParseRanking(ResponseCursor(), static_cast<size_t>(ResponseRestLength()), false, m_own, m_entries);
        break;
    case 601:
        m_state = LB_SCORE_SENT;
        break;
    case 614:
        m_state = LB_BEST_RECEIVED;
        break;
    case 645:
        m_state = LB_RATING_SENT;
        break;
    default:
        break;
    }
    return KestrelWebComponent::OnUpdateSuccess(functionId);
}

int KestrelLeaderBoard::OnUpdateFailure(int functionId) {
    // These failures are handled here without the base class. The integer in the reply is read but
    // its value is not kept.
    if (functionId == 601 || functionId == 612 || functionId == 613 || functionId == 614 || functionId == 645) {
        GetNextResponseIntToken();
        if (functionId == 601)
            m_uploadResult = -1;
        m_state = LB_FAILED;
        return 1;
    }
    return KestrelWebComponent::OnUpdateFailure(functionId);
}
