#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/scene/CMeshBuffer.h"
#include "quarn/video/buffer/IBuffer.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace video {
class IVideoDriver;
}
namespace collada {

// The billboard template (one quad of four vertices: position, texture
// coordinates (0,0) (0,1) (1,1) (1,0), normal and colour, all else zero)
// and the index buffer of quads 0, 1, 2 / 0, 2, 3 that every billboard
// system of one node class shares. The index buffer only grows, for the
// largest particle count asked so far. A scene manager's destruction
// releases both classes' sets.
class SSharedBillboard {
public:
    // The most quads 16-bit indices can address.
    static constexpr s32 MaxQuads = 65536 / 4;

    // Builds the template when missing and grows the index buffer to cover
    // maxParticles quads (at most MaxQuads, logged). False without a driver.
    bool prepare(video::IVideoDriver* driver, s32 maxParticles);
    void release();

    const boost::intrusive_ptr<scene::CMeshBuffer>& getMesh() const { return m_mesh; }
    const boost::intrusive_ptr<video::IBuffer>& getIndexBuffer() const { return m_indexBuffer; }
    s32 getMaxParticles() const { return m_maxParticles; }

private:
    boost::intrusive_ptr<scene::CMeshBuffer> m_mesh;
    boost::intrusive_ptr<video::IBuffer> m_indexBuffer;
    s32 m_maxParticles = 0;
};

} // namespace collada
} // namespace quarn
