#pragma once

#include "Gameplay/Core/Database/CArenaAllocator.h"

#include <cstddef>
#include <utility>
#include <vector>

// A command template's parameter names with their positions, sorted by name
// in one block. The names are the game database's strings, which outlive
// its templates, so only their addresses are kept; the template is built
// once at load and looked up by name when a script fills a command.
class CParamNames {
public:
    typedef std::pair<const char*, int> Entry;
    typedef std::vector<Entry, CArenaAllocator<Entry>> Entries;

    CParamNames() = default;
    // The names are kept in the arena's storage (see CArenaAllocator).
    explicit CParamNames(CByteArena* storage) : m_entries(Entries::allocator_type(storage)) {}

    // An empty list in this list's storage, to fill and Assign.
    Entries NewEntries() const { return Entries(m_entries.get_allocator()); }
    // Files each name (null stands for the empty name) with its position; of
    // the entries sharing a name, the last in the list stays. Filed by
    // insertion, meant for a command's few parameters (at most 255). The
    // list's storage becomes this list's.
    void Assign(Entries entries);
    void Assign(const std::vector<Entry>& entries) { Assign(Entries(entries.begin(), entries.end())); }

    // The position filed under the name, or -1.
    int at(const char* name) const;
    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }

private:
    Entries m_entries;
};
