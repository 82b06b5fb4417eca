/*
 * Keeps the command side of the game database: records come in through the adders, and a record
 * naming another is checked against what is stored already, so commands must come before their
 * events and events before their categories. Stored records point at one another, events at
 * commands and categories at events, which relies on the tables keeping records in place. The Read
 * methods then turn fixed names into numbers held in statics, and InitCommands links events to
 * commands and sets the guards that make later commands and events be skipped. Clean empties the
 * tables and reopens the guards for another load.
 */
#include "Gameplay/Core/Database/CCommandTables.h"

#include "Application/Log/CGameLog.h"

#include "Gameplay/Core/Commands/CommandCatalogue.h"
#include "Gameplay/Core/Commands/CommandParamType.h"
#include "Gameplay/Core/Database/CGameDbRecordDecoder.h"
#include "Gameplay/Core/Database/NamedProps.h"
#include "Gameplay/Core/Database/SCategoryTemplate.h"
#include "Gameplay/Core/Database/SCommandEventTemplate.h"
#include "Gameplay/Core/Database/SCommandTemplate.h"
#include "Gameplay/Core/Database/UnitProps.h"


#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

const uint32_t ALTERNATE_KEY_BITS = 0x300;

// Null equals nothing here, not even another null, so an unnamed record never takes a fixed name.
bool sameName(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

template <typename Named>
bool nameBefore(const Named& entry, const char* name) {
    // Needs both names non-null, which holds because AddCommandTemplate files only named templates
    // and GetCommandTemplateByName turns a null away first.
    return std::strcmp(entry.name, name) < 0;
}

// Walks the table in order; the last entry carrying a fixed name sets its value.
template <typename Values, typename Table, typename NameOf, typename ValueOf>
void readNamedValues(Values& values, const Table& table, const char* (*fixedName)(int), NameOf nameOf,
                     ValueOf valueOf) {
    for (const auto& entry : table)
        for (int which = 0; which < Values::count; ++which)
            if (sameName(nameOf(entry), fixedName(which)))
                values.values[which] = valueOf(entry);
    // Set even when the table is empty or lacks some names; a name no entry carries leaves its
    // value as it was.
    values.flag = true;
}

} // namespace

SCategoryValues CCommandTables::sCategory;
SSelectionCapabilityValues CCommandTables::sSelectionCapability;
SCursorValues CCommandTables::sCursor;
bool CCommandTables::sCommandValid = false;
bool CCommandTables::sCommandButtonValid = false;
int16_t SCommandTemplate::enabledIndexCount = 0;

CCommandTables::CCommandTables() {}

// Clean also clears process-wide flags, so destroying one instance affects any other that is
// alive.
CCommandTables::~CCommandTables() { Clean(); }

E_GAMEDB_STATUS CCommandTables::AddCommandTemplate(SCommandTemplate command) {
    if (sCommandValid)
        return GDB_SKIPPED_AFTER_LINKING;
    // The name list and the events keep this address, so the template must not move once it is
    // pushed.
    SCommandTemplate& added = m_commands.push(std::move(command));
    if (!added.name)
        return GDB_STORED;
    // A file has a few dozen commands: the first doublings from one would each take a block and copy.
    if (m_commandsByName.empty())
        m_commandsByName.reserve(FIRST_NAMED_COMMANDS);
    // A later template of a name takes its place.
    const auto at = std::lower_bound(m_commandsByName.begin(), m_commandsByName.end(), added.name,
                                     nameBefore<SNamedCommand>);
    // The earlier template stays in m_commands at its own index and only the name is rebound. With
    // the same name at positions 3 and 9, a look-up by name gives 9 while index 3 still works.
    if (at != m_commandsByName.end() && std::strcmp(at->name, added.name) == 0)
        at->command = &added;
    else
        m_commandsByName.insert(at, SNamedCommand{added.name, &added});
    return GDB_STORED;
}

E_GAMEDB_STATUS CCommandTables::AddCommandEvent(const SCommandEventTemplate& event) {
    if (sCommandButtonValid)
        return GDB_SKIPPED_AFTER_LINKING;
    SCommandTemplate* command = GetCommandTemplate(event.commandIndex);
    if (!command)
        return GDB_REFUSED_BAD_INDEX;
    // The link goes into the stored copy, not the caller's event. Every stored event thus has a
    // command, which InitCommands and ToggleAlternateAttackMove dereference without a check.
    m_events.push(event).command = command;
    return GDB_STORED;
}

// indices: count entries, indices[i] the index of event i in the event table.
template <typename Indices>
E_GAMEDB_STATUS CCommandTables::AddCategory(const SCategoryTemplate& category, int count, const Indices& indices) {
    if (sCategory.flag)
        return GDB_SKIPPED_AFTER_LINKING;
    // All indices are checked before anything is stored, so a refused category leaves the tables
    // unchanged.
    for (int i = 0; i < count; ++i)
        if (indices[i] >= m_events.size())
            return GDB_REFUSED_BAD_INDEX;
    std::vector<CEventsByKey::Entry> filed;
    filed.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const SCommandEventTemplate* event = &m_events[indices[i]];
        // The key is copied beside the event. Refile later finds the events to move by comparing
        // this copy with the event's own key.
        filed.emplace_back(event->key, event);
    }
    m_categories.push(category).events.Assign(std::move(filed)); // the first event of a key stays
    return GDB_STORED;
}

E_GAMEDB_STATUS CCommandTables::AddCategoryTemplate(const SCategoryTemplate& category, const SCategoryRecord& events) {
    return AddCategory(category, int(events.eventIndices.size()), events.eventIndices);
}

E_GAMEDB_STATUS CCommandTables::AddCategoryTemplate(const SCategoryTemplate& category,
                                                    const SCategoryEventIndices& events) {
    return AddCategory(category, events.count, events);
}

E_GAMEDB_STATUS CCommandTables::AddSelCapTemplate(const SelectionCapabilityProps& capability) {
    if (sSelectionCapability.flag)
        return GDB_SKIPPED_AFTER_LINKING;
    m_capabilities.push(capability);
    return GDB_STORED;
}

E_GAMEDB_STATUS CCommandTables::AddCursor(const CursorProps& cursor) {
    // Takes no notice of sCursor.flag: a cursor is stored for GetCursor even when the named cursor
    // values are no longer read.
    m_cursors.push(cursor);
    return GDB_STORED;
}

SCommandTemplate* CCommandTables::GetCommandTemplateByName(const char* name) const {
    if (!name)
        return nullptr;
    const auto found =
        std::lower_bound(m_commandsByName.begin(), m_commandsByName.end(), name, nameBefore<SNamedCommand>);
    return found != m_commandsByName.end() && std::strcmp(found->name, name) == 0 ? found->command : nullptr;
}

int CCommandTables::GetKindTemplateIndex(int kind) const {
    const char* name = CommandCatalogue::GetName(kind);
    const SCommandTemplate* command = name ? GetCommandTemplateByName(name) : nullptr;
    // Gives the id from the record rather than the position in the table, and -1 when the kind has
    // no name or no template carries it.
    return command ? command->id : -1;
}

const SelectionCapabilityProps* CCommandTables::GetSelectionCapability(int index) const {
    return m_capabilities.at(index);
}

const CursorProps* CCommandTables::GetCursor(int index) const { return m_cursors.at(index); }

void CCommandTables::ReadCategoryTypesValues() {
    if (sCategory.flag)
        return;
    // The value stored is the category's number, which IsInCategory uses as a bit position in a
    // unit's mask.
    readNamedValues(
        sCategory, m_categories, &GameTypeNames::Category, [](const SCategoryTemplate& c) { return c.name; },
        [](const SCategoryTemplate& c) { return c.number; });
}

void CCommandTables::ReadSelectionCapabilityTypeValue() {
    if (sSelectionCapability.flag)
        return;
    readNamedValues(
        sSelectionCapability, m_capabilities, &GameTypeNames::SelectionCapability,
        [](const SelectionCapabilityProps& c) { return c.name; },
        [](const SelectionCapabilityProps& c) {
            // The value is a mask, not the bit's number: bit 5 gives 32. Only the low byte counts,
            // and 32 or more gives 0, since shifting a 32-bit value that far is undefined.
            const int bit = c.bitNumber & 0xFF;
            return bit < 32 ? int32_t(uint32_t(1) << bit) : 0;
        });
}

void CCommandTables::ReadCursorTypeValue() {
    if (sCursor.flag)
        return;
    readNamedValues(
        sCursor, m_cursors, &GameTypeNames::Cursor, [](const CursorProps& c) { return c.name; },
        [](const CursorProps& c) { return c.value; });
}

void CCommandTables::InitCommands() {
    if (sCommandValid)
        return;
    // Only the template a kind binds to (the last of its name) has a command
    // behind it; the cooldown comes from that command's parameter defaults.
    for (int kind = 0; kind < E_COMMAND_KIND_COUNT; ++kind) {
        // A kind without a name gives null here, which the look-up answers with null, so the kind
        // is skipped.
        SCommandTemplate* command = GetCommandTemplateByName(CommandCatalogue::GetName(kind));
        if (!command)
            continue;
        command->cooldown = 0;
        for (size_t k = 0; k < command->paramTypes.size(); ++k) {
            if (command->paramTypes[k] == CommandParamType::COOLDOWN) {
                // paramTypes and defaults run in parallel, so position k names the same parameter
                // in both. Only the first cooldown parameter counts; without one the cooldown
                // stays 0.
                command->cooldown = command->defaults[k].intValue;
                break;
            }
        }
    }
    // Such a template is only logged and stays in the table. The id matters because the cooldown
    // slots are laid out with one place per command and indexed by it.
    for (const SCommandTemplate& command : m_commands)
        if (command.id >= GetCommandCount())
            CGameLog::error("game database: command %s has id %d beyond the %d commands",
                            command.name ? command.name : "(no name)", command.id, GetCommandCount());
    // When several events name one command, the last of them in table order is the one the command
    // keeps.
    for (SCommandEventTemplate& event : m_events)
        event.command->event = &event;
    sCommandButtonValid = true;
    sCommandValid = true;
}

void CCommandTables::ToggleAlternateAttackMove(int moveId, int attackAreaId) {
    for (SCommandEventTemplate& event : m_events) {
        const int id = event.command->id;
        // The exclusive or swaps the two bits: 0x141 becomes 0x241 and 0x241 becomes 0x141. A key
        // with both bits loses both, and a key with neither is left alone.
        if ((id == moveId || id == attackAreaId) && (event.key & ALTERNATE_KEY_BITS))
            event.key ^= ALTERNATE_KEY_BITS;
    }
    // Every moved event is taken out first, so that two events trading keys
    // both find their new place.
    for (SCategoryTemplate& category : m_categories)
        category.events.Refile();
}

void CCommandTables::ToggleAlternateAttackMove() {
    const SCommandTemplate* move = GetCommandTemplateByName(CommandCatalogue::GetName(CMD_MOVE));
    const SCommandTemplate* attackArea = GetCommandTemplateByName(CommandCatalogue::GetName(CMD_ATTACK_AREA));
    // -1 stands for a command the database lacks, so the other one is still toggled.
    ToggleAlternateAttackMove(move ? move->id : -1, attackArea ? attackArea->id : -1);
}

void CCommandTables::Clean() {
    // Goes from the records that point to those pointed at: categories hold events, events hold
    // commands, and the commands' parameter lists lie in m_paramStorage, which therefore goes
    // after them.
    m_categories.clear();
    m_events.clear();
    m_commandsByName.clear();
    m_commands.clear();
    m_paramStorage.Clear();
    m_capabilities.clear();
    m_cursors.clear();
    sCommandValid = false;
    sCommandButtonValid = false;
    sCategory.flag = false;
    sSelectionCapability.flag = false;
}

void CCommandTables::ResetStatics() {
    // Replaces the values as well as the flags, where Clean leaves the values standing.
    sCategory = SCategoryValues();
    sSelectionCapability = SSelectionCapabilityValues();
    sCursor = SCursorValues();
    sCommandValid = false;
    sCommandButtonValid = false;
    SCommandTemplate::enabledIndexCount = 0;
}

bool CCommandTables::IsInCategory(const UnitProps& props, E_CATEGORY_TYPE category) {
    if (!sCategory.flag)
        return false;
    // The range test comes before the shift, which would be undefined for a negative number or one
    // of 32 and more. Number 3 with mask 0x8 gives true.
    const int n = sCategory[category];
    return n >= 0 && n < 32 && ((props.categoryMask >> n) & 1u);
}
