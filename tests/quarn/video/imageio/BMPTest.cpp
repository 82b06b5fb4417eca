#include "ImageFileTestUtil.h"
#include "support/ImageFileWriters.h"

using namespace imagetest;
using namespace quarn;
using namespace quarn::video;
using kvtest::BmpFileFields;

namespace {

// A pixel of an EPF_R5G5B5A1 image (the image offers no colour access for it).
uint16_t px(const ImagePtr& image, int x, int y) {
    uint16_t v;
    std::memcpy(&v, static_cast<const unsigned char*>(image->getData()) + y * image->getPitch() + x * 2, 2);
    return v;
}
const uint16_t OpaqueBlack = 0x0001, OpaqueWhite = 0xFFFF, OpaqueRed = 0xF801, OpaqueGreen = 0x07C1,
               OpaqueBlue = 0x003F;

std::vector<unsigned char> rows(std::initializer_list<std::vector<unsigned char>> list) {
    std::vector<unsigned char> out;
    for (const auto& r : list)
        out.insert(out.end(), r.begin(), r.end());
    return out;
}

TEST(BMPReader, TrueColourFilesKeepAFormatCloseToTheFile) {
    LoaderPtr loader(createImageLoaderBMP());
    // 3 x 2, 24-bit: rows of 9 bytes padded to 12, stored bottom row first.
    BmpFileFields rgb;
    rgb.width = 3;
    rgb.height = 2;
    rgb.pixelData = rows({{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}, {11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0}});
    ImagePtr image = load(loader.loader, kvtest::makeBmp(rgb), "a.bmp");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getPixelFormat(), EPF_R8G8B8);
    EXPECT_EQ(pixelsOf(image.get()),
              (std::vector<unsigned char>{13, 12, 11, 16, 15, 14, 19, 18, 17, 3, 2, 1, 6, 5, 4, 9, 8, 7}));

    // 32-bit without masks keeps the fourth byte as alpha.
    BmpFileFields bgra;
    bgra.width = 1;
    bgra.height = 1;
    bgra.bitsPerPixel = 32;
    bgra.pixelData = {10, 20, 30, 0};
    image = load(loader.loader, kvtest::makeBmp(bgra), "b.bmp");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getPixelFormat(), EPF_B8G8R8A8);
    EXPECT_EQ(image->getPixel(0, 0), SColor(30, 20, 10, 0));

    // 16-bit without masks comes out opaque; with 5-6-5 masks as R5G6B5.
    BmpFileFields plain16;
    plain16.width = 1;
    plain16.height = 1;
    plain16.bitsPerPixel = 16;
    plain16.pixelData = {0x1F, 0x00, 0, 0}; // blue, alpha bit clear
    image = load(loader.loader, kvtest::makeBmp(plain16), "c.bmp");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getPixelFormat(), EPF_R5G5B5A1);
    EXPECT_EQ(px(image, 0, 0), OpaqueBlue);

    BmpFileFields masked16 = plain16;
    masked16.compression = 3;
    masked16.paletteOrMasks = {0xF800, 0x07E0, 0x001F};
    masked16.pixelData = {0xE0, 0x07, 0, 0}; // green
    image = load(loader.loader, kvtest::makeBmp(masked16), "d.bmp");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getPixelFormat(), EPF_R5G6B5);
    EXPECT_EQ(image->getPixel(0, 0), SColor(0, 255, 0, 255));
}

TEST(BMPReader, PalettesAndRunLengthData) {
    LoaderPtr loader(createImageLoaderBMP());
    // 5 wide, 8-bit: rows of 8 bytes; each image row from the start of its file row.
    BmpFileFields indexed;
    indexed.width = 5;
    indexed.height = 1;
    indexed.bitsPerPixel = 8;
    indexed.paletteOrMasks = {0x000000FF, 0x0000FF00, 0x00FF0000};
    indexed.pixelData = {0, 1, 2, 1, 0, 9, 9, 9};
    ImagePtr image = load(loader.loader, kvtest::makeBmp(indexed), "p8.bmp");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getPixelFormat(), EPF_R5G5B5A1);
    // Palette words are blue, green, red and a spare byte, lowest first.
    EXPECT_EQ(px(image, 0, 0), OpaqueBlue);
    EXPECT_EQ(px(image, 1, 0), OpaqueGreen);
    EXPECT_EQ(px(image, 2, 0), OpaqueRed);

    // An index beyond the file's palette reads opaque black, never outside the palette.
    indexed.pixelData = {200, 0, 0, 0, 0, 0, 0, 0};
    image = load(loader.loader, kvtest::makeBmp(indexed), "p8-far.bmp");
    ASSERT_TRUE(image);
    EXPECT_EQ(px(image, 0, 0), OpaqueBlack);

    // A pixel-data size of 0 means the rest of the file.
    indexed.zeroDataSizeField = true;
    indexed.pixelData = {2, 2, 2, 2, 2, 0, 0, 0};
    image = load(loader.loader, kvtest::makeBmp(indexed), "p8-zero.bmp");
    ASSERT_TRUE(image);
    EXPECT_EQ(px(image, 4, 0), OpaqueRed);

    // 1-bit files are black and white whatever their palette says.
    BmpFileFields mono;
    mono.width = 2;
    mono.height = 1;
    mono.bitsPerPixel = 1;
    mono.paletteOrMasks = {0x00FF0000, 0x000000FF};
    mono.pixelData = {0x40, 0, 0, 0};
    image = load(loader.loader, kvtest::makeBmp(mono), "p1.bmp");
    ASSERT_TRUE(image);
    EXPECT_EQ(px(image, 0, 0), OpaqueBlack);
    EXPECT_EQ(px(image, 1, 0), OpaqueWhite);

    // RLE8: 03 07 | 00 00 | 00 03 01 02 03 00 | 00 01 on a 4 x 2 picture.
    BmpFileFields rle8;
    rle8.width = 4;
    rle8.height = 2;
    rle8.bitsPerPixel = 8;
    rle8.compression = 1;
    std::vector<uint32_t> grey;
    for (uint32_t i = 0; i < 8; ++i)
        grey.push_back(i * 0x101010u);
    rle8.paletteOrMasks = grey;
    rle8.pixelData = {0x03, 0x07, 0x00, 0x00, 0x00, 0x03, 0x01, 0x02, 0x03, 0x00, 0x00, 0x01};
    image = load(loader.loader, kvtest::makeBmp(rle8), "rle8.bmp");
    ASSERT_TRUE(image);
    // Stored bottom-up: the first decoded row is the image's last. Grey i
    // (i x 0x10 per channel) packs to 5-bit channels of value 2i.
    auto grey5551 = [](uint16_t i) { return static_cast<uint16_t>((2 * i) << 11 | (2 * i) << 6 | (2 * i) << 1 | 1); };
    const uint16_t expected[2][4] = {{grey5551(1), grey5551(2), grey5551(3), OpaqueBlack},
                                     {grey5551(7), grey5551(7), grey5551(7), OpaqueBlack}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(px(image, x, y), expected[y][x]) << x << "," << y;

    // RLE4: the run 05 A3 gives A, 3, A, 3, A.
    BmpFileFields rle4;
    rle4.width = 5;
    rle4.height = 1;
    rle4.bitsPerPixel = 4;
    rle4.compression = 2;
    std::vector<uint32_t> sixteen;
    for (uint32_t i = 0; i < 16; ++i)
        sixteen.push_back(i * 0x111111u);
    rle4.paletteOrMasks = sixteen;
    rle4.pixelData = {0x05, 0xA3, 0x00, 0x01};
    image = load(loader.loader, kvtest::makeBmp(rle4), "rle4.bmp");
    ASSERT_TRUE(image);
    // Grey i x 0x11 packs to 5-bit channels of (i x 0x11) >> 3.
    auto grey16 = [](uint16_t i) {
        const uint16_t c = static_cast<uint16_t>((i * 0x11) >> 3);
        return static_cast<uint16_t>(c << 11 | c << 6 | c << 1 | 1);
    };
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(px(image, x, 0), grey16(x % 2 ? 0x3 : 0xA)) << x;

    // One two-byte run may paint 255 pixels: the most the size bound allows.
    rle8.width = 255;
    rle8.height = 1;
    rle8.pixelData = {0xFF, 0x02};
    image = load(loader.loader, kvtest::makeBmp(rle8), "rle-full-run.bmp");
    ASSERT_TRUE(image);
    EXPECT_EQ(px(image, 254, 0), px(image, 0, 0));

    // Run-length streams that reach past the picture stop at its end.
    rle8.width = 4;
    rle8.height = 2;
    rle8.pixelData = {0xFF, 0x01, 0x00, 0x02, 0xFF, 0xFF, 0x05, 0x01, 0x00, 0xFF};
    EXPECT_TRUE(load(loader.loader, kvtest::makeBmp(rle8), "rle-wild.bmp"));
}

TEST(BMPReader, RefusesBadHeaders) {
    LoaderPtr loader(createImageLoaderBMP());
    struct Case {
        const char* what;
        BmpFileFields fields;
        const char* message; // null: refused without a message
    };
    BmpFileFields base;
    base.width = 2;
    base.height = 2;
    base.pixelData.assign(16, 0);
    std::vector<Case> cases;
    cases.push_back({"compression 4", base, "Compression mode not supported."});
    cases.back().fields.compression = 4;
    cases.push_back({"masks matching no format", base, "BMP format not supported"});
    cases.back().fields.bitsPerPixel = 32;
    cases.back().fields.compression = 3;
    cases.back().fields.paletteOrMasks = {0x3, 0xC, 0x30};
    cases.back().fields.pixelData.assign(16, 0);
    cases.push_back({"no signature", base, nullptr});
    cases.back().fields.signature = "XX";
    cases.push_back({"bit count 7", base, nullptr});
    cases.back().fields.bitsPerPixel = 7;
    cases.push_back({"data offset inside the header", base, "Invalid BMP data offset"});
    cases.back().fields.dataOffsetAdjust = -10;
    cases.push_back({"top-down rows", base, "Unsupported BMP dimensions"});
    cases.back().fields.height = -2;
    cases.push_back({"pixels missing", base, "Truncated BMP file"});
    cases.back().fields.pixelData.resize(6);
    // 1 KB of runs cannot paint 20000 x 20000 pixels, so nothing is allocated for them.
    cases.push_back({"run-length picture beyond its data", base, "BMP run-length data too short"});
    cases.back().fields.width = 20000;
    cases.back().fields.height = 20000;
    cases.back().fields.bitsPerPixel = 8;
    cases.back().fields.compression = 1;
    cases.back().fields.pixelData.assign(1024, 0xFF);
    cases.push_back({"huge dimensions, tiny file", base, "BMP image too large"});
    cases.back().fields.width = 0x7FFFFFF;
    cases.back().fields.height = 0x7FFFFFF;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCaptureLogger log;
        EXPECT_FALSE(load(loader.loader, kvtest::makeBmp(c.fields), "bad.bmp"));
        if (c.message)
            EXPECT_TRUE(log.contains(c.message, ELL_ERROR));
        else
            EXPECT_TRUE(log.entries().empty());
    }
    FilePtr header(kvtest::makeBmp(base), "x");
    EXPECT_TRUE(loader->isALoadableFileFormat(header));
    EXPECT_TRUE(loader->isALoadableFileExtension("A.BMP"));
    EXPECT_FALSE(loader->isALoadableFileExtension("a.Bmp"));
}

} // namespace
