#pragma once

#include "CCommonGLDriver.h"
#include "CGLRenderBufferBase.h"

namespace quarn {
namespace video {

// An OpenGL render buffer. Its storage is allocated when a render target
// first compiles it; unbind gives the OpenGL object back (the next compile
// makes a new one). The driver lists it while it lives.
class CGLRenderBuffer : public CGLRenderBufferBase {
public:
    CGLRenderBuffer(CCommonGLDriver* driver, E_PIXEL_FORMAT format, const core::dimension2di& size);
    ~CGLRenderBuffer() override;

    void unbind() override;

    u32 getGLName() const { return m_name; }
    // Makes the OpenGL object and its storage when there is none; false
    // when OpenGL gives no name.
    bool realise();

private:
    // Not counted: the driver outlives its render buffers.
    CCommonGLDriver* m_driver;
    u32 m_name;
};

} // namespace video
} // namespace quarn
