/*
 * Hands render state from material passes and from state blocks to the cache in m_renderState. The
 * scissor is handled apart, since its OpenGL rectangle depends on the orientation and the render
 * target.
 */
#include "CCommonGLDriver.h"

#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/driver/material/SRenderState.h"

namespace quarn {
namespace video {

typedef detail::renderpass::SRenderState SPassState;

// A pass switch applies the pass's packed state straight from its bits; the
// batch was already flushed by whoever switched the pass.
void CCommonGLDriver::applyPassState(const SPassState& state) {
    m_renderState.applyPass(state);
}

void CCommonGLDriver::setRenderState(const SPassState& state) {
    m_renderState.applyPass(state);
}

void CCommonGLDriver::setRenderState(const detail::driver::SRenderState& state) {
    m_renderState.applyBlock(state);
    const E_ORIENTATION tag = getOrientationTag();
    // The rectangle is sent only when takeScissor reports that it has to be.
    if (m_renderState.takeScissor(state.scissor, tag, getCurrentRenderTarget()))
        issueScissor();
}

void CCommonGLDriver::restoreRenderState() {
    m_renderState.reissue(queryFeature(EVDF_BLEND_EQUATION));
    issueScissor();
    m_bufferBindings.reissue();
}

void CCommonGLDriver::commitMaterialRenderer() {
    if (!m_currentMaterial || !m_currentMaterial->getMaterialRenderer())
        return;
    const CMaterialRenderer& renderer = *m_currentMaterial->getMaterialRenderer();
    // An out-of-range technique, or one without passes, leaves the current state untouched.
    if (m_currentTechnique >= renderer.getTechniqueCount())
        return;
    const CMaterialRenderer::STechnique& technique = renderer.getTechnique(m_currentTechnique);
    if (technique.passCount == 0)
        return;
    // Only the first pass is applied here; its change mark is then cleared because its state has
    // just been taken over.
    SRenderPass& pass = technique.passes[0];
    applyPassState(pass.state);
    pass.renderStateChanged = 0;
}

} // namespace video
} // namespace quarn
