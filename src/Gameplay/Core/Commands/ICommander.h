#pragma once

#include "quarn/core/quarnTypes.h"

class CCommandTables;
class Command;
class EntityList;

// The command scheduler of a match, owned by the match: it stamps every
// command with its execution tick, records it for the replay and runs it
// when its tick comes.
class ICommander {
public:
    virtual ~ICommander() {}

    // Copies the command and queues it; the caller keeps its command. local
    // is true for this device's own input (its player's orders, a replay's
    // records) and false for the turn's commands the host relays to a
    // client, which pass the receipt check first (see InputFromPeer). A host
    // takes its clients' commands through InputFromPeer only.
    virtual void Input(const Command& command, bool local) = 0;
    // A command another device sent: the check at receipt (the sender's own
    // player, a kind players issue, possible ids; this device's own flag
    // bits cleared) passes it or refuses it with a log line, then it is
    // queued as received input. senderPlayerId is the player of the device
    // it came from.
    virtual void InputFromPeer(const Command& command, int senderPlayerId) = 0;
    // A fresh command from the command template with the index and the
    // flags, or null when the index names no template. The caller owns it.
    virtual Command* New(int templateIndex, unsigned int flags) = 0;
    // The match's reusable command of the named template, its flags set to
    // the word and its parameters and entity list reset; null when no
    // template has the name. The commander keeps it; the caller fills its
    // parameters and player, then runs it with Execute.
    virtual Command* GetStaticCommand(const char* name, quarn::u32 flags) = 0;
    // Runs the command at once for the player stored in it; time is the
    // current match time (ms).
    virtual void Execute(Command& command, int time) = 0;
    // Entry 0 (the local player's selection) points at the list, which the
    // caller keeps alive; the numbered groups 1 to 99 take a copy of it
    // (null empties them).
    virtual void SetSelectionList(int index, EntityList* list) = 0;
    // The list at the index (the numbered groups are 1 to 99), null when none is set.
    virtual EntityList* GetSelectionList(int index) const {
        (void)index;
        return nullptr;
    }
    // Runs the match's reusable command of the name at once, with the flags
    // and for the listed entities (commands the simulation itself issues);
    // without the command system nothing runs.
    virtual void ExecuteStatic(const char* name, quarn::u32 flags, const EntityList& entities) {
        (void)name;
        (void)flags;
        (void)entities;
    }
    // One tick of dt ms: updates the entity manager, then runs the commands due.
    virtual void Update(quarn::u32 dt) = 0;
    // Builds the match's command prototypes from the templates once they are
    // all read and linked; the tables must outlive the commander's use of them.
    virtual void InitMap(const CCommandTables& tables) = 0;
};
