#pragma once

#include "CCommonGLDriverBase.h"

#include "quarn/video/buffer/IBuffer.h"

namespace quarn {
namespace video {

// What every OpenGL buffer holds besides the client copy: its driver, the
// OpenGL buffer name (0 while the data lives in client memory only) and the
// address of a mapping made through OpenGL.
class CGLBufferBase : public IBuffer {
public:
    // The driver is not counted: buffers go before it.
    CGLBufferBase(CCommonGLDriverBase* driver, E_BUFFER_TYPE type, u8 usage, u32 size, void* data, bool takeOwnership)
        : IBuffer(type, usage, size, data, takeOwnership ? EF_OWNS_DATA : 0), m_driver(driver), m_name(0),
          m_mappedPtr(0) {}

    void* getMappedPtr() const override { return m_mappedPtr; }

    CCommonGLDriverBase* getDriver() const { return m_driver; }
    u32 getGLName() const { return m_name; }

protected:
    CCommonGLDriverBase* m_driver;
    u32 m_name;
    mutable void* m_mappedPtr;
};

} // namespace video
} // namespace quarn
