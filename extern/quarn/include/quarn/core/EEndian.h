#pragma once

namespace quarn {
namespace os {

// Byte order a writer is asked for. The engine runs little-endian, so only
// EE_BIG reverses the bytes of multi-byte values; the values stand as files
// record them (the selector 1 means big-endian).
enum E_ENDIAN { EE_NATIVE = 0, EE_BIG = 1, EE_LITTLE = 2 };

} // namespace os
} // namespace quarn
