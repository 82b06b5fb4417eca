// The draw path: the interface decided what to draw under which material;
// here every pass of the technique is made current, its attribute inputs
// are pointed at the streams and the primitives are drawn, with what
// OpenGL ES 2 lacks emulated.
#include "CCommonGLDriver.h"
#include "CGLBuffer.h"
#include "GLDrawEmulation.h"
#include "GLEnumMaps.h"

#include "quarn/core/Printer.h"
#include "quarn/core/SScopedProcessArray.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/buffer/CPrimitiveStream.h"
#include "quarn/video/buffer/CVertexAttributeMap.h"
#include "quarn/video/buffer/CVertexStreams.h"

#include <cstring>

namespace quarn {
namespace video {

using detail::gl;

namespace {

// The pass and technique whose state was last applied, across drivers: the
// skip rule also asks for the same renderer, which is per driver.
u8 LastPass = 0;
u8 LastTechnique = 0;

const void* address(std::uintptr_t value) { return reinterpret_cast<const void*>(value); }

// Every attribute to the last stream of the set that carries it.
const u8* buildDefaultAttributeMap(const CVertexStreams& streams) {
    std::memset(IVideoDriver::DefaultAttribMap, CVertexAttributeMap::None, sizeof(IVideoDriver::DefaultAttribMap));
    u8 i = 0;
    for (const SVertexStream* s = streams.begin(); s != streams.end(); ++s, ++i)
        if (s->getAttribute() < EVA_COUNT)
            IVideoDriver::DefaultAttribMap[s->getAttribute()] = i;
    return IVideoDriver::DefaultAttribMap;
}

// Each group of four indices becomes the two triangles unindexed quads are
// split into. The client copy need not be aligned for the index type: bytes
// are moved.
void expandQuads(const u8* source, u32 quads, u32 size, u8* out) {
    for (u32 q = 0; q < quads; ++q, source += 4 * size)
        for (u32 k = 0; k < 6; ++k, out += size)
            std::memcpy(out, source + detail::QuadCornerOrder[k] * size, size);
}

} // namespace

const SRenderPass* CCommonGLDriver::getCurrentPass(u32 pass) const {
    return pass < getCurrentPassCount()
               ? &m_currentMaterial->getMaterialRenderer()->getTechnique(m_currentTechnique).passes[pass]
               : 0;
}

u32 CCommonGLDriver::getCurrentPassCount() const {
    if (!m_currentMaterial || !m_currentMaterial->getMaterialRenderer())
        return 0;
    const CMaterialRenderer& renderer = *m_currentMaterial->getMaterialRenderer();
    return m_currentTechnique < renderer.getTechniqueCount() ? renderer.getTechnique(m_currentTechnique).passCount : 0;
}

void CCommonGLDriver::applyRenderStates(u8 pass, u8 technique) {
    const CMaterialRenderer* renderer = m_currentMaterial->getMaterialRenderer().get();
    SRenderPass& first = renderer->getTechnique(technique).passes[0];
    const bool inEffect = m_lastCommittedMaterial && m_lastCommittedMaterial->getMaterialRenderer().get() == renderer &&
                          renderer->getTechnique(technique).passCount <= 1 && !first.renderStateChanged &&
                          LastPass == pass && LastTechnique == technique;
    if (!inEffect) {
        applyPassState(renderer->getTechnique(technique).passes[pass].state);
        first.renderStateChanged = 0;
    }
    LastPass = pass;
    LastTechnique = technique;
}

void CCommonGLDriver::commitCurrentMaterial() {
    const SRenderPass* pass = getCurrentPass(0);
    if (!pass)
        return;
    applyRenderStates(0, m_currentTechnique);
    commitPassShader(*pass);
    commitPassDirectParameters(*pass);
}

std::uintptr_t CCommonGLDriver::prepareBuffer(IBuffer& buffer) {
    CGLBuffer& glBuffer = static_cast<CGLBuffer&>(buffer);
    if (buffer.hasFlag(IBuffer::EF_DIRTY)) {
        if (buffer.hasFlag(IBuffer::EF_HAS_DRIVER_OBJECT) && glBuffer.getGLName())
            glBuffer.update();
        else if (buffer.getUsage() != EBU_SYSTEM)
            glBuffer.bindImpl(false);
    }
    // A failed allocation leaves the buffer in client memory; it is drawn
    // from there.
    const u32 name = glBuffer.getGLName();
    bindBuffer(buffer.getType(), name);
    return name ? 0 : reinterpret_cast<std::uintptr_t>(buffer.getData());
}

u32 CCommonGLDriver::drawImpl(const CVertexStreams& streams, const CPrimitiveStream& primitives, CDriverBinding**) {
    m_internalFlags |= EIF_DRAW_IN_PROGRESS;
    if (m_sceneMode == ESM_2D) {
        ++m_drawCalls2D;
    } else {
        m_sceneMode = ESM_3D;
        ++m_drawCalls;
    }
    const u32 primitiveCount = primitives.getPrimitiveCount();
    m_primitivesDrawn += primitiveCount;

    std::uintptr_t indexAddress = 0;
    IBuffer* indices = primitives.getIndexBuffer().get();
    bool drawable = true;
    if (indices) {
        // OpenGL reads client indices without bounds: a range past the
        // buffer is refused here.
        const u64 end = (u64)primitives.getOffset() +
                        (u64)primitives.getIndexCount() * detail::getIndexSize(primitives.getIndexType());
        if (end > indices->getSize()) {
            os::Printer::logf(ELL_ERROR, "draw of %u indices from offset %u runs past an index buffer of %u bytes",
                              primitives.getIndexCount(), primitives.getOffset(), indices->getSize());
            drawable = false;
        } else {
            const std::uintptr_t base = prepareBuffer(*indices);
            drawable = base || static_cast<CGLBuffer*>(indices)->getGLName();
            indexAddress = base + primitives.getOffset();
        }
    }

    const u32 passCount = drawable ? getCurrentPassCount() : 0;
    for (u32 i = 0; i < passCount; ++i) {
        const SRenderPass& pass = *getCurrentPass(i);
        const u8* map = m_currentAttributeMaps && m_currentAttributeMaps[i] ? m_currentAttributeMaps[i]->getIndices()
                                                                            : buildDefaultAttributeMap(streams);
        // Pass 0 was made current by commitCurrentMaterial; a technique of
        // several passes drawn again without a new commit left its last
        // pass current, so its first pass is made current once more. Its
        // values go again even when the passes share one program: the last
        // pass sent its own into it.
        if (i == 0 && passCount > 1) {
            applyRenderStates(0, m_currentTechnique);
            commitPassShader(pass);
            commitPassDirectParameters(pass);
        } else if (i > 0) {
            applyRenderStates((u8)i, m_currentTechnique);
            commitPassShader(pass);
            commitPassDirectParameters(pass);
        }
        commitPassDrawParameters(pass, streams, map);
        setupArrays(streams, map);
        if (indices)
            bindBuffer(indices->getType(), static_cast<CGLBuffer*>(indices)->getGLName());
        drawPass(primitives, indexAddress);
    }
    m_internalFlags &= ~EIF_DRAW_IN_PROGRESS;
    return primitiveCount;
}

void CCommonGLDriver::drawPass(const CPrimitiveStream& primitives, std::uintptr_t indexAddress) {
    const E_POLYGON_MODE mode = m_renderState.get().polygonModeFront;
    const E_PRIMITIVE_TYPE type = primitives.getPrimitiveType();
    if (primitives.getIndexBuffer()) {
        if (mode != EPM_FILL)
            detail::drawIndexedSoftPolygonMode(primitives, mode, indexAddress);
        else if (type == EPT_QUADS)
            drawIndexedQuads(primitives, indexAddress);
        else
            gl().glDrawElements(detail::lookUpGL(detail::PrimitiveTypeMap, type), (GLsizei)primitives.getIndexCount(),
                                detail::lookUpGL(detail::IndexTypeMap, primitives.getIndexType()),
                                address(indexAddress));
        return;
    }
    if (mode == EPM_FILL) {
        if (type == EPT_QUADS || type == EPT_QUAD_STRIP)
            detail::drawUnindexedSoftQuads(primitives);
        else
            gl().glDrawArrays(detail::lookUpGL(detail::PrimitiveTypeMap, type), (GLint)primitives.getVertexStart(),
                              (GLsizei)primitives.getIndexCount());
        return;
    }
    detail::drawUnindexedSoftPolygonMode(primitives, mode);
}

void CCommonGLDriver::drawIndexedQuads(const CPrimitiveStream& primitives, std::uintptr_t indexAddress) {
    const u32 quads = primitives.getIndexCount() / 4;
    const E_INDEX_TYPE indexType = primitives.getIndexType();
    const GLenum glType = detail::lookUpGL(detail::IndexTypeMap, indexType);
    const u32 size = detail::getIndexSize(indexType);
    const u8* client = static_cast<const u8*>(primitives.getIndexBuffer()->getData());
    if (!quads || !size)
        return;
    if (client) {
        core::SScopedProcessArray<u8> expanded((std::size_t)quads * 6 * size);
        if (expanded) {
            expandQuads(client + primitives.getOffset(), quads, size, expanded.get());
            bindBuffer(EBT_INDEX, 0);
            gl().glDrawElements(GL_TRIANGLES, (GLsizei)(quads * 6), glType, expanded.get());
            return;
        }
    }
    // Only OpenGL holds the indices (or scratch memory ran out): each group
    // of four is drawn as a fan of its own, which covers the same corners
    // going round the quad.
    for (u32 q = 0; q < quads; ++q)
        gl().glDrawElements(GL_TRIANGLE_FAN, 4, glType, address(indexAddress + (std::uintptr_t)q * 4 * size));
}

} // namespace video
} // namespace quarn
