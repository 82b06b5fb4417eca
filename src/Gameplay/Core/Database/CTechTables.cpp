#include "Gameplay/Core/Database/CTechTables.h"

#include "Application/Log/CGameLog.h"

#include "Gameplay/Core/CMatchRandom.h"
#include "Gameplay/Core/Database/CCommandTables.h"
#include "Gameplay/Core/Database/CGameDbRecordDecoder.h"
#include "Gameplay/Core/Database/NamedProps.h"
#include "Gameplay/Core/Database/ResearchProps.h"
#include "Gameplay/Core/Database/SCommandTemplate.h"
#include "Gameplay/Core/Database/TrainingBuildProps.h"
#include "Gameplay/Core/Database/UnitProps.h"


#include <cstring>

namespace {

template <typename T>
const std::vector<T>& emptyVector() {
    static const std::vector<T> empty;
    return empty;
}

bool validSet(int set) { return set >= 0 && set < CTechTables::PATTERN_SET_COUNT; }

} // namespace

CTechTables::CTechTables() {}

CTechTables::~CTechTables() {}

E_GAMEDB_STATUS CTechTables::AddRace(const RaceProps& race) {
    m_races.push_back(std::unique_ptr<RaceProps>(new RaceProps(race)));
    return GDB_STORED;
}

E_GAMEDB_STATUS CTechTables::refuse(E_GAMEDB_STATUS status, const char* field) {
    m_refusedField = field;
    return status;
}

E_GAMEDB_STATUS CTechTables::AddRaceOverride(const SChangeRaceRecord& record, const std::vector<UnitProps*>& templates) {
    const int columns = int(m_races.size()) - 1;
    if (columns <= 0)
        return GDB_REFUSED_NO_RACES;
    const int count = int(templates.size());
    const int a = record.templateA;
    const int b = record.templateB;
    if (a < 0 || a >= count || b < 0 || b >= count)
        return GDB_REFUSED_BAD_INDEX;
    const int raceA = templates[a]->race;
    const int raceB = templates[b]->race;
    if (raceA < 1 || raceA > columns || raceB < 1 || raceB > columns)
        return GDB_REFUSED_BAD_VALUE;
    // Templates and races loaded after the first equivalence still get a row
    // and a column of their own. Rows are only widened when a race was added,
    // not on every record: a file has one record per template pair.
    if (columns > m_equivalenceColumns) {
        for (std::vector<int16_t>& row : m_equivalence)
            row.resize(size_t(columns), 0);
        m_equivalenceColumns = columns;
    }
    if (int(m_equivalence.size()) < count)
        m_equivalence.resize(size_t(count), std::vector<int16_t>(size_t(m_equivalenceColumns), 0));
    m_equivalence[a][raceA - 1] = int16_t(a);
    m_equivalence[a][raceB - 1] = int16_t(b);
    return GDB_STORED;
}

E_GAMEDB_STATUS CTechTables::AddResearch(const ResearchProps& research,
                                         const std::vector<const BuildStatsProps*>& buildStats,
                                         CCommandTables& commands) {
    const int statsCount = int(buildStats.size());
    for (int level = 0; level < 3; ++level)
        if (research.levelCostIndex[level] < 0 || research.levelCostIndex[level] >= statsCount)
            return refuse(GDB_REFUSED_BAD_INDEX, "level cost index");
    SCommandTemplate* unlocked = nullptr;
    if (research.unlocksCommand > 0) {
        unlocked = commands.GetCommandTemplate(research.unlocksCommand);
        if (!unlocked)
            return refuse(GDB_REFUSED_BAD_INDEX, "unlocked command");
    }
    std::unique_ptr<ResearchProps> added(new ResearchProps(research));
    for (int level = 0; level < 3; ++level)
        added->levelCosts[level] = buildStats[research.levelCostIndex[level]];
    added->levelCosts[3] = buildStats[0];
    if (unlocked)
        unlocked->enabledIndex = SCommandTemplate::enabledIndexCount++;
    m_researchMap[added->researcher].push_back(added.get());
    m_researches.push_back(std::move(added));
    return GDB_STORED;
}

E_GAMEDB_STATUS CTechTables::AddTechTreeVector(const STechTreeRecord& record, int templateCount) {
    const bool units = record.kind == GDB_UNIT;
    const bool researches = record.kind == GDB_RESEARCH;
    if (!units && !researches)
        return GDB_SKIPPED_UNKNOWN_CODE;
    if (record.owner < 0 || record.owner >= templateCount)
        return refuse(GDB_REFUSED_BAD_INDEX, "owner");
    const int limit = units ? templateCount : int(m_researches.size());
    for (int16_t entry : record.entries)
        if (entry < 0 || entry >= limit)
            return refuse(GDB_REFUSED_BAD_INDEX, "entry");
    TECH_TREE_ELM& element = m_techTree[record.owner];
    std::vector<int16_t>& owned = units ? element.units : element.researches;
    owned.insert(owned.end(), record.entries.begin(), record.entries.end());
    if (units)
        for (int16_t entry : record.entries)
            m_inverseTechTree[entry].push_back(record.owner);
    return GDB_STORED;
}

E_GAMEDB_STATUS CTechTables::AddTrainingBuildProp(const TrainingBuildProps& entry, int templateCount) {
    if (entry.producer < 0 || entry.producer >= templateCount || entry.product < 0 || entry.product >= templateCount)
        return GDB_REFUSED_BAD_INDEX;
    if (entry.slot < 0)
        return GDB_REFUSED_BAD_VALUE;
    m_productionEntries.push_back(std::unique_ptr<TrainingBuildProps>(new TrainingBuildProps(entry)));
    TrainingBuildProps* added = m_productionEntries.back().get();
    std::vector<TrainingBuildProps*>& slots = m_production[entry.producer];
    if (entry.slot >= int(slots.size()))
        slots.resize(entry.slot + 1, nullptr);
    slots[entry.slot] = added;
    // Products loaded after the table was first sized still get a place.
    if (int(m_whoCanBuild.size()) < templateCount)
        m_whoCanBuild.resize(templateCount, nullptr);
    if (!m_whoCanBuild[entry.product])
        m_whoCanBuild[entry.product] = added;
    return GDB_STORED;
}

const RaceProps* CTechTables::GetRace(int index) const {
    return index >= 0 && index < int(m_races.size()) ? m_races[index].get() : nullptr;
}

UnitProps* CTechTables::GetTemplateEquivalent(int typeId, int race, const std::vector<UnitProps*>& templates) const {
    if (typeId < 0 || typeId >= int(templates.size()))
        return nullptr;
    UnitProps* self = templates[typeId];
    race &= ~RACE_MARK;
    if (race == 0 || race == self->race)
        return self;
    // Races from the data may be anything: only 1 and above name a column.
    if (race < 1 || self->race < 1)
        return self;
    const int wanted = race - 1;
    const int own = self->race - 1;
    auto entryOf = [&](const std::vector<int16_t>& row) -> UnitProps* {
        const int16_t entry = wanted < int(row.size()) ? row[wanted] : 0;
        return entry > 0 && entry < int(templates.size()) ? templates[entry] : self;
    };
    if (self->race == 1 && typeId < int(m_equivalence.size())) {
        const std::vector<int16_t>& row = m_equivalence[typeId];
        if (!row.empty() && row[0] == typeId)
            return entryOf(row);
    }
    for (const std::vector<int16_t>& row : m_equivalence)
        if (own < int(row.size()) && row[own] == typeId)
            return entryOf(row);
    return self;
}

ResearchProps* CTechTables::GetResearch(int index) const {
    return index >= 0 && index < int(m_researches.size()) ? m_researches[index].get() : nullptr;
}

const ResearchProps* CTechTables::FindResearchByName(const char* name) const {
    if (!name)
        return nullptr;
    for (const auto& research : m_researches)
        if (research->name && std::strcmp(research->name, name) == 0)
            return research.get();
    return nullptr;
}

const std::vector<ResearchProps*>& CTechTables::GetResearchProps(int templateIndex) const {
    auto found = m_researchMap.find(int16_t(templateIndex));
    if (templateIndex != int16_t(templateIndex) || found == m_researchMap.end())
        return emptyVector<ResearchProps*>();
    return found->second;
}

const std::vector<ResearchProps*>& CTechTables::GetResearchPropsByRace(int race,
                                                                       const std::vector<UnitProps*>& templates) const {
    race &= ~RACE_MARK;
    for (const auto& entry : m_researchMap) {
        const int researcher = entry.first;
        if (researcher >= 0 && researcher < int(templates.size()) && templates[researcher]->race == race)
            return entry.second;
    }
    return emptyVector<ResearchProps*>();
}

const std::vector<int16_t>& CTechTables::GetTechTree(int templateIndex, int kind) const {
    auto found = m_techTree.find(int16_t(templateIndex));
    if (templateIndex != int16_t(templateIndex) || found == m_techTree.end())
        return emptyVector<int16_t>();
    if (kind == TT_UNITS)
        return found->second.units;
    if (kind == TT_RESEARCHES)
        return found->second.researches;
    return emptyVector<int16_t>();
}

const std::vector<int16_t>& CTechTables::GetInvTechTree(int templateIndex) const {
    auto found = m_inverseTechTree.find(int16_t(templateIndex));
    if (templateIndex != int16_t(templateIndex) || found == m_inverseTechTree.end())
        return emptyVector<int16_t>();
    return found->second;
}

const std::vector<TrainingBuildProps*>& CTechTables::GetTrainingBuildVector(int producer) const {
    auto found = m_production.find(int16_t(producer));
    if (producer != int16_t(producer) || found == m_production.end())
        return emptyVector<TrainingBuildProps*>();
    return found->second;
}

const TrainingBuildProps* CTechTables::WhoCanBuildMe(int product) const {
    return product >= 0 && product < int(m_whoCanBuild.size()) ? m_whoCanBuild[product] : nullptr;
}

void CTechTables::AddBuildingPattern(int set, const std::vector<int32_t>& pattern) {
    if (!validSet(set)) {
        CGameLog::error("building pattern: no pattern set %d", set);
        return;
    }
    m_patterns[set].push_back(pattern);
}

void CTechTables::GetBuildingPattern(std::vector<int32_t>& out, int set, int key) const {
    out.clear();
    if (!validSet(set) || m_patterns[set].empty())
        return;
    for (const std::vector<int32_t>& pattern : m_patterns[set]) {
        if (!pattern.empty() && pattern[0] == key) {
            out = pattern;
            return;
        }
    }
    out = m_patterns[set].front();
}

int CTechTables::GetRandomBuildingPattern(std::vector<int32_t>& out, int set, CMatchRandom& random) const {
    out.clear();
    const uint32_t draw = random.Next();
    if (!validSet(set) || m_patterns[set].empty())
        return 0;
    const int index = int(draw % uint32_t(m_patterns[set].size()));
    out = m_patterns[set][index];
    return index;
}

void CTechTables::Clean() {
    m_races.clear();
    m_equivalence.clear();
    m_equivalenceColumns = 0;
    m_researchMap.clear();
    m_researches.clear();
    m_techTree.clear();
    m_inverseTechTree.clear();
    m_production.clear();
    m_whoCanBuild.clear();
    m_productionEntries.clear();
    for (auto& set : m_patterns)
        set.clear();
}
