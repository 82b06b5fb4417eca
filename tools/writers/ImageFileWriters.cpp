/*
 * Turns plain field structs into the bytes of TGA, BMP, DDS and PVR files. Each maker appends
 * header fields in file order to its own ByteWriter, then copies the caller's pixel bytes
 * unchanged, so calls share no state. Fields go out as given and are not checked against one
 * another; only a few lengths and offsets are derived from the data.
 */
#include "writers/ImageFileWriters.h"

#include "writers/ByteWriter.h"

namespace kvwriters {

std::vector<unsigned char> makeTga(const TgaFileFields& fields) {
    ByteWriter w;
    // The id length is a single byte taken from imageId, so the header can only describe an id of
    // up to 255 bytes.
    w.u8(static_cast<uint32_t>(fields.imageId.size()))
        .u8(fields.colorMapType)
        .u8(fields.imageType)
        .u16le(0)
        .u16le(fields.colorMapLength)
        .u8(fields.colorMapEntryBits)
        .u16le(0)
        .u16le(0)
        .u16le(fields.width)
        .u16le(fields.height)
        .u8(fields.depth)
        .u8(fields.descriptor);
    w.raw(fields.imageId).raw(fields.colorMap).raw(fields.pixels);
    // The footer takes 26 bytes: two zero offsets, meaning no extension or developer area, then
    // the 17-character signature and its terminating zero.
    if (fields.footer)
        w.u32le(0).u32le(0).text("TRUEVISION-XFILE.").u8(0);
    return w.bytes;
}

uint32_t bmpPitch(uint32_t width, uint32_t bitsPerPixel) {
    // Bits are rounded up to bytes, then bytes to a multiple of 4: 5 pixels of 24 bits are 120
    // bits, 15 bytes, stored as 16.
    const uint32_t rowBytes = (width * bitsPerPixel + 7) / 8;
    return (rowBytes + 3) & ~3u;
}

std::vector<unsigned char> makeBmp(const BmpFileFields& fields) {
    const uint32_t headerBytes = 54;
    // Two palette words and no adjustment give 54 + 8 = 62. A negative adjustment makes the field
    // point before the real pixel data, because the words below are still written in full.
    const uint32_t dataOffset =
        headerBytes + 4 * static_cast<uint32_t>(fields.paletteOrMasks.size()) + fields.dataOffsetAdjust;
    const uint32_t dataSize = static_cast<uint32_t>(fields.pixelData.size());
    ByteWriter w;
    w.text(fields.signature.substr(0, 2))
        .u32le(dataOffset + dataSize)
        .u32le(0)
        .u32le(dataOffset)
        .u32le(40)
        .u32le(static_cast<uint32_t>(fields.width))
        .u32le(static_cast<uint32_t>(fields.height))
        .u16le(1)
        .u16le(fields.bitsPerPixel)
        .u32le(fields.compression)
        .u32le(fields.zeroDataSizeField ? 0 : dataSize)
        .fill(16);
    for (uint32_t word : fields.paletteOrMasks)
        w.u32le(word);
    // A positive adjustment is backed by real padding, so the pixels start where the field says.
    while (w.size() < dataOffset)
        w.u8(0);
    w.raw(fields.pixelData);
    return w.bytes;
}

std::vector<unsigned char> makeDds(const DdsFileFields& fields) {
    ByteWriter w;
    // With the magic this comes to 128 bytes before the data. headerSize is only written, and
    // changing it does not move anything.
    w.text(fields.signature.substr(0, 4))
        .u32le(fields.headerSize)
        .u32le(fields.flags)
        .u32le(fields.height)
        .u32le(fields.width)
        .u32le(fields.pitchOrLinearSize)
        .u32le(fields.depth)
        .u32le(fields.mipMapCount)
        .fill(44)
        .u32le(fields.pixelFormatSize)
        .u32le(fields.pixelFormatFlags);
    std::string fourCC = fields.fourCC;
    // Forces exactly four bytes, since a shorter code would shift all fields after it.
    fourCC.resize(4, '\0');
    w.text(fourCC).u32le(fields.bitsPerPixel);
    for (uint32_t mask : fields.masks)
        w.u32le(mask);
    w.u32le(fields.caps).u32le(fields.caps2).fill(12);
    w.raw(fields.data);
    return w.bytes;
}

std::vector<unsigned char> makePvr(const PvrFileFields& fields) {
    ByteWriter w;
    if (fields.btex)
        w.text("BTEXpvr").u8(0);
    // Any negative value selects the real size; others are written even when they disagree with
    // data.
    const uint32_t dataSize =
        fields.dataSize < 0 ? static_cast<uint32_t>(fields.data.size()) : static_cast<uint32_t>(fields.dataSize);
    w.u32le(fields.headerSize)
        .u32le(fields.height)
        .u32le(fields.width)
        .u32le(fields.mipMapCount)
        .u32le(fields.flags)
        .u32le(dataSize)
        .u32le(fields.bitsPerPixel);
    for (uint32_t mask : fields.masks)
        w.u32le(mask);
    std::string magic = fields.magic;
    magic.resize(4, '\0');
    w.text(magic).u32le(fields.surfaces);
    w.raw(fields.data);
    return w.bytes;
}

} // namespace kvwriters
