/*
 * Builds one quad template and one index buffer for billboard particles. prepare makes the
 * template on first use and grows the index buffer to the largest particle count asked for, capped
 * at MaxQuads; release drops both, so a later prepare starts afresh. prepare also registers a
 * callback through which both particle node classes give up their shared buffers.
 */
#include "quarn/collada/particles/SSharedBillboard.h"

#include "quarn/collada/particles/CParticleSystemSceneNode.h"
#include "quarn/collada/particles/CQuarnNewParticleSystemSceneNode.h"
#include "quarn/core/Printer.h"
#include "quarn/core/vector2d.h"
#include "quarn/scene/sharedParticleBuffers.h"
#include "quarn/video/buffer/CVertexStreams.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <cstring>

namespace quarn {
namespace collada {

namespace {

// Two triangles that share the diagonal from corner 0 to corner 2.
const u16 QuadIndices[6] = {0, 1, 2, 0, 2, 3};
const u32 TemplateAttributes = 0x60003u;

void releaseBothClasses() {
    CQuarnNewParticleSystemSceneNode::deleteSharedBuffer();
    CParticleSystemSceneNode::deleteSharedBuffer();
}

const video::E_BUFFER_USAGE ClientMemory = static_cast<video::E_BUFFER_USAGE>(video::IBuffer::USAGE_CLIENT_MEMORY);

boost::intrusive_ptr<scene::CMeshBuffer> makeTemplate(video::IVideoDriver* driver) {
    const boost::intrusive_ptr<video::IBuffer> indices =
        driver->createBuffer(video::EBT_INDEX, ClientMemory, sizeof(QuadIndices), const_cast<u16*>(QuadIndices), false);
    const boost::intrusive_ptr<video::CVertexStreams> streams = video::CVertexStreams::allocate(TemplateAttributes);
    // Created empty because its size depends on the stride, which is known only once setupStreams
    // has laid out the attributes.
    const boost::intrusive_ptr<video::IBuffer> vertices = driver->createBuffer(video::EBT_VERTEX, ClientMemory, 0, 0, true);
    if (!indices || !streams || !vertices)
        return boost::intrusive_ptr<scene::CMeshBuffer>();
    const u16 stride = streams->setupStreams(vertices, TemplateAttributes);
    const u32 bytes = 4u * stride;
    // The trailing () zeroes the bytes, so every attribute except the texture coordinates written
    // below stays zero.
    vertices->reset(bytes, new u8[bytes](), true);
    const video::SVertexStream* uv = streams->getStream(video::EVA_TEXCOORD0);
    const core::vector2df corners[4] = {core::vector2df(0, 0), core::vector2df(0, 1), core::vector2df(1, 1),
                                        core::vector2df(1, 0)};
    if (u8* data = static_cast<u8*>(vertices->map(video::EBMA_WRITE))) {
        for (u32 i = 0; i < 4; ++i)
            std::memcpy(data + uv->getAddressOffset() + i * uv->getStride(), &corners[i], sizeof(corners[i]));
        vertices->unmap();
    }
    streams->setVertexCount(4);
    // Mesh buffers start uncounted: the holder takes the first reference.
    return boost::intrusive_ptr<scene::CMeshBuffer>(new scene::CMeshBuffer(
        streams, video::CPrimitiveStream(indices, 0, 6, 0, 4, video::EIT_16BIT, video::EPT_TRIANGLES)));
}

} // namespace

bool SSharedBillboard::prepare(video::IVideoDriver* driver, s32 maxParticles) {
    if (!driver)
        return false;
    scene::setSharedParticleBufferRelease(scene::ESPB_COLLADA, &releaseBothClasses);
    if (!m_mesh)
        m_mesh = makeTemplate(driver);
    if (!m_mesh)
        return false;
    // Quad i uses vertices 4i to 4i + 3, and a 16-bit index ends at 65535, the last vertex of quad
    // 16383; hence the cap.
    if (maxParticles > MaxQuads) {
        os::Printer::logf(ELL_WARNING, "particle system: %d billboards are more than 16-bit indices reach, drawing %d",
                          maxParticles, MaxQuads);
        maxParticles = MaxQuads;
    }
    // The buffer does not shrink: after 100 particles, a request for 40 returns here. So does a
    // request for 0 after release, with no index buffer made.
    if (maxParticles <= m_maxParticles)
        return true;
    if (!m_indexBuffer)
        m_indexBuffer = driver->createBuffer(video::EBT_INDEX, ClientMemory, 0, 0, true);
    if (!m_indexBuffer)
        return false;
    m_maxParticles = maxParticles;
    // Six indices of two bytes each, so 100 quads need 1200 bytes.
    const u32 bytes = static_cast<u32>(maxParticles) * 6u * 2u;
    if (m_indexBuffer->getSize() < bytes)
        m_indexBuffer->reset(bytes, new u8[bytes](), true);
    if (u16* out = static_cast<u16*>(m_indexBuffer->map(video::EBMA_WRITE))) {
        // The pattern is written from quad 0 again because reset brings in zeroed storage. Quad 1
        // gets 4, 5, 6, 4, 6, 7.
        for (s32 i = 0; i < maxParticles; ++i)
            for (u32 k = 0; k < 6; ++k)
                out[6 * i + k] = static_cast<u16>(QuadIndices[k] + 4 * i);
        m_indexBuffer->unmap();
    }
    return true;
}

void SSharedBillboard::release() {
    m_indexBuffer.reset();
    m_mesh.reset();
    // Were the old count kept, the next prepare would return early without an index buffer.
    m_maxParticles = 0;
}

} // namespace collada
} // namespace quarn
