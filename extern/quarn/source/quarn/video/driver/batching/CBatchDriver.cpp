// The batch-recording driver of static compilation.
//
// A draw becomes one or more chunks: the draw itself, or, when clustering is
// asked for and the draw is a readable 16-bit triangle list, one chunk per
// cluster with its own vertex and index buffers (vertices re-indexed in the
// order the cluster's triangles first use them, so the chunk holds only what
// it draws). Each chunk is baked behind what the append buffer holds, after
// a flush when it does not fit. Chunks that cannot go into a batch at all
// are logged and reported to the segment callback, never dropped in
// silence: the compile's caller removes the source geometry afterwards, so
// it must know what the batches do not hold. Runs once per level load:
// simplicity before speed.
#include "quarn/video/driver/batching/CBatchDriver.h"

#include "quarn/core/Printer.h"
#include "quarn/core/primitiveClustering.h"
#include "quarn/video/buffer/CVertexAttributeMap.h"
#include "quarn/video/buffer/SMapBufferRead.h"
#include "quarn/video/buffer/SMapBufferWrite.h"
#include "quarn/video/driver/batching/CAppendMeshBuffer.h"
#include "quarn/video/driver/batching/IEndOfBatchCallback.h"
#include "quarn/video/driver/batching/ISegmentCompileCallback.h"
#include "quarn/video/driver/batching/ISplitSegmentChoiceCallback.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <map>
#include <memory>

namespace quarn {
namespace video {

namespace {

// 16-bit indices of one batch address vertices 0 .. 65535, and the batch
// scene node keeps vertex counts in 16 bits.
const u32 BatchVertexLimit = 65535;
const u32 IndexSize = 2;
// Feature bits the recording driver takes over from the real one.
const u32 CopiedFeatureCount = 25;

bool isTriangleType(E_PRIMITIVE_TYPE type) {
    return type == EPT_TRIANGLE_STRIP || type == EPT_TRIANGLE_FAN || type == EPT_TRIANGLES;
}

// Whether every stream reads one vertex of one buffer at one stride, so that
// a vertex is one block of stride bytes from the lowest offset m.
bool isVertexStreamHomolaced(const CVertexStreams& streams, u32& lowestOffset) {
    lowestOffset = 0;
    const SVertexStream* first = streams.begin();
    if (first == streams.end())
        return false;
    u32 lowest = first->getOffset();
    const SVertexStream* last = first;
    for (const SVertexStream* s = first; s != streams.end(); ++s) {
        if (s->getStride() != first->getStride() || s->getBuffer() != first->getBuffer())
            return false;
        lowest = std::min(lowest, s->getOffset());
        if (s->getOffset() > last->getOffset())
            last = s;
    }
    lowestOffset = lowest;
    return last->getOffset() + last->getElementSize() - lowest <= first->getStride();
}

// Whether a vertex index reads inside every stream's buffer.
bool streamsCover(const CVertexStreams& streams, u32 index) {
    for (const SVertexStream* s = streams.begin(); s != streams.end(); ++s)
        if (!s->coversVertices(index, 1))
            return false;
    return true;
}

// The draw as 16-bit triangles with positions read from the first stream;
// false (the draw stays whole) when it is not one or its data cannot be
// read.
bool readTriangleEntries(const CVertexStreams& streams, const CPrimitiveStream& primitives,
                         std::vector<core::STriangleEntry>& entries, core::aabbox3df& bounds) {
    // Entries may be partly filled when this returns false, so the caller must not use them then.
    const SVertexStream* positions = streams.begin();
    if (primitives.getPrimitiveType() != EPT_TRIANGLES || primitives.getIndexType() != EIT_16BIT ||
        !primitives.getIndexBuffer() || positions == streams.end() || !positions->getBuffer() ||
        positions->getValueType() != EVAVT_FLOAT || positions->getComponentCount() < 3)
        return false;
    const u32 triangles = primitives.getPrimitiveCount();
    // Computed in 64 bits so that a huge primitive count cannot wrap round and pass. 100 triangles
    // need 600 bytes behind the offset.
    if ((u64)primitives.getOffset() + (u64)triangles * 3 * IndexSize > primitives.getIndexBuffer()->getSize())
        return false;
    SMapBufferRead<u8> indexData(primitives.getIndexBuffer(), EBRMA_CHEAPEST);
    SMapBufferRead<u8> positionData(positions->getBuffer(), EBRMA_CHEAPEST);
    if (!indexData || !positionData)
        return false;
    const u8* indices = indexData.get() + primitives.getOffset();
    // The box starts inside out, so the first point added becomes both its minimum and its
    // maximum.
    bounds = core::aabbox3df(FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX);
    entries.reserve(triangles);
    for (u32 t = 0; t < triangles; ++t) {
        core::aabbox3df box;
        for (u32 corner = 0; corner < 3; ++corner) {
            u16 index;
            // Copied bytewise, because the stream offset need not be aligned for a 16-bit read;
            // the floats below are read the same way.
            std::memcpy(&index, indices + (3 * t + corner) * IndexSize, IndexSize);
            if (!streamsCover(streams, index))
                return false;
            f32 xyz[3];
            std::memcpy(xyz, positionData.get() + positions->getOffset() + (size_t)index * positions->getStride(),
                        sizeof(xyz));
            const core::vector3df p(xyz[0], xyz[1], xyz[2]);
            if (corner == 0)
                box.reset(p);
            else
                box.addInternalPoint(p);
            bounds.addInternalPoint(p);
        }
        entries.push_back(core::STriangleEntry{t, box});
    }
    return true;
}

// One cluster as a chunk of its own: new vertex and index buffers holding
// the cluster's triangles and only the vertices they use.
class CClusterChunkBuilder {
public:
    // Keeps references to the driver, streams and primitives, so all three must outlive the
    // builder. The interleaved test also fills in the lowest offset. Interleaved vertices are
    // copied as blocks of one stride; otherwise a new vertex is the sum of the element sizes, for
    // example 12 + 8 + 4 = 24 bytes.
    CClusterChunkBuilder(IVideoDriver& driver, const CVertexStreams& streams, const CPrimitiveStream& primitives)
        : m_driver(driver), m_streams(streams), m_primitives(primitives),
          m_interleaved(isVertexStreamHomolaced(streams, m_lowestOffset)), m_vertexBytes(0) {
        if (m_interleaved) {
            m_vertexBytes = streams.begin()->getStride();
            return;
        }
        for (const SVertexStream* s = streams.begin(); s != streams.end(); ++s)
            m_vertexBytes += s->getElementSize();
    }

    bool build(const std::vector<u32>& triangles, boost::intrusive_ptr<const CVertexStreams>& outStreams,
               CPrimitiveStream& outPrimitives) {
        // Sized for the worst case in which no two corners share a vertex: 10 triangles get room
        // for 30 vertices and 60 index bytes. Only the first vertices counted by reindex are then
        // described as used.
        const u32 cornerCount = 3 * (u32)triangles.size();
        const boost::intrusive_ptr<IBuffer> vertices = makeBuffer(EBT_VERTEX, m_vertexBytes * cornerCount);
        const boost::intrusive_ptr<IBuffer> indices = makeBuffer(EBT_INDEX, IndexSize * cornerCount);
        if (!vertices || !indices)
            return false;
        const u32 used = reindex(triangles, *vertices, *indices);
        if (used == 0)
            return false;
        outStreams = newStreams(vertices, used);
        outPrimitives = CPrimitiveStream(indices, 0, cornerCount, 0, used, EIT_16BIT, EPT_TRIANGLES);
        return true;
    }

private:
    // The bytes start as zero, so padding that copyVertex leaves out and space behind the last
    // used vertex have defined contents.
    boost::intrusive_ptr<IBuffer> makeBuffer(E_BUFFER_TYPE type, u32 bytes) {
        return m_driver.createBuffer(type, (E_BUFFER_USAGE)IBuffer::USAGE_CLIENT_MEMORY, bytes,
                                     new u8[bytes ? bytes : 1](), true);
    }

    // Writes the cluster's indices and copies each vertex the first time a
    // triangle uses it; the number of vertices copied (0 when a buffer gives
    // no address).
    u32 reindex(const std::vector<u32>& triangles, IBuffer& vertices, IBuffer& indices) {
        SMapBufferWrite<u8> out(&vertices, EBMA_WRITE);
        SMapBufferWrite<u8> outIndices(&indices, EBMA_WRITE);
        SMapBufferRead<u8> sourceIndices(m_primitives.getIndexBuffer(), EBRMA_CHEAPEST);
        std::vector<std::unique_ptr<SMapBufferRead<u8> > > sources;
        for (const SVertexStream* s = m_streams.begin(); s != m_streams.end(); ++s)
            sources.emplace_back(new SMapBufferRead<u8>(s->getBuffer(), EBRMA_CHEAPEST));
        if (!out || !outIndices || !sourceIndices)
            return 0;
        for (const auto& source : sources)
            if (!*source)
                return 0;
        // Maps an old index to its new one. Corners 7, 9, 7 become 0, 1, 0 and copy two vertices.
        // The old index has 16 bits, so there are at most 65536 entries and the highest new index,
        // 65535, still fits.
        std::map<u16, u16> renumbered;
        u32 counter = 0;
        u32 written = 0;
        const u8* firstIndex = sourceIndices.get() + m_primitives.getOffset();
        for (u32 triangle : triangles) {
            for (u32 corner = 0; corner < 3; ++corner) {
                u16 old;
                // The triangle number counts from the draw's own first triangle, as
                // readTriangleEntries numbered them, so both must add the same primitive offset.
                std::memcpy(&old, firstIndex + (3 * triangle + corner) * IndexSize, IndexSize);
                auto found = renumbered.find(old);
                if (found == renumbered.end()) {
                    found = renumbered.emplace(old, (u16)counter).first;
                    copyVertex(sources, old, out.get() + (size_t)counter * m_vertexBytes);
                    ++counter;
                }
                std::memcpy(outIndices.get() + IndexSize * written++, &found->second, IndexSize);
            }
        }
        return counter;
    }

    void copyVertex(const std::vector<std::unique_ptr<SMapBufferRead<u8> > >& sources, u16 index, u8* to) const {
        if (m_interleaved) {
            // The last vertex's padding may lie past the end of the buffer;
            // its attributes do not (the entries were checked).
            const u32 stride = m_streams.begin()->getStride();
            const size_t start = m_lowestOffset + (size_t)index * stride;
            const size_t size = m_streams.begin()->getBuffer()->getSize();
            // With stride 32, offset 0 and a buffer of 316 bytes, vertex 9 starts at 288 and only
            // 28 bytes are copied.
            std::memcpy(to, sources[0]->get() + start, std::min<size_t>(stride, size - start));
            return;
        }
        u32 i = 0;
        // Packs the elements without gaps in stream order. newStreams adds up its offsets in the
        // same order, so the two loops must change together.
        for (const SVertexStream* s = m_streams.begin(); s != m_streams.end(); ++s, ++i) {
            const u32 bytes = s->getElementSize();
            std::memcpy(to, sources[i]->get() + s->getOffset() + (size_t)index * s->getStride(), bytes);
            to += bytes;
        }
    }

    // Describes the copied vertices with the attributes of the source. Interleaved offsets are
    // moved down by the lowest one, as the copied block begins there: 16 and 28 become 0 and 12.
    // Packed elements of 12, 8 and 4 bytes get offsets 0, 12 and 20 at stride 24.
    boost::intrusive_ptr<const CVertexStreams> newStreams(const boost::intrusive_ptr<IBuffer>& buffer, u32 count) {
        const boost::intrusive_ptr<CVertexStreams> copy = m_streams.clone();
        u32 offset = 0;
        for (SVertexStream* s = copy->begin(); s != copy->end(); ++s) {
            if (m_interleaved) {
                s->set(buffer, s->getOffset() - m_lowestOffset, s->getValueType(), s->getComponentCount(),
                       s->getStride());
                continue;
            }
            s->set(buffer, offset, s->getValueType(), s->getComponentCount(), (u16)m_vertexBytes);
            offset += s->getElementSize();
        }
        copy->setVertexCount(count);
        return copy;
    }

    IVideoDriver& m_driver;
    const CVertexStreams& m_streams;
    const CPrimitiveStream& m_primitives;
    u32 m_lowestOffset;
    bool m_interleaved;
    u32 m_vertexBytes;
};

} // namespace

CBatchDriver::CBatchDriver(u32 vertexCapacity, u32 indexCapacity, IVideoDriver* videoDriver)
    : CNullDriver(videoDriver), m_vertexCapacity(vertexCapacity), m_indexCapacity(indexCapacity), m_endOfBatch(0),
      m_segmentCallback(0), m_splitChoice(0), m_cellSize(0, 0, 0), m_clusterBytes(0), m_clusterBySize(false),
      m_refusedChunks(0) {
    // The base class is constructed first and makes buffers of its own; they are cleared at the
    // end here, and beginRecording sets up what recording needs.
    setOption(EO_BATCHING, true);
    for (u32 bit = 0; bit < CopiedFeatureCount && bit < EVDF_COUNT; ++bit)
        setFeature((E_VIDEO_DRIVER_FEATURE)bit, videoDriver->queryFeature((E_VIDEO_DRIVER_FEATURE)bit));
    // The run-time append buffers the base made have no use here.
    clearImplementationDependentData();
}

CBatchDriver::~CBatchDriver() { m_compileInfo = SCompileInfo(); }

void CBatchDriver::beginRecording() {
    if (!hasImplementationDependentData())
        initImplementationDependentData();
    // Releasing first empties the old buffer and drops the baker and the snapshot material. A
    // single buffer is enough, because flush hands the batch over during the call and then fills
    // the same buffer again.
    m_batcher.release();
    m_batcher.createBuffers(1, m_vertexCapacity, m_indexCapacity, this);
}

// Does not hand over a pending batch, and it removes the callback that would receive it. The last
// flush must therefore come before this call.
void CBatchDriver::endRecording() {
    m_endOfBatch = 0;
    m_segmentCallback = 0;
    m_splitChoice = 0;
    m_compileInfo = SCompileInfo();
    clearImplementationDependentData();
}

void CBatchDriver::draw(const CVertexStreams& streams, const CPrimitiveStream& primitives, CDriverBinding**,
                        const scene::CMeshBuffer* meshBuffer) {
    thisAppendBatch(streams, primitives, meshBuffer);
}

// A zero byte size means no clustering, which also keeps splitIntoChunks from dividing by zero.
// For the grid, one axis other than zero is enough.
bool CBatchDriver::wantsClusters() const {
    if (m_clusterBySize)
        return m_clusterBytes != 0;
    return m_cellSize.X != 0.0f || m_cellSize.Y != 0.0f || m_cellSize.Z != 0.0f;
}

u32 CBatchDriver::thisAppendBatch(const CVertexStreams& streams, const CPrimitiveStream& primitives,
                                  const scene::CMeshBuffer* meshBuffer) {
    bool split = true;
    // The callback can only forbid a split: its yes still needs wantsClusters. Without a callback
    // the cluster settings decide alone.
    if (m_splitChoice) {
        m_compileInfo.vertexStreams = &streams;
        m_compileInfo.primitiveStream = &primitives;
        m_compileInfo.meshBuffer = meshBuffer;
        split = (*m_splitChoice)(0, 0, m_compileInfo);
    }
    split = split && wantsClusters();
    std::vector<SChunk> chunks;
    if (split)
        splitIntoChunks(streams, primitives, chunks);
    // Also reached when a split was tried and gave nothing, so the draw still goes in whole. The
    // chunk takes a counted reference to the caller's streams, which must therefore be an object
    // that lives by its reference count.
    if (chunks.empty())
        chunks.push_back(SChunk{boost::intrusive_ptr<const CVertexStreams>(&streams), primitives});
    for (const SChunk& chunk : chunks)
        appendChunk(chunk, meshBuffer);
    // The compile info points into the local chunks after the loop, so it is emptied before they
    // are destroyed.
    m_compileInfo = SCompileInfo();
    return 0;
}

// Leaves the list empty whenever the draw should stay whole; the caller takes an empty list as
// that answer and not as an error.
void CBatchDriver::splitIntoChunks(const CVertexStreams& streams, const CPrimitiveStream& primitives,
                                   std::vector<SChunk>& chunks) {
    std::vector<core::STriangleEntry> entries;
    core::aabbox3df bounds;
    if (!readTriangleEntries(streams, primitives, entries, bounds)) {
        if (primitives.getPrimitiveCount())
            os::Printer::log("Static batch: a draw that is not a readable 16-bit triangle list with float "
                             "positions first is kept whole, not clustered",
                             ELL_WARNING);
        return;
    }
    core::TClusterMap clusters;
    if (m_clusterBySize) {
        const u32 vertexCount = primitives.getVertexEnd() - primitives.getVertexStart();
        const u64 bytes = (u64)vertexCount * streams.begin()->getStride();
        // 6000 vertices at stride 32 are 192000 bytes; with a cluster size of 65536 that gives n =
        // 2, and 6000 / 2 = 3000 goes to the clustering. The product is formed in 64 bits so that
        // it cannot overflow.
        const u32 n = (u32)std::min<u64>(bytes / m_clusterBytes, 0xFFFFFFFFu);
        if (n <= 1)
            return;
        core::kdTreeClustering(clusters, entries, vertexCount / n, bounds);
    } else {
        core::spatialGridClustering(clusters, entries, m_cellSize);
    }
    // A single cluster would only copy the whole draw into new buffers, so the original is used.
    if (clusters.size() < 2)
        return;
    CClusterChunkBuilder builder(*this, streams, primitives);
    for (const auto& cluster : clusters) {
        SChunk chunk;
        // One failed cluster discards those already built. Keeping them would bake their triangles
        // twice, since the caller then appends the whole draw.
        if (!builder.build(cluster.second, chunk.streams, chunk.primitives)) {
            os::Printer::log("Static batch: no memory to split a draw into clusters; it is kept whole", ELL_ERROR);
            chunks.clear();
            return;
        }
        chunks.push_back(chunk);
    }
}

// Gives the reason a chunk can never enter a batch, or 0 when it can. Being short of room in the
// current batch is no reason; appendChunk answers that with a flush.
const char* CBatchDriver::refusalOf(const SChunk& chunk) const {
    const CPrimitiveStream& p = chunk.primitives;
    if (!isTriangleType(p.getPrimitiveType()))
        return "not triangles (points, lines and quads have no place in a triangle batch)";
    const u32 vertexCount = p.getVertexEnd() >= p.getVertexStart() ? p.getVertexEnd() - p.getVertexStart() : 0;
    // Without an index buffer the draw bakes its whole vertex range, so the index count has to
    // equal that range. Such a draw passes only with an index type other than 16-bit, as the check
    // after the next one refuses 16-bit without a buffer.
    const bool unindexed = !p.getIndexBuffer() && p.getIndexCount() == vertexCount;
    if (p.getIndexType() != EIT_16BIT && !unindexed)
        return "not 16-bit indexed";
    if (p.getIndexType() == EIT_16BIT && !p.getIndexBuffer())
        return "indexed without an index buffer";
    const CAppendMeshBuffer* buffer = getCurrentAppendBuffer();
    if (!buffer || !getBatchBaker() || !getBatchMaterial() || !getMaterialSnapshot() ||
        buffer->getConfiguredStreams().empty())
        return "drawn without a material that batches";
    // Measured against the full capacity, so a chunk that passes fits after a flush. Three indices
    // are counted per primitive because strips and fans are also stored as a triangle list: a
    // strip of 100 triangles needs 600 bytes, not the 204 of its own 102 indices.
    const u32 stride = buffer->getVertexStride();
    if (vertexCount > BatchVertexLimit || (u64)vertexCount * stride > m_vertexCapacity ||
        (u64)3 * p.getPrimitiveCount() * IndexSize > m_indexCapacity)
        return "larger than an empty batch";
    return 0;
}

// Counts the chunk whether or not a callback is set. With a callback the reporting is left to it
// and nothing is logged here.
void CBatchDriver::refuse(const SChunk& chunk, const scene::CMeshBuffer* meshBuffer, const char* reason) {
    ++m_refusedChunks;
    m_compileInfo.vertexStreams = chunk.streams;
    m_compileInfo.primitiveStream = &chunk.primitives;
    m_compileInfo.meshBuffer = meshBuffer;
    if (m_segmentCallback) {
        m_segmentCallback->onChunkRefused(m_compileInfo, reason);
        return;
    }
    os::Printer::logf(ELL_ERROR, "Static batch: a draw of %u primitives was not batched: %s",
                      chunk.primitives.getPrimitiveCount(), reason);
}

void CBatchDriver::appendChunk(const SChunk& chunk, const scene::CMeshBuffer* meshBuffer) {
    const CPrimitiveStream& p = chunk.primitives;
    const u32 primitiveCount = p.getPrimitiveCount();
    // Nothing to draw: nothing to keep either.
    if (primitiveCount == 0 || p.getVertexEnd() <= p.getVertexStart())
        return;
    // Must come before the room test: hasRoomFor uses the current buffer without a null check, and
    // refusalOf is what makes sure there is one with a layout.
    if (const char* reason = refusalOf(chunk)) {
        refuse(chunk, meshBuffer, reason);
        return;
    }
    const u32 vertexCount = p.getVertexEnd() - p.getVertexStart();
    if (!m_batcher.hasRoomFor(vertexCount, primitiveCount))
        flush();
    CAppendMeshBuffer& buffer = *getCurrentAppendBuffer();
    // Mapped here, also after a flush has unmapped it, because bake returns true even when it
    // cannot map. Leaving it to bake would lose the chunk without a report.
    if (!buffer.isMapped() && !buffer.map()) {
        refuse(chunk, meshBuffer, "the batch buffer could not be mapped");
        return;
    }
    // The last argument tells bake to skip its own room test, which the flush above has already
    // settled.
    m_batcher.bake(*chunk.streams, p, vertexCount, primitiveCount, sourceAttributeMapOf(*chunk.streams), this, true);
    // Reports the chunk as soon as it is baked, before the batch that holds it has been handed
    // over.
    if (!m_segmentCallback)
        return;
    m_compileInfo.vertexStreams = chunk.streams;
    m_compileInfo.primitiveStream = &p;
    m_compileInfo.meshBuffer = meshBuffer;
    (*m_segmentCallback)(0, 0, m_compileInfo);
}

// Gives for each attribute the position of its stream in the list. Streams for attributes 0, 3 and
// 5 fill entries 0, 3 and 5 with 0, 1 and 2, and the rest stay None. The built map is a member
// that the next call overwrites, so it holds for one bake only.
const u8* CBatchDriver::sourceAttributeMapOf(const CVertexStreams& streams) {
    if (m_currentAttributeMaps && m_currentAttributeMaps[0])
        return m_currentAttributeMaps[0]->getIndices();
    std::memset(m_sourceMap, CVertexAttributeMap::None, sizeof(m_sourceMap));
    u8 position = 0;
    for (const SVertexStream* s = streams.begin(); s != streams.end(); ++s, ++position)
        if (s->getAttribute() < EVA_COUNT)
            m_sourceMap[s->getAttribute()] = position;
    return m_sourceMap;
}

// Unmaps first so that the callback can read the buffer, and clears last because the callback
// needs the used counts. Whatever it keeps it must copy during the call, as the next chunk is
// written over the same bytes. The layout survives, so baking can go on with the same material.
void CBatchDriver::flush() {
    CAppendMeshBuffer* buffer = getCurrentAppendBuffer();
    if (!buffer)
        return;
    buffer->unmap();
    if (m_endOfBatch && buffer->getUsedVertexBytes())
        (*m_endOfBatch)(*buffer, getBatchMaterial());
    buffer->clear();
}

} // namespace video
} // namespace quarn
