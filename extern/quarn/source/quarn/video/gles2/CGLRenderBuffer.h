#pragma once

#include "CCommonGLDriver.h"

namespace quarn {
namespace video {

// Storage that only a render target draws into: its format and size.
class CCommonGLDriverBase::CRenderBufferBase : public IRenderBuffer {
public:
    CRenderBufferBase(E_PIXEL_FORMAT format, const core::dimension2di& size) : m_format(format), m_size(size) {}

    E_PIXEL_FORMAT getPixelFormat() const { return m_format; }
    const core::dimension2di& getSize() const { return m_size; }

protected:
    E_PIXEL_FORMAT m_format;
    core::dimension2di m_size;
};

// An OpenGL render buffer. Its storage is allocated when a render target
// first compiles it; unbind gives the OpenGL object back (the next compile
// makes a new one). The driver lists it while it lives.
class CCommonGLDriver::CRenderBuffer : public CCommonGLDriverBase::CRenderBufferBase {
public:
    CRenderBuffer(CCommonGLDriver* driver, E_PIXEL_FORMAT format, const core::dimension2di& size);
    ~CRenderBuffer() override;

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
