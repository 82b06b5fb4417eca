#pragma once

#include "quarn/core/CProcessBufferHeap.h"

#include <cstddef>

namespace quarn {
namespace core {

// count elements of scratch memory for the holder's scope (uninitialised;
// null when the heap and the excess path both fail).
template <class T>
class SScopedProcessArray {
public:
    explicit SScopedProcessArray(std::size_t count)
        : m_pointer(static_cast<T*>(allocProcessBuffer(byteCount(count)))) {}
    ~SScopedProcessArray() { reset(); }

    SScopedProcessArray(const SScopedProcessArray&) = delete;
    SScopedProcessArray& operator=(const SScopedProcessArray&) = delete;

    T* get() const { return m_pointer; }
    operator T*() const { return m_pointer; }
    T& operator[](std::size_t i) const { return m_pointer[i]; }

    void reset() {
        if (m_pointer) {
            releaseProcessBuffer(m_pointer);
            m_pointer = 0;
        }
    }

private:
    // Counts beyond the heap's signed byte range are refused as negative.
    static s32 byteCount(std::size_t count) {
        const std::size_t limit = 0x7fffffff;
        return count > limit / sizeof(T) ? -1 : (s32)(count * sizeof(T));
    }

    T* m_pointer;
};

} // namespace core
} // namespace quarn
