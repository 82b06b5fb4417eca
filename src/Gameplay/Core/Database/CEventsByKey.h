#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

struct SCommandEventTemplate;

// A category's interface events filed by key: one event a key, in rising key
// order. One sorted block rather than a tree, since a category is filled once
// at load and then only looked up by key or walked in order; a tree cost a
// heap block an event at load and a free each at unload.
class CEventsByKey {
public:
    typedef std::pair<uint32_t, const SCommandEventTemplate*> Entry;
    typedef std::vector<Entry>::const_iterator const_iterator;

    // Files each event under the key beside it; of the events given one key,
    // the first in the list stays.
    void Assign(std::vector<Entry> entries);
    // Files again every event whose own key no longer matches the key it is
    // filed under: all of them are taken out first, then put back in key
    // order, each only where no event is filed yet.
    void Refile();

    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    // end() when no event is filed under the key.
    const_iterator find(uint32_t key) const;
    // The event filed under the key, or null.
    const SCommandEventTemplate* at(uint32_t key) const;
    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    void clear() { m_entries.clear(); }

private:
    std::vector<Entry>::iterator lowerBound(uint32_t key);

    std::vector<Entry> m_entries;
};
