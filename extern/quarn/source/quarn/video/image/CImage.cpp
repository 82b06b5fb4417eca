// CImage: pixel memory, single-pixel access, drawing and copies.
//
// Memory: every constructor ends in initData, which sets the natural pitch
// and size and allocates what is still missing. Constructors that keep
// foreign memory store the pointer first, so initData allocates nothing.
// An owning image frees level 0 and, when it built the chain itself, every
// mip level up to the null entry; an image whose mip array points into one
// block (the DDS/PVR form) frees only the array.
//
// Outside data reaches these constructors through the image readers, so
// sizes are checked: a size that does not fit MaxSizeInBytes gives an empty
// image, mip levels must lie inside the given block, and a copied rectangle
// must lie inside its source.
#include "quarn/video/image/CImage.h"

#include "SBlitJob.h"

#include "quarn/core/Printer.h"
#include "quarn/core/quarnAlloc.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace quarn {
namespace video {

namespace {

// Pixel blocks are made as u8 arrays because releaseMemory frees level 0 and the separate mip
// levels with delete[] on u8 pointers. The bytes are not initialised.
u8* allocateBytes(size_t size) { return new (__FILE__, __LINE__, "quarn") u8[size]; }

// Clamps each side on its own: (-5, 10) becomes (0, 10). The constructors rely on this because
// sizes are later cast to u32, where a negative side would turn into a huge one.
core::dimension2d<s32> nonNegative(const core::dimension2d<s32>& size) {
    return core::dimension2d<s32>(size.Width < 0 ? 0 : size.Width, size.Height < 0 ? 0 : size.Height);
}

// The non-null stand-in that keeps initData from allocating.
u8 ForeignPlaceholder;

// The gate for getPixel and setPixel. Their default branches assume that nothing but the 32-bit
// formats listed here gets that far, so a format added here needs its own case in both.
bool isPixelFormatForPixels(E_PIXEL_FORMAT f) {
    switch (f) {
    case EPF_A8:
    case EPF_R5G6B5:
    case EPF_A1R5G5B5:
    case EPF_R8G8B8:
    case EPF_A8R8G8B8:
    case EPF_B8G8R8A8:
    case EPF_R8G8B8A8:
        return true;
    default:
        return false;
    }
}

// Expands an n-bit field to 8 bits by repeating its top bits below it.
inline u32 expandTo8(u32 v, u32 n) { return (v << (8 - n)) | (v >> (2 * n - 8)); }

// Keeps the top 5, 6 and 5 bits of red, green and blue. Red 255, green 128, blue 0 gives 31 << 11
// | 32 << 5, which is 0xFC00.
u16 packR5G6B5(SColor c) {
    return (u16)(((c.getRed() >> 3) << 11) | ((c.getGreen() >> 2) << 5) | (c.getBlue() >> 3));
}

// Alpha shrinks to one bit: 128 and above set bit 15, 127 and below clear it.
u16 packA1R5G5B5(SColor c) {
    return (u16)(((c.getAlpha() >> 7) << 15) | ((c.getRed() >> 3) << 10) | ((c.getGreen() >> 3) << 5) |
                 (c.getBlue() >> 3));
}

} // namespace

CImage::CImage(E_PIXEL_FORMAT format, const core::dimension2d<s32>& size)
    : m_data(nullptr), m_mipMapsData(nullptr), m_size(nonNegative(size)), m_pitch(0), m_dataSize(0),
      m_format(format), m_mipMapCount(0), m_hasMipMaps(false), m_deleteMemory(true) {
    setReferenceCount(0);
    initData(false);
}

// Builds level 0 and, when asked, a full chain of separately allocated levels. m_hasMipMaps must
// be set before initData, which reads it to decide whether to build the chain.
CImage::CImage(E_PIXEL_FORMAT format, const core::dimension2d<s32>& size, bool withMipMaps)
    : m_data(nullptr), m_mipMapsData(nullptr), m_size(nonNegative(size)), m_pitch(0), m_dataSize(0),
      m_format(format), m_mipMapCount(0), m_hasMipMaps(withMipMaps), m_deleteMemory(true) {
    setReferenceCount(0);
    initData(true);
}

// Either adopts the caller's block or copies level 0 out of it. The size is not passed, so data
// must hold at least the natural size of the format, with rows at the natural pitch. An adopted
// block with deleteMemory set is released with delete[], so it must come from a u8 array new.
CImage::CImage(E_PIXEL_FORMAT format, const core::dimension2d<s32>& size, void* data, bool useForeignMemory,
               bool deleteMemory)
    : m_data(nullptr), m_mipMapsData(nullptr), m_size(nonNegative(size)), m_pitch(0), m_dataSize(0),
      m_format(format), m_mipMapCount(0), m_hasMipMaps(false), m_deleteMemory(deleteMemory) {
    setReferenceCount(0);
    if (useForeignMemory) {
        m_data = &ForeignPlaceholder;
        initData(false);
        m_data = static_cast<u8*>(data);
        return;
    }
    // A copy is the image's own memory whatever deleteMemory says; leaving it
    // unowned would leak it.
    m_deleteMemory = true;
    initData(false);
    // With null data the image keeps its allocated but uninitialised pixels.
    if (m_data && data)
        std::memcpy(m_data, data, levelZeroSize());
}

// Takes one block that holds level 0 and, directly behind it, up to mipMapCount smaller levels. A
// nonzero dataSize is kept by initData as the block's size; zero makes initData work out the size
// of level 0 instead.
CImage::CImage(E_PIXEL_FORMAT format, const core::dimension2d<s32>& size, void* data, u32 dataSize,
               u32 mipMapCount, bool useForeignMemory, bool deleteMemory)
    : m_data(nullptr), m_mipMapsData(nullptr), m_size(nonNegative(size)), m_pitch(0), m_dataSize(dataSize),
      m_format(format), m_mipMapCount(0), m_hasMipMaps(false), m_deleteMemory(deleteMemory) {
    setReferenceCount(0);
    if (useForeignMemory) {
        m_data = &ForeignPlaceholder;
        initData(false);
        m_data = static_cast<u8*>(data);
    } else {
        m_deleteMemory = true;
        initData(false);
        // Copies the whole block, not just level 0, so that the mip levels behind it come along.
        if (m_data && data)
            std::memcpy(m_data, data, m_dataSize);
    }
    if (m_data && m_dataSize < pixel_format::computeSizeInBytes(m_format, (u32)m_size.Width, (u32)m_size.Height)) {
        // Pixel access would read past the block: a truncated file, say.
        os::Printer::log("image data smaller than the image", ELL_ERROR);
        // makeEmpty also frees a foreign block when deleteMemory was set, so the caller must not
        // touch such a block after a failed construction.
        makeEmpty();
        return;
    }
    if (mipMapCount == 0 || !m_data)
        return;
    // Level i + 1 starts where level i ends; keep only levels inside the block.
    u64 offset = pixel_format::computeMipmapSizeInBytes(m_format, (u32)m_size.Width, (u32)m_size.Height, 0, false);
    u32 levels = 0;
    // The level number is passed as a u8, so the loop ends before 256, which would wrap to level
    // 0.
    for (u32 i = 1; i <= mipMapCount && i < 256; ++i) {
        u64 size = pixel_format::computeMipmapSizeInBytes(m_format, (u32)m_size.Width, (u32)m_size.Height, (u8)i, false);
        // The first level that does not fit ends the chain, since later ones lie behind it. If the
        // levels take 64, 16 and 4 bytes, a block of 80 keeps level 1 (64 + 16 = 80) and drops
        // level 2, which would end at 84.
        if (size == 0 || offset + size > m_dataSize)
            break;
        offset += size;
        levels = i;
    }
    if (levels < mipMapCount)
        os::Printer::log("mip levels outside the image data dropped", ELL_ERROR);
    if (levels == 0)
        return;
    // One entry more than there are levels, for the closing null. The entries point into m_data,
    // and m_hasMipMaps stays false so that releaseMemory does not free them one by one.
    m_mipMapsData = new (__FILE__, __LINE__, "quarn") void*[levels + 1];
    offset = pixel_format::computeMipmapSizeInBytes(m_format, (u32)m_size.Width, (u32)m_size.Height, 0, false);
    for (u32 i = 0; i < levels; ++i) {
        m_mipMapsData[i] = m_data + offset;
        offset += pixel_format::computeMipmapSizeInBytes(m_format, (u32)m_size.Width, (u32)m_size.Height, (u8)(i + 1),
                                                         false);
    }
    m_mipMapsData[levels] = nullptr;
    m_mipMapCount = levels;
}

// Takes level 0 and an array of separate level pointers closed by null. When adopted with
// deleteMemory set, the array and each level are freed with delete[], so each must be its own
// array allocation and the closing null must be present: releaseMemory walks to it without a
// bound.
CImage::CImage(E_PIXEL_FORMAT format, const core::dimension2d<s32>& size, void* data, void** mipMapsData,
               bool useForeignMemory, bool deleteMemory)
    : m_data(nullptr), m_mipMapsData(nullptr), m_size(nonNegative(size)), m_pitch(0), m_dataSize(0),
      m_format(format), m_mipMapCount(0), m_hasMipMaps(false), m_deleteMemory(deleteMemory) {
    setReferenceCount(0);
    // Levels listed: walk the array to its null entry, never beyond the full
    // chain's length.
    u32 chain = 0;
    // Counts the levels below level 0 by halving each side down to 1: 8x2 goes to 4x1, 2x1 and
    // 1x1, so chain is 3.
    for (core::dimension2d<s32> s = m_size; s.Width > 1 || s.Height > 1; ++chain) {
        if (s.Width > 1)
            s.Width /= 2;
        if (s.Height > 1)
            s.Height /= 2;
    }
    u32 listed = 0;
    if (mipMapsData)
        while (listed < chain && mipMapsData[listed])
            ++listed;

    if (useForeignMemory) {
        m_data = &ForeignPlaceholder;
        initData(false);
        m_data = static_cast<u8*>(data);
        m_mipMapsData = mipMapsData;
        m_hasMipMaps = mipMapsData != nullptr;
        m_mipMapCount = listed;
        return;
    }
    m_deleteMemory = true;
    m_hasMipMaps = mipMapsData != nullptr;
    // Allocates a complete chain of this image's own, however few levels the caller listed.
    initData(true);
    if (!m_data)
        return;
    if (data)
        std::memcpy(m_data, data, levelZeroSize());
    // initData set the count to the full chain. It restarts at zero here and grows with each
    // copied level, so it covers just the levels that hold the caller's pixels; the rest stay
    // allocated with initData's fill.
    m_mipMapCount = 0;
    if (!m_mipMapsData)
        return;
    const u32 bits = pixel_format::getDesc(m_format).bitsPerPixel;
    for (u32 i = 0; i < listed && m_mipMapsData[i]; ++i) {
        core::dimension2d<s32> d = getDimension(i + 1);
        // The source levels are read as tightly packed pixels, without row padding.
        std::memcpy(m_mipMapsData[i], mipMapsData[i], (size_t)d.Width * d.Height * bits / 8);
        m_mipMapCount = i + 1;
    }
}

// Copies a rectangle of source into a new image of the same format. The members start out empty,
// so each early return leaves an image without size, format or memory.
CImage::CImage(const CImage* source, const core::position2d<s32>& pos, const core::dimension2d<s32>& size)
    : m_data(nullptr), m_mipMapsData(nullptr), m_size(0, 0), m_pitch(0), m_dataSize(0), m_format(EPF_UNKNOWN),
      m_mipMapCount(0), m_hasMipMaps(false), m_deleteMemory(true) {
    setReferenceCount(0);
    if (!source)
        return;
    const core::dimension2d<s32> cut = nonNegative(size);
    const SPixelFormatDesc& desc = pixel_format::getDesc(source->m_format);
    // The sums are 64-bit because a large position plus a width could overflow s32 and pass as
    // inside.
    const bool inside = pos.X >= 0 && pos.Y >= 0 && (s64)pos.X + cut.Width <= source->m_size.Width &&
                        (s64)pos.Y + cut.Height <= source->m_size.Height;
    // The tests for positive block sides come first, since the remainders would otherwise divide
    // by zero for a format without blocks. Only the corner has to lie on a block boundary, not the
    // size.
    const bool aligned = desc.blockWidth > 0 && desc.blockHeight > 0 && pos.X % desc.blockWidth == 0 &&
                         pos.Y % desc.blockHeight == 0;
    if (!inside || !aligned || !source->m_data) {
        os::Printer::log("image copy rectangle outside the source image", ELL_ERROR);
        return;
    }
    m_format = source->m_format;
    m_size = cut;
    // A source with its own chain gives the copy a chain too, but only level 0 receives pixels
    // below; the smaller levels hold initData's fill until someone writes them.
    m_hasMipMaps = source->m_hasMipMaps;
    initData(true);
    if (!m_data)
        return;
    // Block formats address whole blocks (the position is block-aligned).
    const u8* from = source->m_data + (size_t)(pos.Y / desc.blockHeight) * source->m_pitch;
    // For block formats bytesPerPixel counts the bytes of a block. With 4x4 blocks, position (8,
    // 4) lies one pitch down and two blocks to the right. Other formats go through bits: x = 3 at
    // 24 bits is 72 >> 3 = 9 bytes.
    if (desc.blockWidth > 1)
        from += (size_t)(pos.X / desc.blockWidth) * desc.bytesPerPixel;
    else
        from += ((size_t)pos.X * desc.bitsPerPixel) >> 3;
    // Source and target formats are equal, so this serves as a row copy between two different
    // pitches.
    pixel_format::convert(m_format, from, source->m_pitch, m_format, m_data, m_pitch, (u32)m_size.Width,
                          (u32)m_size.Height, false);
}

// Makes a converted copy of level 0 in the given format. A null or zero-sized source gives an
// empty image that keeps the format, while a failed conversion ends in makeEmpty, which sets
// EPF_UNKNOWN; callers can tell the two apart by the format.
CImage::CImage(E_PIXEL_FORMAT format, const CImage* source)
    : m_data(nullptr), m_mipMapsData(nullptr), m_size(0, 0), m_pitch(0), m_dataSize(0), m_format(format),
      m_mipMapCount(0), m_hasMipMaps(false), m_deleteMemory(true) {
    setReferenceCount(0);
    if (!source) {
        initData(false);
        return;
    }
    m_size = source->m_size;
    m_hasMipMaps = source->m_hasMipMaps;
    initData(true);
    if (m_size.Width == 0 || m_size.Height == 0)
        return; // nothing to convert: an empty image of the format
    if (m_data && source->m_data &&
        pixel_format::convert(source->m_format, source->m_data, source->m_pitch, m_format, m_data, m_pitch,
                              (u32)m_size.Width, (u32)m_size.Height, false))
        return;
    makeEmpty();
}

CImage::~CImage() { releaseMemory(); }

// Frees what the image owns and nulls the pointers, so the destructor can run after makeEmpty
// without freeing twice. An image that does not own its memory returns at once with its pointers
// untouched.
void CImage::releaseMemory() {
    if (!m_deleteMemory)
        return;
    delete[] m_data;
    m_data = nullptr;
    if (!m_mipMapsData)
        return;
    if (m_hasMipMaps) {
        // Walks to the null entry rather than using m_mipMapCount, which can be smaller than the
        // number of allocated levels: a copy given one level of a chain of three has count 1 but
        // three blocks to free.
        for (void** level = m_mipMapsData; *level; ++level) {
            delete[] static_cast<u8*>(*level);
            *level = nullptr;
        }
    }
    delete[] m_mipMapsData;
    m_mipMapsData = nullptr;
}

// The refused conversion: nothing left, nothing owned (the chain too, which
// would otherwise outlive an image that no longer owns memory).
void CImage::makeEmpty() {
    // Must come first: releaseMemory reads m_deleteMemory and m_hasMipMaps, which are reset below.
    releaseMemory();
    // Needed although releaseMemory nulls these pointers, because it leaves them set when the
    // memory is not owned.
    m_data = nullptr;
    m_mipMapsData = nullptr;
    m_format = EPF_UNKNOWN;
    m_size = core::dimension2d<s32>(0, 0);
    m_pitch = 0;
    m_dataSize = 0;
    m_mipMapCount = 0;
    m_hasMipMaps = false;
    m_deleteMemory = false;
}

// Bytes of level 0 alone, while m_dataSize may also cover mip levels behind it. With pitch 16,
// height 4 and a block of 80 bytes the answer is 64. The cap at m_dataSize keeps copies and fills
// inside the block, and the 64-bit product keeps a large image from wrapping.
u32 CImage::levelZeroSize() const {
    u64 natural = (u64)m_pitch * (u32)m_size.Height;
    if (pixel_format::getDesc(m_format).flags & EPFF_COMPRESSED)
        natural = pixel_format::computeSizeInBytes(m_format, (u32)m_size.Width, (u32)m_size.Height);
    return natural < m_dataSize ? (u32)natural : m_dataSize;
}

// Completes a partly built image. It reads m_format, m_size, m_dataSize, m_data and m_hasMipMaps,
// so constructors must set those first. On a refused size it leaves an image without format or
// size, and a constructor that wanted its own memory finds m_data null.
void CImage::initData(bool allocateMipMaps) {
    m_pitch = pixel_format::computePitch(m_format, (u32)m_size.Width);
    // A nonzero size was given by the caller and covers the whole block, mip levels included, so
    // it is not recomputed.
    if (m_dataSize == 0) {
        // Compressed rows are rows of blocks: their size is the format's.
        u64 size = (u64)m_pitch * (u32)m_size.Height;
        if (pixel_format::getDesc(m_format).flags & EPFF_COMPRESSED)
            size = pixel_format::computeSizeInBytes(m_format, (u32)m_size.Width, (u32)m_size.Height);
        // A size of zero also counts as a failure when both sides and the bits per pixel are
        // positive. Images with a zero side pass and simply get no pixel memory.
        if (size > pixel_format::MaxSizeInBytes ||
            (size == 0 && m_size.Width > 0 && m_size.Height > 0 && pixel_format::getDesc(m_format).bitsPerPixel > 0)) {
            os::Printer::log("image too large", ELL_ERROR);
            if (m_data == &ForeignPlaceholder)
                m_data = nullptr;
            m_format = EPF_UNKNOWN;
            m_size = core::dimension2d<s32>(0, 0);
            m_pitch = 0;
            m_hasMipMaps = false;
            return;
        }
        m_dataSize = (u32)size;
    }
    if (!m_data && m_dataSize > 0)
        m_data = allocateBytes(m_dataSize);
    if (!allocateMipMaps)
        return;
    m_mipMapCount = 0;
    // An array that is already present is kept, as allocating another would lose it.
    if (!m_hasMipMaps || m_mipMapsData)
        return;
    // Counts level 0 as well: 8x2, 4x1, 2x1, 1x1 gives 4. The array needs the same number of
    // entries, three for the smaller levels and one for the closing null, which releaseMemory
    // depends on.
    u32 count = 1;
    for (core::dimension2d<s32> s = m_size; s.Width > 1 || s.Height > 1; ++count) {
        if (s.Width > 1)
            s.Width /= 2;
        if (s.Height > 1)
            s.Height /= 2;
    }
    m_mipMapCount = count - 1;
    m_mipMapsData = new (__FILE__, __LINE__, "quarn") void*[count];
    const u32 bytesPerPixel = pixel_format::getDesc(m_format).bytesPerPixel;
    for (u32 i = 1; i < count; ++i) {
        core::dimension2d<s32> d = getDimension(i);
        size_t size = (size_t)d.Width * d.Height * bytesPerPixel;
        // A level of an image with a zero side has no bytes but still gets a block, so that a null
        // entry marks nothing but the end of the chain.
        u8* level = allocateBytes(size ? size : 1);
        // Gives each new level a defined content in place of random memory: bytes of 0 in level 1,
        // 15 in level 2, 30 in level 3.
        std::memset(level, (int)((15 * (i - 1)) & 0xFF), size);
        m_mipMapsData[i - 1] = level;
    }
    m_mipMapsData[count - 1] = nullptr;
}

// Halves each side level times, rounding down but never below 1: 10x3 at level 2 is 2x1. A zero
// side stays zero at every level.
core::dimension2d<s32> CImage::getDimension(u32 level) const {
    auto side = [level](s32 v) -> s32 {
        if (v <= 0)
            return v;
        // Shifting a 32-bit value by 32 or more is undefined in C++, hence the separate case.
        s32 shifted = level >= 32 ? 0 : (s32)((u32)v >> level);
        return shifted < 1 ? 1 : shifted;
    };
    return core::dimension2d<s32>(side(m_size.Width), side(m_size.Height));
}

// Reads one pixel of level 0 as 8-bit channels. A position outside the image, missing memory or a
// format outside the list gives transparent black, which a caller cannot tell from a real pixel of
// that value.
SColor CImage::getPixel(s32 x, s32 y) const {
    if (x < 0 || y < 0 || x >= m_size.Width || y >= m_size.Height || !m_data || !isPixelFormatForPixels(m_format))
        return SColor(0, 0, 0, 0);
    const u8* p = m_data + (size_t)y * m_pitch;
    switch (m_format) {
    case EPF_A8:
        return SColor(0, 0, 0, p[x]);
    case EPF_R5G6B5: {
        // memcpy reads the 16-bit value without asking for an aligned address; setPixel writes it
        // the same way, so both agree on the byte order.
        u16 v;
        std::memcpy(&v, p + x * 2, 2);
        // The repeated top bits make full intensity come out full: 5-bit 31 gives 248 | 7 = 255,
        // and 16 gives 128 | 4 = 132.
        return SColor(expandTo8((v >> 11) & 31, 5), expandTo8((v >> 5) & 63, 6), expandTo8(v & 31, 5), 255);
    }
    case EPF_A1R5G5B5: {
        u16 v;
        std::memcpy(&v, p + x * 2, 2);
        return SColor(expandTo8((v >> 10) & 31, 5), expandTo8((v >> 5) & 31, 5), expandTo8(v & 31, 5),
                      (v & 0x8000u) ? 255 : 0);
    }
    case EPF_R8G8B8:
        p += x * 3;
        return SColor(p[0], p[1], p[2], 255);
    // The 32-bit format names give the channels in byte order in memory, so alpha is the first
    // byte here.
    case EPF_A8R8G8B8:
        p += x * 4;
        return SColor(p[1], p[2], p[3], p[0]);
    case EPF_B8G8R8A8:
        p += x * 4;
        return SColor(p[2], p[1], p[0], p[3]);
    default: // EPF_R8G8B8A8
        p += x * 4;
        return SColor(p[0], p[1], p[2], p[3]);
    }
}

// Overwrites one pixel without blending and ignores the same cases in which getPixel answers
// transparent black. Narrow formats lose low bits: red 130 stored as R5G6B5 becomes 16 and reads
// back as 132.
void CImage::setPixel(s32 x, s32 y, SColor color) {
    if (x < 0 || y < 0 || x >= m_size.Width || y >= m_size.Height || !m_data || !isPixelFormatForPixels(m_format))
        return;
    u8* p = m_data + (size_t)y * m_pitch;
    switch (m_format) {
    case EPF_A8:
        p[x] = (u8)color.getAlpha();
        return;
    case EPF_R5G6B5: {
        u16 v = packR5G6B5(color);
        std::memcpy(p + x * 2, &v, 2);
        return;
    }
    case EPF_A1R5G5B5: {
        u16 v = packA1R5G5B5(color);
        std::memcpy(p + x * 2, &v, 2);
        return;
    }
    case EPF_R8G8B8:
        p += x * 3;
        p[0] = (u8)color.getRed();
        p[1] = (u8)color.getGreen();
        p[2] = (u8)color.getBlue();
        return;
    // The three 32-bit formats end here; colorToLayout puts the channels in the order of the
    // format, so one word copy serves them all.
    default: {
        u32 word = colorToLayout(color, m_format);
        std::memcpy(p + x * 4, &word, 4);
        return;
    }
    }
}

// Sets level 0 to one colour by repeating a 32-bit pattern. Formats that are not listed, A8 and
// R8G8B8 among them, are left unchanged.
void CImage::fill(SColor color) {
    u32 word;
    switch (m_format) {
    case EPF_R5G6B5:
        // The product puts the pixel in both halves of the word: 0xF800 becomes 0xF800F800. Two
        // pixels are written at a time, and either half alone is a whole pixel.
        word = packR5G6B5(color) * 0x10001u;
        break;
    case EPF_A1R5G5B5:
        word = packA1R5G5B5(color) * 0x10001u;
        break;
    case EPF_A8R8G8B8:
    case EPF_B8G8R8A8:
    case EPF_R8G8B8A8:
        word = colorToLayout(color, m_format);
        break;
    default:
        return;
    }
    if (!m_data)
        return;
    // Level 0 only (the block may hold mip levels after it), every byte of it:
    // a 16-bit image with an odd pixel count gets its last pixel too.
    const u32 size = levelZeroSize();
    const u32 words = size / 4;
    u8* out = m_data;
    u32 i = 0;
    // Runs of 32 bytes first, then single words, then the last 0 to 3 bytes. A level of 70 bytes
    // has 17 words: two runs, one word and a tail of 2 bytes.
    for (; i + 8 <= words; i += 8, out += 32)
        for (u32 k = 0; k < 8; ++k)
            std::memcpy(out + k * 4, &word, 4);
    for (; i < words; ++i, out += 4)
        std::memcpy(out, &word, 4);
    std::memcpy(out, &word, size - words * 4);
}

// Clips the line to the image, then steps along its longer axis. Clipping is what keeps the writes
// inside the memory, because plot does no range check of its own.
void CImage::drawLine(const core::position2d<s32>& from, const core::position2d<s32>& to, SColor color) {
    if (!m_data || m_size.Width <= 0 || m_size.Height <= 0)
        return;
    const s32 maxX = m_size.Width - 1;
    const s32 maxY = m_size.Height - 1;
    // One bit for each side an end point lies beyond: 1 below, 2 above, 4 left, 8 right. Zero
    // means inside.
    auto code = [maxX, maxY](s32 x, s32 y) {
        u32 c = 0;
        if (y > maxY)
            c |= 1;
        else if (y < 0)
            c |= 2;
        if (x > maxX)
            c |= 8;
        else if (x < 0)
            c |= 4;
        return c;
    };
    s32 x0 = from.X, y0 = from.Y, x1 = to.X, y1 = to.Y;
    u32 c0 = code(x0, y0), c1 = code(x1, y1);
    while (c0 | c1) {
        // Both ends lie beyond the same side, so no part can be visible. This test also protects
        // the divisions below: past it, the two ends differ in the coordinate being divided by.
        if (c0 & c1)
            return;
        u32 c = c0 ? c0 : c1;
        // Products in 64 bits: far-away end points must not overflow.
        s64 x, y;
        // Moves one end to the border it crosses, then the loop checks again. In a 10x10 image,
        // (-5, 0) to (5, 10) first becomes (0, 5) to (5, 10), then (0, 5) to (4, 9).
        if (c & 1) {
            y = maxY;
            x = x0 + ((s64)x1 - x0) * (y - y0) / ((s64)y1 - y0);
        } else if (c & 2) {
            y = 0;
            x = x0 + ((s64)x1 - x0) * (y - y0) / ((s64)y1 - y0);
        } else if (c & 8) {
            x = maxX;
            y = y0 + ((s64)y1 - y0) * (x - x0) / ((s64)x1 - x0);
        } else {
            x = 0;
            y = y0 + ((s64)y1 - y0) * (x - x0) / ((s64)x1 - x0);
        }
        // The codes cannot be equal here, as equal nonzero codes returned above, so this tells
        // reliably which end was moved.
        if (c == c0) {
            x0 = (s32)x;
            y0 = (s32)y;
            c0 = code(x0, y0);
        } else {
            x1 = (s32)x;
            y1 = (s32)y;
            c1 = code(x1, y1);
        }
    }
    // Lines are drawn in these two formats only; for others the call has no effect.
    if (m_format != EPF_A1R5G5B5 && m_format != EPF_A8R8G8B8)
        return;

    // Stretches alpha from 0..255 to 0..256, so that blending can shift by 8 instead of dividing
    // by 255. 255 becomes 256, which plot takes as a plain overwrite; 128 becomes 129 and 0 stays
    // 0.
    const u32 a = color.getAlpha() + (color.getAlpha() >> 7);
    const u32 bpp = m_format == EPF_A8R8G8B8 ? 4 : 2;
    const u32 packed32 = colorToLayout(color, EPF_A8R8G8B8);
    const u16 packed16 = packA1R5G5B5(color);
    auto plot = [&](s32 x, s32 y) {
        u8* p = m_data + (size_t)y * m_pitch + (size_t)x * bpp;
        if (bpp == 4) {
            if (a == 256) {
                std::memcpy(p, &packed32, 4);
                return;
            }
            // Bytes alpha, red, green, blue.
            for (u32 i = 1; i < 4; ++i) {
                s32 d = p[i];
                s32 c = (s32)((packed32 >> (8 * i)) & 0xFF);
                // Moves the stored channel towards the line colour by a / 256. With alpha 128, 0
                // towards 255 gives 129 * 255 >> 8 = 128.
                p[i] = (u8)(d + (((s32)a * (c - d)) >> 8));
            }
            p[0] = 255;
            return;
        }
        if (a == 256) {
            std::memcpy(p, &packed16, 2);
            return;
        }
        u16 d;
        std::memcpy(&d, p, 2);
        // The weight is cut to 5 bits to match the channels, so the blend shifts by 5. Alpha 128
        // gives 16, and 0 towards 31 becomes 16 * 31 >> 5 = 15.
        s32 s = (s32)(a >> 3);
        u32 out = 0;
        for (u32 shift : {10u, 5u, 0u}) {
            s32 dc = (d >> shift) & 31;
            s32 cc = (packed16 >> shift) & 31;
            out |= (u32)((dc + ((s * (cc - dc)) >> 5)) & 31) << shift;
        }
        u16 v = (u16)out;
        std::memcpy(p, &v, 2);
    };

    s32 dx = x1 - x0, dy = y1 - y0;
    s32 sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    s32 adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const bool xMajor = adx >= ady;
    const s32 major = xMajor ? adx : ady;
    const s32 minor = xMajor ? ady : adx;
    // error holds twice the distance drifted on the short axis, scaled by major, which avoids
    // fractions. For (0, 0) to (4, 2) the pixels are (0, 0), (1, 0), (2, 1) and (3, 1).
    s32 error = 0;
    s32 x = x0, y = y0;
    // Plots major pixels, so the end point itself is left out and a line whose ends coincide draws
    // nothing.
    for (s32 i = 0; i < major; ++i) {
        plot(x, y);
        if (xMajor)
            x += sx;
        else
            y += sy;
        error += 2 * minor;
        if (error > major) {
            if (xMajor)
                y += sy;
            else
                x += sx;
            error -= 2 * major;
        }
    }
}

void CImage::drawRectangle(const core::rect<s32>& rect, SColor color) {
    // An opaque colour replaces the pixels and needs no read of the target; any other alpha has to
    // blend with what is there.
    const eBlitter operation = color.getAlpha() == 255 ? EBLIT_FILL : EBLIT_FILL_BLEND;
    blit(operation, this, nullptr, &rect.UpperLeftCorner, nullptr, &rect, colorToLayout(color, m_format), color);
}

bool CImage::copyToWithAlpha(CImage* target, const core::position2d<s32>& pos, const core::rect<s32>& sourceRect,
                             SColor color, const core::rect<s32>* clipRect) const {
    if (!target)
        return false;
    // Tinting with opaque white changes nothing, so that case takes the operation without a tint.
    const bool opaqueWhite = color.color == 0xFFFFFFFFu;
    return blit(opaqueWhite ? EBLIT_COPY_BLEND : EBLIT_COPY_BLEND_TINTED, target, clipRect, &pos, this, &sourceRect,
                colorToLayout(color, target->m_format), color);
}

// Copies from level 0 of this image into the chosen level of target, converting the format on the
// way. The rectangle is cut to the source first and to the target second, and each cut moves both
// corners together so that the remaining pixels land where they would have without it.
void CImage::copyTo(CImage* target, const core::position2d<s32>& pos, const core::rect<s32>& sourceRect,
                    const core::rect<s32>* clipRect, u32 level) const {
    if (!target || !m_data || level > target->m_mipMapCount)
        return;
    const core::dimension2d<s32> levelSize = target->getDimension(level);
    core::rect<s32> clip = clipRect ? *clipRect : core::rect<s32>(0, 0, levelSize.Width, levelSize.Height);
    // Never outside the target level, whatever clip was given.
    clip.clipAgainst(core::rect<s32>(0, 0, levelSize.Width, levelSize.Height));
    if (pos.X > clip.LowerRightCorner.X || pos.Y > clip.LowerRightCorner.Y)
        return;
    // The source rectangle must lie inside this image.
    core::rect<s32> source = sourceRect;
    source.clipAgainst(core::rect<s32>(0, 0, m_size.Width, m_size.Height));
    // Whatever was cut from the source's left or top shifts the target by the same amount. A
    // source rectangle starting at x = -2 with pos.X = 10 starts at source 0 and target 12.
    s32 dstX = pos.X + (source.UpperLeftCorner.X - sourceRect.UpperLeftCorner.X);
    s32 dstY = pos.Y + (source.UpperLeftCorner.Y - sourceRect.UpperLeftCorner.Y);
    s32 srcX = source.UpperLeftCorner.X;
    s32 srcY = source.UpperLeftCorner.Y;
    // The reverse case: the target starts before the clip, so the source skips ahead. Continuing
    // with target 12 and a clip starting at 15, srcX becomes 3 and dstX 15.
    if (dstX < clip.UpperLeftCorner.X) {
        srcX += clip.UpperLeftCorner.X - dstX;
        dstX = clip.UpperLeftCorner.X;
    }
    if (dstY < clip.UpperLeftCorner.Y) {
        srcY += clip.UpperLeftCorner.Y - dstY;
        dstY = clip.UpperLeftCorner.Y;
    }
    s64 width = (s64)source.LowerRightCorner.X - srcX;
    s64 height = (s64)source.LowerRightCorner.Y - srcY;
    if (dstX + width > clip.LowerRightCorner.X)
        width = (s64)clip.LowerRightCorner.X - dstX;
    if (dstY + height > clip.LowerRightCorner.Y)
        height = (s64)clip.LowerRightCorner.Y - dstY;
    // Rectangles that miss the image or the clip end up here with no positive extent. The test
    // must precede the casts to u32 in the conversion below.
    if (width <= 0 || height <= 0)
        return;

    u8* memory;
    u32 pitch;
    if (level == 0) {
        memory = target->m_data;
        pitch = target->m_pitch;
    } else {
        // Level 0 is not in the array, so level 1 is entry 0. m_pitch belongs to level 0; a
        // smaller level has the natural pitch of its own width.
        memory = target->m_mipMapsData ? static_cast<u8*>(target->m_mipMapsData[level - 1]) : nullptr;
        pitch = pixel_format::computePitch(target->m_format, (u32)levelSize.Width);
    }
    if (!memory)
        return;
    const SPixelFormatDesc& sd = pixel_format::getDesc(m_format);
    const SPixelFormatDesc& td = pixel_format::getDesc(target->m_format);
    // Block-compressed data has no addressable pixels: whole images only.
    if (((sd.flags | td.flags) & EPFF_COMPRESSED) && (srcX || srcY || dstX || dstY)) {
        os::Printer::log("copy of part of a compressed image not supported", ELL_ERROR);
        return;
    }
    const u8* from = m_data + (size_t)srcY * m_pitch + (((size_t)srcX * sd.bitsPerPixel) >> 3);
    u8* into = memory + (size_t)dstY * pitch + (((size_t)dstX * td.bitsPerPixel) >> 3);
    pixel_format::convert(m_format, from, m_pitch, target->m_format, into, pitch, (u32)width, (u32)height, false);
}

void CImage::copyTo(CImage* target, const core::position2d<s32>& pos, u32 level) const {
    copyTo(target, pos, core::rect<s32>(0, 0, m_size.Width, m_size.Height), nullptr, level);
}

// Resizes level 0 into caller memory with a box filter: each target pixel is the average of the
// source area it covers, weighted by overlap. The target must hold height rows of pitch bytes; a
// pitch of 0 stands for the natural one.
void CImage::copyToScaling(void* target, u32 width, u32 height, E_PIXEL_FORMAT format, u32 pitch, f32 bias) const {
    if (!target || width == 0 || height == 0 || !m_data || m_size.Width <= 0 || m_size.Height <= 0)
        return;
    if (pitch == 0)
        pitch = pixel_format::computePitch(format, width);
    const u32 srcW = (u32)m_size.Width;
    const u32 srcH = (u32)m_size.Height;
    // With equal sizes and no bias, plain conversion is enough and the filter is skipped.
    if (width == srcW && height == srcH && bias == 0.0f) {
        pixel_format::convert(m_format, m_data, m_pitch, format, target, pitch, width, height, false);
        return;
    }

    // The filter works on 8-bit channels of 32-bit pixels.
    auto needsWorkCopy = [](E_PIXEL_FORMAT f) {
        const SPixelFormatDesc& d = pixel_format::getDesc(f);
        return (d.flags & EPFF_PACKED) || d.bitsPerPixel != 32;
    };
    E_PIXEL_FORMAT srcFormat = m_format;
    const u8* src = m_data;
    u32 srcPitch = m_pitch;
    u8* srcCopy = nullptr;
    if (needsWorkCopy(m_format)) {
        srcFormat = EPF_R8G8B8A8;
        srcPitch = srcW * 4;
        srcCopy = new (__FILE__, __LINE__, "quarn") u8[(size_t)srcPitch * srcH];
        // A source format that cannot be converted ends the call before anything is written to
        // target.
        if (!pixel_format::convert(m_format, m_data, m_pitch, srcFormat, srcCopy, srcPitch, srcW, srcH, false)) {
            delete[] srcCopy;
            return;
        }
        src = srcCopy;
    }
    E_PIXEL_FORMAT dstFormat = format;
    u8* dst = static_cast<u8*>(target);
    u32 dstPitch = pitch;
    u8* dstCopy = nullptr;
    // Other target formats are filtered into a temporary 32-bit image and converted at the end;
    // 32-bit ones that are not packed are written in place.
    if (needsWorkCopy(format)) {
        dstFormat = EPF_R8G8B8A8;
        dstPitch = width * 4;
        dstCopy = new (__FILE__, __LINE__, "quarn") u8[(size_t)dstPitch * height];
        dst = dstCopy;
    }
    u8 swizzle[4] = {0, 1, 2, 3};
    pixel_format::computeRelativeSwizzleTable(srcFormat, dstFormat, swizzle);
    // The entries index sums, which has four elements, so a value above 3 must be replaced before
    // the filter runs.
    for (u8& s : swizzle)
        if (s > 3)
            s = 0;

    // Source pixels per target pixel. Going from 5 to 2 columns gives 2.5: the first box covers
    // columns 0, 1 and half of 2, the second the other half of 2, then 3 and 4.
    const f32 fx = (f32)srcW / (f32)width;
    const f32 fy = (f32)srcH / (f32)height;
    for (u32 y = 0; y < height; ++y) {
        const f32 top = (f32)y * fy;
        const f32 bottom = (f32)(y + 1) * fy;
        // The small addition keeps a product that rounded to just below a whole number, such as
        // 2.99999, from starting one row too early.
        u32 firstRow = (u32)std::floor(top + 0.0001f);
        u8* out = dst + (size_t)y * dstPitch;
        for (u32 x = 0; x < width; ++x, out += 4) {
            const f32 left = (f32)x * fx;
            const f32 right = (f32)(x + 1) * fx;
            u32 firstColumn = (u32)std::floor(left + 0.0001f);
            f32 sums[4] = {0, 0, 0, 0};
            f32 weightSum = 0.0f;
            for (u32 sy = firstRow; sy < srcH && (f32)sy < bottom; ++sy) {
                // The height of this source row that lies inside the box; multiplied by the width
                // of the column inside it, this gives the overlap area used as weight.
                const f32 wy = std::fmin((f32)(sy + 1), bottom) - std::fmax((f32)sy, top);
                const u8* row = src + (size_t)sy * srcPitch;
                for (u32 sx = firstColumn; sx < srcW && (f32)sx < right; ++sx) {
                    const f32 weight = (std::fmin((f32)(sx + 1), right) - std::fmax((f32)sx, left)) * wy;
                    const u8* p = row + (size_t)sx * 4;
                    for (u32 c = 0; c < 4; ++c)
                        sums[c] += (f32)p[c] * weight;
                    weightSum += weight;
                }
            }
            if (weightSum <= 0.0f) {
                // A box too thin to reach past the rounding step: take the
                // pixel it lies in.
                u32 sx = (u32)left < srcW ? (u32)left : srcW - 1;
                u32 sy = (u32)top < srcH ? (u32)top : srcH - 1;
                const u8* p = src + (size_t)sy * srcPitch + (size_t)sx * 4;
                for (u32 c = 0; c < 4; ++c)
                    sums[c] = (f32)p[c];
                weightSum = 1.0f;
            }
            for (u32 k = 0; k < 4; ++k) {
                // bias joins the sum before the division, so its effect depends on the box area.
                // For the values 10, 10, 11, 11 the sum is 42 and 42 / 4 is cut to 10; a bias of 2
                // gives 44 / 4 = 11, which rounds instead of cutting.
                f32 v = (bias + sums[swizzle[k]]) / weightSum;
                out[k] = (u8)(v <= 0.0f ? 0u : (u32)v);
            }
        }
    }
    if (dstCopy) {
        pixel_format::convert(EPF_R8G8B8A8, dstCopy, dstPitch, format, target, pitch, width, height, false);
        delete[] dstCopy;
    }
    // srcCopy is null when the source was read directly, and delete[] accepts that.
    delete[] srcCopy;
}

// Scales into another image's level 0 with its format and no bias. Equal sizes go through copyTo,
// which uses the target's own pitch.
void CImage::copyToScaling(CImage* target, u32 pitch) const {
    if (!target)
        return;
    if (target->m_size == m_size) {
        copyTo(target, core::position2d<s32>(0, 0), 0);
        return;
    }
    if (target->m_size.Width <= 0 || target->m_size.Height <= 0)
        return;
    copyToScaling(target->m_data, (u32)target->m_size.Width, (u32)target->m_size.Height, target->m_format, pitch,
                  0.0f);
}

// Forwards because copyToScaling already averages over boxes.
void CImage::copyToScalingBoxFilter(CImage* target, u32 pitch) const { copyToScaling(target, pitch); }

} // namespace video
} // namespace quarn
