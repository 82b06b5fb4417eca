#pragma once

#include "quarn/video/buffer/IBuffer.h"

#include <cstddef>

namespace quarn {
namespace video {

// Maps a buffer for reading for the life of the guard; unmaps only when the
// mapping gave an address. A null buffer maps to null.
template <class T = u8>
class SMapBufferRead {
public:
    SMapBufferRead(const IBuffer* buffer, E_BUFFER_READ_MAP_ACCESS access)
        : m_buffer(buffer), m_data(buffer ? static_cast<const T*>(buffer->map(access)) : 0) {}
    SMapBufferRead(const boost::intrusive_ptr<IBuffer>& buffer, E_BUFFER_READ_MAP_ACCESS access)
        : SMapBufferRead(buffer.get(), access) {}
    ~SMapBufferRead() {
        if (m_data)
            m_buffer->unmap();
    }

    SMapBufferRead(const SMapBufferRead&) = delete;
    SMapBufferRead& operator=(const SMapBufferRead&) = delete;

    const T* get() const { return m_data; }
    const T& operator[](std::size_t i) const { return m_data[i]; }
    explicit operator bool() const { return m_data != 0; }

private:
    const IBuffer* m_buffer;
    const T* m_data;
};

} // namespace video
} // namespace quarn
