#include "Gameplay/Core/Database/CEventsByKey.h"

#include "Gameplay/Core/Database/SCommandEventTemplate.h"

#include <algorithm>

namespace {

bool keyBelow(const CEventsByKey::Entry& entry, uint32_t key) { return entry.first < key; }
bool sameKey(const CEventsByKey::Entry& a, const CEventsByKey::Entry& b) { return a.first == b.first; }
bool keyOrder(const CEventsByKey::Entry& a, const CEventsByKey::Entry& b) { return a.first < b.first; }

// Stable: an entry moves only past entries of larger keys.
template <typename Iterator>
void insertionSort(Iterator first, Iterator last) {
    if (first == last)
        return;
    for (Iterator i = first + 1; i != last; ++i) {
        const CEventsByKey::Entry entry = *i;
        Iterator at = i;
        for (; at != first && entry.first < (at - 1)->first; --at)
            *at = *(at - 1);
        *at = entry;
    }
}

} // namespace

void CEventsByKey::Assign(std::vector<Entry> entries) {
    // A stable sort keeps the listed order among equal keys, and unique keeps
    // the first of each run. A category lists a few dozen events, mostly in
    // key order already: sorted by insertion there, without the scratch
    // block a stable sort takes.
    const std::size_t SHORT_LIST = 64;
    if (entries.size() <= SHORT_LIST)
        insertionSort(entries.begin(), entries.end());
    else
        std::stable_sort(entries.begin(), entries.end(), keyOrder);
    entries.erase(std::unique(entries.begin(), entries.end(), sameKey), entries.end());
    m_entries = std::move(entries);
}

void CEventsByKey::Refile() {
    std::vector<const SCommandEventTemplate*> moved;
    auto kept = m_entries.begin();
    for (const Entry& entry : m_entries) {
        if (entry.second->key != entry.first)
            moved.push_back(entry.second);
        else
            *kept++ = entry;
    }
    m_entries.erase(kept, m_entries.end());
    for (const SCommandEventTemplate* event : moved) {
        const auto at = lowerBound(event->key);
        if (at == m_entries.end() || at->first != event->key)
            m_entries.insert(at, Entry(event->key, event));
    }
}

CEventsByKey::const_iterator CEventsByKey::find(uint32_t key) const {
    const auto at = std::lower_bound(m_entries.begin(), m_entries.end(), key, keyBelow);
    return at != m_entries.end() && at->first == key ? at : m_entries.end();
}

const SCommandEventTemplate* CEventsByKey::at(uint32_t key) const {
    const auto found = find(key);
    return found == end() ? nullptr : found->second;
}

std::vector<CEventsByKey::Entry>::iterator CEventsByKey::lowerBound(uint32_t key) {
    return std::lower_bound(m_entries.begin(), m_entries.end(), key, keyBelow);
}
