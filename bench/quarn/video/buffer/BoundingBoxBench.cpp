// The box of a million positions, float3 and quantised short3, beside a
// plain min/max loop over the same data.
#include "quarn/video/buffer/computeBoundingBox.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using namespace quarn;

namespace {

// Compares the library's box routine with a scalar loop on identical input, once per vertex
// format. The data sets are built on first use and kept, and each benchmark fetches its set before
// its timed loop, so generation is not measured. The short variants find the box in raw integers
// and scale only its two corners.
const u32 Count = 1000000;

// Fixed-seed values so that every run measures the same data.
u32 nextRandom(u32& state) {
    // The product wraps modulo 2^32 by design. The low bits of such a generator repeat after short
    // periods, so the shift discards eight of them and leaves a 24-bit result.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

const std::vector<f32>& floatPositions() {
    static std::vector<f32> data = [] {
        std::vector<f32> values(Count * 3);
        u32 state = 12345;
        // The remainder runs from 0 to 19999, which gives coordinates from -100 to about 99.99 in
        // steps of 0.01.
        for (f32& v : values)
            v = static_cast<f32>(nextRandom(state) % 20000) * 0.01f - 100.0f;
        return values;
    }();
    return data;
}

const std::vector<s16>& shortPositions() {
    static std::vector<s16> data = [] {
        std::vector<s16> values(Count * 3);
        u32 state = 6789;
        // Covers the full signed range: 0 becomes -32768 and 65535 becomes 32767.
        for (s16& v : values)
            v = static_cast<s16>(static_cast<s32>(nextRandom(state) % 65536) - 32768);
        return values;
    }();
    return data;
}

const core::vector3df Scale(0.01f, 0.02f, 0.03f);
const core::vector3df Offset(1, 2, 3);

void BM_BoundingBoxFloat3(benchmark::State& state) {
    const std::vector<f32>& data = floatPositions();
    for (auto _ : state) {
        core::aabbox3df box;
        // Three floats per position, tightly packed, hence the stride of 12 bytes.
        core::computeBoundingBox(data.data(), video::EVAVT_FLOAT, 3, 12, Count, box);
        benchmark::DoNotOptimize(box);
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

void BM_HandLoopFloat3(benchmark::State& state) {
    const std::vector<f32>& data = floatPositions();
    for (auto _ : state) {
        // Both corners start from the first position, so the loop begins at 1 and Count must not
        // be zero.
        f32 lo[3] = {data[0], data[1], data[2]};
        f32 hi[3] = {data[0], data[1], data[2]};
        for (u32 i = 1; i < Count; ++i)
            for (u32 c = 0; c < 3; ++c) {
                const f32 v = data[i * 3 + c];
                if (v < lo[c])
                    lo[c] = v;
                if (v > hi[c])
                    hi[c] = v;
            }
        core::aabbox3df box(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
        benchmark::DoNotOptimize(box);
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

void BM_BoundingBoxQuantisedShort3(benchmark::State& state) {
    const std::vector<s16>& data = shortPositions();
    for (auto _ : state) {
        core::aabbox3df box;
        core::computeBoundingBox(data.data(), video::EVAVT_SHORT, 3, 6, Count, box);
        // Scaling afterwards is valid because every Scale component is positive, so the smallest
        // raw value stays the smallest. A raw X of -32768 becomes -326.68 and 32767 becomes
        // 328.67. A negative component would swap the edges.
        box.MinEdge = box.MinEdge * Scale + Offset;
        box.MaxEdge = box.MaxEdge * Scale + Offset;
        benchmark::DoNotOptimize(box);
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

void BM_HandLoopQuantisedShort3(benchmark::State& state) {
    const std::vector<s16>& data = shortPositions();
    for (auto _ : state) {
        s16 lo[3] = {data[0], data[1], data[2]};
        s16 hi[3] = {data[0], data[1], data[2]};
        for (u32 i = 1; i < Count; ++i)
            for (u32 c = 0; c < 3; ++c) {
                const s16 v = data[i * 3 + c];
                if (v < lo[c])
                    lo[c] = v;
                if (v > hi[c])
                    hi[c] = v;
            }
        // Same two-corner conversion as in the library variant, so the two timings differ only in
        // the search.
        core::aabbox3df box(core::vector3df(lo[0], lo[1], lo[2]) * Scale + Offset,
                            core::vector3df(hi[0], hi[1], hi[2]) * Scale + Offset);
        benchmark::DoNotOptimize(box);
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

} // namespace

BENCHMARK(BM_BoundingBoxFloat3);
BENCHMARK(BM_HandLoopFloat3);
BENCHMARK(BM_BoundingBoxQuantisedShort3);
BENCHMARK(BM_HandLoopQuantisedShort3);
