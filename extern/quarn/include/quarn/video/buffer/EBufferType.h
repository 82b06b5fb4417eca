#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/video/image/STextureDesc.h"

namespace quarn {
namespace video {

// What a buffer holds; the driver picks its binding target from it.
enum E_BUFFER_TYPE {
    EBT_VERTEX = 0,
    EBT_INDEX,
    EBT_PIXEL_PACK,
    EBT_PIXEL_UNPACK,
    EBT_TEXTURE_REFERENCE,
    EBT_COUNT
};

// Name tables ("Vertex" ... "Texture Reference", "Static" ... "System"),
// null-terminated, in value order. The pointer is only a type tag.
const char* const* getStringsInternal(const E_BUFFER_TYPE*);
const char* const* getStringsInternal(const E_BUFFER_USAGE*);

} // namespace video
} // namespace quarn
