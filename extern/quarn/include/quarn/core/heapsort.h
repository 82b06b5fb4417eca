#pragma once

#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace core {

namespace detail {
// Sinks the value v from position e of a 1-based heap over array (position
// k is array[k - 1]) below the bound m. The value is held aside and a hole
// moves down: one move per level instead of a three-way swap, with the same
// comparisons as swapping, so the order of equal keys is unchanged.
template <class T>
inline void sinkHole(T* array, s32 e, s32 m, T v) {
    while ((e << 1) < m) {
        s32 c = e << 1;
        if (c + 1 < m && array[c - 1] < array[c])
            c = c + 1;
        if (!(v < array[c - 1]))
            break;
        array[e - 1] = array[c - 1];
        e = c;
    }
    array[e - 1] = v;
}
} // namespace detail

// Sinks element e of a 1-based heap view below the bound m, by the element
// type's operator<. view[0] is never touched.
template <class T>
inline void heapsink(T* view, s32 e, s32 m) {
    if ((e << 1) < m)
        detail::sinkHole(view + 1, e, m, view[e]);
}

// Sorts ascending in place by operator< (not stable).
template <class T>
inline void heapsort(T* array, s32 size) {
    if (!array || size < 2)
        return;
    for (s32 k = (size - 1) / 2; k >= 0; --k)
        detail::sinkHole(array, k + 1, size + 1, array[k]);
    for (s32 i = size - 1; i > 0; --i) {
        T v = array[i];
        array[i] = array[0];
        detail::sinkHole(array, 1, i + 1, v);
    }
}

} // namespace core
} // namespace quarn
