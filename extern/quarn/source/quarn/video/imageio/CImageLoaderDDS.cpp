/*
 * Turns DDS files into textures or images. The texture path has two steps: loadTextureHeader
 * describes the file in an STextureDesc, then loadTextureData fills the caller's texture.
 * loadImage is a separate path that builds a CImage from block-compressed data alone. Each of the
 * three parses the header afresh through readHeader, which seeks by itself, so no state passes
 * between calls and the file position beforehand does not matter. One FourCC table serves both
 * paths, and its asImage column narrows what loadImage takes.
 */
#include "CImageLoaderDDS.h"

#include "ImageFileUtil.h"
#include "quarn/core/Printer.h"
#include "quarn/video/driver/ITexture.h"

#include <cstring>

namespace quarn {
namespace video {

namespace {

// The size field stored in the file must equal this value too. With the 4-byte signature in front
// it gives DataOffset, 4 + 124 = 128.
const u32 HeaderBytes = 124;
const u32 DataOffset = 128;

// The values belong to different header fields and repeat between them: DDSD_CAPS and
// DDPF_ALPHAPIXELS are both 1. Test DDSD_ against flags, DDPF_ against pixelFormatFlags, DDSCAPS_
// against caps and DDSCAPS2_ against caps2.
enum {
    DDSD_CAPS = 0x1,
    DDSD_PITCH = 0x8,
    DDSD_PIXELFORMAT = 0x1000,
    DDSD_LINEARSIZE = 0x80000,
    DDSD_DEPTH = 0x800000,
    DDPF_ALPHAPIXELS = 0x1,
    DDPF_ALPHA = 0x2,
    DDPF_FOURCC = 0x4,
    DDPF_RGB = 0x40,
    DDPF_LUMINANCE = 0x20000,
    DDSCAPS_MIPMAP = 0x400000,
    DDSCAPS2_CUBEMAP = 0x200,
    DDSCAPS2_CUBEMAP_ALLFACES = 0xFC00,
    DDSCAPS2_VOLUME = 0x200000
};

// Holds the used fields only and is filled one by one, so its layout need not match the file.
struct SDDSHeader {
    u32 size;
    u32 flags;
    u32 height;
    u32 width;
    // Bytes per row when DDSD_PITCH is set, or bytes of the whole of level 0 when DDSD_LINEARSIZE
    // is set. Check the flag before using it.
    u32 pitchOrLinearSize;
    u32 depth;
    u32 mipMapCount;
    u32 pixelFormatSize;
    u32 pixelFormatFlags;
    u8 fourCC[4];
    u32 masks[4]; // red (or luminance), green, blue, alpha
    u32 caps;
    u32 caps2;
};

// Reads the 124 header bytes after the signature; leaves the file at the
// first byte of pixel data.
bool readHeader(io::IReadFile* file, SDDSHeader& h) {
    u8 raw[HeaderBytes];
    // Seeking past the signature makes the raw offsets below four less than the file offsets: the
    // height at raw + 8 is byte 12 of the file.
    if (!file->seek(4) || file->read(raw, HeaderBytes) != static_cast<int>(HeaderBytes))
        return false;
    h.size = imageio::readLE32(raw + 0);
    h.flags = imageio::readLE32(raw + 4);
    h.height = imageio::readLE32(raw + 8);
    h.width = imageio::readLE32(raw + 12);
    h.pitchOrLinearSize = imageio::readLE32(raw + 16);
    h.depth = imageio::readLE32(raw + 20);
    h.mipMapCount = imageio::readLE32(raw + 24);
    h.pixelFormatSize = imageio::readLE32(raw + 72);
    h.pixelFormatFlags = imageio::readLE32(raw + 76);
    std::memcpy(h.fourCC, raw + 80, 4);
    // The masks start at 88, not 84, because the bit count between the FourCC and the masks is
    // left unread. Alpha, with i = 3, comes from raw + 100.
    for (int i = 0; i < 4; ++i)
        h.masks[i] = imageio::readLE32(raw + 88 + 4 * i);
    h.caps = imageio::readLE32(raw + 104);
    h.caps2 = imageio::readLE32(raw + 108);
    return h.size == HeaderBytes && h.pixelFormatSize == 32;
}

// fourCC has no terminating zero, so exactly four bytes are compared. Codes must be padded to that
// length, as "ATC " is with its space.
bool isFourCC(const SDDSHeader& h, const char* code) { return std::memcmp(h.fourCC, code, 4) == 0; }

struct SFourCCFormat {
    const char* code;
    E_PIXEL_FORMAT format;
    bool asImage; // also readable by loadImage
};

// DXT2 and DXT4 share the block layouts of DXT3 and DXT5 and differ only in premultiplied alpha,
// which the mapping does not record. The PVRTC rows can become textures, but loadImage turns them
// down.
const SFourCCFormat FourCCFormats[] = {
    {"DXT1", EPF_COMPRESSED_RGBA_S3TC_DXT1, true},
    {"DXT2", EPF_COMPRESSED_RGBA_S3TC_DXT3, true},
    {"DXT3", EPF_COMPRESSED_RGBA_S3TC_DXT3, true},
    {"DXT4", EPF_COMPRESSED_RGBA_S3TC_DXT5, true},
    {"DXT5", EPF_COMPRESSED_RGBA_S3TC_DXT5, true},
    {"ATC ", EPF_COMPRESSED_ATC_RGB, true},
    {"ATCA", EPF_COMPRESSED_ATC_RGBA, true},
    {"ATCI", EPF_COMPRESSED_ATC_ALPHA_INTERP, true},
    {"PTC2", EPF_COMPRESSED_RGBA_PVRTC_2BPP, false},
    {"PTC4", EPF_COMPRESSED_RGBA_PVRTC_4BPP, false},
};

// The result points into the static table, so nobody frees it. Null means the code is not listed.
const SFourCCFormat* findFourCC(const SDDSHeader& h) {
    for (const SFourCCFormat& entry : FourCCFormats)
        if (isFourCC(h, entry.code))
            return &entry;
    return nullptr;
}

// Counts the levels from the full size down to 1 x 1 x 1, base level included. The largest side
// decides: 256 x 64 x 1 takes eight halvings and gives 9, and 5 x 5 goes 5, 2, 1 and gives 3. All
// sides zero still gives 1.
u32 fullChainLength(u32 width, u32 height, u32 depth) {
    u32 largest = width > height ? width : height;
    largest = largest > depth ? largest : depth;
    u32 levels = 1;
    while (largest > 1) {
        largest >>= 1;
        ++levels;
    }
    return levels;
}

} // namespace

bool CImageLoaderDDS::isALoadableFileExtension(const c8* fileName) const {
    return fileName && std::strstr(fileName, ".dds");
}

// Reads from the current position and leaves the file four bytes further on. That does not disturb
// the load methods, since readHeader seeks for itself.
bool CImageLoaderDDS::isALoadableFileFormat(io::IReadFile* file) const {
    u8 id[4];
    return file && imageio::readExactly(file, id, 4) && std::memcmp(id, "DDS ", 4) == 0;
}

bool CImageLoaderDDS::loadTextureHeader(io::IReadFile* file, STextureDesc& desc) const {
    SDDSHeader h;
    if (!file || !readHeader(file, h))
        return false;
    const char* name = file->getFileName();

    if (h.caps2 & DDSCAPS2_CUBEMAP) {
        // The mask covers six bits, one for each face. All must be set, because a cube map with
        // faces left out cannot be described in desc.
        if ((h.caps2 & DDSCAPS2_CUBEMAP_ALLFACES) != DDSCAPS2_CUBEMAP_ALLFACES) {
            os::Printer::logf(ELL_ERROR, "loading %s: partial cube map not supported", name);
            return false;
        }
        desc.type = ETT_CUBE_MAP;
    } else {
        desc.type = (h.caps2 & DDSCAPS2_VOLUME) ? ETT_3D : ETT_2D;
    }
    desc.layout = ETL_LINEAR;
    desc.width = h.width;
    desc.height = h.height;
    // The depth field counts only when its flag is set. Otherwise 1 is used, so that it has no
    // influence on the chain length below.
    desc.depth = (h.flags & DDSD_DEPTH) ? h.depth : 1;
    desc.hasMipMaps = (h.caps & DDSCAPS_MIPMAP) != 0;

    if (desc.hasMipMaps) {
        const u32 expected = fullChainLength(desc.width, desc.height, desc.depth);
        // The header's count includes level 0, as fullChainLength does: a 256 x 256 texture must
        // say 9. A mip flag with a count of 0 is a mismatch as well.
        if (h.mipMapCount != expected) {
            os::Printer::logf(ELL_ERROR, "loading %s: only complete mipmap chains are supported; expected %u, got %u",
                              name, expected, h.mipMapCount);
            // These formats still load their base level alone.
            if (isFourCC(h, "ATC ") || isFourCC(h, "ATCA") || isFourCC(h, "ATCI") || isFourCC(h, "DXT1") ||
                isFourCC(h, "DXT5"))
                desc.hasMipMaps = false;
            else
                return false;
        }
    }

    // A FourCC decides the format by itself, and the masks are then not looked at.
    if (h.pixelFormatFlags & DDPF_FOURCC) {
        const SFourCCFormat* entry = findFourCC(h);
        if (!entry) {
            desc.pixelFormat = EPF_UNKNOWN;
            os::Printer::logf(ELL_ERROR, "loading %s: unknown FourCC -- %c%c%c%c", name, h.fourCC[0], h.fourCC[1],
                              h.fourCC[2], h.fourCC[3]);
            return false;
        }
        desc.pixelFormat = entry->format;
        return true;
    }

    // Masks that the flags do not announce stay 0, so leftover values in the file cannot spoil the
    // format lookup. Luminance has one mask, repeated for the three colours so that the same
    // lookup serves it.
    u32 red = 0, green = 0, blue = 0, alpha = 0;
    if (h.pixelFormatFlags & DDPF_RGB) {
        red = h.masks[0];
        green = h.masks[1];
        blue = h.masks[2];
    } else if (h.pixelFormatFlags & DDPF_LUMINANCE) {
        red = green = blue = h.masks[0];
    }
    if (h.pixelFormatFlags & (DDPF_ALPHAPIXELS | DDPF_ALPHA))
        alpha = h.masks[3];
    desc.pixelFormat = pixel_format::getFormat(red, green, blue, alpha);
    if (desc.pixelFormat == EPF_UNKNOWN) {
        os::Printer::logf(ELL_ERROR, "loading %s: unknown pixel format (0x%08x, 0x%08x, 0x%08x, 0x%08x)", name, red,
                          green, blue, alpha);
        return false;
    }
    return true;
}

namespace {

// The pixel data follows the header; only level 0 may carry a pitch. Every
// face holds the levels the header counts, even when loading keeps level 0
// of an incomplete chain alone.
class CDDSDataInfo : public IImageLoader::IDataInfo {
public:
    // The size is what follows byte 128, or 0 for a shorter file, which keeps the subtraction from
    // wrapping to a huge u32. A linear size is not passed on as a pitch: without DDSD_PITCH the
    // pitch is 0.
    CDDSDataInfo(io::IReadFile* file, const SDDSHeader& header)
        : m_size(static_cast<u32>(file->getSize() > (long)DataOffset ? file->getSize() - (long)DataOffset : 0)),
          m_pitch((header.flags & DDSD_PITCH) ? header.pitchOrLinearSize : 0),
          m_levels((header.caps & DDSCAPS_MIPMAP) && header.mipMapCount ? header.mipMapCount : 1) {}
    u32 getFileLevelCount() const override { return m_levels; }
    u32 getFileDataSize() const override { return m_size; }
    u32 getFilePitch(u32 level) const override { return level == 0 ? m_pitch : 0; }
    bool isLittleEndian() const override { return true; }
    bool needsFlip() const override { return false; }

private:
    u32 m_size;
    u32 m_pitch;
    u32 m_levels;
};

} // namespace

bool CImageLoaderDDS::loadTextureData(io::IReadFile* file, const boost::intrusive_ptr<ITexture>& texture,
                                      const STextureDesc& desc) const {
    SDDSHeader h;
    if (!file || !texture || !readHeader(file, h))
        return false;
    // The texture's own size for level 0 is the distance between its first two level offsets. It
    // can be compared with the file's only if both use the same pixel format. A 256 x 256 DXT1
    // picture has 64 x 64 blocks of 8 bytes, so both should be 32768.
    if ((h.flags & DDSD_LINEARSIZE) && desc.pixelFormat == texture->getPixelFormat() &&
        h.pitchOrLinearSize != texture->getLevelOffset(1) - texture->getLevelOffset(0)) {
        // ATC encoders write linear sizes of their own; the data still fits.
        const bool atc = desc.pixelFormat == EPF_COMPRESSED_ATC_RGB || desc.pixelFormat == EPF_COMPRESSED_ATC_RGBA ||
                         desc.pixelFormat == EPF_COMPRESSED_ATC_ALPHA_INTERP;
        if (!atc) {
            os::Printer::logf(ELL_ERROR, "loading %s: level 0 size mismatch", file->getFileName());
            return false;
        }
    }
    return loadData(file, CDDSDataInfo(file, h), desc, texture);
}

boost::intrusive_ptr<CImage> CImageLoaderDDS::loadImage(io::IReadFile* file) const {
    SDDSHeader h;
    if (!file || !readHeader(file, h))
        return nullptr;
    // Requires both flags at once; a header with only one of them is refused.
    if ((h.flags & (DDSD_CAPS | DDSD_PIXELFORMAT)) != (DDSD_CAPS | DDSD_PIXELFORMAT))
        return nullptr;
    if (h.depth != 0 && (h.flags & DDSD_DEPTH)) {
        os::Printer::log("UNSUPORTED DDS FORMAT TEXTURE", ELL_ERROR);
        return nullptr;
    }
    if (!(h.pixelFormatFlags & DDPF_FOURCC)) {
        os::Printer::log("UNKNOWN DDS FORMAT TEXTURE", ELL_ERROR);
        return nullptr;
    }
    const SFourCCFormat* entry = findFourCC(h);
    if (!entry || !entry->asImage)
        return nullptr;
    if (entry->format == EPF_COMPRESSED_RGBA_S3TC_DXT1)
        os::Printer::log("DDS : EPF_DXT1 format", ELL_INFORMATION);
    else if (entry->format == EPF_COMPRESSED_RGBA_S3TC_DXT3)
        os::Printer::log("DDS : EPF_DXT3 format", ELL_INFORMATION);
    else if (entry->format == EPF_COMPRESSED_RGBA_S3TC_DXT5)
        os::Printer::log("DDS : EPF_DXT5 format", ELL_INFORMATION);

    // A count beyond the full chain would describe levels smaller than 1 x 1.
    u32 levels = h.mipMapCount ? h.mipMapCount : 1;
    // Unlike loadTextureHeader, this path accepts an incomplete chain and keeps the levels the
    // header counts. A 4 x 4 picture claiming 10 levels is cut to 3.
    const u32 fullChain = fullChainLength(h.width, h.height, 1);
    if (levels > fullChain)
        levels = fullChain;

    // Added up in 64 bits, since several u32 level sizes can exceed 32 bits together and a wrapped
    // sum would pass the checks below.
    u64 total = 0;
    for (u32 level = 0; level < levels; ++level) {
        const u32 levelSize =
            pixel_format::computeMipmapSizeInBytes(entry->format, h.width, h.height, static_cast<u8>(level), false);
        // A size of 0 for a picture with both sides nonzero is taken as a failed size computation,
        // not as an empty level.
        if (levelSize == 0 && h.width && h.height) {
            os::Printer::log("DDS image too large", file->getFileName(), ELL_ERROR);
            return nullptr;
        }
        total += levelSize;
    }
    // Must come before the allocation, so that a header with large sides and little data behind it
    // claims no memory. It also makes the cast of total to u32 below lossless.
    if (total > imageio::bytesLeft(file) || total > pixel_format::MaxSizeInBytes) {
        os::Printer::log("Truncated DDS file", file->getFileName(), ELL_ERROR);
        return nullptr;
    }
    u8* block = imageio::allocatePixels(total);
    if (!block)
        return nullptr;
    if (!imageio::readExactly(file, block, static_cast<u32>(total))) {
        // No image holds the block yet, so it has to be freed here.
        delete[] block;
        os::Printer::log("Truncated DDS file", file->getFileName(), ELL_ERROR);
        return nullptr;
    }
    // The image is given the number of levels beyond the base, hence levels - 1: a chain of 9
    // passes 8.
    return boost::intrusive_ptr<CImage>(new CImage(entry->format,
                                                   core::dimension2d<s32>(static_cast<s32>(h.width),
                                                                          static_cast<s32>(h.height)),
                                                   block, static_cast<u32>(total), levels - 1, true, true));
}

IImageLoader* createImageLoaderDDS() { return new CImageLoaderDDS(); }

} // namespace video
} // namespace quarn
