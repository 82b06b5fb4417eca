// CImage: memory layouts of the constructors, pixel layouts per format,
// fill, clipped lines, rectangles, blended copies, converting copies and the
// box-filtered scaling copy.
#include "quarn/video/image/CImage.h"

#include "support/CCaptureLogger.h"

#include <boost/intrusive_ptr.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::video;
using quarn::core::dimension2d;
using quarn::core::position2d;
using quarn::core::rect;

namespace {

// The pointer adds a reference when it takes the raw image and drops it at the end of its scope,
// so the tests never release an image themselves.
typedef boost::intrusive_ptr<CImage> ImagePtr;
typedef std::vector<u8> Bytes;

// With mips set, the constructor also creates the chain of smaller levels. The pixels of level 0
// are not relied on by the tests, which clear, fill or set them before reading.
ImagePtr make(E_PIXEL_FORMAT format, s32 w, s32 h, bool mips = false) {
    return ImagePtr(new CImage(format, dimension2d<s32>(w, h), mips));
}

// Reads memory directly and not through getPixel(), so that a layout error made alike in writing
// and reading cannot cancel out. There is no bounds check: x and y must lie inside the image, and
// the format must have whole bytes per pixel.
Bytes pixelBytes(const ImagePtr& image, s32 x, s32 y) {
    u32 bpp = pixel_format::getDesc(image->getPixelFormat()).bytesPerPixel;
    const u8* p = static_cast<const u8*>(image->getData()) + y * image->getPitch() + x * bpp;
    return Bytes(p, p + bpp);
}

// Copies exactly one pixel, so bytes must hold at least bytesPerPixel values. It allows bit
// patterns to be stored that setPixel() would not produce, or in formats it does not handle.
void setBytes(const ImagePtr& image, s32 x, s32 y, const Bytes& bytes) {
    u32 bpp = pixel_format::getDesc(image->getPixelFormat()).bytesPerPixel;
    std::memcpy(static_cast<u8*>(image->getData()) + y * image->getPitch() + x * bpp, bytes.data(), bpp);
}

// Needs an image that has memory; an empty one returns null from getData().
void clear(const ImagePtr& image, u8 value) { std::memset(image->getData(), value, image->getImageDataSizeInBytes()); }

// Gives colours as text, so that a failed comparison prints the four channels in the order red,
// green, blue, alpha.
std::string rgba(SColor c) {
    return std::to_string(c.getRed()) + "," + std::to_string(c.getGreen()) + "," + std::to_string(c.getBlue()) + "," +
           std::to_string(c.getAlpha());
}

} // namespace

TEST(CImage, NewImagesAndMipChains) {
    ImagePtr plain = make(EPF_R8G8B8, 5, 3);
    EXPECT_EQ(plain->getReferenceCount(), 1); // the holder's reference only
    // Rows are packed without padding: 5 pixels x 3 bytes = 15, and 3 such rows make 45.
    EXPECT_EQ(plain->getPitch(), 15u);
    EXPECT_EQ(plain->getImageDataSizeInBytes(), 45u);
    EXPECT_NE(plain->getData(), nullptr);
    EXPECT_EQ(plain->getMipMapsData(), nullptr);
    EXPECT_TRUE(plain->isOwningMemory());

    ImagePtr single = make(EPF_R8G8B8A8, 1, 1, true);
    // A 1 x 1 image has no smaller level, yet asking for a chain still gives an array, holding
    // just the terminating null. Without the request the pointer itself is null, as above.
    ASSERT_NE(single->getMipMapsData(), nullptr);
    EXPECT_EQ(single->getMipMapsData()[0], nullptr);
    EXPECT_EQ(single->getMipMapCount(), 0u);

    ImagePtr wide = make(EPF_A8, 256, 1, true);
    // The width halves from 256 to 1 in eight steps, while the height stays at 1. Level 0 is not
    // counted, so level i is found at levels[i - 1].
    EXPECT_EQ(wide->getMipMapCount(), 8u);
    void** levels = wide->getMipMapsData();
    for (u32 i = 1; i <= 8; ++i) {
        EXPECT_EQ(wide->getDimension(i), dimension2d<s32>(256 >> i, 1));
        const u8* level = static_cast<const u8*>(levels[i - 1]);
        // New levels are prefilled with 15 x (i - 1), from 0 at level 1 to 105 at level 8.
        // Checking the first and the last byte shows that the fill spans the whole level.
        EXPECT_EQ(level[0], (u8)(15 * (i - 1))) << "level " << i;
        EXPECT_EQ(level[(256 >> i) - 1], (u8)(15 * (i - 1))) << "level " << i;
    }
    EXPECT_EQ(levels[8], nullptr);

    // Compressed images hold the format's size, not pitch x height.
    ImagePtr pvr = make(EPF_COMPRESSED_RGBA_PVRTC_4BPP, 8, 8);
    // At 4 bits per pixel, 64 pixels take 32 bytes.
    EXPECT_EQ(pvr->getImageDataSizeInBytes(), 32u);

    // The logger has to exist before the image is made, because the message is logged by the
    // constructor.
    CCaptureLogger log;
    // 65536 x 65536 x 4 is 2^34 bytes, which does not fit in 32 bits. The constructor must notice
    // this and leave an empty image, not allocate a wrapped-around size.
    ImagePtr huge = make(EPF_R8G8B8A8, 65536, 65536);
    EXPECT_EQ(huge->getPixelFormat(), EPF_UNKNOWN);
    EXPECT_EQ(huge->getData(), nullptr);
    EXPECT_TRUE(log.contains("image too large", ELL_ERROR));
}

TEST(CImage, Dimensions) {
    // Each side is halved per level and held at 1: 10 >> 3 is 1, and 3 >> 3 would be 0.
    EXPECT_EQ(make(EPF_A8, 10, 3)->getDimension(3), dimension2d<s32>(1, 1));
    EXPECT_EQ(make(EPF_A8, 16, 16)->getDimension(3), dimension2d<s32>(2, 2));
    // Shifting a 32-bit value by 32 or more is undefined in C++, so levels this high need handling
    // of their own to come out as 1.
    EXPECT_EQ(make(EPF_A8, 16, 16)->getDimension(32), dimension2d<s32>(1, 1));
    EXPECT_EQ(make(EPF_A8, 16, 16)->getDimension(1000), dimension2d<s32>(1, 1));
    // The lower limit of 1 applies to sides that had a size to begin with; a zero side stays zero.
    EXPECT_EQ(make(EPF_A8, 0, 16)->getDimension(2), dimension2d<s32>(0, 4));
}

TEST(CImage, ForeignAndCopiedMemory) {
    Bytes data = {1, 2, 3, 4, 5, 6, 7, 8};
    {
        // The first flag makes the image use the caller's memory in place, and the second false
        // leaves freeing it to the caller. The inner scope ends the image while the vector is
        // still alive.
        ImagePtr kept(new CImage(EPF_L8, dimension2d<s32>(4, 2), data.data(), true, false));
        EXPECT_EQ(kept->getData(), data.data());
        EXPECT_FALSE(kept->isOwningMemory());
        EXPECT_EQ(kept->getImageDataSizeInBytes(), 8u);
    }
    ImagePtr copied(new CImage(EPF_L8, dimension2d<s32>(4, 2), data.data(), false, false));
    EXPECT_NE(copied->getData(), data.data());
    EXPECT_TRUE(copied->isOwningMemory()); // the copy is its own, freed with it
    // Pixel (3, 1) is byte 1 x 4 + 3 = 7, the last of the eight, so the copy reached the end of
    // the data.
    EXPECT_EQ(pixelBytes(copied, 3, 1), (Bytes{8}));

    // One block with level 0 and its mip levels: entries point into it.
    u8* block = new u8[16 + 4 + 1];
    for (int i = 0; i < 21; ++i)
        block[i] = (u8)i;
    ImagePtr dds(new CImage(EPF_L8, dimension2d<s32>(4, 4), block, 21, 2, true, true));
    ASSERT_NE(dds->getMipMapsData(), nullptr);
    EXPECT_EQ(dds->getMipMapCount(), 2u);
    // Here hasMipMaps() is false although two levels are counted. Images given their levels as a
    // separate array answer true, so code that wants to know whether levels exist here must look
    // at getMipMapCount().
    EXPECT_FALSE(dds->hasMipMaps());
    EXPECT_EQ(dds->getMipMapsData()[0], block + 16);
    EXPECT_EQ(dds->getMipMapsData()[1], block + 20);
    EXPECT_EQ(dds->getMipMapsData()[2], nullptr);

    // A block too small for level 0 gives an empty image.
    {
        CCaptureLogger log;
        // One byte short of the 16 that level 0 needs.
        Bytes tiny(15, 0);
        ImagePtr truncated(new CImage(EPF_L8, dimension2d<s32>(4, 4), tiny.data(), 15, 0, true, false));
        EXPECT_EQ(truncated->getPixelFormat(), EPF_UNKNOWN);
        EXPECT_EQ(truncated->getData(), nullptr);
        // Reading a pixel of the empty image gives transparent black instead of touching the null
        // data.
        EXPECT_EQ(truncated->getPixel(3, 3), SColor(0, 0, 0, 0));
        EXPECT_TRUE(log.contains("image data smaller than the image", ELL_ERROR));
    }
    // Levels that the block does not hold are dropped, never pointed at.
    CCaptureLogger log;
    // Level 0 takes 16 bytes and level 1 would need bytes 16 to 19, but the block ends after 18.
    // Level 1 does not fit, so neither level is kept, while level 0 remains usable.
    Bytes shortBlock(18, 0);
    ImagePtr cut(new CImage(EPF_L8, dimension2d<s32>(4, 4), shortBlock.data(), 18, 2, false, false));
    EXPECT_EQ(cut->getMipMapCount(), 0u);
    EXPECT_EQ(cut->getMipMapsData(), nullptr);
    EXPECT_TRUE(log.contains("mip levels outside the image data dropped", ELL_ERROR));
}

TEST(CImage, MipLevelArrays) {
    Bytes level0(16, 1), level1(4, 2), level2(1, 3);
    // The list starts at level 1 and ends with a null, the same form that getMipMapsData()
    // returns.
    void* levels[] = {level1.data(), level2.data(), nullptr};
    {
        ImagePtr kept(new CImage(EPF_L8, dimension2d<s32>(4, 4), level0.data(), levels, true, false));
        EXPECT_EQ(kept->getMipMapCount(), 2u);
        EXPECT_TRUE(kept->hasMipMaps());
        // In the keeping mode even the pointer array is the caller's, so it must live as long as
        // the image does.
        EXPECT_EQ(kept->getMipMapsData(), levels);
    }
    ImagePtr copied(new CImage(EPF_L8, dimension2d<s32>(4, 4), level0.data(), levels, false, false));
    EXPECT_EQ(copied->getMipMapCount(), 2u);
    ASSERT_NE(copied->getMipMapsData(), nullptr);
    EXPECT_NE(copied->getMipMapsData()[0], level1.data());
    // The last byte of the 2 x 2 level is checked, so a copy that stopped short would be seen.
    EXPECT_EQ(static_cast<u8*>(copied->getMipMapsData()[0])[3], 2);
    EXPECT_EQ(static_cast<u8*>(copied->getMipMapsData()[1])[0], 3);

    // An array that stops early: only its levels are copied.
    void* partial[] = {level1.data(), nullptr};
    ImagePtr some(new CImage(EPF_L8, dimension2d<s32>(4, 4), level0.data(), partial, false, true));
    EXPECT_EQ(some->getMipMapCount(), 1u);
}

TEST(CImage, CopyAndConvertingConstructors) {
    ImagePtr source = make(EPF_R8G8B8A8, 4, 4, true);
    for (s32 y = 0; y < 4; ++y)
        for (s32 x = 0; x < 4; ++x)
            source->setPixel(x, y, SColor(x * 10, y * 10, 7, 255));

    // The part gets a chain of its own size: 3 x 2 has one smaller level, 1 x 1. Its pixel (2, 1)
    // comes from source pixel (1 + 2, 2 + 1) = (3, 3), hence red 30 and green 30.
    ImagePtr part(new CImage(source.get(), position2d<s32>(1, 2), dimension2d<s32>(3, 2)));
    EXPECT_EQ(part->getPixelFormat(), EPF_R8G8B8A8);
    EXPECT_EQ(part->getDimension(), dimension2d<s32>(3, 2));
    EXPECT_TRUE(part->hasMipMaps());
    EXPECT_EQ(part->getMipMapCount(), 1u);
    EXPECT_EQ(part->getPixel(0, 0), SColor(10, 20, 7, 255));
    EXPECT_EQ(part->getPixel(2, 1), SColor(30, 30, 7, 255));

    CCaptureLogger log;
    // Starting at 2 with size 3 would reach 5 in a 4-wide source. The area is refused as a whole
    // and not clipped.
    ImagePtr outside(new CImage(source.get(), position2d<s32>(2, 2), dimension2d<s32>(3, 3)));
    EXPECT_EQ(outside->getPixelFormat(), EPF_UNKNOWN);
    EXPECT_EQ(outside->getData(), nullptr);
    ImagePtr none(new CImage(nullptr, position2d<s32>(0, 0), dimension2d<s32>(3, 3)));
    EXPECT_EQ(none->getPixelFormat(), EPF_UNKNOWN);
    EXPECT_EQ(none->getDimension(), dimension2d<s32>(0, 0));

    ImagePtr converted(new CImage(EPF_B8G8R8A8, source.get()));
    EXPECT_EQ(converted->getPixelFormat(), EPF_B8G8R8A8);
    // Source pixel (3, 1) is red 30, green 10, blue 7, so blue comes first in this byte order.
    EXPECT_EQ(pixelBytes(converted, 3, 1), (Bytes{7, 10, 30, 255}));
    EXPECT_TRUE(converted->hasMipMaps());

    // Conversion into a compressed format is not done. The result is fully empty, with no format,
    // size or memory left half set.
    ImagePtr refused(new CImage(EPF_COMPRESSED_RGBA_PVRTC_4BPP, source.get()));
    EXPECT_EQ(refused->getPixelFormat(), EPF_UNKNOWN);
    EXPECT_EQ(refused->getDimension(), dimension2d<s32>(0, 0));
    EXPECT_EQ(refused->getData(), nullptr);
    EXPECT_EQ(refused->getMipMapsData(), nullptr);
    EXPECT_EQ(refused->getImageDataSizeInBytes(), 0u);
    EXPECT_FALSE(refused->isOwningMemory());

    // A null source differs from a refused format here: the requested format is kept, with a 0 x 0
    // size.
    ImagePtr empty(new CImage(EPF_R5G6B5, nullptr));
    EXPECT_EQ(empty->getPixelFormat(), EPF_R5G6B5);
    EXPECT_EQ(empty->getDimension(), dimension2d<s32>(0, 0));
    EXPECT_EQ(empty->getData(), nullptr);
}

// Each format's bytes for one colour, and what reads back.
TEST(CImage, PixelLayouts) {
    // For R5G6B5 the channels 200, 100, 50 shrink to 25, 25, 6, which pack to 0xCB26 and are
    // stored low byte first. On reading, the top bits are repeated below: 25 becomes 200 + 6 =
    // 206, and 6 becomes 48 + 1 = 49. Formats without alpha read back as 255.
    const SColor colour(0xC8, 0x64, 0x32, 0x96);
    struct SCase {
        E_PIXEL_FORMAT format;
        Bytes bytes;
        SColor readBack;
    } cases[] = {
        {EPF_A8, {0x96}, SColor(0, 0, 0, 0x96)},
        {EPF_R5G6B5, {0x26, 0xCB}, SColor(206, 101, 49, 255)},
        {EPF_A1R5G5B5, {0x86, 0xE5}, SColor(206, 99, 49, 255)},
        {EPF_R8G8B8, {0xC8, 0x64, 0x32}, SColor(0xC8, 0x64, 0x32, 255)},
        {EPF_A8R8G8B8, {0x96, 0xC8, 0x64, 0x32}, colour},
        {EPF_B8G8R8A8, {0x32, 0x64, 0xC8, 0x96}, colour},
        {EPF_R8G8B8A8, {0xC8, 0x64, 0x32, 0x96}, colour},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(pixel_format::getName(c.format));
        ImagePtr image = make(c.format, 3, 2);
        clear(image, 0);
        image->setPixel(2, 1, colour);
        EXPECT_EQ(pixelBytes(image, 2, 1), c.bytes);
        EXPECT_EQ(rgba(image->getPixel(2, 1)), rgba(c.readBack));
        // The neighbour must stay zero, which catches a write wider than one pixel.
        EXPECT_EQ(pixelBytes(image, 1, 1), Bytes(c.bytes.size(), 0));
        // Outside the image: nothing written, transparent black read.
        image->setPixel(3, 1, colour);
        image->setPixel(-1, 0, colour);
        EXPECT_EQ(image->getPixel(3, 1), SColor(0, 0, 0, 0));
        EXPECT_EQ(image->getPixel(0, -1), SColor(0, 0, 0, 0));
    }
    ImagePtr r5 = make(EPF_R5G6B5, 2, 1);
    // Full 5 and 6 bit channels must read as 255, not 248 or 252; repeating the top bits achieves
    // this.
    setBytes(r5, 0, 0, {0xFF, 0xFF});
    setBytes(r5, 1, 0, {0xE0, 0x07});
    EXPECT_EQ(rgba(r5->getPixel(0, 0)), "255,255,255,255");
    EXPECT_EQ(rgba(r5->getPixel(1, 0)), "0,255,0,255");
    ImagePtr a1 = make(EPF_A1R5G5B5, 1, 1);
    // The word is 0x7FFF: all colour bits set and the alpha bit clear, so alpha reads 0 while the
    // colour survives.
    setBytes(a1, 0, 0, {0xFF, 0x7F});
    EXPECT_EQ(rgba(a1->getPixel(0, 0)), "255,255,255,0");
    // Other formats are not handled.
    ImagePtr l8 = make(EPF_L8, 1, 1);
    clear(l8, 9);
    l8->setPixel(0, 0, colour);
    EXPECT_EQ(pixelBytes(l8, 0, 0), (Bytes{9}));
    EXPECT_EQ(l8->getPixel(0, 0), SColor(0, 0, 0, 0));
}

TEST(CImage, Fill) {
    // Three 16-bit pixels are 6 bytes, which is not a whole number of 32-bit words.
    ImagePtr odd = make(EPF_R5G6B5, 3, 1);
    clear(odd, 0);
    odd->fill(SColor(255, 255, 255, 255));
    // Every pixel, the odd last one too.
    for (s32 x = 0; x < 3; ++x)
        EXPECT_EQ(pixelBytes(odd, x, 0), (Bytes{0xFF, 0xFF})) << x;
    ImagePtr argb = make(EPF_A8R8G8B8, 5, 3);
    argb->fill(SColor(1, 2, 3, 4));
    for (s32 i = 0; i < 15; ++i)
        EXPECT_EQ(pixelBytes(argb, i % 5, i / 5), (Bytes{4, 1, 2, 3}));
    ImagePtr a1 = make(EPF_A1R5G5B5, 2, 2);
    a1->fill(SColor(255, 0, 0, 255));
    // Red 31 sits at bit 10 and the alpha bit at 15: 0x7C00 + 0x8000 = 0xFC00.
    EXPECT_EQ(pixelBytes(a1, 1, 1), (Bytes{0x00, 0xFC}));
    // R8G8B8 is a format that fill() leaves alone, although setPixel() does handle it.
    ImagePtr other = make(EPF_R8G8B8, 2, 2);
    clear(other, 7);
    other->fill(SColor(1, 2, 3, 4));
    EXPECT_EQ(pixelBytes(other, 1, 1), (Bytes{7, 7, 7}));
    // Only level 0 of an image whose block holds its mip levels too.
    Bytes block(16 + 4 + 1, 0x55);
    ImagePtr dds(new CImage(EPF_R8G8B8A8, dimension2d<s32>(2, 2), block.data(), 21, 0, true, false));
    dds->fill(SColor(0, 0, 0, 0));
    // Level 0 takes 2 x 2 x 4 = 16 bytes, so byte 15 is its last and byte 16 belongs to what
    // follows.
    EXPECT_EQ(block[15], 0);
    EXPECT_EQ(block[16], 0x55);
}

TEST(CImage, LinesAreClippedAndEndBeforeTheirEndPoint) {
    const SColor red(255, 0, 0, 255);
    // Lists pixels with any red in row order, not in drawing order, so the expected strings do not
    // depend on the direction of the line. The image must be cleared beforehand.
    auto plotted = [](const ImagePtr& image) {
        std::string out;
        for (s32 y = 0; y < image->getDimension().Height; ++y)
            for (s32 x = 0; x < image->getDimension().Width; ++x)
                if (image->getPixel(x, y).getRed())
                    out += "(" + std::to_string(x) + "," + std::to_string(y) + ")";
        return out;
    };
    // The end point is left out after clipping, too: the line from (3, 8) to (3, 20) is cut at row
    // 9, and that row then counts as the end, leaving (3, 8). A line of zero length therefore
    // draws nothing. When the start is cut, as for 12 to 8, the first pixel inside is drawn.
    struct SCase {
        position2d<s32> from, to;
        const char* expected;
    } cases[] = {
        {{-10, 5}, {5, 5}, "(0,5)(1,5)(2,5)(3,5)(4,5)"},
        {{-10, 0}, {-2, 9}, ""},
        {{2, 2}, {2, 2}, ""},
        {{0, 0}, {4, 2}, "(0,0)(1,0)(2,1)(3,1)"},
        {{3, 8}, {3, 20}, "(3,8)"},
        {{12, 0}, {8, 0}, "(9,0)"},
        {{0, 0}, {3, 3}, "(0,0)(1,1)(2,2)"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.expected);
        ImagePtr image = make(EPF_A8R8G8B8, 10, 10);
        clear(image, 0);
        image->drawLine(c.from, c.to, red);
        EXPECT_EQ(plotted(image), c.expected);
    }
    // Far-away end points do not overflow the crossing arithmetic.
    ImagePtr image = make(EPF_A8R8G8B8, 10, 10);
    clear(image, 0);
    // The difference of the end points is 4000000000, more than a signed 32-bit value can hold.
    // The cut end is column 9, so drawing stops at 8.
    image->drawLine(position2d<s32>(-2000000000, 5), position2d<s32>(2000000000, 5), red);
    EXPECT_EQ(plotted(image), "(0,5)(1,5)(2,5)(3,5)(4,5)(5,5)(6,5)(7,5)(8,5)");
}

TEST(CImage, LineBlending) {
    ImagePtr argb = make(EPF_A8R8G8B8, 4, 1);
    argb->fill(SColor(0, 100, 200, 10));
    argb->drawLine(position2d<s32>(0, 0), position2d<s32>(2, 0), SColor(200, 100, 0, 128));
    // a' = 129: d + (129 x (c - d)) >> 8 per channel, alpha 255.
    EXPECT_EQ(pixelBytes(argb, 0, 0), (Bytes{255, (u8)(0 + ((129 * 200) >> 8)), 100, (u8)(200 + ((129 * -200) >> 8))}));
    EXPECT_EQ(pixelBytes(argb, 1, 0), pixelBytes(argb, 0, 0));
    EXPECT_EQ(pixelBytes(argb, 2, 0), (Bytes{10, 0, 100, 200}));

    ImagePtr a1 = make(EPF_A1R5G5B5, 2, 1);
    // With a single alpha bit the target cannot store a blend amount, and a blended line clears
    // that bit, unlike the 32-bit case above, which sets alpha to 255.
    a1->fill(SColor(0, 0, 255, 255)); // blue 31, alpha bit set
    a1->drawLine(position2d<s32>(0, 0), position2d<s32>(1, 0), SColor(255, 0, 0, 128));
    // s = 129 >> 3 = 16: red 0 + (16 x 31) >> 5 = 15, blue 31 + (16 x -31) >> 5 = 15, alpha cleared.
    EXPECT_EQ(pixelBytes(a1, 0, 0), (Bytes{(u8)(15), (u8)(15 << 2)}));

    // Other formats are left alone.
    ImagePtr rgba = make(EPF_R8G8B8A8, 4, 1);
    clear(rgba, 0);
    rgba->drawLine(position2d<s32>(0, 0), position2d<s32>(3, 0), SColor(255, 255, 255, 255));
    EXPECT_EQ(pixelBytes(rgba, 0, 0), (Bytes{0, 0, 0, 0}));
}

TEST(CImage, Rectangles) {
    ImagePtr image = make(EPF_R8G8B8A8, 4, 4);
    clear(image, 0);
    // The rectangle is cut to columns 2 and 3 and rows 0 and 1; its right and bottom edges are
    // exclusive.
    image->drawRectangle(rect<s32>(2, -1, 10, 2), SColor(9, 8, 7, 255));
    for (s32 y = 0; y < 4; ++y)
        for (s32 x = 0; x < 4; ++x)
            EXPECT_EQ(image->getPixel(x, y), (x >= 2 && y < 2) ? SColor(9, 8, 7, 255) : SColor(0, 0, 0, 0))
                << x << "," << y;
    // Blended: d + (a x (c - d)) >> 8 with the colour's own alpha; alpha 255.
    image->drawRectangle(rect<s32>(0, 0, 1, 1), SColor(255, 0, 0, 64));
    // Red is 0 + (64 x 255) >> 8 = 63.
    EXPECT_EQ(pixelBytes(image, 0, 0), (Bytes{63, 0, 0, 255}));

    ImagePtr argb = make(EPF_A8R8G8B8, 2, 1);
    clear(argb, 0);
    argb->drawRectangle(rect<s32>(1, 0, 2, 1), SColor(1, 2, 3, 255));
    EXPECT_EQ(pixelBytes(argb, 1, 0), (Bytes{255, 1, 2, 3}));
    argb->drawRectangle(rect<s32>(0, 0, 1, 1), SColor(200, 0, 0, 128));
    EXPECT_EQ(pixelBytes(argb, 0, 0), (Bytes{255, 100, 0, 0}));

    ImagePtr a1 = make(EPF_A1R5G5B5, 3, 1);
    clear(a1, 0);
    // An odd width again, so that the last 16-bit pixel of the row is covered.
    a1->drawRectangle(rect<s32>(0, 0, 3, 1), SColor(255, 255, 255, 255));
    for (s32 x = 0; x < 3; ++x)
        EXPECT_EQ(pixelBytes(a1, x, 0), (Bytes{0xFF, 0xFF}));
}

TEST(CImage, CopyWithAlpha) {
    ImagePtr source = make(EPF_R8G8B8A8, 4, 1);
    // The sources are transparent, opaque and half transparent. The fourth pixel lies outside the
    // copied rectangle and shows that the target there keeps even its alpha of 7.
    setBytes(source, 0, 0, {200, 100, 50, 0});
    setBytes(source, 1, 0, {200, 100, 50, 255});
    setBytes(source, 2, 0, {200, 100, 50, 128});
    setBytes(source, 3, 0, {200, 100, 50, 128});
    ImagePtr target = make(EPF_R8G8B8A8, 4, 1);
    for (s32 x = 0; x < 4; ++x)
        setBytes(target, x, 0, {0, 0, 100, 7});
    EXPECT_TRUE(source->copyToWithAlpha(target.get(), position2d<s32>(0, 0), rect<s32>(0, 0, 3, 1),
                                        SColor(255, 255, 255, 255)));
    // A transparent source keeps the target's colour but still makes its alpha 255.
    EXPECT_EQ(pixelBytes(target, 0, 0), (Bytes{0, 0, 100, 255}));
    // Alpha 255 becomes 256 after the adjustment, so an opaque pixel is copied exactly and not one
    // step darker.
    EXPECT_EQ(pixelBytes(target, 1, 0), (Bytes{200, 100, 50, 255}));
    // With 129 as the weight this is red 100, green 50 and blue 100 - 26 = 74.
    EXPECT_EQ(pixelBytes(target, 2, 0), (Bytes{(u8)((129 * 200) >> 8), (u8)((129 * 100) >> 8), (u8)(100 + ((129 * -50) >> 8)), 255}));
    EXPECT_EQ(pixelBytes(target, 3, 0), (Bytes{0, 0, 100, 7}));

    // Tinted: the source times the colour, then blended by the product's alpha.
    ImagePtr tinted = make(EPF_R8G8B8A8, 1, 1);
    setBytes(tinted, 0, 0, {0, 0, 0, 0});
    // Position -1 pushes source pixel 0 off the left edge, so the opaque source pixel 1 is the one
    // that lands in the 1 x 1 target.
    EXPECT_TRUE(source->copyToWithAlpha(tinted.get(), position2d<s32>(-1, 0), rect<s32>(0, 0, 2, 1),
                                        SColor(128, 255, 0, 255)));
    // Each product with the tint is shifted by 8, so even 255 x 255 gives 254, and ap is 255, not
    // 256. Red is 200 x 128 >> 8 = 100 and then 99; green is 99 and then 98.
    u32 a = 255 * 255 >> 8; // 254
    u32 ap = a + (a >> 7);
    EXPECT_EQ(pixelBytes(tinted, 0, 0), (Bytes{(u8)(((200 * 128 >> 8) * ap) >> 8), (u8)(((100 * 255 >> 8) * ap) >> 8), 0, 255}));

    // A1R5G5B5: set alpha bit copies, clear keeps the destination colour.
    ImagePtr s16 = make(EPF_A1R5G5B5, 3, 1);
    setBytes(s16, 0, 0, {0x1F, 0x80});
    setBytes(s16, 1, 0, {0x00, 0x00});
    setBytes(s16, 2, 0, {0xE0, 0x83});
    ImagePtr d16 = make(EPF_A1R5G5B5, 3, 1);
    for (s32 x = 0; x < 3; ++x)
        setBytes(d16, x, 0, {0x00, 0xFC});
    EXPECT_TRUE(s16->copyToWithAlpha(d16.get(), position2d<s32>(0, 0), rect<s32>(0, 0, 3, 1), SColor(255, 255, 255, 255)));
    EXPECT_EQ(pixelBytes(d16, 0, 0), (Bytes{0x1F, 0x80}));
    // The alpha bit is taken from the source even where the colour is not: 0xFC00 becomes 0x7C00.
    // The 32-bit path sets alpha to 255 in the same situation.
    EXPECT_EQ(pixelBytes(d16, 1, 0), (Bytes{0x00, 0x7C}));
    EXPECT_EQ(pixelBytes(d16, 2, 0), (Bytes{0xE0, 0x83}));

    // Mixed formats, an empty area or a source rectangle outside the source: nothing.
    ImagePtr other = make(EPF_A8R8G8B8, 4, 1);
    EXPECT_FALSE(source->copyToWithAlpha(other.get(), position2d<s32>(0, 0), rect<s32>(0, 0, 4, 1), SColor(255, 255, 255, 255)));
    EXPECT_FALSE(source->copyToWithAlpha(target.get(), position2d<s32>(4, 0), rect<s32>(0, 0, 4, 1), SColor(255, 255, 255, 255)));
    // A source rectangle reaching past the source, here to column 6 of 4, is refused, while one
    // that runs over the edge of the target is clipped.
    EXPECT_FALSE(source->copyToWithAlpha(target.get(), position2d<s32>(0, 0), rect<s32>(2, 0, 6, 1), SColor(255, 255, 255, 255)));
    // With the clip one pixel remains, which is enough for the call to report success.
    rect<s32> clip(0, 0, 1, 1);
    EXPECT_TRUE(source->copyToWithAlpha(target.get(), position2d<s32>(0, 0), rect<s32>(0, 0, 4, 1),
                                        SColor(255, 255, 255, 255), &clip));
}

TEST(CImage, CopyToClipsAndConverts) {
    ImagePtr source = make(EPF_R8G8B8A8, 8, 8);
    for (s32 y = 0; y < 8; ++y)
        for (s32 x = 0; x < 8; ++x)
            source->setPixel(x, y, SColor(x, y, 0, 255));
    ImagePtr target = make(EPF_A8R8G8B8, 8, 8);
    clear(target, 0);
    // The offset cuts off the first four rows and columns: target (0, 0) receives source (4, 4),
    // and target (4, 4) would need source (8, 8), which does not exist.
    source->copyTo(target.get(), position2d<s32>(-4, -4));
    EXPECT_EQ(target->getPixel(0, 0), SColor(4, 4, 0, 255));
    EXPECT_EQ(target->getPixel(3, 3), SColor(7, 7, 0, 255));
    EXPECT_EQ(target->getPixel(4, 4), SColor(0, 0, 0, 0));

    clear(target, 0);
    rect<s32> clip(2, 2, 4, 4);
    source->copyTo(target.get(), position2d<s32>(1, 1), rect<s32>(0, 0, 8, 8), &clip, 0);
    // Clipping moves the source start along with the target: at (2, 2) the image placed at (1, 1)
    // shows its pixel (1, 1). The clip's far edge at 4 is exclusive.
    EXPECT_EQ(target->getPixel(2, 2), SColor(1, 1, 0, 255));
    EXPECT_EQ(target->getPixel(3, 3), SColor(2, 2, 0, 255));
    EXPECT_EQ(target->getPixel(4, 4), SColor(0, 0, 0, 0));
    EXPECT_EQ(target->getPixel(1, 1), SColor(0, 0, 0, 0));

    // Into a mip level: level 2 of a chain is 2 x 2.
    ImagePtr mipped = make(EPF_R8G8B8A8, 8, 8, true);
    // The last argument counts level 0 as the image itself, so level 2 is entry 1 of the array.
    // Bytes 12 to 15 are pixel (1, 1) of that level, which comes from source (7, 7).
    source->copyTo(mipped.get(), position2d<s32>(0, 0), rect<s32>(6, 6, 8, 8), nullptr, 2);
    const u8* level2 = static_cast<const u8*>(mipped->getMipMapsData()[1]);
    EXPECT_EQ(Bytes(level2 + 12, level2 + 16), (Bytes{7, 7, 0, 255}));

    // A level beyond the target's chain: nothing happens.
    ImagePtr oneLevel(new CImage(EPF_R8G8B8A8, dimension2d<s32>(2, 1), true));
    ASSERT_EQ(oneLevel->getMipMapCount(), 1u);
    clear(oneLevel, 0);
    source->copyTo(oneLevel.get(), position2d<s32>(0, 0), 2);
    EXPECT_EQ(pixelBytes(oneLevel, 0, 0), (Bytes{0, 0, 0, 0}));
}

TEST(CImage, ScalingCopyAveragesByOverlap) {
    ImagePtr source = make(EPF_R8G8B8A8, 4, 4);
    for (s32 y = 0; y < 4; ++y)
        for (s32 x = 0; x < 4; ++x)
            source->setPixel(x, y, SColor(x * 40, y * 40, (x + y) * 10, 255));

    // For the first block the reds are 0 and 40, mean 20, and the blues 0, 10, 10 and 20, mean 10.
    ImagePtr half = make(EPF_R8G8B8A8, 2, 2);
    source->copyToScaling(half.get());
    // Each target pixel is the mean of a whole 2 x 2 block.
    EXPECT_EQ(half->getPixel(0, 0), SColor(20, 20, 10, 255));
    EXPECT_EQ(half->getPixel(1, 1), SColor(100, 100, 50, 255));

    ImagePtr third = make(EPF_R8G8B8A8, 3, 3);
    source->copyToScaling(third.get());
    // Target column 1 covers source columns 1 (2/3) and 2 (2/3): red (40 + 80) / 2.
    EXPECT_EQ(third->getPixel(1, 0).getRed(), 60u);
    // Column 0 covers column 0 fully and a third of column 1: (0 + 40/3) / (4/3) = 10.
    // (float sums, truncated: either side of 10 is the filter's own rounding)
    EXPECT_NEAR(third->getPixel(0, 0).getRed(), 10u, 1u);
    // The weights are normalised, so an opaque source stays opaque even where source pixels are
    // only partly covered.
    EXPECT_EQ(third->getPixel(2, 2).getAlpha(), 255u);

    // Packed targets go through a working copy and get the same averages.
    ImagePtr packed = make(EPF_R5G6B5, 2, 2);
    source->copyToScalingBoxFilter(packed.get());
    // The average 100 is cut to 5 bits, 12, and widened again on reading: 96 + 3 = 99.
    EXPECT_EQ(packed->getPixel(1, 1).getRed(), (100u >> 3 << 3) | (100u >> 5));
    // Into raw memory of another byte order, with a bias.
    Bytes raw(2 * 2 * 4, 0);
    // The bias is added before dividing by the weight: blue is (2 + 40) / 4 = 10.5 and green (2 +
    // 80) / 4 = 20.5, both truncated. Alpha would be 255.5 and must come out as 255, not wrap to
    // 0.
    source->copyToScaling(raw.data(), 2, 2, EPF_B8G8R8A8, 0, 2.0f);
    EXPECT_EQ(Bytes(raw.begin(), raw.begin() + 4), (Bytes{10, 20, 20, 255})); // (bias + sum) / 4
    // Same size, no bias: a plain converting copy.
    ImagePtr same = make(EPF_A8R8G8B8, 4, 4);
    source->copyToScaling(same.get());
    EXPECT_EQ(same->getPixel(3, 2), source->getPixel(3, 2));
}

TEST(CImage, ScalingFarUpNeverLeavesAPixelUndefined) {
    ImagePtr source = make(EPF_R8G8B8A8, 2, 1);
    source->setPixel(0, 0, SColor(255, 0, 0, 255));
    source->setPixel(1, 0, SColor(0, 0, 255, 255));
    // Each target pixel covers 2 / 30000 of a source pixel, so the weights are tiny and rounding
    // could leave a pixel with no weight at all.
    const u32 width = 30000;
    // The buffer starts at zero, so a pixel the copy skipped would fail the alpha check.
    Bytes out(width * 4, 0);
    source->copyToScaling(out.data(), width, 1, EPF_R8G8B8A8);
    for (u32 x = 0; x < width; ++x) {
        // Float sums over tiny weights truncate to 254 at worst.
        ASSERT_GE(out[x * 4 + 3], 254) << x;
        // Red and blue share a total of 255 between them. Where a target pixel mixes both, each
        // can lose one to truncation, hence 253 and not 254.
        ASSERT_GE(out[x * 4 + 0] + out[x * 4 + 2], 253) << x;
    }
}
