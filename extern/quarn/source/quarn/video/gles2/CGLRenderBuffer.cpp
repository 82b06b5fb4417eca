/*
 * Ties an OpenGL render buffer to its object: realise makes name and storage on demand, unbind
 * deletes them, and m_name tells the two states apart, so either may be called twice.
 */
#include "CGLRenderBuffer.h"

namespace quarn {
namespace video {

CGLRenderBuffer::CGLRenderBuffer(CCommonGLDriver* driver, E_PIXEL_FORMAT format,
                                              const core::dimension2di& size)
    : CGLRenderBufferBase(format, size), m_driver(driver), m_name(0) {
    m_driver->addRenderBuffer(this);
}

CGLRenderBuffer::~CGLRenderBuffer() {
    unbind();
    m_driver->removeRenderBuffer(this);
}

void CGLRenderBuffer::unbind() {
    if (!m_name)
        return;
    const GLuint name = m_name;
    detail::gl().glDeleteRenderbuffers(1, &name);
    m_name = 0;
}

bool CGLRenderBuffer::realise() {
    if (m_name)
        return true;
    GLuint name = 0;
    detail::gl().glGenRenderbuffers(1, &name);
    if (!name)
        return false;
    m_name = name;
    // glRenderbufferStorage works on the bound render buffer, not on a name, so the binding has to
    // come first.
    detail::gl().glBindRenderbuffer(GL_RENDERBUFFER, name);
    detail::gl().glRenderbufferStorage(GL_RENDERBUFFER, m_driver->getFormatInfo(m_format).renderbufferFormat,
                                       m_size.Width, m_size.Height);
    return true;
}

} // namespace video
} // namespace quarn
