#pragma once

#include "quarn/core/quarnTypes.h"

#include <string>

namespace quarn {
namespace scene {

// The key of a list entry in an animator's attributes: the prefix and one
// character whose code is the one-based index (1 to 255), not a digit.
inline std::string numberedKey(const c8* prefix, u32 index) {
    std::string key(prefix);
    key.push_back((char)(unsigned char)index);
    return key;
}

} // namespace scene
} // namespace quarn
