#pragma once

#include "detail/IColladaSkinTechnique.h"

namespace quarn {
namespace collada {
namespace detail {

// Skinning on the processor: positions and normals of the source buffer's
// vertex range blended by the skin matrices into vertex memory that the
// driver lends (for one draw) or keeps with the proxy's binding. Accepts
// every material technique, so it is the last one tried.
class CColladaSoftwareSkinTechnique : public IColladaSkinTechnique {
public:
    using IColladaSkinTechnique::IColladaSkinTechnique;

    bool needOutputBuffer() const override { return true; }
    void prepareCache() override { prepareSkinMatrices(); }
    bool init(SSkinBuffer& buffer, const scene::CMeshBuffer& source, video::IVideoDriver* driver,
              bool perDraw) override;
    void skin(SSkinBuffer& buffer, const scene::CMeshBuffer& source) override;
    bool checkAvailability(const video::CMaterialRenderer::STechnique&) override { return true; }
    u32 onPrepareBufferForRendering(u32 step, video::IVideoDriver* driver, SSkinBuffer& buffer,
                                    const scene::CMeshBuffer& source) override;

    // The blend of vertices first .. last - 1, on plain arrays: positions and
    // normals of 3 floats at their strides (normals may be null), influence
    // records of the skin's size. The skinned mesh's inner loop, open for
    // tests and benchmarks.
    static void skinVertices(const core::matrix4* matrices, u32 influencesPerVertex, const u8* influences,
                             u32 influenceStride, const u8* positions, u32 positionStride, const u8* normals,
                             u32 normalStride, u8* outPositions, u32 outPositionStride, u8* outNormals,
                             u32 outNormalStride, u32 first, u32 last);
};

} // namespace detail
} // namespace collada
} // namespace quarn
