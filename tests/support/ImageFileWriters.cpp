/*
 * Serialises image descriptions into TGA, BMP, DDS and PVR bytes, header first and pixel data
 * after it. Most header fields are copied from the description without checking them against the
 * data, so a caller can also produce inconsistent files.
 */
#include "support/ImageFileWriters.h"

#include "support/ByteWriter.h"

namespace kvtest {

std::vector<unsigned char> makeTga(const TgaSpec& spec) {
    ByteWriter w;
    w.u8(static_cast<uint32_t>(spec.imageId.size()))
        .u8(spec.colorMapType)
        .u8(spec.imageType)
        .u16le(0)
        .u16le(spec.colorMapLength)
        .u8(spec.colorMapEntryBits)
        .u16le(0)
        .u16le(0)
        .u16le(spec.width)
        .u16le(spec.height)
        .u8(spec.depth)
        .u8(spec.descriptor);
    w.raw(spec.imageId).raw(spec.colorMap).raw(spec.pixels);
    // The footer is 26 bytes: two zero offsets, the 17-character signature and a closing zero.
    if (spec.footer)
        w.u32le(0).u32le(0).text("TRUEVISION-XFILE.").u8(0);
    return w.bytes;
}

uint32_t bmpPitch(uint32_t width, uint32_t bitsPerPixel) {
    // Rounds bits up to bytes, then bytes up to a multiple of four: 5 pixels of 24 bits take 15
    // bytes, so the pitch is 16.
    const uint32_t rowBytes = (width * bitsPerPixel + 7) / 8;
    return (rowBytes + 3) & ~3u;
}

std::vector<unsigned char> makeBmp(const BmpSpec& spec) {
    const uint32_t headerBytes = 54;
    // With 256 palette entries and no adjustment this is 54 + 1024 = 1078.
    const uint32_t dataOffset =
        headerBytes + 4 * static_cast<uint32_t>(spec.paletteOrMasks.size()) + spec.dataOffsetAdjust;
    const uint32_t dataSize = static_cast<uint32_t>(spec.pixelData.size());
    ByteWriter w;
    w.text(spec.signature.substr(0, 2))
        .u32le(dataOffset + dataSize)
        .u32le(0)
        .u32le(dataOffset)
        .u32le(40)
        .u32le(static_cast<uint32_t>(spec.width))
        .u32le(static_cast<uint32_t>(spec.height))
        .u16le(1)
        .u16le(spec.bitsPerPixel)
        .u32le(spec.compression)
        .u32le(spec.zeroDataSizeField ? 0 : dataSize)
        .fill(16);
    for (uint32_t word : spec.paletteOrMasks)
        w.u32le(word);
    // Fills the gap when the adjustment moves the data further back; without a gap nothing is
    // written.
    while (w.size() < dataOffset)
        w.u8(0);
    w.raw(spec.pixelData);
    return w.bytes;
}

std::vector<unsigned char> makeDds(const DdsSpec& spec) {
    ByteWriter w;
    w.text(spec.signature.substr(0, 4))
        .u32le(spec.headerSize)
        .u32le(spec.flags)
        .u32le(spec.height)
        .u32le(spec.width)
        .u32le(spec.pitchOrLinearSize)
        .u32le(spec.depth)
        .u32le(spec.mipMapCount)
        .fill(44)
        .u32le(spec.pixelFormatSize)
        .u32le(spec.pixelFormatFlags);
    std::string fourCC = spec.fourCC;
    // Pads or cuts to exactly four bytes, so the fields after it keep their offsets.
    fourCC.resize(4, '\0');
    w.text(fourCC).u32le(spec.bitsPerPixel);
    for (uint32_t mask : spec.masks)
        w.u32le(mask);
    w.u32le(spec.caps).u32le(spec.caps2).fill(12);
    w.raw(spec.data);
    return w.bytes;
}

std::vector<unsigned char> makePvr(const PvrSpec& spec) {
    ByteWriter w;
    // These eight bytes come before the header and move everything after them.
    if (spec.btex)
        w.text("BTEXpvr").u8(0);
    // A negative size means the real one; any other value is written as given, even if it
    // disagrees with the data.
    const uint32_t dataSize =
        spec.dataSize < 0 ? static_cast<uint32_t>(spec.data.size()) : static_cast<uint32_t>(spec.dataSize);
    w.u32le(spec.headerSize)
        .u32le(spec.height)
        .u32le(spec.width)
        .u32le(spec.mipMapCount)
        .u32le(spec.flags)
        .u32le(dataSize)
        .u32le(spec.bitsPerPixel);
    for (uint32_t mask : spec.masks)
        w.u32le(mask);
    std::string magic = spec.magic;
    magic.resize(4, '\0');
    w.text(magic).u32le(spec.surfaces);
    w.raw(spec.data);
    return w.bytes;
}

} // namespace kvtest
