#pragma once

#include <cstring>

namespace quarn {
namespace core {

// Byte-wise order of zero-terminated texts: the order of maps keyed by text
// pointers. Case-sensitive and independent of the locale.
struct SStringLess {
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

} // namespace core
} // namespace quarn
