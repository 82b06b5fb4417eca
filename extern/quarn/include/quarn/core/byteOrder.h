#pragma once

#include "quarn/core/quarnString.h"
#include "quarn/core/quarnTypes.h"

// Fixed byte-order fields of the file and wire formats, read from bytes that
// need not be aligned, and the archives' ASCII-only case folding of names.
namespace quarn {
namespace core {

inline u16 readLE16(const u8* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }

inline u32 readLE32(const u8* p) {
    return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
           (static_cast<u32>(p[3]) << 24);
}

inline u16 readBE16(const u8* p) { return static_cast<u16>((p[0] << 8) | p[1]); }

inline u32 readBE32(const u8* p) {
    return (static_cast<u32>(p[0]) << 24) | (static_cast<u32>(p[1]) << 16) | (static_cast<u32>(p[2]) << 8) |
           static_cast<u32>(p[3]);
}

// Lowers A to Z only: stored names are bytes, not text in any locale.
inline void lowerAscii(stringc* text) {
    for (size_t i = 0; i < text->size(); ++i) {
        char& c = (*text)[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
}

} // namespace core
} // namespace quarn
