/*
 * Builds a WAVE file in memory and can save it to disk. Each chunk call serialises its fields and
 * appends the result to one shared byte buffer, so call order is file order. The outer header is
 * made only at build time, which leaves the buffer unchanged, so more chunks can follow.
 */
#include "writers/WavWriter.h"

#include "writers/ByteWriter.h"

#include <fstream>

namespace kvwriters {

void WavWriter::rawChunk(const std::string& id, uint32_t size, const std::vector<unsigned char>& body) {
    ByteWriter w;
    w.text(id.substr(0, 4)).u32le(size).raw(body);
    // Parity follows the real body, not the size field, which leaves the pad out: a 3-byte body
    // takes 8 + 3 + 1 = 12 bytes.
    if (body.size() % 2 != 0)
        w.u8(0); // chunks start on even offsets
    m_chunks.insert(m_chunks.end(), w.bytes.begin(), w.bytes.end());
}

WavWriter& WavWriter::chunk(const std::string& id, const std::vector<unsigned char>& body) {
    rawChunk(id, static_cast<uint32_t>(body.size()), body);
    return *this;
}

WavWriter& WavWriter::format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t blockAlign, uint16_t bits) {
    ByteWriter w;
    w.u16le(tag).u16le(channels).u32le(rate).u32le(rate * blockAlign).u16le(blockAlign).u16le(bits);
    return chunk("fmt ", w.bytes);
}

WavWriter& WavWriter::format16(uint16_t channels, uint32_t rate) {
    // Stereo at 44100 gives a block align of 4 and 176400 bytes per second.
    return format(1, channels, rate, static_cast<uint16_t>(channels * 2), 16);
}

WavWriter& WavWriter::formatImaAdpcm(uint16_t channels, uint32_t rate, uint16_t blockAlign,
                                     uint16_t framesPerBlock) {
    ByteWriter w;
    // The 64-bit product cannot overflow before the division, which rounds down: 22050 * 512 /
    // 1017 gives 11100. Zero frames per block yields 0 instead of dividing by zero.
    const uint32_t bytesPerSecond = framesPerBlock ? static_cast<uint32_t>(uint64_t(rate) * blockAlign / framesPerBlock) : 0;
    w.u16le(0x11).u16le(channels).u32le(rate).u32le(bytesPerSecond).u16le(blockAlign).u16le(4);
    w.u16le(2).u16le(framesPerBlock);
    return chunk("fmt ", w.bytes);
}

WavWriter& WavWriter::fact(uint32_t frames) {
    ByteWriter w;
    w.u32le(frames);
    return chunk("fact", w.bytes);
}

WavWriter& WavWriter::data(const std::vector<unsigned char>& bytes) { return chunk("data", bytes); }

WavWriter& WavWriter::data16(const std::vector<int16_t>& samples) {
    ByteWriter w;
    for (int16_t s : samples)
        w.u16le(static_cast<uint16_t>(s));
    return data(w.bytes);
}

WavWriter& WavWriter::dataClaiming(uint32_t claimed, const std::vector<unsigned char>& bytes) {
    // Only this chunk's header carries the claim; the RIFF size still counts the bytes really
    // stored.
    rawChunk("data", claimed, bytes);
    return *this;
}

std::vector<unsigned char> WavWriter::build() const {
    ByteWriter w;
    // The 4 counts "WAVE"; pad bytes are already in the buffer's size.
    w.text("RIFF").u32le(static_cast<uint32_t>(4 + m_chunks.size())).text("WAVE").raw(m_chunks);
    return w.bytes;
}

bool WavWriter::writeTo(const std::string& path) const {
    const std::vector<unsigned char> bytes = build();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace kvwriters
