#pragma once

#include "quarn/core/quarnAlloc.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace quarn {
namespace core {

// Standard-container allocator of the engine: every container and string of
// the engine takes its memory from the application's hooks.
template <typename T, memory::E_MEMORY_HINT Hint = memory::EMH_DEFAULT>
struct SAllocator {
    typedef T value_type;

    template <typename U>
    struct rebind {
        typedef SAllocator<U, Hint> other;
    };

    SAllocator() noexcept {}
    template <typename U>
    SAllocator(const SAllocator<U, Hint>&) noexcept {}

    // Containers cannot take a null result: exhaustion stops the process
    // in order, as the operator new family does.
    T* allocate(std::size_t n) {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T))
            outOfMemory();
        void* p = QuarnAlloc(n * sizeof(T), Hint);
        if (!p && n != 0)
            outOfMemory();
        return static_cast<T*>(p);
    }

    void deallocate(T* p, std::size_t) noexcept { QuarnFree(p); }

    template <typename U>
    bool operator==(const SAllocator<U, Hint>&) const noexcept { return true; }
    template <typename U>
    bool operator!=(const SAllocator<U, Hint>&) const noexcept { return false; }

private:
    [[noreturn]] static void outOfMemory() {
        std::fputs("out of memory\n", stderr);
        std::abort();
    }
};

} // namespace core
} // namespace quarn
