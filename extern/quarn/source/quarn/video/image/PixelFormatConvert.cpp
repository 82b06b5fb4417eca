// convert: the one entry through which pixel data changes format, pitch or
// row order. Decision order (first match wins): equal formats copy rows;
// different formats in one buffer need equal natural pitches; compressed
// destinations are refused; compressed sources are expanded (PVRTC only);
// luminance destinations weigh red, green and blue; formats of whole
// components of one type swizzle; everything else goes through the packed
// channel converters, which treat a pixel as one word of bit fields.
//
// Every path converts one pixel by loading it whole before storing, so a
// conversion in one buffer equals one into a separate buffer; with the flip
// flag in one buffer rows are handled in pairs from the outside in.
#include "quarn/video/image/EPixelFormat.h"
#include "quarn/video/image/PVRTCDecompress.h"

#include "PixelFormatConvertPaths.h"

#include "quarn/core/CProcessBufferHeap.h"
#include "quarn/core/Printer.h"
#include "quarn/core/SScopedEnableProcessBufferHeapExcess.h"
#include "quarn/core/quarnAlloc.h"
#include "quarn/core/quarnAssert.h"

#include <cstring>
#include <new>

#include <immintrin.h>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixel words are read in machine order");

namespace quarn {
namespace video {
namespace pixel_format {

namespace {

const char* const BadParameters = "Bad conversion parameters";

bool isDXT(E_PIXEL_FORMAT f) { return f >= EPF_COMPRESSED_RGB_S3TC_DXT1 && f <= EPF_COMPRESSED_RGBA_S3TC_DXT5; }
bool isATC(E_PIXEL_FORMAT f) { return f >= EPF_COMPRESSED_ATC_RGB && f <= EPF_COMPRESSED_ATC_ALPHA_INTERP; }
bool isPVRTC(E_PIXEL_FORMAT f) {
    return f >= EPF_COMPRESSED_RGB_PVRTC_2BPP && f <= EPF_COMPRESSED_RGBA_PVRTC_4BPP;
}

inline u32 shr(u32 value, u32 shift) { return shift >= 32 ? 0u : value >> shift; }

inline u32 loadWord(const u8* p, u32 bytes) {
    u32 word = 0;
    std::memcpy(&word, p, bytes);
    return word;
}

// Runs a per-pixel operation over all rows. Op provides srcBytes, dstBytes and
// pixel(src, dst), which must read the whole source pixel before writing.
template <class Op>
bool runRows(const Op& operation, const u8* src, u32 srcPitch, u8* dst, u32 dstPitch, u32 width, u32 height,
             bool flip) {
    if (width == 0 || height == 0)
        return true;
    // A local copy whose address never escapes: byte stores into the
    // destination cannot alias it, so its constants stay in registers.
    const Op op = operation;
    const size_t sb = op.srcBytes;
    const size_t db = op.dstBytes;
    if (flip && src == dst) {
        // One buffer: convert the bottom pixel aside, the top one into the
        // bottom row, then the saved one into the top row.
        u32 top = 0;
        u32 bottom = height - 1;
        for (; top < bottom; ++top, --bottom) {
            const u8* st = src + (size_t)top * srcPitch;
            const u8* sbRow = src + (size_t)bottom * srcPitch;
            u8* dt = dst + (size_t)top * dstPitch;
            u8* dbRow = dst + (size_t)bottom * dstPitch;
            for (u32 x = 0; x < width; ++x) {
                u8 saved[16];
                op.pixel(sbRow + x * sb, saved);
                op.pixel(st + x * sb, dbRow + x * db);
                std::memcpy(dt + x * db, saved, db);
            }
        }
        if (top == bottom) {
            const u8* s = src + (size_t)top * srcPitch;
            u8* d = dst + (size_t)top * dstPitch;
            for (u32 x = 0; x < width; ++x)
                op.pixel(s + x * sb, d + x * db);
        }
        return true;
    }
    for (u32 y = 0; y < height; ++y) {
        const u8* s = src + (size_t)y * srcPitch;
        u8* d = dst + (size_t)(flip ? height - 1 - y : y) * dstPitch;
        for (u32 x = 0; x < width; ++x, s += sb, d += db)
            op.pixel(s, d);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Vector row kernels
//
// A kernel converts a prefix of one row with SSSE3 and returns how many
// pixels it did; the scalar op finishes the row. Kernels read at most the
// row's own source bytes and write only whole destination pixels, and load
// every group before storing it, so they work in one buffer as well.

bool g_vectorEnabled = true;
bool g_wideVectorEnabled = true;

bool cpuHasSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3") != 0;
    return has;
}

bool cpuHasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}

// Runs kernel, then the scalar op, over each row; rows of an in-place flip
// are converted in pairs through a small stack buffer.
template <class Op, class Kernel>
bool runRowsVector(const Op& operation, const Kernel& kernel, const u8* src, u32 srcPitch, u8* dst, u32 dstPitch,
                   u32 width, u32 height, bool flip) {
    if (width == 0 || height == 0)
        return true;
    const Op op = operation;
    const size_t sb = op.srcBytes;
    const size_t db = op.dstBytes;
    auto convertRow = [&](const u8* s, u8* d, u32 count) {
        u32 x = kernel.row(s, d, count);
        for (; x < count; ++x)
            op.pixel(s + x * sb, d + x * db);
    };
    if (flip && src == dst) {
        const u32 chunk = 256;
        u8 saved[chunk * 16];
        u32 top = 0;
        u32 bottom = height - 1;
        for (; top < bottom; ++top, --bottom) {
            const u8* st = src + (size_t)top * srcPitch;
            const u8* sbRow = src + (size_t)bottom * srcPitch;
            u8* dt = dst + (size_t)top * dstPitch;
            u8* dbRow = dst + (size_t)bottom * dstPitch;
            for (u32 x = 0; x < width; x += chunk) {
                const u32 n = width - x < chunk ? width - x : chunk;
                convertRow(sbRow + x * sb, saved, n);
                convertRow(st + x * sb, dbRow + x * db, n);
                std::memcpy(dt + x * db, saved, n * db);
            }
        }
        if (top == bottom)
            convertRow(src + (size_t)top * srcPitch, dst + (size_t)top * dstPitch, width);
        return true;
    }
    for (u32 y = 0; y < height; ++y)
        convertRow(src + (size_t)y * srcPitch, dst + (size_t)(flip ? height - 1 - y : y) * dstPitch, width);
    return true;
}

// Byte permutation of 4-byte pixels: four pixels per 16 bytes.
struct SShuffle4Kernel {
    u8 mask[16];

    __attribute__((target("ssse3"))) u32 row(const u8* s, u8* d, u32 width) const {
        const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask));
        u32 x = 0;
        for (; x + 4 <= width; x += 4) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x * 4));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x * 4), _mm_shuffle_epi8(v, m));
        }
        return x;
    }
};

// Stores the low 12 bytes of v: four 3-byte pixels, nothing past them.
__attribute__((target("ssse3"))) inline void store12(u8* d, __m128i v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), v);
    const u32 high = (u32)_mm_cvtsi128_si32(_mm_srli_si128(v, 8));
    std::memcpy(d + 8, &high, 4);
}

// Byte permutation of 3-byte pixels: four pixels per step from a 16-byte
// load, which needs two more pixels of the row behind them.
struct SShuffle3Kernel {
    u8 mask[16];

    __attribute__((target("ssse3"))) u32 row(const u8* s, u8* d, u32 width) const {
        const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask));
        u32 x = 0;
        for (; x + 6 <= width; x += 4) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x * 3));
            store12(d + x * 3, _mm_shuffle_epi8(v, m));
        }
        return x;
    }
};

// ---------------------------------------------------------------------------
// Packed channel converters

enum E_PACKED_CONVERTER_TYPE { EPCVT_SHIFT = 0, EPCVT_REPLICATE = 1, EPCVT_TABLE = 2 };

struct SPackedConverterBase {
    static const u16 OneBitCvtTable[2];
    static const u16 TwoBitsCvtTable[4];
    static const u16 FourBitsCvtTable[16];

    static const u16* tableForWidth(u32 bits) {
        switch (bits) {
        case 0: // the source lacks the channel: every lookup is entry 0
        case 1:
            return OneBitCvtTable;
        case 2:
            return TwoBitsCvtTable;
        case 4:
            return FourBitsCvtTable;
        default:
            return nullptr;
        }
    }
};

const u16 SPackedConverterBase::OneBitCvtTable[2] = {0x0000, 0xFFFF};
const u16 SPackedConverterBase::TwoBitsCvtTable[4] = {0x0000, 0x5555, 0xAAAA, 0xFFFF};
const u16 SPackedConverterBase::FourBitsCvtTable[16] = {0x0000, 0x1111, 0x2222, 0x3333, 0x4444, 0x5555,
                                                        0x6666, 0x7777, 0x8888, 0x9999, 0xAAAA, 0xBBBB,
                                                        0xCCCC, 0xDDDD, 0xEEEE, 0xFFFF};

E_PACKED_CONVERTER_TYPE chooseMode(u32 sourceBits, u32 destinationBits) {
    if (destinationBits == 0 || sourceBits >= destinationBits)
        return EPCVT_SHIFT;
    if (destinationBits > 2 * sourceBits)
        return EPCVT_TABLE;
    return EPCVT_REPLICATE;
}

// One channel's constants, computed before the pixel loop. Shift amounts of
// 32 or more are folded into a zero mask here so that the loop never shifts
// that far.
struct SChannel {
    u32 dstMask = 0;
    u32 srcShift = 0;
    u32 dstShift = 0;
    // replicate
    u32 srcMask = 0;
    u32 repMask = 0;
    u32 repShift = 0;
    u32 dstShiftRaw = 0;
    // table
    const u16* table = nullptr;
    u32 tableShift = 0;
};

template <E_PACKED_CONVERTER_TYPE Mode>
inline u32 convertChannel(const SChannel& c, u32 p);

template <>
inline u32 convertChannel<EPCVT_SHIFT>(const SChannel& c, u32 p) {
    return ((p >> c.srcShift) << c.dstShift) & c.dstMask;
}

template <>
inline u32 convertChannel<EPCVT_REPLICATE>(const SChannel& c, u32 p) {
    return ((((p & c.srcMask) >> c.srcShift) << c.dstShift) | (((p & c.repMask) >> c.repShift) << c.dstShiftRaw)) &
           c.dstMask;
}

template <>
inline u32 convertChannel<EPCVT_TABLE>(const SChannel& c, u32 p) {
    return ((u32(c.table[(p & c.srcMask) >> c.srcShift]) >> c.tableShift) << c.dstShift) & c.dstMask;
}

template <E_PACKED_CONVERTER_TYPE ColourMode, E_PACKED_CONVERTER_TYPE AlphaMode>
struct SPackedConverter {
    SChannel channels[4];
    u32 alphaFill = 0;
    bool valid = true;

    SPackedConverter(const SPixelFormatDesc& s, const SPixelFormatDesc& d) {
        for (u32 i = 0; i < 4; ++i)
            setup(channels[i], s, d, i, i == 3 ? AlphaMode : ColourMode);
        if ((d.flags & EPFF_ALPHA) && !(s.flags & EPFF_ALPHA))
            alphaFill = d.masks[3];
    }

    void setup(SChannel& c, const SPixelFormatDesc& s, const SPixelFormatDesc& d, u32 i, E_PACKED_CONVERTER_TYPE mode) {
        u32 sw = s.channelBits[i];
        u32 dw = d.channelBits[i];
        u32 sShift = s.channelShift[i];
        u32 dShift = d.channelShift[i];
        if (sw > dw)
            sShift += sw - dw;
        else if (dw <= 2 * sw)
            dShift += dw - sw;
        c.dstMask = d.masks[i];
        c.srcShift = sShift;
        c.dstShift = dShift;
        c.srcMask = s.masks[i];
        c.dstShiftRaw = d.channelShift[i];
        if (mode == EPCVT_REPLICATE) {
            int k = 2 * (int)sw - (int)dw;
            if (k >= 0 && k < 32) {
                c.repMask = s.masks[i] & (s.masks[i] << k);
                c.repShift = sShift + (u32)k;
            }
            if (c.repShift >= 32 || c.dstShiftRaw >= 32)
                c.repMask = c.repShift = c.dstShiftRaw = 0;
        } else if (mode == EPCVT_TABLE) {
            c.table = SPackedConverterBase::tableForWidth(sw);
            if (!c.table) {
                valid = false;
                c.table = SPackedConverterBase::OneBitCvtTable;
                c.srcMask = 0;
            }
            c.tableShift = dw >= 16 ? 0 : 16 - dw;
        }
        if (c.srcShift >= 32 || c.dstShift >= 32) {
            c.dstMask = 0;
            c.srcShift = c.dstShift = 0;
        }
    }

    inline u32 operator()(u32 p) const {
        return convertChannel<ColourMode>(channels[0], p) | convertChannel<ColourMode>(channels[1], p) |
               convertChannel<ColourMode>(channels[2], p) | convertChannel<AlphaMode>(channels[3], p) | alphaFill;
    }
};

template <u32 SrcBytes, u32 DstBytes, class Converter>
struct SPackedOp {
    Converter converter;
    static const u32 srcBytes = SrcBytes;
    static const u32 dstBytes = DstBytes;

    inline void pixel(const u8* s, u8* d) const {
        u32 out = converter(load<SrcBytes>(s));
        store<DstBytes>(d, out);
    }

    // Three-byte pixels are assembled in registers: a partial memcpy into a
    // word goes through the stack and stalls on every pixel.
    template <u32 Bytes>
    static inline u32 load(const u8* s) {
        if (Bytes == 3)
            return (u32)s[0] | ((u32)s[1] << 8) | ((u32)s[2] << 16);
        u32 p = 0;
        std::memcpy(&p, s, Bytes);
        return p;
    }
    template <u32 Bytes>
    static inline void store(u8* d, u32 v) {
        if (Bytes == 3) {
            d[0] = (u8)v;
            d[1] = (u8)(v >> 8);
            d[2] = (u8)(v >> 16);
            return;
        }
        std::memcpy(d, &v, Bytes);
    }
};

template <u32 Bytes>
__attribute__((target("ssse3"))) inline __m128i loadPixels4(const u8* s) {
    if (Bytes == 4)
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    if (Bytes == 3)
        return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)),
                                _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1));
    if (Bytes == 2)
        return _mm_shuffle_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)),
                                _mm_setr_epi8(0, 1, -1, -1, 2, 3, -1, -1, 4, 5, -1, -1, 6, 7, -1, -1));
    u32 word;
    std::memcpy(&word, s, 4);
    return _mm_shuffle_epi8(_mm_cvtsi32_si128((int)word),
                            _mm_setr_epi8(0, -1, -1, -1, 1, -1, -1, -1, 2, -1, -1, -1, 3, -1, -1, -1));
}

template <u32 Bytes>
__attribute__((target("ssse3"))) inline void storePixels4(u8* d, __m128i v) {
    if (Bytes == 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
    } else if (Bytes == 3) {
        store12(d, _mm_shuffle_epi8(v, _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1)));
    } else if (Bytes == 2) {
        v = _mm_shuffle_epi8(v, _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), v);
    } else {
        v = _mm_shuffle_epi8(v, _mm_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
        const u32 word = (u32)_mm_cvtsi128_si32(v);
        std::memcpy(d, &word, 4);
    }
}

// The shift-only packed converter, four (SSSE3) or eight (AVX2, 4-byte
// sources) pixels at a time, with the same results as
// SPackedConverter<EPCVT_SHIFT, EPCVT_SHIFT>. A channel's
// ((p >> a) << b) & mask equals one shift of p by b - a, masked by the mask's
// bits from b up (the bits that << b leaves zero), so each channel costs one
// shift in the direction it moves.
template <u32 SrcBytes, u32 DstBytes>
struct SPackedShiftKernel {
    // Channels moving right, then channels moving left (or not at all).
    u32 rightCount;
    u32 leftCount;
    u32 rightShift[4];
    u32 rightMask[4];
    u32 leftShift[4];
    u32 leftMask[4];
    u32 alphaFill;

    // Set when every channel moves whole bytes: one pshufb per four pixels.
    bool bytewise;
    u8 byteMask[16];
    bool wide;
    // The byte moves into 4-byte pixels with AVX2, eight pixels a step; for
    // 3-byte sources the mask takes the raw bytes of four pixels.
    bool wideBytes;
    u8 rawByteMask[16];

    template <class Converter>
    explicit SPackedShiftKernel(const Converter& c)
        : rightCount(0), leftCount(0), alphaFill(c.alphaFill), bytewise(true), wide(false), wideBytes(false) {
        u8 lane[4] = {0x80, 0x80, 0x80, 0x80};
        for (u32 i = 0; i < 4; ++i) {
            const SChannel& ch = c.channels[i];
            if (ch.dstMask == 0)
                continue;
            addChannel(ch);
            if (ch.srcShift % 8 || ch.dstShift % 8) {
                bytewise = false;
                continue;
            }
            for (u32 j = 0; j < 4; ++j) {
                const u32 bits = (ch.dstMask >> (8 * j)) & 0xFF;
                if (bits != 0 && bits != 0xFF)
                    bytewise = false;
                // Destination byte j takes source byte j + (srcShift - dstShift) / 8, or zero.
                const int from = (int)j + ((int)ch.srcShift - (int)ch.dstShift) / 8;
                // Two channels meeting in one byte are ORed: not a byte move.
                if (bits == 0xFF && lane[j] != 0x80)
                    bytewise = false;
                // Bytes below the destination shift are the zeros shifted in.
                if (bits == 0xFF && 8 * j >= ch.dstShift && from < 4)
                    lane[j] = (u8)from;
                else if (bits == 0xFF)
                    lane[j] = 0x81; // claimed, stays zero
            }
        }
        for (u32 k = 0; k < 4; ++k)
            for (u32 j = 0; j < 4; ++j)
                byteMask[4 * k + j] = lane[j] >= 0x80 ? 0x80 : (u8)(4 * k + lane[j]);
        wide = SrcBytes == 4 && (DstBytes == 2 || DstBytes == 4) && !bytewise && wideVectorPathsAvailable();
        wideBytes = (SrcBytes == 3 || SrcBytes == 4) && DstBytes == 4 && bytewise && wideVectorPathsAvailable();
        // Word byte k of pixel k / 4 is source byte 3 (k / 4) + k % 4 of a
        // 3-byte pixel, and zero for the fourth.
        for (u32 k = 0; k < 16; ++k) {
            const u8 from = byteMask[k];
            const bool none = from >= 0x80 || (SrcBytes == 3 && from % 4 == 3);
            rawByteMask[k] = none ? 0x80 : SrcBytes == 3 ? (u8)(from / 4 * 3 + from % 4) : from;
        }
    }

    // Shifts below 32 only: the converter folded larger ones into a zero mask.
    void addChannel(const SChannel& ch) {
        const u32 mask = ch.dstMask & (~0u << ch.dstShift);
        if (ch.srcShift > ch.dstShift) {
            rightShift[rightCount] = ch.srcShift - ch.dstShift;
            rightMask[rightCount++] = mask;
        } else {
            leftShift[leftCount] = ch.dstShift - ch.srcShift;
            leftMask[leftCount++] = mask;
        }
    }

    __attribute__((target("ssse3"))) u32 row(const u8* s, u8* d, u32 width) const {
        // A 16-byte load of 3-byte pixels reaches two pixels further.
        const u32 reach = SrcBytes == 3 ? 6 : 4;
        u32 x = 0;
        if (bytewise) {
            if (wideBytes)
                x = rowBytesAvx2(s, d, width);
            const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(byteMask));
            const __m128i fill = _mm_set1_epi32((int)alphaFill);
            for (; x + reach <= width; x += 4) {
                const __m128i p = loadPixels4<SrcBytes>(s + x * SrcBytes);
                storePixels4<DstBytes>(d + x * DstBytes, _mm_or_si128(_mm_shuffle_epi8(p, m), fill));
            }
            return x;
        }
        if (wide)
            x = rowAvx2(s, d, width);
        __m128i rs[4], rm[4], ls[4], lm[4];
        for (u32 i = 0; i < 4; ++i) {
            rs[i] = _mm_cvtsi32_si128(i < rightCount ? (int)rightShift[i] : 0);
            rm[i] = _mm_set1_epi32(i < rightCount ? (int)rightMask[i] : 0);
            ls[i] = _mm_cvtsi32_si128(i < leftCount ? (int)leftShift[i] : 0);
            lm[i] = _mm_set1_epi32(i < leftCount ? (int)leftMask[i] : 0);
        }
        const __m128i fill = _mm_set1_epi32((int)alphaFill);
        for (; x + reach <= width; x += 4) {
            const __m128i p = loadPixels4<SrcBytes>(s + x * SrcBytes);
            __m128i out = fill;
            for (u32 i = 0; i < rightCount; ++i)
                out = _mm_or_si128(out, _mm_and_si128(_mm_srl_epi32(p, rs[i]), rm[i]));
            for (u32 i = 0; i < leftCount; ++i)
                out = _mm_or_si128(out, _mm_and_si128(_mm_sll_epi32(p, ls[i]), lm[i]));
            storePixels4<DstBytes>(d + x * DstBytes, out);
        }
        return x;
    }

    // Eight 4-byte pixels per step; per-lane shift counts are single
    // micro-ops where SSE's shift by a register costs two. The channel counts
    // are template arguments so that the constants stay in registers. A
    // 16-bit result fits the unsigned saturation of packus unchanged.
    template <u32 Right, u32 Left>
    struct SWideConstants {
        __m256i rs[Right + 1], rm[Right + 1], ls[Left + 1], lm[Left + 1];
        __m256i fill;
    };

    template <u32 Right, u32 Left>
    __attribute__((target("avx2"))) static inline __m256i shiftPixels8(const SWideConstants<Right, Left>& k,
                                                                      __m256i p) {
        __m256i out = k.fill;
#pragma GCC unroll 4
        for (u32 i = 0; i < Right; ++i)
            out = _mm256_or_si256(out, _mm256_and_si256(_mm256_srlv_epi32(p, k.rs[i]), k.rm[i]));
#pragma GCC unroll 4
        for (u32 i = 0; i < Left; ++i)
            out = _mm256_or_si256(out, _mm256_and_si256(_mm256_sllv_epi32(p, k.ls[i]), k.lm[i]));
        return out;
    }

    // Eight 4-byte pixels per step (sixteen for 16-bit results, two results
    // to a pack); per-lane shift counts are single micro-ops where SSE's
    // shift by a register costs two. The channel counts are template
    // arguments so that the channel loops unroll and the constants stay in
    // registers. A 16-bit result fits the unsigned saturation of packus
    // unchanged.
    template <u32 Right, u32 Left>
    __attribute__((target("avx2"))) u32 rowAvx2Fixed(const u8* s, u8* d, u32 width) const {
        SWideConstants<Right, Left> k;
        for (u32 i = 0; i < Right; ++i) {
            k.rs[i] = _mm256_set1_epi32((int)rightShift[i]);
            k.rm[i] = _mm256_set1_epi32((int)rightMask[i]);
        }
        for (u32 i = 0; i < Left; ++i) {
            k.ls[i] = _mm256_set1_epi32((int)leftShift[i]);
            k.lm[i] = _mm256_set1_epi32((int)leftMask[i]);
        }
        k.fill = _mm256_set1_epi32((int)alphaFill);
        u32 x = 0;
        if (DstBytes == 2) {
            for (; x + 16 <= width; x += 16) {
                const __m256i a = shiftPixels8(k, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x * 4)));
                const __m256i b =
                    shiftPixels8(k, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x * 4 + 32)));
                // packus works per 128-bit lane: a0 b0 a1 b1 in quadwords, put in order.
                const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x * 2), packed);
            }
        }
        for (; x + 8 <= width; x += 8) {
            const __m256i out = shiftPixels8(k, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x * 4)));
            if (DstBytes == 4) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x * 4), out);
            } else {
                // packus works per 128-bit lane: quadwords 0 and 2 hold the eight results.
                const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(out, out), 0x08);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x * 2), _mm256_castsi256_si128(packed));
            }
        }
        return x;
    }

    // Eight pixels per step, four in each half of the register: a 3-byte
    // source is read as two 16-byte loads 12 bytes apart, the second of
    // which reaches two pixels past the eight.
    __attribute__((target("avx2"))) u32 rowBytesAvx2(const u8* s, u8* d, u32 width) const {
        const __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rawByteMask));
        const __m256i m = _mm256_inserti128_si256(_mm256_castsi128_si256(half), half, 1);
        const __m256i fill = _mm256_set1_epi32((int)alphaFill);
        const u32 reach = SrcBytes == 3 ? 10 : 8;
        u32 x = 0;
        for (; x + reach <= width; x += 8) {
            const u8* at = s + x * SrcBytes;
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 4 * SrcBytes));
            const __m256i p = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x * 4), _mm256_or_si256(_mm256_shuffle_epi8(p, m), fill));
        }
        return x;
    }

    u32 rowAvx2(const u8* s, u8* d, u32 width) const {
        if constexpr (SrcBytes == 4 && (DstBytes == 2 || DstBytes == 4)) {
            typedef u32 (SPackedShiftKernel::*Row)(const u8*, u8*, u32) const;
            typedef SPackedShiftKernel K;
            // [right][left]; at most four channels in all.
            static const Row rows[5][5] = {
                {&K::rowAvx2Fixed<0, 0>, &K::rowAvx2Fixed<0, 1>, &K::rowAvx2Fixed<0, 2>, &K::rowAvx2Fixed<0, 3>,
                 &K::rowAvx2Fixed<0, 4>},
                {&K::rowAvx2Fixed<1, 0>, &K::rowAvx2Fixed<1, 1>, &K::rowAvx2Fixed<1, 2>, &K::rowAvx2Fixed<1, 3>,
                 nullptr},
                {&K::rowAvx2Fixed<2, 0>, &K::rowAvx2Fixed<2, 1>, &K::rowAvx2Fixed<2, 2>, nullptr, nullptr},
                {&K::rowAvx2Fixed<3, 0>, &K::rowAvx2Fixed<3, 1>, nullptr, nullptr, nullptr},
                {&K::rowAvx2Fixed<4, 0>, nullptr, nullptr, nullptr, nullptr},
            };
            QUARN_ASSERT(rightCount + leftCount <= 4);
            return (this->*rows[rightCount][leftCount])(s, d, width);
        }
        (void)s;
        (void)d;
        (void)width;
        return 0;
    }
};

struct SConvertArgs {
    const SPixelFormatDesc& s;
    const SPixelFormatDesc& d;
    const u8* src;
    u32 srcPitch;
    u8* dst;
    u32 dstPitch;
    u32 width;
    u32 height;
    bool flip;
};

template <u32 SrcBytes, u32 DstBytes, E_PACKED_CONVERTER_TYPE CM, E_PACKED_CONVERTER_TYPE AM>
bool runPacked(const SConvertArgs& a) {
    SPackedConverter<CM, AM> converter(a.s, a.d);
    if (!converter.valid) {
        os::Printer::log(BadParameters, "no expansion table for the source channel width", ELL_ERROR);
        return false;
    }
    SPackedOp<SrcBytes, DstBytes, SPackedConverter<CM, AM>> op{converter};
    if (CM == EPCVT_SHIFT && AM == EPCVT_SHIFT && vectorPathsAvailable()) {
        const SPackedShiftKernel<SrcBytes, DstBytes> kernel(converter);
        return runRowsVector(op, kernel, a.src, a.srcPitch, a.dst, a.dstPitch, a.width, a.height, a.flip);
    }
    return runRows(op, a.src, a.srcPitch, a.dst, a.dstPitch, a.width, a.height, a.flip);
}

// Word sizes are template arguments so that each pair gets its own loop; the
// byte counts are those of one pixel (3 for the RGB8 formats, whose word is 32
// bits: only their own three bytes are read or written).
template <u32 SrcBytes, u32 DstBytes>
bool convertPackedImpl(const SConvertArgs& a) {
    E_PACKED_CONVERTER_TYPE colour = chooseMode(a.s.channelBits[1] ? a.s.channelBits[1] : a.d.channelBits[1],
                                                a.d.channelBits[1]);
    if (colour == EPCVT_TABLE)
        return runPacked<SrcBytes, DstBytes, EPCVT_TABLE, EPCVT_SHIFT>(a);
    E_PACKED_CONVERTER_TYPE alpha = chooseMode(a.s.channelBits[3] ? a.s.channelBits[3] : a.d.channelBits[3],
                                               a.d.channelBits[3]);
    if (colour == EPCVT_SHIFT) {
        if (alpha == EPCVT_SHIFT)
            return runPacked<SrcBytes, DstBytes, EPCVT_SHIFT, EPCVT_SHIFT>(a);
        if (alpha == EPCVT_REPLICATE)
            return runPacked<SrcBytes, DstBytes, EPCVT_SHIFT, EPCVT_REPLICATE>(a);
        return runPacked<SrcBytes, DstBytes, EPCVT_SHIFT, EPCVT_TABLE>(a);
    }
    if (alpha == EPCVT_SHIFT)
        return runPacked<SrcBytes, DstBytes, EPCVT_REPLICATE, EPCVT_SHIFT>(a);
    if (alpha == EPCVT_REPLICATE)
        return runPacked<SrcBytes, DstBytes, EPCVT_REPLICATE, EPCVT_REPLICATE>(a);
    return runPacked<SrcBytes, DstBytes, EPCVT_REPLICATE, EPCVT_TABLE>(a);
}

template <u32 SrcBytes>
bool convertPackedToWord(const SConvertArgs& a, E_PIXEL_COMPONENT_TYPE dstWord) {
    switch (dstWord) {
    case EPCT_UINT8:
        return convertPackedImpl<SrcBytes, 1>(a);
    case EPCT_UINT16:
        return convertPackedImpl<SrcBytes, 2>(a);
    case EPCT_UINT32:
        if (a.d.bytesPerPixel == 3)
            return convertPackedImpl<SrcBytes, 3>(a);
        return convertPackedImpl<SrcBytes, 4>(a);
    default:
        return false;
    }
}

// The 3-byte sources: colour replicates only into fields wider than 8 bits;
// alpha is filled (the source has none).
bool convertPackedFromRGB8(const SConvertArgs& a, E_PIXEL_COMPONENT_TYPE dstWord) {
    bool replicate = a.d.channelBits[1] > 8;
    switch (dstWord) {
    case EPCT_UINT8:
        return replicate ? runPacked<3, 1, EPCVT_REPLICATE, EPCVT_SHIFT>(a) : runPacked<3, 1, EPCVT_SHIFT, EPCVT_SHIFT>(a);
    case EPCT_UINT16:
        return replicate ? runPacked<3, 2, EPCVT_REPLICATE, EPCVT_SHIFT>(a) : runPacked<3, 2, EPCVT_SHIFT, EPCVT_SHIFT>(a);
    case EPCT_UINT32:
        if (a.d.bytesPerPixel == 3)
            return runPacked<3, 3, EPCVT_SHIFT, EPCVT_SHIFT>(a);
        return replicate ? runPacked<3, 4, EPCVT_REPLICATE, EPCVT_SHIFT>(a) : runPacked<3, 4, EPCVT_SHIFT, EPCVT_SHIFT>(a);
    default:
        return false;
    }
}

bool convertPacked(E_PIXEL_FORMAT sf, E_PIXEL_FORMAT df, const SConvertArgs& a) {
    if ((a.s.flags & EPFF_FLOAT) || (a.d.flags & EPFF_FLOAT)) {
        os::Printer::log("handling floating point conversion (except swizzle from RGBA to RGB with same component type) "
                         "not implemented yet",
                         ELL_ERROR);
        return false;
    }
    E_PIXEL_COMPONENT_TYPE dstWord = getPackedType(df);
    if (sf == EPF_R8G8B8 || sf == EPF_B8G8R8)
        return convertPackedFromRGB8(a, dstWord);
    switch (getPackedType(sf)) {
    case EPCT_UINT8:
        return convertPackedToWord<1>(a, dstWord);
    case EPCT_UINT16:
        return convertPackedToWord<2>(a, dstWord);
    case EPCT_UINT32:
        return convertPackedToWord<4>(a, dstWord);
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// Luminance

struct SLuminanceConstants {
    u32 masks[3];
    u32 shifts[3];
    f32 factors[3];
    u32 alphaMask;
    u32 alphaShift;
    f32 alphaFactor;
    bool sourceAlpha;
};

template <u32 SrcBytes, bool Dst16, bool DstAlpha>
struct SLuminanceOp {
    SLuminanceConstants k;
    u32 lumIndex;
    u32 alphaIndex;
    static const u32 srcBytes = SrcBytes;
    static const u32 dstBytes = Dst16 ? 2 : (DstAlpha ? 2 : 1);

    inline void pixel(const u8* s, u8* d) const {
        u32 word = loadWord(s, SrcBytes);
        f32 r = (f32)((word & k.masks[0]) >> k.shifts[0]);
        f32 g = (f32)((word & k.masks[1]) >> k.shifts[1]);
        f32 b = (f32)((word & k.masks[2]) >> k.shifts[2]);
        f32 lum = g * k.factors[1];
        lum = lum + r * k.factors[0];
        lum = lum + b * k.factors[2];
        if (Dst16) {
            u16 value = (u16)(u32)(lum * 65535.0f);
            std::memcpy(d, &value, 2);
            return;
        }
        u8 out[2];
        out[lumIndex] = (u8)(u32)(lum * 255.0f);
        if (DstAlpha) {
            u32 alpha = 255;
            if (k.sourceAlpha)
                alpha = (u32)((f32)((word & k.alphaMask) >> k.alphaShift) * k.alphaFactor);
            out[alphaIndex] = (u8)alpha;
        }
        std::memcpy(d, out, dstBytes);
    }
};

template <u32 SrcBytes>
bool runLuminance(const SConvertArgs& a, const SLuminanceConstants& k) {
    bool dst16 = a.d.componentType == EPCT_UINT16;
    bool dstAlpha = (a.d.flags & EPFF_ALPHA) != 0;
    u32 lumIndex = a.d.componentIndex[0] & 1;
    u32 alphaIndex = a.d.componentIndex[3] & 1;
    if (dst16) {
        SLuminanceOp<SrcBytes, true, false> op{k, 0, 0};
        return runRows(op, a.src, a.srcPitch, a.dst, a.dstPitch, a.width, a.height, a.flip);
    }
    if (dstAlpha) {
        SLuminanceOp<SrcBytes, false, true> op{k, lumIndex, alphaIndex};
        return runRows(op, a.src, a.srcPitch, a.dst, a.dstPitch, a.width, a.height, a.flip);
    }
    SLuminanceOp<SrcBytes, false, false> op{k, 0, 0};
    return runRows(op, a.src, a.srcPitch, a.dst, a.dstPitch, a.width, a.height, a.flip);
}

bool convertToLuminance(const SConvertArgs& a, E_PIXEL_FORMAT sf) {
    E_PIXEL_COMPONENT_TYPE word = getPackedType(sf);
    bool dstOk = a.d.componentType == EPCT_UINT8 || a.d.componentType == EPCT_UINT16;
    if ((word != EPCT_UINT16 && word != EPCT_UINT32) || !dstOk) {
        os::Printer::log("conversion to luminance from float format not implemented yet", ELL_ERROR);
        return false;
    }
    static const f32 weights[3] = {0.3f, 0.59f, 0.11f};
    SLuminanceConstants k;
    for (u32 i = 0; i < 3; ++i) {
        k.masks[i] = a.s.masks[i];
        k.shifts[i] = a.s.channelShift[i];
        u32 maximum = shr(a.s.masks[i], a.s.channelShift[i]);
        // A channel the source lacks (depth formats) contributes nothing.
        k.factors[i] = maximum ? weights[i] / (f32)maximum : 0.0f;
    }
    k.sourceAlpha = (a.s.flags & EPFF_ALPHA) != 0;
    k.alphaMask = a.s.masks[3];
    k.alphaShift = a.s.channelShift[3];
    u32 alphaMaximum = shr(a.s.masks[3], a.s.channelShift[3]);
    k.alphaFactor = alphaMaximum ? 255.0f / (f32)alphaMaximum : 0.0f;
    switch (a.s.bytesPerPixel) {
    case 2:
        return runLuminance<2>(a, k);
    case 3:
        return runLuminance<3>(a, k);
    case 4:
        return runLuminance<4>(a, k);
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// Swizzle of whole components

template <u32 ComponentBytes, u32 SrcComponents, u32 Channels>
struct SSwizzleOp {
    u8 table[4];
    static const u32 srcBytes = ComponentBytes * SrcComponents;
    static const u32 dstBytes = ComponentBytes * Channels;

    inline void pixel(const u8* s, u8* d) const {
        // The whole source pixel is copied aside first: in place it is
        // overwritten while its components are still needed.
        u8 saved[srcBytes];
        std::memcpy(saved, s, srcBytes);
        for (u32 k = 0; k < Channels; ++k)
            std::memcpy(d + k * ComponentBytes, saved + table[k] * ComponentBytes, ComponentBytes);
    }
};

template <u32 ComponentBytes, u32 SrcComponents>
bool runSwizzleFrom(const SConvertArgs& a, const u8* table) {
    const u8 t[4] = {table[0], table[1], table[2], table[3]};
    if (ComponentBytes == 1 && SrcComponents == a.d.channelCount && (SrcComponents == 3 || SrcComponents == 4) &&
        vectorPathsAvailable()) {
        // One pshufb mask for the whole conversion: four pixels per step.
        u8 mask[16];
        std::memset(mask, 0x80, sizeof(mask));
        for (u32 k = 0; k < 4; ++k)
            for (u32 j = 0; j < SrcComponents; ++j)
                mask[k * SrcComponents + j] = (u8)(k * SrcComponents + t[j]);
        if (SrcComponents == 4) {
            SShuffle4Kernel kernel;
            std::memcpy(kernel.mask, mask, 16);
            return runRowsVector(SSwizzleOp<1, 4, 4>{{t[0], t[1], t[2], t[3]}}, kernel, a.src, a.srcPitch, a.dst,
                                 a.dstPitch, a.width, a.height, a.flip);
        }
        SShuffle3Kernel kernel;
        std::memcpy(kernel.mask, mask, 16);
        return runRowsVector(SSwizzleOp<1, 3, 3>{{t[0], t[1], t[2], t[3]}}, kernel, a.src, a.srcPitch, a.dst,
                             a.dstPitch, a.width, a.height, a.flip);
    }
    switch (a.d.channelCount) {
    case 2:
        return runRows(SSwizzleOp<ComponentBytes, SrcComponents, 2>{{t[0], t[1], t[2], t[3]}}, a.src, a.srcPitch,
                       a.dst, a.dstPitch, a.width, a.height, a.flip);
    case 3:
        return runRows(SSwizzleOp<ComponentBytes, SrcComponents, 3>{{t[0], t[1], t[2], t[3]}}, a.src, a.srcPitch,
                       a.dst, a.dstPitch, a.width, a.height, a.flip);
    case 4:
        return runRows(SSwizzleOp<ComponentBytes, SrcComponents, 4>{{t[0], t[1], t[2], t[3]}}, a.src, a.srcPitch,
                       a.dst, a.dstPitch, a.width, a.height, a.flip);
    default:
        return false;
    }
}

template <u32 ComponentBytes>
bool runSwizzle(const SConvertArgs& a, const u8* table) {
    switch (a.s.bytesPerPixel / ComponentBytes) {
    case 1:
        return runSwizzleFrom<ComponentBytes, 1>(a, table);
    case 2:
        return runSwizzleFrom<ComponentBytes, 2>(a, table);
    case 3:
        return runSwizzleFrom<ComponentBytes, 3>(a, table);
    case 4:
        return runSwizzleFrom<ComponentBytes, 4>(a, table);
    default:
        return false;
    }
}

bool convertSwizzle(const SConvertArgs& a, E_PIXEL_FORMAT sf, E_PIXEL_FORMAT df) {
    u32 componentBytes;
    switch (a.s.componentType) {
    case EPCT_UINT8:
        componentBytes = 1;
        break;
    case EPCT_UINT16:
    case EPCT_FLOAT16:
        componentBytes = 2;
        break;
    case EPCT_UINT32:
    case EPCT_FLOAT32:
        componentBytes = 4;
        break;
    default:
        return false;
    }
    if (a.d.channelCount < 2 || a.d.channelCount > 4)
        return false;
    u8 table[4] = {255, 255, 255, 255};
    computeRelativeSwizzleTable(sf, df, table);
    // Every destination component needs a real source component (STENCIL8,
    // for one, has no green or blue to give).
    u32 sourceComponents = a.s.bytesPerPixel / componentBytes;
    for (u32 k = 0; k < a.d.channelCount; ++k) {
        if (table[k] >= sourceComponents) {
            os::Printer::log(BadParameters, "the source lacks a component of the destination", ELL_ERROR);
            return false;
        }
    }
    if (componentBytes == 1)
        return runSwizzle<1>(a, table);
    if (componentBytes == 2)
        return runSwizzle<2>(a, table);
    return runSwizzle<4>(a, table);
}

// ---------------------------------------------------------------------------
// Same format

bool copySameFormat(E_PIXEL_FORMAT format, const SPixelFormatDesc& desc, const u8* src, u32 srcPitch, u8* dst,
                    u32 dstPitch, u32 width, u32 height, bool flip) {
    if ((desc.flags & EPFF_COMPRESSED) && flip) {
        os::Printer::log("flipping compressed pixel format not supported", ELL_ERROR);
        return false;
    }
    u32 rowSize = computePitch(format, width);
    // EPF_UNKNOWN has a block height of 0: nothing to copy.
    if (desc.blockHeight == 0)
        return true;
    u32 rows = (u32)(((u64)height + desc.blockHeight - 1) / desc.blockHeight);
    if (src == dst) {
        if (srcPitch != dstPitch) {
            os::Printer::log(BadParameters, "in-place conversion with different pitch", ELL_ERROR);
            return false;
        }
        if (!flip || rows < 2 || rowSize == 0)
            return true;
        // The row buffer is scratch: the process buffer heap, allowed to spill
        // to the general heap for rows wider than it.
        core::SScopedEnableProcessBufferHeapExcess excess(true);
        u8* row = static_cast<u8*>(core::allocProcessBuffer(rowSize > 0x7FFFFFFFu ? -1 : (s32)rowSize));
        if (!row)
            return false;
        for (u32 top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
            u8* a = dst + (size_t)top * dstPitch;
            u8* b = dst + (size_t)bottom * dstPitch;
            std::memcpy(row, a, rowSize);
            std::memcpy(a, b, rowSize);
            std::memcpy(b, row, rowSize);
        }
        core::releaseProcessBuffer(row);
        return true;
    }
    if (rows == 0 || rowSize == 0)
        return true;
    if (flip) {
        for (u32 i = 0; i < rows; ++i)
            std::memcpy(dst + (size_t)(rows - 1 - i) * dstPitch, src + (size_t)i * srcPitch, rowSize);
    } else if (srcPitch == rowSize && dstPitch == rowSize) {
        // PVRTC images below the 2 x 2 block footprint still hold the
        // format's minimum size: copy all of it, not just the covered rows.
        size_t size = (size_t)rowSize * rows;
        if (size < desc.minSizeInBytes)
            size = desc.minSizeInBytes;
        std::memcpy(dst, src, size);
    } else {
        for (u32 i = 0; i < rows; ++i)
            std::memcpy(dst + (size_t)i * dstPitch, src + (size_t)i * srcPitch, rowSize);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Compressed sources

bool expandCompressed(E_PIXEL_FORMAT sf, const u8* src, u32 srcPitch, E_PIXEL_FORMAT df, u8* dst, u32 dstPitch,
                      u32 width, u32 height, bool flip) {
    if (isDXT(sf)) {
        os::Printer::log("decompression of DXT formats not implemented", ELL_ERROR);
        return false;
    }
    if (srcPitch != computePitch(sf, width)) {
        os::Printer::log("decompressing PVRTC formats with non \"natural\" pitch size not supported", ELL_ERROR);
        return false;
    }
    if (isATC(sf)) {
        os::Printer::log("decompressing ATC formats not supported", ELL_ERROR);
        return false;
    }
    if (!isPVRTC(sf))
        return false;
    if (width == 0 || height == 0)
        return true;
    bool is2bpp = sf == EPF_COMPRESSED_RGB_PVRTC_2BPP || sf == EPF_COMPRESSED_RGBA_PVRTC_2BPP;
    u32 srcSize = computeSizeInBytes(sf, width, height);
    u32 expandedPitch = computePitch(EPF_R8G8B8A8, width);
    u64 expandedSize = (u64)expandedPitch * height;
    if (srcSize == 0 || expandedPitch == 0 || expandedSize > MaxSizeInBytes) {
        os::Printer::log(BadParameters, "image too large", ELL_ERROR);
        return false;
    }
    if (df == EPF_R8G8B8A8 && dstPitch == expandedPitch) {
        pvrtc::decompress(src, srcSize, is2bpp, width, height, dst);
        if (flip)
            return convert(EPF_R8G8B8A8, dst, dstPitch, EPF_R8G8B8A8, dst, dstPitch, width, height, true);
        return true;
    }
    os::Printer::log("slow path decompression",
                     "destination is not R8G8B8A8 or does not have the \"natural\" pitch of that format", ELL_WARNING);
    u8* expanded = new (__FILE__, __LINE__, "quarn") u8[(size_t)expandedSize];
    pvrtc::decompress(src, srcSize, is2bpp, width, height, expanded);
    bool result = convert(EPF_R8G8B8A8, expanded, expandedPitch, df, dst, dstPitch, width, height, flip);
    delete[] expanded;
    return result;
}

} // namespace

void setVectorPathsEnabled(bool enabled) { g_vectorEnabled = enabled; }

bool vectorPathsAvailable() { return g_vectorEnabled && cpuHasSsse3(); }

void setWideVectorPathsEnabled(bool enabled) { g_wideVectorEnabled = enabled; }

bool wideVectorPathsAvailable() { return vectorPathsAvailable() && g_wideVectorEnabled && cpuHasAvx2(); }

bool convert(E_PIXEL_FORMAT sourceFormat, const void* source, u32 sourcePitch, E_PIXEL_FORMAT destinationFormat,
             void* destination, u32 destinationPitch, u32 width, u32 height, bool flip) {
    E_PIXEL_FORMAT sf = (u32)sourceFormat < EPF_COUNT ? sourceFormat : EPF_UNKNOWN;
    E_PIXEL_FORMAT df = (u32)destinationFormat < EPF_COUNT ? destinationFormat : EPF_UNKNOWN;
    const SPixelFormatDesc& s = getDesc(sf);
    const SPixelFormatDesc& d = getDesc(df);
    const u8* src = static_cast<const u8*>(source);
    u8* dst = static_cast<u8*>(destination);
    if (sourcePitch == 0)
        sourcePitch = computePitch(sf, width);
    if (destinationPitch == 0)
        destinationPitch = computePitch(df, width);

    if (sf == df)
        return copySameFormat(sf, s, src, sourcePitch, dst, destinationPitch, width, height, flip);

    if (sf == EPF_UNKNOWN || df == EPF_UNKNOWN) {
        os::Printer::log(BadParameters, "unknown pixel format", ELL_ERROR);
        return false;
    }

    if (src == dst) {
        if (computePitch(sf, width) != computePitch(df, width) || sourcePitch != destinationPitch) {
            os::Printer::log("in place conversion with different format pitches not supported", ELL_ERROR);
            return false;
        }
    }

    if (d.flags & EPFF_COMPRESSED) {
        os::Printer::log("Compressed destination format not supported", getName(df), ELL_ERROR);
        return false;
    }

    if (s.flags & EPFF_COMPRESSED)
        return expandCompressed(sf, src, sourcePitch, df, dst, destinationPitch, width, height, flip);

    SConvertArgs args{s, d, src, sourcePitch, dst, destinationPitch, width, height, flip};

    if ((d.flags & EPFF_LUMINANCE) && !(s.flags & EPFF_LUMINANCE))
        return convertToLuminance(args, sf);

    bool swizzle = s.componentType == d.componentType && !(s.flags & EPFF_PACKED) && !(d.flags & EPFF_PACKED) &&
                   (!(d.flags & EPFF_ALPHA) || (s.flags & EPFF_ALPHA)) && sf != EPF_A8 && df != EPF_A8;
    if (swizzle)
        return convertSwizzle(args, sf, df);

    return convertPacked(sf, df, args);
}

bool unpackPalettized(const void* source, u32 sourcePitch, u8 bitsPerIndex, E_PIXEL_FORMAT paletteFormat,
                      const void* palette, void* destination, u32 destinationPitch, u32 width, u32 height,
                      bool flip) {
    if (source == destination) {
        os::Printer::log("in-place unpacking of palettized image not supported", ELL_ERROR);
        return false;
    }
    u32 b = bitsPerIndex;
    // 0 passes the power-of-two test but would leave no index in a byte.
    if (b == 0 || (b & (b - 1)) != 0 || b > 8) {
        os::Printer::log("invalid bpp value", "should be 1, 2, 4 or 8", ELL_ERROR);
        return false;
    }
    u32 entrySize = getDesc(paletteFormat).bytesPerPixel;
    if (entrySize != 1 && entrySize != 2 && entrySize != 4) {
        os::Printer::log("palette format not supported", getName(paletteFormat), ELL_ERROR);
        return false;
    }
    const u8* src = static_cast<const u8*>(source);
    const u8* entries = static_cast<const u8*>(palette);
    u8* dst = static_cast<u8*>(destination);
    const u32 indexMask = (1u << b) - 1;
    const u32 perByte = 8 / b;
    for (u32 y = 0; y < height; ++y) {
        const u8* in = src + (size_t)y * sourcePitch;
        u8* out = dst + (size_t)(flip ? height - 1 - y : y) * destinationPitch;
        for (u32 x = 0; x < width; ++x, out += entrySize) {
            u32 place = x % perByte;
            u32 index = ((u32)in[x / perByte] >> (8 - b * (place + 1))) & indexMask;
            std::memcpy(out, entries + (size_t)index * entrySize, entrySize);
        }
    }
    return true;
}

} // namespace pixel_format
} // namespace video
} // namespace quarn
