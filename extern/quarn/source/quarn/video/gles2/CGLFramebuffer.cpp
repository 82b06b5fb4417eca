#include "CGLFramebuffer.h"

namespace quarn {
namespace video {

void CGLFramebuffer::bind() {
    CCommonGLDriver* driver = static_cast<CCommonGLDriver*>(m_driver);
    // A pending batch belongs to the framebuffer bound until now.
    driver->flush();
    if (driver->queryFeature(EVDF_FRAMEBUFFER_OBJECT))
        detail::gl().glBindFramebuffer(GL_FRAMEBUFFER, m_name);
    else
        // Render targets without framebuffer objects drew into the back buffer.
        driver->clearBuffers(~0);
    driver->setViewportImpl(m_viewport);
    if (driver->getFlipY()) {
        driver->setFlipY(false);
        // The projection was mirrored for the texture target: unmirror it.
        const core::matrix4 projection = driver->getTransform(ETS_PROJECTION);
        driver->setTransform(ETS_PROJECTION, projection);
    }
}

} // namespace video
} // namespace quarn
