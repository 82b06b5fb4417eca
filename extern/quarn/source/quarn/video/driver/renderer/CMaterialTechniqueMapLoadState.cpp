/*
 * Builds one byte table per (map, group) pair while a document is read, then packs the tables into
 * a single block held by the manager. The base reader calls clearIDs and clear first, then getID,
 * insert and processRule as it walks the elements, and postLoad last. A table is indexed by a
 * renderer's techniqueMapOffset plus a technique ID, and the byte there is the replacement
 * technique. The offsets and their total live in the manager, so every table must keep exactly
 * that total as its length.
 */
#include "CMaterialTechniqueMapLoadState.h"

#include "quarn/core/quarnAlloc.h"
#include "quarn/core/quarnAssert.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"

#include <cstring>

namespace quarn {
namespace video {

namespace {

const u16 NoRenderer = 0xFFFF;
// Must equal the reader's NoTechnique, which is what arrives as fromId when a rule says from="*".
const u8 AllTechniques = 255;

// The step must not be zero: roundUp(5, 4) is 8 / 4 * 4 = 8, while 8 stays 8 and 0 stays 0.
size_t roundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

} // namespace

// m_current at end() means no single pair is selected. m_pairs must stay declared before it, since
// its end() is taken here.
CMaterialRendererManager::CMaterialTechniqueMapLoadState::CMaterialTechniqueMapLoadState(
    CMaterialRendererManager* manager)
    : IMaterialTechniqueMapsReader(manager), m_current(m_pairs.end()) {}

u32 CMaterialRendererManager::CMaterialTechniqueMapLoadState::getIDCount(E_MAP_GROUP kind) const {
    return (u32)m_manager->m_techniqueMapNames[kind].size();
}

// IDs are dense from 0 in order of first use, so postLoad can use them as array indices. A known
// name keeps its ID even when the table is full.
s32 CMaterialRendererManager::CMaterialTechniqueMapLoadState::getID(E_MAP_GROUP kind, const char* name) {
    std::map<core::SSharedString, u32>& names = m_manager->m_techniqueMapNames[kind];
    const core::SSharedString key(name);
    const std::map<core::SSharedString, u32>::const_iterator found = names.find(key);
    if (found != names.end())
        return (s32)found->second;
    // The pair-pointer table grows with maps times groups.
    if (names.size() >= MaxTechniqueMapNames)
        return -1;
    const u32 id = (u32)names.size();
    names.emplace(key, id);
    return (s32)id;
}

// Leaves the keys in m_pairs alone, so it suits only moments when clear follows or no map exists
// yet.
void CMaterialRendererManager::CMaterialTechniqueMapLoadState::clearIDs(E_MAP_GROUP kind) {
    // The block points at the names' texts.
    m_manager->freeTechniqueMapBlock();
    m_manager->m_techniqueMapNames[kind].clear();
}

void CMaterialRendererManager::CMaterialTechniqueMapLoadState::clear() {
    // Freeing the block also clears the driver's selection into it.
    m_manager->freeTechniqueMapBlock();
    m_manager->m_totalTechniqueCount = 0;
    m_pairs.clear();
    m_current = m_pairs.end();
    for (const_iterator it = m_manager->idBegin(); it != m_manager->idEnd(); ++it) {
        const u16 id = it->second.id;
        // Ranges follow each other without gaps: renderers with 3 and 2 techniques get offsets 0
        // and 3, and the total ends at 5.
        m_manager->getProperties(id).techniqueMapOffset = (s32)m_manager->m_totalTechniqueCount;
        m_manager->m_totalTechniqueCount += m_manager->get(id)->getTechniqueCount();
    }
}

// A pair met again keeps its table, so rules from separate elements add up.
void CMaterialRendererManager::CMaterialTechniqueMapLoadState::insert(const SMapGroupKey& key) {
    TPairs::iterator it = m_pairs.find(key);
    if (it == m_pairs.end()) {
        it = m_pairs.emplace(key, std::vector<u8>(m_manager->m_totalTechniqueCount, 0)).first;
        for (const_iterator r = m_manager->idBegin(); r != m_manager->idEnd(); ++r) {
            u32 offset = 0;
            u32 count = 0;
            if (m_manager->getTechniqueMapRange(r->second.id, offset, count))
                for (u32 t = 0; t < count; ++t)
                    it->second[offset + t] = (u8)t;
        }
    }
    // A map declaration inserts group 0 while no group is in scope, so that key does not match and
    // is not selected.
    if (key == SMapGroupKey(m_scope[EMG_MAP], m_scope[EMG_GROUP]))
        m_current = it;
}

void CMaterialRendererManager::CMaterialTechniqueMapLoadState::endMapGroup(E_MAP_GROUP) { m_current = m_pairs.end(); }

void CMaterialRendererManager::CMaterialTechniqueMapLoadState::processRule(const char* from, u8 fromId, const char* to,
                                                                          u8 toId) {
    if (m_current != m_pairs.end()) {
        processAssign(m_current->second, from, fromId, to, toId);
        return;
    }
    // Under a wildcard, every declared pair that matches the other kind's
    // scope; pairs never declared are not made.
    if (!m_wildcard[EMG_MAP] && !m_wildcard[EMG_GROUP])
        return;
    for (TPairs::iterator it = m_pairs.begin(); it != m_pairs.end(); ++it) {
        if (!m_wildcard[EMG_MAP] && it->first.map != m_scope[EMG_MAP])
            continue;
        if (!m_wildcard[EMG_GROUP] && it->first.group != m_scope[EMG_GROUP])
            continue;
        processAssign(it->second, from, fromId, to, toId);
    }
}

void CMaterialRendererManager::CMaterialTechniqueMapLoadState::processAssign(std::vector<u8>& table, const char* from,
                                                                            u8 fromId, const char* to, u8 toId) {
    // For a renderer in scope the base has already resolved the IDs; under a wildcard they differ
    // per renderer and are looked up by name below.
    if (m_renderer != NoRenderer) {
        if (ensureRange(m_renderer))
            assignRange(table, m_renderer, fromId, toId);
        return;
    }
    for (const_iterator it = m_manager->idBegin(); it != m_manager->idEnd(); ++it) {
        const u16 id = it->second.id;
        u8 f = AllTechniques;
        u8 t = AllTechniques;
        // A renderer lacking either technique is left as it is.
        if (!getTechniqueIDs(*m_manager->get(id), from, to, f, t)) {
            if (!m_lenient)
                printError("unknown technique name", m_manager->get(id)->getName());
            continue;
        }
        // This may resize the vector behind table, but the reference to the vector itself stays
        // valid.
        if (ensureRange(id))
            assignRange(table, id, f, t);
    }
}

// With offset 3 and count 2, a rule from 1 to 0 writes table[4] = 0, and a rule from "*" to 1 sets
// bytes 3 and 4 to 1.
void CMaterialRendererManager::CMaterialTechniqueMapLoadState::assignRange(std::vector<u8>& table, u16 renderer,
                                                                          u8 fromId, u8 toId) {
    u32 offset = 0;
    u32 count = 0;
    if (!m_manager->getTechniqueMapRange(renderer, offset, count) || offset + count > table.size())
        return;
    QUARN_ASSERT(toId < count && (fromId == AllTechniques || fromId < count));
    if (fromId == AllTechniques)
        std::memset(&table[offset], toId, count);
    else
        table[offset + fromId] = toId;
}

bool CMaterialRendererManager::CMaterialTechniqueMapLoadState::ensureRange(u16 renderer) {
    u32 offset = 0;
    u32 count = 0;
    if (m_manager->getTechniqueMapRange(renderer, offset, count))
        return true;
    if (!m_manager->get(renderer))
        return false;
    // Registered after the ranges were laid out: its range goes at the end
    // of every table, identity until a rule changes it.
    offset = m_manager->m_totalTechniqueCount;
    count = m_manager->get(renderer)->getTechniqueCount();
    m_manager->getProperties(renderer).techniqueMapOffset = (s32)offset;
    m_manager->m_totalTechniqueCount += count;
    // With a total of 5 and a new renderer of 2 techniques, the offset is 5, every table becomes 7
    // long, and bytes 5 and 6 hold 0 and 1.
    for (TPairs::iterator it = m_pairs.begin(); it != m_pairs.end(); ++it) {
        it->second.resize(m_manager->m_totalTechniqueCount);
        for (u32 t = 0; t < count; ++t)
            it->second[offset + t] = (u8)t;
    }
    return true;
}

// The block holds the pair pointers, then the tables padded to 4 bytes, then the name pointers.
// With 8-byte pointers, 2 maps, 1 group, 2 pairs and a total of 5, names start at 16 + 2 * 8 = 32
// and the size is 32 + 3 * 8 = 56.
void CMaterialRendererManager::CMaterialTechniqueMapLoadState::postLoad() {
    const u32 maps = getIDCount(EMG_MAP);
    const u32 groups = getIDCount(EMG_GROUP);
    const size_t total = m_manager->m_totalTechniqueCount;
    const size_t pointers = (size_t)maps * groups * sizeof(u8*);
    const size_t names = roundUp(pointers + m_pairs.size() * roundUp(total, 4), alignof(const char*));
    const size_t size = names + (size_t)(maps + groups) * sizeof(const char*);

    u8* block = new (__FILE__, __LINE__, "quarn") u8[size];
    // Pairs that were never inserted keep a null pointer.
    std::memset(block, 0, pointers);
    u8** table = reinterpret_cast<u8**>(block);
    u8* next = block + pointers;
    for (TPairs::const_iterator it = m_pairs.begin(); it != m_pairs.end(); ++it) {
        const SMapGroupKey& key = it->first;
        QUARN_ASSERT(key.map >= 0 && (u32)key.map < maps && key.group >= 0 && (u32)key.group < groups);
        QUARN_ASSERT(it->second.size() == total);
        if (total)
            std::memcpy(next, it->second.data(), total);
        // Rows are maps: with 3 groups, map 1 and group 2 land at index 5.
        table[(size_t)key.map * groups + (size_t)key.group] = next;
        next += roundUp(total, 4);
    }
    // These entries point into the keys of m_techniqueMapNames, so the block must be freed before
    // those names are.
    const char** nameArrays[2] = {reinterpret_cast<const char**>(block + names),
                                  reinterpret_cast<const char**>(block + names) + maps};
    for (int kind = 0; kind < 2; ++kind)
        for (const auto& entry : m_manager->m_techniqueMapNames[kind])
            nameArrays[kind][entry.second] = entry.first.c_str();

    m_manager->freeTechniqueMapBlock();
    m_manager->m_techniqueMapBlock = block;
    m_manager->m_techniqueMapDims[EMG_MAP] = maps;
    m_manager->m_techniqueMapDims[EMG_GROUP] = groups;
    m_manager->m_techniqueMapNameArrays[EMG_MAP] = nameArrays[EMG_MAP];
    m_manager->m_techniqueMapNameArrays[EMG_GROUP] = nameArrays[EMG_GROUP];
}

} // namespace video
} // namespace quarn
