/*
 * Keeps one reference to a vertex attribute map for every pass of a material renderer, in a single
 * heap block: the object comes first and the array of references follows it. Both allocate() forms
 * and clone() go through create(), which sizes the block from the renderer and constructs the
 * object in place. The intrusive reference count ends that lifetime by hand, running the
 * destructor and then freeing the raw block. get() and set() turn a technique and pass into one
 * flat index with the help of the renderer.
 */
#include "quarn/video/driver/material/CMaterialVertexAttributeMap.h"

#include "quarn/core/quarnAssert.h"

#include <new>

namespace quarn {
namespace video {

namespace {

typedef boost::intrusive_ptr<CVertexAttributeMap> TMapRef;

// Rounds the object size up to the alignment of a reference, so the array behind the object is
// aligned: a size of 20 with alignment 8 gives (20 + 7) / 8 * 8 = 24.
std::size_t mapsOffset() { return (sizeof(CMaterialVertexAttributeMap) + alignof(TMapRef) - 1) / alignof(TMapRef) * alignof(TMapRef); }

} // namespace

void intrusive_ptr_add_ref(const CMaterialVertexAttributeMap* map) { ++map->m_referenceCount; }

void intrusive_ptr_release(const CMaterialVertexAttributeMap* map) {
    if (--map->m_referenceCount != 0)
        return;
    CMaterialVertexAttributeMap* self = const_cast<CMaterialVertexAttributeMap*>(map);
    self->~CMaterialVertexAttributeMap();
    ::operator delete(static_cast<void*>(self));
}

// Relies on passes being numbered consecutively across techniques: if the last technique starts at
// pass 3 and has 2 passes, the total is 5. Without the zero test, last would wrap to 255.
u16 CMaterialVertexAttributeMap::totalMapCount(const CMaterialRenderer& renderer) {
    const u8 techniques = renderer.getTechniqueCount();
    if (techniques == 0)
        return 0;
    const u8 last = (u8)(techniques - 1);
    return (u16)(renderer.getFirstPassIndex(last) + renderer.getTechnique(last).passCount);
}

boost::intrusive_ptr<CMaterialVertexAttributeMap>
CMaterialVertexAttributeMap::create(const boost::intrusive_ptr<CMaterialRenderer>& renderer, const TMapRef* maps,
                                    bool deepCopy) {
    QUARN_ASSERT(renderer);
    const std::size_t size = mapsOffset() + totalMapCount(*renderer) * sizeof(TMapRef);
    // The nothrow form turns a failed allocation into a null result, which callers have to test.
    void* block = ::operator new(size, std::nothrow);
    if (!block)
        return boost::intrusive_ptr<CMaterialVertexAttributeMap>();
    return boost::intrusive_ptr<CMaterialVertexAttributeMap>(new (block) CMaterialVertexAttributeMap(renderer, maps, deepCopy));
}

boost::intrusive_ptr<CMaterialVertexAttributeMap>
CMaterialVertexAttributeMap::allocate(const boost::intrusive_ptr<CMaterialRenderer>& renderer) {
    return create(renderer, 0, false);
}

boost::intrusive_ptr<CMaterialVertexAttributeMap>
CMaterialVertexAttributeMap::allocate(const boost::intrusive_ptr<CMaterialRenderer>& renderer,
                                      const boost::intrusive_ptr<const CVertexStreams>& streams) {
    boost::intrusive_ptr<CMaterialVertexAttributeMap> result = create(renderer, 0, false);
    if (!result)
        return result;
    for (u16 i = 0; i < result->m_mapCount; ++i)
        result->m_maps[i] = new CVertexAttributeMap(streams);
    return result;
}

CMaterialVertexAttributeMap::CMaterialVertexAttributeMap(const boost::intrusive_ptr<CMaterialRenderer>& renderer,
                                                         const TMapRef* maps, bool deepCopy)
    : m_referenceCount(0), m_mapCount(totalMapCount(*renderer)), m_renderer(renderer),
      m_maps(reinterpret_cast<TMapRef*>(reinterpret_cast<u8*>(this) + mapsOffset())) {
    for (u16 i = 0; i < m_mapCount; ++i) {
        // The storage behind the object is raw, so each reference is constructed before it is
        // assigned. A missing source array or a null source entry leaves it null.
        TMapRef* entry = new (&m_maps[i]) TMapRef();
        if (!maps || !maps[i])
            continue;
        *entry = deepCopy ? TMapRef(new CVertexAttributeMap(*maps[i])) : maps[i];
    }
}

CMaterialVertexAttributeMap::~CMaterialVertexAttributeMap() {
    // m_maps is only a pointer into the block, so the language does not destroy its entries; this
    // loop releases them.
    for (u16 i = 0; i < m_mapCount; ++i)
        m_maps[i].~TMapRef();
}

// A shallow clone shares the attribute maps with this object, while a deep one copies each
// non-null map.
boost::intrusive_ptr<CMaterialVertexAttributeMap> CMaterialVertexAttributeMap::clone(bool deepCopy) const {
    return create(m_renderer, m_maps, deepCopy);
}

void CMaterialVertexAttributeMap::set(u8 technique, u8 pass, const TMapRef& map) {
    QUARN_ASSERT(technique < m_renderer->getTechniqueCount() && pass < m_renderer->getTechnique(technique).passCount);
    m_maps[m_renderer->getFirstPassIndex(technique) + pass] = map;
}

const TMapRef& CMaterialVertexAttributeMap::get(u8 technique, u8 pass) const {
    QUARN_ASSERT(technique < m_renderer->getTechniqueCount() && pass < m_renderer->getTechnique(technique).passCount);
    return m_maps[m_renderer->getFirstPassIndex(technique) + pass];
}

} // namespace video
} // namespace quarn
