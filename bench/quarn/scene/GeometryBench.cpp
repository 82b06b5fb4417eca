// Building a 100 x 100 hill plane and a 64 x 64 sphere through the creators
// (mesh buffer, stream layout, mapped writes, box) beside a hand-written
// loop that fills the same 36-byte vertices (position, texture coordinate,
// normal, colour) and 16-bit indices into plain arrays.
#include "quarn/core/quarnInit.h"
#include "quarn/scene/geometryCreators.h"
#include "quarn/video/driver/CNullDriver.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace quarn;
using core::vector3df;

namespace {

const u32 Standard = 0x60003;
// Byte offsets within a vertex: position 0, texture coordinate 12, normal 20, colour 32. SArrays
// has these written out as literals, so a layout change must touch them as well.
const u32 Stride = 36;

// Keeps the order the driver needs: quarn::init() before it is created, and its release before
// quarn::exit().
struct SEngine {
    SEngine() {
        quarn::init();
        driver = new video::CNullDriver(video::SDriverCreationParameters());
    }
    ~SEngine() {
        driver->drop();
        quarn::exit();
    }
    video::IVideoDriver* driver;
};

// Built on the first call and kept until the process ends. The benchmarks call it ahead of their
// loops, so the start-up is not timed.
SEngine& engine() {
    static SEngine instance;
    return instance;
}

struct SArrays {
    std::vector<u8> vertices;
    std::vector<u16> indices;
    SArrays(u32 vertexCount, u32 indexCount) : vertices(vertexCount * Stride), indices(indexCount) {}
    // Fields are copied as bytes because the storage is a plain u8 array. Copying 12 bytes from
    // &p.X relies on X, Y and Z being three adjacent floats.
    void vertex(u32 i, const vector3df& p, f32 u, f32 v, const vector3df& n, u32 rgba) {
        u8* out = vertices.data() + i * Stride;
        std::memcpy(out, &p.X, 12);
        const f32 uv[2] = {u, v};
        std::memcpy(out + 12, uv, 8);
        std::memcpy(out + 20, &n.X, 12);
        std::memcpy(out + 32, &rgba, 4);
    }
    vector3df position(u32 i) const {
        vector3df p;
        std::memcpy(&p.X, vertices.data() + i * Stride, 12);
        return p;
    }
    void normal(u32 i, const vector3df& n) { std::memcpy(vertices.data() + i * Stride + 20, &n.X, 12); }
};

// Vertices run column by column, vertex (x, z) at x * (H + 1) + z. The indices are 16-bit, so (W +
// 1) * (H + 1) must not exceed 65,536; 100 x 100 tiles give 10,201.
void handWrittenHillPlane(u32 W, u32 H) {
    SArrays a((W + 1) * (H + 1), 6 * W * H);
    const f32 halfW = W * 0.5f, halfH = H * 0.5f, pi = 3.1415927f;
    for (u32 x = 0; x <= W; ++x)
        for (u32 z = 0; z <= H; ++z) {
            const f32 px = x - halfW, pz = z - halfH;
            // px runs from -halfW to halfW, so the sine's argument goes from -2 pi to 2 pi, two
            // full waves across the plane; the cosine does the same along z.
            const f32 y = std::sin(px * 2 * pi / halfW) * std::cos(pz * 2 * pi / halfH) * 3;
            // The zero normal is a placeholder that the triangle loop below overwrites.
            a.vertex(x * (H + 1) + z, vector3df(px, y, pz), x * 4.f / W, 1 - z * 4.f / H, vector3df(), 0xFFFFFFFFu);
        }
    u32 k = 0;
    for (u32 x = 0; x < W; ++x)
        for (u32 z = 0; z < H; ++z) {
            // b is the neighbour of i in the next column. With H = 100 the first tile has i = 0
            // and b = 101, giving triangles 0, 1, 101 and 1, 102, 101.
            const u16 i = static_cast<u16>(x * (H + 1) + z), b = static_cast<u16>(i + H + 1);
            const u16 tri[6] = {i, static_cast<u16>(i + 1), b, static_cast<u16>(i + 1), static_cast<u16>(b + 1), b};
            std::memcpy(&a.indices[k], tri, sizeof(tri));
            k += 6;
        }
    // Normals are overwritten, not averaged: a shared vertex ends up with the normal of the last
    // triangle that uses it, so the order of the indices affects the result.
    for (u32 t = 0; t < k; t += 3) {
        const vector3df p0 = a.position(a.indices[t]), p1 = a.position(a.indices[t + 1]),
                        p2 = a.position(a.indices[t + 2]);
        vector3df n = (p2 - p0).crossProduct(p1 - p0);
        n.normalize();
        for (u32 c = 0; c < 3; ++c)
            a.normal(a.indices[t + c], n);
    }
    benchmark::DoNotOptimize(a.vertices.data());
    benchmark::DoNotOptimize(a.indices.data());
}

void handWrittenSphere(u32 S, u32 R) {
    // One vertex more than the segments, for the duplicate that closes each ring.
    const u32 P = S + 1;
    SArrays a(R * P + 2, 6 * S * R);
    const f32 angleX = 6.2831855f / S, angleY = 3.1415927f / R;
    f64 ay = 0;
    for (u32 y = 0; y < R; ++y) {
        // Stepped before use, so ring 0 lies at pi / R below the top pole and not on it.
        ay += angleY;
        const f64 s = std::sin(ay);
        f64 axz = 0;
        for (u32 xz = 0; xz < S; ++xz) {
            const vector3df p(static_cast<f32>(std::cos(axz) * s), static_cast<f32>(std::cos(ay)),
                              static_cast<f32>(std::sin(axz) * s));
            vector3df n = p;
            n.normalize();
            // Later rings repeat ring 0's u, as the creator does.
            f32 u;
            // n.X / s is the cosine of the angle round the ring, and acos maps it to u from 0 to
            // 0.5; negative Z mirrors that into the other half. At three quarters of a turn acos
            // gives 0.25, which becomes 0.75. The clamp keeps rounding just past 1 from making
            // acos return NaN.
            if (y == 0) {
                u = static_cast<f32>(std::acos(std::fmax(-1.0, std::fmin(1.0, n.X / s))) * 0.5 / 3.14159265);
                u = n.Z < 0 ? 1 - u : u;
            } else {
                std::memcpy(&u, &a.vertices[xz * Stride + 12], 4);
            }
            a.vertex(y * P + xz, p, u, static_cast<f32>(ay / 3.14159265), n, 0x64FFFFFFu);
            axz += angleX;
        }
        // Slot S is a full copy of the ring's first vertex, so the quads below can use i + 1 in
        // the last column without wrapping round.
        std::memcpy(&a.vertices[(y * P + S) * Stride], &a.vertices[y * P * Stride], Stride);
    }
    a.vertex(R * P, vector3df(0, 1, 0), 0.5f, 0, vector3df(0, 1, 0), 0x64FFFFFFu);
    a.vertex(R * P + 1, vector3df(0, -1, 0), 0.5f, 1, vector3df(0, -1, 0), 0x64FFFFFFu);
    u32 k = 0;
    // Joins each ring to the next, R - 1 bands in all. With P = 65 the first quad is 65, 0, 1 and
    // 65, 1, 66.
    for (u32 r = 0; r + 1 < R; ++r)
        for (u32 c = 0; c < S; ++c) {
            const u16 i = static_cast<u16>(r * P + c);
            const u16 tri[6] = {static_cast<u16>(i + P), i, static_cast<u16>(i + 1),
                                static_cast<u16>(i + P), static_cast<u16>(i + 1), static_cast<u16>(i + 1 + P)};
            std::memcpy(&a.indices[k], tri, sizeof(tri));
            k += 6;
        }
    // The poles sit after all the rings: for 64 x 64, top is 4160 and the bottom pole 4161, while
    // the last ring starts at 4095. One triangle per column at each pole fills the remaining 6 * S
    // indices exactly.
    const u16 top = static_cast<u16>(R * P), last = static_cast<u16>((R - 1) * P);
    for (u32 c = 0; c < S; ++c) {
        const u16 tri[6] = {top, static_cast<u16>(c + 1), static_cast<u16>(c),
                            static_cast<u16>(last + c), static_cast<u16>(last + c + 1), static_cast<u16>(top + 1)};
        std::memcpy(&a.indices[k], tri, sizeof(tri));
        k += 6;
    }
    benchmark::DoNotOptimize(a.vertices.data());
    benchmark::DoNotOptimize(a.indices.data());
}

void BM_HillPlane100x100(benchmark::State& state) {
    video::IVideoDriver* driver = engine().driver;
    for (auto _ : state) {
        // handWrittenHillPlane has the height 3, the two waves and the four texture repeats as
        // literals, so change both together. The mesh is released inside the loop, so its
        // destruction is timed, as is the freeing of the hand-written arrays.
        boost::intrusive_ptr<scene::CMesh> mesh = scene::createHillPlaneMesh(
            Standard, driver, core::dimension2d<f32>(1, 1), core::dimension2d<u32>(100, 100), 0, 0, 3,
            core::dimension2d<f32>(2, 2), core::dimension2d<f32>(4, 4));
        benchmark::DoNotOptimize(mesh.get());
    }
}
BENCHMARK(BM_HillPlane100x100);

void BM_HillPlane100x100_HandWritten(benchmark::State& state) {
    for (auto _ : state)
        handWrittenHillPlane(100, 100);
}
BENCHMARK(BM_HillPlane100x100_HandWritten);

void BM_Sphere64x64(benchmark::State& state) {
    video::IVideoDriver* driver = engine().driver;
    for (auto _ : state) {
        boost::intrusive_ptr<scene::CMesh> mesh = scene::createSphereMesh(Standard, driver, 1, 64, 64);
        benchmark::DoNotOptimize(mesh.get());
    }
}
BENCHMARK(BM_Sphere64x64);

void BM_Sphere64x64_HandWritten(benchmark::State& state) {
    for (auto _ : state)
        handWrittenSphere(64, 64);
}
BENCHMARK(BM_Sphere64x64_HandWritten);

} // namespace
