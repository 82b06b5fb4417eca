/*
 * Reads true-colour TGA pictures, raw or run-length packed, into a CImage. loadImage works from
 * the file's current position straight through header, id field, colour map and pixels, so the
 * file must stand at the start of the header. The pixels are stored or unpacked directly in the
 * image's memory and then converted in place to the image's format and row order.
 * isALoadableFileFormat looks at the footer instead and leaves the file at its end, so a caller
 * has to seek back before loading.
 */
#include "CImageLoaderTGA.h"

#include "ImageFileUtil.h"
#include "quarn/core/Printer.h"

#include <cstring>
#include <vector>

namespace quarn {
namespace video {

namespace {

const u32 HeaderSize = 18;
const u32 FooterSize = 26;
// The array includes the terminating zero, which makes 18 bytes. With the 8 bytes before it in the
// footer that is the full FooterSize of 26.
const char FooterSignature[] = "TRUEVISION-XFILE.";

struct STGAHeader {
    u8 idLength;
    u8 colorMapType;
    u8 imageType;
    u16 colorMapLength;
    u8 colorMapEntrySize;
    u16 width;
    u16 height;
    u8 pixelDepth;
    u8 descriptor;
};

// Consumes 18 bytes from the current position. The colour map's first index (bytes 3 and 4) and
// the picture's origin (bytes 8 to 11) are not kept.
bool readHeader(io::IReadFile* file, STGAHeader& h) {
    u8 raw[HeaderSize];
    if (!imageio::readExactly(file, raw, HeaderSize))
        return false;
    h.idLength = raw[0];
    h.colorMapType = raw[1];
    h.imageType = raw[2];
    h.colorMapLength = imageio::readLE16(raw + 5);
    h.colorMapEntrySize = raw[7];
    h.width = imageio::readLE16(raw + 12);
    h.height = imageio::readLE16(raw + 14);
    h.pixelDepth = raw[16];
    h.descriptor = raw[17];
    return true;
}

// Expands run-length packets into out until it is full. A packet that would
// run past the end of the image is cut there. False when the input ends first.
bool decodeRLE(const u8* in, u64 inSize, u8* out, u64 outSize, u32 bytesPerPixel) {
    u64 inPos = 0;
    u64 outPos = 0;
    while (outPos < outSize) {
        if (inPos >= inSize)
            return false;
        const u8 header = in[inPos++];
        if (header < 128) {
            // A header below 128 announces header + 1 literal pixels: 2 means three pixels, or 9
            // bytes at 24 bits.
            u64 bytes = static_cast<u64>(header + 1) * bytesPerPixel;
            if (bytes > outSize - outPos)
                bytes = outSize - outPos;
            if (bytes > inSize - inPos)
                return false;
            std::memcpy(out + outPos, in + inPos, bytes);
            // Advances by the uncut packet length. This can pass the end of the input only when
            // the packet was cut, and then the output is full and the loop ends.
            inPos += static_cast<u64>(header + 1) * bytesPerPixel;
            outPos += bytes;
        } else {
            if (bytesPerPixel > inSize - inPos)
                return false;
            const u8* pixel = in + inPos;
            inPos += bytesPerPixel;
            // A header from 128 up repeats one pixel header - 127 times, so 130 gives three copies
            // and 255 gives 128. Copying whole pixels cannot overrun out, because outSize is a
            // multiple of bytesPerPixel.
            for (u32 i = 0; i < static_cast<u32>(header - 127) && outPos < outSize; ++i) {
                std::memcpy(out + outPos, pixel, bytesPerPixel);
                outPos += bytesPerPixel;
            }
        }
    }
    return true;
}

} // namespace

bool CImageLoaderTGA::isALoadableFileExtension(const c8* fileName) const {
    return fileName && (std::strstr(fileName, ".tga") || std::strstr(fileName, ".TGA"));
}

bool CImageLoaderTGA::isALoadableFileFormat(io::IReadFile* file) const {
    // Files shorter than the footer are refused first, as the seek below would otherwise get a
    // negative offset.
    if (!file || file->getSize() <= static_cast<long>(FooterSize - 1))
        return false;
    u8 footer[FooterSize];
    if (!file->seek(file->getSize() - FooterSize) || !imageio::readExactly(file, footer, FooterSize))
        return false;
    // The signature runs from offset 8 up to its terminating zero.
    return std::memcmp(footer + 8, FooterSignature, sizeof(FooterSignature)) == 0;
}

boost::intrusive_ptr<CImage> CImageLoaderTGA::loadImage(io::IReadFile* file) const {
    if (!file)
        return nullptr;
    const char* name = file->getFileName();
    STGAHeader h;
    if (!readHeader(file, h)) {
        os::Printer::log("Truncated TGA file", name, ELL_ERROR);
        return nullptr;
    }
    // The id field has variable length and sits between header and colour map, so it must be
    // skipped before either the map or the pixels can be found.
    if (h.idLength && !file->seek(h.idLength, true)) {
        os::Printer::log("Truncated TGA file", name, ELL_ERROR);
        return nullptr;
    }
    if (h.colorMapType) {
        // Only true-colour images are read: the colour map is skipped.
        const u32 mapBytes = static_cast<u32>(h.colorMapLength) * (h.colorMapEntrySize / 8);
        if (mapBytes > imageio::bytesLeft(file) || !file->seek(mapBytes, true)) {
            os::Printer::log("Truncated TGA file", name, ELL_ERROR);
            return nullptr;
        }
    }

    // fileFormat is how the bytes lie in the file and imageFormat what the image holds. They
    // differ only at 24 bits, where the conversion at the end swaps red and blue.
    E_PIXEL_FORMAT fileFormat;
    E_PIXEL_FORMAT imageFormat;
    switch (h.pixelDepth) {
    case 24:
        fileFormat = EPF_B8G8R8;
        imageFormat = EPF_R8G8B8;
        break;
    case 32:
        fileFormat = imageFormat = EPF_B8G8R8A8;
        break;
    case 16:
        fileFormat = imageFormat = EPF_A1R5G5B5;
        break;
    default:
        os::Printer::log("Unsupported TGA format", name, ELL_ERROR);
        return nullptr;
    }
    // Type 2 is raw true colour and type 10 its run-length form.
    if (h.imageType != 2 && h.imageType != 10) {
        os::Printer::log("Unsupported TGA file type", name, ELL_ERROR);
        return nullptr;
    }

    const u32 bytesPerPixel = h.pixelDepth / 8;
    // Computed in 64 bits: 65535 x 65535 pixels of 4 bytes are about 17 GB, which would wrap in a
    // u32.
    const u64 dataSize = static_cast<u64>(h.width) * h.height * bytesPerPixel;
    // Nothing is allocated for pixels the file cannot hold: a run packet of
    // 1 + bytesPerPixel bytes yields at most 128 pixels.
    const u64 available = imageio::bytesLeft(file);
    // A deliberately loose upper bound: a 10 x 10 picture at 24 bits needs 300 bytes and passes
    // with 3 packed bytes left, as 3 * 128 = 384. decodeRLE still finds input that ends too early.
    const u64 mostDecodable = h.imageType == 2 ? available : available * 128;
    if (dataSize > mostDecodable) {
        os::Printer::log("Truncated TGA file", name, ELL_ERROR);
        return nullptr;
    }
    boost::intrusive_ptr<CImage> image(
        new CImage(imageFormat, core::dimension2d<s32>(h.width, h.height)));
    u8* pixels = static_cast<u8*>(image->getData());
    if (h.imageType == 2) {
        if (!imageio::readExactly(file, pixels, static_cast<u32>(dataSize))) {
            os::Printer::log("Truncated TGA file", name, ELL_ERROR);
            return nullptr;
        }
    } else {
        // The packed length is not stored in the file, so all that remains is read. Anything after
        // the pixels, such as a footer, is ignored because decodeRLE stops once the image is full.
        const u64 inSize = imageio::bytesLeft(file);
        std::vector<u8> packed(inSize);
        if (!imageio::readExactly(file, packed.data(), static_cast<u32>(inSize)) ||
            !decodeRLE(packed.data(), inSize, pixels, dataSize, bytesPerPixel)) {
            os::Printer::log("Truncated TGA file", name, ELL_ERROR);
            return nullptr;
        }
    }

    // Bit 5 of the descriptor says the first stored row is the top one. When it is clear the rows
    // run bottom-up and the conversion flips them. It runs even when both formats are equal, since
    // the flip may still be needed.
    const bool topRowFirst = (h.descriptor & 0x20) != 0;
    if (!pixel_format::convert(fileFormat, pixels, 0, imageFormat, pixels, 0, h.width, h.height, !topRowFirst))
        return nullptr;
    return image;
}

IImageLoader* createImageLoaderTGA() { return new CImageLoaderTGA(); }

} // namespace video
} // namespace quarn
