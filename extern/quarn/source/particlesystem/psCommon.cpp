#include "quarn/particlesystem/psCommon.h"

#include "quarn/core/quarnAlloc.h"

namespace quarn {
namespace ps {

const core::vector3d<f32> vHalf(0.5f, 0.5f, 0.5f);

void* PS_NEW(u32 size) { return QuarnAlloc(size, memory::EMH_DEFAULT); }

void PS_FREE(void* pointer) { QuarnFree(pointer); }

} // namespace ps
} // namespace quarn
