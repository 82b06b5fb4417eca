#pragma once

#include "Gameplay/Core/Commands/CommandParamList.h"
#include "Gameplay/Core/Entities/EntityList.h"
#include "Gameplay/Core/Entities/ManagedPtr.h"

#include "quarn/core/quarnTypes.h"
#include "quarn/core/vector3d.h"

#include <cstdint>

class Entity;
class Game;

// A gameplay change scheduled on a tick: one of the command kinds, the
// player who issued it, the entities it acts on, its typed parameters, its
// execution time and a flag word. Kinds derive from it (ConcreteCommand);
// every other module takes the prototype of a template from the commander,
// fills it, and runs it at once or hands it to the commander, which queues
// a copy. Commands are deleted through this destructor.
//
// The wire record (multiplayer, replays, saved games), little-endian except
// the long size:
//   0  u8  template index          5  size S of the whole record: one byte
//   1  u32 execution time             when S <= 127, else two bytes, big-
//   6  u32 flags | writer's extras    endian, 0x80 | S >> 8 then S & 0xFF
//   10 u8  player                     (every later field one byte on)
//   11 entity block (i16 count, ids), then the parameter block.
// No record of 128 bytes exists: a body that would give 128 takes the long
// form and 129.
class Command {
public:
    // Flag bits of the flag word.
    static constexpr quarn::u32 FLAG_MULTIPLAYER = 0x80000000u; // travelled in a multiplayer message
    static constexpr quarn::u32 FLAG_REPLAY = 0x40000000u;      // read back from a replay
    static constexpr quarn::u32 FLAG_UNCHECKED = 0x20000000u;   // skips the offer check of the entities
    static constexpr quarn::u32 FLAG_GAME_LOGIC = 0x10000000u;  // computer players, entity logic, effects
    static constexpr quarn::u32 FLAG_DEATH = 0x8000000u;        // the death order
    static constexpr quarn::u32 FLAG_SCRIPT = 0x2000000u;       // mission script or level trigger
    static constexpr quarn::u32 FLAG_LOCAL_INPUT = 0x1000000u;  // the local player's input, recorded in replays

    // Record limits: the fields are one byte wide, and the long size has 15 bits.
    enum { HEADER_SHORT = 11, HEADER_LONG = 12, SHORT_FORM_MAX = 127, MAX_RECORD = 32767, MAX_BYTE_FIELD = 255 };
    // The bytes a reader needs to know a record's size.
    enum { SIZE_PEEK = 7 };

    // What reading a record came to. Only RECORD_READ fills the command.
    enum E_RECORD {
        RECORD_READ,
        RECORD_TOO_SHORT,       // fewer bytes than a size field needs: size unknown
        RECORD_TRUNCATED,       // the buffer ends before the size field's end
        RECORD_BAD_SIZE,        // the size cannot hold a header and an entity block
        RECORD_BAD_ENTITIES,    // the entity block runs past the record or is malformed
        RECORD_BAD_PARAMETERS,  // the parameter block disagrees with the template or the record
        RECORD_UNKNOWN_TEMPLATE, // the index names no command of the catalogue
        E_RECORD_COUNT
    };
    static const char* GetRecordName(E_RECORD result);

    Command();
    // The copy takes a new sequence number; everything else is copied.
    Command(const Command& other);
    Command& operator=(const Command&) = delete;
    virtual ~Command();

    // The kind's name, in static storage (it outlives the command).
    virtual const char* GetName() const = 0;
    // A new command of the same kind copied from this one; the caller owns it.
    virtual Command* Clone() const = 0;
    // The kind's effect; the commander has cleaned the entity list first.
    virtual void Execute() = 0;

    // Stores the execution time (ms), then runs the effect.
    void ExecuteAt(quarn::u32 time);
    // Empties the entities, sets the player to 0 and the parameters to the
    // template's defaults (the result slot keeps its value); time, flags,
    // index and sequence stay.
    Command& Reset();
    // True when the template has no enable bit or the player has set it;
    // false when the player or the template does not exist.
    bool IsEnabled(const Game& game) const;
    // The live entity with the id in the match, else the null handle.
    static ManagedPtr<Entity> FindEntityById(const Game& game, int id);

    int GetPlayerId() const { return m_player; }
    void SetPlayerId(int playerId) { m_player = playerId; }
    quarn::u32 GetTime() const { return m_time; }
    void SetTime(quarn::u32 time) { m_time = time; }
    quarn::u32 GetFlags() const { return m_flags; }
    void SetFlags(quarn::u32 flags) { m_flags = flags; }
    int GetIndex() const { return m_index; }
    void SetIndex(int index) { m_index = index; }
    int64_t GetSequence() const { return m_seq; }
    EntityList& Entities() { return m_entities; }
    const EntityList& Entities() const { return m_entities; }
    CommandParamList& Params() { return m_params; }
    const CommandParamList& Params() const { return m_params; }

    // Parameter slots (position -1 is the last one); null when the slot does
    // not exist or holds another storage.
    int32_t* IntValue(int index) { return m_params.IntValue(index); }
    quarn::core::vector3df* PositionValue(int index) { return m_params.PositionValue(index); }

    // S for the command as it stands.
    unsigned int compute_serialize_size() const;
    // Whether the record can carry the command: template index and player in
    // 0 to 255, at most 32767 ids per list, 255 parameters, S at most 32767.
    bool IsRepresentable() const;
    // Writes the record with the flags ORed with extraFlags and returns S.
    // Writes nothing when S exceeds the length (logged when a buffer was
    // given: a null buffer with length 0 asks for the size). Returns 0, with
    // a log line, for a command the record cannot carry.
    unsigned int serialize(void* buffer, unsigned int length, quarn::u32 extraFlags) const;
    // Reads a record written for this command's template (byte 0, the
    // index, was the caller's choice of prototype and is not read). size
    // receives the record's size from its size field (0 when fewer than
    // SIZE_PEEK bytes were given), so that a caller can skip a refused
    // record. The command changes only when the result is RECORD_READ.
    E_RECORD deserialize(const Game& game, const void* buffer, unsigned int length, unsigned int& size);

    // The record's size from its first SIZE_PEEK bytes.
    static unsigned int ReadRecordSize(const unsigned char* header);

    // Process-wide; each construction takes the next number. 64 bits never
    // wrap in a process's life, so the order of copies always holds.
    static int64_t s_seq;

private:
    CommandParamList m_params;
    EntityList m_entities;
    int m_player;
    quarn::u32 m_time;
    quarn::u32 m_flags;
    int m_index;
    int64_t m_seq;
};
