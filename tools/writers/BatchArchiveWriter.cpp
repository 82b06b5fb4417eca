/*
 * Turns an in-memory set of static batches into the binary entries of a zip archive and packs them
 * with writeStoredZip. batchArchiveEntries walks the batches once, filling several byte buffers
 * side by side, and calls meshBufferRecord for each batch's geometry. The streaming offsets are
 * computed from the layout that meshBufferRecord writes, so the two functions must change
 * together. Counts and ranges are written as the caller gives them, without being checked against
 * the geometry. sampleBatchArchive builds a small archive whose numbers can be followed by hand.
 */
#include "writers/BatchArchiveWriter.h"

#include "writers/ByteWriter.h"

#include <algorithm>

namespace kvwriters {

namespace {

// Values in the archive's byte order.
struct SOrdered {
    // A reference, so single bytes written straight to the same ByteWriter fall in sequence with
    // the ordered values.
    ByteWriter& out;
    bool big;
    SOrdered& u16(uint32_t v) {
        big ? out.u16be(v) : out.u16le(v);
        return *this;
    }
    SOrdered& u32(uint32_t v) {
        big ? out.u32be(v) : out.u32le(v);
        return *this;
    }
    SOrdered& f32(float v) {
        big ? out.f32be(v) : out.f32le(v);
        return *this;
    }
};

const uint32_t PositionAttribute = 0;
const uint32_t Color0Attribute = 18;
const uint32_t FloatType = 6;
const uint32_t UnsignedByteType = 1;
const uint32_t TrianglesType = 6;
const uint32_t Index16Type = 1;

// Three floats make a vertex; the division drops an incomplete trailing one.
uint32_t vertexCountOf(const SBatchArchiveBatch& batch) { return static_cast<uint32_t>(batch.positions.size() / 3); }
// Three floats take 12 bytes, and four colour bytes bring the vertex to 16.
uint32_t vertexSizeOf(const SBatchArchiveBatch& batch) { return batch.colors.empty() ? 12 : 16; }

} // namespace

// The colours, when there are any, must hold four bytes for every vertex, as the vertex loop
// indexes them unchecked.
std::vector<unsigned char> meshBufferRecord(const SBatchArchiveBatch& batch, bool bigEndian) {
    ByteWriter bytes;
    SOrdered out{bytes, bigEndian};
    const bool colors = !batch.colors.empty();
    const uint32_t vertexSize = vertexSizeOf(batch);
    bytes.u8(batch.flag);
    out.u32(colors ? 2 : 1);
    // Each stream header takes 12 bytes: the offset inside the vertex, then four 16-bit values.
    // Position and colour are interleaved, so both headers carry the full vertex size as stride
    // and the colour starts at 12.
    out.u32(0).u16(PositionAttribute).u16(FloatType).u16(3).u16(vertexSize);
    if (colors)
        out.u32(12).u16(Color0Attribute).u16(UnsignedByteType).u16(4).u16(vertexSize);
    // The position dequantisation pair (scale, offset), unused for floats.
    out.f32(1).f32(1).f32(1).f32(0).f32(0).f32(0);
    const uint32_t vertexCount = vertexCountOf(batch);
    out.u32(vertexCount);
    for (uint32_t v = 0; v < vertexCount; ++v) {
        out.f32(batch.positions[3 * v]).f32(batch.positions[3 * v + 1]).f32(batch.positions[3 * v + 2]);
        if (colors)
            for (int c = 0; c < 4; ++c)
                bytes.u8(batch.colors[4 * v + c]);
    }
    const uint32_t indexCount = static_cast<uint32_t>(batch.indices.size());
    // Six 32-bit values, the 24 bytes that batchArchiveEntries skips between the vertices and the
    // indices. Nine indices give a triangle count of 3.
    out.u32(TrianglesType).u32(Index16Type).u32(indexCount).u32(indexCount / 3).u32(0).u32(vertexCount);
    for (uint16_t i : batch.indices)
        out.u16(i);
    return bytes.bytes;
}

ZipEntries batchArchiveEntries(const SBatchArchive& archive) {
    const bool big = archive.bigEndian;
    uint32_t segmentCount = 0;
    for (const SBatchArchiveBatch& batch : archive.batches)
        segmentCount += static_cast<uint32_t>(batch.segments.size());

    ByteWriter header;
    SOrdered h{header, big};
    header.text("BAT").u8(big ? 1 : 0);
    for (float f : archive.staticBox)
        h.f32(f);
    h.u32(archive.dynamicBatchCount).u32(static_cast<uint32_t>(archive.batches.size())).u32(segmentCount);
    h.u32(archive.segmentStride);

    ByteWriter table;
    SOrdered t{table, big};
    for (const auto& entry : archive.table)
        t.u32(entry.first).u32(entry.second);

    // One pass fills all four, which keeps batches and segments in the same order in every entry.
    ByteWriter batchInfo, segments, batchData, streaming;
    SOrdered b{batchInfo, big}, s{segments, big};
    for (const SBatchArchiveBatch& batch : archive.batches) {
        batchInfo.text("ABAT");
        b.u16(static_cast<uint32_t>(batch.segments.size())).u16(batch.staticSegmentCount);
        b.u16(static_cast<uint32_t>(batch.attributes.size())).u16(batch.materialIndex);
        batchInfo.raw(std::vector<unsigned char>(batch.attributes.begin(), batch.attributes.end()));

        // Taken before the record is appended, so it is the record's own offset in the batch data.
        const uint32_t start = static_cast<uint32_t>(batchData.size());
        const std::vector<unsigned char> record = meshBufferRecord(batch, big);
        batchData.raw(record);
        // Before the vertices: the flag, the stream count, 12 bytes per
        // stream, one pair and the vertex count.
        const uint32_t streams = batch.colors.empty() ? 1 : 2;
        const uint32_t vertexSize = vertexSizeOf(batch);
        // In the sample the first batch starts at 0 with one stream, so its vertices begin at 1 +
        // 4 + 12 + 24 + 4 = 45 and its indices at 45 + 7 * 12 + 24 = 153.
        uint32_t vertexAt = start + 1 + 4 + 12 * streams + 24 + 4;
        uint32_t indexAt = vertexAt + vertexCountOf(batch) * vertexSize + 24;
        for (const SBatchArchiveSegment& segment : batch.segments) {
            s.u32(segment.index);
            for (float f : segment.box)
                s.f32(f);
            s.u32(segment.indexStart).u32(segment.indexEnd).u32(segment.indexLimit);
            segments.u8(segment.enabled);
            // The cast keeps a negative layer within 16 bits: -3 is written as 65533.
            s.u16(static_cast<uint16_t>(segment.renderingLayer)).u16(segment.vertexStart).u16(segment.vertexEnd);
            s.u16(segment.vertexLimit);
            streaming.u32le(vertexAt).u32le(indexAt);
            // The offsets advance by each segment's length and do not look at its start, so a
            // batch's segments must follow one another without gaps from vertex 0 and index 0. The
            // sample's second segment gets 45 + 12 * 4 = 93 and 153 + 2 * 6 = 165.
            vertexAt += vertexSize * (segment.vertexEnd - segment.vertexStart);
            indexAt += 2 * (segment.indexEnd - segment.indexStart);
        }
    }

    ZipEntries entries;
    entries.emplace_back("header.bin", header.bytes);
    entries.emplace_back("segments_table.bin", table.bytes);
    // The offsets are gathered either way; the flag only decides whether the entry is added.
    if (archive.streaming)
        entries.emplace_back("segment_streaming_info.bin", streaming.bytes);
    entries.emplace_back("batch_info.bin", batchInfo.bytes);
    entries.emplace_back("segments_info.bin", segments.bytes);
    entries.emplace_back("batch_data.bin", batchData.bytes);
    if (archive.withMaterials)
        entries.emplace_back("materials.bdae", archive.materials);
    return entries;
}

std::vector<unsigned char> writeBatchArchive(const SBatchArchive& archive) {
    return writeStoredZip(batchArchiveEntries(archive));
}

SBatchArchive sampleBatchArchive() {
    SBatchArchive archive;
    // 30 bytes, enough for one render pass.
    std::vector<uint8_t> attributes(30, 0xFF);
    attributes[PositionAttribute] = 0;

    SBatchArchiveBatch first;
    first.attributes = attributes;
    first.staticSegmentCount = 2;
    // Two triangles at x 0..1, one at x 5..6.
    first.positions = {0, 0, 10, 1, 0, 10, 0, 1, 10, 1, 1, 10, 5, 0, 10, 6, 0, 10, 5, 1, 10};
    // Indices count from the batch's first vertex, not the segment's, so the second segment uses 4
    // to 6.
    first.indices = {0, 1, 2, 2, 1, 3, 4, 5, 6};
    SBatchArchiveSegment a;
    a.index = 0;
    const float boxA[6] = {0, 0, 10, 1, 1, 10};
    std::copy(boxA, boxA + 6, a.box);
    // Ends are exclusive: this segment stops at 6, where the next one starts.
    a.indexStart = 0, a.indexEnd = a.indexLimit = 6;
    a.vertexStart = 0, a.vertexEnd = a.vertexLimit = 4;
    SBatchArchiveSegment b;
    b.index = 1;
    const float boxB[6] = {5, 0, 10, 6, 1, 10};
    std::copy(boxB, boxB + 6, b.box);
    b.indexStart = 6, b.indexEnd = b.indexLimit = 9;
    b.vertexStart = 4, b.vertexEnd = b.vertexLimit = 7;
    b.renderingLayer = -3;
    first.segments = {a, b};

    SBatchArchiveBatch second;
    second.attributes = attributes;
    second.staticSegmentCount = 1;
    second.materialIndex = 1;
    second.positions = {-2, 0, 10, -1, 0, 10, -2, 1, 10};
    second.colors = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255};
    second.indices = {0, 1, 2};
    SBatchArchiveSegment c;
    // Segment indices run on across batches, which makes this the third row of the table below,
    // batch 1 at position 0.
    c.index = 2;
    const float boxC[6] = {-2, 0, 10, -1, 1, 10};
    std::copy(boxC, boxC + 6, c.box);
    c.indexStart = 0, c.indexEnd = c.indexLimit = 3;
    c.vertexStart = 0, c.vertexEnd = c.vertexLimit = 3;
    c.enabled = 0;
    second.segments = {c};

    archive.batches = {first, second};
    archive.table = {{0, 0}, {0, 1}, {1, 0}};
    // The union of the three segment boxes: x from -2 to 6, y from 0 to 1, z at 10.
    const float box[6] = {-2, 0, 10, 6, 1, 10};
    std::copy(box, box + 6, archive.staticBox);
    return archive;
}

} // namespace kvwriters
