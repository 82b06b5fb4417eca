#include "Gameplay/Core/Database/CParamNames.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

bool nameOrder(const CParamNames::Entry& a, const CParamNames::Entry& b) { return std::strcmp(a.first, b.first) < 0; }

} // namespace

void CParamNames::Assign(Entries entries) {
    // Filed one by one into the sorted front of the list itself: a command
    // has at most 255 parameters, and a few, so this beats a sort with its
    // scratch block. A later entry of a name overwrites the position.
    std::size_t filed = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Entry entry = entries[i];
        if (!entry.first)
            entry.first = "";
        const auto end = entries.begin() + std::ptrdiff_t(filed);
        const auto at = std::lower_bound(entries.begin(), end, entry, nameOrder);
        if (at != end && std::strcmp(at->first, entry.first) == 0) {
            at->second = entry.second;
            continue;
        }
        std::move_backward(at, end, end + 1);
        *at = entry;
        ++filed;
    }
    entries.resize(filed);
    m_entries = std::move(entries);
}

int CParamNames::at(const char* name) const {
    if (!name)
        return -1;
    const auto found = std::lower_bound(m_entries.begin(), m_entries.end(), Entry(name, 0), nameOrder);
    return found != m_entries.end() && std::strcmp(found->first, name) == 0 ? found->second : -1;
}
