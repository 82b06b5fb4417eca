// OpenGL buffers. A buffer reaches OpenGL only with a drawing usage and a
// type that has an OpenGL target; everything else is drawn from the client
// copy. Allocation errors are detected with glGetError around glBufferData
// (pending errors are cleared first so that an older one is not blamed on
// this buffer).
#include "CGLBuffer.h"

#include "GLEnumMaps.h"

#include "quarn/core/Printer.h"

#include <cstring>
#include <new>

namespace quarn {
namespace video {

namespace {

// OpenGL keeps one flag per error kind; a handful of reads drains them all.
void clearGLErrors() {
    for (u32 i = 0; i < 16 && detail::gl().glGetError() != GL_NO_ERROR; ++i) {
    }
}

u8 mapStateFor(u32 access) { return static_cast<u8>(access * 32 + 1); }

} // namespace

CGLBuffer::CGLBuffer(CCommonGLDriver* driver, E_BUFFER_TYPE type, u8 usage, u32 size, void* data,
                                  bool takeOwnership)
    : CGLBufferBase(driver, type, usage, size, data, takeOwnership) {}

CGLBuffer::~CGLBuffer() {
    if (hasFlag(EF_DRIVER_MAPPED))
        unmapImpl();
    if (m_name || hasFlag(EF_HAS_DRIVER_OBJECT))
        unbindImpl();
}

GLenum CGLBuffer::target() const { return detail::lookUpGL(detail::BufferTypeMap, getType()); }

GLenum CGLBuffer::glUsage() const { return detail::lookUpGL(detail::BufferUsageMap, getUsage()); }

void CGLBuffer::bindImpl(bool releaseClientCopy) {
    if (m_name) {
        if (hasFlag(EF_DIRTY))
            update();
        // The copy goes only while OpenGL really holds the data.
        if (releaseClientCopy && m_name && getData()) {
            reset(getSize(), 0, true);
            clearFlags(EF_DIRTY);
        }
        return;
    }
    // "System" and client-memory buffers have no OpenGL usage: asking OpenGL
    // for one would only raise an error.
    if (!target() || !glUsage())
        return;
    GLuint name = 0;
    detail::gl().glGenBuffers(1, &name);
    if (!name)
        return;
    m_name = name;
    if (getSize() == 0) {
        setFlags(EF_HAS_DRIVER_OBJECT);
        return;
    }
    driver()->bindBuffer(getType(), m_name);
    clearGLErrors();
    detail::gl().glBufferData(target(), getSize(), getData(), glUsage());
    if (detail::gl().glGetError() != GL_NO_ERROR) {
        fallBackToClientMemory();
        return;
    }
    if (releaseClientCopy && getData())
        reset(getSize(), 0, true);
    clearFlags(EF_DIRTY);
    setFlags(EF_HAS_DRIVER_OBJECT);
}

void CGLBuffer::update() {
    driver()->bindBuffer(getType(), m_name);
    if (!hasFlag(EF_DIRTY)) {
        if (getData())
            detail::gl().glBufferSubData(target(), 0, getSize(), getData());
        return;
    }
    clearGLErrors();
    detail::gl().glBufferData(target(), getSize(), getData(), glUsage());
    if (detail::gl().glGetError() != GL_NO_ERROR) {
        fallBackToClientMemory();
        return;
    }
    clearFlags(EF_DIRTY);
}

void CGLBuffer::fallBackToClientMemory() {
    os::Printer::logf(ELL_WARNING, "buffer of %u bytes: OpenGL storage could not be allocated; drawing from client memory",
                      getSize());
    const bool hadObject = hasFlag(EF_HAS_DRIVER_OBJECT);
    driver()->forgetBuffer(getType(), m_name);
    detail::gl().glDeleteBuffers(1, &m_name);
    m_name = 0;
    // unbindImpl clears the failure flag, so it runs before the flags are set.
    if (hadObject)
        unbindImpl();
    setFlags(static_cast<u8>(EF_DRIVER_STORAGE_FAILED | (getData() ? EF_DIRTY : 0)));
    setUsage(USAGE_CLIENT_MEMORY);
}

void CGLBuffer::unbindImpl() {
    if (m_name) {
        driver()->forgetBuffer(getType(), m_name);
        detail::gl().glDeleteBuffers(1, &m_name);
    }
    m_name = 0;
    clearFlags(EF_HAS_DRIVER_OBJECT | EF_DRIVER_STORAGE_FAILED);
    // A new object gets the data again.
    if (getSize() != 0) {
        clearFlags(EF_STALE_CLIENT_COPY);
        setFlags(EF_DIRTY);
    }
}

void* CGLBuffer::mapClientCopy(u32 access) const {
    if (!getData())
        return 0;
    const bool writes = access >= EBMA_WRITE;
    if (writes && glUsage())
        setFlags(EF_DIRTY);
    setMapState(mapStateFor(access == EBMA_READ_WRITE ? (u32)EBMA_CLIENT_READ_WRITE : access));
    return getData();
}

void* CGLBuffer::mapImpl(u32 access) const {
    const GLenum glAccess = access < 6 ? detail::BufferAccessMap[access] : 0;
    if (!target() || !glAccess || !m_name)
        return mapClientCopy(access);
    // While a client copy exists it serves every mapping and is sent at the
    // next bind: ES 2 cannot read a buffer back, so bytes written through
    // OpenGL would leave the copy behind, and the copy's next upload would
    // overwrite them.
    if (getData())
        return mapClientCopy(access);
    driver()->bindBuffer(getType(), m_name);
    void* mapped = detail::gl().glMapBufferOES ? detail::gl().glMapBufferOES(target(), glAccess) : 0;
    if (!mapped)
        return mapClientCopy(access);
    m_mappedPtr = mapped;
    setMapState(mapStateFor(access));
    setFlags(EF_DRIVER_MAPPED);
    return mapped;
}

void CGLBuffer::unmapImpl() const {
    driver()->bindBuffer(getType(), m_name);
    if (detail::gl().glUnmapBufferOES)
        detail::gl().glUnmapBufferOES(target());
    m_mappedPtr = 0;
    clearFlags(EF_DRIVER_MAPPED);
}

boost::intrusive_ptr<IBuffer> CGLBuffer::cloneImpl() const {
    // Shares the data; IBuffer::clone makes owned data private.
    if (getData())
        return boost::intrusive_ptr<IBuffer>(
            new CGLBuffer(driver(), getType(), getUsage(), getSize(), getData(), false));
    u8* copy = getSize() ? new (std::nothrow) u8[getSize()] : 0;
    if (getSize() && !copy) {
        os::Printer::logf(ELL_ERROR, "cloning a buffer of %u bytes: out of memory", getSize());
        return boost::intrusive_ptr<IBuffer>();
    }
    const void* source = map(EBRMA_CURRENT);
    if (source) {
        std::memcpy(copy, source, getSize());
        unmap();
    } else if (copy) {
        // OpenGL ES 2 cannot read a buffer back: the clone gets the size and
        // zeroed bytes rather than undefined ones.
        os::Printer::log("cloning a buffer whose data lives in OpenGL only: the contents cannot be read back",
                         ELL_WARNING);
        std::memset(copy, 0, getSize());
    }
    return boost::intrusive_ptr<IBuffer>(new CGLBuffer(driver(), getType(), getUsage(), getSize(), copy, true));
}

boost::intrusive_ptr<IBuffer> CCommonGLDriver::createBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE, u32 size, void* data,
                                                            bool takeOwnership) {
    // Every buffer starts in client memory; its owner chooses a drawing
    // usage when it wants an OpenGL object.
    return boost::intrusive_ptr<IBuffer>(new CGLBuffer(this, type, EBU_SYSTEM, size, data, takeOwnership));
}

} // namespace video
} // namespace quarn
