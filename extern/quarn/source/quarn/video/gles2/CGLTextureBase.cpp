#include "CGLTextureBase.h"

namespace quarn {
namespace video {

void* CGLTextureBase::mapImpl(u8 access, E_TEXTURE_CUBE_MAP_FACE face, u8 level) {
    void* address = ITexture::mapImpl(access, face, level);
    // Level 0 of face 0 is the start of the whole block.
    if (address && face == ETCMF_POSITIVE_X && level == 0)
        setStatusBits(ES_CLIENT_LEVEL_ZERO_MAPPED);
    return address;
}

} // namespace video
} // namespace quarn
