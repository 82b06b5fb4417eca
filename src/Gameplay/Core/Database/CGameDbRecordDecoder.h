#pragma once

#include "Gameplay/Core/Database/EGameDbRecord.h"

#include <cstdint>
#include <vector>

class CRecordBytes;
class GlobalStringTable;
struct WeaponProps;
struct SpecialsProps;
struct BuildStatsProps;
struct MovementProps;
struct GfxProps;
struct UnitProps;
struct SelectionCapabilityProps;
struct CursorProps;
struct RaceProps;
struct BuffProps;
struct EffectProps;
struct ResearchProps;
struct TrainingBuildProps;
struct SCommandTemplate;
struct SCommandEventTemplate;
struct SCategoryTemplate;

// A category record's events, by index of the event table.
struct SCategoryRecord {
    std::vector<uint16_t> eventIndices;
};

// The same as the decoder hands it on: the indices stay in the payload
// (16-bit, little-endian), read once by the table.
struct SCategoryEventIndices {
    const uint8_t* bytes = nullptr;
    int count = 0;

    uint16_t operator[](int i) const { return uint16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8)); }
};

// The entries stay in the payload (16-bit, little-endian), read once by the table.
struct STechTreeRecord {
    int16_t owner = 0;
    int16_t kind = 0; // a data code: unit templates or researches
    const uint8_t* entries = nullptr;
    int count = 0;

    int16_t Entry(int i) const { return int16_t(entries[2 * i] | (entries[2 * i + 1] << 8)); }
};

struct SChangeRaceRecord {
    int16_t templateA = 0;
    int16_t templateB = 0; // in B's race, A is replaced by B
};

// The effect indices stay in the payload (one byte per target template):
// the record is read once, straight into the attacker's table.
struct SUnitEffectRecord {
    int16_t attacker = 0;
    const uint8_t* effectIndices = nullptr;
    int count = 0;
};

// Turns record payloads into the in-memory records: checks the payload size
// against the layout, reads each field at its offset and replaces string ids
// by their texts. Indices into other tables are checked by the tables.
// Payload views come by value: stores into the record then cannot touch the
// view, so the compiler drops the per-field bounds checks the size check covers.
class CGameDbRecordDecoder {
public:
    explicit CGameDbRecordDecoder(const GlobalStringTable* strings) : m_strings(strings) {}

    // The text of a string id, or null when the table has none (or there is no table).
    const char* GetString(uint32_t id) const;

    E_GAMEDB_STATUS Weapon(CRecordBytes r, WeaponProps& out) const;
    E_GAMEDB_STATUS Specials(CRecordBytes r, SpecialsProps& out) const;
    E_GAMEDB_STATUS BuildStats(CRecordBytes r, BuildStatsProps& out) const;
    E_GAMEDB_STATUS Movement(CRecordBytes r, MovementProps& out) const;
    E_GAMEDB_STATUS Gfx(CRecordBytes r, GfxProps& out) const;
    E_GAMEDB_STATUS Unit(CRecordBytes r, UnitProps& out) const;
    E_GAMEDB_STATUS SelectionCapability(CRecordBytes r, SelectionCapabilityProps& out) const;
    E_GAMEDB_STATUS Category(CRecordBytes r, SCategoryTemplate& out, SCategoryEventIndices& events) const;
    E_GAMEDB_STATUS Command(CRecordBytes r, SCommandTemplate& out) const;
    E_GAMEDB_STATUS InterfaceEvent(CRecordBytes r, SCommandEventTemplate& out) const;
    E_GAMEDB_STATUS Cursor(CRecordBytes r, CursorProps& out) const;
    E_GAMEDB_STATUS TrainingBuild(CRecordBytes r, TrainingBuildProps& out) const;
    E_GAMEDB_STATUS TechTree(CRecordBytes r, STechTreeRecord& out) const;
    E_GAMEDB_STATUS Race(CRecordBytes r, RaceProps& out) const;
    E_GAMEDB_STATUS ChangeRace(CRecordBytes r, SChangeRaceRecord& out) const;
    E_GAMEDB_STATUS Buff(CRecordBytes r, BuffProps& out) const;
    // Effect records keep their scene object id in poolIndex until the level maps it.
    E_GAMEDB_STATUS Effect(CRecordBytes r, EffectProps& out) const;
    E_GAMEDB_STATUS Research(CRecordBytes r, ResearchProps& out) const;
    // templateCount: the unit templates loaded so far, one entry each.
    E_GAMEDB_STATUS UnitEffect(CRecordBytes r, int templateCount, SUnitEffectRecord& out) const;

private:
    void ReadResearchFields(CRecordBytes r, ResearchProps& out) const;

    const GlobalStringTable* m_strings;
};
