// Sorting a render list by the material order with few comparisons.
//
// Comparing two materials follows pointers into two scattered blocks, and
// a comparison sort of thousands reads every block again at every level.
// Here each material is read once for its technique and hash word, which
// go into a key (word, position in the list), and the keys are sorted by
// radix on the word; positions break ties, so equal words stay in list
// order. Only runs of equal words need more: their members are gathered
// into entries (their value blocks fetched together, so the misses
// overlap) and each run is sorted stably by the rules operator< applies to
// equal words:
//   - the same material is equal to itself;
//   - one renderer and technique: equal value blocks are equal materials
//     (the common tie: materials made alike); otherwise the start of each
//     one's order key (CMaterial::getOrderKey, built on first need) decides,
//     and where it ties, the whole key if it was kept whole, else compare;
//   - otherwise pass counts, then compare.
// Each step answers what operator< answers, and each stage keeps list
// order among equals, so the result is that of a stable sort.

#include "quarn/video/driver/material/CMaterialListSorter.h"

#include "quarn/core/quarnAssert.h"
#include "quarn/video/driver/material/CMaterial.h"

#include <algorithm>
#include <cstring>

namespace quarn {
namespace video {

namespace {

// Below this a comparison sort of the keys beats the radix passes' fixed
// cost (four 256-entry histograms).
const u32 RadixThreshold = 128;
const u32 InsertionThreshold = 16;

template <class T, class TLess>
void insertionSort(T* items, u32 count, TLess& less) {
    for (u32 i = 1; i < count; ++i) {
        const T item = items[i];
        u32 j = i;
        for (; j > 0 && less(item, items[j - 1]); --j)
            items[j] = items[j - 1];
        items[j] = item;
    }
}

// Stable: an item of the right half goes first only when it is less.
template <class T, class TLess>
void mergeSort(T* items, u32 count, T* scratch, TLess& less) {
    if (count <= InsertionThreshold) {
        insertionSort(items, count, less);
        return;
    }
    const u32 half = count / 2;
    mergeSort(items, half, scratch, less);
    mergeSort(items + half, count - half, scratch, less);
    if (!less(items[half], items[half - 1]))
        return;
    std::copy(items, items + half, scratch);
    u32 left = 0, right = half, out = 0;
    while (left < half && right < count)
        items[out++] = less(items[right], scratch[left]) ? items[right++] : scratch[left++];
    while (left < half)
        items[out++] = scratch[left++];
}

} // namespace

void CMaterialListSorter::sort(const CMaterial** list, u32 count) {
    if (count < 2)
        return;
    m_materials.assign(list, list + count);
    m_techniques.resize(count);
    m_keys.resize(count);
    for (u32 i = 0; i < count; ++i) {
        QUARN_ASSERT(list[i]);
        const u8 technique = list[i]->getTechnique();
        m_techniques[i] = technique;
        m_keys[i] = (u64)list[i]->getHashCodeOf(technique) << 32 | i;
    }
    const u64* keys = sortByWords(count);
    for (u32 first = 0; first < count;) {
        const u32 word = (u32)(keys[first] >> 32);
        u32 end = first + 1;
        while (end < count && (u32)(keys[end] >> 32) == word)
            ++end;
        if (end - first == 1)
            list[first] = m_materials[(u32)keys[first]];
        else
            sortRun(keys + first, end - first, list + first);
        first = end;
    }
}

// Least significant byte first, each pass stable, so the keys end ordered
// by word and, among equal words, by position. A pass whose byte all keys
// share moves nothing and is skipped.
const u64* CMaterialListSorter::sortByWords(u32 count) {
    if (count < RadixThreshold) {
        std::sort(m_keys.begin(), m_keys.begin() + count);
        return m_keys.data();
    }
    m_swap.resize(count);
    u32 counts[4][256] = {};
    for (u32 i = 0; i < count; ++i) {
        const u32 word = (u32)(m_keys[i] >> 32);
        ++counts[0][word & 0xFF];
        ++counts[1][(word >> 8) & 0xFF];
        ++counts[2][(word >> 16) & 0xFF];
        ++counts[3][word >> 24];
    }
    u64* from = m_keys.data();
    u64* to = m_swap.data();
    for (u32 pass = 0; pass < 4; ++pass) {
        const u32 shift = 32 + 8 * pass;
        u32* bucket = counts[pass];
        if (bucket[(from[0] >> shift) & 0xFF] == count)
            continue;
        u32 start = 0;
        for (u32 b = 0; b < 256; ++b) {
            const u32 size = bucket[b];
            bucket[b] = start;
            start += size;
        }
        for (u32 i = 0; i < count; ++i)
            to[bucket[(from[i] >> shift) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    return from;
}

// The first KeyWords words of the order key, to be compared as numbers.
void CMaterialListSorter::buildKey(SRunEntry& entry) {
    u8 bytes[sizeof(entry.key)] = {};
    const u32 length = entry.material->getOrderKey(entry.technique, bytes, sizeof(bytes));
    entry.wholeKey = length <= sizeof(bytes);
    for (u32 w = 0; w < KeyWords; ++w) {
        u64 word;
        std::memcpy(&word, bytes + w * sizeof(word), sizeof(word));
        entry.key[w] = __builtin_bswap64(word);
    }
    entry.keyBuilt = true;
}

void CMaterialListSorter::sortRun(const u64* keys, u32 count, const CMaterial** out) {
    if (m_run.size() < count) {
        m_run.resize(count);
        m_order.resize(count);
    }
    for (u32 k = 0; k < count; ++k) {
        SRunEntry& entry = m_run[k];
        entry.material = m_materials[(u32)keys[k]];
        entry.renderer = entry.material->getMaterialRenderer().get();
        entry.technique = m_techniques[(u32)keys[k]];
        entry.passCount = entry.renderer->getTechnique(entry.technique).passCount;
        entry.valuesSize = entry.renderer->getParameterDataSize();
        entry.keyBuilt = false;
        // The comparisons read the value blocks next; their misses overlap.
        __builtin_prefetch(entry.material->getParameterBlock());
        m_order[k] = k;
    }
    SRunEntry* run = m_run.data();
    auto less = [run](u32 i, u32 j) {
        SRunEntry& a = run[i];
        SRunEntry& b = run[j];
        if (a.material == b.material)
            return false;
        if (a.renderer == b.renderer && a.technique == b.technique) {
            // Most ties are materials made alike: equal blocks, equal materials.
            if (std::memcmp(a.material->getParameterBlock(), b.material->getParameterBlock(), a.valuesSize) == 0)
                return false;
            if (!a.keyBuilt)
                buildKey(a);
            if (!b.keyBuilt)
                buildKey(b);
            for (u32 w = 0; w < KeyWords; ++w)
                if (a.key[w] != b.key[w])
                    return a.key[w] < b.key[w];
            if (a.wholeKey)
                return false;
        } else if (a.passCount != b.passCount) {
            return a.passCount < b.passCount;
        }
        return a.material->compare(a.technique, a.passCount, *b.material, b.technique);
    };
    if (count <= InsertionThreshold) {
        insertionSort(m_order.data(), count, less);
    } else {
        if (m_merge.size() < count / 2)
            m_merge.resize(count / 2);
        mergeSort(m_order.data(), count, m_merge.data(), less);
    }
    for (u32 k = 0; k < count; ++k)
        out[k] = m_run[m_order[k]].material;
}

} // namespace video
} // namespace quarn
