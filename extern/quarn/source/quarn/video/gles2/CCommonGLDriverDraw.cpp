#include "CCommonGLDriver.h"

namespace quarn {
namespace video {

// The draw path is built on top of the state cache; until it is, the driver
// commits render states but draws nothing.

u32 CCommonGLDriver::drawImpl(const CVertexStreams&, const CPrimitiveStream&, CDriverBinding**) {
    return 0;
}

void CCommonGLDriver::commitCurrentMaterial() {
    commitMaterialRenderer();
}

} // namespace video
} // namespace quarn
