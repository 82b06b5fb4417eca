// The batch mesh archive: a zip of stored entries, "header.bin" (44 bytes),
// "segments_table.bin" (the segment-info table), optionally
// "segment_streaming_info.bin" (per-segment data offsets, always
// little-endian), "batch_info.bin" (a 12-byte record per batch followed by
// 30 attribute bytes per render pass of its material's renderer),
// "segments_info.bin" (49 bytes per segment record, then its extra data) and
// "batch_data.bin" (each batch's mesh-buffer record). Every multi-byte value
// but the streaming offsets is big-endian when the header's fourth byte is 1.
//
// Reading trusts nothing: every count is checked against the bytes its
// entry holds before anything is allocated, the batch and segment counts
// against their 16-bit positions, each record's ranges against its batch's
// geometry and every index value against the batch's vertices, and every
// segment slot is filled exactly once by the record whose index it is. A fault refuses the
// whole archive with one line naming the entry and the record; the mesh is
// only replaced once everything has been read.
#include "quarn/scene/CBatchMesh.h"

#include "quarn/core/Printer.h"
#include "quarn/core/quarnPools.h"
#include "quarn/io/CMemoryWriteFile.h"
#include "quarn/io/CZipWriter.h"
#include "quarn/io/fileFactories.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/scene/meshBufferFile.h"
#include "quarn/video/shader/EVertexAttribute.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace quarn {
namespace scene {

namespace {

const char* const HeaderEntry = "header.bin";
const char* const TableEntry = "segments_table.bin";
const char* const StreamingEntry = "segment_streaming_info.bin";
const char* const BatchInfoEntry = "batch_info.bin";
const char* const SegmentsEntry = "segments_info.bin";
const char* const BatchDataEntry = "batch_data.bin";

// The sizes follow from what save() writes: a header is four mark and flag bytes, a box of six
// floats and four u32 values, 4 + 24 + 16 = 44, and a batch record is a 4-byte mark and four u16
// values, 12. Reader and writer have to change together.
const u32 HeaderSize = 44;
const u32 TableEntrySize = 8;
const u32 BatchRecordSize = 12;
const u32 AttributeBytesPerPass = video::EVA_COUNT;
// A batch keeps its segment positions as u16, so 65535 is the largest count whose end position
// still fits. readHeader() holds both counts to it, which is what makes the u16 casts in
// readBatch() lossless.
const u32 MaxPosition = 0xFFFF;
// An entry larger than this is refused before it is read.
const long MaxEntryBytes = 256l << 20;
static_assert(video::EVA_COUNT == 30, "an attribute map holds 30 entries");

// Values in the archive's byte order.
class CArchiveWriter {
public:
    CArchiveWriter(io::IWriteFile& file, bool swap) : m_file(file), m_swap(swap) {}
    void bytes(const void* data, u32 size) { m_file.write(data, size); }
    // Takes at most 4 bytes, the size of b. With the swap on, the bytes held in memory are
    // reversed, so 2C 00 00 00 goes out as 00 00 00 2C. Marks and attribute bytes go through
    // bytes() instead and keep their order.
    void value(const void* data, u32 size) {
        u8 b[4];
        std::memcpy(b, data, size);
        if (m_swap)
            std::reverse(b, b + size);
        m_file.write(b, size);
    }
    void u8v(u8 v) { bytes(&v, 1); }
    void u16v(u16 v) { value(&v, 2); }
    void s16v(s16 v) { value(&v, 2); }
    void u32v(u32 v) { value(&v, 4); }
    void f32v(f32 v) { value(&v, 4); }
    void box(const core::aabbox3df& b) {
        f32v(b.MinEdge.X);
        f32v(b.MinEdge.Y);
        f32v(b.MinEdge.Z);
        f32v(b.MaxEdge.X);
        f32v(b.MaxEdge.Y);
        f32v(b.MaxEdge.Z);
    }

private:
    io::IWriteFile& m_file;
    bool m_swap;
};

// Reads values from a whole entry; false (sticky) once it runs short.
class CCursor {
public:
    CCursor() {}
    // The cursor only points into the vector, so the vector must not be resized or destroyed while
    // the cursor is in use. Copying a cursor is cheap and gives an independent position over the
    // same bytes.
    CCursor(const std::vector<u8>& data, bool swap) : m_data(data.data()), m_size(data.size()), m_swap(swap) {}
    bool ok() const { return m_ok; }
    size_t remaining() const { return m_size - m_position; }
    size_t position() const { return m_position; }
    bool has(size_t count) const { return m_ok && remaining() >= count; }
    // The position moves only after has() agrees, so it never passes the size and remaining()
    // cannot wrap below zero. One short take marks the cursor for good, which lets a caller read a
    // whole record and test ok() once at its end.
    const u8* take(size_t count) {
        if (!has(count)) {
            m_ok = false;
            return 0;
        }
        const u8* at = m_data + m_position;
        m_position += count;
        return at;
    }
    // Once the entry has run short the result is zero bytes, so the caller gets a defined value
    // but must still ask ok() before believing it. Like its counterpart in the writer it handles
    // at most 4 bytes, which also limits the types get() may be used with.
    void value(void* out, u32 size) {
        const u8* at = take(size);
        if (!at) {
            std::memset(out, 0, size);
            return;
        }
        u8 b[4];
        std::memcpy(b, at, size);
        if (m_swap)
            std::reverse(b, b + size);
        std::memcpy(out, b, size);
    }
    u8 u8v() {
        const u8* at = take(1);
        return at ? *at : 0;
    }
    template <class T>
    T get() {
        T v;
        value(&v, sizeof(T));
        return v;
    }
    u16 u16v() { return get<u16>(); }
    s16 s16v() { return get<s16>(); }
    u32 u32v() { return get<u32>(); }
    f32 f32v() { return get<f32>(); }
    core::aabbox3df box() {
        core::aabbox3df b;
        b.MinEdge.X = f32v();
        b.MinEdge.Y = f32v();
        b.MinEdge.Z = f32v();
        b.MaxEdge.X = f32v();
        b.MaxEdge.Y = f32v();
        b.MaxEdge.Z = f32v();
        return b;
    }

private:
    const u8* m_data = 0;
    size_t m_size = 0;
    size_t m_position = 0;
    bool m_swap = false;
    bool m_ok = true;
};

u32 indexSize(video::E_INDEX_TYPE type) { return type == video::EIT_8BIT ? 1 : type == video::EIT_32BIT ? 4 : 2; }

} // namespace

// What a load builds before it replaces the mesh's content; gives its
// pooled boxes back unless the mesh adopted them.
class CBatchMeshArchiveReader {
public:
    CBatchMeshArchiveReader(io::IReadFile* archive, video::IVideoDriver* driver, IBatchMaterialSource* materials,
                            CBatchMesh& mesh)
        : m_archive(archive), m_driver(driver), m_materials(materials), m_mesh(mesh), m_stride(mesh.m_segmentStride) {}
    // Runs over every slot, also after a load that stopped half way. That works because read()
    // constructs all the records before it reads the first batch, so a slot that was never filled
    // is still a valid SSegment.
    ~CBatchMeshArchiveReader() {
        for (size_t at = 0; at < m_records.size(); at += m_stride) {
            CBatchMesh::SSegment& s = *reinterpret_cast<CBatchMesh::SSegment*>(&m_records[at]);
            CBatchMesh::releaseBox(s);
        }
    }

    bool read();
    void adopt();

private:
    // Gives back false in every case, so a check can log and fail in one return statement. A
    // record of -1 means the fault concerns the entry as a whole and leaves the record number out
    // of the line.
    bool refuse(const char* entry, const char* what, s64 record = -1) const {
        if (record >= 0)
            os::Printer::logf(ELL_ERROR, "Batch mesh archive %s refused: %s, record %lld: %s", m_archive->getFileName(),
                              entry, static_cast<long long>(record), what);
        else
            os::Printer::logf(ELL_ERROR, "Batch mesh archive %s refused: %s: %s", m_archive->getFileName(), entry, what);
        return false;
    }
    bool readEntry(const char* name, std::vector<u8>& out) const;
    bool readHeader();
    bool readTable();
    bool readBatch(u32 b);
    bool readSegment(u32 b, u32 k, u32 slot, u32 segmentCount, u32 staticCount);
    bool checkGeometry(u32 b, const CBatchMesh::SBatch& batch);
    // Records lie m_stride bytes apart, not sizeof(SSegment), because a derived mesh may keep
    // extra data behind each one. Indexing them as a plain SSegment array would land inside that
    // extra data.
    CBatchMesh::SSegment& record(u32 slot) {
        return *reinterpret_cast<CBatchMesh::SSegment*>(&m_records[size_t(slot) * m_stride]);
    }

    io::IReadFile* m_archive;
    video::IVideoDriver* m_driver;
    IBatchMaterialSource* m_materials;
    CBatchMesh& m_mesh;
    u32 m_stride;
    bool m_swap = false;

    std::vector<u8> m_header, m_table, m_batchInfo, m_segments, m_batchData;
    CCursor m_batchCursor, m_segmentCursor;
    // Open only while read() loops over the batches; read() drops it whether the loop succeeds or
    // fails.
    io::IReadFile* m_batchDataFile = 0;

    core::aabbox3df m_staticBox;
    u32 m_dynamicBatchCount = 0;
    u32 m_batchCount = 0;
    u32 m_segmentCount = 0;
    CBatchMesh::SegmentInfoArray m_infos;
    CBatchMesh::ByteArray m_records;
    CBatchMesh::BatchArray m_batches;
    std::vector<u8> m_slotUsed;
};

// The member is dropped on every path once it has been opened. The size is tested before the
// resize, so an entry above 256 MiB costs no memory, and an empty entry succeeds without a read;
// it is left to the callers to decide whether zero bytes are enough.
bool CBatchMeshArchiveReader::readEntry(const char* name, std::vector<u8>& out) const {
    io::IReadFile* member = io::createZipMemberReadFile(m_archive, name);
    if (!member)
        return refuse(name, "entry missing");
    const long size = member->getSize();
    bool ok = size >= 0 && size <= MaxEntryBytes;
    if (ok) {
        out.resize(static_cast<size_t>(size));
        ok = size == 0 || member->read(out.data(), static_cast<u32>(size)) == static_cast<s32>(size);
    }
    member->drop();
    return ok ? true : refuse(name, "entry cannot be read");
}

bool CBatchMeshArchiveReader::readHeader() {
    if (!readEntry(HeaderEntry, m_header))
        return false;
    if (m_header.size() < HeaderSize)
        return refuse(HeaderEntry, "shorter than 44 bytes");
    // This byte has to be looked at before any cursor is made, since the cursors for the header
    // and all later entries are given m_swap. Any value other than 1 means no swapping.
    m_swap = m_header[3] == 1;
    CCursor in(m_header, m_swap);
    in.take(4);
    // The box and the three counts take bytes 4 to 39. The last four bytes, where save() puts the
    // stride, are not read: the stride used throughout is the one of the mesh being loaded into.
    m_staticBox = in.box();
    m_dynamicBatchCount = in.u32v();
    m_batchCount = in.u32v();
    m_segmentCount = in.u32v();
    if (m_batchCount > MaxPosition)
        return refuse(HeaderEntry, "batch count exceeds 65535");
    if (m_segmentCount > MaxPosition)
        return refuse(HeaderEntry, "segment count exceeds 65535");
    if (m_dynamicBatchCount > m_batchCount)
        return refuse(HeaderEntry, "more dynamic batches than batches");
    return true;
}

bool CBatchMeshArchiveReader::readTable() {
    if (!readEntry(TableEntry, m_table))
        return false;
    // Dividing the size avoids a product that could overflow, and it comes before the resize so
    // that a large count cannot cause an allocation the entry does not back. With 20 bytes, 20 / 8
    // = 2 entries are available and a count of 3 is refused.
    if (m_table.size() / TableEntrySize < m_segmentCount)
        return refuse(TableEntry, "segment count past the end of the entry");
    CCursor in(m_table, m_swap);
    m_infos.resize(m_segmentCount);
    for (u32 i = 0; i < m_segmentCount; ++i) {
        m_infos[i].batch = in.u32v();
        // The position inside the batch is not checked here, because the batch's segment count is
        // not known yet. readSegment() compares it with the position at which the record turns up.
        m_infos[i].indexInBatch = in.u32v();
        if (m_infos[i].batch >= m_batchCount)
            return refuse(TableEntry, "batch past the batch count", i);
    }
    return true;
}

bool CBatchMeshArchiveReader::read() {
    if (!m_archive)
        return false;
    if (!m_materials)
        return refuse("materials", "no material source");
    if (!readHeader() || !readTable() || !readEntry(BatchInfoEntry, m_batchInfo) ||
        !readEntry(SegmentsEntry, m_segments))
        return false;
    if (m_batchInfo.size() / BatchRecordSize < m_batchCount)
        return refuse(BatchInfoEntry, "batch count past the end of the entry");
    // This is a lower bound only, since extra data behind each record makes the entry longer. It
    // keeps the allocation of the records below in proportion to the entry; the exact fit is
    // checked record by record.
    if (m_segments.size() / CBatchMesh::SegmentRecordSize < m_segmentCount)
        return refuse(SegmentsEntry, "segment count past the end of the entry");
    m_batchDataFile = io::createZipMemberReadFile(m_archive, BatchDataEntry);
    if (!m_batchDataFile)
        return refuse(BatchDataEntry, "entry missing");
    // Both cursors live across all batches and simply run on, so the records of both entries have
    // to be read in batch order. m_batchInfo and m_segments must stay untouched from here on.
    m_batchCursor = CCursor(m_batchInfo, m_swap);
    m_segmentCursor = CCursor(m_segments, m_swap);
    // The zero fill also clears the extra data behind each record before the SSegment at its front
    // is constructed. The vector must not grow afterwards, as the records are used in place.
    m_records.assign(size_t(m_segmentCount) * m_stride, 0);
    for (u32 i = 0; i < m_segmentCount; ++i)
        new (&m_records[size_t(i) * m_stride]) CBatchMesh::SSegment();
    m_slotUsed.assign(m_segmentCount, 0);
    m_batches.reserve(m_batchCount);
    bool ok = true;
    for (u32 b = 0; b < m_batchCount && ok; ++b)
        ok = readBatch(b);
    m_batchDataFile->drop();
    m_batchDataFile = 0;
    if (!ok)
        return false;
    // Batches name their own first slot, so they can leave gaps: with 5 segments, one batch over
    // slots 0 to 1 and another over 3 to 4 pass every earlier check, and slot 2 is caught here.
    // The opposite case, an overlap, is caught in readSegment().
    for (u32 i = 0; i < m_segmentCount; ++i)
        if (!m_slotUsed[i])
            return refuse(SegmentsEntry, "segment slot left empty", i);
    return true;
}

bool CBatchMeshArchiveReader::readBatch(u32 b) {
    CCursor& in = m_batchCursor;
    // The mark is compared as raw bytes, so it reads the same in either byte order and is never
    // swapped.
    const u8* magic = in.take(4);
    if (!magic)
        return refuse(BatchInfoEntry, "short batch record", b);
    if (std::memcmp(magic, "ABAT", 4) != 0)
        return refuse(BatchInfoEntry, "batch record without its mark", b);
    const u16 segmentCount = in.u16v();
    const u16 staticCount = in.u16v();
    const u16 attributeBytes = in.u16v();
    const u16 materialIndex = in.u16v();
    if (!in.ok())
        return refuse(BatchInfoEntry, "short batch record", b);
    if (staticCount > segmentCount)
        return refuse(BatchInfoEntry, "more static segments than segments", b);

    CBatchMesh::SBatch batch;
    batch.material = m_materials->getBatchMaterial(materialIndex);
    if (!batch.material || !batch.material->getMaterialRenderer())
        return refuse(BatchInfoEntry, "material not found", b);
    const boost::intrusive_ptr<video::CMaterialRenderer>& renderer = batch.material->getMaterialRenderer();
    // The map is shaped by the renderer of the material found now, and the archive holds no
    // technique or pass counts of its own. The byte count is therefore the only sign that the
    // archive was made for a different set of passes: two passes need exactly 60 bytes.
    batch.attributeMap = video::CMaterialVertexAttributeMap::allocate(renderer);
    const u32 passes = CBatchMesh::getNbVertexAttributeMapsDataSize(*batch.attributeMap);
    if (u32(attributeBytes) != passes * AttributeBytesPerPass)
        return refuse(BatchInfoEntry, "attribute data does not match the material's passes", b);
    // Techniques on the outside and passes on the inside is the order in which save() writes the
    // maps; nothing in the entry labels them, so the two loops must stay alike.
    for (u8 t = 0; t < renderer->getTechniqueCount(); ++t)
        for (u8 p = 0; p < renderer->getTechnique(t).passCount; ++p) {
            const u8* entries = in.take(AttributeBytesPerPass);
            if (!entries)
                return refuse(BatchInfoEntry, "attribute data past the end of the entry", b);
            batch.attributeMap->set(t, p, boost::intrusive_ptr<video::CVertexAttributeMap>(
                                              new video::CVertexAttributeMap(entries)));
        }

    // A batch without segments keeps this empty range at 0, as the loop below then never sets the
    // first slot.
    batch.firstSegment = batch.endSegment = 0;
    batch.staticSegmentCount = staticCount;
    for (u32 k = 0; k < segmentCount; ++k) {
        if (!m_segmentCursor.has(CBatchMesh::SegmentRecordSize))
            return refuse(SegmentsEntry, "short segment record", b);
        if (k == 0) {
            // The batch's records start at the slot its first record names.
            CCursor peek = m_segmentCursor;
            // Reading through the copy leaves m_segmentCursor at the start of the record, so
            // readSegment() still finds the whole record including its index.
            const u32 first = peek.u32v();
            // The sum is made in 64 bits because the first slot is an unchecked u32: 0xFFFFFFFF
            // plus 2 would wrap to 1 in 32 bits and pass. This check is also what keeps every slot
            // handed to readSegment() inside m_records, m_slotUsed and m_infos.
            if (u64(first) + segmentCount > m_segmentCount)
                return refuse(SegmentsEntry, "batch's segments past the segment count", b);
            batch.firstSegment = static_cast<u16>(first);
        }
        if (!readSegment(b, k, batch.firstSegment + k, segmentCount, staticCount))
            return false;
    }
    batch.endSegment = static_cast<u16>(batch.firstSegment + segmentCount);

    // Nothing here seeks to the batch's mesh buffer, so the load depends on the file position the
    // previous batch left behind. That is why the batches cannot be read out of order or skipped.
    batch.meshBuffer = io::loadMB(m_batchDataFile, m_swap, m_driver);
    if (!batch.meshBuffer)
        return refuse(BatchDataEntry, "mesh buffer cannot be read", b);
    if (!checkGeometry(b, batch))
        return false;
    m_batches.push_back(batch);
    return true;
}

// Reads one record at the shared cursor and fills the given slot. All fields are read first, in
// the order save() writes them, and nothing is stored until they have passed the checks.
bool CBatchMeshArchiveReader::readSegment(u32 b, u32 k, u32 slot, u32, u32) {
    CCursor& in = m_segmentCursor;
    const u32 index = in.u32v();
    const core::aabbox3df box = in.box();
    const u32 indexStart = in.u32v();
    const u32 indexEnd = in.u32v();
    const u32 indexLimit = in.u32v();
    const u8 enabled = in.u8v();
    const s16 layer = in.s16v();
    const u16 vertexStart = in.u16v();
    const u16 vertexEnd = in.u16v();
    const u16 vertexLimit = in.u16v();
    if (!in.ok())
        return refuse(SegmentsEntry, "short segment record", slot);
    if (m_slotUsed[slot])
        return refuse(SegmentsEntry, "segment slot filled twice", slot);
    // A batch's records lie from the slot its first record names, so only a
    // record whose index is its slot is found again by that index.
    if (index != slot)
        return refuse(SegmentsEntry, "segment index is not its slot", slot);
    // The index may be used as a subscript only because it has just been found equal to the slot,
    // whose range readBatch() has checked. Moving this test above that one would let a value from
    // the entry reach past m_infos.
    if (m_infos[index].batch != b || m_infos[index].indexInBatch != k)
        return refuse(SegmentsEntry, "segment does not match its table entry", slot);
    // Establishes start <= end <= limit for both ranges. checkGeometry() relies on it and compares
    // the limits alone, and the drawing code subtracts start from end without a test.
    if (indexStart > indexEnd || indexEnd > indexLimit || vertexStart > vertexEnd || vertexEnd > vertexLimit)
        return refuse(SegmentsEntry, "segment ranges out of order", slot);
    m_slotUsed[slot] = 1;
    CBatchMesh::SSegment& s = record(slot);
    // The table still belongs to the reader at this point; adopt() sets the pointer once the table
    // has reached its final place in the mesh.
    s.infoTable = 0;
    s.index = index;
    s.sourceMeshBuffer = 0;
    s.boundingBox = memory::Aabbox3dfPool().construct(box);
    // The flag goes with the box from the pool and is cleared when the pool gave none.
    s.ownsBoundingBox = s.boundingBox ? 1 : 0;
    s.indexStart = indexStart;
    s.indexEnd = indexEnd;
    s.indexLimit = indexLimit;
    s.lastVisibleTick = 0;
    s.enabled = enabled;
    s.renderingLayer = layer;
    s.vertexStart = vertexStart;
    s.vertexEnd = vertexEnd;
    s.vertexLimit = vertexLimit;
    if (m_stride > sizeof(CBatchMesh::SSegment)) {
        // The derived mesh's extra data follows the record inside the entry.
        const size_t at = in.position();
        // The mesh's loader sees all the remaining bytes of the entry, because only it knows how
        // much extra data a record has. How far it read is taken from the file's position
        // afterwards.
        io::IReadFile* extra = io::createMemoryReadFile(m_segments.data() + at, static_cast<long>(in.remaining()),
                                                        SegmentsEntry, false);
        const bool ok = extra && m_mesh.loadSegmentExtraData(&m_records[size_t(slot) * m_stride] +
                                                                 sizeof(CBatchMesh::SSegment),
                                                             extra, m_swap);
        const long used = extra ? extra->getPos() : 0;
        if (extra)
            extra->drop();
        // Moves the shared cursor past what the loader consumed, so that the next record starts
        // right behind it. If 12 bytes were used, the next index is read 61 bytes after the start
        // of this record, 49 + 12.
        if (!ok || !in.take(static_cast<size_t>(used)))
            return refuse(SegmentsEntry, "segment extra data cannot be read", slot);
    }
    return true;
}

bool CBatchMeshArchiveReader::checkGeometry(u32 b, const CBatchMesh::SBatch& batch) {
    // With no segments there is nothing that could be drawn from the geometry, so a batch without
    // indices is accepted here.
    if (!batch.getSegmentCount())
        return true;
    const video::CVertexStreams* streams = batch.meshBuffer->getVertexStreams().get();
    const video::CPrimitiveStream& primitives = batch.meshBuffer->getPrimitiveStream();
    const video::IBuffer* indices = primitives.getIndexBuffer().get();
    // Other index sizes are refused because the scan below, and the copying in CBatchSceneNode,
    // step through the buffer two bytes at a time.
    if (!streams || !indices || primitives.getIndexType() != video::EIT_16BIT || !indices->getData())
        return refuse(BatchDataEntry, "batch geometry without 16-bit indices", b);
    const u32 vertexCount = streams->getVertexCount();
    const u32 indexCount = primitives.getIndexCount();
    // Worked in 64 bits so that the count doubled cannot wrap. An offset of 100 with 300 indices
    // needs a buffer of at least 700 bytes.
    if (u64(primitives.getOffset()) + u64(indexCount) * 2 > indices->getSize())
        return refuse(BatchDataEntry, "indices past the index buffer", b);
    for (u32 k = 0; k < batch.getSegmentCount(); ++k) {
        const CBatchMesh::SSegment& s = record(batch.firstSegment + k);
        if (s.indexLimit > indexCount || s.vertexLimit > vertexCount)
            return refuse(SegmentsEntry, "segment ranges past its batch's geometry", batch.firstSegment + k);
    }
    const u16* values = reinterpret_cast<const u16*>(static_cast<const u8*>(indices->getData()) + primitives.getOffset());
    for (u32 i = 0; i < indexCount; ++i) {
        // Copied out through memcpy as the stream's offset need not be even. The whole stream is
        // scanned, including indices that no segment's range covers.
        u16 v;
        std::memcpy(&v, values + i, 2);
        if (v >= vertexCount)
            return refuse(BatchDataEntry, "index value past the batch's vertices", b);
    }
    return true;
}

void CBatchMeshArchiveReader::adopt() {
    CBatchMesh& mesh = m_mesh;
    // Reached only after read() has succeeded, as the old content is given up here. Clearing comes
    // before the swaps; done after them it would throw away the new content.
    mesh.clear();
    mesh.m_segmentInfos.swap(m_infos);
    // The swap also takes the records out of the reader, so its destructor no longer finds the
    // boxes the mesh now owns.
    mesh.m_segmentData.swap(m_records);
    mesh.m_batches.swap(m_batches);
    mesh.m_staticSegmentBoxes.clear();
    // Points at the mesh's member and not at its elements, so the address holds as long as the
    // mesh itself does.
    for (u32 i = 0; i < mesh.getSegmentCount(); ++i)
        mesh.getSegment(i).infoTable = &mesh.m_segmentInfos;
    mesh.m_staticBoundingBox = m_staticBox;
    mesh.m_dynamicBatchCount = m_dynamicBatchCount;
    mesh.m_boundingBoxDirty = mesh.m_batches.empty() ? 0 : 1;
}

bool CBatchMesh::load(io::IReadFile* file, video::IVideoDriver* driver, IBatchMaterialSource* materials) {
    CBatchMeshArchiveReader reader(file, driver, materials, *this);
    if (!reader.read())
        return false;
    reader.adopt();
    init();
    return true;
}

bool CBatchMesh::save(io::IWriteFile* file, video::IVideoDriver*, os::E_ENDIAN byteOrder, bool, bool streaming) const {
    if (!file)
        return false;
    // Selects swapping for the writers below and sets the header's fourth byte, from which
    // readHeader() learns to swap back.
    const bool swap = byteOrder == os::EE_BIG;
    const u32 segments = getSegmentCount();
    const u32 batches = getMeshBufferCount();

    io::CMemoryWriteFile header(HeaderSize);
    CArchiveWriter h(header, swap);
    h.bytes("BAT", 3);
    h.u8v(swap ? 1 : 0);
    h.box(m_staticBoundingBox);
    h.u32v(m_dynamicBatchCount);
    h.u32v(batches);
    h.u32v(segments);
    h.u32v(m_segmentStride);

    io::CMemoryWriteFile table(TableEntrySize * segments);
    CArchiveWriter t(table, swap);
    for (const SSegmentInfo& info : m_segmentInfos) {
        t.u32v(info.batch);
        t.u32v(info.indexInBatch);
    }

    // The sizes passed are starting sizes computed from the counts; the offsets and entry sizes
    // used later come from getBufferSize(), that is, from what was written.
    io::CMemoryWriteFile streamingInfo(8 * segments), batchInfo(BatchRecordSize * batches),
        segmentInfo(m_segmentStride * segments), batchData(200 * batches);
    CArchiveWriter b(batchInfo, swap), s(segmentInfo, swap);
    CArchiveWriter o(streamingInfo, false);
    for (u32 i = 0; i < batches; ++i) {
        const SBatch& batch = m_batches[i];
        // Taken before the mesh buffer is appended, because the positions io::save() hands back
        // are used relative to the start of this batch's record.
        const u32 batchStart = batchData.getBufferSize();
        u32 vertexAt = 0, indexHeader = 0;
        if (!batch.meshBuffer ||
            !io::save(boost::intrusive_ptr<const CMeshBuffer>(batch.meshBuffer), &batchData, swap, &vertexAt,
                      &indexHeader)) {
            os::Printer::logf(ELL_ERROR, "Batch mesh archive: batch %u has no geometry to save", i);
            return false;
        }
        b.bytes("ABAT", 4);
        b.u16v(batch.getSegmentCount());
        b.u16v(batch.staticSegmentCount);
        const u16 passes = batch.attributeMap ? getNbVertexAttributeMapsDataSize(*batch.attributeMap) : 0;
        b.u16v(static_cast<u16>(passes * AttributeBytesPerPass));
        b.u16v(0);
        if (batch.attributeMap) {
            const video::CMaterialRenderer& renderer = *batch.attributeMap->getMaterialRenderer();
            for (u8 tq = 0; tq < renderer.getTechniqueCount(); ++tq)
                for (u8 p = 0; p < renderer.getTechnique(tq).passCount; ++p) {
                    const boost::intrusive_ptr<video::CVertexAttributeMap>& map = batch.attributeMap->get(tq, p);
                    u8 none[AttributeBytesPerPass];
                    // A pass without a map still gets its 30 bytes, since the reader counts on a
                    // full set for every pass and would otherwise read the following maps shifted.
                    std::memset(none, video::CVertexAttributeMap::None, sizeof(none));
                    b.bytes(map ? map->getIndices() : none, AttributeBytesPerPass);
                }
        }
        const video::CVertexStreams& streams = *batch.meshBuffer->getVertexStreams();
        const video::CPrimitiveStream& primitives = batch.meshBuffer->getPrimitiveStream();
        const u32 stride = io::getVertexStreamsStride(streams);
        const u32 size = indexSize(primitives.getIndexType());
        // Offsets count from the start of the batch data entry. With the record at 100, vertices
        // 20 bytes into it, 10 vertices of 32 bytes and an index header of 8, vertices start at
        // 120 and indices at 120 + 320 + 8 = 448.
        u32 vertexOffset = batchStart + vertexAt;
        u32 indexOffset = vertexOffset + streams.getVertexCount() * stride + indexHeader;
        for (u32 k = 0; k < batch.getSegmentCount(); ++k) {
            const SSegment& segment = getSegment(batch.firstSegment + k);
            if (!segment.boundingBox) {
                os::Printer::logf(ELL_ERROR, "Batch mesh archive: segment %u has no box to save", segment.index);
                return false;
            }
            s.u32v(segment.index);
            s.box(*segment.boundingBox);
            s.u32v(segment.indexStart);
            s.u32v(segment.indexEnd);
            s.u32v(segment.indexLimit);
            s.u8v(segment.enabled);
            s.s16v(segment.renderingLayer);
            s.u16v(segment.vertexStart);
            s.u16v(segment.vertexEnd);
            s.u16v(segment.vertexLimit);
            saveSegmentExtraData(reinterpret_cast<const u8*>(&segment) + sizeof(SSegment), &segmentInfo, swap);
            o.u32v(vertexOffset);
            o.u32v(indexOffset);
            // The offsets move on by the used range, start to end. In the example above, a segment
            // of 4 vertices and 6 16-bit indices puts the next one at 120 + 128 = 248 and 448 + 12
            // = 460.
            vertexOffset += stride * (segment.vertexEnd - segment.vertexStart);
            indexOffset += size * (segment.indexEnd - segment.indexStart);
        }
    }

    // The zip is begun only when all entries are complete in memory, so the error returns above
    // leave the output file without anything written by this method.
    io::CZipWriter* zip = new io::CZipWriter(file);
    const auto add = [zip](const char* name, const io::CMemoryWriteFile& data) {
        // An entry without any bytes may have no buffer, for example the table of a mesh without
        // segments, so a non-null pointer is passed along with the size 0.
        const u8* bytes = data.getBuffer();
        return zip->addNewFile(name, bytes ? bytes : reinterpret_cast<const u8*>(""), data.getBufferSize());
    };
    bool ok = add(HeaderEntry, header) && add(TableEntry, table);
    if (ok && streaming)
        ok = add(StreamingEntry, streamingInfo);
    ok = ok && add(BatchInfoEntry, batchInfo) && add(SegmentsEntry, segmentInfo) && add(BatchDataEntry, batchData);
    // Closing and dropping also happen when an entry could not be added; the failed add only stops
    // the ones after it and makes the result false.
    zip->close();
    zip->drop();
    return ok;
}

} // namespace scene
} // namespace quarn
