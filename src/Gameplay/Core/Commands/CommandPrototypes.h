#pragma once

#include "Gameplay/Core/Commands/CommandCatalogue.h"

#include "quarn/core/quarnTypes.h"

#include <vector>

class CCommandTables;
class Command;

// The prototype table of one match: one command per template of the game
// database, indexed by template index. A registered kind's prototype sits
// at its template's index; a template that no kind registered gets a NOP
// placeholder on first use, carried, stored and run as a no-op. Modules take
// a prototype (reset, with their flags), fill it, and run it at once or hand
// it to the commander, which queues a copy. The table owns its entries.
class CommandPrototypes {
public:
    CommandPrototypes() {}
    ~CommandPrototypes() { ClearMap(); }
    CommandPrototypes(const CommandPrototypes&) = delete;
    CommandPrototypes& operator=(const CommandPrototypes&) = delete;

    // Sizes the table to the templates (which must outlive the registration)
    // and registers every kind, 48 down to 0, each taking the next sequence
    // number. A kind whose name has no template is skipped with a log line.
    void InitMap(const CCommandTables& tables);
    // Binds the prototype to the template of its name and takes it (it
    // replaces what stood at that index); false, the prototype deleted and
    // a log line, when no template has the name or its index is outside
    // the table.
    bool AddToMap(Command* prototype, const CCommandTables& tables);
    // Deletes every entry; the table is empty and the roles unset.
    void ClearMap();

    int GetSize() const { return (int)m_table.size(); }
    // The prototype at the index with its flags set, reset; a NOP placeholder
    // for a template without a kind. Null outside the table.
    Command* GetStaticCommand(int index, quarn::u32 flags);
    // The registered prototype of the template of that name; null when none.
    Command* GetStaticCommand(const char* name, quarn::u32 flags);
    // A copy of what GetStaticCommand gives; the caller owns it.
    Command* New(int index, quarn::u32 flags);
    // The entry as it stands (no reset); null for an empty or outside index.
    const Command* GetEntry(int index) const;
    // Whether the index holds a registered kind's prototype (not a placeholder).
    bool IsRegistered(int index) const;

    // The template index of a role's kind; -1 until a registration sets it,
    // so that no template matches a role that has none.
    int GetRoleIndex(E_COMMAND_ROLE role) const;

private:
    const CCommandTables* m_tables = nullptr;
    std::vector<Command*> m_table;
    std::vector<bool> m_registered;
    int m_roles[E_COMMAND_ROLE_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};
