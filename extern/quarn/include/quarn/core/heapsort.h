#pragma once

#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace core {

namespace detail {
// heapsink on the array itself: view index k is array element k - 1.
template <class T>
inline void heapsinkArray(T* array, s32 e, s32 m) {
    while ((e << 1) < m) {
        s32 c = e << 1;
        if (c + 1 < m && array[c - 1] < array[c])
            c = c + 1;
        if (!(array[e - 1] < array[c - 1]))
            return;
        T t = array[c - 1];
        array[c - 1] = array[e - 1];
        array[e - 1] = t;
        e = c;
    }
}
} // namespace detail

// Sinks element e of a 1-based heap view below the bound m, by the element
// type's operator<. view[0] is never touched.
template <class T>
inline void heapsink(T* view, s32 e, s32 m) {
    while ((e << 1) < m) {
        s32 c = e << 1;
        if (c + 1 < m && view[c] < view[c + 1])
            c = c + 1;
        if (!(view[e] < view[c]))
            return;
        T t = view[c];
        view[c] = view[e];
        view[e] = t;
        e = c;
    }
}

// Sorts ascending in place by operator< (not stable).
template <class T>
inline void heapsort(T* array, s32 size) {
    if (!array || size < 2)
        return;
    for (s32 k = (size - 1) / 2; k >= 0; --k)
        detail::heapsinkArray(array, k + 1, size + 1);
    for (s32 i = size - 1; i > 0; --i) {
        T t = array[0];
        array[0] = array[i];
        array[i] = t;
        detail::heapsinkArray(array, 1, i + 1);
    }
}

} // namespace core
} // namespace quarn
