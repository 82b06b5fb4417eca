#pragma once

#include "Gameplay/Core/Database/CTableRow.h"
#include "Gameplay/Core/Database/CUninitialisedAllocator.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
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
    static_assert(std::is_trivially_copyable<T>::value && std::is_trivially_destructible<T>::value,
                  "entries are copied as bytes");

public:
    CKeyedRows() = default;
    ~CKeyedRows() { Free(); }
    CKeyedRows(const CKeyedRows&) = delete;
    CKeyedRows& operator=(const CKeyedRows&) = delete;

    void Add(int32_t key, const T& value) {
        if (m_size == m_capacity)
            Grow();
        if (m_size != 0 && key < m_keys[m_size - 1])
            m_inOrder = false;
        m_keys[m_size] = key;
        m_values[m_size] = value;
        ++m_size;
    }

    // The key's values in arrival order; empty for a key never added.
    CTableRow<T> Find(int32_t key) const {
        Prepare();
        const auto range = std::equal_range(m_keys, m_keys + m_size, key);
        const std::size_t first = std::size_t(range.first - m_keys);
        return CTableRow<T>(m_values + first, std::size_t(range.second - range.first));
    }

    // Calls visit(key, row) for every key, in ascending order, until it returns true.
    template <typename Visit>
    bool ForEachRow(Visit visit) const {
        Prepare();
        for (std::size_t first = 0; first < m_size;) {
            std::size_t last = first + 1;
            while (last < m_size && m_keys[last] == m_keys[first])
                ++last;
            if (visit(m_keys[first], CTableRow<T>(m_values + first, last - first)))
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

    // Keeps the arrays for the next load.
    void Clear() {
        m_size = 0;
        m_inOrder = true;
    }

private:
    // A table of the database holds hundreds of entries: the first
    // doublings from one would each take a block and copy. Each growth
    // copies the arrays: grown fourfold, a table of thousands is copied
    // about a third as often.
    static const std::size_t FIRST_CAPACITY = 64;
    static const std::size_t GROWTH = 4;

    // Out of line: the arrays grow a few times a load, entries arrive thousands of times.
    __attribute__((noinline)) void Grow() {
        const std::size_t capacity = m_capacity == 0 ? FIRST_CAPACITY : GROWTH * m_capacity;
        int32_t* keys = CUninitialisedAllocator<int32_t>().allocate(capacity);
        T* values = CUninitialisedAllocator<T>().allocate(capacity);
        if (m_size != 0) {
            std::memcpy(keys, m_keys, m_size * sizeof(int32_t));
            std::memcpy(static_cast<void*>(values), m_values, m_size * sizeof(T));
        }
        Free();
        m_keys = keys;
        m_values = values;
        m_capacity = capacity;
    }
    void Free() {
        if (m_keys)
            CUninitialisedAllocator<int32_t>().deallocate(m_keys, m_capacity);
        if (m_values)
            CUninitialisedAllocator<T>().deallocate(m_values, m_capacity);
        m_keys = nullptr;
        m_values = nullptr;
        m_capacity = 0;
    }

    // Stable, by key. Before a sort the arrays are a sorted run followed by
    // later arrivals, so a stable sort gives key then arrival order. Keys
    // are template indices in practice, a range not much wider than the
    // entries: counted into place then; a sparse range is sorted.
    void SortByKey() const {
        const std::size_t count = m_size;
        int32_t lowest = m_keys[0];
        int32_t highest = lowest;
        for (std::size_t i = 0; i < count; ++i) {
            lowest = std::min(lowest, m_keys[i]);
            highest = std::max(highest, m_keys[i]);
        }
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
        for (std::size_t i = 0; i < count; ++i)
            ++starts[std::size_t(m_keys[i] - lowest) + 1];
        for (std::size_t k = 1; k < starts.size(); ++k)
            starts[k] += starts[k - 1];
        // Into new arrays of the same room, which then replace the old.
        int32_t* keys = CUninitialisedAllocator<int32_t>().allocate(m_capacity);
        T* values = CUninitialisedAllocator<T>().allocate(m_capacity);
        for (std::size_t i = 0; i < count; ++i) {
            const uint32_t at = starts[std::size_t(m_keys[i] - lowest)]++;
            keys[at] = m_keys[i];
            values[at] = m_values[i];
        }
        CUninitialisedAllocator<int32_t>().deallocate(m_keys, m_capacity);
        CUninitialisedAllocator<T>().deallocate(m_values, m_capacity);
        m_keys = keys;
        m_values = values;
    }

    // Sorting reorders both arrays together; until then they are in arrival
    // order. Keys and values side by side, m_size of m_capacity in use.
    mutable int32_t* m_keys = nullptr;
    mutable T* m_values = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
    // The keys are sorted: every key added was at least the one before it, or a sort followed.
    mutable bool m_inOrder = true;
};
