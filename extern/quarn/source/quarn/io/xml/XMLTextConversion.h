#pragma once

// Small text helpers shared by the XML reader and writer.

#include "quarn/quarnString.h"

#include <cmath>
#include <climits>

namespace quarn {
namespace io {
namespace xml {

// The low 8 bits of every character, as the engine narrows wide text.
inline core::stringc narrowText(const char* text) { return core::stringc(text ? text : ""); }
inline core::stringc narrowText(const wchar_t* text) {
    core::stringc result;
    if (!text)
        return result;
    for (const wchar_t* p = text; *p; ++p)
        result.push_back(static_cast<char>(static_cast<unsigned char>(static_cast<uint32_t>(*p) & 0xFF)));
    return result;
}

// Every byte as an unsigned code unit (Latin-1 identity).
inline core::stringw widenText(const char* text) {
    core::stringw result;
    if (!text)
        return result;
    for (const char* p = text; *p; ++p)
        result.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
    return result;
}

// The engine's fast decimal form: optional '-', digits, optional '.' and
// digits, then 'e' with optional '-' and digits. No blanks, no '+'.
inline const char* fastAtof(const char* p, float& out) {
    static const float fractions[16] = {0.f,   1e-1f, 1e-2f,  1e-3f,  1e-4f,  1e-5f,  1e-6f,  1e-7f,
                                        1e-8f, 1e-9f, 1e-10f, 1e-11f, 1e-12f, 1e-13f, 1e-14f, 1e-15f};
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    uint32_t integer = 0;
    while (*p >= '0' && *p <= '9')
        integer = integer * 10u + static_cast<uint32_t>(*p++ - '0');
    float value = static_cast<float>(integer);
    if (*p == '.') {
        ++p;
        uint32_t fraction = 0;
        int digits = 0;
        while (*p >= '0' && *p <= '9') {
            if (digits < 15) {
                fraction = fraction * 10u + static_cast<uint32_t>(*p - '0');
                ++digits;
            }
            ++p;
        }
        value += static_cast<float>(fraction) * fractions[digits];
    }
    if (*p == 'e') {
        ++p;
        bool negativeExponent = false;
        if (*p == '-') {
            negativeExponent = true;
            ++p;
        }
        uint32_t exponent = 0;
        while (*p >= '0' && *p <= '9')
            exponent = exponent * 10u + static_cast<uint32_t>(*p++ - '0');
        value *= std::pow(10.f, negativeExponent ? -static_cast<float>(exponent) : static_cast<float>(exponent));
    }
    out = negative ? -value : value;
    return p;
}

// Truncation toward zero that stays defined for values no int holds: those
// saturate, and NaN gives 0.
inline int floatToIntTruncated(float value) {
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0f)
        return INT_MAX;
    if (value <= -2147483648.0f)
        return INT_MIN;
    return static_cast<int>(value);
}

} // namespace xml
} // namespace io
} // namespace quarn
