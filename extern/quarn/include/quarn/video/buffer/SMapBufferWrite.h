#pragma once

#include "quarn/video/buffer/IBuffer.h"

#include <cstddef>

namespace quarn {
namespace video {

// Maps a buffer for writing for the life of the guard; unmaps only when the
// mapping gave an address. A null buffer maps to null.
template <class T = u8>
class SMapBufferWrite {
public:
    SMapBufferWrite(IBuffer* buffer, E_BUFFER_MAP_ACCESS access)
        : m_buffer(buffer), m_data(buffer ? static_cast<T*>(buffer->map(access)) : 0) {}
    SMapBufferWrite(const boost::intrusive_ptr<IBuffer>& buffer, E_BUFFER_MAP_ACCESS access)
        : SMapBufferWrite(buffer.get(), access) {}
    ~SMapBufferWrite() {
        if (m_data)
            m_buffer->unmap();
    }

    SMapBufferWrite(const SMapBufferWrite&) = delete;
    SMapBufferWrite& operator=(const SMapBufferWrite&) = delete;

    T* get() const { return m_data; }
    T& operator[](std::size_t i) const { return m_data[i]; }
    explicit operator bool() const { return m_data != 0; }

private:
    IBuffer* m_buffer;
    T* m_data;
};

} // namespace video
} // namespace quarn
