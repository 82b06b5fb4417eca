#pragma once

#include "Gameplay/Core/Database/CTableRow.h"
#include "Gameplay/Core/Database/CUninitialisedAllocator.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

// Values filed under integer keys, each key's values in the order they were
// added, in two flat arrays (keys and values side by side) instead of a tree
// node and a vector per key. Adding only appends; the first look-up after an
// addition that broke the key order sorts both arrays by key, keeping the
// order of arrival among equal keys (Prepare does it ahead, so that look-ups
// after loading never sort). Values added in key order, as most tables
// arrive, are laid out as they come. Rows are views into the arrays: valid
// until the next addition.
template <typename T>
class CKeyedRows {
public:
    void Add(int32_t key, const T& value) {
        if (m_keys.empty()) {
            // A table of the database holds hundreds of entries: the first
            // doublings from one would each take a block and copy.
            m_keys.reserve(FIRST_CAPACITY);
            m_values.reserve(FIRST_CAPACITY);
        } else if (key < m_keys.back()) {
            m_inOrder = false;
        }
        if (m_keys.size() == m_keys.capacity()) {
            // Each growth copies the arrays entry by entry: grown fourfold,
            // a table of thousands is copied about a third as often.
            m_keys.reserve(GROWTH * m_keys.size());
            m_values.reserve(GROWTH * m_keys.size());
        }
        m_keys.push_back(key);
        m_values.push_back(value);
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
        if (m_inOrder)
            return;
        SortByKey();
        m_inOrder = true;
    }

    void Clear() {
        m_keys.clear();
        m_values.clear();
        m_inOrder = true;
    }

private:
    static const std::size_t FIRST_CAPACITY = 64;
    static const std::size_t GROWTH = 4;
    typedef std::vector<int32_t, CUninitialisedAllocator<int32_t>> Keys;
    typedef std::vector<T, CUninitialisedAllocator<T>> Values;

    // Stable, by key. Before a sort the arrays are a sorted run followed by
    // later arrivals, so a stable sort gives key then arrival order. Keys
    // are template indices in practice, a range not much wider than the
    // entries: counted into place then; a sparse range is sorted.
    void SortByKey() const {
        int32_t lowest = m_keys.front();
        int32_t highest = lowest;
        for (int32_t key : m_keys) {
            lowest = std::min(lowest, key);
            highest = std::max(highest, key);
        }
        const std::size_t count = m_keys.size();
        const int64_t range = int64_t(highest) - int64_t(lowest) + 1;
        if (range > 4 * int64_t(count) + 256) {
            std::vector<std::pair<int32_t, T>> pairs(count);
            for (std::size_t i = 0; i < count; ++i)
                pairs[i] = std::make_pair(m_keys[i], m_values[i]);
            std::stable_sort(pairs.begin(), pairs.end(),
                             [](const std::pair<int32_t, T>& a, const std::pair<int32_t, T>& b) {
                                 return a.first < b.first;
                             });
            for (std::size_t i = 0; i < count; ++i) {
                m_keys[i] = pairs[i].first;
                m_values[i] = pairs[i].second;
            }
            return;
        }
        std::vector<uint32_t, CUninitialisedAllocator<uint32_t>> starts(std::size_t(range) + 1, 0);
        for (int32_t key : m_keys)
            ++starts[std::size_t(key - lowest) + 1];
        for (std::size_t k = 1; k < starts.size(); ++k)
            starts[k] += starts[k - 1];
        Keys keys(count);
        Values values(count);
        for (std::size_t i = 0; i < count; ++i) {
            const uint32_t at = starts[std::size_t(m_keys[i] - lowest)]++;
            keys[at] = m_keys[i];
            values[at] = m_values[i];
        }
        m_keys.swap(keys);
        m_values.swap(values);
    }

    // Sorting reorders both arrays together; until then they are in arrival order.
    mutable Keys m_keys;
    mutable Values m_values;
    // The keys are sorted: every key added was at least the one before it, or a sort followed.
    mutable bool m_inOrder = true;
};
