// Polygon modes and quads, which OpenGL ES 2 lacks, drawn from what it has.
// Outlines take whole faces only: a loop never reads a vertex or an index
// past the range it was given.
#include "GLDrawEmulation.h"
#include "GLEnumMaps.h"

#include "quarn/core/Printer.h"
#include "quarn/core/SScopedProcessArray.h"

namespace quarn {
namespace video {
namespace detail {

namespace {

// From EPT_TRIANGLE_STRIP on: strip, fan, triangles, quad strip, quads.
const u32 FirstFaceType = EPT_TRIANGLE_STRIP;
const u32 Strides[] = {1, 1, 3, 2, 4};
const u32 FaceSizes[] = {3, 3, 3, 4, 4};
static_assert(sizeof(Strides) / sizeof(Strides[0]) == EPT_COUNT - FirstFaceType, "one stride per face type");
static_assert(sizeof(FaceSizes) / sizeof(FaceSizes[0]) == EPT_COUNT - FirstFaceType, "one size per face type");

const u32 IndexSizes[] = {1, 2, 4};
static_assert(sizeof(IndexSizes) / sizeof(IndexSizes[0]) == EIT_COUNT, "one size per index type");

bool isLineType(E_PRIMITIVE_TYPE type) {
    return type == EPT_LINE_STRIP || type == EPT_LINE_LOOP || type == EPT_LINES;
}

const u32 StripCornerOrder[6] = {0, 1, 2, 2, 1, 3};

const void* address(std::uintptr_t value) { return reinterpret_cast<const void*>(value); }

// The two triangles of a quad share the edge from its second to its fourth
// corner: the corners go round the quad. A quad strip goes zigzag, as the
// triangle strip it is drawn as with indices, so its group of four is split
// the way that strip splits it.
void writeQuadIndices(u16* out, u32 base, E_PRIMITIVE_TYPE type) {
    const u32* order = type == EPT_QUADS ? QuadCornerOrder : StripCornerOrder;
    for (u32 k = 0; k < 6; ++k)
        out[k] = (u16)(base + order[k]);
}

} // namespace

u32 getFaceStride(E_PRIMITIVE_TYPE type) {
    const u32 t = (u32)type;
    return t >= FirstFaceType && t < EPT_COUNT ? Strides[t - FirstFaceType] : 0;
}

u32 getFaceSize(E_PRIMITIVE_TYPE type) {
    const u32 t = (u32)type;
    return t >= FirstFaceType && t < EPT_COUNT ? FaceSizes[t - FirstFaceType] : 0;
}

u32 getWholeFaceCount(E_PRIMITIVE_TYPE type, u32 count) {
    const u32 stride = getFaceStride(type);
    const u32 size = getFaceSize(type);
    if (!stride || count < size)
        return 0;
    return (count - size) / stride + 1;
}

u32 getIndexSize(E_INDEX_TYPE type) { return (u32)type < EIT_COUNT ? IndexSizes[type] : 0; }

const u32 QuadCornerOrder[6] = {0, 1, 3, 3, 1, 2};

bool drawIndexedSoftPolygonMode(const CPrimitiveStream& primitives, E_POLYGON_MODE mode, std::uintptr_t indexAddress) {
    const E_PRIMITIVE_TYPE type = primitives.getPrimitiveType();
    const GLenum indexType = lookUpGL(IndexTypeMap, primitives.getIndexType());
    const u32 count = primitives.getIndexCount();
    if (mode == EPM_POINT || type == EPT_POINTS) {
        gl().glDrawElements(GL_POINTS, (GLsizei)count, indexType, address(indexAddress));
        return true;
    }
    if (isLineType(type)) {
        gl().glDrawElements(lookUpGL(PrimitiveTypeMap, type), (GLsizei)count, indexType, address(indexAddress));
        return true;
    }
    const u32 step = getFaceStride(type) * getIndexSize(primitives.getIndexType());
    const u32 size = getFaceSize(type);
    const u32 faces = getWholeFaceCount(type, count);
    for (u32 f = 0; f < faces; ++f)
        gl().glDrawElements(GL_LINE_LOOP, (GLsizei)size, indexType, address(indexAddress + (std::uintptr_t)f * step));
    return true;
}

bool drawUnindexedSoftPolygonMode(const CPrimitiveStream& primitives, E_POLYGON_MODE mode) {
    const E_PRIMITIVE_TYPE type = primitives.getPrimitiveType();
    const u32 first = primitives.getVertexStart();
    const u32 count = primitives.getIndexCount();
    if (mode == EPM_POINT || type == EPT_POINTS) {
        gl().glDrawArrays(GL_POINTS, (GLint)first, (GLsizei)count);
        return true;
    }
    if (isLineType(type)) {
        gl().glDrawArrays(lookUpGL(PrimitiveTypeMap, type), (GLint)first, (GLsizei)count);
        return true;
    }
    const u32 stride = getFaceStride(type);
    const u32 size = getFaceSize(type);
    const u32 faces = getWholeFaceCount(type, count);
    for (u32 f = 0; f < faces; ++f)
        gl().glDrawArrays(GL_LINE_LOOP, (GLint)(first + f * stride), (GLsizei)size);
    return true;
}

bool drawUnindexedSoftQuads(const CPrimitiveStream& primitives) {
    const E_PRIMITIVE_TYPE type = primitives.getPrimitiveType();
    const u32 first = primitives.getVertexStart();
    const u32 quads = getWholeFaceCount(type, primitives.getIndexCount());
    if (!quads)
        return true;
    const u32 stride = getFaceStride(type);
    const u64 last = (u64)first + (u64)(quads - 1) * stride + 3;
    if (last > 0xFFFF) {
        // Past what 16-bit indices reach: one fan per quad covers the same
        // corners.
        for (u32 q = 0; q < quads; ++q)
            gl().glDrawArrays(type == EPT_QUADS ? GL_TRIANGLE_FAN : GL_TRIANGLE_STRIP, (GLint)(first + q * stride), 4);
        return true;
    }
    core::SScopedProcessArray<u16> indices((std::size_t)quads * 6);
    if (!indices) {
        os::Printer::logf(ELL_ERROR, "no scratch memory for the indices of %u quads", quads);
        return true;
    }
    for (u32 q = 0; q < quads; ++q)
        writeQuadIndices(indices + (std::size_t)q * 6, first + q * stride, type);
    gl().glDrawElements(GL_TRIANGLES, (GLsizei)(quads * 6), GL_UNSIGNED_SHORT, indices.get());
    return true;
}

} // namespace detail
} // namespace video
} // namespace quarn
