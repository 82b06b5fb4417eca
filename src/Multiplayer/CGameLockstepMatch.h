#pragma once

#include "Multiplayer/ILockstepMatch.h"

class Game;

// The running match as the lockstep sees it: the match's tick count and
// tick hold, its commander's reader and network input, its players, and
// its state in the lockstep view (MatchState.h).
class CGameLockstepMatch : public ILockstepMatch {
public:
    explicit CGameLockstepMatch(Game& game) : m_game(game) {}

    int GetTickCount() const override;
    void TakeBackTick() override;
    bool ReceiveCommand(const quarn::u8* record, int length, int senderPlayerId, quarn::u32 stamp,
                        std::vector<quarn::u8>& relay, SReceived& received) override;
    quarn::s32 GetSeed() const override;
    void SetSeed(quarn::s32 seed) override;
    void PlayerQuit(int playerId) override;
    quarn::u64 StateHash() const override;
    std::string StateDump() const override;

private:
    Game& m_game;
};
