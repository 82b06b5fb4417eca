#pragma once

#include "quarn/core/quarnString.h"
#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace core {

// Decimal text ("%d") of a signed 32-bit value.
stringc int2stringc(s32 value);
stringw int2stringw(s32 value);

// Widening: every byte, taken as unsigned, becomes one code unit (Latin-1
// identity). Null gives the empty string.
stringw stringc2stringw(const char* text);
stringw stringc2stringw(const stringc& text);

// Narrowing: the low 8 bits of every code unit. Null gives the empty string.
stringc stringw2stringc(const wchar_t* text);
stringc stringw2stringc(const stringw& text);
stringc string2stringc(const wchar_t* text);

// count characters from 0-9, A-Z, a-z (empty for count <= 0).
stringc randomString(s32 count);

} // namespace core
} // namespace quarn
