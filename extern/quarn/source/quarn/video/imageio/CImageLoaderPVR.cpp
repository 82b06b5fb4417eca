/*
 * Reads PVR version 2 files, with or without the 8-byte tag in front, into textures or images.
 * readHeader does the validation that both paths share and leaves the file at the pixel data;
 * formatOf then maps the type in the low byte of the flags to an engine format. For textures,
 * loadTextureHeader fills the description and loadTextureData parses the header again before
 * passing the data on. loadImage goes its own way, with fewer formats and its own size checks
 * before it allocates.
 */
#include "CImageLoaderPVR.h"

#include "ImageFileUtil.h"
#include "quarn/core/quarnMath.h"
#include "quarn/core/Printer.h"
#include "quarn/video/driver/ITexture.h"

#include <cstring>

namespace quarn {
namespace video {

namespace {

const u32 HeaderBytes = 52;
const u8 BTexTag[8] = {'B', 'T', 'E', 'X', 'p', 'v', 'r', 0};

// These bits lie above the low byte of flags, which holds the pixel type read by formatOf.
enum {
    PVR_MIPMAPS = 0x100,
    PVR_TWIDDLED = 0x200,
    PVR_CUBEMAP = 0x1000,
    PVR_VOLUME = 0x4000,
    PVR_ALPHA = 0x8000
};

// dataSize covers one face of a cube map, not the whole file. surfaces is the face count of a cube
// map or the depth of a volume.
struct SPVRHeader {
    u32 headerSize;
    u32 height;
    u32 width;
    u32 mipMapCount;
    u32 flags;
    u32 dataSize;
    u8 magic[4];
    u32 surfaces;
    bool btex;
};

// Needs all 52 header bytes in raw, with any tag already removed. Bytes 24 to 43 are left unread,
// because the format is taken from the type in flags and not from masks.
void parse(const u8* raw, SPVRHeader& h) {
    h.headerSize = imageio::readLE32(raw + 0);
    h.height = imageio::readLE32(raw + 4);
    h.width = imageio::readLE32(raw + 8);
    h.mipMapCount = imageio::readLE32(raw + 12);
    h.flags = imageio::readLE32(raw + 16);
    h.dataSize = imageio::readLE32(raw + 20);
    std::memcpy(h.magic, raw + 44, 4);
    h.surfaces = imageio::readLE32(raw + 48);
}

// Leaves the file at the first byte of pixel data when valid.
bool readHeader(io::IReadFile* file, SPVRHeader& h) {
    u8 raw[HeaderBytes];
    // The first 8 bytes tell the two layouts apart. If they are the tag, the header starts after
    // them and is read whole over them. If not, they already are the header's start and only the
    // other 44 bytes are fetched behind them.
    if (!file->seek(0) || !imageio::readExactly(file, raw, 8))
        return false;
    h.btex = std::memcmp(raw, BTexTag, 8) == 0;
    if (h.btex) {
        if (!imageio::readExactly(file, raw, HeaderBytes))
            return false;
    } else if (!imageio::readExactly(file, raw + 8, HeaderBytes - 8)) {
        return false;
    }
    parse(raw, h);
    if (std::memcmp(h.magic, "PVR!", 4) != 0 || h.headerSize != HeaderBytes)
        return false;
    // The stored count leaves out level 0, so 0 would mean no smaller levels and contradicts the
    // flag.
    if ((h.flags & PVR_MIPMAPS) && h.mipMapCount == 0)
        return false;
    if ((h.flags & PVR_CUBEMAP) && h.surfaces != 6)
        return false;
    if (h.flags & PVR_MIPMAPS) {
        // The largest side sets the chain: 256 x 64 gives the larger of 8 and 6, so the count must
        // be 8. The DDS count for the same picture would be 9, as it includes level 0. A volume's
        // depth takes part too.
        u32 expected = core::floorLog2(h.width) > core::floorLog2(h.height) ? core::floorLog2(h.width) : core::floorLog2(h.height);
        if ((h.flags & PVR_VOLUME) && core::floorLog2(h.surfaces) > expected)
            expected = core::floorLog2(h.surfaces);
        if (h.mipMapCount != expected) {
            os::Printer::logf(ELL_ERROR, "loading %s: incomplete mipmap chain not supported", file->getFileName());
            return false;
        }
    }
    return true;
}

// The format of a pixel type; forImage limits it to what a 2D image holds.
E_PIXEL_FORMAT formatOf(u32 flags, bool forImage) {
    // The alpha flag matters only for the PVRTC types and type 32; the other types fix their alpha
    // themselves.
    const u32 type = flags & 0xFF;
    const bool alpha = (flags & PVR_ALPHA) != 0;
    switch (type) {
    case 1: return EPF_A1R5G5B5;
    case 16: return EPF_R4G4B4A4;
    case 17: return EPF_R5G5B5A1;
    case 18: return EPF_R8G8B8A8;
    case 19: return EPF_R5G6B5;
    case 21: return EPF_R8G8B8;
    case 22: return EPF_L8;
    case 23: return EPF_L8A8;
    case 24: return alpha ? EPF_COMPRESSED_RGBA_PVRTC_2BPP : EPF_COMPRESSED_RGB_PVRTC_2BPP;
    case 25: return alpha ? EPF_COMPRESSED_RGBA_PVRTC_4BPP : EPF_COMPRESSED_RGB_PVRTC_4BPP;
    default: break;
    }
    // The types above serve both paths. Those below are for textures only, so loadImage refuses a
    // file of type 12 although type 24 gives the same PVRTC format.
    if (forImage)
        return EPF_UNKNOWN;
    switch (type) {
    case 0: return EPF_A4R4G4B4;
    case 2: return EPF_R5G6B5;
    case 4: return EPF_R8G8B8;
    case 5:
    case 26: return EPF_B8G8R8A8;
    case 7: return EPF_L8;
    case 8: return EPF_L8A8;
    case 12: return alpha ? EPF_COMPRESSED_RGBA_PVRTC_2BPP : EPF_COMPRESSED_RGB_PVRTC_2BPP;
    case 13: return alpha ? EPF_COMPRESSED_RGBA_PVRTC_4BPP : EPF_COMPRESSED_RGB_PVRTC_4BPP;
    case 32: return alpha ? EPF_COMPRESSED_RGBA_S3TC_DXT1 : EPF_COMPRESSED_RGB_S3TC_DXT1;
    case 33:
    case 34: return EPF_COMPRESSED_RGBA_S3TC_DXT3;
    case 35:
    case 36: return EPF_COMPRESSED_RGBA_S3TC_DXT5;
    case 42: return EPF_A2B10G10R10;
    case 57: return EPF_A8;
    case 59: return EPF_L16;
    case 80: return EPF_RGBA32F;
    case 83: return EPF_RGB32F;
    case 86: return EPF_RGBA16F;
    default: return EPF_UNKNOWN;
    }
}

} // namespace

bool CImageLoaderPVR::isALoadableFileExtension(const c8* fileName) const {
    return fileName && (std::strstr(fileName, ".pvr") || std::strstr(fileName, ".btex"));
}

bool CImageLoaderPVR::isALoadableFileFormat(io::IReadFile* file) const {
    if (!file)
        return false;
    // The position is restored after the probe, even after a short read, so the caller can go on
    // from where it was.
    const long start = file->getPos();
    u8 raw[HeaderBytes];
    const int got = file->read(raw, HeaderBytes);
    file->seek(start);
    // The tag alone is enough here; the header behind it is checked only when loading.
    if (got >= 8 && std::memcmp(raw, BTexTag, 8) == 0)
        return true;
    return got == static_cast<int>(HeaderBytes) && imageio::readLE32(raw) == HeaderBytes &&
           std::memcmp(raw + 44, "PVR!", 4) == 0;
}

bool CImageLoaderPVR::loadTextureHeader(io::IReadFile* file, STextureDesc& desc) const {
    SPVRHeader h;
    if (!file || !readHeader(file, h))
        return false;
    const char* name = file->getFileName();
    desc.type = (h.flags & PVR_CUBEMAP) ? ETT_CUBE_MAP : (h.flags & PVR_VOLUME) ? ETT_3D : ETT_2D;
    desc.layout = ETL_LINEAR;
    desc.width = h.width;
    desc.height = h.height;
    // surfaces is a depth only for volumes. For a cube map it is the 6 faces, which the type
    // already implies.
    desc.depth = desc.type == ETT_3D ? h.surfaces : 1;
    desc.hasMipMaps = (h.flags & PVR_MIPMAPS) != 0;

    const u64 faces = desc.type == ETT_CUBE_MAP ? 6 : 1;
    // Everything after the header and tag must be exactly the faces' data. A cube map with a
    // dataSize of 32768 needs 6 * 32768 = 196608 bytes, while a volume counts once. The
    // subtraction cannot wrap, since readHeader has already read those leading bytes.
    const u64 dataBytes = static_cast<u64>(file->getSize()) - HeaderBytes - (h.btex ? 8 : 0);
    if (dataBytes != static_cast<u64>(h.dataSize) * faces) {
        os::Printer::logf(ELL_ERROR, "loading %s: file size mismatches header info", name);
        return false;
    }
    desc.pixelFormat = formatOf(h.flags, false);
    if (desc.pixelFormat == EPF_UNKNOWN) {
        os::Printer::logf(ELL_ERROR, "loading %s: pixel format 0x%02x not supported", name, h.flags & 0xFF);
        return false;
    }
    // Depends on pixelFormat being known, so it follows the lookup. Twiddling is accepted for
    // block-compressed formats only, because other pixels are taken as plain rows.
    if ((h.flags & PVR_TWIDDLED) && !(pixel_format::getDesc(desc.pixelFormat).flags & EPFF_COMPRESSED)) {
        os::Printer::logf(ELL_ERROR, "loading %s: twiddled format not supported", name);
        return false;
    }
    return true;
}

namespace {

// The pixel data is everything after the header, faces one after another at
// natural pitches.
class CPVRDataInfo : public IImageLoader::IDataInfo {
public:
    // Subtracts the same 52 or 60 leading bytes as the size check in loadTextureHeader, so the two
    // must change together.
    CPVRDataInfo(io::IReadFile* file, const SPVRHeader& header)
        : m_size(static_cast<u32>(static_cast<u64>(file->getSize()) - HeaderBytes - (header.btex ? 8 : 0))) {}
    u32 getFileDataSize() const override { return m_size; }
    u32 getFilePitch(u32) const override { return 0; }
    bool isLittleEndian() const override { return true; }
    bool needsFlip() const override { return false; }

private:
    u32 m_size;
};

} // namespace

bool CImageLoaderPVR::loadTextureData(io::IReadFile* file, const boost::intrusive_ptr<ITexture>& texture,
                                      const STextureDesc& desc) const {
    SPVRHeader h;
    if (!file || !texture || !readHeader(file, h))
        return false;
    return loadData(file, CPVRDataInfo(file, h), desc, texture);
}

boost::intrusive_ptr<CImage> CImageLoaderPVR::loadImage(io::IReadFile* file) const {
    SPVRHeader h;
    if (!file || !readHeader(file, h))
        return nullptr;
    // Relies on readHeader having left the file at the pixel data. Checking before the allocation
    // keeps a false dataSize from claiming memory. Since dataSize covers one face, a cube map
    // yields its first.
    if (h.dataSize > imageio::bytesLeft(file) || h.dataSize > pixel_format::MaxSizeInBytes) {
        os::Printer::log("corrupt PVR file", file->getFileName(), ELL_ERROR);
        return nullptr;
    }
    const E_PIXEL_FORMAT format = formatOf(h.flags, true);
    if (format == EPF_UNKNOWN) {
        os::Printer::log("PVR loader", "unsupported format", ELL_ERROR);
        return nullptr;
    }
    // A data size below level 0 would leave the image reading past its block.
    const u32 levelZeroSize = pixel_format::computeSizeInBytes(format, h.width, h.height);
    if (levelZeroSize == 0 || h.dataSize < levelZeroSize) {
        os::Printer::log("corrupt PVR file", file->getFileName(), ELL_ERROR);
        return nullptr;
    }
    u8* block = imageio::allocatePixels(h.dataSize);
    if (!block)
        return nullptr;
    if (!imageio::readExactly(file, block, h.dataSize)) {
        // The block belongs to no image yet, so a failed read must free it here.
        delete[] block;
        os::Printer::log("corrupt PVR file", file->getFileName(), ELL_ERROR);
        return nullptr;
    }
    return boost::intrusive_ptr<CImage>(new CImage(
        format, core::dimension2d<s32>(static_cast<s32>(h.width), static_cast<s32>(h.height)), block, h.dataSize,
        h.mipMapCount, true, true));
}

IImageLoader* createImageLoaderPVR() { return new CImageLoaderPVR(); }

} // namespace video
} // namespace quarn
