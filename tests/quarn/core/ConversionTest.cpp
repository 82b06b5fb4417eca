/*
 * Checks text-to-number parsing, number-to-text conversion, and the passage between narrow and
 * wide strings. The parsing tests look at both the value and the returned end pointer, so a
 * correct number with a wrong stopping place still fails. One test switches the library on with
 * init and off with exit, and that pair must stay balanced because the state is process-wide.
 */
#include "quarn/core/coreutil.h"
#include "quarn/core/fast_atof.h"
#include "quarn/core/quarnInit.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

using namespace quarn;
using namespace quarn::core;

TEST(FastAtof, Table) {
    struct SCase {
        const char* text;
        f32 value;
        int consumed;
    };
    // A minus or a dot is consumed even when no digit follows: "-e5" stops after 1 character with
    // value 0, while "abc" stays at 0.
    const SCase cases[] = {
        {"12.5e-1", 1.25f, 7},
        {"-0.25x", -0.25f, 5},
        {"7", 7.0f, 1},
        {"1E3", 1.0f, 1},     // upper-case E is not an exponent
        {".5", 0.5f, 2},
        {"-", 0.0f, 1},
        {"-.", 0.0f, 2},
        {"abc", 0.0f, 0},
        {"+1", 0.0f, 0},      // no '+' before a number
        {"1e5", 1e5f, 3},     // exponent after an integer part
        {"2.5e+3", 2500.0f, 6},
        {"1e-05", 1e-5f, 5},
        {"3em", 3.0f, 1},     // no digit after 'e': not an exponent
        {"e5", 0.0f, 0},      // an exponent needs a mantissa digit
        {"-e5", 0.0f, 1},
        {".e5", 0.0f, 1},
        {"0e99", 0.0f, 4},    // zero times an overflowing power stays zero
        {"0.0e50", 0.0f, 6},
        {"-0e1000", 0.0f, 7},
        {"1.e2", 100.0f, 4},
        // Integer parts longer than nine digits keep their magnitude.
        {"4294967296", 4294967296.0f, 10},
        {"99999999999", 99999999999.0f, 11},
        {"00000000000012", 12.0f, 14},
        // Fractions longer than the scale table: the value stays right.
        {"0.1234567890123456789", 0.123456789f, 21},
        {"1.00000000000000000009", 1.0f, 22},
        {"0.99999999999999999999", 0.999999999f, 22},
    };
    for (const SCase& c : cases) {
        // The odd start value exposes a parser that returns without writing its result, which a
        // start value of 0 would hide in the rows expecting 0.
        f32 value = -99.0f;
        const char* end = fast_atof_move(c.text, value);
        EXPECT_FLOAT_EQ(c.value, value) << c.text;
        EXPECT_EQ(c.consumed, end - c.text) << c.text;
    }
    EXPECT_FLOAT_EQ(-3.5f, fast_atof("-3.5"));
}

TEST(FastAtof, ReadsBackPercentGTexts) {
    const f32 values[] = {0.0f, 1.0f, -2.5f, 123456.0f, 3.14159f, 1e10f, -4.5e-7f, 3.40282e38f, 1.17549e-38f};
    for (f32 v : values) {
        char text[32];
        std::snprintf(text, sizeof(text), "%g", v);
        f32 back = 0;
        const char* end = fast_atof_move(text, back);
        EXPECT_EQ(text + std::strlen(text), end) << text;
        // The text is the reference, not v, because %g keeps only six significant digits. The
        // tolerance is relative, about 0.25 for 123456, and shrinks to nothing for 0, which must
        // match exactly.
        EXPECT_NEAR(std::strtof(text, nullptr), back, std::fabs(back) * 2e-6f) << text;
    }
}

TEST(Conversions, IntegersToText) {
    ASSERT_TRUE(quarn::init()); // scratch from the process buffer heap
    // INT_MIN is the edge case: its magnitude, 2147483648, does not fit in an s32, so simply
    // negating it would overflow.
    const s32 values[] = {0, 7, -42, INT_MAX, INT_MIN};
    const char* texts[] = {"0", "7", "-42", "2147483647", "-2147483648"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(texts[i], std::string(int2stringc(values[i]).c_str()));
        EXPECT_EQ(stringc2stringw(texts[i]), int2stringw(values[i]));
    }
    EXPECT_EQ(11u, int2stringc(INT_MIN).size());
    EXPECT_TRUE(quarn::exit());
    // Outside init the general heap serves the scratch.
    EXPECT_EQ(stringc("-5"), int2stringc(-5));
}

TEST(Conversions, WideningIsUnsignedAndNarrowingKeepsLowBytes) {
    // Where char is signed, \xE9 holds -23; widening must go through the unsigned value to give
    // 233 instead of a sign-extended character.
    const stringw wide = stringc2stringw("a\xE9");
    ASSERT_EQ(2u, wide.size());
    EXPECT_EQ(97, (int)wide[0]);
    EXPECT_EQ(233, (int)wide[1]);
    EXPECT_EQ(stringw(), stringc2stringw(static_cast<const char*>(nullptr)));
    EXPECT_EQ(stringw(L"\xFFx"), stringc2stringw(stringc("\xFFx")));

    const wchar_t euro[] = {0x20AC, L'z', 0};
    // Each character keeps its low byte, so 0x20AC becomes 0xAC and the length stays 2.
    const stringc narrow = stringw2stringc(euro);
    ASSERT_EQ(2u, narrow.size());
    EXPECT_EQ(0xAC, (u8)narrow[0]);
    EXPECT_EQ(stringc(), stringw2stringc(static_cast<const wchar_t*>(nullptr)));
    EXPECT_EQ(stringc(), string2stringc(nullptr));
    EXPECT_EQ(stringc("ok"), string2stringc(L"ok"));
    EXPECT_EQ(stringc("\xE9"), stringw2stringc(stringw(L"\xE9")));
}

TEST(Conversions, RandomStringUsesTheAlphanumericSet) {
    const stringc s = randomString(8);
    ASSERT_EQ(8u, s.size());
    for (char c : s)
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) << c;
    // Two equal draws would fail this by chance, but with 62 possible characters evenly drawn that
    // is about 1 in 2e14.
    EXPECT_NE(s, randomString(8));
    EXPECT_TRUE(randomString(0).empty());
    EXPECT_TRUE(randomString(-3).empty());
}
