#pragma once

#include "Gameplay/Core/Database/CTableRow.h"
#include "Gameplay/Core/Database/CUninitialisedAllocator.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// Values filed under integer keys, each key's values in the order they were
// added, in a few flat arrays instead of a tree node and a vector per key.
// Adding only appends; the first look-up after an addition sorts the links
// by key and arrival and lays the values out key by key (Prepare does it
// ahead, so that look-ups after loading never sort). Rows are views into
// that layout: valid until the next addition.
template <typename T>
class CKeyedRows {
public:
    void Add(int32_t key, const T& value) {
        if (!m_links.empty() && key < m_links.back().key)
            m_inOrder = false;
        // Built in its place: a link put together on the stack and copied
        // would be read back wider than it was written, which stalls.
        m_links.emplace_back(key, uint32_t(m_links.size()), value);
        m_prepared = false;
    }

    // The key's values in arrival order; empty for a key never added.
    CTableRow<T> Find(int32_t key) const {
        Prepare();
        const auto range = std::equal_range(m_keys.begin(), m_keys.end(), key);
        const std::size_t first = std::size_t(range.first - m_keys.begin());
        return CTableRow<T>(m_values.data() + first, std::size_t(range.second - range.first));
    }

    // Calls visit(key, row) for every key, in ascending order, until it returns true.
    template <typename Visit>
    bool ForEachRow(Visit visit) const {
        Prepare();
        for (std::size_t first = 0; first < m_keys.size();) {
            std::size_t last = first + 1;
            while (last < m_keys.size() && m_keys[last] == m_keys[first])
                ++last;
            if (visit(m_keys[first], CTableRow<T>(m_values.data() + first, last - first)))
                return true;
            first = last;
        }
        return false;
    }

    void Prepare() const {
        if (m_prepared)
            return;
        if (!m_inOrder)
            SortLinks();
        m_inOrder = true;
        m_keys.resize(m_links.size());
        m_values.resize(m_links.size());
        for (std::size_t i = 0; i < m_links.size(); ++i) {
            m_keys[i] = m_links[i].key;
            m_values[i] = m_links[i].value;
        }
        m_prepared = true;
    }

    void Clear() {
        m_links.clear();
        m_keys.clear();
        m_values.clear();
        m_prepared = true;
        m_inOrder = true;
    }

private:
    struct SLink {
        SLink() = default;
        SLink(int32_t k, uint32_t a, const T& v) : key(k), arrival(a), value(v) {}
        int32_t key;
        uint32_t arrival;
        T value;
    };

    // By key, then arrival. Keys are template indices in practice, a range
    // not much wider than the links: counted into place then, which keeps
    // the order of equal keys; a sparse range is sorted.
    void SortLinks() const {
        int32_t lowest = m_links.front().key;
        int32_t highest = lowest;
        for (const SLink& link : m_links) {
            lowest = std::min(lowest, link.key);
            highest = std::max(highest, link.key);
        }
        const int64_t range = int64_t(highest) - int64_t(lowest) + 1;
        if (range > 4 * int64_t(m_links.size()) + 256) {
            std::sort(m_links.begin(), m_links.end(), [](const SLink& a, const SLink& b) {
                return a.key != b.key ? a.key < b.key : a.arrival < b.arrival;
            });
            return;
        }
        // Earlier arrivals come first among equal keys: the links are a
        // sorted run followed by later arrivals, and counting keeps that order.
        std::vector<uint32_t, CUninitialisedAllocator<uint32_t>> starts(size_t(range) + 1, 0);
        for (const SLink& link : m_links)
            ++starts[size_t(link.key - lowest) + 1];
        for (size_t k = 1; k < starts.size(); ++k)
            starts[k] += starts[k - 1];
        Links sorted(m_links.size());
        for (const SLink& link : m_links)
            sorted[starts[size_t(link.key - lowest)]++] = link;
        m_links.swap(sorted);
    }
    typedef std::vector<SLink, CUninitialisedAllocator<SLink>> Links;
    // Sorting reorders the links, which is why each keeps its arrival number.
    mutable Links m_links;
    mutable std::vector<int32_t, CUninitialisedAllocator<int32_t>> m_keys;
    mutable std::vector<T, CUninitialisedAllocator<T>> m_values;
    mutable bool m_prepared = true;
    // The links are sorted: every key added was at least the one before it.
    mutable bool m_inOrder = true;
};
