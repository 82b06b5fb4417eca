/*
 * Checks the TGA reader and writer on small files whose bytes can be followed by hand. Reader
 * tests fill a TgaFileFields, let makeTga build the file and compare the loaded pixels, covering
 * row order, channel order, run-length packets, an image ID and a colour map. Refused files must
 * log their exact reason. Writer tests look at header, pixel and footer bytes directly, then load
 * the output again to compare it with the source image.
 */
#include "ImageFileTestUtil.h"
#include "support/ImageFileWriters.h"

using namespace imagetest;
using namespace quarn;
using namespace quarn::video;
using kvtest::TgaFileFields;

namespace {

TEST(TGAReader, RowOrderAndChannelOrderFollowTheHeader) {
    LoaderPtr loader(createImageLoaderTGA());
    // 24-bit, descriptor 0x00: stored bottom row first, bytes blue, green, red.
    TgaFileFields bottomUp;
    bottomUp.width = 2;
    bottomUp.height = 2;
    bottomUp.depth = 24;
    bottomUp.descriptor = 0x00;
    // The last stored row becomes the first, and each pixel is reversed to red, green, blue: 7, 8,
    // 9 turns into 9, 8, 7 at the start of the image.
    bottomUp.pixels = {1, 2, 3, 4, 5, 6, /* top row last */ 7, 8, 9, 10, 11, 12};
    ImagePtr image = load(loader.loader, kvtest::makeTga(bottomUp), "a.tga");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getPixelFormat(), EPF_R8G8B8);
    EXPECT_EQ(pixelsOf(image.get()), (std::vector<unsigned char>{9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}));

    // 32-bit, descriptor 0x20: copied as stored.
    TgaFileFields topDown;
    topDown.width = 1;
    topDown.height = 2;
    topDown.depth = 32;
    // Bit 0x20 of the descriptor marks the top row as stored first, so no rows are turned round.
    // The file's byte order is already that of B8G8R8A8, so no channels move either.
    topDown.descriptor = 0x20;
    topDown.pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    image = load(loader.loader, kvtest::makeTga(topDown), "b.tga");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getPixelFormat(), EPF_B8G8R8A8);
    EXPECT_EQ(pixelsOf(image.get()), topDown.pixels);
}

TEST(TGAReader, RunLengthPacketsAndSkippedColourMap) {
    LoaderPtr loader(createImageLoaderTGA());
    TgaFileFields rle;
    // Type 10 is run-length encoded true colour.
    rle.imageType = 10;
    rle.width = 7;
    rle.height = 1;
    rle.depth = 32;
    // A run of 4 equal pixels, then a raw packet of 3.
    rle.pixels = {0x83, 1, 2, 3, 4, 0x02, 10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33};
    ImagePtr image = load(loader.loader, kvtest::makeTga(rle), "rle.tga");
    ASSERT_TRUE(image);
    EXPECT_EQ(pixelsOf(image.get()), (std::vector<unsigned char>{1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 10,
                                                                 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33}));

    // A run reaching past the image is cut at its end.
    rle.width = 2;
    // 0x85 announces 5 + 1 = 6 pixels, but the image has room for two.
    rle.pixels = {0x85, 9, 9, 9, 9};
    image = load(loader.loader, kvtest::makeTga(rle), "long-run.tga");
    ASSERT_TRUE(image);
    EXPECT_EQ(pixelsOf(image.get()), (std::vector<unsigned char>{9, 9, 9, 9, 9, 9, 9, 9}));

    // A 256-entry, 24-bit colour map (768 bytes) and an image ID before the pixels.
    TgaFileFields mapped;
    mapped.imageId = {'i', 'd'};
    mapped.colorMapType = 1;
    mapped.colorMapLength = 256;
    mapped.colorMapEntryBits = 24;
    // The filler differs from every pixel byte below, so reading the pixels from the wrong offset
    // would show.
    mapped.colorMap.assign(768, 0xEE);
    mapped.width = 1;
    mapped.height = 1;
    mapped.depth = 32;
    mapped.pixels = {5, 6, 7, 8};
    image = load(loader.loader, kvtest::makeTga(mapped), "map.tga");
    ASSERT_TRUE(image);
    EXPECT_EQ(pixelsOf(image.get()), mapped.pixels);
}

TEST(TGAReader, RefusesWhatItCannotRead) {
    LoaderPtr loader(createImageLoaderTGA());
    struct Case {
        const char* what;
        uint8_t imageType;
        uint8_t depth;
        uint16_t width;
        size_t pixelBytes;
        const char* message;
    };
    // The grey 8-bit case breaks both the type and the depth rule, and its message shows which is
    // checked first. In the run-length case the first 0x01 asks for two raw pixels, 8 bytes, while
    // only 2 bytes remain.
    const Case cases[] = {
        {"colour-mapped", 1, 32, 1, 4, "Unsupported TGA file type"},
        {"grey", 3, 32, 1, 4, "Unsupported TGA file type"},
        {"8-bit depth checked before the type", 3, 8, 1, 1, "Unsupported TGA format"},
        {"pixels missing", 2, 32, 4, 8, "Truncated TGA file"},
        {"huge header, tiny file", 2, 32, 65535, 4, "Truncated TGA file"},
        {"run-length input ends early", 10, 32, 4, 3, "Truncated TGA file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCaptureLogger log;
        TgaFileFields fields;
        fields.imageType = c.imageType;
        fields.depth = c.depth;
        fields.width = c.width;
        // Images are square here, so the 65535 case claims 65535 x 65535 x 4 = 17179344900 bytes,
        // more than 32 bits can count.
        fields.height = c.width;
        // A footer would add 26 bytes after the pixels, which could be taken for some of the
        // missing data.
        fields.footer = false;
        fields.pixels.assign(c.pixelBytes, 0x01);
        EXPECT_FALSE(load(loader.loader, kvtest::makeTga(fields), "bad.tga"));
        EXPECT_TRUE(log.contains(c.message, ELL_ERROR));
    }
}

TEST(TGAReader, RecognisesTheFooterOrTheExtension) {
    LoaderPtr loader(createImageLoaderTGA());
    TgaFileFields fields;
    fields.width = fields.height = 1;
    fields.pixels = {1, 2, 3, 4};
    // The name has no extension, so only the file's content can identify it.
    FilePtr withFooter(kvtest::makeTga(fields), "noext");
    EXPECT_TRUE(loader->isALoadableFileFormat(withFooter));
    fields.footer = false;
    FilePtr without(kvtest::makeTga(fields), "noext");
    EXPECT_FALSE(loader->isALoadableFileFormat(without));
    // One byte short of the 26-byte footer, so there is nothing to look for at the end.
    FilePtr tiny(std::vector<unsigned char>(25, 0), "tiny");
    EXPECT_FALSE(loader->isALoadableFileFormat(tiny));
    EXPECT_TRUE(loader->isALoadableFileExtension("PIC.TGA"));
    EXPECT_TRUE(loader->isALoadableFileExtension("a.tga.bak"));
    EXPECT_FALSE(loader->isALoadableFileExtension("a.Tga"));
}

TEST(TGAWriter, WritesDepthByFormatAndReadsBack) {
    IImageWriter* writer = createImageWriterTGA();
    LoaderPtr loader(createImageLoaderTGA());

    // 16-bit formats become A1R5G5B5 with descriptor 0x21.
    ImagePtr rgb565(new CImage(EPF_R5G6B5, core::dimension2d<s32>(2, 1)));
    rgb565->setPixel(0, 0, SColor(255, 0, 0, 255));
    rgb565->setPixel(1, 0, SColor(0, 0, 255, 255));
    bool ok = false;
    std::vector<unsigned char> bytes = write(writer, rgb565.get(), &ok);
    ASSERT_TRUE(ok);
    // An 18-byte header, two pixels of 2 bytes and the 26-byte footer.
    ASSERT_EQ(bytes.size(), 18u + 4u + 26u);
    EXPECT_EQ(bytes[16], 16);
    // 0x20 for top row first, plus 1 for the single alpha bit.
    EXPECT_EQ(bytes[17], 0x21);
    // The footer's final byte is a terminating zero, so the range stops one short of the end and
    // takes the 17 characters before it.
    EXPECT_EQ(std::string(bytes.end() - 18, bytes.end() - 1), "TRUEVISION-XFILE.");

    // 32-bit: bytes blue, green, red, alpha, top row first.
    ImagePtr rgba(new CImage(EPF_R8G8B8A8, core::dimension2d<s32>(1, 2)));
    const unsigned char source[] = {10, 20, 30, 40, 50, 60, 70, 80};
    std::memcpy(rgba->getData(), source, sizeof(source));
    bytes = write(writer, rgba.get(), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(bytes[16], 32);
    EXPECT_EQ(bytes[17], 0x20);
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 18, bytes.begin() + 26),
              (std::vector<unsigned char>{30, 20, 10, 40, 70, 60, 50, 80}));
    ImagePtr back = load(loader.loader, bytes, "back.tga");
    ASSERT_TRUE(back);
    // Compared as colours, because the file comes back as B8G8R8A8 and its raw bytes differ from
    // the R8G8B8A8 source.
    EXPECT_EQ(back->getPixel(0, 1), rgba->getPixel(0, 1));

    // 24-bit round trip of a converted image.
    ImagePtr rgb(new CImage(EPF_R8G8B8, core::dimension2d<s32>(3, 2)));
    // 3 x 2 pixels of 3 bytes; the largest value is 17 * 13 = 221, so no two bytes are equal.
    for (int i = 0; i < 18; ++i)
        static_cast<unsigned char*>(rgb->getData())[i] = static_cast<unsigned char>(i * 13);
    bytes = write(writer, rgb.get(), &ok);
    ASSERT_TRUE(ok);
    back = load(loader.loader, bytes, "rgb.tga");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getPixelFormat(), EPF_R8G8B8);
    EXPECT_EQ(pixelsOf(back.get()), pixelsOf(rgb.get()));

    // What convert refuses is not written at all.
    CCaptureLogger log;
    std::vector<unsigned char> block(8, 0);
    ImagePtr dxt(new CImage(EPF_COMPRESSED_RGBA_S3TC_DXT1, core::dimension2d<s32>(4, 4), block.data(), true, false));
    bytes = write(writer, dxt.get(), &ok);
    EXPECT_FALSE(ok);
    // An empty result shows that not even a header was written before the refusal.
    EXPECT_TRUE(bytes.empty());
    writer->drop();
}

} // namespace
