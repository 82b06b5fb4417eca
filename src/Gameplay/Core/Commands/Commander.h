#pragma once

#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Commands/CommandPrototypes.h"
#include "Gameplay/Core/Commands/ICommander.h"
#include "Gameplay/Core/Entities/EntityList.h"

#include <deque>
#include <vector>

class Game;
class IRTSMpManager;
class RTSStream;

// The match's scheduler of commands. Input stamps a copy of each command
// with the tick it runs on, records it for the replay, hands it to the
// multiplayer manager when it must travel and keeps it until its tick;
// Update runs, each tick, the commands due, ordered by time, player and
// copy order. Execute runs one command at once (game logic inside a tick,
// the same on every peer; neither recorded nor sent). The commander also
// holds the prototype table and 100 entity lists: slot 0 is the local
// player's selection (the player's), 1 to 99 the numbered groups (its own).
class Commander : public ICommander {
public:
    enum { LIST_SLOTS = 100 };
    // A turn is four ticks of 66 ms; a host's command runs on the first tick
    // of the turn D + 1 turns on.
    enum { TICK_MS = 66, TICKS_PER_TURN = 4, TURN_MS = TICK_MS * TICKS_PER_TURN, TURN_FIRST_TICK_MS = TICK_MS - 1 };

    // Orders a before b: by time (unsigned), then player, then sequence.
    // Sequences are unique, so no two commands are equal.
    struct Before {
        bool operator()(const Command* a, const Command* b) const;
    };
    // The pending commands in run order (by Before).
    typedef std::deque<Command*> PendingSet;

    // The multiplayer manager may be null (no session on this device).
    Commander(Game& game, IRTSMpManager* multiplayer);
    ~Commander() override;
    Commander(const Commander&) = delete;
    Commander& operator=(const Commander&) = delete;

    void Input(const Command& command, bool local) override;
    void InputFromPeer(const Command& command, int senderPlayerId) override;
    Command* New(int templateIndex, unsigned int flags) override;
    Command* GetStaticCommand(const char* name, quarn::u32 flags) override;
    // The prototype of the template index, reset, with the flags; null outside the table.
    Command* GetStaticCommand(int templateIndex, quarn::u32 flags);
    // Cleans the entity list (gone entities, busy ones, those that do not
    // offer the command), then runs the effect at the time, unless the
    // command is not enabled for its player.
    void Execute(Command& command, int time) override;
    void ExecuteStatic(const char* name, quarn::u32 flags, const EntityList& entities) override;
    void SetSelectionList(int index, EntityList* list) override;
    EntityList* GetSelectionList(int index) const override;
    void Update(quarn::u32 dt) override;
    void InitMap(const CCommandTables& tables) override;

    CommandPrototypes& Prototypes() { return m_prototypes; }
    const PendingSet& GetPending() const { return m_pending; }

    // Reads one wire record into the prototype of its template (reset) and
    // returns it (the table keeps it; a caller that keeps the command keeps a
    // copy). Null, with a log line, when the record is refused; result and
    // size then say why and how far the record reaches (its size field).
    Command* Deserialize(const void* buffer, unsigned int length, Command::E_RECORD& result, unsigned int& size);

    // The saved form: the pending count, each pending command's record in
    // order (extra flags 0), then the lists of slots 1 to 99.
    void Save(RTSStream& out) const;
    // Replaces the pending commands and the numbered lists with the saved
    // ones. A refused record is skipped by its size with a log line. False,
    // the commander unchanged, when the stream fails or a record's size
    // cannot be followed.
    bool Load(RTSStream& in);

private:
    // Queues a copy of a command from another device once the receipt check
    // passes it with the sender.
    void Receive(const Command& command, int senderPlayerId);
    // The home of a copy Input does not queue.
    void Schedule(Command* copy, bool local);
    // Puts a copy in its place in the run order.
    void Enqueue(Command* copy);
    bool IsLate(quarn::u32 time) const;
    void ClearPending();
    // Whether every parameter that indexes a table of the game database (a
    // unit template) names an entry of it; the first that does not is logged.
    bool HasIndexParamsInRange(const Command& command) const;
    // A queued command is a player's order, whatever its flag bits say: it
    // acts only on its own player's entities, and the others leave its list
    // as it runs (on the same tick on every peer, so every peer drops the
    // same ones). Game logic and scripts, which act on any entity, run their
    // commands at once through Execute.
    void KeepOwnEntities(Command& command) const;
    // A queued ability takes the parameters a player does not choose (its
    // radius, damage, durations, cooldown) from its template.
    void TakeFixedParamsFromTemplate(Command& command) const;
    static bool IsRemovedAsBusy(const Command& command, const Entity& entity, int holdIndex, int cancelBuildStartIndex);

    Game& m_game;
    IRTSMpManager* m_multiplayer;
    CommandPrototypes m_prototypes;
    EntityList* m_selection;
    std::vector<EntityList> m_groups; // slots 1 to 99
    PendingSet m_pending;
};

RTSStream& operator<<(RTSStream& out, const Commander& commander);
// A section Load refuses leaves the stream in error.
RTSStream& operator>>(RTSStream& in, Commander& commander);
