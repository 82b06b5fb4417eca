// The blit engine behind drawRectangle and copyToWithAlpha: clip once, then
// hand the whole area to one row function chosen by operation and formats.
#include "SBlitJob.h"

#include "quarn/video/image/CImage.h"

#include <cstring>

namespace quarn {
namespace video {

namespace {

// Pixels go through memcpy because a row may start at any byte address and a cast pointer would
// break the aliasing rules. The shifts used on 32-bit words elsewhere count on a little-endian
// host, where the byte at p lands in bits 0 to 7.
inline u32 load32(const u8* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void store32(u8* p, u32 v) { std::memcpy(p, &v, 4); }
inline u16 load16(const u8* p) {
    u16 v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void store16(u8* p, u16 v) { std::memcpy(p, &v, 2); }

// d + (a x (c - d)) >> shift with an arithmetic shift of a signed product.
inline s32 blendChannel(s32 d, s32 c, s32 a, u32 shift) { return d + ((a * (c - d)) >> shift); }

// Byte index of alpha in a 32-bit pixel word of the layout.
template <bool AlphaFirst>
constexpr u32 alphaShift() {
    // The first byte in memory is the lowest byte of the loaded word, hence 0 for alpha first and
    // 24 for alpha last.
    return AlphaFirst ? 0u : 24u;
}

template <bool AlphaFirst>
u32 blend32(u32 d, u32 s, s32 a) {
    // The weight a runs from 0 to 256 in 256ths, so each result stays between d and s and fits its
    // byte. For example d = 100, s = 200, a = 129 gives 100 + (12900 >> 8) = 150. A falling
    // channel rounds down: 200 towards 100 with a = 1 gives 199. The alpha of s is ignored here;
    // callers pass the weight separately.
    u32 out = 0;
    for (u32 shift = 0; shift < 32; shift += 8) {
        if (shift == alphaShift<AlphaFirst>())
            continue;
        s32 dc = (s32)((d >> shift) & 0xFF);
        s32 sc = (s32)((s >> shift) & 0xFF);
        out |= ((u32)blendChannel(dc, sc, a, 8) & 0xFFu) << shift;
    }
    // The result is opaque whatever alpha the destination held before.
    return out | (0xFFu << alphaShift<AlphaFirst>());
}

// The A1R5G5B5 fields: red and blue together, green apart, alpha bit clear.
u16 blend16(u16 d, u16 c, s32 s) {
    // The weight s runs from 0 to 31 in 32nds, so 0 blended towards 31 with s = 31 gives 961 >> 5
    // = 30. The three fields cover bits 0 to 14, which is why bit 15 ends up clear.
    s32 out = 0;
    const u32 fields[3] = {10, 5, 0};
    for (u32 shift : fields) {
        s32 dc = (d >> shift) & 31;
        s32 cc = (c >> shift) & 31;
        out |= (blendChannel(dc, cc, s, 5) & 31) << shift;
    }
    return (u16)out;
}

// One call covers the whole clipped area: the function loops over job.height itself and steps by
// the pitches.
typedef void (*RowFunction)(const SBlitJob& job);

void executeBlit_Color_32_to_32(const SBlitJob& job) {
    for (u32 y = 0; y < job.height; ++y) {
        // Widening y first keeps the offset from wrapping at 32 bits where size_t is larger.
        u8* d = job.dst + (size_t)y * job.dstPitch;
        u32 x = 0;
        // Whole groups of eight come first and x carries on into the loop below: a width of 19
        // writes 16 pixels here and 3 there.
        for (; x + 8 <= job.width; x += 8)
            for (u32 i = 0; i < 8; ++i)
                store32(d + (x + i) * 4, job.color);
        for (; x < job.width; ++x)
            store32(d + x * 4, job.color);
    }
}

void executeBlit_Color_16_to_16(const SBlitJob& job) {
    // Both halves hold the same pixel, so one 32-bit store writes two of them in either byte
    // order.
    const u32 pair = (u32)job.color16 | ((u32)job.color16 << 16);
    for (u32 y = 0; y < job.height; ++y) {
        u8* d = job.dst + (size_t)y * job.dstPitch;
        u32 x = 0;
        for (; x + 2 <= job.width; x += 2)
            store32(d + x * 2, pair);
        // An odd width leaves one pixel. Another 32-bit store would also overwrite the pixel to
        // the right of the area.
        if (x < job.width)
            store16(d + x * 2, job.color16);
    }
}

// The weight is job.alpha as given, 0 to 255, not the alpha byte inside job.color. Even a weight
// of 0 changes the pixel's alpha byte, since blend32 sets it to 255.
template <bool AlphaFirst>
void executeBlit_ColorAlpha_32_to_32(const SBlitJob& job) {
    for (u32 y = 0; y < job.height; ++y) {
        u8* d = job.dst + (size_t)y * job.dstPitch;
        for (u32 x = 0; x < job.width; ++x)
            store32(d + x * 4, blend32<AlphaFirst>(load32(d + x * 4), job.color, (s32)job.alpha));
    }
}

void executeBlit_ColorAlpha_16_to_16(const SBlitJob& job) {
    for (u32 y = 0; y < job.height; ++y) {
        u8* d = job.dst + (size_t)y * job.dstPitch;
        for (u32 x = 0; x < job.width; ++x)
            store16(d + x * 2, blend16(load16(d + x * 2), job.color16, job.alpha16));
    }
}

template <bool AlphaFirst>
u32 textureBlend32(u32 d, u32 s) {
    // Both early returns give what blend32 would give with weights 0 and 256; they only save the
    // arithmetic.
    u32 a = (s >> alphaShift<AlphaFirst>()) & 0xFF;
    if (a == 0)
        return d | (0xFFu << alphaShift<AlphaFirst>());
    if (a == 255)
        return s;
    // Adding the top bit stretches 0 to 255 onto 0 to 256, so that dividing by 256 can reach full
    // weight: 127 stays 127, 128 becomes 129.
    return blend32<AlphaFirst>(d, s, (s32)(a + (a >> 7)));
}

template <bool AlphaFirst>
void executeBlit_TextureBlend_32_to_32(const SBlitJob& job) {
    for (u32 y = 0; y < job.height; ++y) {
        const u8* s = job.src + (size_t)y * job.srcPitch;
        u8* d = job.dst + (size_t)y * job.dstPitch;
        for (u32 x = 0; x < job.width; ++x)
            store32(d + x * 4, textureBlend32<AlphaFirst>(load32(d + x * 4), load32(s + x * 4)));
    }
}

// A source pixel with its alpha bit set replaces the destination; one with
// the bit clear is transparent: the destination keeps its colour, and its
// alpha bit is cleared.
inline u16 textureBlend16(u16 d, u16 s) { return (s & 0x8000u) ? s : (u16)(d & 0x7FFFu); }

void executeBlit_TextureBlend_16_to_16(const SBlitJob& job) {
    for (u32 y = 0; y < job.height; ++y) {
        const u8* s = job.src + (size_t)y * job.srcPitch;
        u8* d = job.dst + (size_t)y * job.dstPitch;
        u32 x = 0;
        for (; x + 2 <= job.width; x += 2) {
            u32 dd = load32(d + x * 2);
            u32 ss = load32(s + x * 2);
            // The halves are split and joined the same way round, so each pixel returns to its own
            // place and is decided by its own alpha bit.
            u32 lo = textureBlend16((u16)dd, (u16)ss);
            u32 hi = textureBlend16((u16)(dd >> 16), (u16)(ss >> 16));
            store32(d + x * 2, lo | (hi << 16));
        }
        if (x < job.width)
            store16(d + x * 2, textureBlend16(load16(d + x * 2), load16(s + x * 2)));
    }
}

template <bool AlphaFirst>
void executeBlit_TextureBlendColor_32_to_32(const SBlitJob& job) {
    for (u32 y = 0; y < job.height; ++y) {
        const u8* s = job.src + (size_t)y * job.srcPitch;
        u8* d = job.dst + (size_t)y * job.dstPitch;
        for (u32 x = 0; x < job.width; ++x) {
            u32 sp = load32(s + x * 4);
            // All four channels, alpha included, are multiplied by the colour and divided by 256:
            // 200 tinted by 128 gives 100. This needs job.color in the source's byte layout, which
            // holds because chooseRowFunction insists on equal formats.
            u32 m = 0;
            for (u32 shift = 0; shift < 32; shift += 8)
                m |= ((((sp >> shift) & 0xFF) * ((job.color >> shift) & 0xFF)) >> 8) << shift;
            u32 a = (m >> alphaShift<AlphaFirst>()) & 0xFF;
            u32 dp = load32(d + x * 4);
            // The product can be 0 although neither alpha is, as with 15 x 17 = 255. At the other
            // end 255 x 255 gives 254, so there is no case for 255 as in textureBlend32.
            if (a == 0)
                store32(d + x * 4, dp | (0xFFu << alphaShift<AlphaFirst>()));
            else
                store32(d + x * 4, blend32<AlphaFirst>(dp, m, (s32)(a + (a >> 7))));
        }
    }
}

// Colour fields multiply as 32nds, so 31 x 31 gives 30. The alpha bit survives only if both pixels
// have it; a colour with alpha below 128 therefore makes every texel transparent to
// textureBlend16.
inline u16 tint16(u16 s, u16 c) {
    u32 m = 0;
    const u32 fields[3] = {10, 5, 0};
    for (u32 shift : fields)
        m |= ((((u32)s >> shift) & 31) * (((u32)c >> shift) & 31) >> 5) << shift;
    return (u16)(m | (s & c & 0x8000u));
}

void executeBlit_TextureBlendColor_16_to_16(const SBlitJob& job) {
    for (u32 y = 0; y < job.height; ++y) {
        const u8* s = job.src + (size_t)y * job.srcPitch;
        u8* d = job.dst + (size_t)y * job.dstPitch;
        for (u32 x = 0; x < job.width; ++x)
            store16(d + x * 2, textureBlend16(load16(d + x * 2), tint16(load16(s + x * 2), job.color16)));
    }
}

// A null result makes blit return false before anything is written. The two layouts with alpha
// last share their functions, because the blending treats the other three channels alike and only
// needs to know where alpha sits. Copies do no format conversion, so both formats must match;
// fills ignore the source format.
RowFunction chooseRowFunction(eBlitter operation, E_PIXEL_FORMAT destination, E_PIXEL_FORMAT source) {
    const bool dst32 = destination == EPF_A8R8G8B8 || destination == EPF_B8G8R8A8 || destination == EPF_R8G8B8A8;
    const bool alphaFirst = destination == EPF_A8R8G8B8;
    switch (operation) {
    case EBLIT_FILL:
        if (destination == EPF_A1R5G5B5)
            return executeBlit_Color_16_to_16;
        return dst32 ? executeBlit_Color_32_to_32 : nullptr;
    case EBLIT_FILL_BLEND:
        if (destination == EPF_A1R5G5B5)
            return executeBlit_ColorAlpha_16_to_16;
        if (!dst32)
            return nullptr;
        return alphaFirst ? executeBlit_ColorAlpha_32_to_32<true> : executeBlit_ColorAlpha_32_to_32<false>;
    case EBLIT_COPY_BLEND:
        if (source != destination)
            return nullptr;
        if (destination == EPF_A1R5G5B5)
            return executeBlit_TextureBlend_16_to_16;
        if (!dst32)
            return nullptr;
        return alphaFirst ? executeBlit_TextureBlend_32_to_32<true> : executeBlit_TextureBlend_32_to_32<false>;
    case EBLIT_COPY_BLEND_TINTED:
        if (source != destination)
            return nullptr;
        if (destination == EPF_A1R5G5B5)
            return executeBlit_TextureBlendColor_16_to_16;
        if (!dst32)
            return nullptr;
        return alphaFirst ? executeBlit_TextureBlendColor_32_to_32<true>
                          : executeBlit_TextureBlendColor_32_to_32<false>;
    }
    return nullptr;
}

// Channels lose their low three bits and alpha becomes one bit, set from 128 up. Alpha 200, red
// 255, green 128, blue 7 packs to 0xFE00.
u16 packA1R5G5B5(SColor c) {
    return (u16)(((c.getAlpha() >> 7) << 15) | ((c.getRed() >> 3) << 10) | ((c.getGreen() >> 3) << 5) |
                 (c.getBlue() >> 3));
}

} // namespace

u32 colorToLayout(SColor color, E_PIXEL_FORMAT format) {
    // The first byte in memory goes into the lowest bits, to match store32. Alpha 255, red 16,
    // green 32, blue 48 gives 0x302010FF for A8R8G8B8.
    const u32 r = color.getRed(), g = color.getGreen(), b = color.getBlue(), a = color.getAlpha();
    if (format == EPF_A8R8G8B8)
        return a | (r << 8) | (g << 16) | (b << 24);
    if (format == EPF_B8G8R8A8)
        return b | (g << 8) | (r << 16) | (a << 24);
    return r | (g << 8) | (b << 16) | (a << 24);
}

// All checks come before the single call to the row function, so a false return leaves the
// destination untouched. A 32-bit blended fill takes its channels from colorInLayout but its
// weight from color, so the two must describe the same colour.
bool blit(eBlitter operation, CImage* destination, const core::rect<s32>* clipRect,
          const core::position2d<s32>* position, const CImage* source, const core::rect<s32>* sourceRect,
          u32 colorInLayout, SColor color) {
    if (!destination || !destination->getData())
        return false;
    const bool needsSource = operation == EBLIT_COPY_BLEND || operation == EBLIT_COPY_BLEND_TINTED;
    if (needsSource && (!source || !source->getData()))
        return false;
    RowFunction row = chooseRowFunction(operation, destination->getPixelFormat(),
                                        source ? source->getPixelFormat() : EPF_UNKNOWN);
    if (!row)
        return false;

    // This extent also sets the size of a fill. A fill given neither sourceRect nor source has an
    // empty extent and returns false.
    core::rect<s32> sourceExtent(0, 0, 0, 0);
    if (sourceRect)
        sourceExtent = *sourceRect;
    else if (source)
        sourceExtent = core::rect<s32>(0, 0, source->getDimension().Width, source->getDimension().Height);
    const core::dimension2d<s32> dstSize = destination->getDimension();
    core::rect<s32> clip = clipRect ? *clipRect : core::rect<s32>(0, 0, dstSize.Width, dstSize.Height);
    // A clip rectangle reaching outside the destination would let the area
    // leave the image: keep it inside.
    clip.clipAgainst(core::rect<s32>(0, 0, dstSize.Width, dstSize.Height));
    const core::position2d<s32> pos = position ? *position : core::position2d<s32>(0, 0);

    SBlitJob job;
    // The sums are 64-bit because a position near the s32 limit plus a width would overflow. The
    // value cast back below is never above the clip's edge.
    const s64 right = (s64)pos.X + sourceExtent.getWidth();
    const s64 bottom = (s64)pos.Y + sourceExtent.getHeight();
    job.destination.UpperLeftCorner.X = clip.UpperLeftCorner.X > pos.X ? clip.UpperLeftCorner.X : pos.X;
    job.destination.LowerRightCorner.X = (s32)(clip.LowerRightCorner.X < right ? clip.LowerRightCorner.X : right);
    job.destination.UpperLeftCorner.Y = clip.UpperLeftCorner.Y > pos.Y ? clip.UpperLeftCorner.Y : pos.Y;
    job.destination.LowerRightCorner.Y = (s32)(clip.LowerRightCorner.Y < bottom ? clip.LowerRightCorner.Y : bottom);
    if (job.destination.UpperLeftCorner.X >= job.destination.LowerRightCorner.X ||
        job.destination.UpperLeftCorner.Y >= job.destination.LowerRightCorner.Y)
        return false;

    job.width = (u32)job.destination.getWidth();
    job.height = (u32)job.destination.getHeight();
    // What the clip cut off at the left or top is skipped in the source too. With position -10, a
    // 64 wide source and a clip from 0 to 100, the destination spans 0 to 54 and the source 10 to
    // 64.
    job.source.UpperLeftCorner.X = sourceExtent.UpperLeftCorner.X + (job.destination.UpperLeftCorner.X - pos.X);
    job.source.UpperLeftCorner.Y = sourceExtent.UpperLeftCorner.Y + (job.destination.UpperLeftCorner.Y - pos.Y);
    job.source.LowerRightCorner.X = job.source.UpperLeftCorner.X + (s32)job.width;
    job.source.LowerRightCorner.Y = job.source.UpperLeftCorner.Y + (s32)job.height;

    job.color = colorInLayout;
    job.alpha = color.getAlpha();
    job.color16 = packA1R5G5B5(color);
    // Five bits to suit blend16: 255 becomes 31, 128 becomes 16, and anything below 8 becomes 0.
    job.alpha16 = (u16)(color.getAlpha() >> 3);
    job.dstBytesPerPixel = pixel_format::getDesc(destination->getPixelFormat()).bytesPerPixel;
    job.dstPitch = destination->getPitch();
    // The corner cannot be negative after clipping, so the casts to size_t do not wrap.
    job.dst = static_cast<u8*>(destination->getData()) + (size_t)job.destination.UpperLeftCorner.Y * job.dstPitch +
              (size_t)job.destination.UpperLeftCorner.X * job.dstBytesPerPixel;
    if (needsSource) {
        // The source area must lie inside the source image; refuse rather
        // than read outside it.
        const core::dimension2d<s32> srcSize = source->getDimension();
        // The test is on the clipped area, so a sourceRect overhanging its image is accepted as
        // long as the overhang was clipped away.
        if (job.source.UpperLeftCorner.X < 0 || job.source.UpperLeftCorner.Y < 0 ||
            job.source.LowerRightCorner.X > srcSize.Width || job.source.LowerRightCorner.Y > srcSize.Height)
            return false;
        job.srcBytesPerPixel = pixel_format::getDesc(source->getPixelFormat()).bytesPerPixel;
        job.srcPitch = source->getPitch();
        job.src = static_cast<const u8*>(source->getData()) + (size_t)job.source.UpperLeftCorner.Y * job.srcPitch +
                  (size_t)job.source.UpperLeftCorner.X * job.srcBytesPerPixel;
    } else {
        // The fill functions never read the source; these values only leave no field of the job
        // unset.
        job.srcBytesPerPixel = job.dstBytesPerPixel;
        job.srcPitch = job.width * job.dstBytesPerPixel;
        job.src = nullptr;
    }
    row(job);
    return true;
}

} // namespace video
} // namespace quarn
