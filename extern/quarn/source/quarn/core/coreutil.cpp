/*
 * Turns integers into text and copies strings between char and wchar_t one unit at a time, without
 * decoding multibyte text. Widening yields values from 0 to 255 and narrowing keeps the low 8
 * bits, so only characters up to 255 survive a round trip. randomString draws on the shared crand
 * sequence, so the same seed gives the same text.
 */
#include "quarn/core/coreutil.h"

#include "quarn/core/SScopedProcessArray.h"
#include "quarn/core/crand.h"

#include <cstdio>
#include <cwchar>

namespace quarn {
namespace core {

namespace {
const s32 INT_TEXT_CHARS = 16; // "-2147483648" and its NUL fit easily
} // namespace

stringc int2stringc(s32 value) {
    SScopedProcessArray<char> buffer(INT_TEXT_CHARS + 1);
    if (!buffer.get())
        return stringc();
    std::snprintf(buffer.get(), INT_TEXT_CHARS, "%d", value);
    return stringc(buffer.get());
}

stringw int2stringw(s32 value) {
    SScopedProcessArray<wchar_t> buffer(INT_TEXT_CHARS + 1);
    if (!buffer.get())
        return stringw();
    std::swprintf(buffer.get(), INT_TEXT_CHARS, L"%d", value);
    return stringw(buffer.get());
}

stringw stringc2stringw(const char* text) {
    stringw result;
    if (!text)
        return result;
    // The cast through u8 matters where char is signed: byte 0xE9 becomes 233 instead of a
    // negative value.
    for (const char* p = text; *p; ++p)
        result.push_back((wchar_t)(u8)*p);
    return result;
}

stringw stringc2stringw(const stringc& text) {
    stringw result;
    result.reserve(text.size());
    for (char c : text)
        result.push_back((wchar_t)(u8)c);
    return result;
}

stringc stringw2stringc(const wchar_t* text) {
    stringc result;
    if (!text)
        return result;
    // Higher bits are lost without notice: 0x20AC comes out as the single byte 0xAC.
    for (const wchar_t* p = text; *p; ++p)
        result.push_back((char)(u8)((u32)*p & 0xFFu));
    return result;
}

stringc stringw2stringc(const stringw& text) {
    stringc result;
    result.reserve(text.size());
    for (wchar_t c : text)
        result.push_back((char)(u8)((u32)c & 0xFFu));
    return result;
}

stringc string2stringc(const wchar_t* text) { return stringw2stringc(text); }

stringc randomString(s32 count) {
    static const char alphanum[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    stringc result;
    // 62 is 10 digits plus 52 letters and leaves out the array's closing NUL. crand() is never
    // negative, so the index stays within 0 to 61; a count of zero or less gives an empty string.
    for (s32 i = 0; i < count; ++i)
        result.push_back(alphanum[crand() % 62]);
    return result;
}

} // namespace core
} // namespace quarn
