/*
 * Records what rendering code asks of the driver instead of drawing it, so that tests can check
 * the calls afterwards. Draws, commits, flushes and clears are recorded on each call, while 2D
 * rectangles, 3D lines, transforms and texture names are kept only while m_logCalls is set. Some
 * overrides, such as those for the render targets, also pass the call on to CNullDriver; others
 * end here. clearRecords empties the records between the steps of a test.
 */
#include "CRecordingDriver.h"

#include "quarn/video/buffer/CPrimitiveStream.h"
#include "quarn/video/buffer/CVertexStreams.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/shader/EShaderParameterType.h"
#include "quarn/video/shader/SShaderParameterDef.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace quarn {
namespace video {

namespace {

// The bytes of vertex i of a stream, or null when its buffer has no data
// for it.
const u8* vertexBytes(const SVertexStream& stream, u32 i) {
    if (!stream.getBuffer() || !stream.getBuffer()->getData())
        return 0;
    const u32 size = stream.getElementSize();
    // The sum is made in 64 bits so that a large index cannot wrap: index 0x10000000 with stride
    // 16 would come to 0 in 32 bits and pass the check below.
    const u64 at = (u64)stream.getOffset() + (u64)i * stream.getStride();
    // Only the element itself has to fit, not its whole stride: with stride 16 and 12-byte
    // elements, vertex 2 ends at 44, so a 44-byte buffer still holds it.
    if (at + size > stream.getBuffer()->getSize())
        return 0;
    return static_cast<const u8*>(stream.getBuffer()->getData()) + at;
}

// Appends the vertices from first up to but not including last. A missing attribute leaves out
// empty, and the first vertex without data ends the copy, so out can be shorter than the range.
template <class T>
void copyStream(const CVertexStreams& streams, u32 attribute, u32 first, u32 last, std::vector<T>& out) {
    const SVertexStream* stream = streams.getStream(attribute);
    if (stream == streams.end())
        return;
    for (u32 i = first; i < last; ++i) {
        const u8* bytes = vertexBytes(*stream, i);
        if (!bytes)
            return;
        T value;
        std::memcpy(&value, bytes, sizeof(T));
        out.push_back(value);
    }
}

} // namespace

u32 CRecordingDriver::drawImpl(const CVertexStreams& streams, const CPrimitiveStream& primitives,
                               CDriverBinding**) {
    SDraw draw;
    draw.primitiveType = primitives.getPrimitiveType();
    draw.indexType = (u32)primitives.getIndexType();
    draw.indexed = primitives.getIndexBuffer() != 0;
    draw.indexCount = primitives.getIndexCount();
    draw.vertexStart = primitives.getVertexStart();
    draw.vertexEnd = primitives.getVertexEnd();
    draw.streamVertexCount = streams.getVertexCount();
    draw.primitiveCount = primitives.getPrimitiveCount();
    draw.material = m_currentMaterial;
    draw.technique = m_currentTechnique;
    copyStream(streams, EVA_POSITION, draw.vertexStart, draw.vertexEnd, draw.positions);
    copyStream(streams, EVA_COLOR0, draw.vertexStart, draw.vertexEnd, draw.colors);
    copyStream(streams, EVA_TEXCOORD0, draw.vertexStart, draw.vertexEnd, draw.texCoords);
    const IBuffer* indexBuffer = primitives.getIndexBuffer().get();
    if (indexBuffer && indexBuffer->getData() && draw.indexType == (u32)EIT_16BIT) {
        // The min keeps the subtraction from wrapping when the offset lies past the end: size 12
        // and offset 20 leave 0 indices. Size 12 and offset 4 leave 4, so a draw that asks for 6
        // records 4.
        const u32 available = (indexBuffer->getSize() - std::min(indexBuffer->getSize(), primitives.getOffset())) / 2;
        const u32 count = std::min(available, draw.indexCount);
        const u8* first = static_cast<const u8*>(indexBuffer->getData()) + primitives.getOffset();
        draw.indices.resize(count);
        if (count)
            std::memcpy(draw.indices.data(), first, count * 2);
    }
    // The number is the draw's index in m_draws, so it has to be taken before the push below.
    if (m_logCalls)
        logCall("draw " + std::to_string(m_draws.size()));
    m_draws.push_back(draw);
    ++m_drawCalls;
    m_primitivesDrawn += draw.primitiveCount;
    return draw.primitiveCount;
}

void CRecordingDriver::commitCurrentMaterial() {
    m_commits.push_back(m_currentMaterial);
    // Texture names are gathered only while logging, so m_commitTextures lines up with m_commits
    // only if logging was on for each commit since the last clearRecords.
    if (!m_logCalls)
        return;
    std::vector<std::string> names;
    if (const CMaterial* material = m_currentMaterial) {
        // Only 2D samplers with a texture set give a name, and only element 0 of each parameter is
        // looked at.
        material->forEachParameterId([&](u16 id) {
            const SShaderParameterDef* def = material->getParameterDef(id);
            boost::intrusive_ptr<ITexture> texture;
            if (def && def->valueType == ESPVT_SAMPLER2D && material->getParameter(id, 0, texture) && texture)
                names.push_back(texture->getName().c_str());
        });
    }
    // Pushed even when empty, so that each logged commit has its entry.
    m_commitTextures.push_back(names);
}

void CRecordingDriver::flush() {
    ++m_flushes;
    CNullDriver::flush();
}

void CRecordingDriver::clearBuffers(s32 flags) {
    m_clears.push_back(flags);
    if (m_logCalls)
        logCall("clear " + std::to_string(flags));
}

bool CRecordingDriver::beginScene2D() {
    logCall("begin2D");
    return true;
}

bool CRecordingDriver::endScene2D() {
    logCall("end2D");
    return true;
}

bool CRecordingDriver::draw2DRectangle(const core::rect<s32>& destination, const core::rect<s32>& source,
                                       const SColor* colors, const core::rect<s32>*) {
    // Reports success although nothing is kept, so callers behave the same with logging off.
    if (!m_logCalls)
        return true;
    S2DRectangle rectangle{destination, source, {}, colors != 0};
    // With null colours the loop does not run, and the last member of the record tells that case
    // from four given colours.
    for (int i = 0; colors && i < 4; ++i)
        rectangle.colors[i] = colors[i];
    m_2DRectangles.push_back(rectangle);
    char line[96];
    // Only the first corner's alpha is logged, or 255 without colours, as in "rect 0 0 10 20 255".
    // Four numbers of 11 characters still fit the buffer.
    std::snprintf(line, sizeof(line), "rect %d %d %d %d %u", destination.UpperLeftCorner.X,
                  destination.UpperLeftCorner.Y, destination.LowerRightCorner.X, destination.LowerRightCorner.Y,
                  colors ? colors[0].getAlpha() : 255u);
    logCall(line);
    return true;
}

void CRecordingDriver::draw3DLine(const core::vector3df& start, const core::vector3df& end, SColor color) {
    if (m_logCalls)
        m_3DLines.push_back(S3DLine{start, end, color});
    logCall("line3d");
    CNullDriver::draw3DLine(start, end, color);
}

void CRecordingDriver::setTransform(E_TRANSFORMATION_STATE state, const core::matrix4& matrix) {
    // Only the record depends on logging; the base class gets the matrix either way.
    if (m_logCalls) {
        m_transforms.push_back(STransform{state, matrix});
        logCall("transform " + std::to_string((int)state));
    }
    CNullDriver::setTransform(state, matrix);
}

void CRecordingDriver::setDepthTestEnable(bool enable) {
    m_depthTest = enable;
    logCall(enable ? "depthTest 1" : "depthTest 0");
}

void CRecordingDriver::setDepthMask(bool enable) {
    m_depthMask = enable;
    logCall(enable ? "depthMask 1" : "depthMask 0");
}

// Logged before the call is passed on, so anything logged from inside the base call comes after
// it.
void CRecordingDriver::pushRenderTarget(const boost::intrusive_ptr<IRenderTarget>& target) {
    logCall("pushTarget");
    CNullDriver::pushRenderTarget(target);
}

boost::intrusive_ptr<IRenderTarget> CRecordingDriver::popRenderTarget() {
    logCall("popTarget");
    return CNullDriver::popRenderTarget();
}

// Leaves m_logCalls, the depth flags, m_drawCalls and m_primitivesDrawn as they are. Draw numbers
// in the log start again at 0, since they come from the size of m_draws.
void CRecordingDriver::clearRecords() {
    m_calls.clear();
    m_2DRectangles.clear();
    m_transforms.clear();
    m_3DLines.clear();
    m_commitTextures.clear();
    m_draws.clear();
    m_commits.clear();
    m_rendererCommits = 0;
    m_flushes = 0;
    m_viewports.clear();
    m_clears.clear();
}

} // namespace video
} // namespace quarn
