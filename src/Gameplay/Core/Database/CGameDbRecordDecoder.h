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
class CGameDbRecordDecoder {
public:
    explicit CGameDbRecordDecoder(const GlobalStringTable* strings) : m_strings(strings) {}

    // The text of a string id, or null when the table has none (or there is no table).
    const char* GetString(uint32_t id) const;

    E_GAMEDB_STATUS Weapon(const CRecordBytes& r, WeaponProps& out) const;
    E_GAMEDB_STATUS Specials(const CRecordBytes& r, SpecialsProps& out) const;
    E_GAMEDB_STATUS BuildStats(const CRecordBytes& r, BuildStatsProps& out) const;
    E_GAMEDB_STATUS Movement(const CRecordBytes& r, MovementProps& out) const;
    E_GAMEDB_STATUS Gfx(const CRecordBytes& r, GfxProps& out) const;
    E_GAMEDB_STATUS Unit(const CRecordBytes& r, UnitProps& out) const;
    E_GAMEDB_STATUS SelectionCapability(const CRecordBytes& r, SelectionCapabilityProps& out) const;
    E_GAMEDB_STATUS Category(const CRecordBytes& r, SCategoryTemplate& out, SCategoryRecord& events) const;
    E_GAMEDB_STATUS Command(const CRecordBytes& r, SCommandTemplate& out) const;
    E_GAMEDB_STATUS InterfaceEvent(const CRecordBytes& r, SCommandEventTemplate& out) const;
    E_GAMEDB_STATUS Cursor(const CRecordBytes& r, CursorProps& out) const;
    E_GAMEDB_STATUS TrainingBuild(const CRecordBytes& r, TrainingBuildProps& out) const;
    E_GAMEDB_STATUS TechTree(const CRecordBytes& r, STechTreeRecord& out) const;
    E_GAMEDB_STATUS Race(const CRecordBytes& r, RaceProps& out) const;
    E_GAMEDB_STATUS ChangeRace(const CRecordBytes& r, SChangeRaceRecord& out) const;
    E_GAMEDB_STATUS Buff(const CRecordBytes& r, BuffProps& out) const;
    // Effect records keep their scene object id in poolIndex until the level maps it.
    E_GAMEDB_STATUS Effect(const CRecordBytes& r, EffectProps& out) const;
    E_GAMEDB_STATUS Research(const CRecordBytes& r, ResearchProps& out) const;
    // templateCount: the unit templates loaded so far, one entry each.
    E_GAMEDB_STATUS UnitEffect(const CRecordBytes& r, int templateCount, SUnitEffectRecord& out) const;

private:
    const GlobalStringTable* m_strings;
};
