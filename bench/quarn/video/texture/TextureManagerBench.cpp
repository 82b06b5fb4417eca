// The texture manager against its floors: getTexture of a name already
// loaded beside a std::unordered_map find of the same key, and a 1024 x 1024
// PNG loaded into a texture beside plain libpng decoding the same bytes.
#include "quarn/io/fileFactories.h"
#include "quarn/video/driver/CNullDriver.h"
#include "quarn/video/texture/CTextureManager.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

using namespace quarn;
using namespace quarn::video;

namespace {

const u32 Side = 1024;
// The number of textures registered before the lookups are timed; the key looked up is number 250,
// from the middle.
const int NameCount = 500;

// Names differ only in the number near their end, as in "textures/units/unit_250.png", so a
// comparison of two of them has to pass a long common prefix.
std::string nameOf(int i) { return "textures/units/unit_" + std::to_string(i) + ".png"; }

// The write callback of libpng: the io pointer is the target vector, and every call adds its bytes
// at the end.
void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    std::vector<u8>* out = static_cast<std::vector<u8>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Gradients with some noise, so filters and deflate do realistic work.
const std::vector<u8>& pngFile() {
    static std::vector<u8> file;
    // Encoded once, on the first call; both PNG benchmarks fetch it before their loops and so
    // decode identical bytes.
    if (!file.empty())
        return file;
    std::vector<u8> pixels(static_cast<size_t>(Side) * Side * 4);
    std::mt19937 random(7);
    for (u32 y = 0; y < Side; ++y)
        for (u32 x = 0; x < Side; ++x) {
            // The cast comes before the multiplication so that the offset is computed in size_t.
            u8* p = &pixels[(static_cast<size_t>(y) * Side + x) * 4];
            const u8 noise = static_cast<u8>(random() & 15);
            p[0] = static_cast<u8>(x / 4 + noise);
            p[1] = static_cast<u8>(y / 4);
            p[2] = static_cast<u8>((x + y) / 8 + noise);
            p[3] = static_cast<u8>(255 - noise);
        }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // An encoding error in libpng jumps back here and ends the process, since neither PNG
    // benchmark can run without the file.
    if (setjmp(png_jmpbuf(png))) {
        std::fprintf(stderr, "writing the PNG test file failed\n");
        std::abort();
    }
    png_set_write_fn(png, &file, appendBytes, nullptr);
    png_set_IHDR(png, info, Side, Side, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Only pointers into pixels; libpng reads through them during png_write_png, so pixels must
    // still be alive then.
    std::vector<png_bytep> rows(Side);
    for (u32 y = 0; y < Side; ++y)
        rows[y] = &pixels[static_cast<size_t>(y) * Side * 4];
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return file;
}

// Owns a null driver and a texture manager on top of it for the length of one benchmark, so no
// textures carry over from one to the next.
struct SManager {
    SManager() : driver(createNullDriver(SDriverCreationParameters())), manager(new CTextureManager(driver)) {}
    ~SManager() {
        // Released in the reverse of the order of creation, the manager before the driver it was
        // built on.
        manager->drop();
        driver->drop();
    }
    // Must stay declared before manager: members are initialised in the order of declaration, and
    // the manager is constructed from this pointer.
    CNullDriver* driver;
    CTextureManager* manager;
};

void BM_GetLoadedTexture_Manager(benchmark::State& state) {
    SManager m;
    // Textures of 1 x 1 keep the setup small; the lookup needs only their names.
    for (int i = 0; i < NameCount; ++i)
        m.manager->addTexture(core::dimension2di(1, 1), nameOf(i).c_str(), EPF_R8G8B8A8, false);
    const std::string key = nameOf(NameCount / 2);
    for (auto _ : state) {
        // The holder takes a reference and gives it up in each iteration, a cost the map baseline
        // pays too.
        boost::intrusive_ptr<ITexture> texture = m.manager->getTexture(key.c_str(), 0);
        benchmark::DoNotOptimize(texture.get());
    }
}

// The baseline: the same key found in a hash map of counted holders.
void BM_GetLoadedTexture_UnorderedMap(benchmark::State& state) {
    SManager m;
    // Declared after m, so its references are released before the manager and the driver are
    // dropped.
    std::unordered_map<std::string, boost::intrusive_ptr<ITexture> > map;
    for (int i = 0; i < NameCount; ++i)
        map[nameOf(i)] = m.manager->addTexture(core::dimension2di(1, 1), nameOf(i).c_str(), EPF_R8G8B8A8, false);
    const std::string key = nameOf(NameCount / 2);
    for (auto _ : state) {
        // The key is one of the names inserted above, so find cannot return end. The map is keyed
        // by std::string, so each find first builds a temporary string from the C string, and that
        // is part of the measured time.
        boost::intrusive_ptr<ITexture> texture = map.find(key.c_str())->second;
        benchmark::DoNotOptimize(texture.get());
    }
}

void BM_PngIntoTexture_Manager(benchmark::State& state) {
    const std::vector<u8>& bytes = pngFile();
    SManager m;
    for (auto _ : state) {
        io::IReadFile* file = io::createMemoryReadFile(bytes.data(), static_cast<long>(bytes.size()), "b.png", false);
        boost::intrusive_ptr<ITexture> texture = m.manager->getTexture(file, "b", false);
        // The file is no longer needed once getTexture has returned, so it is dropped before the
        // test and the failure path leaks nothing.
        file->drop();
        if (!texture) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(texture->getData());
        // The local reference goes first, so that it does not keep the texture alive past the
        // removal below.
        texture = 0;
        // Every iteration loads under the same name, so the manager is cleared for the next one to
        // decode again and not find the earlier texture. The removal counts towards the measured
        // time.
        m.manager->removeAll(false);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Side * Side * 4);
}

// A cursor over the encoded bytes, which it does not own; pos stays at or below size.
struct SMemoryInput {
    const u8* data;
    size_t size;
    size_t pos;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
    SMemoryInput* in = static_cast<SMemoryInput*>(png_get_io_ptr(png));
    // The subtraction cannot wrap because pos never exceeds size. On a short read png_error jumps
    // out to the setjmp of the decode loop and the copy is not reached.
    if (length > in->size - in->pos)
        png_error(png, "short read");
    std::memcpy(out, in->data + in->pos, length);
    in->pos += length;
}

void BM_PngDecode_PlainLibpng(benchmark::State& state) {
    const std::vector<u8>& bytes = pngFile();
    for (auto _ : state) {
        SMemoryInput in = {bytes.data(), bytes.size(), 0};
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // volatile keeps the values valid after a jump back from libpng, since both are assigned
        // after setjmp. Null is fine for delete[] if the jump comes before the allocations.
        u8* volatile pixels = nullptr;
        png_bytep* volatile rows = nullptr;
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_read_struct(&png, &info, nullptr);
            delete[] rows;
            delete[] pixels;
            state.SkipWithError("decode failed");
            break;
        }
        png_set_read_fn(png, &in, readFromMemory);
        png_read_info(png, info);
        // Row size and height come from the file header, so they are known only after
        // png_read_info.
        const png_size_t pitch = png_get_rowbytes(png, info);
        const png_uint_32 height = png_get_image_height(png, info);
        pixels = new u8[pitch * height];
        rows = new png_bytep[height];
        for (png_uint_32 y = 0; y < height; ++y)
            rows[y] = pixels + y * pitch;
        png_read_image(png, rows);
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(pixels);
        // Freed inside the loop, so allocation and release count here, just as creating and
        // removing the texture do for the manager.
        delete[] rows;
        delete[] pixels;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Side * Side * 4);
}

} // namespace

// The two lookups set no byte count, so they are compared by time per iteration, which is one
// lookup.
BENCHMARK(BM_GetLoadedTexture_Manager);
BENCHMARK(BM_GetLoadedTexture_UnorderedMap);
BENCHMARK(BM_PngIntoTexture_Manager)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngDecode_PlainLibpng)->Unit(benchmark::kMillisecond);
