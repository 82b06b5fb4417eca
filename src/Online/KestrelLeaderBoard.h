#pragma once
// Rankings at the online service: the top of a board and the players
// around the player (POST, "g" 112 and 113, answered as 612 and 613), the
// match result (GET, 101 / 601), the playing rating for matchmaking (POST,
// 145 / 645) and the best player (POST, 114 / 614). A top reply may open
// with the player's own block ("y" and ten tokens, or "y|n", or "n");
// entries follow as six tokens each: position, name, country, score,
// matches, wins. The entry count comes from the reply's separators and is
// held to ENTRY_LIMIT.
#include "Online/KestrelWebComponent.h"

#include <string>
#include <vector>

class KestrelLeaderBoard : public KestrelWebComponent {
public:
    enum leaderBoardState {
        LB_REQUESTED = 0,
        LB_RECEIVED = 1,
        LB_SUB1_REQUESTED = 2,
        LB_SUB1_RECEIVED = 3,
        LB_SUB2_REQUESTED = 4,
        LB_SUB2_RECEIVED = 5,
        LB_SUB3_REQUESTED = 6,
        LB_SUB3_RECEIVED = 7,
        LB_SCORE_SENDING = 8,
        LB_SCORE_SENT = 9,
        LB_RATING_SENDING = 12,
        LB_RATING_SENT = 13,
        LB_BEST_REQUESTED = 14,
        LB_BEST_RECEIVED = 15,
        LB_FAILED = 16,
    };
    static constexpr int UNKNOWN = -666666;
    static constexpr int DEFAULT_SCORE = 1500;
    static constexpr int ENTRY_LIMIT = 1000;

    struct SEntry {
        std::string name;
        std::string country;
        int position = 0;
        int score = 0;
        int matches = 0;
        int wins = 0;
    };
    struct SOwn {
        int position = UNKNOWN;
        std::string country;
        bool hasCountry = false;
        int score = UNKNOWN;
        int matches = UNKNOWN;
        int wins = UNKNOWN;
        int playingRating = UNKNOWN;
        int playingRace = UNKNOWN;
        int playingMode = UNKNOWN;
    };

    // Built after the server configuration is loaded.
    KestrelLeaderBoard();

    int SendGetRankingTop(int count, int board, int subBoard, int extra);
    int SendGetRankingAround(int count, int board, int subBoard);
    int UploadScore(int board, int subBoard, int opponentRating, int win);
    int SendUpdatePlayingRating(int rating, int mode, int race);
    int SendGetBestPlayer(int t);

    leaderBoardState getLeaderboardState() const { return m_state; }
    void setLeaderboardState(leaderBoardState state) { m_state = state; }
    int getUploadResult() const { return m_uploadResult; }
    // -1 when no entries are held.
    int getLeaderboardSize() const { return m_entries.empty() ? -1 : static_cast<int>(m_entries.size()); }
    bool getLeaderboardEntry(int index, std::string& name, int& position, int& score, int& matches, int& wins) const;
    const char* getLeaderboardEntryPlayerName(int i) const { return Valid(i) ? m_entries[i].name.c_str() : nullptr; }
    const char* getLeaderboardEntryPlayerCountry(int i) const {
        return Valid(i) ? m_entries[i].country.c_str() : nullptr;
    }
    int getLeaderboardEntryPlayerPosition(int i) const { return Valid(i) ? m_entries[i].position : -1; }
    int getLeaderboardEntryPlayerScore(int i) const { return Valid(i) ? m_entries[i].score : UNKNOWN; }
    int getCurrentPlayerLeaderboardPosition() const { return m_own.position; }
    const char* getCurrentPlayerLeaderboardCountry() const { return m_own.hasCountry ? m_own.country.c_str() : nullptr; }
    int getCurrentPlayerLeaderboardMatches() const { return m_own.matches; }
    int getCurrentPlayerLeaderboardWins() const { return m_own.wins; }
    // DEFAULT_SCORE while unknown.
    int getCurrentPlayerLeaderboardScore() const { return m_own.score == UNKNOWN ? DEFAULT_SCORE : m_own.score; }
    bool getCurrentPlayerLeaderboardStats(int& score, int& matches, int& wins) const;
    void getCurrentPlayerPlayingRating(int& rating, int& mode, int& race) const;
    int getOpponentRating() const { return m_opponentRating; }
    void clearLeaderboard();

    // Read a ranking reply's rest into own block and entries (top or around).
    static void ParseRanking(const char* rest, size_t length, bool top, SOwn& own, std::vector<SEntry>& entries);

protected:
    int OnUpdateSuccess(int functionId) override;
    int OnUpdateFailure(int functionId) override;

private:
    bool Valid(int i) const { return i >= 0 && i < static_cast<int>(m_entries.size()); }
    std::string Head(int number) const;
    int Post(const std::string& text, leaderBoardState state);

    leaderBoardState m_state = LB_REQUESTED;
    int m_uploadResult = 0;
    std::vector<SEntry> m_entries;
    SOwn m_own;
    int m_opponentRating = 0;
};
