// Image file loading against its floor: our PNG load of a 1024 x 1024 RGBA
// file beside plain libpng decoding the same bytes from memory, and our TGA
// load of a file read with fread beside that fread alone.
#include "quarn/io/fileFactories.h"
#include "quarn/video/imageio/IImageLoader.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using namespace quarn;

namespace {

// At 1024 the gradients x / 4 and (x + y) / 8 just span 0 to 255; a larger side would make them
// wrap. The TGA header stores each dimension in 16 bits, which limits the side to 65535.
const u32 Side = 1024;

// RGBA pixels with smooth gradients and some noise, so that the PNG filters
// and deflate do realistic work (neither flat nor incompressible).
std::vector<u8> makePixels(u32 channels) {
    // The first three channels are written without a test, so channels must be at least 3; the
    // callers pass 3 or 4.
    std::vector<u8> pixels(static_cast<size_t>(Side) * Side * channels);
    std::mt19937 random(7);
    for (u32 y = 0; y < Side; ++y)
        for (u32 x = 0; x < Side; ++x) {
            u8* p = &pixels[(static_cast<size_t>(y) * Side + x) * channels];
            // One draw for each pixel, 0 to 15, shared by red, blue and alpha. Green stays a pure
            // gradient.
            const u8 noise = static_cast<u8>(random() & 15);
            // The cast wraps at the bright end: x = 1020 with noise 15 gives 255 + 15 = 270,
            // stored as 14.
            p[0] = static_cast<u8>(x / 4 + noise);
            p[1] = static_cast<u8>(y / 4);
            p[2] = static_cast<u8>((x + y) / 8 + noise);
            if (channels == 4)
                p[3] = static_cast<u8>(255 - noise);
        }
    return pixels;
}

// Called by libpng for each piece of output; the io pointer is the vector handed to
// png_set_write_fn, so the pieces join up in file order.
void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    std::vector<u8>* out = static_cast<std::vector<u8>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// The test file, written with plain libpng.
const std::vector<u8>& pngFile() {
    static std::vector<u8> file;
    // A filled vector marks the file as built: the first caller pays for the encoding, before its
    // timed loop, and later callers get the same bytes.
    if (!file.empty())
        return file;
    std::vector<u8> pixels = makePixels(4);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here. Without the test file there is nothing to
    // measure, so the process ends.
    if (setjmp(png_jmpbuf(png))) {
        std::fprintf(stderr, "writing the PNG test file failed\n");
        std::abort();
    }
    png_set_write_fn(png, &file, appendBytes, nullptr);
    png_set_IHDR(png, info, Side, Side, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // libpng keeps these row pointers and does not copy the pixels, so both vectors must live
    // until png_write_png returns.
    std::vector<png_bytep> rows(Side);
    for (u32 y = 0; y < Side; ++y)
        rows[y] = &pixels[static_cast<size_t>(y) * Side * 4];
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return file;
}

void BM_PngLoad_Ours(benchmark::State& state) {
    const std::vector<u8>& bytes = pngFile();
    video::IImageLoader* loader = video::createImageLoaderPNG();
    for (auto _ : state) {
        // The memory file is made anew each time, since a load moves its read position; its small
        // cost is part of the measured time.
        io::IReadFile* file = io::createMemoryReadFile(bytes.data(), static_cast<long>(bytes.size()), "b.png", false);
        boost::intrusive_ptr<video::CImage> image = loader->loadImage(file);
        // Dropped before the result is tested, so the failure path has no file left to release.
        file->drop();
        if (!image) {
            state.SkipWithError("load failed");
            // SkipWithError only records the error; leaving the loop is up to the caller.
            break;
        }
        benchmark::DoNotOptimize(image->getData());
    }
    loader->drop();
    // Counts decoded pixels, 4 MiB an iteration, and not the size of the compressed file. The
    // libpng baseline counts the same.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Side * Side * 4);
}

// The read cursor over a PNG in memory; pos never passes size, which readFromMemory relies on.
struct SMemoryInput {
    const u8* data;
    size_t size;
    size_t pos;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
    SMemoryInput* in = static_cast<SMemoryInput*>(png_get_io_ptr(png));
    // Comparing with what is left cannot overflow, as pos + length could. png_error does not
    // return but jumps to the setjmp of the caller, so the copy below never runs past the data.
    if (length > in->size - in->pos)
        png_error(png, "short read");
    std::memcpy(out, in->data + in->pos, length);
    in->pos += length;
}

// The baseline: libpng alone decoding the same bytes into a fresh buffer.
void BM_PngDecode_PlainLibpng(benchmark::State& state) {
    const std::vector<u8>& bytes = pngFile();
    for (auto _ : state) {
        // Built inside the loop so that each decode starts at position 0.
        SMemoryInput in = {bytes.data(), bytes.size(), 0};
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // Both pointers change after setjmp and are read after a jump back; without volatile their
        // values would then be indeterminate. Starting at null lets the error path delete them
        // even when the failure came before the allocations.
        u8* volatile pixels = nullptr;
        png_bytep* volatile rows = nullptr;
        // Has to be armed again for each new png struct, as the jump buffer lives inside it, and
        // before the first read call that can fail.
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_read_struct(&png, &info, nullptr);
            delete[] rows;
            delete[] pixels;
            state.SkipWithError("decode failed");
            break;
        }
        png_set_read_fn(png, &in, readFromMemory);
        png_read_info(png, info);
        // For 8-bit RGBA this is 1024 * 4 = 4096 bytes a row, so the rows lie one after another in
        // a single 4 MiB block.
        const png_size_t pitch = png_get_rowbytes(png, info);
        const png_uint_32 height = png_get_image_height(png, info);
        pixels = new u8[pitch * height];
        rows = new png_bytep[height];
        for (png_uint_32 y = 0; y < height; ++y)
            rows[y] = pixels + y * pitch;
        png_read_image(png, rows);
        // Reads on through the chunks after the pixel data, so the file is consumed to its end.
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(pixels);
        delete[] rows;
        delete[] pixels;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Side * Side * 4);
}

// A 1024 x 1024 TGA written to a temporary file once, removed at exit.
struct STgaFile {
    std::string path;
    size_t size = 0;
    STgaFile(u8 depth, u8 descriptor) {
        char name[] = "/tmp/imageload-bench-XXXXXX";
        // mkstemp overwrites the X characters in place, so the name must be a writable array and
        // is copied to path only afterwards. The file now exists; its descriptor is closed because
        // it is opened again by name below.
        const int fd = mkstemp(name);
        if (fd < 0)
            std::abort();
        close(fd);
        path = name;
        const u32 channels = depth / 8;
        // The TGA header is 18 bytes. Fields left at zero mean no image ID, no colour map and an
        // origin of 0, 0, so the pixels start right behind it.
        std::vector<u8> file(18, 0);
        file[2] = 2; // uncompressed true colour
        // Width and height are stored low byte first: 1024 is 0x0400, written as 0x00, 0x04.
        file[12] = Side & 0xFF;
        file[13] = Side >> 8;
        file[14] = Side & 0xFF;
        file[15] = Side >> 8;
        file[16] = depth;
        file[17] = descriptor;
        const std::vector<u8> pixels = makePixels(channels);
        file.insert(file.end(), pixels.begin(), pixels.end());
        // Eight zero bytes for the two offsets, 17 characters and the closing zero of the string
        // make exactly 26, the size of a TGA 2.0 footer.
        const char footer[26] = "\0\0\0\0\0\0\0\0TRUEVISION-XFILE.";
        file.insert(file.end(), footer, footer + sizeof(footer));
        FILE* out = std::fopen(path.c_str(), "wb");
        if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size())
            std::abort();
        std::fclose(out);
        // Header, pixels and footer: 18 + 4194304 + 26 = 4194348 bytes at 32 bits, 3145772 at 24.
        size = file.size();
    }
    ~STgaFile() { std::remove(path.c_str()); }
};

const STgaFile& tgaFile32() {
    // Built on the first call, so the file is written only if a benchmark that needs it runs. In
    // the descriptor 0x20 sets the top-first order and the low 8 gives the number of alpha bits.
    static STgaFile file(32, 0x28); // top row first: stored as the image holds it
    return file;
}

const STgaFile& tgaFile24() {
    static STgaFile file(24, 0x00); // bottom row first, BGR: converted and flipped
    return file;
}

// Reads the whole file with fread into a fresh buffer; false on failure.
bool freadAll(const STgaFile& tga, u8* buffer) {
    FILE* in = std::fopen(tga.path.c_str(), "rb");
    // A file that did not open counts as 0 bytes read, which never equals the size, so both kinds
    // of failure end in the same false.
    const size_t got = in ? std::fread(buffer, 1, tga.size, in) : 0;
    if (in)
        std::fclose(in);
    return got == tga.size;
}

// The same fread, then our reader over the bytes in memory (the engine's
// disk files only open names below its data folders).
void tgaLoad(benchmark::State& state, const STgaFile& tga) {
    video::IImageLoader* loader = video::createImageLoaderTGA();
    for (auto _ : state) {
        // Allocated in every iteration, as in tgaFread, so the difference between the two is the
        // cost of the loader.
        u8* buffer = new u8[tga.size];
        // Declared outside the branch and null until a load succeeds, so one test below covers a
        // failed read as well as a failed load.
        boost::intrusive_ptr<video::CImage> image;
        if (freadAll(tga, buffer)) {
            io::IReadFile* file = io::createMemoryReadFile(buffer, static_cast<long>(tga.size), "b.tga", false);
            image = loader->loadImage(file);
            // The memory file was given this buffer, so it is dropped before the buffer is
            // deleted.
            file->drop();
        }
        delete[] buffer;
        if (!image) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(image->getData());
    }
    loader->drop();
    // Counts bytes of the file, not of the decoded image, to match tgaFread.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(tga.size));
}

// The baseline: the fread alone.
void tgaFread(benchmark::State& state, const STgaFile& tga) {
    for (auto _ : state) {
        u8* buffer = new u8[tga.size];
        const bool ok = freadAll(tga, buffer);
        benchmark::DoNotOptimize(buffer);
        // Freed before the result is tested, so leaving the loop on failure leaks nothing.
        delete[] buffer;
        if (!ok) {
            state.SkipWithError("read failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(tga.size));
}

// The file is created while the argument is evaluated, before the timed loop starts.
void BM_TgaLoad_Ours_32bitTopDown(benchmark::State& state) { tgaLoad(state, tgaFile32()); }
void BM_TgaRead_Fread_32bit(benchmark::State& state) { tgaFread(state, tgaFile32()); }
void BM_TgaLoad_Ours_24bitBottomUp(benchmark::State& state) { tgaLoad(state, tgaFile24()); }
void BM_TgaRead_Fread_24bit(benchmark::State& state) { tgaFread(state, tgaFile24()); }

} // namespace

// The units change only how times are printed: milliseconds for PNG decoding, microseconds for the
// TGA files.
BENCHMARK(BM_PngLoad_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngDecode_PlainLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TgaLoad_Ours_32bitTopDown)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TgaRead_Fread_32bit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TgaLoad_Ours_24bitBottomUp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TgaRead_Fread_24bit)->Unit(benchmark::kMicrosecond);
