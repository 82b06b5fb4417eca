#pragma once

#include "Application/Log/CGameLog.h"
#include "quarn/core/quarnAlloc.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>

// The standard allocator interface over the hooks' uninitialised blocks. A
// container constructs every element before reading it, so the zero fill of
// the plain hooks only costs a write of every byte; the database's tables
// and rows, laid out anew at every load, take their storage from here. Out
// of memory logs and stops, as operator new does.
template <typename T>
class CUninitialisedAllocator {
public:
    typedef T value_type;

    CUninitialisedAllocator() = default;
    template <typename U>
    CUninitialisedAllocator(const CUninitialisedAllocator<U>&) {}

    T* allocate(std::size_t count) {
        static_assert(alignof(T) <= alignof(std::max_align_t), "blocks have malloc's alignment");
        if (count > std::size_t(-1) / sizeof(T))
            outOfMemory();
        void* block = QuarnAllocUninitialised(count * sizeof(T));
        if (!block)
            outOfMemory();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t) { QuarnFree(block); }

    template <typename U>
    bool operator==(const CUninitialisedAllocator<U>&) const {
        return true;
    }
    template <typename U>
    bool operator!=(const CUninitialisedAllocator<U>&) const {
        return false;
    }

private:
    [[noreturn]] static void outOfMemory() {
        CGameLog::error("out of memory");
        std::fflush(stdout);
        std::abort();
    }
};
