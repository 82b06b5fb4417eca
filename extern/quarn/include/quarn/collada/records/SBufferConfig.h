#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/video/image/STextureDesc.h"

namespace quarn {
namespace collada {

// The buffer policy the asset factory passes for a mesh's vertex data and
// for its index data.
struct SBufferConfig {
    // An E_BUFFER_USAGE, or IBuffer::USAGE_CLIENT_MEMORY (4) to draw from the
    // asset's memory without a driver copy.
    u32 usage = video::EBU_STATIC;
    // Create the driver object (and upload) while the mesh buffer is built.
    bool bindNow = false;
    // After that upload, let the buffer forget the asset's memory.
    bool releaseClientCopy = false;
};

} // namespace collada
} // namespace quarn
