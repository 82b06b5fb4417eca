#pragma once

#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace core {

namespace detail {
// Sinks the value v from position e of a 1-based heap over array (position
// k is array[k - 1]) below the bound m. The value is held aside and a hole
// runs down the path of larger children to a leaf, then back up to where v
// belongs: one comparison per level on the way down instead of two, and a
// move instead of a three-way swap. Path values never increase, so v lands
// behind exactly those greater than it, as sinking by swaps placed it: the
// order of equal keys is unchanged.
template <class T>
inline void sinkHole(T* array, s32 e, s32 m, T v) {
    const s32 top = e;
    // Positions with both children first, so the loop tests no bound for
    // the right child; at most one position has a left child alone.
    while ((e << 1) + 1 < m) {
        s32 c = e << 1;
        c += array[c - 1] < array[c];
        array[e - 1] = array[c - 1];
        e = c;
    }
    if ((e << 1) < m) {
        array[e - 1] = array[(e << 1) - 1];
        e <<= 1;
    }
    while (e > top) {
        const s32 parent = e >> 1;
        if (v < array[parent - 1])
            break;
        array[e - 1] = array[parent - 1];
        e = parent;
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
