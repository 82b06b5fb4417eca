#pragma once

#include "CCommonGLDriver.h"
#include "CGLBufferBase.h"

namespace quarn {
namespace video {

// A vertex or index buffer of the OpenGL ES 2 driver. It starts in client
// memory ("System"); once its owner gives it a drawing usage, its next bind
// creates the OpenGL object and sends the client copy, and later changes are
// sent when it is used. When OpenGL cannot allocate the storage, the buffer
// becomes a client-memory buffer for good and goes on working from there.
//
// Mappings go through glMapBufferOES for writing when there is an OpenGL
// object; reading, a failed OpenGL mapping and buffers without an object use
// the client copy. Main thread only, with the driver's context current.
class CGLBuffer : public CGLBufferBase {
public:
    CGLBuffer(CCommonGLDriver* driver, E_BUFFER_TYPE type, u8 usage, u32 size, void* data, bool takeOwnership);
    ~CGLBuffer() override;

    void bindImpl(bool releaseClientCopy) override;
    void unbindImpl() override;
    void* mapImpl(u32 access) const override;
    void unmapImpl() const override;
    boost::intrusive_ptr<IBuffer> cloneImpl() const override;

    // Sends the client copy to the OpenGL object (which must exist).
    void update();

    // The owner's choice of usage; a drawing usage gives the buffer an
    // OpenGL object at its next bind.
    using IBuffer::setUsage;

private:
    CCommonGLDriver* driver() const { return static_cast<CCommonGLDriver*>(m_driver); }
    GLenum target() const;
    GLenum glUsage() const;
    // Deletes the OpenGL object after a failed allocation and keeps the
    // buffer in client memory from now on.
    void fallBackToClientMemory();
    // The client copy as the mapping; null without one.
    void* mapClientCopy(u32 access) const;
};

} // namespace video
} // namespace quarn
