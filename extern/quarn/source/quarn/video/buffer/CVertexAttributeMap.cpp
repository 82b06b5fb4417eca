/*
 * Translates a vertex attribute number into the position of a stream within a stream set, with
 * None where no stream is assigned. The table is filled either straight from the streams' own
 * attributes or from pairs that redirect one attribute to the stream of another. It stores plain
 * positions and no reference to the set, so it fits only sets with the same stream order.
 * Instances are reference counted and delete themselves on the last release.
 */
#include "quarn/video/buffer/CVertexAttributeMap.h"

#include "quarn/core/Printer.h"

#include <cstring>

namespace quarn {
namespace video {

void intrusive_ptr_add_ref(const CVertexAttributeMap* map) { ++map->m_referenceCount; }

void intrusive_ptr_release(const CVertexAttributeMap* map) {
    if (--map->m_referenceCount == 0)
        delete map;
}

CVertexAttributeMap::CVertexAttributeMap(const boost::intrusive_ptr<const CVertexStreams>& streams)
    : m_referenceCount(0) {
    // memset works bytewise, so None has to be a single-byte value.
    std::memset(m_indices, None, sizeof(m_indices));
    if (!streams)
        return;
    u8 index = 0;
    // The index advances for skipped streams too, since it must remain the position within the
    // set.
    for (const SVertexStream* stream = streams->begin(); stream != streams->end(); ++stream, ++index)
        if (stream->getAttribute() < EVA_COUNT)
            m_indices[stream->getAttribute()] = index;
}

CVertexAttributeMap::CVertexAttributeMap(const boost::intrusive_ptr<const CVertexStreams>& streams, u32 pairCount,
                                         const u8* pairs, bool sequential)
    : m_referenceCount(0) {
    std::memset(m_indices, None, sizeof(m_indices));
    if (streams)
        set(streams, pairCount, pairs, sequential);
}

// The caller must supply a full table; its length is not checked.
CVertexAttributeMap::CVertexAttributeMap(const u8* indices) : m_referenceCount(0) {
    std::memcpy(m_indices, indices, sizeof(m_indices));
}

// The count is not copied: the new object starts without holders.
CVertexAttributeMap::CVertexAttributeMap(const CVertexAttributeMap& other) : m_referenceCount(0) {
    std::memcpy(m_indices, other.m_indices, sizeof(m_indices));
}

// Only the table is assigned; this object's holders, and so its count, stay the same.
CVertexAttributeMap& CVertexAttributeMap::operator=(const CVertexAttributeMap& other) {
    std::memcpy(m_indices, other.m_indices, sizeof(m_indices));
    return *this;
}

// Each pair is the attribute to fill, then the attribute whose stream it gets. Entries that no
// pair resolves keep their earlier value.
void CVertexAttributeMap::set(const boost::intrusive_ptr<const CVertexStreams>& streams, u32 pairCount,
                              const u8* pairs, bool sequential) {
    if (!streams)
        return;
    const SVertexStream* from = streams->begin();
    for (u32 i = 0; i < pairCount; ++i) {
        const u8 mapped = pairs[2 * i];
        const u8 wanted = pairs[2 * i + 1];
        // Pairs come from asset files: an attribute beyond the table would
        // write outside it.
        if (mapped >= EVA_COUNT) {
            os::Printer::logf(ELL_WARNING, "Vertex attribute map: pair %u names no attribute (%u); skipped", i,
                              (unsigned)mapped);
            continue;
        }
        // A sequential search resumes at the last match, so the wanted attributes must not
        // descend: after 2 is found, a search for 1 fails.
        const SVertexStream* found = streams->getStream(wanted, sequential ? from : streams->begin(), streams->end());
        if (found == streams->end())
            continue;
        m_indices[mapped] = (u8)(found - streams->begin());
        if (sequential)
            from = found;
    }
}

} // namespace video
} // namespace quarn
