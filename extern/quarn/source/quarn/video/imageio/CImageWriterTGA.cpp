/*
 * Writes an image as an 18-byte header, rows converted one at a time, and a 26-byte footer. A
 * single row buffer serves the whole image, so memory use grows with the width and not the height.
 * A failed write or conversion ends the run with false, and whatever was written before it stays
 * in the file.
 */
#include "CImageWriterTGA.h"

#include "quarn/core/SScopedEnableProcessBufferHeapExcess.h"
#include "quarn/core/SScopedProcessArray.h"

#include <cstring>

namespace quarn {
namespace video {

bool CImageWriterTGA::isAWriteableFileExtension(const c8* fileName) const {
    return fileName && (std::strstr(fileName, ".tga") || std::strstr(fileName, ".TGA"));
}

bool CImageWriterTGA::writeImage(io::IWriteFile* file, CImage* image, u32 /*parameter*/) const {
    if (!file || !image || !image->getData())
        return false;
    const core::dimension2d<s32> size = image->getDimension();
    // The header holds 16-bit sizes: a larger image cannot be written truthfully.
    if (size.Width < 0 || size.Height < 0 || size.Width > 0xFFFF || size.Height > 0xFFFF)
        return false;

    u8 depth = 32;
    // Bit 5 (0x20) marks the top row as first; the 16-bit case adds its one alpha bit, giving
    // 0x21.
    u8 descriptor = 0x20;
    E_PIXEL_FORMAT outFormat = EPF_B8G8R8A8;
    switch (pixel_format::getDesc(image->getPixelFormat()).bitsPerPixel) {
    case 16:
        depth = 16;
        descriptor = 0x21;
        outFormat = EPF_A1R5G5B5;
        break;
    case 24:
        depth = 24;
        outFormat = EPF_B8G8R8;
        break;
    // Other depths go out as 32 bits, so an EPF_L8 image grows from one byte per pixel to four.
    default:
        break;
    }

    const u32 width = static_cast<u32>(size.Width);
    const u32 height = static_cast<u32>(size.Height);
    const u32 rowBytes = pixel_format::computePitch(outFormat, width);
    core::SScopedEnableProcessBufferHeapExcess excess(true);
    core::SScopedProcessArray<u8> row(rowBytes ? rowBytes : 1);
    if (!row)
        return false;
    const u8* source = static_cast<const u8*>(image->getData());
    const u32 sourcePitch = image->getPitch();

    // A format that cannot be converted is refused before anything is written.
    if (height && !pixel_format::convert(image->getPixelFormat(), source, sourcePitch, outFormat, row, 0, width, 1,
                                         false))
        return false;

    // Type 2 is uncompressed true colour. Sizes are stored low byte first: a width of 300 (0x012C)
    // becomes 0x2C, 0x01.
    const u8 header[18] = {0,
                           0,
                           2,
                           0,
                           0,
                           0,
                           0,
                           0,
                           0,
                           0,
                           0,
                           0,
                           static_cast<u8>(width),
                           static_cast<u8>(width >> 8),
                           static_cast<u8>(height),
                           static_cast<u8>(height >> 8),
                           depth,
                           descriptor};
    if (file->write(header, sizeof(header)) != static_cast<int>(sizeof(header)))
        return false;

    for (u32 y = 0; y < height; ++y) {
        // Row 0 is already in the buffer from the check above, so conversion starts again at row
        // 1.
        if (y > 0 && !pixel_format::convert(image->getPixelFormat(), source + static_cast<size_t>(y) * sourcePitch,
                                            sourcePitch, outFormat, row, 0, width, 1, false))
            return false;
        if (file->write(row, rowBytes) != static_cast<int>(rowBytes))
            return false;
    }

    // The first 8 bytes stay zero, meaning no extension or developer area; the 17 signature
    // characters fill bytes 8 to 24 and byte 25 remains the terminating zero.
    u8 footer[26] = {0};
    std::memcpy(footer + 8, "TRUEVISION-XFILE.", 17);
    return file->write(footer, sizeof(footer)) == static_cast<int>(sizeof(footer));
}

IImageWriter* createImageWriterTGA() { return new CImageWriterTGA(); }

} // namespace video
} // namespace quarn
