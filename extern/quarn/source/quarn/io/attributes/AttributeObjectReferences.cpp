// Reference hooks of textures for builds in which that class does not exist
// yet (the light's come with the light attribute kind). Without the class no
// texture can be made, so these are never reached with an object; they are
// weak, so the definitions that come with the class replace them.

#include "quarn/io/IAttributeObjects.h"

namespace quarn {
namespace video {

#if !__has_include("quarn/ITexture.h")
__attribute__((weak)) void intrusive_ptr_add_ref(const ITexture*) {}
__attribute__((weak)) void intrusive_ptr_release(const ITexture*) {}
#endif

} // namespace video
} // namespace quarn
