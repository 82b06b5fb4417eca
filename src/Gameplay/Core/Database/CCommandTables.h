#pragma once

#include "Gameplay/Core/Database/CByteArena.h"
#include "Gameplay/Core/Database/CRecordTable.h"
#include "Gameplay/Core/Database/CUninitialisedAllocator.h"
#include "Gameplay/Core/Database/EGameDbRecord.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Database/NamedProps.h"
#include "Gameplay/Core/Database/SCategoryTemplate.h"
#include "Gameplay/Core/Database/SCommandEventTemplate.h"
#include "Gameplay/Core/Database/SCommandTemplate.h"

#include <vector>

struct SCategoryRecord;
struct SCategoryEventIndices;
struct UnitProps;

// The player's orders as the game database describes them: command
// templates, the interface events that put them on buttons, the categories
// whose members offer those events, selection capabilities and cursors; and
// the fixed names of categories, capabilities and cursors read from them.
//
// The read flags are process-wide: a match clears those of categories and
// capabilities when it ends, never the cursors', so cursor values come from
// the first match only.
class CCommandTables {
public:
    static SCategoryValues sCategory;
    static SSelectionCapabilityValues sSelectionCapability;
    static SCursorValues sCursor;
    // Set once the commands of the match are linked; later records are ignored.
    static bool sCommandValid;
    static bool sCommandButtonValid;

    // Whether the template is in the named category; false while the names
    // are unread or the category's number lies beyond the mask.
    static bool IsInCategory(const UnitProps& props, E_CATEGORY_TYPE category);

    CCommandTables();
    ~CCommandTables();

    // Where a decoded template keeps its parameter lists; they last until Clean.
    CByteArena* ParamStorage() { return &m_paramStorage; }
    // The record adders take decoded records and check what they refer to.
    E_GAMEDB_STATUS AddCommandTemplate(SCommandTemplate command);
    E_GAMEDB_STATUS AddCommandEvent(const SCommandEventTemplate& event);
    E_GAMEDB_STATUS AddCategoryTemplate(const SCategoryTemplate& category, const SCategoryRecord& events);
    E_GAMEDB_STATUS AddCategoryTemplate(const SCategoryTemplate& category, const SCategoryEventIndices& events);
    E_GAMEDB_STATUS AddSelCapTemplate(const SelectionCapabilityProps& capability);
    E_GAMEDB_STATUS AddCursor(const CursorProps& cursor);

    int GetCommandCount() const { return int(m_commands.size()); }
    // Null outside the table.
    SCommandTemplate* GetCommandTemplate(int index) const { return m_commands.at(index); }
    // The template last registered under the name, or null.
    SCommandTemplate* GetCommandTemplateByName(const char* name) const;
    // The template index (its id) of the template a command kind binds to,
    // -1 when the database has none for it.
    int GetKindTemplateIndex(int kind) const;
    int GetEventCount() const { return int(m_events.size()); }
    SCommandEventTemplate* GetCommandEvent(int index) const { return m_events.at(index); }
    int GetCategoryCount() const { return int(m_categories.size()); }
    // By position, which the data keeps equal to the category number.
    SCategoryTemplate* GetCategory(int index) const { return m_categories.at(index); }
    int GetSelectionCapabilityCount() const { return int(m_capabilities.size()); }
    const SelectionCapabilityProps* GetSelectionCapability(int index) const;
    int GetCursorCount() const { return int(m_cursors.size()); }
    const CursorProps* GetCursor(int index) const;

    // Fill the statics from the tables unless their flag is already set.
    void ReadCategoryTypesValues();
    void ReadSelectionCapabilityTypeValue();
    void ReadCursorTypeValue();

    // The database side of linking the commands, once per match: each command
    // kind's template takes its cooldown from its first cooldown parameter's
    // default, each event is stored in its command, and the guards are set.
    void InitCommands();

    // Inverts bits 0x300 of the keys of the move and attack-area events that
    // have any of them, then re-files the events in every category. The ids
    // are those of the two commands' templates; a negative id matches nothing.
    void ToggleAlternateAttackMove(int moveId, int attackAreaId);
    // The same with the templates bound to the move and attack-area kinds.
    void ToggleAlternateAttackMove();

    // Frees every table and clears the guards and the flags a match clears.
    void Clean();
    // Program start: every flag and value cleared, the cursors' too.
    static void ResetStatics();

private:
    template <typename Indices>
    E_GAMEDB_STATUS AddCategory(const SCategoryTemplate& category, int count, const Indices& indices);
    // The parameter lists of the templates decoded from the file, freed after the templates.
    CByteArena m_paramStorage;
    CRecordTable<SCommandTemplate> m_commands;
    // The game database's strings outlive the templates, so the names are
    // kept by address, sorted by their text: a file has a few dozen
    // commands, and filing each costs less than a tree node and a copy of
    // its name.
    static const std::size_t FIRST_NAMED_COMMANDS = 64;
    struct SNamedCommand {
        const char* name;
        SCommandTemplate* command;
    };
    std::vector<SNamedCommand, CUninitialisedAllocator<SNamedCommand>> m_commandsByName;
    CRecordTable<SCommandEventTemplate> m_events;
    CRecordTable<SCategoryTemplate> m_categories;
    CRecordTable<SelectionCapabilityProps> m_capabilities;
    CRecordTable<CursorProps> m_cursors;
};
