#pragma once

#include "quarn/core/quarnTypes.h"

#include <vector>

namespace quarn {
namespace video {

class CMaterial;
class CMaterialRenderer;

// Sorts lists of materials into the material order (CMaterial::operator<),
// stably: materials that order neither first keep their order in the list,
// so the result is exactly std::stable_sort's by that operator. The sorter
// keeps its scratch between sorts, so a list sorted frame after frame
// allocates only when it grows. One list at a time; not thread-safe.
class CMaterialListSorter {
public:
    // Entries must not be null. Stale hash words are refreshed, as
    // comparing the materials would.
    void sort(const CMaterial** list, u32 count);

private:
    // Words of the order key kept per run member: enough to tell apart most
    // materials of one renderer and technique without reading them again.
    static constexpr u32 KeyWords = 4;

    // A member of a run of equal hash words, with what its comparisons
    // read: the start of its order key as numbers (bytes high first).
    struct SRunEntry {
        u64 key[KeyWords];
        const CMaterial* material;
        const CMaterialRenderer* renderer;
        u32 valuesSize;
        u8 technique;
        u8 passCount;
        bool keyBuilt; // key and wholeKey are built when first needed
        bool wholeKey; // the kept words are the whole order key
    };

    const u64* sortByWords(u32 count);
    void sortRun(const u64* keys, u32 count, const CMaterial** out);
    static void buildKey(SRunEntry& entry);

    std::vector<const CMaterial*> m_materials; // the list as it came
    std::vector<u8> m_techniques;              // each material's technique in effect
    std::vector<u64> m_keys;                   // hash word << 32 | position in the list
    std::vector<u64> m_swap;
    std::vector<SRunEntry> m_run;
    std::vector<u32> m_order; // a run's members, as indices into m_run
    std::vector<u32> m_merge;
};

} // namespace video
} // namespace quarn
