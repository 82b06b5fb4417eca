// Inputs found by fuzzing the image readers, reduced to what shows each fault.
#include "ImageFileTestUtil.h"
#include "support/ImageFileWriters.h"
#include "support/PngFixtures.h"

#include <png.h>
#include <zlib.h>

using namespace imagetest;
using namespace quarn;
using namespace quarn::video;

namespace {

// A PVR header whose data size is below the size of level 0 gave an image
// that read past its pixel block (a size of 0 was taken as "natural size").
TEST(ImageReaderFuzzRegression, PvrDataSizeBelowLevelZeroIsRefused) {
    LoaderPtr loader(createImageLoaderPVR());
    struct Case {
        u32 flags;
        u32 surfaces;
        int64_t dataSize;
        size_t stored;
        bool loads;
    };
    const Case cases[] = {
        {18, 1, 0, 16, false},           // RGBA 8888, 2 x 2 needs 16 bytes
        {18, 1, 8, 16, false},           // half of level 0
        {18 | 0x1000, 6, 0, 12, false},  // the fuzzer's cube map with no data
        {18, 1, 16, 16, true},           // exactly level 0
    };
    for (const Case& c : cases) {
        kvtest::PvrFileFields fields;
        fields.width = 2;
        fields.height = 2;
        fields.flags = c.flags;
        fields.surfaces = c.surfaces;
        fields.dataSize = c.dataSize;
        fields.data.assign(c.stored, 0x5A);
        CCaptureLogger log;
        ImagePtr image = load(loader.loader, kvtest::makePvr(fields), "cut.pvr");
        EXPECT_EQ(static_cast<bool>(image), c.loads) << "data size " << c.dataSize;
        if (image) {
            EXPECT_GE(image->getImageDataSizeInBytes(), 16u);
            EXPECT_EQ(pixelsOf(image.get()), std::vector<unsigned char>(16, 0x5A));
        } else {
            EXPECT_TRUE(log.contains("corrupt PVR file", ELL_ERROR));
        }
    }
}

std::vector<unsigned char> pngChunk(const char* type, const std::vector<unsigned char>& payload) {
    std::vector<unsigned char> chunk;
    const u32 length = static_cast<u32>(payload.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.push_back(static_cast<unsigned char>(length >> shift));
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), payload.begin(), payload.end());
    const uLong crc = crc32(0, chunk.data() + 4, static_cast<uInt>(payload.size() + 4));
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.push_back(static_cast<unsigned char>(crc >> shift));
    return chunk;
}

// A 41-byte PNG whose header claims 24816 x 11240 RGBA made the reader
// allocate over a gigabyte before reading any pixel data.
TEST(ImageReaderFuzzRegression, PngHeaderClaimingMoreThanTheFileHoldsIsRefused) {
    LoaderPtr loader(createImageLoaderPNG());
    std::vector<unsigned char> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const std::vector<unsigned char> ihdr = {0, 0, 0x60, 0xF0, 0, 0, 0x2B, 0xE8, 8, PNG_COLOR_TYPE_RGB_ALPHA, 0, 0, 0};
    const std::vector<unsigned char> header = pngChunk("IHDR", ihdr);
    file.insert(file.end(), header.begin(), header.end());
    const std::vector<unsigned char> idat = pngChunk("IDAT", {0x78, 0x9C, 0x03, 0x00});
    file.insert(file.end(), idat.begin(), idat.end());

    CCaptureLogger log;
    EXPECT_FALSE(load(loader.loader, file, "huge.png"));
    EXPECT_TRUE(log.contains("LOAD PNG: image larger than the file can hold", ELL_ERROR));
}

// A palette PNG of 2 x 1 pixels, index 0 see-through, with the given chunks
// between the palette and the pixel data.
std::vector<unsigned char> palettePng(const std::vector<std::vector<unsigned char> >& extraChunks) {
    std::vector<unsigned char> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto append = [&file](const std::vector<unsigned char>& chunk) {
        file.insert(file.end(), chunk.begin(), chunk.end());
    };
    append(pngChunk("IHDR", {0, 0, 0, 2, 0, 0, 0, 1, 8, PNG_COLOR_TYPE_PALETTE, 0, 0, 0}));
    append(pngChunk("PLTE", {10, 20, 30, 40, 50, 60}));
    append(pngChunk("tRNS", {0}));
    for (const std::vector<unsigned char>& chunk : extraChunks)
        append(chunk);
    const unsigned char raw[] = {0, 0, 1};
    std::vector<unsigned char> packed(64);
    uLongf packedSize = static_cast<uLongf>(packed.size());
    compress(packed.data(), &packedSize, raw, sizeof(raw));
    packed.resize(packedSize);
    append(pngChunk("IDAT", packed));
    append(pngChunk("IEND", {}));
    return file;
}

// An ancillary chunk whose length field said 1.3 GB made libpng allocate
// that much before finding the file ends; such chunks are now skipped, and
// skipping them must leave the picture (and its transparency) as it was.
TEST(ImageReaderFuzzRegression, PngAncillaryChunksAreSkippedWithoutChangingThePicture) {
    LoaderPtr loader(createImageLoaderPNG());
    std::vector<unsigned char> text = {'k', 0, 'v'};
    const std::vector<unsigned char> withChunks =
        palettePng({pngChunk("tEXt", text), pngChunk("sPLT", std::vector<unsigned char>(300, 7)),
                    pngChunk("gAMA", {0, 0, 0xB1, 0x8F}), pngChunk("pHYs", std::vector<unsigned char>(9, 1))});
    for (const std::vector<unsigned char>& file : {palettePng({}), withChunks}) {
        ImagePtr image = load(loader.loader, file, "palette.png");
        ASSERT_TRUE(image);
        ASSERT_EQ(image->getPixelFormat(), EPF_R8G8B8A8);
        EXPECT_EQ(pixelsOf(image.get()), (std::vector<unsigned char>{10, 20, 30, 0, 40, 50, 60, 255}));
    }

    // The fuzzer's file: a chunk claiming far more than the file holds.
    std::vector<unsigned char> cut = palettePng({});
    const unsigned char hugeSplt[] = {0x51, 0, 0, 0, 's', 'P', 'L', 'T', 0xFF, 0x69};
    cut.insert(cut.begin() + 33, hugeSplt, hugeSplt + sizeof(hugeSplt));
    cut.resize(33 + sizeof(hugeSplt) + 40);
    CCaptureLogger log;
    EXPECT_FALSE(load(loader.loader, cut, "cut.png"));
    EXPECT_TRUE(log.contains("PNG FATAL ERROR", ELL_ERROR));
}

// The bound must not refuse real files that compress as well as deflate can.
TEST(ImageReaderFuzzRegression, PngOfUniformPixelsStillLoads) {
    LoaderPtr loader(createImageLoaderPNG());
    kvtest::PngFileFields fields;
    fields.width = 1024;
    fields.height = 1024;
    fields.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    fields.rows.assign(fields.width * fields.height * 4, 0);
    const std::vector<unsigned char> file = kvtest::makePng(fields);
    ImagePtr image = load(loader.loader, file, "flat.png");
    ASSERT_TRUE(image) << file.size() << " bytes";
    EXPECT_EQ(image->getDimension(), core::dimension2d<s32>(1024, 1024));
    EXPECT_EQ(image->getPixel(1023, 1023).color, 0u);
}

} // namespace
