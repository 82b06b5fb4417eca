#include "CGLFramebuffer.h"

namespace quarn {
namespace video {

void CCommonGLDriver::CFramebuffer::bind() {
    CCommonGLDriver* driver = static_cast<CCommonGLDriver*>(m_driver);
    if (driver->queryFeature(EVDF_FRAMEBUFFER_OBJECT))
        detail::gl().glBindFramebuffer(GL_FRAMEBUFFER, m_name);
    else
        // Render targets without framebuffer objects drew into the back buffer.
        driver->clearBuffers(~0);
    driver->setFlipY(false);
    driver->setViewportImpl(m_viewport);
}

} // namespace video
} // namespace quarn
