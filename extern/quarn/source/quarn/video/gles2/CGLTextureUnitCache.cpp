/*
 * Mirrors which texture is bound per type and unit, and which unit is active. Only activate calls
 * OpenGL, and just when the unit changes; the other methods edit the table alone.
 */
#include "CGLTextureUnitCache.h"

#include "SGLFunctions.h"

namespace quarn {
namespace video {

CGLTextureUnitCache::CGLTextureUnitCache() : m_activeUnit(0) { forgetAll(); }

void CGLTextureUnitCache::set(E_TEXTURE_TYPE type, u32 unit, ITexture* texture) {
    if ((u32)type < ETT_COUNT && unit < UNIT_COUNT)
        m_bound[type][unit] = texture;
}

void CGLTextureUnitCache::activate(u32 unit) {
    if (m_activeUnit == unit)
        return;
    detail::gl().glActiveTexture(GL_TEXTURE0 + unit);
    m_activeUnit = unit;
}

// Clears each slot holding this pointer, so a later texture at the same address is not mistaken
// for it.
void CGLTextureUnitCache::forget(const ITexture* texture) {
    for (u32 type = 0; type < ETT_COUNT; ++type)
        for (u32 unit = 0; unit < UNIT_COUNT; ++unit)
            if (m_bound[type][unit] == texture)
                m_bound[type][unit] = 0;
}

void CGLTextureUnitCache::forgetAll() {
    for (u32 type = 0; type < ETT_COUNT; ++type)
        for (u32 unit = 0; unit < UNIT_COUNT; ++unit)
            m_bound[type][unit] = 0;
}

} // namespace video
} // namespace quarn
