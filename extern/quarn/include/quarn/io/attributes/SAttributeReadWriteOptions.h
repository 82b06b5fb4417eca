#pragma once

#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace io {

// Options handed through serializeAttributes and deserializeAttributes.
// Flags is a bit set; the value 2 asks for values only (no definitions) and
// makes render passes write their shader.
struct SAttributeReadWriteOptions {
    enum E_FLAGS { EF_VALUES_ONLY = 2 };

    s32 Flags = 0;

    bool has(s32 flag) const { return (Flags & flag) != 0; }
};

} // namespace io
} // namespace quarn
