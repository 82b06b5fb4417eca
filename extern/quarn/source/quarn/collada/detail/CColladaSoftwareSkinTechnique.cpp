#include "detail/CColladaSoftwareSkinTechnique.h"

#include "quarn/video/driver/IVideoDriver.h"

#include <cstring>

namespace quarn {
namespace collada {
namespace detail {

namespace {

void detach(video::CVertexStreams& streams, u32 attribute) {
    if (video::SVertexStream* stream = streams.getStream(attribute)) {
        if (stream != streams.end()) {
            stream->set(0, 0, video::EVAVT_FLOAT, 3, 0);
            streams.updateStates(false);
        }
    }
}

bool hasStream(const video::CVertexStreams& streams, u32 attribute) {
    const video::SVertexStream* stream = streams.getStream(attribute);
    return stream != streams.end() && stream->getBuffer();
}

// Positions and normals are read as three floats.
bool isFloat3(const video::SVertexStream& stream) {
    return stream.getValueType() == video::EVAVT_FLOAT && stream.getComponentCount() >= 3;
}

} // namespace

bool CColladaSoftwareSkinTechnique::init(SSkinBuffer& buffer, const scene::CMeshBuffer& source,
                                         video::IVideoDriver* driver, bool perDraw) {
    scene::CMeshBuffer& proxy = initProxyBuffer(source, buffer, driver);
    video::CVertexStreams& streams = *proxy.getVertexStreams();
    // The driver points these at the memory it lends.
    detach(streams, video::EVA_POSITION);
    detach(streams, video::EVA_NORMAL);
    if (perDraw || !driver)
        return false;
    const video::CPrimitiveStream& primitives = proxy.getPrimitiveStream();
    driver->getProcessBuffer(video::EPBT_BINDING, primitives.getVertexStart(), primitives.getVertexEnd(),
                             getProcessMask(buffer), streams, &buffer.binding, true);
    return true;
}

u32 CColladaSoftwareSkinTechnique::onPrepareBufferForRendering(u32 step, video::IVideoDriver* driver,
                                                               SSkinBuffer& buffer, const scene::CMeshBuffer& source) {
    if (!driver || !buffer.proxy)
        return video::EDAR_EMPTY_REQUEST;
    scene::CMeshBuffer& proxy = *buffer.proxy;
    const video::CPrimitiveStream& primitives = proxy.getPrimitiveStream();
    const u32 result = driver->getProcessBuffer(step == 0 ? video::EPBT_BINDING : video::EPBT_SCRATCH,
                                                primitives.getVertexStart(), primitives.getVertexEnd(),
                                                getProcessMask(buffer), *proxy.getVertexStreams(), &buffer.binding, false);
    if (result & video::EDAR_ALLOCATED)
        skin(buffer, source);
    return result;
}

void CColladaSoftwareSkinTechnique::skin(SSkinBuffer& buffer, const scene::CMeshBuffer& source) {
    prepareCache();
    if (!buffer.proxy || !m_cache.jointsComplete || m_cache.skinMatrices.empty())
        return;
    const video::CVertexStreams& in = *source.getVertexStreams();
    video::CVertexStreams& out = *buffer.proxy->getVertexStreams();
    const video::SVertexStream* position = in.getStream(video::EVA_POSITION);
    const video::SVertexStream* outPosition = out.getStream(video::EVA_POSITION);
    if (position == in.end() || outPosition == out.end() || !isFloat3(*position) || !outPosition->getBuffer())
        return;
    const bool normals = hasStream(in, video::EVA_NORMAL) && hasStream(out, video::EVA_NORMAL) &&
                         isFloat3(*in.getStream(video::EVA_NORMAL));
    const video::SVertexStream& influences = *(out.begin() + buffer.skinIndexStream);

    typedef video::SVertexStream::SMapBuffer<const u8> Reader;
    typedef video::SVertexStream::SMapBuffer<u8> Writer;
    const Reader positions(*position, video::EBRMA_CHEAPEST);
    const Reader records(influences, video::EBRMA_CHEAPEST);
    const Writer outPositions(*outPosition, video::EBMA_WRITE);
    if (!positions || !records || !outPositions)
        return;
    const u32 first = source.getPrimitiveStream().getVertexStart();
    const u32 last = source.getPrimitiveStream().getVertexEnd();
    if (!normals) {
        skinVertices(&m_cache.skinMatrices[0], m_skin.influencesPerVertex(), records.get(0), influences.getStride(),
                     positions.get(0), position->getStride(), 0, 0, outPositions.get(0), outPosition->getStride(), 0,
                     0, first, last);
        return;
    }
    const video::SVertexStream& normal = *in.getStream(video::EVA_NORMAL);
    const video::SVertexStream& outNormal = *out.getStream(video::EVA_NORMAL);
    const Reader normalsIn(normal, video::EBRMA_CHEAPEST);
    const Writer normalsOut(outNormal, video::EBMA_WRITE);
    if (!normalsIn || !normalsOut)
        return;
    skinVertices(&m_cache.skinMatrices[0], m_skin.influencesPerVertex(), records.get(0), influences.getStride(),
                 positions.get(0), position->getStride(), normalsIn.get(0), normal.getStride(), outPositions.get(0),
                 outPosition->getStride(), normalsOut.get(0), outNormal.getStride(), first, last);
}

void CColladaSoftwareSkinTechnique::skinVertices(const core::matrix4* matrices, u32 influencesPerVertex,
                                                 const u8* influences, u32 influenceStride, const u8* positions,
                                                 u32 positionStride, const u8* normals, u32 normalStride,
                                                 u8* outPositions, u32 outPositionStride, u8* outNormals,
                                                 u32 outNormalStride, u32 first, u32 last) {
    for (u32 v = first; v < last; ++v) {
        const u8* record = influences + static_cast<std::size_t>(v) * influenceStride;
        f32 p[3], n[3] = {0, 0, 0};
        std::memcpy(p, positions + static_cast<std::size_t>(v) * positionStride, sizeof(p));
        if (normals)
            std::memcpy(n, normals + static_cast<std::size_t>(v) * normalStride, sizeof(n));
        f32 weights[4];
        std::memcpy(weights, record + 4, 4 * influencesPerVertex);
        f32 op[3] = {0, 0, 0}, on[3] = {0, 0, 0};
        // A vertex uses its influences up to the first zero weight; one whose
        // first weight is zero collapses to the origin.
        for (u32 j = 0; j < influencesPerVertex && weights[j] != 0.0f; ++j) {
            const f32* m = matrices[record[j]].pointer();
            const f32 w = weights[j];
            for (u32 r = 0; r < 3; ++r) {
                op[r] += w * (m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r]);
                on[r] += w * (m[r] * n[0] + m[4 + r] * n[1] + m[8 + r] * n[2]);
            }
        }
        std::memcpy(outPositions + static_cast<std::size_t>(v) * outPositionStride, op, sizeof(op));
        if (outNormals)
            std::memcpy(outNormals + static_cast<std::size_t>(v) * outNormalStride, on, sizeof(on));
    }
}

} // namespace detail
} // namespace collada
} // namespace quarn
