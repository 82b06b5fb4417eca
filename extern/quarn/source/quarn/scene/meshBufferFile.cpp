// Mesh-buffer records. The saver lays each vertex out as the stream headers
// say: every element at the next multiple of its value size, the vertex size
// rounded up to the largest value size, so that padding counted from the
// start of the data is the same in every vertex and a loader can read all
// vertices in one block at the headers' offsets. Loading trusts nothing:
// counts, types, offsets and sizes are checked against each other and
// against the bytes the file still holds before anything is allocated.
#include "quarn/scene/meshBufferFile.h"

#include "quarn/core/Printer.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/io/file/IWriteFile.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/shader/EVertexAttribute.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace quarn {
namespace io {

namespace {

// Six u32 fields come before the index data: primitive type, index type, index count, primitive
// count, vertex start and vertex end, so 6 * 4 = 24 bytes.
const u32 PrimitiveBlockHeader = 24;
// One u32 and four u16, as save writes them: 4 + 4 * 2 = 12 bytes.
const u32 StreamHeaderSize = 12;
// A scale and an offset vector of three f32 each: 2 * 3 * 4 = 24 bytes.
const u32 PairSize = 24;
// Stands in the index type field when there is no index buffer. It must stay outside the
// E_INDEX_TYPE values, since loadPS tells the two cases apart by it.
const u32 NoIndexBuffer = 255;
const u32 MaxComponents = 4;
const u8 ClientMemory = video::IBuffer::USAGE_CLIENT_MEMORY;
const u8 IndexSizes[] = {1, 2, 4}; // by E_INDEX_TYPE
static_assert(sizeof(IndexSizes) == video::EIT_COUNT, "one size per index type");

// The table is indexed without a check, so callers must first rule out types from EVAVT_COUNT up.
u32 valueSize(u32 type) { return video::detail::SVertexAttributeTypeInspection::ValueTypeSize[type]; }

// The multiple must not be 0. For example, roundUp(6, 4) is 9 / 4 * 4 = 8, and a value that is
// already a multiple stays as it is.
u32 roundUp(u32 value, u32 multiple) { return (value + multiple - 1) / multiple * multiple; }

// Values of `size` bytes, reversed one by one when swapping.
void swapValues(u8* bytes, u32 count, u32 size, bool swap) {
    if (!swap || size < 2)
        return;
    for (u32 i = 0; i < count; ++i)
        std::reverse(bytes + i * size, bytes + (i + 1) * size);
}

class CWriter {
public:
    CWriter(IWriteFile* file, bool swap) : m_file(file), m_swap(swap) {}
    // Swaps in a local copy, so the caller's data keeps its byte order. The copy holds 8 bytes,
    // which is the largest size that may be passed.
    void value(const void* data, u32 size) {
        u8 bytes[8];
        std::memcpy(bytes, data, size);
        swapValues(bytes, 1, size, m_swap);
        m_file->write(bytes, size);
    }
    void u32v(u32 v) { value(&v, 4); }
    void u16v(u16 v) { value(&v, 2); }
    void f32v(f32 v) { value(&v, 4); }
    void vector(const core::vector3df& v) {
        f32v(v.X);
        f32v(v.Y);
        f32v(v.Z);
    }
    // Bytes go out as they are, whatever m_swap says, so callers swap the values inside a block
    // beforehand.
    void raw(const void* data, u32 size) { m_file->write(data, size); }

private:
    IWriteFile* m_file;
    bool m_swap;
};

// Reads values that the file must hold; false (sticky) once it runs short.
class CReader {
public:
    CReader(IReadFile* file, bool swap) : m_file(file), m_swap(swap) {}
    bool ok() const { return m_ok; }
    // Bytes from the current position to the end, capped at what a u32 holds and 0 when the
    // position is at or past the end. A size that passes a comparison with this therefore fits in
    // 32 bits.
    u32 remaining() const {
        const long left = m_file->getSize() - m_file->getPos();
        return left > 0 ? static_cast<u32>(std::min<long>(left, 0xFFFFFFFFl)) : 0;
    }
    // A size of 0 reads nothing and keeps the state. After a failure the file is not touched
    // again, so a caller can read a run of fields and test ok() once at the end.
    bool raw(void* data, u32 size) {
        if (m_ok && size && m_file->read(data, size) != static_cast<int>(size))
            m_ok = false;
        return m_ok;
    }
    // count values of size bytes each.
    bool values(void* data, u32 count, u32 size) {
        // The product is taken in 32 bits, so the caller has to bound count first, as loadPS does
        // against remaining().
        if (!raw(data, count * size))
            return false;
        swapValues(static_cast<u8*>(data), count, size, m_swap);
        return true;
    }
    u32 u32v() {
        u32 v = 0;
        values(&v, 1, 4);
        return v;
    }
    u16 u16v() {
        u16 v = 0;
        values(&v, 1, 2);
        return v;
    }
    core::vector3df vector() {
        f32 v[3] = {0, 0, 0};
        values(v, 3, 4);
        return core::vector3df(v[0], v[1], v[2]);
    }

private:
    IReadFile* m_file;
    bool m_swap;
    bool m_ok = true;
};

// The fields stand in the order in which they are written and read. The vertex size is repeated in
// every header, and loadVS refuses a record where the copies differ.
struct SHeader {
    u32 offset;
    u16 attribute;
    u16 valueType;
    u16 componentCount;
    u16 vertexSize;
};

// One header per stream, with the offsets and vertex size the saver uses.
std::vector<SHeader> layOut(const video::CVertexStreams& streams, u32& vertexSize) {
    std::vector<SHeader> headers;
    // largest starts at 1 so that the final rounding never divides by 0; without any usable stream
    // the vertex size is 0.
    u32 offset = 0, largest = 1;
    for (const video::SVertexStream* s = streams.begin(); s != streams.end(); ++s) {
        // save skips streams by the same test; the two loops must agree, or its used[i] would no
        // longer belong to headers[i].
        if (s->getValueType() >= video::EVAVT_COUNT)
            continue;
        const u32 size = valueSize(s->getValueType());
        offset = roundUp(offset, size);
        headers.push_back({offset, s->getAttribute(), s->getValueType(), s->getComponentCount(), 0});
        offset += size * s->getComponentCount();
        largest = std::max(largest, size);
    }
    vertexSize = roundUp(offset, largest);
    for (SHeader& h : headers)
        h.vertexSize = static_cast<u16>(vertexSize);
    return headers;
}

// Always gives false, so loadPS can return it directly, while loadVS and loadMB write
// "refuse(...), none": the comma operator logs first and then yields the null pointer.
bool refuse(const char* what, IReadFile* file) {
    os::Printer::logf(ELL_ERROR, "Mesh buffer file %s refused: %s", file->getFileName(), what);
    return false;
}

} // namespace

u32 getVertexStreamsStride(const video::CVertexStreams& streams) {
    u32 vertexSize = 0;
    layOut(streams, vertexSize);
    return vertexSize;
}

// Returns the number of bytes written ahead of the vertex data, or 0 on refusal. Every check comes
// before the first write, so a refusal here adds nothing to the file.
u32 save(const video::CVertexStreams& streams, IWriteFile* file, bool swap) {
    u32 vertexSize = 0;
    const std::vector<SHeader> headers = layOut(streams, vertexSize);
    // The source stream of each header, at the same index as in headers.
    const video::SVertexStream* used[video::EVA_COUNT] = {};
    u32 k = 0;
    for (const video::SVertexStream* s = streams.begin(); s != streams.end(); ++s) {
        if (s->getValueType() >= video::EVAVT_COUNT)
            continue;
        if (!s->getBuffer() || !s->getBuffer()->getData()) {
            os::Printer::log("Mesh buffer file: a stream without client data is not saved", ELL_ERROR);
            return 0;
        }
        used[k++] = s;
    }
    if (headers.empty() || headers[0].attribute != video::EVA_POSITION) {
        os::Printer::log("Mesh buffer file: the first stream must be the position", ELL_ERROR);
        return 0;
    }
    const u32 vertexCount = streams.getVertexCount();
    for (u32 i = 0; i < headers.size(); ++i) {
        // The last vertex needs only its own values, not a full stride. With address offset 4, 10
        // vertices, stride 32 and three 4-byte values, the end is 4 + 9 * 32 + 12 = 304. The sum
        // is taken in 64 bits so that large counts do not wrap, and without vertices the size is
        // not tested.
        const u64 end = u64(used[i]->getAddressOffset()) + u64(vertexCount ? vertexCount - 1 : 0) * used[i]->getStride() +
                        valueSize(headers[i].valueType) * headers[i].componentCount;
        if (vertexCount && end > used[i]->getBuffer()->getSize()) {
            os::Printer::log("Mesh buffer file: a stream is shorter than its vertices", ELL_ERROR);
            return 0;
        }
    }
    CWriter out(file, swap);
    out.u32v(static_cast<u32>(headers.size()));
    for (const SHeader& h : headers) {
        out.u32v(h.offset);
        out.u16v(h.attribute);
        out.u16v(h.valueType);
        out.u16v(h.componentCount);
        out.u16v(h.vertexSize);
    }
    // The number of pairs is not written. The loader works it out from the streams it allocates
    // for the attributes in the headers.
    const u32 pairs = 1u + streams.getTextureCoordTransformCount();
    for (u32 p = 0; p < pairs; ++p) {
        out.vector(streams.getTransforms()[p].scale);
        out.vector(streams.getTransforms()[p].offset);
    }
    out.u32v(vertexCount);
    std::vector<u8> vertex(vertexSize);
    for (u32 v = 0; v < vertexCount; ++v) {
        // Padding between and after the elements goes out as zeros.
        std::fill(vertex.begin(), vertex.end(), 0);
        for (u32 i = 0; i < headers.size(); ++i) {
            const u32 size = valueSize(headers[i].valueType);
            const u8* from = static_cast<const u8*>(used[i]->getBuffer()->getData()) + used[i]->getAddressOffset() +
                             size_t(v) * used[i]->getStride();
            // Each stream is read from its own buffer with its own offset and stride, so separate
            // and interleaved sources both end up in the one layout. The swap then works on the
            // copy and leaves the source buffer alone.
            std::memcpy(&vertex[headers[i].offset], from, size * headers[i].componentCount);
            swapValues(&vertex[headers[i].offset], headers[i].componentCount, size, swap);
        }
        out.raw(vertex.data(), vertexSize);
    }
    // Stream count, headers, pairs and vertex count. Two streams and one pair give 4 + 24 + 24 + 4
    // = 56.
    return 4 + StreamHeaderSize * static_cast<u32>(headers.size()) + PairSize * pairs + 4;
}

u32 save(const video::CPrimitiveStream& primitives, IWriteFile* file, bool swap) {
    const boost::intrusive_ptr<video::IBuffer>& indices = primitives.getIndexBuffer();
    // The index type is asked for only when there is an index buffer.
    const u32 indexType = indices ? static_cast<u32>(primitives.getIndexType()) : NoIndexBuffer;
    CWriter out(file, swap);
    out.u32v(primitives.getPrimitiveType());
    out.u32v(indexType);
    out.u32v(primitives.getIndexCount());
    out.u32v(primitives.getPrimitiveCount());
    out.u32v(primitives.getVertexStart());
    out.u32v(primitives.getVertexEnd());
    if (indices && indexType < video::EIT_COUNT) {
        const u32 size = IndexSizes[indexType];
        const u64 bytes = u64(primitives.getIndexCount()) * size;
        // Starts as zeros and always has the size that the index count announces. When the indices
        // can't be copied, the file still holds the promised number of bytes and whatever follows
        // stays in place.
        std::vector<u8> data(static_cast<size_t>(bytes), 0);
        if (indices->getData() && primitives.getOffset() + bytes <= indices->getSize())
            std::memcpy(data.data(), static_cast<const u8*>(indices->getData()) + primitives.getOffset(), data.size());
        else
            os::Printer::log("Mesh buffer file: indices without client data saved as zeros", ELL_ERROR);
        swapValues(data.data(), primitives.getIndexCount(), size, swap);
        out.raw(data.data(), static_cast<u32>(data.size()));
    }
    // The distance from the start of the primitive block to its indices; the index bytes are not
    // counted.
    return PrimitiveBlockHeader;
}

// Writes the flag byte, the vertex streams and the primitive block, in the order loadMB reads
// them. Returns the size of the primitive header, or 0 when an argument is missing or the streams
// are refused; both offsets are then left unset.
u32 save(const boost::intrusive_ptr<const scene::CMeshBuffer>& meshBuffer, IWriteFile* file, bool swap,
         u32* vertexDataOffset, u32* indexDataOffset) {
    if (!meshBuffer || !meshBuffer->getVertexStreams() || !file)
        return 0;
    const u8 flag = meshBuffer->getFlag();
    file->write(&flag, 1);
    const u32 before = save(*meshBuffer->getVertexStreams(), file, swap);
    if (!before)
        return 0;
    const u32 result = save(meshBuffer->getPrimitiveStream(), file, swap);
    // Counted from the start of the record, hence the 1 for the flag byte: one stream and one pair
    // give 1 + 44 = 45.
    if (vertexDataOffset)
        *vertexDataOffset = 1 + before;
    // Counted from the start of the primitive block, not of the record. It is set even when there
    // is no index buffer.
    if (indexDataOffset)
        *indexDataOffset = result;
    return result;
}

// Reads from the file's current position and, on success, leaves it just after the last vertex,
// where loadPS goes on. Returns null on any refusal.
boost::intrusive_ptr<video::CVertexStreams> loadVS(IReadFile* file, bool swap, video::IVideoDriver* driver) {
    boost::intrusive_ptr<video::CVertexStreams> none;
    if (!file || !driver)
        return none;
    CReader in(file, swap);
    const u32 count = in.u32v();
    // The count is bounded before it sizes the header list.
    if (!in.ok() || count == 0 || count > video::EVA_COUNT)
        return refuse("stream header count", file), none;
    std::vector<SHeader> headers(count);
    u32 mask = 0;
    for (SHeader& h : headers) {
        h.offset = in.u32v();
        h.attribute = in.u16v();
        h.valueType = in.u16v();
        h.componentCount = in.u16v();
        h.vertexSize = in.u16v();
        if (!in.ok())
            return refuse("truncated stream headers", file), none;
        // The order of the tests matters: the attribute is bounded before it is used as a shift,
        // and the value type before valueSize looks it up. An attribute may appear once only. With
        // 4-byte values and a vertex size of 20, two components at offset 12 just fit, while
        // offset 14 is refused as misaligned.
        if (h.attribute >= video::EVA_COUNT || (mask & (1u << h.attribute)) || h.valueType >= video::EVAVT_COUNT ||
            h.componentCount == 0 || h.componentCount > MaxComponents || h.vertexSize != headers[0].vertexSize ||
            h.offset % valueSize(h.valueType) ||
            u64(h.offset) + u64(valueSize(h.valueType)) * h.componentCount > h.vertexSize)
            return refuse("stream header out of range", file), none;
        mask |= 1u << h.attribute;
    }
    if (!(mask & (1u << video::EVA_POSITION)))
        return refuse("no position stream", file), none;
    // Has to come after all headers, since the mask decides the streams and, through them, how
    // many transform pairs are read next.
    boost::intrusive_ptr<video::CVertexStreams> streams = video::CVertexStreams::allocate(mask);
    const u32 pairs = 1u + streams->getTextureCoordTransformCount();
    for (u32 p = 0; p < pairs; ++p) {
        streams->getTransforms()[p].scale = in.vector();
        streams->getTransforms()[p].offset = in.vector();
    }
    const u32 vertexCount = in.u32v();
    const u32 vertexSize = headers[0].vertexSize;
    // Multiplied in 64 bits because 268435456 vertices of 16 bytes would wrap to 0 in 32. Once
    // this has passed, the 32-bit product below is exact.
    if (!in.ok() || u64(vertexCount) * vertexSize > in.remaining())
        return refuse("vertex data past the end of the file", file), none;
    const u32 bytes = vertexCount * vertexSize;
    u8* data = new u8[bytes ? bytes : 1]();
    // Until the array is handed to createBuffer, a failure has to free it here.
    if (!in.raw(data, bytes)) {
        delete[] data;
        return refuse("short vertex data", file), none;
    }
    // Elements of different value sizes are interleaved, so each one is swapped at its header's
    // offset; padding is not touched.
    if (swap) {
        for (u32 v = 0; v < vertexCount; ++v)
            for (const SHeader& h : headers)
                swapValues(data + size_t(v) * vertexSize + h.offset, h.componentCount, valueSize(h.valueType), true);
    }
    boost::intrusive_ptr<video::IBuffer> buffer = driver->createBuffer(
        video::EBT_VERTEX, static_cast<video::E_BUFFER_USAGE>(ClientMemory), bytes, data, true);
    if (!buffer)
        return refuse("the driver made no vertex buffer", file), none;
    u16 flags = 0;
    // All streams share the one buffer and the same stride and differ in their offsets.
    for (const SHeader& h : headers) {
        video::SVertexStream* stream = streams->getStream(h.attribute);
        if (stream)
            stream->set(buffer, h.offset, h.valueType, h.componentCount, static_cast<u16>(vertexSize));
        // Unsigned, so an attribute below EVA_TEXCOORD0 wraps to a huge number and fails the test
        // against 4. EVA_TEXCOORD0 + 2 gives 2 and shifts the flag by two places.
        const u32 texCoord = h.attribute - video::EVA_TEXCOORD0;
        if (h.valueType != video::EVAVT_FLOAT) {
            if (h.attribute == video::EVA_POSITION)
                flags |= video::CVertexStreams::EF_QUANTIZED_POSITIONS;
            else if (texCoord < 4)
                flags |= static_cast<u16>(video::CVertexStreams::EF_QUANTIZED_TEXCOORD0 << texCoord);
        }
    }
    streams->updateStates(false);
    // Added to the flags that the streams hold after updateStates, not put in their place.
    streams->setFlags(static_cast<u16>(streams->getFlags() | flags));
    streams->setVertexCount(vertexCount);
    return streams;
}

// primitives is assigned only at the very end, so a refused block leaves the caller's object
// unchanged.
bool loadPS(IReadFile* file, bool swap, video::IVideoDriver* driver, video::CPrimitiveStream& primitives) {
    if (!file || !driver)
        return false;
    CReader in(file, swap);
    const u32 primitiveType = in.u32v();
    const u32 indexType = in.u32v();
    u32 indexCount = in.u32v();
    in.u32v(); // the primitive count follows from the rest
    const u32 vertexStart = in.u32v();
    const u32 vertexEnd = in.u32v();
    if (!in.ok())
        return refuse("truncated primitive block", file);
    // NoIndexBuffer is the one index type allowed outside the enum. Refusing an end before the
    // start keeps the subtraction below from wrapping.
    if (primitiveType >= video::EPT_COUNT || (indexType >= video::EIT_COUNT && indexType != NoIndexBuffer) ||
        vertexEnd < vertexStart)
        return refuse("primitive block out of range", file);
    boost::intrusive_ptr<video::IBuffer> buffer;
    if (indexType == NoIndexBuffer) {
        // The stored index count is ignored here and replaced by one index per vertex: start 10
        // and end 34 give 24.
        indexCount = vertexEnd - vertexStart;
    } else {
        const u32 size = IndexSizes[indexType];
        // As with the vertices, the 64-bit comparison comes first so that the 32-bit size below
        // can't wrap.
        if (u64(indexCount) * size > in.remaining())
            return refuse("indices past the end of the file", file);
        const u32 bytes = indexCount * size;
        u8* data = new u8[bytes ? bytes : 1]();
        if (!in.values(data, indexCount, size)) {
            delete[] data;
            return refuse("short index data", file);
        }
        buffer = driver->createBuffer(video::EBT_INDEX, static_cast<video::E_BUFFER_USAGE>(ClientMemory), bytes, data,
                                      true);
        if (!buffer)
            return refuse("the driver made no index buffer", file);
    }
    // The buffer offset is 0 because the indices were read into a buffer of their own, whatever
    // offset the saved stream had.
    primitives = video::CPrimitiveStream(buffer, 0, indexCount, vertexStart, vertexEnd,
                                         static_cast<video::E_INDEX_TYPE>(indexType),
                                         static_cast<video::E_PRIMITIVE_TYPE>(primitiveType));
    return true;
}

// A null file gives null without a message, while a file with no byte left is logged as an empty
// record. A missing driver is caught by loadVS.
boost::intrusive_ptr<scene::CMeshBuffer> loadMB(IReadFile* file, bool swap, video::IVideoDriver* driver) {
    boost::intrusive_ptr<scene::CMeshBuffer> none;
    u8 flag = 0;
    if (!file || file->read(&flag, 1) != 1)
        return file ? (refuse("empty record", file), none) : none;
    const boost::intrusive_ptr<video::CVertexStreams> streams = loadVS(file, swap, driver);
    video::CPrimitiveStream primitives;
    // The vertex streams must load first: the primitive block has no position of its own and
    // simply follows the last vertex.
    if (!streams || !loadPS(file, swap, driver, primitives))
        return none;
    boost::intrusive_ptr<scene::CMeshBuffer> meshBuffer(new scene::CMeshBuffer(streams, primitives));
    meshBuffer->setFlag(flag);
    return meshBuffer;
}

// Reverses the four bytes of each component and keeps the result in an f32: 1.0, with the bits
// 0x3F800000, becomes 0x0000803F.
core::vector3df byteswap(const core::vector3df& v) {
    f32 c[3] = {v.X, v.Y, v.Z};
    swapValues(reinterpret_cast<u8*>(c), 3, 4, true);
    return core::vector3df(c[0], c[1], c[2]);
}

core::aabbox3df byteswap(const core::aabbox3df& box) {
    return core::aabbox3df(byteswap(box.MinEdge), byteswap(box.MaxEdge));
}

} // namespace io
} // namespace quarn
