#include "detail/CColladaSoftwareSkinTechnique.h"

#include "quarn/collada/SSkinVerticesJob.h"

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
    SSkinVerticesJob job;
    job.matrices = &m_cache.skinMatrices[0];
    job.influencesPerVertex = m_skin.influencesPerVertex();
    // Pointers at vertex first: a lent buffer holds only the range.
    job.influences = records.get(first);
    job.influenceStride = influences.getStride();
    job.positions = positions.get(first);
    job.positionStride = position->getStride();
    job.outPositions = outPositions.get(first);
    job.outPositionStride = outPosition->getStride();
    job.first = 0;
    job.last = last > first ? last - first : 0;
    if (!normals) {
        skinVertices(job);
        return;
    }
    const video::SVertexStream& normal = *in.getStream(video::EVA_NORMAL);
    const video::SVertexStream& outNormal = *out.getStream(video::EVA_NORMAL);
    const Reader normalsIn(normal, video::EBRMA_CHEAPEST);
    const Writer normalsOut(outNormal, video::EBMA_WRITE);
    if (!normalsIn || !normalsOut)
        return;
    job.normals = normalsIn.get(first);
    job.normalStride = normal.getStride();
    job.outNormals = normalsOut.get(first);
    job.outNormalStride = outNormal.getStride();
    skinVertices(job);
}

} // namespace detail

namespace {

// Four floats in one register where the compiler has vectors; the blend is
// written once over this type.
#if defined(__GNUC__)
typedef f32 F4 __attribute__((vector_size(16)));
inline F4 splat(f32 v) { return F4{v, v, v, v}; }
#else
struct F4 {
    f32 v[4];
    f32& operator[](int i) { return v[i]; }
    f32 operator[](int i) const { return v[i]; }
    F4 operator*(const F4& o) const { return F4{{v[0] * o.v[0], v[1] * o.v[1], v[2] * o.v[2], v[3] * o.v[3]}}; }
    F4 operator+(const F4& o) const { return F4{{v[0] + o.v[0], v[1] + o.v[1], v[2] + o.v[2], v[3] + o.v[3]}}; }
    F4& operator+=(const F4& o) { return *this = *this + o; }
};
inline F4 splat(f32 v) { return F4{{v, v, v, v}}; }
#endif

inline F4 load4(const f32* p) {
    F4 r;
    std::memcpy(&r, p, sizeof(r));
    return r;
}

inline void store3(u8* at, const F4& v) {
    const f32 xyz[3] = {v[0], v[1], v[2]};
    std::memcpy(at, xyz, sizeof(xyz));
}

// Per vertex the joints' matrices are blended first (the weighted sum of
// their columns), then the blend is applied once to the position and the
// normal: the same sum as applying each matrix and weighting the results,
// in fewer operations. Influences from the first zero weight on get weight
// 0 and joint 0, so their index bytes (which the load does not check) are
// never used to address a matrix. The loop is made once per influence
// count, so that the record's weights are read with a fixed size.
template <u32 N>
void skinVerticesOf(const SSkinVerticesJob& job) {
    for (u32 v = job.first; v < job.last; ++v) {
        const u8* record = job.influences + static_cast<std::size_t>(v) * job.influenceStride;
        f32 weights[N];
        std::memcpy(weights, record + 4, sizeof(weights));
        F4 c0 = splat(0), c1 = splat(0), c2 = splat(0), c3 = splat(0);
        bool used = true;
        for (u32 j = 0; j < N; ++j) {
            used = used && weights[j] != 0.0f;
            const f32* m = job.matrices[used ? record[j] : 0].pointer();
            const F4 wv = splat(used ? weights[j] : 0.0f);
            c0 += wv * load4(m);
            c1 += wv * load4(m + 4);
            c2 += wv * load4(m + 8);
            c3 += wv * load4(m + 12);
        }
        f32 p[3];
        std::memcpy(p, job.positions + static_cast<std::size_t>(v) * job.positionStride, sizeof(p));
        store3(job.outPositions + static_cast<std::size_t>(v) * job.outPositionStride,
               c0 * splat(p[0]) + c1 * splat(p[1]) + c2 * splat(p[2]) + c3);
        if (!job.outNormals)
            continue;
        f32 normal[3] = {0, 0, 0};
        if (job.normals)
            std::memcpy(normal, job.normals + static_cast<std::size_t>(v) * job.normalStride, sizeof(normal));
        store3(job.outNormals + static_cast<std::size_t>(v) * job.outNormalStride,
               c0 * splat(normal[0]) + c1 * splat(normal[1]) + c2 * splat(normal[2]));
    }
}

} // namespace

void skinVertices(const SSkinVerticesJob& job) {
    switch (job.influencesPerVertex) {
    case 0:
        // No weights: every vertex collapses to the origin.
        for (u32 v = job.first; v < job.last; ++v) {
            store3(job.outPositions + static_cast<std::size_t>(v) * job.outPositionStride, splat(0));
            if (job.outNormals)
                store3(job.outNormals + static_cast<std::size_t>(v) * job.outNormalStride, splat(0));
        }
        return;
    case 1:
        return skinVerticesOf<1>(job);
    case 2:
        return skinVerticesOf<2>(job);
    case 3:
        return skinVerticesOf<3>(job);
    default:
        return skinVerticesOf<4>(job);
    }
}

} // namespace collada
} // namespace quarn
