#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/video/buffer/CVertexStreams.h"
#include "quarn/video/shader/EVertexAttribute.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace video {

class CVertexAttributeMap;
void intrusive_ptr_add_ref(const CVertexAttributeMap* map);
void intrusive_ptr_release(const CVertexAttributeMap* map);

// For each vertex attribute a shader may read, the index of the stream of a
// stream set that supplies it (0xFF: none, which the driver reads as not
// supplied). A plain count starting at 0; the last release deletes the map.
class CVertexAttributeMap {
public:
    static const u8 None = 0xFF;

    // Every attribute to the stream that carries it (a later stream of the
    // same attribute wins); all none without a set.
    explicit CVertexAttributeMap(const boost::intrusive_ptr<const CVertexStreams>& streams);
    // All none, then set() when there is a set.
    CVertexAttributeMap(const boost::intrusive_ptr<const CVertexStreams>& streams, u32 pairCount, const u8* pairs,
                        bool sequential);
    explicit CVertexAttributeMap(const u8* indices);
    CVertexAttributeMap(const CVertexAttributeMap& other);
    // Copies the indices; the count stays.
    CVertexAttributeMap& operator=(const CVertexAttributeMap& other);

    // Pairs of bytes (attribute to map, attribute to look for). Each search
    // starts at the set's first stream, or with sequential at the stream the
    // last successful search found; a pair without a stream leaves its index
    // as it was. A pair naming no attribute is skipped with a log line.
    void set(const boost::intrusive_ptr<const CVertexStreams>& streams, u32 pairCount, const u8* pairs,
             bool sequential);

    u8 getStreamIndex(u32 attribute) const { return attribute < EVA_COUNT ? m_indices[attribute] : None; }
    const u8* getIndices() const { return m_indices; }
    s32 getReferenceCount() const { return m_referenceCount; }

private:
    friend void intrusive_ptr_add_ref(const CVertexAttributeMap* map);
    friend void intrusive_ptr_release(const CVertexAttributeMap* map);

    mutable s32 m_referenceCount;
    u8 m_indices[EVA_COUNT];
};

} // namespace video
} // namespace quarn
