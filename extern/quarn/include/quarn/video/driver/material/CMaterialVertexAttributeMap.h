#pragma once

#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/buffer/CVertexAttributeMap.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace video {

class CMaterialVertexAttributeMap;
void intrusive_ptr_add_ref(const CMaterialVertexAttributeMap* map);
void intrusive_ptr_release(const CMaterialVertexAttributeMap* map);

// For one renderer, the vertex attribute map of each pass of each technique,
// in the renderer's flat pass order, in one allocation. Meshes keep one per
// material and hand it to the driver with the material.
class CMaterialVertexAttributeMap {
public:
    // The number of maps a renderer needs: the position of its last
    // technique's first pass plus that technique's pass count.
    static u16 totalMapCount(const CMaterialRenderer& renderer);

    // Every entry null.
    static boost::intrusive_ptr<CMaterialVertexAttributeMap>
    allocate(const boost::intrusive_ptr<CMaterialRenderer>& renderer);
    // Every entry a new map built from the stream set.
    static boost::intrusive_ptr<CMaterialVertexAttributeMap>
    allocate(const boost::intrusive_ptr<CMaterialRenderer>& renderer,
             const boost::intrusive_ptr<const CVertexStreams>& streams);

    // A map over the same renderer; deep copies every entry, otherwise
    // shares them.
    boost::intrusive_ptr<CMaterialVertexAttributeMap> clone(bool deepCopy) const;

    // Replaces one entry; the technique and pass must exist.
    void set(u8 technique, u8 pass, const boost::intrusive_ptr<CVertexAttributeMap>& map);
    const boost::intrusive_ptr<CVertexAttributeMap>& get(u8 technique, u8 pass) const;
    const boost::intrusive_ptr<CVertexAttributeMap>& getByIndex(u16 index) const { return m_maps[index]; }
    u16 getMapCount() const { return m_mapCount; }

    const boost::intrusive_ptr<CMaterialRenderer>& getMaterialRenderer() const { return m_renderer; }
    s32 getReferenceCount() const { return m_referenceCount; }

private:
    friend void intrusive_ptr_add_ref(const CMaterialVertexAttributeMap* map);
    friend void intrusive_ptr_release(const CMaterialVertexAttributeMap* map);

    // maps: totalMapCount entries (null for all null).
    static boost::intrusive_ptr<CMaterialVertexAttributeMap>
    create(const boost::intrusive_ptr<CMaterialRenderer>& renderer, const boost::intrusive_ptr<CVertexAttributeMap>* maps,
           bool deepCopy);
    CMaterialVertexAttributeMap(const boost::intrusive_ptr<CMaterialRenderer>& renderer,
                                const boost::intrusive_ptr<CVertexAttributeMap>* maps, bool deepCopy);
    ~CMaterialVertexAttributeMap();
    CMaterialVertexAttributeMap(const CMaterialVertexAttributeMap&) = delete;
    CMaterialVertexAttributeMap& operator=(const CMaterialVertexAttributeMap&) = delete;

    mutable s32 m_referenceCount;
    u16 m_mapCount;
    boost::intrusive_ptr<CMaterialRenderer> m_renderer;
    boost::intrusive_ptr<CVertexAttributeMap>* m_maps;
};

} // namespace video
} // namespace quarn
