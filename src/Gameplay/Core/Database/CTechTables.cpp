/*
 * Stores races, researches, tech trees, production entries and building patterns, and answers
 * look-ups over them. A record that names others is checked in full before it is linked, so a
 * refusal leaves the tables unchanged. The indices are checked against what is already loaded, so
 * the records they name must come first. Rows and production lists hold pointers to the stored
 * records, not copies. The production lists are laid out lazily: a new entry marks them stale, and
 * the next look-up lays them out again.
 */
#include "Gameplay/Core/Database/CTechTables.h"

#include "Application/Log/CGameLog.h"

#include "Gameplay/Core/Database/CCommandTables.h"
#include "Gameplay/Core/Database/CGameDbRecordDecoder.h"
#include "Gameplay/Core/Database/NamedProps.h"
#include "Gameplay/Core/Database/ResearchProps.h"
#include "Gameplay/Core/Database/SCommandTemplate.h"
#include "Gameplay/Core/Database/TrainingBuildProps.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Match/CMatchRandom.h"


#include <algorithm>
#include <cstring>

namespace {

// Guards every access to m_patterns, whose set number comes from the caller.
bool validSet(int set) { return set >= 0 && set < CTechTables::PATTERN_SET_COUNT; }

} // namespace

CTechTables::CTechTables() {}

CTechTables::~CTechTables() {}

E_GAMEDB_STATUS CTechTables::AddRace(const RaceProps& race) {
    m_races.push(race);
    return GDB_STORED;
}

// Keeps the pointer and not a copy of the text, so field must outlive the tables' use of it; the
// callers here pass string literals.
E_GAMEDB_STATUS CTechTables::refuse(E_GAMEDB_STATUS status, const char* field) {
    m_refusedField = field;
    return status;
}

// Records that templates A and B stand for each other. Only row A is written, holding both
// indices, so a look-up that starts from B has to search the rows. With A = 12 of race 1 and B =
// 40 of race 2, row 12 begins 12, 40.
E_GAMEDB_STATUS CTechTables::AddRaceOverride(const SChangeRaceRecord& record, const std::vector<UnitProps*>& templates) {
    // The first race gets no column: four loaded races give three columns, for races 1 to 3.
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
        // The row count is derived from the old width, so it must be taken before
        // m_equivalenceColumns changes. On the first record both are 0 and nothing is copied.
        const int rows = EquivalenceRows();
        EquivalenceRowsTable wider(size_t(rows) * size_t(columns), 0);
        for (int row = 0; row < rows; ++row)
            std::copy_n(m_equivalence.begin() + ptrdiff_t(row) * m_equivalenceColumns, m_equivalenceColumns,
                        wider.begin() + ptrdiff_t(row) * columns);
        m_equivalence.swap(wider);
        m_equivalenceColumns = columns;
    }
    // Rows are only added at the end, and the width is settled by now, so existing rows keep their
    // offsets. The fill value 0 reads as no entry.
    if (EquivalenceRows() < count)
        m_equivalence.resize(size_t(count) * size_t(m_equivalenceColumns), 0);
    int16_t* row = m_equivalence.data() + ptrdiff_t(a) * m_equivalenceColumns;
    row[raceA - 1] = int16_t(a);
    row[raceB - 1] = int16_t(b);
    return GDB_STORED;
}

// Wraps the copy as a decode step, so that a ready-made research passes the same check and linking
// as a decoded one.
E_GAMEDB_STATUS CTechTables::AddResearch(const ResearchProps& research,
                                         CTableRow<const BuildStatsProps*> buildStats,
                                         CCommandTables& commands) {
    return AddResearchDecoded(
        [&](ResearchProps& out) {
            out = research;
            return GDB_STORED;
        },
        buildStats, commands);
}

// Runs while the record is not yet kept. An empty buildStats refuses every research, since even
// index 0 is out of range; LinkResearch relies on that when it reads buildStats[0].
E_GAMEDB_STATUS CTechTables::CheckResearch(const ResearchProps& research, CTableRow<const BuildStatsProps*> buildStats,
                                           CCommandTables& commands) {
    const int statsCount = int(buildStats.size());
    for (int level = 0; level < 3; ++level)
        if (research.levelCostIndex[level] < 0 || research.levelCostIndex[level] >= statsCount)
            return refuse(GDB_REFUSED_BAD_INDEX, "level cost index");
    // Zero or a negative number means that no command is unlocked.
    if (research.unlocksCommand > 0 && !commands.GetCommandTemplate(research.unlocksCommand))
        return refuse(GDB_REFUSED_BAD_INDEX, "unlocked command");
    return GDB_STORED;
}

// After CheckResearch passed.
void CTechTables::LinkResearch(ResearchProps& added, CTableRow<const BuildStatsProps*> buildStats,
                               CCommandTables& commands) {
    for (int level = 0; level < 3; ++level)
        added.levelCosts[level] = buildStats[size_t(added.levelCostIndex[level])];
    // The fourth cost has no index of its own in the record and takes the first build statistics.
    added.levelCosts[3] = buildStats[0];
    // The template is used without a null test because CheckResearch has already found it. The
    // counter is shared by all tables, being static.
    if (added.unlocksCommand > 0)
        commands.GetCommandTemplate(added.unlocksCommand)->enabledIndex = SCommandTemplate::enabledIndexCount++;
    // The row stores the record's address, so a stored research must stay where it is for as long
    // as the rows are in use.
    m_researchRows.Add(added.researcher, &added);
}

E_GAMEDB_STATUS CTechTables::AddTechTreeVector(const STechTreeRecord& record, int templateCount) {
    const bool units = record.kind == GDB_UNIT;
    const bool researches = record.kind == GDB_RESEARCH;
    if (!units && !researches)
        return GDB_SKIPPED_UNKNOWN_CODE;
    if (record.owner < 0 || record.owner >= templateCount)
        return refuse(GDB_REFUSED_BAD_INDEX, "owner");
    const int limit = units ? templateCount : int(m_researches.size());
    // All entries are checked before the first is added, since a refusal halfway through adding
    // would leave part of the list behind.
    for (int i = 0; i < record.count; ++i) {
        const int16_t entry = record.Entry(i);
        if (entry < 0 || entry >= limit)
            return refuse(GDB_REFUSED_BAD_INDEX, "entry");
    }
    // Both kinds share one table: owner 7 has its units under key 14 and its researches under key
    // 15.
    const int32_t key = int32_t(record.owner) * 2 + (units ? TT_UNITS : TT_RESEARCHES);
    for (int i = 0; i < record.count; ++i) {
        const int16_t entry = record.Entry(i);
        m_techTree.Add(key, entry);
        // Only units are inverted. Research numbers count from 0 as template indices do, so the
        // two would mix under the same keys.
        if (units)
            m_inverseTechTree.Add(entry, record.owner);
    }
    return GDB_STORED;
}

E_GAMEDB_STATUS CTechTables::AddTrainingBuildProp(const TrainingBuildProps& entry, int templateCount) {
    return AddTrainingBuildDecoded(
        [&](TrainingBuildProps& out) {
            out = entry;
            return GDB_STORED;
        },
        templateCount);
}

// Being static, it cannot name the refused field and returns the bare status.
E_GAMEDB_STATUS CTechTables::CheckTrainingBuild(const TrainingBuildProps& entry, int templateCount) {
    if (entry.producer < 0 || entry.producer >= templateCount || entry.product < 0 || entry.product >= templateCount)
        return GDB_REFUSED_BAD_INDEX;
    // The slot is later added to an unsigned offset, where a negative one would land far outside
    // the lists.
    if (entry.slot < 0)
        return GDB_REFUSED_BAD_VALUE;
    return GDB_STORED;
}

// After CheckTrainingBuild passed.
void CTechTables::LinkTrainingBuild(TrainingBuildProps& added, int templateCount) {
    m_producerCount = std::max(m_producerCount, std::max(int(added.producer) + 1, templateCount));
    // The lists may have to grow for this entry, so they are laid out afresh on the next look-up.
    m_productionPrepared = false;
    // Products loaded after the table was first sized still get a place.
    if (int(m_whoCanBuild.size()) < templateCount)
        m_whoCanBuild.resize(size_t(templateCount), nullptr);
    // The first entry for a product stays, whereas in a producer's slot the latest one wins.
    if (!m_whoCanBuild[size_t(added.product)])
        m_whoCanBuild[size_t(added.product)] = &added;
}

const RaceProps* CTechTables::GetRace(int index) const {
    return m_races.at(index);
}

// Answers from the template's own row where it can, else from the first row that names the
// template in its own race's column. Without a usable entry the template stands for itself; only a
// bad typeId gives null.
UnitProps* CTechTables::GetTemplateEquivalent(int typeId, int race, const std::vector<UnitProps*>& templates) const {
    if (typeId < 0 || typeId >= int(templates.size()))
        return nullptr;
    UnitProps* self = templates[typeId];
    // A marked race 0x42 becomes 2, and a bare mark becomes 0, which asks for no change.
    race &= ~RACE_MARK;
    if (race == 0 || race == self->race)
        return self;
    // Races from the data may be anything: only 1 and above name a column.
    if (race < 1 || self->race < 1)
        return self;
    const int wanted = race - 1;
    const int own = self->race - 1;
    const int columns = m_equivalenceColumns;
    // A race added after the last equivalence may have no column yet, so the column is checked
    // before the row is read.
    auto entryOf = [&](const int16_t* row) -> UnitProps* {
        const int16_t entry = wanted < columns ? row[wanted] : 0;
        return entry > 0 && entry < int(templates.size()) ? templates[entry] : self;
    };
    const int rows = EquivalenceRows();
    // Templates of race 1 usually head their own row, which saves the search below. If the row
    // does not name the template, the search still runs.
    if (self->race == 1 && typeId < rows) {
        const int16_t* row = m_equivalence.data() + ptrdiff_t(typeId) * columns;
        if (row[0] == typeId)
            return entryOf(row);
    }
    if (own < columns)
        for (int r = 0; r < rows; ++r) {
            const int16_t* row = m_equivalence.data() + ptrdiff_t(r) * columns;
            if (row[own] == typeId)
                return entryOf(row);
        }
    return self;
}

ResearchProps* CTechTables::GetResearch(int index) const {
    return m_researches.at(index);
}

// Compares names exactly, in stored order, so the first of two equal names is found. Unnamed
// researches are passed over.
const ResearchProps* CTechTables::FindResearchByName(const char* name) const {
    if (!name)
        return nullptr;
    for (const ResearchProps& research : m_researches)
        if (research.name && std::strcmp(research.name, name) == 0)
            return &research;
    return nullptr;
}

// Template indices are 16-bit here: one that changes in the cast, such as 40000, gets an empty
// row.
CTableRow<ResearchProps*> CTechTables::GetResearchProps(int templateIndex) const {
    if (templateIndex != int16_t(templateIndex))
        return CTableRow<ResearchProps*>();
    return m_researchRows.Find(templateIndex);
}

CTableRow<ResearchProps*> CTechTables::GetResearchPropsByRace(int race, const std::vector<UnitProps*>& templates) const {
    race &= ~RACE_MARK;
    CTableRow<ResearchProps*> found;
    // CheckResearch does not look at the researcher, so its index is bounded here before it is
    // used on templates.
    m_researchRows.ForEachRow([&](int32_t researcher, const CTableRow<ResearchProps*>& row) {
        if (researcher < 0 || researcher >= int(templates.size()) || templates[size_t(researcher)]->race != race)
            return false;
        found = row;
        return true;
    });
    return found;
}

// The kind must be checked too: kind 2 of template 7 would give key 16, which holds the units of
// template 8.
CTableRow<int16_t> CTechTables::GetTechTree(int templateIndex, int kind) const {
    if (templateIndex != int16_t(templateIndex) || (kind != TT_UNITS && kind != TT_RESEARCHES))
        return CTableRow<int16_t>();
    return m_techTree.Find(int32_t(templateIndex) * 2 + kind);
}

CTableRow<int16_t> CTechTables::GetInvTechTree(int templateIndex) const {
    if (templateIndex != int16_t(templateIndex))
        return CTableRow<int16_t>();
    return m_inverseTechTree.Find(templateIndex);
}

// A training entry added afterwards makes the production lists stale again, so call this after the
// last record.
void CTechTables::PrepareLookups() const {
    PrepareProduction();
    m_researchRows.Prepare();
    m_techTree.Prepare();
    m_inverseTechTree.Prepare();
}

CTableRow<TrainingBuildProps*> CTechTables::GetTrainingBuildVector(int producer) const {
    if (producer < 0 || producer >= m_producerCount)
        return CTableRow<TrainingBuildProps*>();
    PrepareProduction();
    // The starts hold one element more than there are producers, so reading producer + 1 is valid
    // for the last one too.
    const uint32_t first = m_productionStarts[size_t(producer)];
    return CTableRow<TrainingBuildProps*>(m_productionSlots.data() + first,
                                          m_productionStarts[size_t(producer) + 1] - first);
}

void CTechTables::PrepareProduction() const {
    if (m_productionPrepared)
        return;
    // A list is as long as its highest slot; the starts first hold each
    // producer's length, then become running sums. Slots are 16-bit, so the
    // sums stay far below the 32-bit limit.
    const size_t producers = size_t(m_producerCount);
    m_productionStarts.assign(producers + 1, 0);
    m_productionEntries.forEach([&](const TrainingBuildProps& entry) {
        uint32_t& length = m_productionStarts[size_t(entry.producer) + 1];
        length = std::max(length, uint32_t(entry.slot) + 1);
    });
    // If producer 0 has highest slot 2, producer 1 has no entry and producer 2 has slot 0, the
    // lengths 0, 3, 0, 1 become the starts 0, 3, 3, 4. Producer 1 then has an empty list.
    for (size_t p = 1; p <= producers; ++p)
        m_productionStarts[p] += m_productionStarts[p - 1];
    // Slots that no entry names stay null, so users of a list must test each element.
    m_productionSlots.assign(m_productionStarts[producers], nullptr);
    // In arrival order, so that the later entry of a slot stays.
    m_productionEntries.forEach([&](TrainingBuildProps& entry) {
        m_productionSlots[m_productionStarts[size_t(entry.producer)] + uint32_t(entry.slot)] = &entry;
    });
    m_productionPrepared = true;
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

// Empty patterns have no key and are skipped in the search, but one stored first can still be the
// fallback.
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
    // A draw of 10 among 4 patterns gives index 2. Index 0 is also a valid draw, so the result
    // alone does not tell an empty set.
    const int index = int(draw % uint32_t(m_patterns[set].size()));
    out = m_patterns[set][index];
    return index;
}

void CTechTables::Clean() {
    m_races.clear();
    m_equivalence.clear();
    m_equivalenceColumns = 0;
    // The rows go before the researches they point to.
    m_researchRows.Clear();
    m_researches.clear();
    m_techTree.Clear();
    m_inverseTechTree.Clear();
    m_producerCount = 0;
    m_productionStarts.clear();
    m_productionSlots.clear();
    // Nothing is left to lay out, and with a producer count of 0 no look-up reads the emptied
    // starts.
    m_productionPrepared = true;
    m_whoCanBuild.clear();
    m_productionEntries.clear();
    for (auto& set : m_patterns)
        set.clear();
}
