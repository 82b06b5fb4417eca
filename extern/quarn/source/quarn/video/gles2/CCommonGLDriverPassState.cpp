#include "CCommonGLDriver.h"

#include "GLEnumMaps.h"

#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/driver/material/SRenderState.h"

namespace quarn {
namespace video {

using detail::gl;
typedef detail::renderpass::SRenderState SPassState;

namespace {

const f32 ChannelScale = 0.003921569f;

void colorGL(void(GL_APIENTRY* call)(GLfloat, GLfloat, GLfloat, GLfloat), SColor color) {
    call(color.getRed() * ChannelScale, color.getGreen() * ChannelScale, color.getBlue() * ChannelScale,
         color.getAlpha() * ChannelScale);
}

} // namespace

// A pass switch applies the pass's packed state straight from its bits; the
// batch was already flushed by whoever switched the pass.
void CCommonGLDriver::applyPassState(const SPassState& state) {
    if (state.getFlag(SPassState::BlendEnable)) {
        if (!m_blendEnable) {
            gl().glEnable(GL_BLEND);
            m_blendEnable = true;
        }
        const E_BLEND_EQUATION equation = state.getBlendEquation();
        if (equation != m_blendEquation) {
            gl().glBlendEquation(detail::lookUpGL(detail::BlendEquationMap, equation));
            m_blendEquation = equation;
        }
        const E_BLEND_FACTOR source = state.getBlendFactorSrc();
        const E_BLEND_FACTOR destination = state.getBlendFactorDest();
        if (source != m_blendSource || destination != m_blendDestination) {
            gl().glBlendFunc(detail::lookUpGL(detail::BlendFactorMap, source),
                             detail::lookUpGL(detail::BlendFactorMap, destination));
            m_blendSource = source;
            m_blendDestination = destination;
        }
        if (state.blendColor != m_blendColor) {
            colorGL(gl().glBlendColor, state.blendColor);
            m_blendColor = state.blendColor;
        }
    } else if (m_blendEnable) {
        gl().glDisable(GL_BLEND);
        m_blendEnable = false;
    }

    if (state.getFlag(SPassState::CullFaceEnable)) {
        if (!m_cullFaceEnable) {
            gl().glEnable(GL_CULL_FACE);
            m_cullFaceEnable = true;
        }
        const E_FACE_SIDE side = state.getCullFace();
        if (side != m_cullFace) {
            gl().glCullFace(detail::lookUpGL(detail::FaceCullingMap, side));
            m_cullFace = side;
        }
    } else if (m_cullFaceEnable) {
        gl().glDisable(GL_CULL_FACE);
        m_cullFaceEnable = false;
    }

    if (state.getFlag(SPassState::DepthTestEnable)) {
        if (!m_depthTestEnable) {
            gl().glEnable(GL_DEPTH_TEST);
            m_depthTestEnable = true;
        }
        const E_COMPARE_FUNC func = state.getDepthFunc();
        if (func != m_depthFunc) {
            gl().glDepthFunc(detail::lookUpGL(detail::CompareFuncMap, func));
            m_depthFunc = func;
        }
    } else if (m_depthTestEnable) {
        gl().glDisable(GL_DEPTH_TEST);
        m_depthTestEnable = false;
    }

    applyPolygonOffset(state);

    if (state.getFlag(SPassState::SampleCoverageEnable)) {
        if (!m_sampleCoverageEnable) {
            gl().glEnable(GL_SAMPLE_COVERAGE);
            m_sampleCoverageEnable = true;
        }
        const bool invert = state.getFlag(SPassState::SampleCoverageInvert);
        if (state.sampleCoverageValue != m_sampleCoverageValue || invert != m_sampleCoverageInvert) {
            gl().glSampleCoverage(state.sampleCoverageValue, invert);
            m_sampleCoverageValue = state.sampleCoverageValue;
            m_sampleCoverageInvert = invert;
        }
    } else if (m_sampleCoverageEnable) {
        gl().glDisable(GL_SAMPLE_COVERAGE);
        m_sampleCoverageEnable = false;
    }

    // Stencil testing is never switched on by this driver, only off.
    if (!state.getFlag(SPassState::StencilTestEnable) && m_stencilTestEnable) {
        gl().glDisable(GL_STENCIL_TEST);
        m_stencilTestEnable = false;
    }

    const E_FACE_WINDING winding = state.getFrontFace();
    if (winding != m_frontFace) {
        issueFrontFace(winding);
        m_frontFace = winding;
    }
    const bool depthMask = state.getFlag(SPassState::DepthMask);
    if (depthMask != m_depthMask) {
        gl().glDepthMask(depthMask);
        m_depthMask = depthMask;
    }
    if (state.lineWidth != m_lineWidth) {
        gl().glLineWidth(state.lineWidth);
        m_lineWidth = state.lineWidth;
    }
    m_pointSize = state.pointSize;
    m_polygonModeFront = state.getPolygonModeFront();
    m_polygonModeBack = state.getPolygonModeBack();

    const bool alphaToCoverage = state.getFlag(SPassState::SampleAlphaToCoverageEnable);
    if (alphaToCoverage != m_sampleAlphaToCoverageEnable) {
        setCapability(GL_SAMPLE_ALPHA_TO_COVERAGE, alphaToCoverage);
        m_sampleAlphaToCoverageEnable = alphaToCoverage;
    }
}

// Only fill offset exists in OpenGL ES 2; the line and point flags only
// decide whether the offset values are wanted.
void CCommonGLDriver::applyPolygonOffset(const SPassState& state) {
    const bool fill = state.getFlag(SPassState::PolygonOffsetFillEnable);
    const bool any =
        fill || state.getFlag(SPassState::PolygonOffsetLineEnable) || state.getFlag(SPassState::PolygonOffsetPointEnable);
    if (!any) {
        if (m_polygonOffsetFillEnable) {
            gl().glDisable(GL_POLYGON_OFFSET_FILL);
            m_polygonOffsetFillEnable = m_polygonOffsetLineEnable = m_polygonOffsetPointEnable = false;
        }
        return;
    }
    // A pass that offsets lines or points only must not inherit the previous
    // pass's fill offset.
    if (fill != m_polygonOffsetFillEnable) {
        setCapability(GL_POLYGON_OFFSET_FILL, fill);
        m_polygonOffsetFillEnable = fill;
    }
    if (state.polygonOffsetFactor != m_polygonOffsetFactor || state.polygonOffsetUnits != m_polygonOffsetUnits) {
        gl().glPolygonOffset(state.polygonOffsetFactor, state.polygonOffsetUnits);
        m_polygonOffsetFactor = state.polygonOffsetFactor;
        m_polygonOffsetUnits = state.polygonOffsetUnits;
    }
}

void CCommonGLDriver::setRenderState(const SPassState& state) {
    applyPassState(state);
}

void CCommonGLDriver::setRenderState(const detail::driver::SRenderState& state) {
    typedef detail::driver::SRenderState S;
    const bool scissor = (state.flags & S::ScissorBit) != 0;
    if (scissor != m_scissorEnable) {
        setCapability(GL_SCISSOR_TEST, scissor);
        m_scissorEnable = scissor;
    }
    const E_ORIENTATION tag = getOrientationTag();
    const IRenderTarget* target = getCurrentRenderTarget();
    if (state.scissor != m_scissor || tag != m_scissorOrientation || target != m_scissorTarget) {
        m_scissor = state.scissor;
        m_scissorOrientation = tag;
        m_scissorTarget = target;
        issueScissor();
    }

    const bool red = (state.flags & S::ColorMaskRedBit) != 0;
    const bool green = (state.flags & S::ColorMaskGreenBit) != 0;
    const bool blue = (state.flags & S::ColorMaskBlueBit) != 0;
    const bool alpha = (state.flags & S::ColorMaskAlphaBit) != 0;
    if (red != m_colorMask[0] || green != m_colorMask[1] || blue != m_colorMask[2] || alpha != m_colorMask[3]) {
        gl().glColorMask(red, green, blue, alpha);
        m_colorMask[0] = red;
        m_colorMask[1] = green;
        m_colorMask[2] = blue;
        m_colorMask[3] = alpha;
    }
    if (state.clearColor != m_clearColor) {
        colorGL(gl().glClearColor, state.clearColor);
        m_clearColor = state.clearColor;
    }
    if (state.clearDepth != m_clearDepth) {
        gl().glClearDepthf(state.clearDepth);
        m_clearDepth = state.clearDepth;
    }
    if (state.depthRangeNear != m_depthRangeNear || state.depthRangeFar != m_depthRangeFar) {
        gl().glDepthRangef(state.depthRangeNear, state.depthRangeFar);
        m_depthRangeNear = state.depthRangeNear;
        m_depthRangeFar = state.depthRangeFar;
    }
    const bool dither = (state.flags & S::DitherBit) != 0;
    if (dither != m_ditherEnable) {
        setCapability(GL_DITHER, dither);
        m_ditherEnable = dither;
    }
}

void CCommonGLDriver::restoreRenderState() {
    setCapability(GL_BLEND, m_blendEnable);
    if (queryFeature(EVDF_BLEND_EQUATION))
        gl().glBlendEquation(detail::lookUpGL(detail::BlendEquationMap, m_blendEquation));
    gl().glBlendFunc(detail::lookUpGL(detail::BlendFactorMap, m_blendSource),
                     detail::lookUpGL(detail::BlendFactorMap, m_blendDestination));
    gl().glColorMask(m_colorMask[0], m_colorMask[1], m_colorMask[2], m_colorMask[3]);
    colorGL(gl().glClearColor, m_clearColor);
    setCapability(GL_CULL_FACE, m_cullFaceEnable);
    gl().glCullFace(detail::lookUpGL(detail::FaceCullingMap, m_cullFace));
    issueFrontFace(m_frontFace);
    setCapability(GL_DEPTH_TEST, m_depthTestEnable);
    gl().glDepthFunc(detail::lookUpGL(detail::CompareFuncMap, m_depthFunc));
    gl().glDepthMask(m_depthMask);
    gl().glClearDepthf(m_clearDepth);
    gl().glDepthRangef(m_depthRangeNear, m_depthRangeFar);
    setCapability(GL_DITHER, m_ditherEnable);
    gl().glLineWidth(m_lineWidth);
    setCapability(GL_POLYGON_OFFSET_FILL, m_polygonOffsetFillEnable);
    gl().glPolygonOffset(m_polygonOffsetFactor, m_polygonOffsetUnits);
    setCapability(GL_SAMPLE_ALPHA_TO_COVERAGE, m_sampleAlphaToCoverageEnable);
    setCapability(GL_SAMPLE_COVERAGE, m_sampleCoverageEnable);
    gl().glSampleCoverage(m_sampleCoverageValue, m_sampleCoverageInvert);
    setCapability(GL_SCISSOR_TEST, m_scissorEnable);
    issueScissor();
    m_bufferBindings.reissue();
}

void CCommonGLDriver::commitMaterialRenderer() {
    if (!m_currentMaterial || !m_currentMaterial->getMaterialRenderer())
        return;
    const CMaterialRenderer& renderer = *m_currentMaterial->getMaterialRenderer();
    if (m_currentTechnique >= renderer.getTechniqueCount())
        return;
    const CMaterialRenderer::STechnique& technique = renderer.getTechnique(m_currentTechnique);
    if (technique.passCount == 0)
        return;
    SRenderPass& pass = technique.passes[0];
    applyPassState(pass.state);
    pass.renderStateChanged = 0;
}

} // namespace video
} // namespace quarn
