/*
 * Saves repeated glBindBuffer calls by remembering the last name sent for each buffer type; bind
 * and forget keep that record, and reissue replays it.
 */
#include "CGLBufferBindingCache.h"

#include "GLEnumMaps.h"
#include "SGLFunctions.h"

namespace quarn {
namespace video {

CGLBufferBindingCache::CGLBufferBindingCache() {
    for (u32 i = 0; i < EBT_COUNT; ++i)
        m_bound[i] = 0;
}

void CGLBufferBindingCache::bind(E_BUFFER_TYPE type, u32 name) {
    // The unsigned cast turns negative values into large ones, so they fail the range check
    // instead of indexing m_bound.
    if ((u32)type >= EBT_COUNT || m_bound[type] == name)
        return;
    const GLenum target = detail::lookUpGL(detail::BufferTypeMap, type);
    if (!target)
        return;
    detail::gl().glBindBuffer(target, name);
    m_bound[type] = name;
}

void CGLBufferBindingCache::forget(E_BUFFER_TYPE type, u32 name) {
    if ((u32)type < EBT_COUNT && m_bound[type] == name)
        m_bound[type] = 0;
}

void CGLBufferBindingCache::reissue() const {
    detail::gl().glBindBuffer(GL_ARRAY_BUFFER, m_bound[EBT_VERTEX]);
    detail::gl().glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_bound[EBT_INDEX]);
}

} // namespace video
} // namespace quarn
