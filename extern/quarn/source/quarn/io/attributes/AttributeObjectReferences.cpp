// Reference hooks of textures and lights for builds in which those classes do
// not exist yet. Without the class no such object can be made, so these are
// never reached with an object; they are weak, so the definitions that come
// with the classes replace them.

#include "quarn/io/IAttributeObjects.h"

namespace quarn {
namespace video {

#if !__has_include("quarn/ITexture.h")
__attribute__((weak)) void intrusive_ptr_add_ref(const ITexture*) {}
__attribute__((weak)) void intrusive_ptr_release(const ITexture*) {}
#endif

#if !__has_include("quarn/CLight.h")
__attribute__((weak)) void intrusive_ptr_add_ref(const CLight*) {}
__attribute__((weak)) void intrusive_ptr_release(const CLight*) {}
#endif

} // namespace video
} // namespace quarn
