#pragma once

#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/database/databaseRecords.h"
#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace collada {

// The effects one renderer is built from: the first entry is the effect
// being built, later ones are what a factory adds. Entries live in the
// process buffer heap for the short life of a build; a push that gets no
// memory is logged and dropped.
struct SEffectList {
    struct SEntry {
        CColladaDatabase database;
        db::SEffectRecord effect;
    };

    SEffectList() {}
    ~SEffectList();
    SEffectList(const SEffectList&) = delete;
    SEffectList& operator=(const SEffectList&) = delete;

    bool push_back(const CColladaDatabase& database, const db::SEffectRecord& effect);
    u32 size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const SEntry& operator[](u32 index) const { return m_entries[index]; }

private:
    SEntry* m_entries = 0;
    u32 m_size = 0;
    u32 m_capacity = 0;
};

} // namespace collada
} // namespace quarn
