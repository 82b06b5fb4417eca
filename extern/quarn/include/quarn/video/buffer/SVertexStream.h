#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/video/shader/EVertexAttribute.h"
#include "quarn/video/shader/EVertexAttributeValueType.h"
#include "quarn/video/buffer/IBuffer.h"

#include <boost/intrusive_ptr.hpp>

#include <atomic>
#include <cstddef>
#include <type_traits>

namespace quarn {
namespace video {

// One attribute's values: buffer, byte offset of vertex 0, value type,
// components per vertex and bytes from one vertex to the next. An unused
// stream has no buffer and value type UNUSED_VALUE_TYPE. The attribute is
// fixed at construction (streams of a set stay sorted by it), so a stream
// can be copied into a new set but not assigned over another.
class SVertexStream {
public:
    static constexpr u16 UNUSED_VALUE_TYPE = 255;

    template <class T>
    class SMapBuffer;

    explicit SVertexStream(u16 attribute = EVA_POSITION);
    SVertexStream(const boost::intrusive_ptr<IBuffer>& buffer, u32 offset, u16 attribute,
                  E_VERTEX_ATTRIBUTE_VALUE_TYPE valueType, u16 componentCount, u16 stride);
    SVertexStream(const SVertexStream& other);
    SVertexStream& operator=(const SVertexStream&) = delete;

    // Moves on whenever any stream anywhere is made or changed. A cache of
    // stream shapes that saw this value and the same stream sets knows that
    // no stream it looked at has changed since, without comparing them.
    static u64 getEditCount() { return s_editCount.load(std::memory_order_relaxed); }

    // Points the stream at new data (the attribute stays).
    void set(const boost::intrusive_ptr<IBuffer>& buffer, u32 offset, u16 valueType, u16 componentCount, u16 stride);
    // Back to unused.
    void reset();

    // Copies the values of source vertices first .. last - 1 to vertices
    // destinationIndex onwards. Both streams must hold the same value type
    // and component count. False (nothing copied) when a buffer is missing or
    // cannot be mapped, or a range runs past the end of its buffer (logged).
    bool copyStream(const SVertexStream& source, u32 first, u32 last, u32 destinationIndex);
    bool append(const SVertexStream& source, u32 first, u32 last, u32 destinationIndex) {
        return copyStream(source, first, last, destinationIndex);
    }
    // Ends one level of mapping of the buffer.
    void unmapBuffer() const { m_buffer->unmap(); }

    // Bytes of one vertex's value; 0 for an unused stream.
    u32 getElementSize() const;
    // True when vertices first .. first + count - 1 lie inside the buffer.
    bool coversVertices(u32 first, u32 count) const;

    const boost::intrusive_ptr<IBuffer>& getBuffer() const { return m_buffer; }
    u32 getOffset() const { return m_offset; }
    // The offset as addresses use it. A buffer that holds only a later range
    // of vertices (first .. last - 1) is read at an offset below zero, kept
    // wrapped in the 32 bits of the record.
    std::ptrdiff_t getAddressOffset() const { return static_cast<s32>(m_offset); }
    void setOffset(u32 offset) {
        m_offset = offset;
        noteEdit();
    }
    u16 getAttribute() const { return m_attribute; }
    u16 getValueType() const { return m_valueType; }
    u16 getComponentCount() const { return m_componentCount; }
    u16 getStride() const { return m_stride; }
    void setStride(u16 stride) {
        m_stride = stride;
        noteEdit();
    }

private:
    static void noteEdit() { s_editCount.fetch_add(1, std::memory_order_relaxed); }

    // Streams may be made on loading threads, so the count is atomic.
    static std::atomic<u64> s_editCount;

    boost::intrusive_ptr<IBuffer> m_buffer;
    u32 m_offset;
    u16 m_attribute;
    u16 m_valueType;
    u16 m_componentCount;
    u16 m_stride;
};

// Sets hold their streams inline: 24 bytes on this 64-bit build (the buffer
// pointer, then 12 bytes of fields padded to the pointer's alignment).
static_assert(sizeof(SVertexStream) == 24, "stream record size");
static_assert(alignof(SVertexStream) == alignof(void*), "stream records align as their buffer pointer");

// Maps a stream's buffer for the life of the guard and gives typed access to
// vertex i at buffer address + offset + i * stride. Read mappings need a
// const T. Unmaps only when the mapping gave an address.
template <class T>
class SVertexStream::SMapBuffer {
public:
    SMapBuffer(const SVertexStream& stream, E_BUFFER_READ_MAP_ACCESS access)
        : m_buffer(stream.m_buffer.get()), m_data(0), m_offset(stream.getAddressOffset()), m_stride(stream.m_stride) {
        static_assert(std::is_const<T>::value, "a read mapping gives const access");
        if (m_buffer)
            m_data = static_cast<const u8*>(static_cast<const IBuffer*>(m_buffer)->map(access));
    }
    SMapBuffer(const SVertexStream& stream, E_BUFFER_MAP_ACCESS access)
        : m_buffer(stream.m_buffer.get()), m_data(0), m_offset(stream.getAddressOffset()), m_stride(stream.m_stride) {
        if (m_buffer)
            m_data = static_cast<u8*>(m_buffer->map(access));
    }
    ~SMapBuffer() {
        if (m_data)
            m_buffer->unmap();
    }
    SMapBuffer(const SMapBuffer&) = delete;
    SMapBuffer& operator=(const SMapBuffer&) = delete;

    explicit operator bool() const { return m_data != 0; }
    T& operator[](u32 i) const { return *get(i); }
    T* get(u32 i) const {
        typedef typename std::conditional<std::is_const<T>::value, const u8, u8>::type Byte;
        return reinterpret_cast<T*>(const_cast<Byte*>(m_data) + m_offset + static_cast<std::size_t>(i) * m_stride);
    }

private:
    // Kept from the stream at mapping time, so repointing the stream while
    // mapped still unmaps the buffer that was mapped.
    IBuffer* m_buffer;
    const u8* m_data;
    std::ptrdiff_t m_offset;
    u32 m_stride;
};

} // namespace video
} // namespace quarn
