#pragma once

#include "quarn/video/image/STextureDesc.h"

namespace quarn {
namespace video {

// The faces of a cube map, in the order their data follows each other.
enum E_TEXTURE_CUBE_MAP_FACE {
    ETCMF_POSITIVE_X = 0,
    ETCMF_NEGATIVE_X,
    ETCMF_POSITIVE_Y,
    ETCMF_NEGATIVE_Y,
    ETCMF_POSITIVE_Z,
    ETCMF_NEGATIVE_Z,
    ETCMF_COUNT
};

// Values above ETFT_LINEAR read mip levels.
enum E_TEXTURE_FILTER_TYPE {
    ETFT_NEAREST = 0,
    ETFT_LINEAR,
    ETFT_NEAREST_MIPMAP_NEAREST,
    ETFT_LINEAR_MIPMAP_NEAREST,
    ETFT_NEAREST_MIPMAP_LINEAR,
    ETFT_LINEAR_MIPMAP_LINEAR,
    ETFT_COUNT
};

enum E_TEXTURE_CLAMP {
    ETC_REPEAT = 0,
    ETC_CLAMP,
    ETC_CLAMP_TO_EDGE,
    ETC_CLAMP_TO_BORDER,
    ETC_MIRROR,
    ETC_COUNT
};

// Name tables in value order, each closed by a null entry.
const char* const* getStringsInternal(const E_TEXTURE_TYPE*);
const char* const* getStringsInternal(const E_TEXTURE_LAYOUT*);
const char* const* getStringsInternal(const E_TEXTURE_CUBE_MAP_FACE*);
const char* const* getStringsInternal(const E_TEXTURE_FILTER_TYPE*);
const char* const* getStringsInternal(const E_TEXTURE_CLAMP*);

} // namespace video
} // namespace quarn
