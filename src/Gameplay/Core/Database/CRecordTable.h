#pragma once

#include "Gameplay/Core/Database/CUninitialisedAllocator.h"

#include <cstddef>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>

// Records of one kind held by value in blocks that never move: a record
// keeps its address while later ones are added, since other records and
// the game hold pointers to it, and a table of n records costs about
// log2(n) heap blocks instead of one block per record. Block k holds
// 16 << k records, so a position finds its block with one bit scan.
//
// Blocks are taken uninitialised: a record is constructed into its place
// before anything reads it. clear() destroys the records in order and keeps
// the blocks for the next load; the destructor frees them.
template <typename T>
class CRecordTable {
public:
    CRecordTable() = default;
    ~CRecordTable() {
        clear();
        for (std::size_t k = 0; k < std::size_t(BLOCK_COUNT); ++k) {
            if (m_blocks[k])
                CUninitialisedAllocator<T>().deallocate(m_blocks[k], FIRST_BLOCK << k);
            m_blocks[k] = nullptr;
        }
    }
    CRecordTable(const CRecordTable&) = delete;
    CRecordTable& operator=(const CRecordTable&) = delete;

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    T& operator[](std::size_t index) { return *slot(index); }
    const T& operator[](std::size_t index) const { return *slot(index); }
    // Null outside the table.
    T* at(int index) const { return index >= 0 && std::size_t(index) < m_size ? slot(std::size_t(index)) : nullptr; }
    T& back() { return *slot(m_size - 1); }

    T& push(T&& record) {
        T* added = new (nextPlace()) T(std::move(record));
        keepPlace();
        return *added;
    }
    T& push(const T& record) { return push(T(record)); }

    // Constructs the next record in its place and hands it to fill, which
    // writes it and says whether it stays; one that does not is destroyed
    // and its place is free again. A record decoded on the stack and then
    // copied in is read back in wider pieces than its fields were written,
    // and each such read waits for the stores before it.
    template <typename Fill>
    T* pushIf(Fill fill) {
        T* place = constructBlank(nextPlace());
        if (!fill(*place)) {
            place->~T();
            return nullptr;
        }
        keepPlace();
        return place;
    }

    // Calls visit(record) for every record in order, a block at a time.
    template <typename Visit>
    void forEach(Visit visit) const {
        std::size_t left = m_size;
        for (std::size_t k = 0; left != 0; ++k) {
            const std::size_t inBlock = left < (FIRST_BLOCK << k) ? left : FIRST_BLOCK << k;
            T* const block = m_blocks[k];
            for (std::size_t i = 0; i < inBlock; ++i)
                visit(block[i]);
            left -= inBlock;
        }
    }

    void clear() {
        if constexpr (!std::is_trivially_destructible<T>::value)
            forEach([](T& record) { record.~T(); });
        m_size = 0;
        m_next = nullptr;
        m_end = nullptr;
    }

    template <typename Table, typename Value>
    class Iterator {
    public:
        typedef std::forward_iterator_tag iterator_category;
        typedef Value value_type;
        typedef std::ptrdiff_t difference_type;
        typedef Value* pointer;
        typedef Value& reference;

        Iterator(Table* table, std::size_t index) : m_table(table), m_index(index) {}
        Value& operator*() const { return (*m_table)[m_index]; }
        Value* operator->() const { return &(*m_table)[m_index]; }
        Iterator& operator++() {
            ++m_index;
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_index == other.m_index; }
        bool operator!=(const Iterator& other) const { return m_index != other.m_index; }

    private:
        Table* m_table;
        std::size_t m_index;
    };
    typedef Iterator<CRecordTable, T> iterator;
    typedef Iterator<const CRecordTable, const T> const_iterator;

    iterator begin() { return iterator(this, 0); }
    iterator end() { return iterator(this, m_size); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, m_size); }

private:
    static const unsigned FIRST_SHIFT = 4;
    static const std::size_t FIRST_BLOCK = std::size_t(1) << FIRST_SHIFT;
    static const int BLOCK_COUNT = int(sizeof(std::size_t) * 8) - int(FIRST_SHIFT);

    // Blocks 0..k-1 hold FIRST_BLOCK * (2^k - 1) records.
    static std::size_t blockOf(std::size_t index) {
        const unsigned long long q = (index >> FIRST_SHIFT) + 1;
        return std::size_t(63 - __builtin_clzll(q));
    }
    static std::size_t startOf(std::size_t block) { return ((std::size_t(1) << block) - 1) << FIRST_SHIFT; }
    // A default record in the place. A plain record is copied from a blank
    // one: the compiler zero-fills a record of more than a few words with a
    // string instruction whose start costs more than the stores themselves,
    // while the copy of a known blank is a run of vector stores.
    static T* constructBlank(T* place) {
        if constexpr (std::is_trivially_copyable<T>::value && std::is_trivially_destructible<T>::value) {
            static const T blank{};
            std::memcpy(static_cast<void*>(place), &blank, sizeof(T));
            return std::launder(place);
        } else {
            return new (place) T();
        }
    }

    // Where record m_size goes: the next place of the block being filled,
    // or the first of the next block, taken when first needed.
    T* nextPlace() {
        if (m_next != m_end)
            return m_next;
        return enterBlock();
    }
    __attribute__((noinline)) T* enterBlock() {
        const std::size_t block = blockOf(m_size);
        if (!m_blocks[block])
            m_blocks[block] = CUninitialisedAllocator<T>().allocate(FIRST_BLOCK << block);
        m_next = m_blocks[block] + (m_size - startOf(block));
        m_end = m_blocks[block] + (FIRST_BLOCK << block);
        return m_next;
    }
    // The record at nextPlace() stays.
    void keepPlace() {
        ++m_size;
        ++m_next;
    }
    T* slot(std::size_t index) const {
        const std::size_t block = blockOf(index);
        return m_blocks[block] + (index - startOf(block));
    }

    T* m_blocks[BLOCK_COUNT] = {};
    std::size_t m_size = 0;
    // The place of record m_size and the end of its block; null before a
    // block is entered.
    T* m_next = nullptr;
    T* m_end = nullptr;
};
