#include "CCommonGLDriver.h"

#include "CGLTexture.h"
#include "GLEnumMaps.h"

namespace quarn {
namespace video {

using detail::gl;

namespace {

// Every change bit but data and device mipmaps: the sampling parameters.
const u16 ParametersChanged = 0x1FFC;
const u16 SomethingChanged = ParametersChanged | ITexture::ECB_DATA;

} // namespace

ITexture* CCommonGLDriver::getBoundTexture(E_TEXTURE_TYPE type, u32 unit) const {
    return m_textureUnits.get(type, unit);
}

bool CCommonGLDriver::setTexture(u32 unit, ITexture* texture, E_TEXTURE_TYPE type) {
    if (unit >= m_textureUnitCount || unit >= MAX_TEXTURE_UNITS || (u32)type >= ETT_COUNT)
        return false;
    // Only this driver's textures carry an OpenGL object of this context.
    if (texture && texture->getDriver() != this)
        return false;
    if (m_textureUnits.get(type, unit) != texture) {
        m_textureUnits.set(type, unit, texture);
        if (!texture)
            return true;
        ++m_textureBindings;
        setActiveTextureUnit(unit);
        bringUpToDate(static_cast<CGLTexture*>(texture), type, true);
        return true;
    }
    if (texture && (texture->getChangedBits() & SomethingChanged)) {
        setActiveTextureUnit(unit);
        bringUpToDate(static_cast<CGLTexture*>(texture), type, false);
    }
    return true;
}

// A texture without an object creates it on the active unit, which the
// cache already names as its place.
void CCommonGLDriver::bringUpToDate(CGLTexture* texture, E_TEXTURE_TYPE type, bool rebind) {
    if (!texture->isBound() || texture->getGLName() == 0) {
        texture->bind();
        return;
    }
    if (rebind)
        gl().glBindTexture(detail::lookUpGL(detail::TextureTypeMap, type), texture->getGLName());
    if (texture->getChangedBits() & SomethingChanged)
        texture->update(false);
}

void CCommonGLDriver::setFlipY(bool flip) {
    m_renderState.setFlipY(flip);
}

void CCommonGLDriver::setUnpackAlignment(s32 alignment) {
    if (m_commonShadowState.unpackAlignment == alignment)
        return;
    gl().glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    m_commonShadowState.unpackAlignment = alignment;
}

} // namespace video
} // namespace quarn
