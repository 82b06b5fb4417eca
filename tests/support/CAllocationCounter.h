#pragma once

// Counts the allocations that reach the engine's allocator while it is in
// scope; frees are not counted. The hook is process-wide, so one counter at
// a time, on the test's own thread.

#include "quarn/core/quarnAlloc.h"

#include <cstddef>

namespace kvtest {

class CAllocationCounter {
public:
    CAllocationCounter() {
        s_allocations = 0;
        setQuarnAllocListener(&count);
    }
    ~CAllocationCounter() { setQuarnAllocListener(nullptr); }
    CAllocationCounter(const CAllocationCounter&) = delete;
    CAllocationCounter& operator=(const CAllocationCounter&) = delete;

    int allocations() const { return s_allocations; }

private:
    static void count(void*, std::size_t, bool isFree) {
        if (!isFree)
            ++s_allocations;
    }
    static inline int s_allocations = 0;
};

} // namespace kvtest
