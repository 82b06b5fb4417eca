#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/video/buffer/CPrimitiveStream.h"
#include "quarn/video/buffer/CVertexStreams.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace scene {
class CMeshBuffer;
}
namespace ps {

// What a particle system hands the driver: the render vertex streams (the
// template mesh's attributes, interleaved in one buffer) and one triangle
// list over the shared index buffer. The vertex memory itself is lent per
// draw (the driver's process buffer), so the streams hold no buffer of
// their own between draws.
class PRenderData {
public:
    PRenderData();

    // Lays the render streams out after the template's attributes (new
    // streams when the template has attributes the current ones lack) and
    // remembers the bytes one particle's copy takes.
    void setRenderDataInfo(const scene::CMeshBuffer& templateMesh);

    const boost::intrusive_ptr<video::CVertexStreams>& getVertexStreams() const { return m_vertexStreams; }
    video::CPrimitiveStream& getPrimitiveStream() { return m_primitiveStream; }
    const video::CPrimitiveStream& getPrimitiveStream() const { return m_primitiveStream; }
    u32 getPerParticleSize() const { return m_perParticleSize; }

private:
    boost::intrusive_ptr<video::CVertexStreams> m_vertexStreams;
    video::CPrimitiveStream m_primitiveStream;
    u32 m_perParticleSize;
};

} // namespace ps
} // namespace quarn
