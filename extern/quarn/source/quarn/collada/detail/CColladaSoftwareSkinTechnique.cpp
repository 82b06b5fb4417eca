#include "detail/CColladaSoftwareSkinTechnique.h"

#include "quarn/collada/SSkinVerticesJob.h"

#include "quarn/video/driver/IVideoDriver.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The AVX blend is built where the compiler can target AVX per function;
// it runs only after the processor says it has AVX.
#if defined(__SSE2__) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define QUARN_SKIN_AVX 1
#include <immintrin.h>
#else
#define QUARN_SKIN_AVX 0
#endif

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
    job.matrixCount = static_cast<u32>(m_cache.skinMatrices.size());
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

// Four floats in one register where the compiler has vectors; the plain
// blend is written once over this type.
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

// The weighted sum of N terms, paired as (t0 + t1) + (t2 + t3): two
// additions deep for four joints instead of three.
template <u32 N>
inline F4 sumOf(const F4 (&t)[N]) {
    F4 sum = t[0];
    if (N > 1)
        sum = sum + t[1 % N];
    if (N > 3)
        sum = sum + (t[2 % N] + t[3 % N]);
    else if (N > 2)
        sum = sum + t[2 % N];
    return sum;
}

// Per vertex the joints' matrices are blended first (the weighted sum of
// their columns), then the blend is applied once to the position and the
// normal: the same sum as applying each matrix and weighting the results,
// in fewer operations. Influences from the first zero weight on get weight
// 0, and a joint index at or past the matrix count reads joint 0, so the
// index bytes of unused influences (which the load does not check) never
// address past the matrices. The loop is made once per influence count, so
// that the record's weights are read with a fixed size.
template <u32 N>
void skinVerticesPlainOf(const SSkinVerticesJob& job) {
    for (u32 v = job.first; v < job.last; ++v) {
        const u8* record = job.influences + static_cast<std::size_t>(v) * job.influenceStride;
        f32 weights[N];
        std::memcpy(weights, record + 4, sizeof(weights));
        F4 columns[4][N];
        bool used = true;
        for (u32 j = 0; j < N; ++j) {
            used = used && weights[j] != 0.0f;
            const f32* m = job.matrices[record[j] < job.matrixCount ? record[j] : 0].pointer();
            const F4 wv = splat(used ? weights[j] : 0.0f);
            for (u32 k = 0; k < 4; ++k)
                columns[k][j] = wv * load4(m + 4 * k);
        }
        const F4 c0 = sumOf(columns[0]), c1 = sumOf(columns[1]), c2 = sumOf(columns[2]), c3 = sumOf(columns[3]);
        f32 p[3];
        std::memcpy(p, job.positions + static_cast<std::size_t>(v) * job.positionStride, sizeof(p));
        store3(job.outPositions + static_cast<std::size_t>(v) * job.outPositionStride,
               (c0 * splat(p[0]) + c1 * splat(p[1])) + (c2 * splat(p[2]) + c3));
        if (!job.outNormals)
            continue;
        f32 normal[3] = {0, 0, 0};
        if (job.normals)
            std::memcpy(normal, job.normals + static_cast<std::size_t>(v) * job.normalStride, sizeof(normal));
        store3(job.outNormals + static_cast<std::size_t>(v) * job.outNormalStride,
               (c0 * splat(normal[0]) + c1 * splat(normal[1])) + c2 * splat(normal[2]));
    }
}

#if defined(__SSE2__)

// The same blend in SSE2 registers, without a branch per vertex. The zero
// weights of a record become a four-bit mask, which selects the lane mask
// that clears the weights from the first zero on. The matrices are first
// copied into an aligned palette of 64-byte rows with an entry for every
// byte value, those past the matrix count holding joint 0: a joint byte
// then addresses its matrix with one shift, unchecked. The sums are formed
// in the plain loop's order, so both give the same floats.

// The lanes of the weights before the first zero one, for each mask of
// the non-zero weights.
struct SWeightLanes {
    u32 lanes[4];
};

constexpr SWeightLanes weightLanesOf(u32 nonZero) {
    SWeightLanes mask = {};
    for (u32 k = 0; k < 4 && (nonZero >> k & 1u); ++k)
        mask.lanes[k] = ~0u;
    return mask;
}

alignas(16) constexpr SWeightLanes WeightLanes[16] = {
    weightLanesOf(0),  weightLanesOf(1),  weightLanesOf(2),  weightLanesOf(3),  weightLanesOf(4),  weightLanesOf(5),
    weightLanesOf(6),  weightLanesOf(7),  weightLanesOf(8),  weightLanesOf(9),  weightLanesOf(10), weightLanesOf(11),
    weightLanesOf(12), weightLanesOf(13), weightLanesOf(14), weightLanesOf(15)};

// One entry for every value of a joint byte.
const u32 PaletteSize = 256;

struct alignas(64) SPaletteEntry {
    f32 columns[16];
};
static_assert(sizeof(SPaletteEntry) == 64, "a joint index shifted by 6 addresses its palette entry");

template <u32 J>
inline __m128 lane(__m128 v) {
    return _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(v), _MM_SHUFFLE(J, J, J, J)));
}

// Loads and stores of packed floats at any byte address, kept in registers
// (a copy through a local array would cost a stalled reload).
inline __m128 load1(const u8* at) {
    s32 bits;
    std::memcpy(&bits, at, sizeof(bits));
    return _mm_castsi128_ps(_mm_cvtsi32_si128(bits));
}

inline __m128 load2(const u8* at) { return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at))); }

// The record's N weights in the low lanes, zeros above.
template <u32 N>
inline __m128 loadWeights(const u8* at) {
    switch (N) {
    case 1:
        return load1(at);
    case 2:
        return load2(at);
    case 3:
        return _mm_movelh_ps(load2(at), load1(at + 8));
    default:
        return _mm_loadu_ps(reinterpret_cast<const f32*>(at));
    }
}

inline __m128 splatAt(const u8* at) {
    f32 v;
    std::memcpy(&v, at, sizeof(v));
    return _mm_set1_ps(v);
}

inline void storeXyz(u8* at, __m128 v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(at), _mm_castps_si128(v));
    const s32 z = _mm_cvtsi128_si32(_mm_castps_si128(_mm_movehl_ps(v, v)));
    std::memcpy(at + 8, &z, sizeof(z));
}

// The four columns of a matrix, each in a register of its own: named
// fields rather than an array, since the compiler keeps an array of
// registers in memory and walks it in a loop.
struct SColumns {
    __m128 c0, c1, c2, c3;
};

// The columns of joint J's matrix, weighted.
template <u32 J>
inline SColumns weighted(const u8* palette, const u8* record, __m128 weights) {
    const __m128* m = reinterpret_cast<const __m128*>(palette + (static_cast<std::size_t>(record[J]) << 6));
    const __m128 w = lane<J>(weights);
    return SColumns{_mm_mul_ps(w, m[0]), _mm_mul_ps(w, m[1]), _mm_mul_ps(w, m[2]), _mm_mul_ps(w, m[3])};
}

inline SColumns sum(const SColumns& a, const SColumns& b) {
    return SColumns{_mm_add_ps(a.c0, b.c0), _mm_add_ps(a.c1, b.c1), _mm_add_ps(a.c2, b.c2), _mm_add_ps(a.c3, b.c3)};
}

// The record's weights, those from the first zero one on cleared.
template <u32 N>
inline __m128 usedWeights(const u8* record) {
    const __m128 weights = loadWeights<N>(record + 4);
    const SWeightLanes& used = WeightLanes[_mm_movemask_ps(_mm_cmpneq_ps(weights, _mm_setzero_ps()))];
    return _mm_and_ps(weights, _mm_load_ps(reinterpret_cast<const f32*>(used.lanes)));
}

// The blended columns of one record, summed as the plain loop sums them.
template <u32 N>
inline SColumns blendOf(const u8* palette, const u8* record) {
    const __m128 weights = usedWeights<N>(record);
    SColumns c = weighted<0>(palette, record, weights);
    if (N > 3)
        return sum(sum(c, weighted<1>(palette, record, weights)),
                   sum(weighted<2>(palette, record, weights), weighted<3>(palette, record, weights)));
    if (N > 1)
        c = sum(c, weighted<1>(palette, record, weights));
    if (N > 2)
        c = sum(c, weighted<2>(palette, record, weights));
    return c;
}

// The job's streams, stepped a vertex at a time. A job that writes
// normals but reads none transforms a zero normal, as the plain loop does;
// stride 0 keeps the loops free of the test. The strides are copied, since
// the stores through the output pointers could alias the job and would
// make every field be read again per vertex.
template <bool Normals>
struct SVertexCursor {
    const u8* record;
    const u8* position;
    u8* outPosition;
    const u8* normal;
    u8* outNormal;
    std::size_t recordStride, positionStride, outPositionStride, normalStride, outNormalStride;

    explicit SVertexCursor(const SSkinVerticesJob& job)
        : recordStride(job.influenceStride), positionStride(job.positionStride),
          outPositionStride(job.outPositionStride), normalStride(job.normals ? job.normalStride : 0),
          outNormalStride(job.outNormalStride) {
        static const u8 NoNormal[12] = {};
        const std::size_t first = job.first;
        record = job.influences + first * recordStride;
        position = job.positions + first * positionStride;
        outPosition = job.outPositions + first * outPositionStride;
        normal = (job.normals ? job.normals : NoNormal) + first * normalStride;
        outNormal = Normals ? job.outNormals + first * outNormalStride : 0;
    }

    void next() {
        record += recordStride;
        position += positionStride;
        outPosition += outPositionStride;
        if (Normals) {
            normal += normalStride;
            outNormal += outNormalStride;
        }
    }
};

struct SSse2Blend {
    template <u32 N, bool Normals>
    static void run(const SSkinVerticesJob& job, const u8* palette) {
        SVertexCursor<Normals> at(job);
        for (u32 count = job.last - job.first; count; --count, at.next()) {
            const SColumns c = blendOf<N>(palette, at.record);
            const __m128 px = _mm_mul_ps(c.c0, splatAt(at.position));
            const __m128 py = _mm_mul_ps(c.c1, splatAt(at.position + 4));
            const __m128 pz = _mm_mul_ps(c.c2, splatAt(at.position + 8));
            storeXyz(at.outPosition, _mm_add_ps(_mm_add_ps(px, py), _mm_add_ps(pz, c.c3)));
            if (Normals) {
                const __m128 nx = _mm_mul_ps(c.c0, splatAt(at.normal));
                const __m128 ny = _mm_mul_ps(c.c1, splatAt(at.normal + 4));
                const __m128 nz = _mm_mul_ps(c.c2, splatAt(at.normal + 8));
                storeXyz(at.outNormal, _mm_add_ps(_mm_add_ps(nx, ny), nz));
            }
        }
    }
};

#if QUARN_SKIN_AVX

// The blend with AVX where the processor has it: a matrix is two registers,
// (c0 | c1) and (c2 | c3), so a joint costs two products and the sums of
// the blend half as many additions as in SSE2. A position is weighted as
// (x | y) and (z | 1) against them, and the four halves summed in the
// plain loop's pairs; c3 times one is c3 exactly. No fused multiply-add:
// every lane sees the SSE2 blend's products and sums.
struct SColumnPairs {
    __m256 c01, c23;
};

template <u32 J>
__attribute__((target("avx"))) inline SColumnPairs weightedPairs(const u8* palette, const u8* record,
                                                                  __m256 weights) {
    const __m256* m = reinterpret_cast<const __m256*>(palette + (static_cast<std::size_t>(record[J]) << 6));
    const __m256 w = _mm256_permute_ps(weights, _MM_SHUFFLE(J, J, J, J));
    return SColumnPairs{_mm256_mul_ps(w, m[0]), _mm256_mul_ps(w, m[1])};
}

__attribute__((target("avx"))) inline SColumnPairs sum(const SColumnPairs& a, const SColumnPairs& b) {
    return SColumnPairs{_mm256_add_ps(a.c01, b.c01), _mm256_add_ps(a.c23, b.c23)};
}

template <u32 N>
__attribute__((target("avx"))) inline SColumnPairs blendPairsOf(const u8* palette, const u8* record) {
    const __m128 weights = usedWeights<N>(record);
    const __m256 both = _mm256_insertf128_ps(_mm256_castps128_ps256(weights), weights, 1);
    SColumnPairs c = weightedPairs<0>(palette, record, both);
    if (N > 3)
        return sum(sum(c, weightedPairs<1>(palette, record, both)),
                   sum(weightedPairs<2>(palette, record, both), weightedPairs<3>(palette, record, both)));
    if (N > 1)
        c = sum(c, weightedPairs<1>(palette, record, both));
    if (N > 2)
        c = sum(c, weightedPairs<2>(palette, record, both));
    return c;
}

// (a | b), each splat over its half.
__attribute__((target("avx"))) inline __m256 splatPair(const u8* a, const u8* b) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(splatAt(a)), splatAt(b), 1);
}

struct SAvxBlend {
    template <u32 N, bool Normals>
    __attribute__((target("avx"))) static void run(const SSkinVerticesJob& job, const u8* palette) {
        const __m128 one = _mm_set1_ps(1.0f);
        SVertexCursor<Normals> at(job);
        for (u32 count = job.last - job.first; count; --count, at.next()) {
            const SColumnPairs c = blendPairsOf<N>(palette, at.record);
            const __m256 pxy = _mm256_mul_ps(c.c01, splatPair(at.position, at.position + 4));
            const __m256 pz1 = _mm256_mul_ps(
                c.c23, _mm256_insertf128_ps(_mm256_castps128_ps256(splatAt(at.position + 8)), one, 1));
            // (x c0 + y c1 | z c2 + c3), then the two halves.
            const __m256 pairs =
                _mm256_add_ps(_mm256_permute2f128_ps(pxy, pz1, 0x20), _mm256_permute2f128_ps(pxy, pz1, 0x31));
            storeXyz(at.outPosition,
                     _mm_add_ps(_mm256_castps256_ps128(pairs), _mm256_extractf128_ps(pairs, 1)));
            if (Normals) {
                const __m256 nxy = _mm256_mul_ps(c.c01, splatPair(at.normal, at.normal + 4));
                const __m128 nz = _mm_mul_ps(_mm256_castps256_ps128(c.c23), splatAt(at.normal + 8));
                storeXyz(at.outNormal,
                         _mm_add_ps(_mm_add_ps(_mm256_castps256_ps128(nxy), _mm256_extractf128_ps(nxy, 1)), nz));
            }
        }
    }
};

bool processorHasAvx() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return has;
}

#endif

// The blend over a palette copied from the job's matrices, on the stack of
// the call (16 KB).
template <class Blend>
struct SPaletteLoop {
    template <u32 N>
    static void run(const SSkinVerticesJob& job) {
        SPaletteEntry palette[PaletteSize];
        const u32 joints = job.matrixCount < PaletteSize ? job.matrixCount : PaletteSize;
        for (u32 i = 0; i < joints; ++i)
            std::memcpy(palette[i].columns, job.matrices[i].pointer(), sizeof(palette[i].columns));
        for (u32 i = joints; i < PaletteSize; ++i)
            palette[i] = palette[0];
        if (job.outNormals)
            Blend::template run<N, true>(job, reinterpret_cast<const u8*>(palette));
        else
            Blend::template run<N, false>(job, reinterpret_cast<const u8*>(palette));
    }
};

#endif

// The vertices with no weights at all collapse to the origin.
void collapseVertices(const SSkinVerticesJob& job) {
    for (u32 v = job.first; v < job.last; ++v) {
        store3(job.outPositions + static_cast<std::size_t>(v) * job.outPositionStride, splat(0));
        if (job.outNormals)
            store3(job.outNormals + static_cast<std::size_t>(v) * job.outNormalStride, splat(0));
    }
}

// The loop made for the job's influence count (Loop::run<N>).
template <class Loop>
void runFor(const SSkinVerticesJob& job) {
    if (job.last <= job.first)
        return;
    if (!job.matrixCount)
        return collapseVertices(job);
    switch (job.influencesPerVertex) {
    case 0:
        return collapseVertices(job);
    case 1:
        return Loop::template run<1>(job);
    case 2:
        return Loop::template run<2>(job);
    case 3:
        return Loop::template run<3>(job);
    default:
        return Loop::template run<4>(job);
    }
}

struct SPlainLoop {
    template <u32 N>
    static void run(const SSkinVerticesJob& job) {
        skinVerticesPlainOf<N>(job);
    }
};

} // namespace

bool canSkinVerticesWith(E_SKIN_VERTICES_PATH path) {
    switch (path) {
    case ESVP_PLAIN:
        return true;
#if defined(__SSE2__)
    case ESVP_SSE2:
        return true;
#endif
#if QUARN_SKIN_AVX
    case ESVP_AVX:
        return processorHasAvx();
#endif
    default:
        return false;
    }
}

void skinVerticesWith(E_SKIN_VERTICES_PATH path, const SSkinVerticesJob& job) {
    while (path > ESVP_PLAIN && !canSkinVerticesWith(path))
        path = static_cast<E_SKIN_VERTICES_PATH>(path - 1);
    switch (path) {
#if defined(__SSE2__)
    case ESVP_SSE2:
        return runFor<SPaletteLoop<SSse2Blend>>(job);
#endif
#if QUARN_SKIN_AVX
    case ESVP_AVX:
        return runFor<SPaletteLoop<SAvxBlend>>(job);
#endif
    default:
        return runFor<SPlainLoop>(job);
    }
}

void skinVertices(const SSkinVerticesJob& job) { skinVerticesWith(ESVP_AVX, job); }

} // namespace collada
} // namespace quarn
