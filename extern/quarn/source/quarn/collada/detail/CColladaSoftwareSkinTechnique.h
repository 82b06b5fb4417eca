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
};

} // namespace detail
} // namespace collada
} // namespace quarn
