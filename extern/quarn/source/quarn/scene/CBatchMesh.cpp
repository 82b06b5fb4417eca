// The batch mesh. Records live in one byte array at a fixed stride and are
// constructed in place (SSegment is a plain record; the mesh itself gives
// pooled boxes back). Segment positions and vertex numbers are 16-bit: the
// compile step keeps batches below those limits and the archive reader
// refuses what exceeds them, so nothing here checks them again.
//
// sort repacks a mixed batch so that every static segment's vertices and
// indices come first: each vertex buffer of the batch is rewritten block by
// block (one block is a vertex's bytes at the streams' stride, starting at
// the lowest stream offset on that buffer), which serves interleaved and
// separate streams alike, and the indices are rebased by how far their
// segment's vertices moved.
#include "quarn/scene/CBatchMesh.h"

#include "quarn/core/Printer.h"
#include "quarn/core/SScopedProcessArray.h"
#include "quarn/core/Timer.h"
#include "quarn/core/coreutil.h"
#include "quarn/core/quarnAssert.h"
#include "quarn/core/quarnPools.h"
#include "quarn/video/driver/material/SRenderState.h"
#include "quarn/video/shader/IBatchBaker.h"
#include "quarn/video/shader/IShader.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <new>

namespace quarn {
namespace scene {

namespace {

// Stride between neighbouring records: at least the size of SSegment, then rounded up so that each
// record in the byte array starts at a multiple of SSegment's alignment. With an alignment of 8
// and a record that fits in 100 bytes, a requested 100 becomes (100 + 7) / 8 * 8 = 104.
u32 roundedStride(u32 stride) {
    const u32 align = alignof(CBatchMesh::SSegment);
    stride = std::max<u32>(stride, sizeof(CBatchMesh::SSegment));
    return (stride + align - 1) / align * align;
}

// Judged by the blend flag of pass 0 of the material's current technique. A batch without a
// material or renderer counts as solid, so sortBatches leaves it in the front group.
bool isTransparent(const CBatchMesh::SBatch& batch) {
    if (!batch.material || !batch.material->getMaterialRenderer())
        return false;
    const video::CMaterial& m = *batch.material;
    return m.getMaterialRenderer()
        ->getPass(m.getTechnique(), 0)
        .state.getFlag(video::detail::renderpass::SRenderState::BlendEnable);
}

const core::aabbox3df InitialBox(-1, -1, -1, 1, 1, 1);

} // namespace

// The dirty flag starts set, so the first getBoundingBox computes the box instead of returning
// InitialBox unexamined.
CBatchMesh::CBatchMesh(u32 segmentStride)
    : m_staticBoundingBox(InitialBox), m_boundingBox(InitialBox), m_dynamicBatchCount(0), m_boundingBoxTick(~0u),
      m_segmentStride(roundedStride(segmentStride)), m_boundingBoxDirty(1), m_segmentObserver(0) {
    setReferenceCount(0);
}

CBatchMesh::~CBatchMesh() { destroyRecords(); }

// Boxes are given back before the bytes are dropped, since the records hold the last pointers to
// pooled boxes. Segments are visited by slot, so this works after m_batches has been cleared, as
// clear() relies on.
void CBatchMesh::destroyRecords() {
    for (u32 i = 0; i < getSegmentCount(); ++i)
        releaseBox(getSegment(i));
    m_segmentData.clear();
}

// A box pointer may refer to the pool, to m_staticSegmentBoxes or to a caller's box;
// ownsBoundingBox marks the first kind, and just that kind goes back to the pool. Both fields are
// reset, so a second call on the same record does nothing.
void CBatchMesh::releaseBox(SSegment& segment) {
    if (segment.ownsBoundingBox && segment.boundingBox)
        memory::Aabbox3dfPool().destroy(segment.boundingBox);
    segment.ownsBoundingBox = 0;
    segment.boundingBox = 0;
}

// Copying is not supported: the result is a null pointer, which callers have to expect.
boost::intrusive_ptr<IMesh> CBatchMesh::clone() const { return boost::intrusive_ptr<IMesh>(); }

boost::intrusive_ptr<CMeshBuffer> CBatchMesh::getMeshBuffer(u32 index) const {
    return index < m_batches.size() ? m_batches[index].meshBuffer : boost::intrusive_ptr<CMeshBuffer>();
}

boost::intrusive_ptr<video::CMaterial> CBatchMesh::getMaterial(u32 index) const {
    return index < m_batches.size() ? m_batches[index].material : boost::intrusive_ptr<video::CMaterial>();
}

boost::intrusive_ptr<video::CMaterialVertexAttributeMap> CBatchMesh::getMaterialVertexAttributeMap(u32 index) const {
    return index < m_batches.size() ? m_batches[index].attributeMap
                                    : boost::intrusive_ptr<video::CMaterialVertexAttributeMap>();
}

// Stores the given pointers as they are, unlike setBuffer, which clones the material and builds
// the attribute map itself. The map passed here has to suit the batch's own vertex streams.
void CBatchMesh::setMaterial(u32 index, const boost::intrusive_ptr<video::CMaterial>& material,
                             const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) {
    if (index >= m_batches.size())
        return;
    m_batches[index].material = material;
    m_batches[index].attributeMap = attributeMap;
}

// The static part is recomputed when the dirty flag is set; with dynamic batches present the box
// is also refreshed once per timer tick, because the boxes of dynamic segments can change without
// notice to this mesh. Further calls within the same tick return the stored box.
const core::aabbox3df& CBatchMesh::getBoundingBox() const {
    if (m_boundingBoxDirty || (m_dynamicBatchCount && m_boundingBoxTick != os::Timer::TickCount))
        updateBoundingBox();
    return m_boundingBox;
}

// Stamping the tick keeps a box set here from being replaced by the dynamic refresh during the
// same tick. If the mesh has dynamic batches, the first query in a later tick computes it anew.
void CBatchMesh::setBoundingBox(const core::aabbox3df& box) {
    m_boundingBox = box;
    m_boundingBoxTick = os::Timer::TickCount;
}

// The new batch begins as an empty slot range at the present end of the segment table, for example
// 7..7 when seven segments exist. addSegment then extends that range, so a batch's segments are
// added before the next batch is opened.
u32 CBatchMesh::addBatch() {
    SBatch batch;
    batch.firstSegment = batch.endSegment = static_cast<u16>(m_segmentInfos.size());
    batch.staticSegmentCount = 0;
    m_batches.push_back(batch);
    return static_cast<u32>(m_batches.size() - 1);
}

// Growing the array may move its storage, so any SSegment reference obtained earlier is invalid
// after this call. Bytes beyond SSegment, present when the stride is larger, start as zero.
void CBatchMesh::appendRecord() {
    const size_t at = m_segmentData.size();
    m_segmentData.resize(at + m_segmentStride, 0);
    new (&m_segmentData[at]) SSegment();
}

// Reserves room directly behind the previous segment of the last batch and returns the segment's
// index. If the previous one ends at vertex 100 and index 300, adding 50 vertices and 60 indices
// gives vertices 100..150 and indices 300..360. The first segment of a batch starts at 0, as
// positions count within the batch's own buffers. A batch must exist already.
u32 CBatchMesh::addSegment(u16 vertexCount, u32 indexCount, s16 renderingLayer) {
    QUARN_ASSERT(!m_batches.empty());
    const u32 batchIndex = static_cast<u32>(m_batches.size() - 1);
    SBatch& batch = m_batches.back();
    const u32 n = batch.getSegmentCount();
    u32 indexStart = 0;
    u16 vertexStart = 0;
    if (n) {
        // The previous segment's ends are copied out here, before the push_back and appendRecord
        // below can move the storage these references point into.
        const SSegmentInfo& last = m_segmentInfos[batch.endSegment - 1u];
        const SSegment& previous = getSegment(m_batches[last.batch].firstSegment + last.indexInBatch);
        indexStart = previous.indexEnd;
        vertexStart = previous.vertexEnd;
    }
    ++batch.endSegment;
    m_segmentInfos.push_back(SSegmentInfo{batchIndex, n});
    const u32 index = getSegmentCount() - 1;
    appendRecord();
    SSegment& s = getSegment(index);
    s.infoTable = &m_segmentInfos;
    // The index names the segment for good. sort may move the record to another slot, but it keeps
    // this number and updates the info table entry under it.
    s.index = index;
    s.sourceMeshBuffer = 0;
    s.boundingBox = 0;
    s.indexStart = indexStart;
    // End and limit start out equal. The end later follows the baked content, while the limit
    // keeps marking the reserved room.
    s.indexEnd = s.indexLimit = indexStart + indexCount;
    s.lastVisibleTick = 0;
    s.enabled = 1;
    s.ownsBoundingBox = 0;
    s.renderingLayer = renderingLayer;
    s.vertexStart = vertexStart;
    s.vertexEnd = s.vertexLimit = static_cast<u16>(vertexStart + vertexCount);
    return index;
}

// The batch gets its own clone of the material under a random 14-character name. The attribute map
// needs both a material and a mesh buffer; without either it stays null, and bakeSegment then
// refuses updates for this batch.
void CBatchMesh::setBuffer(u32 index, const boost::intrusive_ptr<CMeshBuffer>& meshBuffer,
                           const boost::intrusive_ptr<video::CMaterial>& material) {
    if (index >= m_batches.size())
        return;
    SBatch& batch = m_batches[index];
    batch.meshBuffer = meshBuffer;
    batch.material = material ? material->clone(core::randomString(14).c_str()) : material;
    batch.attributeMap =
        material && meshBuffer
            ? video::CMaterialVertexAttributeMap::allocate(material->getMaterialRenderer(),
                                                            boost::intrusive_ptr<const video::CVertexStreams>(
                                                                meshBuffer->getVertexStreams()))
            : boost::intrusive_ptr<video::CMaterialVertexAttributeMap>();
}

// Attaches the segment to its source buffer and to a box owned by the caller, which must stay
// alive while the segment refers to it. The old box is released first, which also clears the
// ownership flag; otherwise the caller's box would later be handed to the pool. The source learns
// of its batch in sort, not here.
void CBatchMesh::setSegmentSource(u32 segment, CMeshBuffer* source, core::aabbox3df* nodeBox) {
    if (segment >= getSegmentCount())
        return;
    const SSegmentInfo& info = m_segmentInfos[segment];
    // A segment index is not a slot number once sort has run: the info table gives batch and
    // position, and the slot is the batch's first slot plus that position.
    SSegment& s = getSegment(m_batches[info.batch].firstSegment + info.indexInBatch);
    releaseBox(s);
    s.sourceMeshBuffer = source;
    s.boundingBox = nodeBox;
}

// Partitions the batches in place, solid ones first, and returns the number of solid ones. order
// needs room for one entry per batch and ends up holding each batch's former position. With T0 S1
// T2 S3 (T transparent) the result is S3 S1 T2 T0, order 3 1 2 0 and return value 2, so relative
// order is not kept.
u32 CBatchMesh::sortBatches(video::IVideoDriver*, u32* order) {
    const u32 count = static_cast<u32>(m_batches.size());
    for (u32 i = 0; i < count; ++i)
        order[i] = i;
    u32 end = count;
    u32 j = 0;
    while (j < end) {
        if (isTransparent(m_batches[j])) {
            // j stays put after the swap, because the batch just brought in from the back has not
            // been tested yet.
            --end;
            std::swap(m_batches[j], m_batches[end]);
            std::swap(order[j], order[end]);
        } else {
            ++j;
        }
    }
    return end;
}

// Prepares the mesh for drawing once its segments are added: it orders the batches, puts static
// segments before dynamic ones within a batch, then renews the info table, the links of the source
// buffers and the static boxes. The info table must be renewed after both reorderings, since each
// changes what it records. Returns the number of solid batches.
u32 CBatchMesh::sort(video::IVideoDriver* driver) {
    m_dynamicBatchCount = 0;
    m_boundingBoxDirty = 1;
    u32 solid = 0;
    {
        core::SScopedProcessArray<u32> order(m_batches.size() ? m_batches.size() : 1);
        if (order)
            solid = sortBatches(driver, order);
    }
    // The batch array may have moved batches past one another; their
    // records stay where they are (each batch names its own slots).
    u32 staticTotal = 0;
    for (u32 b = 0; b < m_batches.size(); ++b) {
        SBatch& batch = m_batches[b];
        const u32 n = batch.getSegmentCount();
        u32 dynamic = 0;
        for (u32 k = 0; k < n; ++k)
            dynamic += getSegment(batch.firstSegment + k).isDynamic() ? 1 : 0;
        batch.staticSegmentCount = static_cast<u16>(n - dynamic);
        // A batch counts as dynamic when it has a dynamic segment or no static one, which includes
        // an empty batch. Repacking is needed just for mixtures, as a purely dynamic batch is
        // already in order.
        if (dynamic > 0 || batch.staticSegmentCount == 0) {
            if (batch.staticSegmentCount > 0)
                repackMixedBatch(batch);
            ++m_dynamicBatchCount;
            if (batch.meshBuffer)
                batch.meshBuffer->setFlag(batch.meshBuffer->getFlag() | CMeshBuffer::FLAG_APPENDED);
        }
        for (u32 k = 0; k < n; ++k) {
            SSegment& s = getSegment(batch.firstSegment + k);
            // k is the position after repacking, while s.index is the lasting index. If segments 0
            // (dynamic) and 1 (static) traded places, entry 0 now says position 1 and entry 1 says
            // position 0.
            m_segmentInfos[s.index] = SSegmentInfo{b, k};
            if (s.sourceMeshBuffer)
                s.sourceMeshBuffer->setBatchLink(this, s.index);
        }
        staticTotal += batch.staticSegmentCount;
    }
    // Sized once before any pointer into it is handed out, because a resize may move the boxes.
    // The loop below gives each static segment a fresh pointer, replacing those from an earlier
    // sort. The boxes' contents are filled by initStaticSegmentBoundingBoxes.
    m_staticSegmentBoxes.resize(staticTotal, InitialBox);
    u32 next = 0;
    for (u32 slot = 0; slot < getSegmentCount(); ++slot) {
        SSegment& s = getSegment(slot);
        if (s.isDynamic())
            continue;
        // Frees a pooled box and clears the ownership flag, so the array element assigned next is
        // never passed to the pool.
        releaseBox(s);
        s.boundingBox = &m_staticSegmentBoxes[next++];
    }
    return solid;
}

// Takes a batch whose segments fill its buffers from vertex 0 and index 0 without gaps. Example:
// dynamic A has vertices 0..10 and static B has 10..14. Afterwards B has 0..4 and A has 4..14, so
// index values in B drop by 10 and those in A rise by 4.
void CBatchMesh::repackMixedBatch(SBatch& batch) {
    const u32 n = batch.getSegmentCount();
    const u32 first = batch.firstSegment;
    // Records: every dynamic one moves to the end, both groups keeping
    // their order.
    {
        core::SScopedProcessArray<u8> scratch(size_t(n) * m_segmentStride);
        if (!scratch)
            return;
        u32 at = 0;
        // Pass 0 collects the static records and pass 1 the dynamic ones. Whole strides are
        // copied, so data kept behind SSegment travels with its record.
        for (int pass = 0; pass < 2; ++pass)
            for (u32 k = 0; k < n; ++k) {
                const u8* record = &m_segmentData[size_t(first + k) * m_segmentStride];
                const bool dynamic = reinterpret_cast<const SSegment*>(record)->isDynamic();
                if (dynamic == (pass == 1))
                    std::memcpy(scratch + size_t(at++) * m_segmentStride, record, m_segmentStride);
            }
        std::memcpy(&m_segmentData[size_t(first) * m_segmentStride], scratch.get(), size_t(n) * m_segmentStride);
    }
    CMeshBuffer* mb = batch.meshBuffer.get();
    if (!mb || !mb->getVertexStreams())
        return;
    video::CVertexStreams& streams = *mb->getVertexStreams();
    const video::CPrimitiveStream& primitives = mb->getPrimitiveStream();

    // New starts, in the records' new order; the old ones kept for the copy.
    struct SMove {
        u32 oldVertex, newVertex, vertexCount, oldIndex, newIndex, indexCount;
    };
    core::SScopedProcessArray<SMove> moves(n);
    if (!moves)
        return;
    u32 vertexAt = 0, indexAt = 0, vertexTotal = 0, indexTotal = 0;
    for (u32 k = 0; k < n; ++k) {
        SSegment& s = getSegment(first + k);
        // Spans run to the limit, not the end, so room reserved but not in use moves along and a
        // later, larger bake still fits.
        const u32 vertexSpan = s.vertexLimit - s.vertexStart;
        const u32 indexSpan = s.indexLimit - s.indexStart;
        moves[k] = SMove{s.vertexStart, vertexAt, vertexSpan, s.indexStart, indexAt, indexSpan};
        // Signed, since a segment can move either way: dynamic ones towards the end, static ones
        // towards the front.
        const s32 vertexDelta = s32(vertexAt) - s32(s.vertexStart);
        const s32 indexDelta = s32(indexAt) - s32(s.indexStart);
        s.vertexStart = static_cast<u16>(s.vertexStart + vertexDelta);
        s.vertexEnd = static_cast<u16>(s.vertexEnd + vertexDelta);
        s.vertexLimit = static_cast<u16>(s.vertexLimit + vertexDelta);
        s.indexStart += indexDelta;
        s.indexEnd += indexDelta;
        s.indexLimit += indexDelta;
        vertexAt += vertexSpan;
        indexAt += indexSpan;
    }
    vertexTotal = vertexAt;
    indexTotal = indexAt;

    // Vertices, buffer by buffer.
    for (const video::SVertexStream* s = streams.begin(); s != streams.end(); ++s) {
        video::IBuffer* buffer = s->getBuffer().get();
        if (!buffer || !s->getStride())
            continue;
        // Several streams can share one buffer, which must be rearranged once; a second pass would
        // scramble it. The first stream on a buffer does the work, and later ones find it at a
        // lower position and skip. For interleaved streams at offsets 0, 12 and 24 with stride 32,
        // base is 0 and each block is 32 bytes.
        bool seen = false;
        std::ptrdiff_t base = s->getAddressOffset();
        for (const video::SVertexStream* t = streams.begin(); t != streams.end(); ++t) {
            if (t->getBuffer().get() != buffer)
                continue;
            if (t < s) {
                seen = true;
                break;
            }
            base = std::min(base, t->getAddressOffset());
        }
        if (seen)
            continue;
        const u32 stride = s->getStride();
        if (base < 0 || u64(base) + u64(vertexTotal) * stride > buffer->getSize())
            continue;
        core::SScopedProcessArray<u8> copy(size_t(vertexTotal) * stride);
        u8* data = static_cast<u8*>(buffer->map(video::EBMA_READ_WRITE));
        if (!copy || !data) {
            if (data)
                buffer->unmap();
            continue;
        }
        // The blocks are read from a full copy because a segment's new place can overlap another's
        // old one that has not been moved yet.
        std::memcpy(copy.get(), data + base, size_t(vertexTotal) * stride);
        for (u32 k = 0; k < n; ++k)
            std::memcpy(data + base + size_t(moves[k].newVertex) * stride,
                        copy + size_t(moves[k].oldVertex) * stride, size_t(moves[k].vertexCount) * stride);
        buffer->unmap();
    }

    // Indices, rebased by their segment's vertex move.
    video::IBuffer* indexBuffer = primitives.getIndexBuffer().get();
    if (!indexBuffer || primitives.getIndexType() != video::EIT_16BIT ||
        u64(primitives.getOffset()) + u64(indexTotal) * 2 > indexBuffer->getSize())
        return;
    core::SScopedProcessArray<u16> copy(indexTotal ? indexTotal : 1);
    u8* bytes = static_cast<u8*>(indexBuffer->map(video::EBMA_READ_WRITE));
    if (!copy || !bytes) {
        if (bytes)
            indexBuffer->unmap();
        return;
    }
    // The stream offset is in bytes, so it is added before the cast to 16-bit indices.
    u16* indices = reinterpret_cast<u16*>(bytes + primitives.getOffset());
    std::memcpy(copy.get(), indices, size_t(indexTotal) * 2);
    for (u32 k = 0; k < n; ++k) {
        // Index values name vertices in the shared buffer, so they shift by the vertex move, while
        // their own position shifts by the index move.
        const s32 delta = s32(moves[k].newVertex) - s32(moves[k].oldVertex);
        for (u32 i = 0; i < moves[k].indexCount; ++i)
            indices[moves[k].newIndex + i] = static_cast<u16>(copy[moves[k].oldIndex + i] + delta);
    }
    indexBuffer->unmap();
}

// Relies on sort having put the static segments at the front of the batch, and reads vertex
// positions from the batch's streams. The first box is assigned instead of united, which keeps
// InitialBox out of the result.
core::aabbox3df CBatchMesh::staticBoxOf(const SBatch& batch) const {
    core::aabbox3df united = InitialBox;
    const video::CVertexStreams* streams = batch.meshBuffer ? batch.meshBuffer->getVertexStreams().get() : 0;
    for (u32 k = 0; k < batch.staticSegmentCount; ++k) {
        const SSegment& s = getSegment(batch.firstSegment + k);
        core::aabbox3df box = InitialBox;
        if (streams)
            streams->computeBoundingBox(s.vertexStart, s.vertexEnd, box);
        if (k == 0)
            united = box;
        else
            united.addInternalBox(box);
    }
    return united;
}

// Measures each static segment's vertices and writes the result through its box pointer. After
// sort that pointer leads into m_staticSegmentBoxes; a record without a box gets a pooled one,
// which it then owns.
void CBatchMesh::initStaticSegmentBoundingBoxes() {
    for (const SBatch& batch : m_batches) {
        const video::CVertexStreams* streams = batch.meshBuffer ? batch.meshBuffer->getVertexStreams().get() : 0;
        for (u32 k = 0; k < batch.staticSegmentCount; ++k) {
            SSegment& s = getSegment(batch.firstSegment + k);
            core::aabbox3df box = InitialBox;
            if (streams)
                streams->computeBoundingBox(s.vertexStart, s.vertexEnd, box);
            if (!s.boundingBox) {
                s.boundingBox = memory::Aabbox3dfPool().construct(box);
                s.ownsBoundingBox = s.boundingBox ? 1 : 0;
            }
            if (s.boundingBox)
                *s.boundingBox = box;
        }
    }
}

// Works in two stages: the static box is rebuilt from vertices when dirty, which is costly, and
// the dynamic segments' boxes are then merged on top from their pointers, which is cheap enough to
// repeat each tick.
void CBatchMesh::updateBoundingBox() const {
    if (m_boundingBoxDirty) {
        for (u32 b = 0; b < m_batches.size(); ++b) {
            const core::aabbox3df box = staticBoxOf(m_batches[b]);
            if (b == 0)
                m_staticBoundingBox = box;
            else
                m_staticBoundingBox.addInternalBox(box);
        }
        m_boundingBox = m_staticBoundingBox;
        m_boundingBoxDirty = 0;
        m_boundingBoxTick = os::Timer::TickCount;
    }
    if (!m_dynamicBatchCount)
        return;
    // Mixed batches count as dynamic but still hold a static part: the
    // dynamic boxes replace the mesh box only when no batch has one.
    bool anyStatic = false;
    for (const SBatch& batch : m_batches)
        anyStatic = anyStatic || batch.staticSegmentCount > 0;
    const bool allDynamic = !anyStatic;
    // Starting again from the static box lets the result shrink when dynamic segments move back;
    // merging into last tick's box could only enlarge it.
    if (!allDynamic)
        m_boundingBox = m_staticBoundingBox;
    // An inverted box is the neutral start for a union: the first box added replaces all its
    // limits. It keeps growing across batches. With everything dynamic and x ranges 0..2 and 5..6,
    // the mesh box becomes 0..2 after the first batch and 0..6 after the second.
    core::aabbox3df running(FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX);
    bool replaced = false;
    for (const SBatch& batch : m_batches) {
        bool contributed = false;
        for (u32 k = batch.staticSegmentCount; k < batch.getSegmentCount(); ++k) {
            const SSegment& s = getSegment(batch.firstSegment + k);
            if (!s.boundingBox)
                continue;
            running.addInternalBox(*s.boundingBox);
            contributed = true;
        }
        if (!contributed)
            continue;
        if (allDynamic && !replaced) {
            m_boundingBox = running;
            replaced = true;
        } else {
            m_boundingBox.addInternalBox(running);
        }
    }
    m_boundingBoxTick = os::Timer::TickCount;
}

// With update at 0 nothing is baked and the observer is merely told. A refused bake returns before
// the notification, so the observer does not hear of content that was not written.
void CBatchMesh::updateSegmentContent(u32 segment, const CMeshBuffer& source, u32 update, bool flag,
                                      const boost::intrusive_ptr<video::CMaterial>& material,
                                      const boost::intrusive_ptr<video::CVertexAttributeMap>& attributeMap,
                                      video::IVideoDriver* driver) {
    if (segment >= getSegmentCount())
        return;
    const SSegmentInfo& info = m_segmentInfos[segment];
    SBatch& batch = m_batches[info.batch];
    SSegment& s = getSegment(batch.firstSegment + info.indexInBatch);
    if (update && !bakeSegment(s, batch, source, material, attributeMap, driver))
        return;
    if (m_segmentObserver)
        m_segmentObserver->onSegmentContentUpdated(*this, segment, update != 0, flag);
}

// Writes the source's triangles into the segment's reserved part of the batch buffers through the
// shader's baker. Every check comes before the bake, so a refusal leaves the record and the
// buffers as they were. The caller passes the source's material and attribute map; the destination
// uses the batch's own.
bool CBatchMesh::bakeSegment(SSegment& s, SBatch& batch, const CMeshBuffer& source,
                             const boost::intrusive_ptr<video::CMaterial>& material,
                             const boost::intrusive_ptr<video::CVertexAttributeMap>& attributeMap,
                             video::IVideoDriver* driver) {
    const video::CPrimitiveStream& from = source.getPrimitiveStream();
    const u32 vertexStart = from.getVertexStart() & 0xFFFF;
    const u32 vertexEnd = from.getVertexEnd() & 0xFFFF;
    // An end at or before the start gives 0 vertices; plain unsigned subtraction would wrap to a
    // huge count.
    const u32 vertexCount = vertexEnd > vertexStart ? vertexEnd - vertexStart : 0;
    const u32 primitiveCount = from.getPrimitiveCount();
    if (!material || !material->getMaterialRenderer() || !attributeMap || !source.getVertexStreams() ||
        !batch.meshBuffer || !batch.material || !batch.attributeMap || !driver) {
        os::Printer::log("Batch segment update refused: missing geometry, material or attribute map", ELL_ERROR);
        return false;
    }
    // The segment's reserved slots are all it may take: its neighbours follow.
    if (vertexCount > u32(s.vertexLimit - s.vertexStart) || u64(primitiveCount) * 3 > s.indexLimit - s.indexStart ||
        s.indexStart % 3) {
        os::Printer::logf(ELL_ERROR, "Batch segment update refused: %u vertices and %u triangles exceed segment %u",
                          vertexCount, primitiveCount, s.index);
        return false;
    }
    const u8 technique = material->getTechnique();
    const video::IShader* shader = material->getMaterialRenderer()->getPass(technique, 0).shader.get();
    // The baker is created on first use and then found on the shader by later updates.
    if (shader && !shader->getBatchBaker())
        shader->initBatchBaker(shader->getHashValue());
    video::IBatchBaker* baker = shader ? shader->getBatchBaker().get() : 0;
    const u8 batchTechnique = batch.material->getTechnique();
    const boost::intrusive_ptr<video::CVertexAttributeMap>& batchMap = batch.attributeMap->get(batchTechnique, 0);
    if (!baker || !batchMap) {
        os::Printer::log("Batch segment update refused: the material's shader has no batch baker", ELL_ERROR);
        return false;
    }
    video::SBakeJob job;
    job.srcStreams = source.getVertexStreams().get();
    job.srcPrimitives = &from;
    job.srcMaterial = material.get();
    job.srcAttributeMap = attributeMap->getIndices();
    job.dstStreams = batch.meshBuffer->getVertexStreams().get();
    job.dstPrimitives = &batch.meshBuffer->getPrimitiveStream();
    job.dstMaterial = batch.material.get();
    job.dstAttributeMap = batchMap->getIndices();
    job.driver = driver;
    job.world = 0;
    job.vertexStart = vertexStart;
    job.vertexEnd = vertexEnd;
    job.firstPrimitive = 0;
    job.endPrimitive = primitiveCount;
    job.dstVertexOffset = s.vertexStart;
    // The baker counts in triangles: an index start of 300 becomes offset 100. The check above
    // refuses starts that are not a multiple of 3, so nothing is lost in the division.
    job.dstPrimitiveOffset = s.indexStart / 3;
    job.attributeMask = 0xFFFFFFFFu;
    job.srcTechnique = technique;
    baker->bake(job);
    // Only the ends move; the limits stay. After 30 vertices are baked into a reservation of
    // 100..150, the segment uses 100..130 and a later update may again take up to 50.
    s.vertexEnd = static_cast<u16>(s.vertexStart + vertexCount);
    s.indexEnd = s.indexStart + 3 * primitiveCount;
    return true;
}

// Gives the indices in use, not the reserved range, so slots left over after a smaller bake are
// excluded.
void CBatchMesh::getIndexRange(u32& first, u32& end, const SSegment& segment) const {
    first = segment.indexStart;
    end = segment.indexEnd;
}

void CBatchMesh::saveSegmentExtraData(const u8*, io::IWriteFile*, bool) const {}

// Reports success without reading, which matches saveSegmentExtraData writing nothing.
bool CBatchMesh::loadSegmentExtraData(u8*, io::IReadFile*, bool) { return true; }

// Source buffers are unlinked first, while the records that name them still exist; otherwise they
// would keep pointing at a batch mesh that no longer holds them.
void CBatchMesh::clear() {
    for (u32 slot = 0; slot < getSegmentCount(); ++slot) {
        SSegment& s = getSegment(slot);
        if (s.sourceMeshBuffer)
            s.sourceMeshBuffer->setBatchLink(0, 0);
    }
    m_batches.clear();
    destroyRecords();
    m_segmentInfos.clear();
}

// Drops spare capacity by swapping with an exact copy. The records' infoTable pointers stay valid,
// as they refer to the m_segmentInfos object and not to its storage. m_staticSegmentBoxes is left
// alone because records point straight at its elements. References to records do not survive this
// call.
void CBatchMesh::strip() {
    if (m_batches.capacity() > m_batches.size())
        BatchArray(m_batches).swap(m_batches);
    if (m_segmentInfos.capacity() > m_segmentInfos.size()) {
        SegmentInfoArray(m_segmentInfos).swap(m_segmentInfos);
    }
    if (m_segmentData.capacity() > m_segmentData.size())
        ByteArray(m_segmentData).swap(m_segmentData);
}

// The result is a number of passes summed over all techniques, not a byte count: two techniques
// with 1 and 3 passes give 4. Without a renderer it is 0.
u16 CBatchMesh::getNbVertexAttributeMapsDataSize(const video::CMaterialVertexAttributeMap& attributeMap) {
    const video::CMaterialRenderer* renderer = attributeMap.getMaterialRenderer().get();
    if (!renderer)
        return 0;
    u32 passes = 0;
    for (u8 t = 0; t < renderer->getTechniqueCount(); ++t)
        passes += renderer->getTechnique(t).passCount;
    return static_cast<u16>(passes);
}

} // namespace scene
} // namespace quarn
