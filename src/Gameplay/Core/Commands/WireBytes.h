#pragma once

#include <cstdint>
#include <cstring>

// Little-endian fields of the command wire record, written byte by byte so
// that the record is the same on every processor.
struct WireBytes {
    static void PutU16(unsigned char* at, uint16_t value) {
        at[0] = (unsigned char)(value & 0xFF);
        at[1] = (unsigned char)(value >> 8);
    }
    static void PutU32(unsigned char* at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            at[i] = (unsigned char)((value >> (8 * i)) & 0xFF);
    }
    static void PutFloat(unsigned char* at, float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        PutU32(at, bits);
    }
    static uint16_t GetU16(const unsigned char* at) { return (uint16_t)(at[0] | (at[1] << 8)); }
    static uint32_t GetU32(const unsigned char* at) {
        return (uint32_t)at[0] | ((uint32_t)at[1] << 8) | ((uint32_t)at[2] << 16) | ((uint32_t)at[3] << 24);
    }
    static float GetFloat(const unsigned char* at) {
        const uint32_t bits = GetU32(at);
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }
};
