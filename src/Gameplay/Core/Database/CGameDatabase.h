#pragma once

#include "Gameplay/Core/Database/CByteArena.h"
#include "Gameplay/Core/Database/CCommandTables.h"
#include "Gameplay/Core/Database/CTechTables.h"
#include "Gameplay/Core/Database/CRecordTable.h"
#include "Gameplay/Core/Database/CUninitialisedAllocator.h"
#include "Gameplay/Core/Database/EGameDbRecord.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Database/NamedProps.h"
#include "Gameplay/Core/Database/PlainProps.h"
#include "Gameplay/Core/Database/UnitProps.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class CRecordBytes;
class GlobalStringTable;
class IPoolIndexSource;

// The game database of one match: the property records, unit templates,
// command tables and tech tables read from "gamedb.gamedb", and the working
// tables derived from them once all records are in.
//
// Records arrive one at a time in file order (LoadTemplateInstance) and may
// only refer to records before them. Each is decoded field by field, then
// every index it holds is checked against what is loaded; a record that
// fails is refused with one log line naming its kind and reason, and the
// tables stay as they were. FinishLoadingTemplates then runs, in this order:
// the fixed type names, the command linking, the limits, the cooldown slots
// and the faction reveal reset, and the alternate attack-move when asked.
class CGameDatabase {
public:
    // Job kinds of the production buttons.
    enum E_JOB_KIND { JOB_RESEARCH = 1, JOB_TRAINING = 2, JOB_ALL = 3 };
    // True when the entry (by its id word) must be hidden.
    typedef bool (*ButtonFilter)(int idWord, int jobKind, void* context);

    // Template type ids of the fixed unit-type names, read once per match.
    static SUnitTypeValues Unit;

    CGameDatabase();
    ~CGameDatabase();
    CGameDatabase(const CGameDatabase&) = delete;
    CGameDatabase& operator=(const CGameDatabase&) = delete;

    // Match set-up: the unit-type values and the enable-bit counter start at 0.
    void BeginMatch();
    // Names resolve through the table while records load; it must outlive them.
    void SetStringTable(const GlobalStringTable* strings) { m_strings = strings; }
    // Without a source, effect templates get pool index 0.
    void SetPoolIndexSource(IPoolIndexSource* pools) { m_pools = pools; }

    // Stores one record (data code, payload, payload size) or refuses it
    // with a log line naming its index in the file (-1 unknown), kind and field.
    // Inline, as the reader calls it once per record.
    E_GAMEDB_STATUS LoadTemplateInstance(int code, const uint8_t* payload, int size, int index = -1) {
        m_refusedField = nullptr;
        m_tech.ClearRefusedField();
        const E_GAMEDB_STATUS status = Dispatch(code, payload, size);
        if (IsGameDbRefusal(status))
            LogRefusal(code, size, index, status);
        return status;
    }
    // The limit vectors are the match's (see InitLimits).
    void FinishLoadingTemplates(std::vector<int16_t>& unitLimits, std::vector<int16_t>& researchLimits,
                                bool alternateAttackMove);
    // Frees every table; the flags a match clears are cleared.
    void Clean();
    // Program start state of every process-wide flag and value.
    static void ResetStatics();

    const char* GetGlobalString(uint32_t id) const;

    // Plain tables, by index; null outside the table.
    const WeaponProps* GetWeapon(int index) const;
    const SpecialsProps* GetSpecials(int index) const;
    const BuildStatsProps* GetBuildStats(int index) const;
    const MovementProps* GetMovement(int index) const;
    const GfxProps* GetGfx(int index) const;
    int GetWeaponCount() const { return int(m_weapons.size()); }
    int GetSpecialsCount() const { return int(m_specials.size()); }
    int GetBuildStatsCount() const { return int(m_buildStats.size()); }
    int GetMovementCount() const { return int(m_movements.size()); }
    int GetGfxCount() const { return int(m_gfx.size()); }

    // Unit templates.
    int GetTemplateCount() const { return int(m_templates.size()); }
    UnitProps* FindTemplate(int typeId) const; // null outside the table
    UnitProps* FindTeplateByUniqId(int uniqueId) const; // the last template with that id
    UnitProps* FindTemplateByName(const char* typeName) const; // the first, exact match
    UnitProps* GetTemplateEquivalent(int typeId, int race) const;
    const std::vector<UnitProps*>& GetTemplates() const { return m_templates; }
    void ReadUnitTypesValues(bool force);

    int GetEffectCount() const { return int(m_effects.size()); }
    const EffectProps* GetEffectTemplate(int index) const;
    int GetBuffCount() const { return int(m_buffs.size()); }
    const BuffProps* GetBuff(int index) const;
    // The effect pool index for a hit of one template on another; 0 = none.
    int GetShootEffect(int shooterTypeId, int targetTypeId) const;

    CCommandTables& Commands() { return m_commands; }
    const CCommandTables& Commands() const { return m_commands; }
    CTechTables& Tech() { return m_tech; }
    const CTechTables& Tech() const { return m_tech; }

    // Limits: the vectors mirror the templates' and researches' limits for
    // scripts and saved games; the templates hold the values in effect.
    void InitLimits(std::vector<int16_t>& unitLimits, std::vector<int16_t>& researchLimits);
    void SetLimitsUnits(const std::vector<int16_t>& unitLimits);
    void SetLimitsResearch(const std::vector<int16_t>& researchLimits);

    // Per template, a cooldown slot for each command its categories and its
    // own event offer with a cooldown.
    void InitCooldowns();

    // Recomputes the shown slot of every production (JOB_TRAINING) and/or
    // research (JOB_RESEARCH) entry: hidden ones get -1, the later buttons of
    // their row of four close up. Without a filter, an entry is hidden when
    // its product's or its own limit is negative. The command cursor's mode
    // refresh that follows is the caller's.
    void RefreshDisabledButtons(int jobs, ButtonFilter filter, void* context);

    // Every template's faction becomes unrevealed.
    void InitRevealFaction();
    // Reveals the listed templates' faction to a vision slot.
    void RevealFactionToSerial(int serial, const std::vector<int>& typeIds);
    static bool IsFactionRevealed(const UnitProps& unit, int serial);

private:
    E_GAMEDB_STATUS Dispatch(int code, const uint8_t* payload, int size);
    E_GAMEDB_STATUS refuse(E_GAMEDB_STATUS status, const char* field);
    void LogRefusal(int code, int size, int index, E_GAMEDB_STATUS status) const;
    // Decodes a unit template into its place; the indices it holds must name loaded records.
    E_GAMEDB_STATUS AddTemplate(const CRecordBytes& record);
    E_GAMEDB_STATUS ResolveTemplate(UnitProps& unit);
    E_GAMEDB_STATUS AddUnitEffect(const uint8_t* payload, int size);
    E_GAMEDB_STATUS AddEffectTemplate(const EffectProps& effect);
    void RefreshProduction(ButtonFilter filter, void* context);
    void RefreshResearch(ButtonFilter filter, void* context);
    // The event's command id when that command has a cooldown and a slot, else -1.
    int CooldownCommandOf(const struct SCommandEventTemplate* event) const;
    void SortUniqueIds() const;

    const GlobalStringTable* m_strings;
    IPoolIndexSource* m_pools;
    // The field the record being loaded was refused at, when its kind alone does not tell.
    const char* m_refusedField;
    // Records by value in blocks that never move, since templates, researches
    // and the game keep pointers to them.
    CRecordTable<WeaponProps> m_weapons;
    CRecordTable<SpecialsProps> m_specials;
    CRecordTable<BuildStatsProps> m_buildStats;
    // Grown by appends only, so it needs no zero-filled blocks (nor m_uniqueIds).
    std::vector<const BuildStatsProps*, CUninitialisedAllocator<const BuildStatsProps*>> m_buildStatsView;
    CRecordTable<MovementProps> m_movements;
    CRecordTable<GfxProps> m_gfx;
    CRecordTable<UnitProps> m_templateRecords;
    std::vector<UnitProps*> m_templates; // into m_templateRecords, by type id
    static const std::size_t FIRST_TEMPLATES = 64;
    // (unique id, type id) of every template; sorted by both when
    // m_uniqueIdsSorted, so the last template of an id is the last of its run.
    typedef std::pair<int32_t, int32_t> SUniqueId;
    mutable std::vector<SUniqueId, CUninitialisedAllocator<SUniqueId>> m_uniqueIds;
    mutable bool m_uniqueIdsSorted = true;
    // The templates' cooldown slot rows, one after another (InitCooldowns).
    struct SFreeBlock {
        void operator()(uint8_t* block) const { CUninitialisedAllocator<uint8_t>().deallocate(block, 0); }
    };
    std::unique_ptr<uint8_t, SFreeBlock> m_cooldownSlots;
    // The unit effects' rows of the templates (shootEffectIndices).
    CByteArena m_shootEffects;
    CRecordTable<EffectProps> m_effects;
    // What a unit effect's entry (a byte) stands for: the low byte of the
    // named effect's pool index. Entries name only effects loaded before them.
    static const int EFFECT_TABLE_SIZE = 256;
    int8_t m_effectPoolIndices[EFFECT_TABLE_SIZE];
    CRecordTable<BuffProps> m_buffs;
    CCommandTables m_commands;
    CTechTables m_tech;
};
