#pragma once

#include "quarn/core/SAllocator.h"
#include "quarn/core/heapsort.h"

#include <utility>
#include <vector>

namespace quarn {
namespace io {

// The engine's heap sort over archive directory entries, done on pointers:
// the same comparisons give the same order, without copying the entries'
// strings at every swap.
template <class T, class Allocator>
void heapsortEntries(std::vector<T, Allocator>* entries) {
    struct SRef {
        T* entry;
        bool operator<(const SRef& other) const { return *entry < *other.entry; }
    };
    const size_t count = entries->size();
    if (count < 2)
        return;
    // Writers mostly store members in name order. Strictly ascending input
    // has one sorted order, the one the sort would give, so it stays as it
    // is; equal names go through the sort, which decides their order.
    size_t ascending = 1;
    while (ascending < count && (*entries)[ascending - 1] < (*entries)[ascending])
        ++ascending;
    if (ascending == count)
        return;
    std::vector<SRef, core::SAllocator<SRef> > refs(count);
    for (size_t i = 0; i < count; ++i)
        refs[i].entry = &(*entries)[i];
    core::heapsort(refs.data(), static_cast<s32>(count));
    std::vector<T, Allocator> sorted;
    sorted.reserve(count);
    for (size_t i = 0; i < count; ++i)
        sorted.push_back(std::move(*refs[i].entry));
    entries->swap(sorted);
}

} // namespace io
} // namespace quarn
