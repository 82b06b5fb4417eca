#include "quarn/core/fast_atof.h"

#include <cmath>

namespace quarn {
namespace core {

const f32 fast_atof_table[16] = {0.f,   0.1f,   0.01f,   0.001f,   0.0001f,   1e-5f,   1e-6f,   1e-7f,
                                 1e-8f, 1e-9f, 1e-10f, 1e-11f, 1e-12f, 1e-13f, 1e-14f, 1e-15f};

namespace {

// Nine digits are exact in 32 bits; further digits are below float precision.
// The same limit holds for the integer part.
const s32 MAX_FRACTION_DIGITS = 9;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

const char* fast_atof_move(const char* in, f32& out) {
    bool negative = false;
    if (*in == '-') {
        negative = true;
        ++in;
    }

    const bool integerDigits = isDigit(*in);
    // Nine digits fit the 32-bit accumulator; each further digit only scales
    // (it lies below float precision), so long integers never wrap.
    u32 integer = 0;
    s32 integerCount = 0;
    s32 extraDigits = 0;
    while (isDigit(*in)) {
        if (integerCount < MAX_FRACTION_DIGITS) {
            integer = integer * 10u + (u32)(*in - '0');
            if (integer != 0)
                ++integerCount;
        } else {
            ++extraDigits;
        }
        ++in;
    }
    bool fractionDigits = false;
    f32 value = (f32)integer;
    for (s32 i = 0; i < extraDigits; ++i)
        value *= 10.0f;

    if (*in == '.') {
        ++in;
        fractionDigits = isDigit(*in);
        u32 fraction = 0;
        s32 digits = 0;
        while (isDigit(*in)) {
            if (digits < MAX_FRACTION_DIGITS) {
                fraction = fraction * 10u + (u32)(*in - '0');
                ++digits;
            }
            ++in;
        }
        value += (f32)fraction * fast_atof_table[digits];
    }

    // An exponent only after a mantissa digit and when a digit follows, so
    // "2em" stops at the 'e' and "e5" is no number at all.
    if (*in == 'e' && (integerDigits || fractionDigits)) {
        const char* p = in + 1;
        bool negativeExponent = false;
        if (*p == '-' || *p == '+') {
            negativeExponent = *p == '-';
            ++p;
        }
        if (isDigit(*p)) {
            u32 exponent = 0;
            while (isDigit(*p)) {
                if (exponent < 1000u) // beyond any float range already
                    exponent = exponent * 10u + (u32)(*p - '0');
                ++p;
            }
            // Powers of ten up to 1e10 are exact, so dividing keeps "%g"
            // texts closer than multiplying by an inexact 1e-k would. A zero
            // stays zero: times an overflowing power it would become NaN.
            if (value != 0.0f) {
                if (!negativeExponent)
                    value *= powf(10.0f, (f32)exponent);
                else if (exponent <= 38u)
                    value /= powf(10.0f, (f32)exponent);
                else
                    value *= powf(10.0f, -(f32)exponent);
            }
            in = p;
        }
    }

    out = negative ? -value : value;
    return in;
}

f32 fast_atof(const char* in) {
    f32 value = 0.f;
    fast_atof_move(in, value);
    return value;
}

} // namespace core
} // namespace quarn
