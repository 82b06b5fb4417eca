/*
 * Connects the lockstep network code to one match. A command record from a peer is deserialized,
 * checked against its sender and passed to the match's commander; with a stamp it is also
 * serialized again for relaying. The remaining calls read or set what peers must agree on: the
 * tick count, the seed and the state hash.
 */
#include "Multiplayer/CGameLockstepMatch.h"

#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Commands/Commander.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Sync/MatchState.h"

#include "Application/Log/CGameLog.h"

using quarn::u32;
using quarn::u8;

int CGameLockstepMatch::GetTickCount() const { return m_game.m_tickCount; }

void CGameLockstepMatch::TakeBackTick() { m_game.TakeBackTick(); }

bool CGameLockstepMatch::ReceiveCommand(const u8* record, int length, int senderPlayerId, u32 stamp,
                                        std::vector<u8>& relay, SReceived& received) {
    // A match without a commander, or with one of another type, takes no commands.
    Commander* commander = dynamic_cast<Commander*>(m_game.m_commander);
    if (!commander || !record || length <= 0)
        return false;
    Command::E_RECORD result = Command::RECORD_READ;
    unsigned int size = 0;
    Command* command = commander->Deserialize(record, static_cast<unsigned int>(length), result, size);
    if (!command)
        return false;
    // Filled before the checks below, so the caller can name a refused command as well.
    received.playerId = command->GetPlayerId();
    received.name = command->GetName();
    // A host hears a client's own commands only; the relay carries the
    // player id from the bytes, so another player's would be run for it.
    if (senderPlayerId >= 0 && command->GetPlayerId() != senderPlayerId) {
        CGameLog::error("Multiplayer: %s for player %d from the device of player %d refused", command->GetName(),
                        command->GetPlayerId(), senderPlayerId);
        return false;
    }
    // A stamp above 0 gives the command a new time and a relay copy. With 0 it runs with the time
    // from its record and relay is left alone. A negative senderPlayerId skips the ownership test
    // above.
    if (stamp > 0) {
        // Set before serializing, so the relayed bytes and the local input carry the same time.
        command->SetTime(stamp);
        u8 bytes[256];
        const unsigned int written = command->serialize(bytes, sizeof bytes, Command::FLAG_MULTIPLAYER);
        // Leaves before relay or the commander is touched, so a command that cannot be relayed
        // does not run here alone.
        if (written == 0 || written > 255)
            return false;
        relay.assign(bytes, bytes + written);
        commander->InputFromPeer(*command, senderPlayerId);
    } else {
        commander->Input(*command, false);
    }
    return true;
}

quarn::s32 CGameLockstepMatch::GetSeed() const { return static_cast<quarn::s32>(m_game.m_seed.GetSeed()); }

void CGameLockstepMatch::SetSeed(quarn::s32 seed) { m_game.m_seed.SetSeed(static_cast<u32>(seed)); }

void CGameLockstepMatch::PlayerQuit(int playerId) {
    // An id without a player is ignored.
    if (GamePlayer* player = m_game.GetPlayerById(playerId, false))
        player->Quit();
}

quarn::u64 CGameLockstepMatch::StateHash() const { return HashMatch(m_game, IStateSink::VIEW_LOCKSTEP); }

// Uses the same view as StateHash, so dumps from two devices can be compared when their hashes
// differ.
std::string CGameLockstepMatch::StateDump() const { return DumpMatch(m_game, IStateSink::VIEW_LOCKSTEP); }
