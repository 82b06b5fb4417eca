#pragma once

#include "Gameplay/Core/Database/CKeyedRows.h"
#include "Gameplay/Core/Database/CRecordTable.h"
#include "Gameplay/Core/Database/CTableRow.h"
#include "Gameplay/Core/Database/CUninitialisedAllocator.h"
#include "Gameplay/Core/Database/EGameDbRecord.h"
#include "Gameplay/Core/Database/NamedProps.h"
#include "Gameplay/Core/Database/ResearchProps.h"
#include "Gameplay/Core/Database/TrainingBuildProps.h"

#include <cstdint>
#include <vector>

struct UnitProps;
struct BuildStatsProps;
struct STechTreeRecord;
struct SChangeRaceRecord;
class CCommandTables;
class CMatchRandom;

// Who may make what: races and the race equivalence of templates, researches
// with their level costs, tech trees, production lists by button slot, and
// the computer players' building patterns.
class CTechTables {
public:
    enum TT_TYPE { TT_UNITS = 0, TT_RESEARCHES = 1 };
    static const int PATTERN_SET_COUNT = 4; // one per computer-player difficulty
    static const int RACE_MARK = 0x40;      // a player's extra race bit, cleared by every look-up

    CTechTables();
    ~CTechTables();

    E_GAMEDB_STATUS AddRace(const RaceProps& race);
    // templates: the unit templates loaded so far.
    E_GAMEDB_STATUS AddRaceOverride(const SChangeRaceRecord& record, const std::vector<UnitProps*>& templates);
    // The level costs name build statistics; a named command gets the next enable bit.
    E_GAMEDB_STATUS AddResearch(const ResearchProps& research, CTableRow<const BuildStatsProps*> buildStats,
                                CCommandTables& commands);
    E_GAMEDB_STATUS AddTechTreeVector(const STechTreeRecord& record, int templateCount);
    E_GAMEDB_STATUS AddTrainingBuildProp(const TrainingBuildProps& entry, int templateCount);
    // The same two, with the record written into its place by
    // decode(record), which returns GDB_STORED or the refusal it met.
    template <typename Decode>
    E_GAMEDB_STATUS AddResearchDecoded(Decode decode, CTableRow<const BuildStatsProps*> buildStats,
                                       CCommandTables& commands) {
        E_GAMEDB_STATUS status = GDB_STORED;
        ResearchProps* added = m_researches.pushIf([&](ResearchProps& research) {
            status = decode(research);
            if (status == GDB_STORED)
                status = CheckResearch(research, buildStats, commands);
            return status == GDB_STORED;
        });
        if (added)
            LinkResearch(*added, buildStats, commands);
        return status;
    }
    template <typename Decode>
    E_GAMEDB_STATUS AddTrainingBuildDecoded(Decode decode, int templateCount) {
        E_GAMEDB_STATUS status = GDB_STORED;
        TrainingBuildProps* added = m_productionEntries.pushIf([&](TrainingBuildProps& entry) {
            status = decode(entry);
            if (status == GDB_STORED)
                status = CheckTrainingBuild(entry, templateCount);
            return status == GDB_STORED;
        });
        if (added)
            LinkTrainingBuild(*added, templateCount);
        return status;
    }

    int GetRaceCount() const { return int(m_races.size()); }
    const RaceProps* GetRace(int index) const;
    // The template that stands for typeId in the race, or the template itself.
    UnitProps* GetTemplateEquivalent(int typeId, int race, const std::vector<UnitProps*>& templates) const;

    int GetResearchCount() const { return int(m_researches.size()); }
    // Every research in file order.
    const CRecordTable<ResearchProps>& GetResearches() const { return m_researches; }
    ResearchProps* GetResearch(int index) const;
    const ResearchProps* FindResearchByName(const char* name) const;
    // Rows of researches and tech trees are views, valid until the next record.
    CTableRow<ResearchProps*> GetResearchProps(int templateIndex) const;
    // The researches of the first researcher template (by template index)
    // whose race is the given one; empty when none.
    CTableRow<ResearchProps*> GetResearchPropsByRace(int race, const std::vector<UnitProps*>& templates) const;
    // Researchers in template order, each with its researches.
    const CKeyedRows<ResearchProps*>& GetResearchRows() const { return m_researchRows; }

    CTableRow<int16_t> GetTechTree(int templateIndex, int kind) const;
    CTableRow<int16_t> GetInvTechTree(int templateIndex) const;

    // A producer's (template index) entries by slot, null in a slot no entry
    // names; empty for a template that produces nothing. A view, valid until
    // the next record.
    CTableRow<TrainingBuildProps*> GetTrainingBuildVector(int producer) const;
    // Calls visit(list) for every producer's non-empty list, in producer order.
    template <typename Visit>
    void ForEachProductionList(Visit visit) const {
        PrepareProduction();
        for (int p = 0; p < m_producerCount; ++p) {
            const uint32_t first = m_productionStarts[size_t(p)];
            const uint32_t end = m_productionStarts[size_t(p) + 1];
            if (end != first)
                visit(CTableRow<TrainingBuildProps*>(m_productionSlots.data() + first, end - first));
        }
    }
    // Producers run from 0 to this count - 1.
    int GetProducerCount() const { return m_producerCount; }
    const TrainingBuildProps* WhoCanBuildMe(int product) const;

    // Scripts build patterns: element 0 the key, then template indices.
    void AddBuildingPattern(int set, const std::vector<int32_t>& pattern);
    // The first pattern of the key, else the set's first; empty for an empty set.
    void GetBuildingPattern(std::vector<int32_t>& out, int set, int key) const;
    // Draws a pattern with the match's generator, which advances once even
    // for an empty set; returns the drawn index (0 for an empty set).
    int GetRandomBuildingPattern(std::vector<int32_t>& out, int set, CMatchRandom& random) const;

    // Lays out the rows once all records are in, so that later look-ups only read.
    void PrepareLookups() const;

    void Clean();

    // The field the last refusal of a record with several named none by its
    // kind alone; null when it did not say. Cleared by the caller.
    const char* GetRefusedField() const { return m_refusedField; }
    void ClearRefusedField() { m_refusedField = nullptr; }

private:
    E_GAMEDB_STATUS refuse(E_GAMEDB_STATUS status, const char* field);
    E_GAMEDB_STATUS CheckResearch(const ResearchProps& research, CTableRow<const BuildStatsProps*> buildStats,
                                  CCommandTables& commands);
    void LinkResearch(ResearchProps& added, CTableRow<const BuildStatsProps*> buildStats, CCommandTables& commands);
    static E_GAMEDB_STATUS CheckTrainingBuild(const TrainingBuildProps& entry, int templateCount);
    void LinkTrainingBuild(TrainingBuildProps& added, int templateCount);
    const char* m_refusedField = nullptr;
    CRecordTable<RaceProps> m_races;
    // One row per template of m_equivalenceColumns entries, back to back;
    // column c stands for race c + 1; 0 = no entry.
    // Grown with an explicit fill value, so its blocks need no zero fill of their own.
    typedef std::vector<int16_t, CUninitialisedAllocator<int16_t>> EquivalenceRowsTable;
    EquivalenceRowsTable m_equivalence;
    // The width of every row: the most columns seen so far.
    int m_equivalenceColumns = 0;
    int EquivalenceRows() const { return m_equivalenceColumns ? int(m_equivalence.size()) / m_equivalenceColumns : 0; }
    CRecordTable<ResearchProps> m_researches;
    CKeyedRows<ResearchProps*> m_researchRows; // by researcher
    CKeyedRows<int16_t> m_techTree;            // by owner * 2 + TT_TYPE
    CKeyedRows<int16_t> m_inverseTechTree;     // owners by required unit template
    CRecordTable<TrainingBuildProps> m_productionEntries;
    // The production lists, laid out on the first look-up after an entry
    // was added: every producer's slots back to back, a later entry of a
    // slot in place of the earlier. One block for all lists, instead of one
    // each.
    void PrepareProduction() const;
    int m_producerCount = 0; // the templates loaded, or more when an entry named a later producer
    mutable std::vector<uint32_t, CUninitialisedAllocator<uint32_t>> m_productionStarts; // by producer, then the end
    mutable std::vector<TrainingBuildProps*, CUninitialisedAllocator<TrainingBuildProps*>> m_productionSlots;
    mutable bool m_productionPrepared = true;
    std::vector<const TrainingBuildProps*, CUninitialisedAllocator<const TrainingBuildProps*>> m_whoCanBuild;
    std::vector<std::vector<int32_t>> m_patterns[PATTERN_SET_COUNT];
};
