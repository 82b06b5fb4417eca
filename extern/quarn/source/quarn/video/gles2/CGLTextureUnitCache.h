#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/video/image/STextureDesc.h"

namespace quarn {
namespace video {

class ITexture;

// Which texture the driver last bound on each unit and target, and which
// unit is active, so that a texture already in place costs no OpenGL call.
// Entries are plain records: setting one issues nothing (the texture binds
// itself), only activate talks to OpenGL. Textures are not held: a texture
// that goes must be forgotten first. Units and types past the table read as
// empty and are never written.
class CGLTextureUnitCache {
public:
    static constexpr u32 UNIT_COUNT = 8;

    CGLTextureUnitCache();

    ITexture* get(E_TEXTURE_TYPE type, u32 unit) const {
        return (u32)type < ETT_COUNT && unit < UNIT_COUNT ? m_bound[type][unit] : 0;
    }
    void set(E_TEXTURE_TYPE type, u32 unit, ITexture* texture);
    // True when the active unit holds texture for type.
    bool isOnActiveUnit(E_TEXTURE_TYPE type, const ITexture* texture) const {
        return get(type, m_activeUnit) == texture;
    }
    u32 getActiveUnit() const { return m_activeUnit; }
    // glActiveTexture, unless unit is the active one already.
    void activate(u32 unit);

    // Clears every entry that holds texture.
    void forget(const ITexture* texture);
    // Clears every entry, so that each unit's next use binds again (foreign
    // OpenGL code may have bound anything).
    void forgetAll();

private:
    ITexture* m_bound[ETT_COUNT][UNIT_COUNT];
    u32 m_activeUnit;
};

} // namespace video
} // namespace quarn
