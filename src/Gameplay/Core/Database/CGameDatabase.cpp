/*
 * Builds the game database of a match from single records and answers look-ups in it. Dispatch
 * decodes a record by its code and stores it or returns why not; records refer to earlier ones by
 * index, so the load order matters. After the last record FinishLoadingTemplates sorts the look-up
 * lists, reads the named types, links the commands and derives limits, cooldown slots and button
 * places. Commands and technology live in m_commands and m_tech, which get the templates or their
 * count from here when they need them. Clean empties it all, while the static Unit is shared by
 * every instance.
 */
#include "Gameplay/Core/Database/CGameDatabase.h"

#include "Application/Log/CGameLog.h"

#include "Application/Data/GlobalStringTable.h"
#include "Gameplay/Core/Database/ByteLimits.h"
#include "Gameplay/Core/Database/CGameDbRecordDecoder.h"
#include "Gameplay/Core/Database/CRecordBytes.h"
#include "Gameplay/Core/Database/IPoolIndexSource.h"
#include "Gameplay/Core/Database/NamedProps.h"
#include "Gameplay/Core/Database/PlainProps.h"
#include "Gameplay/Core/Database/ResearchProps.h"
#include "Gameplay/Core/Database/SCategoryTemplate.h"
#include "Gameplay/Core/Database/SCommandEventTemplate.h"
#include "Gameplay/Core/Database/SCommandTemplate.h"
#include "Gameplay/Core/Database/TrainingBuildProps.h"
#include "Gameplay/Core/Database/UnitProps.h"


#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>


namespace {

// Serves only the text of a refusal in the log; a code without a name here is still logged, as
// unknown.
const char* recordName(int code) {
    switch (code) {
    case GDB_WEAPON: return "weapon";
    case GDB_SPECIALS: return "special";
    case GDB_BUILD_STATS: return "build statistics";
    case GDB_MOVEMENT: return "movement";
    case GDB_GFX: return "graphics";
    case GDB_UNIT: return "unit template";
    case GDB_SELECTION_CAPABILITY: return "selection capability";
    case GDB_UNIT_CATEGORY: return "unit category";
    case GDB_COMMAND: return "command template";
    case GDB_INTERFACE_EVENT: return "interface event";
    case GDB_CURSOR: return "cursor";
    case GDB_TRAINING_BUILD: return "production entry";
    case GDB_TECH_TREE: return "tech tree";
    case GDB_RACE: return "race";
    case GDB_CHANGE_RACE: return "race equivalence";
    case GDB_BUFF: return "buff";
    case GDB_RESEARCH: return "research";
    case GDB_UNIT_EFFECT: return "unit effect";
    case GDB_EFFECT: return "effect template";
    default: return "unknown";
    }
}

// Indexed by the status value, so the order must follow the enumeration.
const char* const s_statusNames[] = {
    "stored",                          // GDB_STORED
    "unknown data code",               // GDB_SKIPPED_UNKNOWN_CODE
    "arrived after the commands were linked", // GDB_SKIPPED_AFTER_LINKING
    "payload too short",               // GDB_REFUSED_SHORT
    "payload too long",                // GDB_REFUSED_TOO_LONG
    "index names no record loaded before it", // GDB_REFUSED_BAD_INDEX
    "value out of range",              // GDB_REFUSED_BAD_VALUE
    "no races loaded before it",       // GDB_REFUSED_NO_RACES
};
// Catches a status added without a name, but not two names in the wrong order.
static_assert(sizeof(s_statusNames) / sizeof(s_statusNames[0]) == E_GAMEDB_STATUS_COUNT, "one name per status");

// Index 0 means none; any other must name a loaded record.
template <typename T>
bool resolveOptional(const CRecordTable<T>& table, int index, const T*& out) {
    // Since 0 is taken for none, the record at position 0 of a table cannot be named this way.
    // False means a non-zero index with no record behind it, and out is null then too.
    out = nullptr;
    if (index == 0)
        return true;
    out = table.at(index);
    return out != nullptr;
}

// The field a refusal is about where the kind and the reason tell it alone.
const char* fieldOfKind(int code, E_GAMEDB_STATUS status) {
    // Tested before the kind, because a wrong size concerns the whole payload whatever the record
    // holds.
    if (status == GDB_REFUSED_SHORT || status == GDB_REFUSED_TOO_LONG)
        return "payload size";
    switch (code) {
    case GDB_UNIT: return "typeId";
    case GDB_UNIT_CATEGORY: return status == GDB_REFUSED_BAD_VALUE ? "event count" : "event index";
    case GDB_COMMAND: return "id";
    case GDB_INTERFACE_EVENT: return "command index";
    case GDB_TRAINING_BUILD: return status == GDB_REFUSED_BAD_VALUE ? "slot" : "producer or product";
    case GDB_TECH_TREE: return "entry count";
    case GDB_CHANGE_RACE:
        return status == GDB_REFUSED_NO_RACES ? "races" : status == GDB_REFUSED_BAD_VALUE ? "template race" : "template";
    default: return "record";
    }
}

} // namespace

const char* GetGameDbStatusName(E_GAMEDB_STATUS status) {
    // The range test keeps a value cast from elsewhere from reading past the names.
    return status >= 0 && status < E_GAMEDB_STATUS_COUNT ? s_statusNames[status] : "invalid status";
}

SUnitTypeValues CGameDatabase::Unit;

// Both sources start out null and the code copes with that: GetGlobalString then gives null, and
// effects get pool index 0.
CGameDatabase::CGameDatabase() : m_strings(nullptr), m_pools(nullptr), m_refusedField(nullptr) {
    std::fill(std::begin(m_effectPoolIndices), std::end(m_effectPoolIndices), int8_t(0));
}

CGameDatabase::~CGameDatabase() { Clean(); }

void CGameDatabase::BeginMatch() {
    // Drops the values together with the flag, so that a type the new match does not name cannot
    // keep the last match's id. Clean lowers the flag alone.
    Unit = SUnitTypeValues();
    SCommandTemplate::enabledIndexCount = 0;
}

void CGameDatabase::ResetStatics() {
    Unit = SUnitTypeValues();
    CCommandTables::ResetStatics();
}

const char* CGameDatabase::GetGlobalString(uint32_t id) const {
    return m_strings ? m_strings->GetString(id) : nullptr;
}

// Out of line, so that the path every stored record takes stays short.
__attribute__((noinline, cold)) void CGameDatabase::LogRefusal(int code, int size, int index,
                                                               E_GAMEDB_STATUS status) const {
    // The most exact answer wins: the field noted by refuse, then the one m_tech noted, and only
    // then a guess from the kind and the status.
    const char* field = m_refusedField ? m_refusedField : m_tech.GetRefusedField();
    if (!field)
        field = fieldOfKind(code, status);
    CGameLog::error("game database: record %d, %s (%d bytes), refused at its %s: %s", index, recordName(code), size,
                    field, GetGameDbStatusName(status));
}

// Returns the status so that a caller can note the field and leave in one statement. Only the
// pointer is kept, so field must outlive the call, as a string literal does.
E_GAMEDB_STATUS CGameDatabase::refuse(E_GAMEDB_STATUS status, const char* field) {
    m_refusedField = field;
    return status;
}

namespace {

// Decodes a record straight into the table's next place; a refused one leaves the table as it was.
template <typename T, typename Decode>
E_GAMEDB_STATUS storeDecoded(CRecordTable<T>& table, Decode decode) {
    E_GAMEDB_STATUS status = GDB_STORED;
    // pushIf learns only whether to keep the record, so the exact status travels out through the
    // captured variable.
    table.pushIf([&](T& record) {
        status = decode(record);
        return status == GDB_STORED;
    });
    return status;
}

} // namespace

// Plain records are decoded in place in their table. Those that another object checks or links are
// decoded into a local first and handed on only when decoding succeeded. The status says whether
// the record was stored, skipped or refused.
E_GAMEDB_STATUS CGameDatabase::Dispatch(int code, const uint8_t* payload, int size) {
    const CRecordBytes r(payload, size);
    const CGameDbRecordDecoder decode(m_strings);
    switch (code) {
    case GDB_WEAPON:
        return storeDecoded(m_weapons, [&](WeaponProps& weapon) { return decode.Weapon(r, weapon); });
    case GDB_SPECIALS:
        return storeDecoded(m_specials, [&](SpecialsProps& special) { return decode.Specials(r, special); });
    case GDB_BUILD_STATS: {
        const E_GAMEDB_STATUS status =
            storeDecoded(m_buildStats, [&](BuildStatsProps& stats) { return decode.BuildStats(r, stats); });
        // The view gets one pointer for each stored cost record and none for a refused one, so
        // position i means the same record in both. It relies on m_buildStats keeping its records
        // in place.
        if (status == GDB_STORED)
            m_buildStatsView.push_back(&m_buildStats.back());
        return status;
    }
    case GDB_MOVEMENT:
        return storeDecoded(m_movements, [&](MovementProps& movement) { return decode.Movement(r, movement); });
    case GDB_GFX:
        return storeDecoded(m_gfx, [&](GfxProps& gfx) { return decode.Gfx(r, gfx); });
    case GDB_UNIT:
        return AddTemplate(r);
    case GDB_SELECTION_CAPABILITY: {
        SelectionCapabilityProps capability;
        const E_GAMEDB_STATUS status = decode.SelectionCapability(r, capability);
        return status == GDB_STORED ? m_commands.AddSelCapTemplate(capability) : status;
    }
    case GDB_UNIT_CATEGORY: {
        SCategoryTemplate category;
        SCategoryEventIndices events;
        const E_GAMEDB_STATUS status = decode.Category(r, category, events);
        return status == GDB_STORED ? m_commands.AddCategoryTemplate(category, events) : status;
    }
    case GDB_COMMAND: {
        // The parameter lists go straight into the arena of m_commands, so they outlive this local
        // and stay valid after the move into the table. Room taken from that arena comes back only
        // when m_commands is cleaned.
        SCommandTemplate command(m_commands.ParamStorage());
        const E_GAMEDB_STATUS status = decode.Command(r, command);
        return status == GDB_STORED ? m_commands.AddCommandTemplate(std::move(command)) : status;
    }
    case GDB_INTERFACE_EVENT: {
        SCommandEventTemplate event;
        const E_GAMEDB_STATUS status = decode.InterfaceEvent(r, event);
        return status == GDB_STORED ? m_commands.AddCommandEvent(event) : status;
    }
    case GDB_CURSOR: {
        CursorProps cursor;
        const E_GAMEDB_STATUS status = decode.Cursor(r, cursor);
        return status == GDB_STORED ? m_commands.AddCursor(cursor) : status;
    }
    // The template count passed is that of the moment, so units must be loaded before the
    // production entries that name them.
    case GDB_TRAINING_BUILD:
        return m_tech.AddTrainingBuildDecoded(
            [&](TrainingBuildProps& entry) { return decode.TrainingBuild(r, entry); }, GetTemplateCount());
    case GDB_TECH_TREE: {
        STechTreeRecord tree;
        const E_GAMEDB_STATUS status = decode.TechTree(r, tree);
        return status == GDB_STORED ? m_tech.AddTechTreeVector(tree, GetTemplateCount()) : status;
    }
    case GDB_RACE: {
        RaceProps race;
        const E_GAMEDB_STATUS status = decode.Race(r, race);
        return status == GDB_STORED ? m_tech.AddRace(race) : status;
    }
    case GDB_CHANGE_RACE: {
        SChangeRaceRecord change;
        const E_GAMEDB_STATUS status = decode.ChangeRace(r, change);
        return status == GDB_STORED ? m_tech.AddRaceOverride(change, m_templates) : status;
    }
    case GDB_BUFF:
        return storeDecoded(m_buffs, [&](BuffProps& buff) { return decode.Buff(r, buff); });
    case GDB_RESEARCH: {
        // Made afresh for each research, because a push_back into the view may move its storage
        // and leave an older row dangling.
        const CTableRow<const BuildStatsProps*> costs(m_buildStatsView.data(), m_buildStatsView.size());
        return m_tech.AddResearchDecoded([&](ResearchProps& research) { return decode.Research(r, research); },
                                         costs, m_commands);
    }
    case GDB_UNIT_EFFECT:
        return AddUnitEffect(payload, size);
    case GDB_EFFECT: {
        EffectProps effect;
        const E_GAMEDB_STATUS status = decode.Effect(r, effect);
        return status == GDB_STORED ? AddEffectTemplate(effect) : status;
    }
    default:
        return GDB_SKIPPED_UNKNOWN_CODE;
    }
}

// Turns the indices of a decoded unit into pointers, so that later code need not search the
// tables. Weapons, specials, costs, movement and graphics must therefore be loaded before the
// units using them.
E_GAMEDB_STATUS CGameDatabase::ResolveTemplate(UnitProps& unit) {
    // Every per-type table is indexed by typeId, so it must be the position.
    if (unit.typeId != GetTemplateCount())
        return GDB_REFUSED_BAD_VALUE;
    for (int i = 0; i < 2; ++i) {
        if (!resolveOptional(m_weapons, unit.weaponIndex[i], unit.weapons[i]))
            return refuse(GDB_REFUSED_BAD_INDEX, i == 0 ? "weapon index 0" : "weapon index 1");
        if (!resolveOptional(m_specials, unit.specialIndex[i], unit.specials[i]))
            return refuse(GDB_REFUSED_BAD_INDEX, i == 0 ? "special index 0" : "special index 1");
    }
    if (!resolveOptional(m_buildStats, unit.buildStatsIndex, unit.buildStats))
        return refuse(GDB_REFUSED_BAD_INDEX, "build statistics index");
    if (!resolveOptional(m_movements, unit.movementIndex, unit.movement))
        return refuse(GDB_REFUSED_BAD_INDEX, "movement index");
    if (!resolveOptional(m_gfx, unit.gfxIndex, unit.gfx))
        return refuse(GDB_REFUSED_BAD_INDEX, "graphics index");
    return GDB_STORED;
}

E_GAMEDB_STATUS CGameDatabase::AddTemplate(const CRecordBytes& record) {
    const CGameDbRecordDecoder decode(m_strings);
    E_GAMEDB_STATUS status = GDB_STORED;
    // Decoding and resolving both happen before the record is kept. A refused template thus never
    // reaches m_templates or m_uniqueIds, and the three lists stay in step.
    UnitProps* added = m_templateRecords.pushIf([&](UnitProps& unit) {
        status = decode.Unit(record, unit);
        if (status == GDB_STORED)
            status = ResolveTemplate(unit);
        return status == GDB_STORED;
    });
    if (!added)
        return status;
    if (m_templates.empty()) {
        // A file has hundreds of templates: the first doublings from one would each take a block and copy.
        m_templates.reserve(FIRST_TEMPLATES);
        m_uniqueIds.reserve(FIRST_TEMPLATES);
    }
    // The pair orders by unique id first and typeId second, so templates sharing a unique id stand
    // in load order.
    const std::pair<int32_t, int32_t> key(added->uniqueId, added->typeId);
    // Notices disorder while loading, so a file already in order is never sorted. Unique ids 10,
    // 20, 15 clear the flag at the third; a repeated id does not, since its typeId is larger.
    if (!m_uniqueIds.empty() && key < m_uniqueIds.back())
        m_uniqueIdsSorted = false;
    m_uniqueIds.push_back(key);
    m_templates.push_back(added);
    return GDB_STORED;
}

// Gives the attacker one effect byte for each target type, found again by GetShootEffect. The
// attacker and the effects named must already be loaded.
E_GAMEDB_STATUS CGameDatabase::AddUnitEffect(const uint8_t* payload, int size) {
    SUnitEffectRecord record;
    const E_GAMEDB_STATUS status =
        CGameDbRecordDecoder(m_strings).UnitEffect(CRecordBytes(payload, size), GetTemplateCount(), record);
    if (status != GDB_STORED)
        return status;
    UnitProps* attacker = FindTemplate(record.attacker);
    if (!attacker)
        return refuse(GDB_REFUSED_BAD_INDEX, "attacker");
    // An entry is a byte naming an effect loaded before the record. It is kept as it is: effects are only ever
    // appended, so mapping it to its pool index when read gives what mapping it now would.
    const int named = std::min(int(m_effects.size()), int(EFFECT_TABLE_SIZE));
    if (AnyByteAtLeast(record.effectIndices, size_t(record.count), unsigned(named)))
        return refuse(GDB_REFUSED_BAD_INDEX, "effect index");
    // The arena's copy frees the row from the life of the payload. A second record for the same
    // attacker replaces the row, and the old bytes stay in the arena until Clean.
    attacker->shootEffectIndices = m_shootEffects.Copy(record.effectIndices, size_t(record.count));
    return GDB_STORED;
}

E_GAMEDB_STATUS CGameDatabase::AddEffectTemplate(const EffectProps& effect) {
    // Taken before the push, so it is the position the new effect gets.
    const int index = int(m_effects.size());
    // The decoded poolIndex is what the source is asked about; its answer overwrites the field in
    // the stored copy. Without a source the index is 0.
    const int poolIndex = m_pools ? m_pools->GetPoolIndexForObject(effect.poolIndex) : 0;
    m_effects.push(effect).poolIndex = poolIndex;
    // An effect past the end of the byte table is still stored and found by GetEffectTemplate, but
    // no unit effect can name it.
    if (index < EFFECT_TABLE_SIZE)
        m_effectPoolIndices[index] = int8_t(poolIndex & 0xFF);
    return GDB_STORED;
}

// Must run after the last record, since it sets the flags that make later commands, events,
// categories and capabilities be skipped. The two limit lists are output: they are sized and
// filled here.
void CGameDatabase::FinishLoadingTemplates(std::vector<int16_t>& unitLimits, std::vector<int16_t>& researchLimits,
                                           bool alternateAttackMove) {
    // Lay the look-up tables out now, so that look-ups in the match only read.
    SortUniqueIds();
    // Comes before InitLimits, whose button refresh walks the production lists and research rows
    // of m_tech.
    m_tech.PrepareLookups();
    ReadUnitTypesValues(false);
    m_commands.ReadCategoryTypesValues();
    m_commands.ReadSelectionCapabilityTypeValue();
    m_commands.ReadCursorTypeValue();
    // Must precede InitCooldowns, which hands a slot only to commands whose cooldown was set here.
    m_commands.InitCommands();
    InitLimits(unitLimits, researchLimits);
    InitCooldowns();
    InitRevealFaction();
    // Comes last because it refiles the categories' events by their new keys. InitCooldowns
    // numbers slots in key order, so toggling earlier would make the numbering depend on the
    // option.
    if (alternateAttackMove)
        m_commands.ToggleAlternateAttackMove();
}

void CGameDatabase::Clean() {
    // The pointers go before the records they point to. The unit records go before the effect rows
    // and cooldown slots they view.
    m_templates.clear();
    m_templateRecords.clear();
    m_shootEffects.Clear();
    m_uniqueIds.clear();
    // An empty list counts as sorted, so the next load starts without a needless sort.
    m_uniqueIdsSorted = true;
    m_cooldownSlots.reset();
    m_weapons.clear();
    m_specials.clear();
    m_buildStats.clear();
    m_buildStatsView.clear();
    m_movements.clear();
    m_gfx.clear();
    m_effects.clear();
    std::fill(std::begin(m_effectPoolIndices), std::end(m_effectPoolIndices), int8_t(0));
    m_buffs.clear();
    m_commands.Clean();
    m_tech.Clean();
    Unit.flag = false;
}

// In these getters index 0 is the first record, unlike in a unit's references, where 0 means none.
const WeaponProps* CGameDatabase::GetWeapon(int index) const { return m_weapons.at(index); }
const SpecialsProps* CGameDatabase::GetSpecials(int index) const { return m_specials.at(index); }
const BuildStatsProps* CGameDatabase::GetBuildStats(int index) const { return m_buildStats.at(index); }
const MovementProps* CGameDatabase::GetMovement(int index) const { return m_movements.at(index); }
const GfxProps* CGameDatabase::GetGfx(int index) const { return m_gfx.at(index); }
const EffectProps* CGameDatabase::GetEffectTemplate(int index) const { return m_effects.at(index); }
const BuffProps* CGameDatabase::GetBuff(int index) const { return m_buffs.at(index); }

UnitProps* CGameDatabase::FindTemplate(int typeId) const {
    // The bounds test lets callers pass ids straight from records or game code; a bad one gives
    // null.
    return typeId >= 0 && typeId < GetTemplateCount() ? m_templates[typeId] : nullptr;
}

void CGameDatabase::SortUniqueIds() const {
    // Callable from const look-ups because it changes only the order of the list. After
    // FinishLoadingTemplates it returns here at once, so look-ups in the match change nothing.
    if (m_uniqueIdsSorted)
        return;
    std::sort(m_uniqueIds.begin(), m_uniqueIds.end());
    m_uniqueIdsSorted = true;
}

// With pairs (10,0), (20,1), (20,4), (30,2), asking for 20 stops at (30,2), steps back to (20,4)
// and gives template 4.
UnitProps* CGameDatabase::FindTeplateByUniqId(int uniqueId) const {
    SortUniqueIds();
    // The run of the id ends before the first pair of a larger id; its last
    // pair is the template added last.
    const auto end = std::upper_bound(m_uniqueIds.begin(), m_uniqueIds.end(), uniqueId,
                                      [](int id, const std::pair<int32_t, int32_t>& entry) { return id < entry.first; });
    // The first test covers an empty list and an id below all others, where there is no pair to
    // step back to. The second covers an id falling between two others.
    if (end == m_uniqueIds.begin() || (end - 1)->first != uniqueId)
        return nullptr;
    return m_templates[size_t((end - 1)->second)];
}

UnitProps* CGameDatabase::FindTemplateByName(const char* typeName) const {
    if (!typeName)
        return nullptr;
    // A scan in load order where the first template of a name wins, whereas ReadUnitTypesValues
    // lets the last one win.
    for (UnitProps* unit : m_templates)
        if (unit->typeName && std::strcmp(unit->typeName, typeName) == 0)
            return unit;
    return nullptr;
}

UnitProps* CGameDatabase::GetTemplateEquivalent(int typeId, int race) const {
    return m_tech.GetTemplateEquivalent(typeId, race, m_templates);
}

namespace {

uint32_t nameHash(const char* text) {
    uint32_t hash = 2166136261u; // FNV-1a
    for (; *text; ++text)
        hash = (hash ^ uint8_t(*text)) * 16777619u;
    return hash;
}

// The fixed unit-type names by hash, open addressed, built once: a template's
// name costs one hash and about one comparison. A name held by several types
// fills several slots, and a look-up visits them all.
class CUnitTypeNameIndex {
public:
    CUnitTypeNameIndex() {
        // Empty is marked by -1, since 0 is a valid type.
        for (SSlot& slot : m_slots)
            slot.which = -1;
        for (int which = 0; which < E_UNIT_TYPE_COUNT; ++which) {
            const uint32_t hash = nameHash(GameTypeNames::Unit(which));
            uint32_t at = hash & (SLOTS - 1);
            // A taken slot sends the name on to the next, wrapping from 127 to 0. The masking
            // works only because SLOTS is a power of two.
            while (m_slots[at].which >= 0)
                at = (at + 1) & (SLOTS - 1);
            m_slots[at].hash = hash;
            m_slots[at].which = which;
        }
    }

    // Calls found(which) for every type named name.
    template <typename Found>
    void ForEachType(const char* name, Found found) const {
        const uint32_t hash = nameHash(name);
        // The walk ends at the first empty slot, and one always exists as the table is at most
        // half full. Nothing is ever removed, so no gap can cut a name off from its starting slot.
        // Comparing hashes first avoids most string comparisons.
        for (uint32_t at = hash & (SLOTS - 1); m_slots[at].which >= 0; at = (at + 1) & (SLOTS - 1))
            if (m_slots[at].hash == hash && std::strcmp(GameTypeNames::Unit(m_slots[at].which), name) == 0)
                found(m_slots[at].which);
    }

private:
    static const uint32_t SLOTS = 128;
    static_assert(E_UNIT_TYPE_COUNT <= int(SLOTS) / 2, "the index stays at most half full");
    struct SSlot {
        uint32_t hash;
        int32_t which;
    };
    SSlot m_slots[SLOTS];
};

} // namespace

void CGameDatabase::ReadUnitTypesValues(bool force) {
    // With force the names are read again over the present values; a type that no template names
    // then keeps the value it had.
    if (Unit.flag && !force)
        return;
    // Built at the first call and kept for the whole run, which is sound because it holds only the
    // fixed names and nothing from a match.
    static const CUnitTypeNameIndex index;
    // In template order, so that the last template of a name wins.
    for (const UnitProps* unit : m_templates)
        if (unit->typeName)
            index.ForEachType(unit->typeName, [&](int which) { Unit.values[which] = unit->typeId; });
    Unit.flag = true;
}

int CGameDatabase::GetShootEffect(int shooterTypeId, int targetTypeId) const {
    const UnitProps* shooter = FindTemplate(shooterTypeId);
    // The array covers the templates loaded before the unit effect; later
    // targets have no effect.
    if (!shooter || targetTypeId < 0 || targetTypeId >= int(shooter->shootEffectIndices.size()))
        return 0;
    // Two steps: the row gives the effect's index for the target, and the byte table turns that
    // into a pool index. If the entry for target 5 is 3, the result is m_effectPoolIndices[3].
    return m_effectPoolIndices[shooter->shootEffectIndices[size_t(targetTypeId)]];
}

void CGameDatabase::InitLimits(std::vector<int16_t>& unitLimits, std::vector<int16_t>& researchLimits) {
    // resize keeps old elements, but every place is written below, so nothing of an earlier match
    // remains.
    unitLimits.resize(m_templates.size(), 0);
    researchLimits.resize(m_tech.GetResearchCount(), 0);
    for (size_t t = 0; t < m_templates.size(); ++t)
        unitLimits[t] = int16_t(m_templates[t]->limit);
    // The pointer advances once for each research visited, so the walk must visit exactly
    // GetResearchCount of them, in index order, for the list to match GetResearch.
    int16_t* limit = researchLimits.data();
    m_tech.GetResearches().forEach([&](const ResearchProps& research) { *limit++ = int16_t(research.limit); });
    RefreshDisabledButtons(JOB_ALL, nullptr, nullptr);
}

void CGameDatabase::SetLimitsUnits(const std::vector<int16_t>& unitLimits) {
    // A shorter list leaves the remaining templates' limits alone, and surplus entries are
    // ignored.
    const size_t count = std::min(unitLimits.size(), m_templates.size());
    for (size_t i = 0; i < count; ++i)
        m_templates[i]->limit = unitLimits[i];
    // Whether a production button shows depends on the product's limit, so the shown slots must be
    // worked out again. Research buttons do not depend on unit limits.
    RefreshDisabledButtons(JOB_TRAINING, nullptr, nullptr);
}

void CGameDatabase::SetLimitsResearch(const std::vector<int16_t>& researchLimits) {
    const size_t count = std::min(researchLimits.size(), size_t(m_tech.GetResearchCount()));
    // The list is by research index, in the order InitLimits fills it.
    for (size_t i = 0; i < count; ++i)
        m_tech.GetResearch(int(i))->limit = researchLimits[i];
    RefreshDisabledButtons(JOB_RESEARCH, nullptr, nullptr);
}

// Gives the command's id when it needs a cooldown slot, otherwise -1. The id is used as an offset
// into a row one command count long, hence the check against both ends.
int CGameDatabase::CooldownCommandOf(const SCommandEventTemplate* event) const {
    const SCommandTemplate* command = event->command;
    if (!command || command->cooldown == 0)
        return -1;
    if (command->id < 0 || command->id >= m_commands.GetCommandCount())
        return -1; // an id beyond the table has no slot; the linking logged it
    return command->id;
}

// Gives each template a row with one byte for each command, holding the slot where that command's
// cooldown is kept, and the number of slots it needs. Slots go first to the commands of the
// template's categories, then to its own event.
void CGameDatabase::InitCooldowns() {
    // The commands with a cooldown that each category's events offer, in the
    // events' order, found once rather than once per template of the category.
    const int CATEGORY_BITS = 32;
    std::vector<int32_t> offered;
    size_t events = 0;
    for (int bit = 0; bit < CATEGORY_BITS; ++bit)
        if (const SCategoryTemplate* category = m_commands.GetCategory(bit))
            events += category->events.size();
    offered.reserve(events);
    // The commands of category bit lie in offered from starts[bit] up to starts[bit + 1]; a
    // missing category has an empty range. If category 0 offers commands 4 and 7, category 1 none
    // and category 2 command 7, offered is 4, 7, 7 and starts begins 0, 2, 2, 3.
    size_t starts[CATEGORY_BITS + 1] = {};
    for (int bit = 0; bit < CATEGORY_BITS; ++bit) {
        if (const SCategoryTemplate* category = m_commands.GetCategory(bit))
            for (const auto& filed : category->events)
                if (const int id = CooldownCommandOf(filed.second); id >= 0)
                    offered.push_back(id);
        starts[bit + 1] = offered.size();
    }
    // One row of slots per template, all in one table. Every row is copied
    // whole from the row of its category mask, so the table needs no fill.
    const size_t commands = size_t(m_commands.GetCommandCount());
    const size_t tableBytes = m_templates.size() * commands;
    // Replaces the table of an earlier load. With no templates or no commands it is null and the
    // rows are empty.
    m_cooldownSlots.reset(tableBytes ? CUninitialisedAllocator<uint8_t>().allocate(tableBytes) : nullptr);
    // Templates share a few masks: the slots of a mask are laid out once,
    // in a small table of recent masks by hash.
    const uint32_t MASK_ROW_BITS = 5;
    const uint32_t MASK_ROWS = 1u << MASK_ROW_BITS;
    struct SMaskRow {
        uint32_t mask;
        // Needed because mask 0 is a real mask and would otherwise look like a row not yet filled.
        bool filled;
        int8_t count;
    };
    SMaskRow maskRows[MASK_ROWS] = {};
    // Filled when a mask takes its row, so taken uninitialised.
    const std::unique_ptr<uint8_t, SFreeBlock> maskSlots(
        commands ? CUninitialisedAllocator<uint8_t>().allocate(MASK_ROWS * commands) : nullptr);
    for (size_t t = 0; t < m_templates.size(); ++t) {
        UnitProps* unit = m_templates[t];
        uint8_t* slots = m_cooldownSlots.get() + t * commands;
        unit->cooldownSlots = CTableRow<uint8_t>(slots, commands);
        const uint32_t mask = unit->categoryMask;
        // The top five bits of the product pick one of the 32 rows. Two masks may share a row; the
        // later one overwrites it and the earlier is laid out again when next met, which costs
        // time but not correctness.
        const uint32_t which = (mask * 0x9E3779B1u) >> (32 - MASK_ROW_BITS);
        SMaskRow& row = maskRows[which];
        uint8_t* rowSlots = maskSlots.get() + which * commands;
        if (!row.filled || row.mask != mask) {
            // The categories of the mask, lowest bit first; a command offered
            // twice keeps its later slot. The count is a byte, as the entities hold it.
            std::fill_n(rowSlots, commands, uint8_t(0));
            int8_t count = 0;
            // Clearing the lowest set bit each round visits only the bits present, and the loop
            // ends before the bit count is asked about 0, where its result is undefined.
            for (uint32_t rest = mask; rest != 0; rest &= rest - 1) {
                const int bit = __builtin_ctz(rest);
                for (size_t i = starts[bit]; i < starts[bit + 1]; ++i) {
                    // For the example above and mask 5, command 4 gets slot 0, command 7 gets 1
                    // and then 2, and the count ends at 3. The slot given up still counts.
                    rowSlots[offered[i]] = uint8_t(count);
                    count = int8_t(count + 1);
                }
            }
            row = SMaskRow{mask, true, count};
        }
        // Without commands both pointers may be null, which memcpy does not allow even for 0
        // bytes.
        if (commands)
            std::memcpy(slots, rowSlots, commands);
        int8_t count = row.count;
        // Then the template's own event. Index 0 names the first event here, not none.
        const SCommandEventTemplate* event = m_commands.GetCommandEvent(unit->defaultEvent);
        if (const int id = event ? CooldownCommandOf(event) : -1; id >= 0) {
            // Written to the template's own row after the copy, so the shared row of the mask
            // stays clean for the next template. A command its categories already offer moves to
            // this later slot.
            slots[id] = uint8_t(count);
            count = int8_t(count + 1);
        }
        // A template without any cooldown command still reports one slot.
        unit->cooldownCount = count == 0 ? int8_t(1) : count;
    }
}

namespace {

// Hidden entries push the later buttons of their row of four one slot back.
template <typename Entry, typename IsHidden>
void closeUpRows(Entry* const* list, int length, IsHidden isHidden) {
    // Most lists hide nothing: every entry then shows in its home slot. Each
    // entry is asked once whether it is hidden, in list order.
    int first = 0;
    // Null entries count as not hidden here; they stand for empty places and are skipped wherever
    // an entry is read.
    while (first < length && (!list[first] || !isHidden(*list[first])))
        ++first;
    if (first == length) {
        for (int i = 0; i < length; ++i)
            if (list[i])
                list[i]->shownSlot = list[i]->homeSlot;
        return;
    }
    // A list is a few rows of buttons: its scratch counts live on the stack
    // unless it is unusually long.
    const int SMALL_LIST = 64;
    // Room for two arrays of length entries: the shifts by home slot, then the hidden marks by
    // list position.
    int small[2 * SMALL_LIST];
    std::vector<int> large;
    int* shift = small;
    if (length > SMALL_LIST) {
        large.resize(2 * size_t(length));
        shift = large.data();
    }
    int* hidden = shift + length;
    std::fill_n(shift, 2 * length, 0);
    // Entry first is hidden; the ones before it are not.
    for (int i = first; i < length; ++i) {
        // Entry first has been asked already, so it skips the question. The answers are noted in
        // hidden, and the last loop need not ask again.
        if (i != first && (!list[i] || !isHidden(*list[i])))
            continue;
        hidden[i] = 1;
        const int home = list[i]->homeSlot;
        // Hidden itself, but with no place in the list's rows it pushes nobody back.
        if (home < 0 || home >= length)
            continue;
        // For home 5 in a list of 10 the row ends at 8, so slots 5 to 7 shift by one: homes 6 and
        // 7 show at 5 and 6, while 4 and 8 stay. The minimum cuts off a last row that is not full.
        const int rowEnd = std::min((home / 4 + 1) * 4, length);
        for (int s = home; s < rowEnd; ++s)
            ++shift[s];
    }
    for (int i = 0; i < length; ++i) {
        if (!list[i])
            continue;
        const int home = list[i]->homeSlot;
        // Two hidden buttons at homes 4 and 5 give slot 7 a shift of 2, so its button shows at 5.
        // A home outside the list is shown unshifted.
        const int back = home >= 0 && home < length ? shift[home] : 0;
        list[i]->shownSlot = int16_t(hidden[i] ? -1 : home - back);
    }
}

} // namespace

void CGameDatabase::RefreshProduction(ButtonFilter filter, void* context) {
    m_tech.ForEachProductionList([&](const CTableRow<TrainingBuildProps*>& producer) {
        closeUpRows(producer.data(), int(producer.size()), [&](const TrainingBuildProps& entry) {
            // A filter decides alone, and the limits are not consulted.
            if (filter)
                return filter(entry.idWord, JOB_TRAINING, context);
            const UnitProps* product = FindTemplate(entry.product);
            // Only a negative limit hides the button, so a limit of 0 still shows it. An entry
            // whose product has no template is shown too.
            return product && product->limit < 0;
        });
    });
}

void CGameDatabase::RefreshResearch(ButtonFilter filter, void* context) {
    m_tech.GetResearchRows().ForEachRow([&](int32_t, const CTableRow<ResearchProps*>& row) {
        closeUpRows(row.data(), int(row.size()), [&](const ResearchProps& research) {
            // The filter gets the research's own index here, where production passes the entry's
            // idWord; the job argument tells it which one it holds.
            return filter ? filter(research.ownIndex, JOB_RESEARCH, context) : research.limit < 0;
        });
        return false;
    });
}

void CGameDatabase::RefreshDisabledButtons(int jobs, ButtonFilter filter, void* context) {
    // jobs is a set of bits, so one call can refresh either kind or both. context is handed to the
    // filter untouched.
    if (jobs & JOB_TRAINING)
        RefreshProduction(filter, context);
    if (jobs & JOB_RESEARCH)
        RefreshResearch(filter, context);
}

void CGameDatabase::InitRevealFaction() {
    for (UnitProps* unit : m_templates)
        unit->revealMask = 0;
}

void CGameDatabase::RevealFactionToSerial(int serial, const std::vector<int>& typeIds) {
    // Serial 3 gives bit 8. A serial outside 0 to 31 gives 0, which adds nothing and avoids an
    // undefined shift.
    const uint32_t bit = serial >= 0 && serial < 32 ? uint32_t(1) << serial : 0;
    for (int typeId : typeIds)
        if (UnitProps* unit = FindTemplate(typeId))
            unit->revealMask = uint8_t(unit->revealMask | bit);
}

bool CGameDatabase::IsFactionRevealed(const UnitProps& unit, int serial) {
    const int bit = serial > 7 ? 7 : serial;
    // The sign is tested before the shift, so a negative serial gives false. Serial 2 tests bit 4
    // of the mask.
    return bit >= 0 && (unit.revealMask & (1 << bit)) != 0;
}
