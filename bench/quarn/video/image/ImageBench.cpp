// Pixel conversion of the common pairs on a 1024 x 1024 image beside memcpy
// of the same bytes (vector kernels and the scalar loops they replace; the
// 16-bit packing also beside a plain vectorised loop), and
// PVRTC 4 bpp expansion of a 1024 x 1024 texture beside an SSE4.1 decoder
// that works a block quad at a time (the same output) and the previous
// per-pixel decoder.
#include "quarn/video/image/EPixelFormat.h"
#include "quarn/video/image/PVRTCDecompress.h"

#include "PixelFormatConvertPaths.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

using namespace quarn;
using namespace quarn::video;
using namespace quarn::video::pixel_format;

// Every buffer size here follows from this side: 1024 x 1024 pixels take 4 MiB at four bytes a
// pixel, 3 MiB at three and 2 MiB at two. The two memcpy benchmarks carry their sizes in their
// names, so a change here must be followed there.
const u32 Side = 1024;

// The seed is fixed, and the standard fixes the output of mt19937, so every run and each benchmark
// asking for the same size works on identical bytes. Each byte is the low eight bits of one draw.
std::vector<u8> randomBytes(size_t size) {
    std::vector<u8> bytes(size);
    std::mt19937 random(42);
    for (u8& b : bytes)
        b = (u8)random();
    return bytes;
}

namespace quarn {
namespace video {
namespace pvrtc_reference {
// Declared by hand, so the parameter list must follow the definition; a difference in it shows up
// only when linking. It must also keep the type of pvrtc::decompress, because pvrtcDecompress
// chooses between the two through one function pointer.
bool decompress(const void* data, u32 dataSize, bool is2bpp, u32 width, u32 height, u8* rgba);
} // namespace pvrtc_reference
namespace pvrtc_block_sse41 {
// To be asked before decompress4bpp is called; the benchmark below skips itself when the answer is
// false.
bool supported();
bool decompress4bpp(const void* data, u32 dataSize, u32 width, u32 height, u8* rgba);
} // namespace pvrtc_block_sse41
} // namespace video
} // namespace quarn

namespace {

// The vector switch is shared by the whole process, so it is set before the loop and put back to
// true after it. Otherwise a scalar run would slow the benchmarks that follow.
void convertPair(benchmark::State& state, E_PIXEL_FORMAT from, E_PIXEL_FORMAT to, bool vector = true) {
    setVectorPathsEnabled(vector);
    std::vector<u8> source = randomBytes(computeSizeInBytes(from, Side, Side));
    std::vector<u8> destination(computeSizeInBytes(to, Side, Side));
    for (auto _ : state) {
        bool ok = convert(from, source.data(), 0, to, destination.data(), 0, Side, Side, false);
        // The two barriers keep the result and the stores to the destination alive, though nothing
        // here reads them.
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    setVectorPathsEnabled(true);
    // Only source bytes are counted, so the rate of a pair compares with the memcpy of its source
    // size: R8G8B8 to R8G8B8A8 counts 3 MiB an iteration although it writes 4 MiB.
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)source.size());
}

// The baseline: copying the source's bytes.
void copyBytes(benchmark::State& state, E_PIXEL_FORMAT from) {
    std::vector<u8> source = randomBytes(computeSizeInBytes(from, Side, Side));
    std::vector<u8> destination(source.size());
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), source.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)source.size());
}

// 1024 * 1024 * 4 = 4194304 bytes an iteration, the yardstick for the pairs that start from a
// four-byte format.
void BM_Memcpy_4MiB(benchmark::State& state) { copyBytes(state, EPF_R8G8B8A8); }
void BM_Memcpy_3MiB(benchmark::State& state) { copyBytes(state, EPF_R8G8B8); }
void BM_Convert_R8G8B8A8_to_B8G8R8A8(benchmark::State& state) { convertPair(state, EPF_R8G8B8A8, EPF_B8G8R8A8); }
void BM_Convert_B8G8R8A8_to_R8G8B8A8(benchmark::State& state) { convertPair(state, EPF_B8G8R8A8, EPF_R8G8B8A8); }
void BM_Convert_R8G8B8A8_to_R5G6B5(benchmark::State& state) { convertPair(state, EPF_R8G8B8A8, EPF_R5G6B5); }
void BM_Convert_B8G8R8A8_to_R5G6B5(benchmark::State& state) { convertPair(state, EPF_B8G8R8A8, EPF_R5G6B5); }
void BM_Convert_R8G8B8_to_R8G8B8A8(benchmark::State& state) { convertPair(state, EPF_R8G8B8, EPF_R8G8B8A8); }
void BM_Scalar_R8G8B8A8_to_B8G8R8A8(benchmark::State& state) { convertPair(state, EPF_R8G8B8A8, EPF_B8G8R8A8, false); }
void BM_Scalar_R8G8B8A8_to_R5G6B5(benchmark::State& state) { convertPair(state, EPF_R8G8B8A8, EPF_R5G6B5, false); }
void BM_Scalar_R8G8B8_to_R8G8B8A8(benchmark::State& state) { convertPair(state, EPF_R8G8B8, EPF_R8G8B8A8, false); }

// The anchor for the 16-bit packing: a plain loop with constant shifts that
// the compiler vectorises for AVX2.
__attribute__((target("avx2"))) void plainRgbaTo565(const u8* __restrict s, u16* __restrict d) {
    for (size_t i = 0; i < (size_t)Side * Side; ++i) {
        u32 p;
        // Copying four bytes into p avoids the alignment and aliasing rules that a cast of s to
        // u32* would break; compilers turn it into a plain load.
        std::memcpy(&p, s + 4 * i, 4);
        // On a little-endian CPU red is the low byte of p. Its top five bits go to bits 11 to 15,
        // the top six of green to bits 5 to 10, the top five of blue to bits 0 to 4, and alpha is
        // dropped. Red 255, green 128, blue 8 give 0xF800 | 0x400 | 1 = 0xFC01.
        d[i] = (u16)(((p & 0xF8) << 8) | ((p >> 5) & 0x7E0) | ((p >> 19) & 0x1F));
    }
}

void BM_PlainLoop_R8G8B8A8_to_R5G6B5(benchmark::State& state) {
    std::vector<u8> source = randomBytes(computeSizeInBytes(EPF_R8G8B8A8, Side, Side));
    std::vector<u16> destination((size_t)Side * Side);
    for (auto _ : state) {
        plainRgbaTo565(source.data(), destination.data());
        benchmark::ClobberMemory();
    }
    // Counts the four source bytes of each pixel, as convertPair does, so the rates can be set
    // side by side.
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)source.size());
}

// The 24-bit TGA load's conversion: BGR to RGB in one buffer, rows flipped.
void bgrInPlaceFlip(benchmark::State& state, bool vector) {
    setVectorPathsEnabled(vector);
    // Sized as R8G8B8 but read as B8G8R8 below; both take three bytes a pixel, so one buffer
    // serves as source and destination.
    std::vector<u8> pixels = randomBytes(computeSizeInBytes(EPF_R8G8B8, Side, Side));
    for (auto _ : state) {
        // Each iteration works on the output of the one before. Swapping red with blue and
        // flipping the rows both undo themselves, so the buffer alternates between two contents
        // and needs no refill inside the timed loop.
        bool ok = convert(EPF_B8G8R8, pixels.data(), 0, EPF_R8G8B8, pixels.data(), 0, Side, Side, true);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    setVectorPathsEnabled(true);
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)pixels.size());
}
void BM_Convert_B8G8R8_to_R8G8B8_InPlaceFlip(benchmark::State& state) { bgrInPlaceFlip(state, true); }
void BM_Scalar_B8G8R8_to_R8G8B8_InPlaceFlip(benchmark::State& state) { bgrInPlaceFlip(state, false); }

void pvrtcDecompress(benchmark::State& state, bool reference) {
    std::vector<u8> data = randomBytes(computeSizeInBytes(EPF_COMPRESSED_RGBA_PVRTC_4BPP, Side, Side));
    std::vector<u8> out((size_t)Side * Side * 4);
    auto decode = reference ? pvrtc_reference::decompress : pvrtc::decompress;
    for (auto _ : state) {
        bool ok = decode(data.data(), (u32)data.size(), false, Side, Side, out.data());
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    // Counts the decoded RGBA bytes, unlike the conversions above, which count their source: 4 MiB
    // an iteration from 512 KiB of compressed data.
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)out.size());
}
void BM_PVRTC4_Decompress_1024(benchmark::State& state) { pvrtcDecompress(state, false); }
void BM_PVRTC4_PerPixelDecoder_1024(benchmark::State& state) { pvrtcDecompress(state, true); }

void BM_PVRTC4_BlockQuadSse41_1024(benchmark::State& state) {
    // Asked before anything is decoded, so a CPU without SSE4.1 gets an error entry for this
    // benchmark alone and the others still run.
    if (!pvrtc_block_sse41::supported()) {
        state.SkipWithError("this CPU has no SSE4.1");
        return;
    }
    std::vector<u8> data = randomBytes(computeSizeInBytes(EPF_COMPRESSED_RGBA_PVRTC_4BPP, Side, Side));
    std::vector<u8> out((size_t)Side * Side * 4);
    for (auto _ : state) {
        bool ok = pvrtc_block_sse41::decompress4bpp(data.data(), (u32)data.size(), Side, Side, out.data());
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)out.size());
}

} // namespace

BENCHMARK(BM_Memcpy_4MiB);
BENCHMARK(BM_Memcpy_3MiB);
BENCHMARK(BM_Convert_R8G8B8A8_to_B8G8R8A8);
BENCHMARK(BM_Convert_B8G8R8A8_to_R8G8B8A8);
BENCHMARK(BM_Convert_R8G8B8A8_to_R5G6B5);
BENCHMARK(BM_Convert_B8G8R8A8_to_R5G6B5);
BENCHMARK(BM_Convert_R8G8B8_to_R8G8B8A8);
BENCHMARK(BM_Scalar_R8G8B8A8_to_B8G8R8A8);
BENCHMARK(BM_Scalar_R8G8B8A8_to_R5G6B5);
BENCHMARK(BM_PlainLoop_R8G8B8A8_to_R5G6B5);
BENCHMARK(BM_Scalar_R8G8B8_to_R8G8B8A8);
BENCHMARK(BM_Convert_B8G8R8_to_R8G8B8_InPlaceFlip);
BENCHMARK(BM_Scalar_B8G8R8_to_R8G8B8_InPlaceFlip);
BENCHMARK(BM_PVRTC4_Decompress_1024);
BENCHMARK(BM_PVRTC4_BlockQuadSse41_1024);
BENCHMARK(BM_PVRTC4_PerPixelDecoder_1024);
