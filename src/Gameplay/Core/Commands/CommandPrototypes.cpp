/*
 * Keeps one reusable command object per template index and finds it by index, name or role.
 * InitMap comes first and stores a pointer to the tables, which later name lookups and
 * placeholders still read. GetStaticCommand hands out the shared entry itself, so a second request
 * for the same index resets what the first caller filled in; New gives a separate copy.
 */
#include "Gameplay/Core/Commands/CommandPrototypes.h"

#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Commands/ConcreteCommand.h"
#include "Gameplay/Core/Database/CCommandTables.h"
#include "Gameplay/Core/Database/SCommandTemplate.h"

#include "Application/Log/CGameLog.h"

#include <algorithm>

// The header lists eighteen values of -1 for m_roles. A further role would start at 0, which is a
// valid template index, instead of unset.
static_assert(E_COMMAND_ROLE_COUNT == 18, "one initial value per role");

void CommandPrototypes::InitMap(const CCommandTables& tables) {
    ClearMap();
    m_tables = &tables;
    m_table.assign((size_t)tables.GetCommandCount(), nullptr);
    m_registered.assign(m_table.size(), false);
    // AddToMap replaces an earlier entry, so if two kinds resolve to the same template, the lower
    // kind stays.
    for (int kind = E_COMMAND_KIND_COUNT - 1; kind >= 0; --kind)
        AddToMap(MakeConcreteCommand(kind), tables);
}

bool CommandPrototypes::AddToMap(Command* prototype, const CCommandTables& tables) {
    if (!prototype)
        return false;
    const SCommandTemplate* commandTemplate = tables.GetCommandTemplateByName(prototype->GetName());
    const int index = commandTemplate ? commandTemplate->id : -1;
    if (index < 0 || index >= GetSize()) {
        CGameLog::error("Command %s not registered: %s", prototype->GetName(),
                        commandTemplate ? "its template's index is outside the command table"
                                        : "the game database has no template of that name");
        delete prototype;
        return false;
    }
    prototype->SetIndex(index);
    prototype->Params().Init(commandTemplate);
    delete m_table[(size_t)index];
    m_table[(size_t)index] = prototype;
    m_registered[(size_t)index] = true;
    const E_COMMAND_ROLE role = CommandCatalogue::GetRole(CommandCatalogue::FindKind(prototype->GetName()));
    // E_COMMAND_ROLE_COUNT stands for a kind without a role and would index past the end of
    // m_roles.
    if (role != E_COMMAND_ROLE_COUNT)
        m_roles[role] = index;
    return true;
}

void CommandPrototypes::ClearMap() {
    for (Command* entry : m_table)
        delete entry;
    m_table.clear();
    m_table.shrink_to_fit();
    m_registered.clear();
    m_tables = nullptr;
    std::fill(m_roles, m_roles + E_COMMAND_ROLE_COUNT, -1);
}

Command* CommandPrototypes::GetStaticCommand(int index, quarn::u32 flags) {
    if (index < 0 || index >= GetSize())
        return nullptr;
    // A reference, so that a placeholder made below is stored in the table and ClearMap deletes
    // it.
    Command*& entry = m_table[(size_t)index];
    if (!entry) {
        // The placeholder reads and writes the parameters of its own template,
        // so that records of that template keep their layout.
        entry = MakeConcreteCommand(CMD_NOP);
        entry->SetIndex(index);
        entry->Params().Init(m_tables ? m_tables->GetCommandTemplate(index) : nullptr);
    }
    entry->SetFlags(flags);
    entry->Reset();
    return entry;
}

Command* CommandPrototypes::GetStaticCommand(const char* name, quarn::u32 flags) {
    const SCommandTemplate* commandTemplate = m_tables ? m_tables->GetCommandTemplateByName(name) : nullptr;
    // Keeps placeholders from being found by name; their m_registered flag stays false even after
    // first use by index.
    if (!commandTemplate || !IsRegistered(commandTemplate->id))
        return nullptr;
    return GetStaticCommand(commandTemplate->id, flags);
}

Command* CommandPrototypes::New(int index, quarn::u32 flags) {
    // This also resets the shared entry, so values a caller has set on it are lost.
    const Command* prototype = GetStaticCommand(index, flags);
    return prototype ? prototype->Clone() : nullptr;
}

const Command* CommandPrototypes::GetEntry(int index) const {
    return index >= 0 && index < GetSize() ? m_table[(size_t)index] : nullptr;
}

bool CommandPrototypes::IsRegistered(int index) const {
    return index >= 0 && index < GetSize() && m_registered[(size_t)index];
}

int CommandPrototypes::GetRoleIndex(E_COMMAND_ROLE role) const {
    return role >= 0 && role < E_COMMAND_ROLE_COUNT ? m_roles[role] : -1;
}
