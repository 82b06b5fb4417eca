// Game data streams beside their plain baselines, in one run:
// big-endian reads of CMemoryStream beside memcpy plus a byte swap and beside
// a checked reader with a local cursor, and a 20 MB save and load through
// RTSStream beside fwrite/fread of the same bytes (the load also beside fread
// plus the same field reads, and beside the file read whole and decoded with
// one bounds check per group of fields).
#include "Quarn/Io/CMemoryStream.h"
#include "Application/Data/RTSStream.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const int kValues = 1 << 20;
const size_t kSaveGroups = 20 * 1024 * 1024 / 16;  // 16 bytes per group below

std::vector<unsigned char> bigEndianInts() {
    std::vector<unsigned char> bytes(size_t(kValues) * 4);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (unsigned char)(i * 131 + 7);
    return bytes;
}

void BM_MemoryStreamReadInt(benchmark::State& state) {
    std::vector<unsigned char> bytes = bigEndianInts();
    for (auto _ : state) {
        CMemoryStream stream(bytes.data(), unsigned(bytes.size()), false);
        int64_t sum = 0;
        for (int i = 0; i < kValues; ++i)
            sum += stream.ReadInt();
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_MemcpySwapInt(benchmark::State& state) {
    std::vector<unsigned char> bytes = bigEndianInts();
    for (auto _ : state) {
        int64_t sum = 0;
        for (int i = 0; i < kValues; ++i) {
            uint32_t v;
            std::memcpy(&v, &bytes[size_t(i) * 4], 4);
            sum += int32_t(__builtin_bswap32(v));
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// The anchor for ReadInt: the same checks and failure rule with the cursor
// and end in locals, which the compiler keeps in registers.
void BM_LocalCursorReadInt(benchmark::State& state) {
    std::vector<unsigned char> bytes = bigEndianInts();
    for (auto _ : state) {
        const unsigned char* cursor = bytes.data();
        const unsigned char* end = cursor + bytes.size();
        bool error = false;
        int64_t sum = 0;
        for (int i = 0; i < kValues; ++i) {
            int32_t value = 0;
            if (end - cursor < 4) {
                error = true;
                cursor = end;
            } else {
                uint32_t v;
                std::memcpy(&v, cursor, 4);
                value = int32_t(__builtin_bswap32(v));
                cursor += 4;
            }
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(error);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_MemoryStreamReadFloat(benchmark::State& state) {
    std::vector<unsigned char> bytes = bigEndianInts();
    for (auto _ : state) {
        CMemoryStream stream(bytes.data(), unsigned(bytes.size()), false);
        float sum = 0;
        for (int i = 0; i < kValues; ++i)
            sum += stream.ReadFloat();
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_MemcpySwapFloat(benchmark::State& state) {
    std::vector<unsigned char> bytes = bigEndianInts();
    for (auto _ : state) {
        float sum = 0;
        for (int i = 0; i < kValues; ++i) {
            uint32_t v;
            std::memcpy(&v, &bytes[size_t(i) * 4], 4);
            v = __builtin_bswap32(v);
            float f;
            std::memcpy(&f, &v, 4);
            sum += f;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// Runs in a scratch folder holding the save directory the stream writes to.
struct ScratchFolder {
    ScratchFolder() {
        char pattern[] = "/tmp/kvbench-XXXXXX";
        if (!mkdtemp(pattern) || chdir(pattern) != 0 || mkdir("data", 0700) != 0 ||
            mkdir("app", 0700) != 0) {
            std::perror("scratch folder");
            std::abort();
        }
        path = pattern;
    }
    ~ScratchFolder() {
        for (const char* name : {"data/bench.svd", "data/bench.svd.tmp", "data/base.bin", "data", "app"})
            std::remove((path + "/" + name).c_str());
        std::remove(path.c_str());
    }
    std::string path;
};

ScratchFolder& scratch() {
    static ScratchFolder folder;
    return folder;
}

// One group: int, float, byte, (pad), short, int = 16 bytes in the file.
void writeSave(const char* name) {
    RTSStream out(RTSStream::MODE_WRITE, name);
    for (size_t i = 0; i < kSaveGroups; ++i)
        out << int32_t(i) << float(i) * 0.5f << uint8_t(i) << int16_t(i) << int32_t(~i);
}

// The same bytes as one image, for the baseline.
std::vector<unsigned char> saveImage() {
    std::vector<unsigned char> bytes(kSaveGroups * 16, 0);
    for (size_t i = 0; i < kSaveGroups; ++i) {
        unsigned char* g = &bytes[i * 16];
        int32_t a = int32_t(i), e = int32_t(~i);
        float b = float(i) * 0.5f;
        int16_t d = int16_t(i);
        std::memcpy(g, &a, 4);
        std::memcpy(g + 4, &b, 4);
        g[8] = (unsigned char)i;
        std::memcpy(g + 10, &d, 2);
        std::memcpy(g + 12, &e, 4);
    }
    return bytes;
}

void BM_RTSStreamSave(benchmark::State& state) {
    scratch();
    for (auto _ : state)
        writeSave("bench.svd");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSaveGroups * 16));
}

void BM_FwriteSave(benchmark::State& state) {
    scratch();
    std::vector<unsigned char> image = saveImage();
    for (auto _ : state) {
        std::FILE* file = std::fopen("data/base.bin", "wb");
        for (size_t at = 0; at < image.size(); at += 65536)
            std::fwrite(&image[at], 1, std::min<size_t>(65536, image.size() - at), file);
        std::fclose(file);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}

void BM_RTSStreamLoad(benchmark::State& state) {
    scratch();
    writeSave("bench.svd");
    for (auto _ : state) {
        RTSStream in(RTSStream::MODE_READ, "bench.svd");
        int64_t sum = 0;
        int32_t a, e;
        float b;
        uint8_t c;
        int16_t d;
        for (size_t i = 0; i < kSaveGroups; ++i) {
            in >> a >> b >> c >> d >> e;
            sum += a + int64_t(b) + c + d + e;
        }
        if (in.HasError())
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSaveGroups * 16));
}

void BM_FreadLoad(benchmark::State& state) {
    scratch();
    std::vector<unsigned char> image = saveImage();
    std::FILE* out = std::fopen("data/base.bin", "wb");
    std::fwrite(image.data(), 1, image.size(), out);
    std::fclose(out);
    std::vector<unsigned char> buffer(65536);
    for (auto _ : state) {
        std::FILE* file = std::fopen("data/base.bin", "rb");
        int64_t sum = 0;
        size_t got;
        while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
            sum += buffer[got - 1];
        std::fclose(file);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}

// A checked field read with the cursor in a local: aligned to the value's
// size from the start of the (16-byte aligned) buffer, zero and error when short.
template <class T>
inline T readField(const unsigned char*& cursor, const unsigned char* end, bool& error) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(cursor);
    cursor += ((address + sizeof(T) - 1) & ~uintptr_t(sizeof(T) - 1)) - address;
    T value{};
    if (end - cursor < long(sizeof(T))) {
        error = true;
        cursor = end;
        return value;
    }
    std::memcpy(&value, cursor, sizeof(T));
    cursor += sizeof(T);
    return value;
}

// The anchor for the load: fread of the same file in 64 KB blocks (whole
// groups each) and the same field reads and sums as BM_RTSStreamLoad. The
// file is the stream's own: how a file was written changes how the page
// cache holds it, and with it the cost of reading.
void BM_FreadFieldLoad(benchmark::State& state) {
    scratch();
    writeSave("bench.svd");
    alignas(64) static unsigned char buffer[65536];
    for (auto _ : state) {
        std::FILE* file = std::fopen("data/bench.svd", "rb");
        const unsigned char* cursor = buffer;
        const unsigned char* end = buffer;
        bool error = false;
        int64_t sum = 0;
        for (size_t i = 0; i < kSaveGroups; ++i) {
            if (end - cursor < 16) {
                cursor = buffer;
                end = buffer + std::fread(buffer, 1, sizeof(buffer), file);
            }
            int32_t a = readField<int32_t>(cursor, end, error);
            float b = readField<float>(cursor, end, error);
            uint8_t c = readField<uint8_t>(cursor, end, error);
            int16_t d = readField<int16_t>(cursor, end, error);
            int32_t e = readField<int32_t>(cursor, end, error);
            sum += a + int64_t(b) + c + d + e;
        }
        std::fclose(file);
        if (error)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSaveGroups * 16));
}

// The anchor the load is held to: the whole file read into memory with one
// fread, then the same fields and sums as BM_RTSStreamLoad, the group's
// layout known and one bounds check per group. The memory is kept from one
// load to the next, so no page of it is faulted in again.
void BM_ReadOnceGroupLoad(benchmark::State& state) {
    scratch();
    writeSave("bench.svd");
    std::vector<unsigned char> bytes;
    for (auto _ : state) {
        std::FILE* file = std::fopen("data/bench.svd", "rb");
        std::fseek(file, 0, SEEK_END);
        const long size = std::ftell(file);
        std::fseek(file, 0, SEEK_SET);
        bytes.resize(size_t(size));
        const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        const unsigned char* cursor = bytes.data();
        const unsigned char* end = cursor + got;
        bool error = false;
        int64_t sum = 0;
        for (size_t i = 0; i < kSaveGroups; ++i) {
            if (end - cursor < 16) {
                error = true;
                break;
            }
            int32_t a, e;
            float b;
            int16_t d;
            std::memcpy(&a, cursor, 4);
            std::memcpy(&b, cursor + 4, 4);
            const uint8_t c = cursor[8];
            std::memcpy(&d, cursor + 10, 2);
            std::memcpy(&e, cursor + 12, 4);
            cursor += 16;
            sum += a + int64_t(b) + c + d + e;
        }
        if (error)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSaveGroups * 16));
}

} // namespace

BENCHMARK(BM_MemoryStreamReadInt);
BENCHMARK(BM_MemcpySwapInt);
BENCHMARK(BM_LocalCursorReadInt);
BENCHMARK(BM_MemoryStreamReadFloat);
BENCHMARK(BM_MemcpySwapFloat);
BENCHMARK(BM_RTSStreamSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FwriteSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RTSStreamLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreadLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreadFieldLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadOnceGroupLoad)->Unit(benchmark::kMillisecond);
