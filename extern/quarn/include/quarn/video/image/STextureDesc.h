#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/video/image/EPixelFormat.h"

namespace quarn {
namespace video {

enum E_TEXTURE_TYPE {
    ETT_2D = 0,
    ETT_3D,
    ETT_CUBE_MAP,
    ETT_RECTANGLE,
    ETT_COUNT
};

enum E_TEXTURE_LAYOUT {
    ETL_LINEAR = 0,
    ETL_LINEAR_UNIFORM_PITCH,
    ETL_TILED_32,
    ETL_SWIZZLED,
    ETL_COUNT
};

enum E_BUFFER_USAGE {
    EBU_STATIC = 0,
    EBU_DYNAMIC,
    EBU_STREAM,
    EBU_SYSTEM,
    EBU_COUNT
};

// The description a texture is created from; image loaders with a texture
// interface fill it from a file's header.
struct STextureDesc {
    E_TEXTURE_TYPE type = ETT_2D;
    E_PIXEL_FORMAT pixelFormat = EPF_A8R8G8B8;
    E_TEXTURE_LAYOUT layout = ETL_LINEAR;
    E_BUFFER_USAGE usage = EBU_STATIC;
    u32 width = 1;
    u32 height = 1;
    u32 depth = 1; // counts for 3D textures only; at least 1
    bool hasMipMaps = false;
    bool renderTarget = false;
    bool tracked = false;
};

} // namespace video
} // namespace quarn
