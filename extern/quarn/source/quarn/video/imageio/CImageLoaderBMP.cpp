#include "CImageLoaderBMP.h"

#include "ImageFileUtil.h"
#include "quarn/core/Printer.h"

#include <cmath>
#include <cstring>
#include <vector>

// The reader trusts no header field: the data offset, the palette, the
// stated data size and the run-length stream are all checked against what
// the file holds, and decoders never write past their buffers.
namespace quarn {
namespace video {

namespace {

const u32 HeaderSize = 54;

struct SBMPHeader {
    u16 id;
    u32 dataOffset;
    s32 width;
    s32 height;
    u16 bitsPerPixel;
    u32 compression;
    u32 dataSize;
};

// Bytes per stored row: ceil(width x bits / 8) as the format's float rule
// computes it, padded to a multiple of 4.
u32 filePitch(s32 width, u16 bits) {
    const f32 bytes = static_cast<f32>(width) * (static_cast<f32>(bits) * 0.125f);
    u64 pitch = static_cast<u64>(bytes);
    if (static_cast<f32>(pitch) != bytes)
        ++pitch;
    pitch = (pitch + 3) & ~static_cast<u64>(3);
    return pitch > 0x7FFFFFFFu ? 0 : static_cast<u32>(pitch);
}

// Run-length decoding into rows of `pitch` bytes. bitsPerIndex is 8 or 4.
void decodeRLE(const u8* in, u32 inSize, u8* out, u32 outSize, u32 pitch, u32 bitsPerIndex) {
    u32 inPos = 0;
    u32 line = 0;
    u32 pixel = 0; // in pixels from the start of the line
    auto put = [&](u32 value) {
        const u64 bit = static_cast<u64>(pixel) * bitsPerIndex;
        const u64 index = static_cast<u64>(line) * pitch + bit / 8;
        if (bit / 8 < pitch && index < outSize) {
            if (bitsPerIndex == 8) {
                out[index] = static_cast<u8>(value);
            } else if ((bit & 7) == 0) {
                out[index] = static_cast<u8>((out[index] & 0x0F) | (value << 4));
            } else {
                out[index] = static_cast<u8>((out[index] & 0xF0) | (value & 0x0F));
            }
        }
        ++pixel;
    };
    while (inPos + 1 < inSize && static_cast<u64>(line) * pitch < outSize) {
        const u8 count = in[inPos++];
        const u8 value = in[inPos++];
        if (count > 0) {
            for (u32 i = 0; i < count; ++i)
                put(bitsPerIndex == 8 ? value : ((i & 1) ? (value & 0x0F) : (value >> 4)));
            continue;
        }
        if (value == 0) { // end of line
            ++line;
            pixel = 0;
        } else if (value == 1) { // end of picture
            return;
        } else if (value == 2) { // move
            if (inPos + 1 >= inSize)
                return;
            pixel += in[inPos++];
            line += in[inPos++];
        } else { // literal run of `value` pixels
            const u32 bytes = bitsPerIndex == 8 ? value : (value + 1u) / 2;
            if (bytes > inSize - inPos)
                return;
            for (u32 i = 0; i < value; ++i) {
                const u8 b = in[inPos + (bitsPerIndex == 8 ? i : i / 2)];
                put(bitsPerIndex == 8 ? b : ((i & 1) ? (b & 0x0F) : (b >> 4)));
            }
            inPos += bytes + (bytes & 1);
        }
    }
}

// The format of bit-field masks; the alpha mask is what red, green and blue
// leave free within the pixel's bits.
E_PIXEL_FORMAT maskedFormat(const std::vector<u32>& words, u32 pixelMask, u32& alphaMask) {
    const u32 colourBits = words[0] | words[1] | words[2];
    alphaMask = ~colourBits & pixelMask;
    return pixel_format::getFormat(words[0], words[1], words[2], alphaMask);
}

template <typename T>
void setBits(u8* data, u32 pitch, u32 width, u32 height, u32 bits) {
    for (u32 y = 0; y < height; ++y) {
        u8* row = data + static_cast<size_t>(y) * pitch;
        for (u32 x = 0; x < width; ++x) {
            T v;
            std::memcpy(&v, row + x * sizeof(T), sizeof(T));
            v = static_cast<T>(v | bits);
            std::memcpy(row + x * sizeof(T), &v, sizeof(T));
        }
    }
}


// Null without a message when the file is too short to be a bitmap at all.
bool readHeader(io::IReadFile* file, SBMPHeader& h) {
    u8 raw[HeaderSize];
    if (!imageio::readExactly(file, raw, HeaderSize)) {
        if (file->getSize() >= 2)
            os::Printer::log("Truncated BMP file", file->getFileName(), ELL_ERROR);
        return false;
    }
    h.id = imageio::readLE16(raw);
    h.dataOffset = imageio::readLE32(raw + 10);
    h.width = static_cast<s32>(imageio::readLE32(raw + 18));
    h.height = static_cast<s32>(imageio::readLE32(raw + 22));
    h.bitsPerPixel = imageio::readLE16(raw + 28);
    h.compression = imageio::readLE32(raw + 30);
    h.dataSize = imageio::readLE32(raw + 34);
    return true;
}

bool checkHeader(io::IReadFile* file, const SBMPHeader& h) {
    const char* name = file->getFileName();
    if (h.id != 0x4D42)
        return false;
    if (h.compression > 3) {
        os::Printer::log("Compression mode not supported.", ELL_ERROR);
        return false;
    }
    const u32 bits = h.bitsPerPixel;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    if (h.dataOffset < HeaderSize || h.dataOffset > static_cast<u64>(file->getSize())) {
        os::Printer::log("Invalid BMP data offset", name, ELL_ERROR);
        return false;
    }
    if (h.width <= 0 || h.height <= 0) {
        os::Printer::log("Unsupported BMP dimensions (top-down or empty)", name, ELL_ERROR);
        return false;
    }
    return true;
}

// The 32-bit words between the header and the pixel data.
bool readPaletteOrMasks(io::IReadFile* file, const SBMPHeader& h, std::vector<u32>& words) {
    words.resize((h.dataOffset - HeaderSize) / 4);
    for (u32& word : words) {
        u8 w[4];
        if (!imageio::readExactly(file, w, 4))
            return false;
        word = imageio::readLE32(w);
    }
    return true;
}

// A run-length picture cannot hold more pixels than its bytes encode: every
// two-byte run gives at most 255 of them. Anything larger is a lying header
// that would only make us allocate.
bool runLengthCanFill(const SBMPHeader& h, u64 available) {
    const u64 pixels = static_cast<u64>(h.width) * static_cast<u32>(h.height);
    return pixels <= available / 2 * 255;
}

// The pixel rows as stored, decoded when run-length encoded; rows of the file pitch.
bool readPixelData(io::IReadFile* file, const SBMPHeader& h, std::vector<u8>& data) {
    const char* name = file->getFileName();
    const u64 fileSize = static_cast<u64>(file->getSize());
    u32 dataSize = (h.dataSize + 3) & ~3u;
    if (h.dataSize == 0)
        dataSize = static_cast<u32>(fileSize - h.dataOffset);
    if (!file->seek(h.dataOffset))
        return false;

    const u32 pitch = filePitch(h.width, h.bitsPerPixel);
    const u64 decodedSize = static_cast<u64>(pitch) * static_cast<u32>(h.height);
    if (pitch == 0 || decodedSize > pixel_format::MaxSizeInBytes ||
        pixel_format::computeSizeInBytes(EPF_R8G8B8A8, h.width, h.height) == 0) {
        os::Printer::log("BMP image too large", name, ELL_ERROR);
        return false;
    }

    // Only what the file holds is read; a stated size past the end is cut.
    const u64 available = fileSize - h.dataOffset;
    const u32 readSize = static_cast<u32>(dataSize < available ? dataSize : available);
    const bool rle = h.compression == 1 || h.compression == 2;
    if (rle && !runLengthCanFill(h, readSize)) {
        os::Printer::log("BMP run-length data too short for the picture size", name, ELL_ERROR);
        return false;
    }
    data.resize(readSize);
    if (!imageio::readExactly(file, data.data(), readSize))
        return false;

    if (rle) {
        std::vector<u8> decoded(static_cast<size_t>((decodedSize + 3) & ~static_cast<u64>(3)), 0);
        decodeRLE(data.data(), readSize, decoded.data(), static_cast<u32>(decoded.size()), pitch,
                  h.compression == 1 ? 8 : 4);
        data.swap(decoded);
    } else if (data.size() < decodedSize) {
        os::Printer::log("Truncated BMP file", name, ELL_ERROR);
        return false;
    }
    return true;
}

// Indices reach at most 2^bits entries; entries the file lacks are opaque black.
boost::intrusive_ptr<CImage> makePalettised(const SBMPHeader& h, const std::vector<u32>& words,
                                            std::vector<u8>& data) {
    const u32 bits = h.bitsPerPixel;
    const u32 entries = 1u << bits;
    std::vector<u16> palette(entries, 0x0001);
    if (bits == 1) {
        palette[0] = 0x0001;
        palette[1] = 0xFFFF;
    } else {
        const u32 given = words.size() < entries ? static_cast<u32>(words.size()) : entries;
        std::vector<u32> opaque(given);
        for (u32 i = 0; i < given; ++i)
            opaque[i] = words[i] | 0xFF000000u;
        if (given && !pixel_format::convert(EPF_B8G8R8A8, opaque.data(), 0, EPF_R5G5B5A1, palette.data(), 0,
                                            given, 1, false))
            return nullptr;
    }
    boost::intrusive_ptr<CImage> image(new CImage(EPF_R5G5B5A1, core::dimension2d<s32>(h.width, h.height)));
    if (!pixel_format::unpackPalettized(data.data(), filePitch(h.width, h.bitsPerPixel), static_cast<u8>(bits),
                                        EPF_R5G5B5A1, palette.data(), image->getData(), image->getPitch(),
                                        static_cast<u32>(h.width), static_cast<u32>(h.height), true))
        return nullptr;
    return image;
}

struct SPixelFormats {
    E_PIXEL_FORMAT file;
    E_PIXEL_FORMAT image;
};

// 16 bits: masks give the format; without them the pixels are 1-5-5-5, made opaque.
bool formats16(const SBMPHeader& h, const std::vector<u32>& words, std::vector<u8>& data, SPixelFormats& f) {
    const u32 pitch = filePitch(h.width, h.bitsPerPixel);
    const u32 width = static_cast<u32>(h.width);
    const u32 height = static_cast<u32>(h.height);
    if (h.compression != 3 || words.size() < 3) {
        f.file = EPF_A1R5G5B5;
        f.image = EPF_R5G5B5A1;
        setBits<u16>(data.data(), pitch, width, height, 0x8000);
        return true;
    }
    u32 alphaMask = 0;
    f.file = maskedFormat(words, 0xFFFF, alphaMask);
    if (f.file == EPF_UNKNOWN) {
        os::Printer::log("BMP format not supported", ELL_ERROR);
        return false;
    }
    f.image = f.file == EPF_A1R5G5B5 ? EPF_R5G5B5A1 : f.file == EPF_A4R4G4B4 ? EPF_R4G4B4A4 : f.file;
    if (alphaMask && (words.size() < 4 || words[3] != alphaMask))
        setBits<u16>(data.data(), pitch, width, height, alphaMask);
    return true;
}

// 32 bits: masks give the format; without them the fourth byte is alpha as stored.
bool formats32(const SBMPHeader& h, const std::vector<u32>& words, std::vector<u8>& data, SPixelFormats& f) {
    if (h.compression != 3 || words.size() < 3) {
        f.file = f.image = EPF_B8G8R8A8;
        return true;
    }
    u32 alphaMask = 0;
    f.file = f.image = maskedFormat(words, 0xFFFFFFFFu, alphaMask);
    if (f.file == EPF_UNKNOWN) {
        os::Printer::log("BMP format not supported", ELL_ERROR);
        return false;
    }
    if (words.size() >= 4 && words[3] != alphaMask && alphaMask)
        setBits<u32>(data.data(), filePitch(h.width, h.bitsPerPixel), static_cast<u32>(h.width),
                     static_cast<u32>(h.height), alphaMask);
    return true;
}

boost::intrusive_ptr<CImage> makeTrueColour(const SBMPHeader& h, const std::vector<u32>& words,
                                            std::vector<u8>& data) {
    SPixelFormats f = {EPF_B8G8R8, EPF_R8G8B8};
    if (h.bitsPerPixel == 16 && !formats16(h, words, data, f))
        return nullptr;
    if (h.bitsPerPixel == 32 && !formats32(h, words, data, f))
        return nullptr;
    boost::intrusive_ptr<CImage> image(new CImage(f.image, core::dimension2d<s32>(h.width, h.height)));
    if (!pixel_format::convert(f.file, data.data(), filePitch(h.width, h.bitsPerPixel), f.image, image->getData(),
                               image->getPitch(), static_cast<u32>(h.width), static_cast<u32>(h.height), true))
        return nullptr;
    return image;
}

} // namespace

bool CImageLoaderBMP::isALoadableFileExtension(const c8* fileName) const {
    return fileName && (std::strstr(fileName, ".bmp") || std::strstr(fileName, ".BMP"));
}

bool CImageLoaderBMP::isALoadableFileFormat(io::IReadFile* file) const {
    u8 id[2];
    return file && imageio::readExactly(file, id, 2) && id[0] == 'B' && id[1] == 'M';
}

boost::intrusive_ptr<CImage> CImageLoaderBMP::loadImage(io::IReadFile* file) const {
    if (!file)
        return nullptr;
    SBMPHeader h;
    if (!readHeader(file, h) || !checkHeader(file, h))
        return nullptr;
    std::vector<u32> words;
    if (!readPaletteOrMasks(file, h, words))
        return nullptr;
    std::vector<u8> data;
    if (!readPixelData(file, h, data))
        return nullptr;
    if (h.bitsPerPixel <= 8)
        return makePalettised(h, words, data);
    return makeTrueColour(h, words, data);
}

IImageLoader* createImageLoaderBMP() { return new CImageLoaderBMP(); }

} // namespace video
} // namespace quarn
