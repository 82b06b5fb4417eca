#pragma once

#include "Gameplay/Core/Entities/SAnimDescriptor.h"

#include <cstddef>
#include <memory>
#include <vector>

class CGameDatabase;
class IAnimClipSource;
struct SAnimClip;

// The match's animation descriptors, one per pair of animation key and
// model name (string ids of a unit template), shared by every entity of
// the pair. Filled once the level's templates are loaded; an entity takes
// its pair's descriptor in Init. The table owns the descriptors and their
// clip sets, which stay where they are until the table is cleared.
class CAnimDescriptorTable {
public:
    // The pair's descriptor; a new pair's is made from the clip library
    // (a clip's id is its index): every clip whose name contains a kind's
    // name joins that kind's set, in library order. An existing pair keeps
    // its descriptor.
    const SAnimDescriptor* Add(int animKey, int modelName, const std::vector<SAnimClip>& clips);
    // Null when the pair has none.
    const SAnimDescriptor* Find(int animKey, int modelName) const;
    // A descriptor for every template with a model, from the clip library of
    // its animation file (the text of its animation key); a pair whose file
    // cannot be read gets none. Each pair's file is read once.
    void RegisterTemplates(const CGameDatabase& database, IAnimClipSource& source);

    size_t GetCount() const { return m_entries.size(); }
    void Clear() { m_entries.clear(); }

private:
    struct SEntry {
        SAnimDescriptor descriptor;
        SAnimClipSet sets[E_ANIM_BASICS_COUNT];
    };
    std::vector<std::unique_ptr<SEntry>> m_entries;
};
