// Software skinning of vertices with four weights each (position and
// normal, 16 joints), on each fast path the processor runs (SSE2, AVX),
// beside the memory-bandwidth bound of the same bytes:
// every input byte read once (positions and normals copied to the output,
// the influence records summed) and every output byte written once. Both
// report the same bytes per vertex, so their rates compare directly; a
// million vertices (68 MB) keep the arrays well past the caches.
#include "quarn/collada/SSkinVerticesJob.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

using namespace quarn;

namespace {

const u32 VertexCount = 1000000;
const u32 JointCount = 16;
const u32 InfluenceStride = 4 + 4 * 4;
const u32 BytesPerVertex = 12 + 12 + InfluenceStride + 12 + 12;

struct SSkinData {
    std::vector<core::matrix4> matrices;
    std::vector<u8> positions, normals, influences, outPositions, outNormals;

    SSkinData()
        : matrices(JointCount), positions(12 * VertexCount), normals(12 * VertexCount),
          influences(InfluenceStride * VertexCount), outPositions(12 * VertexCount), outNormals(12 * VertexCount) {
        std::mt19937 random(7);
        std::uniform_real_distribution<f32> unit(-1.0f, 1.0f);
        for (core::matrix4& m : matrices) {
            for (u32 k = 0; k < 15; ++k)
                m[k] = unit(random);
            m[3] = m[7] = m[11] = 0.0f;
            m[15] = 1.0f;
            m.setDefinitelyIdentityMatrix(false);
        }
        for (u32 v = 0; v < VertexCount; ++v) {
            f32 p[3] = {unit(random), unit(random), unit(random)};
            std::memcpy(&positions[12 * v], p, 12);
            std::memcpy(&normals[12 * v], p, 12);
            u8* record = &influences[InfluenceStride * v];
            const f32 weights[4] = {0.4f, 0.3f, 0.2f, 0.1f};
            for (u32 k = 0; k < 4; ++k)
                record[k] = static_cast<u8>(random() % JointCount);
            std::memcpy(record + 4, weights, 16);
        }
    }
};

SSkinData& data() {
    static SSkinData d;
    return d;
}

// One run per fast path (the argument); the widest the processor has is
// the one the engine uses.
void BM_SoftwareSkinning(benchmark::State& state) {
    const collada::E_SKIN_VERTICES_PATH path = static_cast<collada::E_SKIN_VERTICES_PATH>(state.range(0));
    if (!collada::canSkinVerticesWith(path)) {
        state.SkipWithError("this processor does not run the path");
        return;
    }
    state.SetLabel(path == collada::ESVP_AVX ? "AVX" : "SSE2");
    SSkinData& d = data();
    collada::SSkinVerticesJob job;
    job.matrices = d.matrices.data();
    job.matrixCount = JointCount;
    job.influencesPerVertex = 4;
    job.influences = d.influences.data();
    job.influenceStride = InfluenceStride;
    job.positions = d.positions.data();
    job.normals = d.normals.data();
    job.outPositions = d.outPositions.data();
    job.outNormals = d.outNormals.data();
    job.last = VertexCount;
    for (auto _ : state) {
        collada::skinVerticesWith(path, job);
        benchmark::DoNotOptimize(d.outPositions.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * BytesPerVertex * VertexCount);
}
BENCHMARK(BM_SoftwareSkinning)->Arg(collada::ESVP_SSE2)->Arg(collada::ESVP_AVX)->Unit(benchmark::kMicrosecond);

// The bound: the input read and the output written once each.
void BM_CopyOfTheSameBytes(benchmark::State& state) {
    SSkinData& d = data();
    for (auto _ : state) {
        std::memcpy(d.outPositions.data(), d.positions.data(), d.positions.size());
        std::memcpy(d.outNormals.data(), d.normals.data(), d.normals.size());
        u64 sum = 0;
        const u8* records = d.influences.data();
        for (std::size_t i = 0; i + 8 <= d.influences.size(); i += 8) {
            u64 word;
            std::memcpy(&word, records + i, 8);
            sum += word;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * BytesPerVertex * VertexCount);
}
BENCHMARK(BM_CopyOfTheSameBytes)->Unit(benchmark::kMicrosecond);

} // namespace
