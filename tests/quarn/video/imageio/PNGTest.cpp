/*
 * Checks the PNG reader against files built by makePng and the PNG writer against what readPng
 * decodes from its output. The cases run as tables that pair an input with the format and bytes it
 * must give. A last test joins both halves by loading what the writer produced. Refusals are
 * checked by the message that a CCaptureLogger, created before the call, has recorded.
 */
#include "ImageFileTestUtil.h"
#include "support/PngFixtures.h"

#include <png.h>

using namespace imagetest;
using namespace quarn;
using namespace quarn::video;
using kvtest::PngFileFields;

namespace {

TEST(PNGReader, EveryColourTypeBecomesEightBitRGBOrRGBA) {
    LoaderPtr loader(createImageLoaderPNG());
    struct Case {
        const char* what;
        PngFileFields fields;
        E_PIXEL_FORMAT format;
        std::vector<unsigned char> pixels;
    };
    std::vector<Case> cases;
    {
        PngFileFields s;
        s.width = 2;
        s.height = 1;
        s.colorType = PNG_COLOR_TYPE_PALETTE;
        s.palette = {10, 20, 30, 40, 50, 60};
        s.rows = {0, 1};
        cases.push_back({"palette", s, EPF_R8G8B8, {10, 20, 30, 40, 50, 60}});
        // The case above holds its own copy of s, so adding transparency here changes only the
        // next case: the same two pixels now gain alpha 128 and 255.
        s.trns = {128, 255};
        cases.push_back({"palette with transparency", s, EPF_R8G8B8A8, {10, 20, 30, 128, 40, 50, 60, 255}});
    }
    {
        PngFileFields s;
        s.width = 3;
        s.height = 1;
        s.colorType = PNG_COLOR_TYPE_GRAY;
        s.bitDepth = 1;
        // 0xA0 is 1010 0000 in binary: the top three bits are the pixels and the other five pad
        // the byte. A set bit becomes 255 in all three channels.
        s.rows = {0xA0}; // 1, 0, 1
        cases.push_back({"1-bit grey", s, EPF_R8G8B8, {255, 255, 255, 0, 0, 0, 255, 255, 255}});
    }
    {
        PngFileFields s;
        s.width = 1;
        s.height = 2;
        s.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
        s.bitDepth = 16;
        // PNG stores 16-bit samples high byte first, so the first pixel is grey 0x1234 with alpha
        // 0x5678. The reader keeps the high bytes: 0x12 three times, then 0x56.
        s.rows = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
        cases.push_back({"16-bit grey and alpha", s, EPF_R8G8B8A8, {0x12, 0x12, 0x12, 0x56, 0x9A, 0x9A, 0x9A, 0xDE}});
    }
    {
        PngFileFields s;
        s.width = 1;
        s.height = 1;
        s.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        s.rows = {1, 2, 3, 4};
        cases.push_back({"RGBA", s, EPF_R8G8B8A8, {1, 2, 3, 4}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> bytes = kvtest::makePng(c.fields);
        ASSERT_FALSE(bytes.empty());
        // The format check gets a file of its own, so wherever it leaves the read position cannot
        // affect the load below.
        FilePtr probe(bytes, "x");
        EXPECT_TRUE(loader->isALoadableFileFormat(probe));
        ImagePtr image = load(loader.loader, bytes, "x.png");
        ASSERT_TRUE(image);
        EXPECT_EQ(image->getPixelFormat(), c.format);
        EXPECT_EQ(pixelsOf(image.get()), c.pixels);
    }
}

TEST(PNGReader, DamagedFilesAreRefusedWithTheirReason) {
    LoaderPtr loader(createImageLoaderPNG());
    PngFileFields s;
    s.width = 64;
    s.height = 64;
    s.colorType = PNG_COLOR_TYPE_RGB;
    for (int i = 0; i < 64 * 64 * 3; ++i)
        s.rows.push_back(static_cast<unsigned char>(i * 7));
    std::vector<unsigned char> whole = kvtest::makePng(s);

    CCaptureLogger log;
    // Half the file still has the whole signature, so this failure comes from libpng running out
    // of data and not from the signature check.
    std::vector<unsigned char> cut(whole.begin(), whole.begin() + whole.size() / 2);
    EXPECT_FALSE(load(loader.loader, cut, "cut.png"));
    EXPECT_TRUE(log.contains("PNG FATAL ERROR: Read Error", ELL_ERROR));

    log.clear();
    // Five bytes are fewer than the 8-byte signature, so the read itself falls short before any
    // comparison.
    EXPECT_FALSE(load(loader.loader, std::vector<unsigned char>(whole.begin(), whole.begin() + 5), "short.png"));
    EXPECT_TRUE(log.contains("LOAD PNG: can't read file", ELL_ERROR));

    log.clear();
    std::vector<unsigned char> notPng = whole;
    // Byte 1 is the 'P' of the signature.
    notPng[1] = 'X';
    EXPECT_FALSE(load(loader.loader, notPng, "bad.png"));
    EXPECT_TRUE(log.contains("LOAD PNG: not really a png", ELL_ERROR));

    // The reader wants the extension with its dot at the very end of the name, and mixed case does
    // not match.
    EXPECT_TRUE(loader->isALoadableFileExtension("a.PNG"));
    EXPECT_FALSE(loader->isALoadableFileExtension("a.Png"));
    EXPECT_FALSE(loader->isALoadableFileExtension("a.png.bak"));
    EXPECT_FALSE(loader->isALoadableFileExtension("png"));
}

TEST(PNGWriter, WritesWhatTheImageHolds) {
    IImageWriter* writer = createImageWriterPNG();
    // Unlike the reader, the writer accepts the extension when more text follows it.
    EXPECT_TRUE(writer->isAWriteableFileExtension("shot.png.tmp"));

    struct Case {
        const char* what;
        E_PIXEL_FORMAT format;
        std::vector<unsigned char> pixel; // one pixel as stored
        int colorType;
        int bitDepth;
        std::vector<unsigned char> expected; // the PNG's samples
    };
    // 16-bit pixels are stored low byte first. {0x00, 0xF8} is 0xF800, red 31 of 31, which widens
    // to 255; {0x1F, 0x00} is 0x001F, full blue with the alpha bit clear. L16 {0x34, 0x12} is
    // 0x1234, which PNG stores as 0x12, 0x34.
    const Case cases[] = {
        {"A8R8G8B8 moves alpha last", EPF_A8R8G8B8, {9, 1, 2, 3}, PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 9}},
        {"B8G8R8A8 swaps red and blue", EPF_B8G8R8A8, {3, 2, 1, 9}, PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 9}},
        {"B8G8R8 swaps red and blue", EPF_B8G8R8, {3, 2, 1}, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3}},
        {"R5G6B5 becomes 8-bit RGB", EPF_R5G6B5, {0x00, 0xF8}, PNG_COLOR_TYPE_RGB, 8, {255, 0, 0}},
        {"A1R5G5B5 becomes RGBA", EPF_A1R5G5B5, {0x1F, 0x00}, PNG_COLOR_TYPE_RGB_ALPHA, 8, {0, 0, 255, 0}},
        {"L8A8 is grey and alpha", EPF_L8A8, {7, 200}, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {7, 200}},
        {"A8L8 puts alpha last", EPF_A8L8, {200, 7}, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {7, 200}},
        {"L16 keeps both bytes", EPF_L16, {0x34, 0x12}, PNG_COLOR_TYPE_GRAY, 16, {0x12, 0x34}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the image, so this copy outlives any use the image makes of the pointer.
        std::vector<unsigned char> pixel = c.pixel;
        ImagePtr image(new CImage(c.format, core::dimension2d<s32>(1, 1), pixel.data(), false, true));
        bool ok = false;
        kvtest::PngDecoded png = kvtest::readPng(write(writer, image.get(), &ok));
        ASSERT_TRUE(ok);
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.colorType, c.colorType);
        EXPECT_EQ(png.bitDepth, c.bitDepth);
        EXPECT_EQ(png.rows, c.expected);
    }

    CCaptureLogger log;
    // A 4 x 4 DXT1 image is a single 8-byte block.
    std::vector<unsigned char> block(8, 0);
    ImagePtr dxt(new CImage(EPF_COMPRESSED_RGBA_S3TC_DXT1, core::dimension2d<s32>(4, 4), block.data(), true, false));
    bool ok = true;
    EXPECT_TRUE(write(writer, dxt.get(), &ok).empty());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(log.contains("PGNWriter: can only handle fixed bit width RGB/L+A formats", ELL_ERROR));
    writer->drop();
}

TEST(PNGWriter, RoundTripThroughTheReader) {
    IImageWriter* writer = createImageWriterPNG();
    LoaderPtr loader(createImageLoaderPNG());
    ImagePtr image(new CImage(EPF_R8G8B8A8, core::dimension2d<s32>(5, 3)));
    // The 60 bytes are all different, even after wrapping at 256, because 11 is odd; a swapped
    // channel or row would therefore show.
    for (u32 i = 0; i < image->getImageDataSizeInBytes(); ++i)
        static_cast<unsigned char*>(image->getData())[i] = static_cast<unsigned char>(i * 11 + 3);
    bool ok = false;
    ImagePtr back = load(loader.loader, write(writer, image.get(), &ok), "rt.png");
    ASSERT_TRUE(ok);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getPixelFormat(), EPF_R8G8B8A8);
    EXPECT_EQ(pixelsOf(back.get()), pixelsOf(image.get()));
    writer->drop();
}

} // namespace
