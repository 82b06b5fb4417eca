/*
 * Appends values to one growing byte vector, splitting integers by shifts so the result does not
 * depend on the host's byte order. The wider writers are built from u8() and return the writer, so
 * calls chain in file order, and a field whose value comes later can be overwritten by offset.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kvwriters {

// Builds binary fixtures field by field with an explicit byte order.
class ByteWriter {
public:
    std::vector<unsigned char> bytes;

    // Keeps only the low eight bits, which lets the wider writers pass shifted values unmasked:
    // u16le(0x1234) appends 34, then 12.
    ByteWriter& u8(uint32_t v) {
        bytes.push_back(static_cast<unsigned char>(v));
        return *this;
    }
    ByteWriter& u16le(uint32_t v) { return u8(v).u8(v >> 8); }
    ByteWriter& u32le(uint32_t v) { return u16le(v).u16le(v >> 16); }
    ByteWriter& u16be(uint32_t v) { return u8(v >> 8).u8(v); }
    ByteWriter& u32be(uint32_t v) { return u16be(v >> 16).u16be(v); }
    ByteWriter& f32le(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return u32le(v);
    }
    ByteWriter& f32be(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return u32be(v);
    }
    // The characters of text, without a terminating zero.
    ByteWriter& text(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    ByteWriter& raw(const std::vector<unsigned char>& data) {
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    ByteWriter& fill(size_t count, unsigned char value = 0) {
        bytes.insert(bytes.end(), count, value);
        return *this;
    }
    // Overwrites a little-endian 32-bit value already written.
    void patch32le(size_t offset, uint32_t v) {
        // at() throws past the end, so the four bytes must already exist.
        for (int i = 0; i < 4; ++i)
            bytes.at(offset + i) = static_cast<unsigned char>(v >> (8 * i));
    }
    size_t size() const { return bytes.size(); }
};

} // namespace kvwriters
