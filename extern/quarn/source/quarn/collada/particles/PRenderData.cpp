/*
 * Prepares the vertex layout for particles that each repeat one template mesh, and records how
 * many bytes one particle takes.
 */
#include "quarn/collada/particles/PRenderData.h"

#include "quarn/scene/CMeshBuffer.h"

namespace quarn {
namespace ps {

PRenderData::PRenderData()
    : m_primitiveStream(boost::intrusive_ptr<video::IBuffer>(), 0, 0, 0, 0, video::EIT_NONE, video::EPT_TRIANGLES),
      m_perParticleSize(0) {}

void PRenderData::setRenderDataInfo(const scene::CMeshBuffer& templateMesh) {
    boost::intrusive_ptr<video::IBuffer> buffer;
    // Fetched before the streams may be replaced below, so that a new layout stays on the same
    // buffer.
    if (m_vertexStreams && m_vertexStreams->begin() != m_vertexStreams->end())
        buffer = m_vertexStreams->begin()->getBuffer();
    const video::CVertexStreams* source = templateMesh.getVertexStreams().get();
    if (!source)
        return;
    const u32 mask = source->getActiveAttributeMask();
    // Existing streams are kept if they already have every attribute of the template.
    if (!m_vertexStreams || (mask & ~m_vertexStreams->getAttributeMask()) != 0)
        m_vertexStreams = video::CVertexStreams::allocate(mask);
    const u16 stride = m_vertexStreams->setupStreams(buffer, mask);
    // A stride of 36 and 4 vertices, for example, give 144 bytes.
    m_perParticleSize = static_cast<u32>(stride) * source->getVertexCount();
}

} // namespace ps
} // namespace quarn
