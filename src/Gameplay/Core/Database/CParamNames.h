#pragma once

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

    // Files each name (null stands for the empty name) with its position; of
    // the entries sharing a name, the last in the list stays. Filed by
    // insertion, meant for a command's few parameters (at most 255).
    void Assign(std::vector<Entry> entries);

    // The position filed under the name, or -1.
    int at(const char* name) const;
    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }

private:
    std::vector<Entry> m_entries;
};
