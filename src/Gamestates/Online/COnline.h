#pragma once
// The online object of a logged-in player: the leaderboard and message
// components, both speaking for the account's user id and game id. Made
// anew by each login; the screens read the leaderboard's answers.
#include "Online/KestrelLeaderBoard.h"
#include "Online/KestrelMessage.h"
#include "Online/KestrelObserver.h"

class COnline : public KestrelObserver {
public:
    COnline(const char* userId, unsigned long gameId);
    ~COnline() override = default;
    COnline(const COnline&) = delete;
    COnline& operator=(const COnline&) = delete;

    void Update();
    KestrelLeaderBoard& GetLeaderBoard() { return m_leaderBoard; }
    KestrelMessage& GetMessage() { return m_message; }

    // The screens poll the components' own states; nothing to do here.
    void OnNetworkError() override {}
    void OnRequestTimeout(int) override {}
    void OnRequestSuccess(int, char*, int) override {}
    void OnRequestFailure(int, int) override {}

private:
    KestrelLeaderBoard m_leaderBoard;
    KestrelMessage m_message;
};
