#pragma once

#include "writers/StoredZipWriter.h"

#include <cstdint>
#include <string>
#include <vector>

// Static batch mesh archives, laid out field by field: a zip of
// "header.bin" (44 bytes: "BAT", the byte-order mark, the static box as six
// floats, the dynamic batch count, batch count, segment count and segment
// stride), "segments_table.bin" (batch and position in batch per segment),
// optionally "segment_streaming_info.bin" (per segment the byte offsets of
// its first vertex and first index in "batch_data.bin", always
// little-endian), "batch_info.bin" (per batch "ABAT", the segment count, the
// static segment count, the attribute byte count and the material index as
// 16-bit values, then 30 attribute bytes per render pass), "segments_info.bin"
// (49 bytes per segment: index, box, index start, end and limit, enabled,
// rendering layer, vertex start, end and limit), "batch_data.bin" (a
// mesh-buffer record per batch: the flag byte, the stream headers, one
// dequantisation pair, the vertex count and interleaved vertices, then the
// primitive block and the indices) and, when given, "materials.bdae".
// Multi-byte values are big-endian when bigEndian is set, except the
// streaming offsets.
namespace kvwriters {

struct SBatchArchiveSegment {
    uint32_t index = 0;
    float box[6] = {0, 0, 0, 0, 0, 0};
    uint32_t indexStart = 0, indexEnd = 0, indexLimit = 0;
    uint8_t enabled = 1;
    int16_t renderingLayer = 0;
    uint16_t vertexStart = 0, vertexEnd = 0, vertexLimit = 0;
};

struct SBatchArchiveBatch {
    uint16_t staticSegmentCount = 0;
    uint16_t materialIndex = 0;
    // 30 bytes per render pass of the batch material's renderer.
    std::vector<uint8_t> attributes;
    std::vector<SBatchArchiveSegment> segments;
    // The geometry: float positions (three per vertex), optional RGBA
    // colours (four bytes per vertex) and a 16-bit triangle list.
    uint8_t flag = 0;
    std::vector<float> positions;
    std::vector<uint8_t> colors;
    std::vector<uint16_t> indices;
};

struct SBatchArchive {
    bool bigEndian = false;
    bool streaming = false;
    float staticBox[6] = {-1, -1, -1, 1, 1, 1};
    uint32_t dynamicBatchCount = 0;
    uint32_t segmentStride = 64;
    // Batch and position in batch, in segment-index order.
    std::vector<std::pair<uint32_t, uint32_t> > table;
    std::vector<SBatchArchiveBatch> batches;
    std::vector<unsigned char> materials;
    bool withMaterials = false;
};

// The entries in archive order.
ZipEntries batchArchiveEntries(const SBatchArchive& archive);
std::vector<unsigned char> writeBatchArchive(const SBatchArchive& archive);

// A mesh-buffer record of positions (and colours) with 16-bit triangle indices.
std::vector<unsigned char> meshBufferRecord(const SBatchArchiveBatch& batch, bool bigEndian);

// Two batches over one single-pass material: the first with two segments
// (two triangles and one), the second with one; every segment static, its
// records in slot order, boxes matching the vertices.
SBatchArchive sampleBatchArchive();

} // namespace kvwriters
