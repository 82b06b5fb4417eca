#pragma once

#include "Gameplay/Core/Database/CByteArena.h"
#include "Gameplay/Core/Database/CUninitialisedAllocator.h"

#include <cstddef>
#include <type_traits>

// The standard allocator interface over a CByteArena, or over the heap when
// it has none. A container of arena storage frees nothing itself: the
// arena's Clear ends all of it at once, so its owner clears the containers
// first. Copies of such a container take the heap (they may outlive the
// arena); moves and swaps carry the arena along with the storage.
template <typename T>
class CArenaAllocator {
public:
    typedef T value_type;
    typedef std::false_type propagate_on_container_copy_assignment;
    typedef std::true_type propagate_on_container_move_assignment;
    typedef std::true_type propagate_on_container_swap;
    typedef std::false_type is_always_equal;

    CArenaAllocator() = default;
    explicit CArenaAllocator(CByteArena* arena) : m_arena(arena) {}
    template <typename U>
    CArenaAllocator(const CArenaAllocator<U>& other) : m_arena(other.arena()) {}

    T* allocate(std::size_t count) {
        static_assert(alignof(T) <= alignof(std::max_align_t), "places have malloc's alignment");
        if (!m_arena)
            return CUninitialisedAllocator<T>().allocate(count);
        if (count > std::size_t(-1) / sizeof(T))
            return CUninitialisedAllocator<T>().allocate(count); // logs and stops
        return static_cast<T*>(m_arena->Take(count * sizeof(T), alignof(T)));
    }
    void deallocate(T* block, std::size_t count) {
        if (!m_arena)
            CUninitialisedAllocator<T>().deallocate(block, count);
    }

    CArenaAllocator select_on_container_copy_construction() const { return CArenaAllocator(); }
    CByteArena* arena() const { return m_arena; }

    template <typename U>
    bool operator==(const CArenaAllocator<U>& other) const {
        return m_arena == other.arena();
    }
    template <typename U>
    bool operator!=(const CArenaAllocator<U>& other) const {
        return m_arena != other.arena();
    }

private:
    CByteArena* m_arena = nullptr;
};
