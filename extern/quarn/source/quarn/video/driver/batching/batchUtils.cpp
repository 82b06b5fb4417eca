/*
 * Copies parameter values between materials and writes the triangle indices of one primitive
 * stream into another for batching. Material copying pairs the ids bound in the first pass of two
 * techniques, stage by stage, and hands each usable pair to copyParameter, which picks a copy
 * routine by the source's value type. Index writing first tries writeMappedTriangleList; if that
 * declines, overridePrimitiveStream checks sizes, maps the target and sends 16-bit triangle lists
 * through an STriangleWriter. Fans and strips are expanded into separate triangles on the way. The
 * checks must stay ahead of the mapping, because the writer itself has no bounds test.
 */
#include "quarn/video/driver/batching/batchUtils.h"

#include "quarn/core/Printer.h"
#include "quarn/core/CMatrix4.h"
#include "quarn/video/shader/CLight.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/buffer/CPrimitiveStream.h"
#include "quarn/video/shader/IShader.h"
#include "quarn/video/driver/material/SRenderPass.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/core/SColor.h"
#include "quarn/video/shader/SShaderParameterTypeInspection.h"

#include <cstring>

namespace quarn {
namespace core {

namespace {

using video::CMaterial;
using video::SShaderParameterDef;
typedef video::detail::SShaderParameterTypeInspection Inspection;

// An element the source cannot deliver as T is skipped, so the destination keeps the value it had
// there.
template <class T>
void copyElements(CMaterial& destination, u16 destinationId, const CMaterial& source, u16 sourceId, u32 count) {
    for (u32 i = 0; i < count; ++i) {
        T value = T();
        if (source.getParameter(sourceId, i, value))
            destination.setParameter(destinationId, i, value);
    }
}

// A matrix slot left empty reads as nothing; start from identity so that the
// copy then stores identity rather than keeping the old value.
void copyMatrices(CMaterial& destination, u16 destinationId, const CMaterial& source, u16 sourceId, u32 count) {
    for (u32 i = 0; i < count; ++i) {
        matrix4 value(matrix4::EM4CONST_IDENTITY);
        source.getParameter(sourceId, i, value);
        destination.setParameter(destinationId, i, value);
    }
}

// Inline types without a whole-element accessor (ubyte, float2x2, float3x3)
// go component by component through the destination's setter.
template <class TComponent>
void copyComponents(CMaterial& destination, u16 destinationId, const SShaderParameterDef& def,
                    const CMaterial& source, u32 count) {
    // Both the component count and the stride come from the source's definition, because the bytes
    // are read straight from the source block.
    const u32 components = Inspection::ValueTypeArraySize[def.valueType];
    const u8* element = source.getParameterBlock() + def.index;
    for (u32 i = 0; i < count; ++i, element += Inspection::ValueTypeSize[def.valueType])
        for (u32 c = 0; c < components; ++c) {
            TComponent value;
            // The block is plain bytes, so memcpy reads a component without relying on the
            // alignment or type of the address.
            std::memcpy(&value, element + c * sizeof(TComponent), sizeof(TComponent));
            destination.setParameterElement(destinationId, i, (u8)c, value);
        }
}

} // namespace

// The result says whether both ids name a parameter. An element that a getter or setter refuses,
// or a value type without a case, still ends in true.
bool copyParameter(CMaterial& destination, u16 destinationId, const CMaterial& source, u16 sourceId) {
    const SShaderParameterDef* to = destination.getParameterDef(destinationId);
    const SShaderParameterDef* from = source.getParameterDef(sourceId);
    if (!to || !from) {
        os::Printer::log("Parameter copy between ids that name no parameter", ELL_ERROR);
        return false;
    }
    // The shorter array decides: copying 8 elements into an array of 4 writes elements 0 to 3, and
    // copying 4 into 8 leaves elements 4 to 7 as they were.
    const u32 count = to->arraySize < from->arraySize ? to->arraySize : from->arraySize;
    // Only the source's type selects the routine. The destination's type is not compared here, so
    // a mismatch is left to its setter.
    switch (from->valueType) {
    case video::ESPVT_UBYTE: copyComponents<u8>(destination, destinationId, *from, source, count); break;
    case video::ESPVT_INT: copyElements<s32>(destination, destinationId, source, sourceId, count); break;
    case video::ESPVT_INT2: copyElements<vector2di>(destination, destinationId, source, sourceId, count); break;
    case video::ESPVT_INT3: copyElements<vector3di>(destination, destinationId, source, sourceId, count); break;
    case video::ESPVT_INT4: copyElements<vector4di>(destination, destinationId, source, sourceId, count); break;
    case video::ESPVT_FLOAT: copyElements<f32>(destination, destinationId, source, sourceId, count); break;
    case video::ESPVT_FLOAT2: copyElements<vector2df>(destination, destinationId, source, sourceId, count); break;
    case video::ESPVT_FLOAT3: copyElements<vector3df>(destination, destinationId, source, sourceId, count); break;
    case video::ESPVT_FLOAT4: copyElements<vector4df>(destination, destinationId, source, sourceId, count); break;
    case video::ESPVT_FLOAT2X2:
    case video::ESPVT_FLOAT3X3: copyComponents<f32>(destination, destinationId, *from, source, count); break;
    case video::ESPVT_FLOAT4X4: copyMatrices(destination, destinationId, source, sourceId, count); break;
    case video::ESPVT_SAMPLER2D:
    case video::ESPVT_SAMPLER3D:
    case video::ESPVT_SAMPLERCUBE:
    case video::ESPVT_SAMPLERRECT:
        copyElements<boost::intrusive_ptr<video::ITexture> >(destination, destinationId, source, sourceId, count);
        break;
    case video::ESPVT_COLOR: copyElements<video::SColor>(destination, destinationId, source, sourceId, count); break;
    case video::ESPVT_COLORF: copyElements<video::SColorf>(destination, destinationId, source, sourceId, count); break;
    case video::ESPVT_LIGHT:
        copyElements<boost::intrusive_ptr<video::CLight> >(destination, destinationId, source, sourceId, count);
        break;
    default: break;
    }
    return true;
}

namespace {

// Bound ids may carry the global bit, which marks a parameter that does not belong to the
// material; those are left out of the copy, as are ids without a definition.
bool isRendererId(const CMaterial& material, u16 id) {
    return (id & video::GlobalParameterBit) == 0 && material.getParameterDef(id) != 0;
}

// A stage with 7 parameters of which 2 are automatic has 5 bindable ones, and takes 5 entries in
// the pass's id list.
u16 bindableCount(const video::IShader& shader, u32 stage) {
    return (u16)(shader.getParameterCount((video::E_SHADER_STAGE)stage) -
                 shader.getAutomaticParameterCount((video::E_SHADER_STAGE)stage));
}

} // namespace

void copyMaterialParameters(CMaterial& destination, u8 destinationTechnique, const CMaterial& source,
                            u8 sourceTechnique) {
    const video::CMaterialRenderer& to = *destination.getMaterialRenderer();
    const video::CMaterialRenderer& from = *source.getMaterialRenderer();
    // The order of these tests matters: the technique indices are checked before getTechnique uses
    // them, and the pass counts before pass 0 is fetched below.
    if (destinationTechnique >= to.getTechniqueCount() || sourceTechnique >= from.getTechniqueCount() ||
        to.getTechnique(destinationTechnique).passCount == 0 || from.getTechnique(sourceTechnique).passCount == 0)
        return;
    const video::SRenderPass& toPass = to.getPass(destinationTechnique, 0);
    const video::SRenderPass& fromPass = from.getPass(sourceTechnique, 0);
    if (!toPass.boundIds || !fromPass.boundIds || !toPass.shader || !fromPass.shader)
        return;
    // Each list holds the bindable parameters of its own shader, stage 0 first.
    u32 toStart = 0;
    u32 fromStart = 0;
    // Parameters are paired by position within a stage, not by name. With 3 destination and 2
    // source parameters in stage 0, positions 0 and 1 are paired and the third destination
    // parameter keeps its value.
    for (u32 stage = 0; stage < video::ESS_COUNT; ++stage) {
        const u16 toCount = bindableCount(*toPass.shader, stage);
        const u16 fromCount = bindableCount(*fromPass.shader, stage);
        for (u32 j = 0; j < toCount && j < fromCount; ++j) {
            // A list shorter than its shader's counts ends this stage early; the starts below
            // still move on by the full counts.
            if (toStart + j >= toPass.bindingCount || fromStart + j >= fromPass.bindingCount)
                break;
            const u16 toId = toPass.boundIds[toStart + j];
            const u16 fromId = fromPass.boundIds[fromStart + j];
            if (isRendererId(destination, toId) && isRendererId(source, fromId))
                copyParameter(destination, toId, source, fromId);
        }
        // Each side advances by its own count, not by the number of pairs. After counts of 3 and
        // 2, stage 1 begins at entry 3 in the destination list and entry 2 in the source list.
        toStart += toCount;
        fromStart += fromCount;
    }
}

void copyMaterialParameters(CMaterial& destination, const CMaterial& source) {
    copyMaterialParameters(destination, destination.getTechnique(), source, source.getTechnique());
}

namespace {

// Collects triangles into the mapped destination, never past its end.
struct STriangleWriter {
    // The next index to write. No end is kept beside it, so whoever creates the writer must first
    // check that the whole triangle count fits.
    u16* out;
    u32 written;
    s32 delta;
    void put(u32 a, u32 b, u32 c) {
        // The sum wraps as unsigned, so a negative delta works: index 10 with delta -4 gives 6.
        // The cast keeps 16 bits, so shifted indices must stay within 0 to 65535.
        out[0] = (u16)(a + delta);
        out[1] = (u16)(b + delta);
        out[2] = (u16)(c + delta);
        out += 3;
        ++written;
    }
};

// Triangles that src makes: by its primitive range with indices, by its
// vertex range without.
u32 countTriangles(const video::CPrimitiveStream& src, u32 firstPrimitive, u32 endPrimitive) {
    if (src.getIndexBuffer())
        return endPrimitive > firstPrimitive ? endPrimitive - firstPrimitive : 0;
    // A reversed or empty vertex range counts as no vertices instead of wrapping to a huge number.
    const u32 n = src.getVertexEnd() > src.getVertexStart() ? src.getVertexEnd() - src.getVertexStart() : 0;
    if (src.getPrimitiveType() == video::EPT_TRIANGLES)
        return n / 3;
    // Each vertex after the second adds a triangle to a fan or strip, so 5 vertices make 3. The
    // test keeps n - 2 from wrapping for 0 or 1.
    return n >= 3 ? n - 2 : 0;
}

// The last index an indexed source reads for that primitive range, plus one.
u32 indicesRead(video::E_PRIMITIVE_TYPE type, u32 endPrimitive) {
    // Triangle t of a fan or strip reads up to index t + 2. With endPrimitive 4 the last triangle
    // is 3 and reads index 5, so 6 indices are needed; a list needs 12.
    return type == video::EPT_TRIANGLES ? 3 * endPrimitive : endPrimitive + 2;
}

void writeIndexed(const u16* idx, video::E_PRIMITIVE_TYPE type, u32 first, u32 end, STriangleWriter& w) {
    if (type == video::EPT_TRIANGLES && w.delta == 0) {
        // Unshifted lists are copied whole. This path sets written rather than adding to it and
        // leaves out where it was, so it must be the writer's only use.
        std::memcpy(w.out, idx + 3 * first, (end - first) * 3 * sizeof(u16));
        w.written = end - first;
        return;
    }
    if (type == video::EPT_TRIANGLES) {
        w.out = detail::shiftTriangles(idx + 3 * first, w.out, end - first, w.delta);
        w.written += end - first;
        return;
    }
    // Odd strip triangles swap their first two indices to keep the winding of the even ones: t = 3
    // writes entries 4, 3, 5. A fan keeps entry 0 in each triangle, so t = 3 writes 0, 4, 5.
    for (u32 t = first; t < end; ++t) {
        if (type == video::EPT_TRIANGLE_FAN)
            w.put(idx[0], idx[t + 1], idx[t + 2]);
        else if (t % 2 == 0)
            w.put(idx[t], idx[t + 1], idx[t + 2]);
        else
            w.put(idx[t + 1], idx[t], idx[t + 2]);
    }
}

// Makes the indices that an unindexed draw implies. For a list, vertices left over after the last
// full group of three are ignored.
void writeSequential(u32 start, u32 n, video::E_PRIMITIVE_TYPE type, STriangleWriter& w) {
    if (type == video::EPT_TRIANGLES) {
        for (u32 t = 0; t < n / 3; ++t)
            w.put(start + 3 * t, start + 3 * t + 1, start + 3 * t + 2);
        return;
    }
    // Written as t + 2 < n, since n - 2 would wrap for fewer than two vertices.
    for (u32 t = 0; t + 2 < n; ++t) {
        if (type == video::EPT_TRIANGLE_FAN)
            w.put(start, start + t + 1, start + t + 2);
        else if (t % 2 == 0)
            w.put(start + t, start + t + 1, start + t + 2);
        else
            w.put(start + t + 1, start + t, start + t + 2);
    }
}

bool isTriangleType(video::E_PRIMITIVE_TYPE type) {
    return type == video::EPT_TRIANGLES || type == video::EPT_TRIANGLE_FAN || type == video::EPT_TRIANGLE_STRIP;
}

} // namespace

// Returns the number of triangles written, with 0 for a refused or empty request. For an unindexed
// source on the general path the primitive range is not used; the stream's vertex range sets the
// count.
u32 overridePrimitiveStream(const video::CPrimitiveStream& src, u32 firstPrimitive, u32 endPrimitive,
                            const video::CPrimitiveStream& dst, u32 dstPrimitiveOffset, s32 vertexDelta) {
    if (writeMappedTriangleList(src, firstPrimitive, endPrimitive, dst, dstPrimitiveOffset, vertexDelta))
        return endPrimitive - firstPrimitive;
    const video::E_PRIMITIVE_TYPE type = src.getPrimitiveType();
    video::IBuffer* target = dst.getIndexBuffer().get();
    const u32 triangles = countTriangles(src, firstPrimitive, endPrimitive);
    if (!isTriangleType(type) || !target || triangles == 0)
        return 0;
    // Worked out in 64 bits so that large offsets cannot wrap past the size test. A triangle takes
    // 6 bytes, so a primitive offset of 100 adds 600 to the stream's own byte offset.
    const u64 outBegin = dst.getOffset() + (u64)dstPrimitiveOffset * 3 * sizeof(u16);
    if (outBegin + (u64)triangles * 3 * sizeof(u16) > target->getSize()) {
        os::Printer::log("Batched indices would run past the end of the index buffer", ELL_ERROR);
        return 0;
    }
    const video::IBuffer* source = src.getIndexBuffer().get();
    // Testing the end of the range is enough, as the entries read all lie below it, including
    // entry 0 of a fan.
    if (source && (src.getIndexType() != video::EIT_16BIT ||
                   src.getOffset() + (u64)indicesRead(type, endPrimitive) * sizeof(u16) > source->getSize())) {
        os::Printer::log("Batched draw reads indices that are not 16-bit or past its index buffer", ELL_ERROR);
        return 0;
    }
    u8* out = static_cast<u8*>(target->map(video::EBMA_WRITE));
    if (!out)
        return 0;
    STriangleWriter writer = {reinterpret_cast<u16*>(out + outBegin), 0, vertexDelta};
    if (source) {
        // Client indices are read where they lie: most batched draws are a
        // few triangles, and a map and unmap would cost more than the copy.
        const u8* in = static_cast<const u8*>(source->peekCheapestRead());
        // Remembers who made the bytes readable, so that unmap is called only for a map made here.
        const bool mapped = !in;
        if (mapped)
            in = static_cast<const u8*>(source->map(video::EBRMA_CHEAPEST));
        if (in) {
            writeIndexed(reinterpret_cast<const u16*>(in + src.getOffset()), type, firstPrimitive, endPrimitive,
                         writer);
            if (mapped)
                source->unmap();
        }
    } else {
        // The delta goes into the start vertex instead, so put must not add it again. Start 100
        // with delta -40 becomes 60; the sum uses s64 so that a negative delta subtracts.
        writer.delta = 0;
        writeSequential((u32)((s64)src.getVertexStart() + vertexDelta), src.getVertexEnd() - src.getVertexStart(),
                        type, writer);
    }
    // Reached even when the source could not be mapped, so the target never stays mapped; written
    // is then still 0.
    target->unmap();
    return writer.written;
}

} // namespace core
} // namespace quarn
