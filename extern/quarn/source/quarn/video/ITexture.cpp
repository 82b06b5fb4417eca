#include "quarn/video/ITexture.h"

namespace quarn {
namespace video {

ITexture::ITexture(const char* name, const STextureDesc& desc) : m_name(name ? name : ""), m_desc(desc) {
    setReferenceCount(0);
}

ITexture::~ITexture() {}

// The holders' hooks (declared with the attribute objects, so that attribute
// sets can hold textures without this library).
void intrusive_ptr_add_ref(const ITexture* texture) { texture->grab(); }
void intrusive_ptr_release(const ITexture* texture) { texture->drop(); }

} // namespace video
} // namespace quarn
