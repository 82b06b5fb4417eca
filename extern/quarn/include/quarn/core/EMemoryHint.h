#pragma once

namespace quarn {
namespace memory {

// Accompanies every engine allocation; the application's hooks accept and ignore it.
enum E_MEMORY_HINT {
    EMH_DEFAULT = 0,
    EMH_COUNT
};

} // namespace memory
} // namespace quarn
