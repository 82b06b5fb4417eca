#pragma once

#include "quarn/core/quarnTypes.h"

class Command;
class CommandPrototypes;

// The one check a command read from another player's device passes before
// the commander takes it: the issuing player is the sender's own, the kind
// is one a player may issue (never a spawn, a death, an owner change or the
// other effects only game logic and scripts use), every listed id is one an
// entity can have, and the flag bits only this device's own logic may set
// are cleared. The commander runs it on every command another device sends
// (Commander::Input of received input, Commander::InputFromPeer), and on a
// host's own input before it goes to the clients, which check it again;
// single-player and replay input do not pass here.
//
// Nothing here reads the match: peers receive a command on different ticks,
// so a refusal that depends on the state (whether an id names an entity,
// whose it is) could happen on one peer alone and split the match. Whose
// the listed entities are is decided when the command runs, on the same
// tick everywhere (Commander::Update drops the ones of other players).
class PeerCommandCheck {
public:
    enum E_VERDICT {
        PEER_ALLOWED,
        PEER_WRONG_PLAYER,     // the command names another player than the sender's
        PEER_UNKNOWN_TEMPLATE, // its index names no command of the table
        PEER_FORBIDDEN_KIND,   // a kind no player issues
        PEER_BAD_ENTITY_ID,    // a listed id no entity can have
        E_VERDICT_COUNT
    };

    // Script, trigger, game-logic, death, replay and unchecked bits: set
    // only by code running on this device.
    static const quarn::u32 LOCAL_ONLY_FLAGS;

    // Checks the command; when allowed, clears its local-only flag bits.
    // A refusal is logged with its reason and leaves the command as it was.
    static E_VERDICT Check(Command& command, int senderPlayerId, const CommandPrototypes& prototypes);
    // Whether players issue the kind (an E_COMMAND_KIND); false outside the range.
    static bool IsPlayerKind(int kind);
    static const char* GetVerdictName(E_VERDICT verdict);
};
