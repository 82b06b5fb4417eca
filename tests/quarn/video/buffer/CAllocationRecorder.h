#pragma once

#include "Application/Memory/AllocationHooks.h"

#include <cstddef>
#include <vector>

namespace quarn {
namespace video {
namespace test {

// Records the engine allocations and frees made while it lives (one at a
// time). The lists are reserved up front so recording itself never
// allocates through the hooks it watches.
class CAllocationRecorder {
public:
    CAllocationRecorder() {
        m_allocations.reserve(256);
        m_frees.reserve(256);
        s_current = this;
        setQuarnAllocListener(&CAllocationRecorder::listen);
    }
    ~CAllocationRecorder() {
        setQuarnAllocListener(nullptr);
        s_current = nullptr;
    }
    CAllocationRecorder(const CAllocationRecorder&) = delete;
    CAllocationRecorder& operator=(const CAllocationRecorder&) = delete;

    struct SAllocation {
        void* pointer;
        std::size_t size;
    };

    const std::vector<SAllocation>& allocations() const { return m_allocations; }
    bool wasFreed(const void* pointer) const {
        for (void* p : m_frees)
            if (p == pointer)
                return true;
        return false;
    }
    void clear() {
        m_allocations.clear();
        m_frees.clear();
    }

private:
    static void listen(void* pointer, std::size_t size, bool isFree) {
        CAllocationRecorder* self = s_current;
        if (!self)
            return;
        // Beyond the reserve, stop recording rather than allocate from inside the hook.
        if (isFree) {
            if (self->m_frees.size() < self->m_frees.capacity())
                self->m_frees.push_back(pointer);
        } else if (self->m_allocations.size() < self->m_allocations.capacity()) {
            self->m_allocations.push_back(SAllocation{pointer, size});
        }
    }

    static inline CAllocationRecorder* s_current = nullptr;
    std::vector<SAllocation> m_allocations;
    std::vector<void*> m_frees;
};

} // namespace test
} // namespace video
} // namespace quarn
