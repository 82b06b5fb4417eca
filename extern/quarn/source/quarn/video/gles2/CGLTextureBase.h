#pragma once

#include "CCommonGLDriverBase.h"

#include "quarn/video/driver/ITexture.h"

namespace quarn {
namespace video {

// What every OpenGL texture holds besides the client copy: its OpenGL
// texture name, 0 until the first bind creates the object. Textures are
// mapped in client memory only; OpenGL ES 2 cannot map a texture.
class CGLTextureBase : public ITexture {
public:
    // The driver is not counted: it cuts loose the textures it leaves behind.
    CGLTextureBase(const char* name, CCommonGLDriverBase* driver, const STextureDesc& desc)
        : ITexture(name, driver, desc), m_name(0) {}

    // Maps one level of one face of the client copy, allocating the copy
    // (with a warning) when there is none.
    void* mapImpl(u8 access, E_TEXTURE_CUBE_MAP_FACE face, u8 level) override;
    void unmapImpl() const override {}
    void* getMappedPtr() const override { return 0; }

    u32 getGLName() const { return m_name; }

protected:
    u32 m_name;
};

} // namespace video
} // namespace quarn
