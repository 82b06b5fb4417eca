#pragma once

#include "quarn/core/quarnString.h"
#include "quarn/core/quarnTypes.h"

// Little-endian fields of the file formats the engine reads, and the
// archives' ASCII-only case folding of member names.
namespace quarn {
namespace io {

inline u16 readLE16(const u8* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }

inline u32 readLE32(const u8* p) {
    return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
           (static_cast<u32>(p[3]) << 24);
}

// Lowers A to Z only: stored names are bytes, not text in any locale.
inline void lowerAscii(core::stringc* text) {
    for (size_t i = 0; i < text->size(); ++i) {
        char& c = (*text)[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
}

} // namespace io
} // namespace quarn
