/*
 * Shared release and transform logic for skinned meshes. Once skinning is on or buffer 0 is
 * prepared, the world transform becomes identity; releasing a buffer clears its prepared bit.
 */
#include "quarn/collada/ISkinnedMesh.h"

#include "quarn/scene/CMeshBuffer.h"
#include "quarn/video/driver/ETransformationState.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"

namespace quarn {
namespace collada {

void ISkinnedMesh::releaseProcessBuffer(video::IVideoDriver* driver, u32 buffer) {
    // Skinning is switched on for the length of the release and the caller's state is restored at
    // the end.
    const bool wasDisabled = !m_skinningEnabled;
    if (wasDisabled)
        setIsSkinningEnabled(true);
    const boost::intrusive_ptr<scene::CMeshBuffer> meshBuffer = getMeshBuffer(buffer);
    const boost::intrusive_ptr<video::CMaterial> material = getMaterial(buffer);
    if (driver && meshBuffer && material && material->getMaterialRenderer()) {
        const video::CMaterialRenderer::STechnique& technique =
            material->getMaterialRenderer()->getTechnique(material->getTechnique());
        const video::IShader* shader = technique.passCount ? technique.passes[0].shader.get() : 0;
        // Only positions and normals are released, and only those the first pass reads; without a
        // shader the mask is 0.
        const u32 mask = (shader ? shader->getVertexAttributeMask() : 0) &
                         ((1u << video::EVA_POSITION) | (1u << video::EVA_NORMAL));
        driver->releaseProcessBuffer(video::EPBT_SCRATCH, meshBuffer->getVertexStreams().get(),
                                     meshBuffer->getPrimitiveStream().getVertexStart(), mask, 0);
    }
    // Cleared before skinning is switched off again, because CSkinnedMesh changes its streams only
    // while bit 0 is clear.
    if (buffer < MAX_PREPARED_BUFFERS)
        m_preparedBuffers &= ~(1u << buffer);
    if (wasDisabled)
        setIsSkinningEnabled(false);
}

core::matrix4 ISkinnedMesh::getTransform(const core::matrix4& world) const {
    if (m_skinningEnabled || (m_preparedBuffers & 1u))
        return core::matrix4();
    return world;
}

void ISkinnedMesh::setTransform(video::IVideoDriver* driver, const core::matrix4& world) {
    if (driver)
        driver->setTransform(video::ETS_WORLD, getTransform(world));
}

} // namespace collada
} // namespace quarn
