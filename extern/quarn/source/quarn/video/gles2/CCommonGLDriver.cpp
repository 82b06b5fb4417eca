#include "CCommonGLDriver.h"

#include "GLEnumMaps.h"

namespace quarn {
namespace video {

using detail::gl;

namespace {

// Channels go to OpenGL as multiples of 1/255.
const f32 ChannelScale = 0.003921569f;

void clearColorGL(SColor color) {
    gl().glClearColor(color.getRed() * ChannelScale, color.getGreen() * ChannelScale, color.getBlue() * ChannelScale,
                      color.getAlpha() * ChannelScale);
}

} // namespace

CCommonGLDriver::CCommonGLDriver(const SDriverCreationParameters& parameters, IShaderManager* shaderManager)
    : CCommonGLDriverBase(parameters, shaderManager) {}

CCommonGLDriver::~CCommonGLDriver() {}

void CCommonGLDriver::setCapability(GLenum capability, bool enable) {
    if (enable)
        gl().glEnable(capability);
    else
        gl().glDisable(capability);
}

void CCommonGLDriver::issueFrontFace(E_FACE_WINDING winding) const {
    const u32 flipped = m_flipY ? 1u - (u32)winding : (u32)winding;
    gl().glFrontFace(detail::lookUpGL(detail::FaceWindingMap, flipped));
}

void CCommonGLDriver::setBlendEnable(bool enable) {
    if (m_blendEnable == enable)
        return;
    flush();
    setCapability(GL_BLEND, enable);
    m_blendEnable = enable;
}

void CCommonGLDriver::setBlendColor(SColor color) {
    if (m_blendColor == color)
        return;
    flush();
    gl().glBlendColor(color.getRed() * ChannelScale, color.getGreen() * ChannelScale, color.getBlue() * ChannelScale,
                      color.getAlpha() * ChannelScale);
    m_blendColor = color;
}

void CCommonGLDriver::setBlendEquation(E_BLEND_EQUATION equation) {
    if (m_blendEquation == equation)
        return;
    flush();
    gl().glBlendEquation(detail::lookUpGL(detail::BlendEquationMap, equation));
    m_blendEquation = equation;
}

void CCommonGLDriver::setBlendFunc(E_BLEND_FACTOR source, E_BLEND_FACTOR destination) {
    if (m_blendSource == source && m_blendDestination == destination)
        return;
    flush();
    gl().glBlendFunc(detail::lookUpGL(detail::BlendFactorMap, source),
                     detail::lookUpGL(detail::BlendFactorMap, destination));
    m_blendSource = source;
    m_blendDestination = destination;
}

void CCommonGLDriver::setColorMask(bool red, bool green, bool blue, bool alpha) {
    if (m_colorMask[0] == red && m_colorMask[1] == green && m_colorMask[2] == blue && m_colorMask[3] == alpha)
        return;
    flush();
    gl().glColorMask(red, green, blue, alpha);
    m_colorMask[0] = red;
    m_colorMask[1] = green;
    m_colorMask[2] = blue;
    m_colorMask[3] = alpha;
}

void CCommonGLDriver::setClearColor(SColor color) {
    if (m_clearColor == color)
        return;
    flush();
    clearColorGL(color);
    m_clearColor = color;
}

void CCommonGLDriver::setCullFaceEnable(bool enable) {
    if (m_cullFaceEnable == enable)
        return;
    flush();
    setCapability(GL_CULL_FACE, enable);
    m_cullFaceEnable = enable;
}

void CCommonGLDriver::setCullFace(E_FACE_SIDE side) {
    if (m_cullFace == side)
        return;
    flush();
    gl().glCullFace(detail::lookUpGL(detail::FaceCullingMap, side));
    m_cullFace = side;
}

void CCommonGLDriver::setFrontFace(E_FACE_WINDING winding) {
    if (m_frontFace == winding)
        return;
    flush();
    issueFrontFace(winding);
    m_frontFace = winding;
}

void CCommonGLDriver::setDepthTestEnable(bool enable) {
    if (m_depthTestEnable == enable)
        return;
    flush();
    setCapability(GL_DEPTH_TEST, enable);
    m_depthTestEnable = enable;
}

void CCommonGLDriver::setDepthFunc(E_COMPARE_FUNC func) {
    if (m_depthFunc == func)
        return;
    flush();
    gl().glDepthFunc(detail::lookUpGL(detail::CompareFuncMap, func));
    m_depthFunc = func;
}

void CCommonGLDriver::setDepthMask(bool enable) {
    if (m_depthMask == enable)
        return;
    flush();
    gl().glDepthMask(enable);
    m_depthMask = enable;
}

void CCommonGLDriver::setClearDepth(f32 depth) {
    if (m_clearDepth == depth)
        return;
    flush();
    gl().glClearDepthf(depth);
    m_clearDepth = depth;
}

void CCommonGLDriver::setDepthRange(f32 nearValue, f32 farValue) {
    if (m_depthRangeNear == nearValue && m_depthRangeFar == farValue)
        return;
    flush();
    gl().glDepthRangef(nearValue, farValue);
    m_depthRangeNear = nearValue;
    m_depthRangeFar = farValue;
}

void CCommonGLDriver::setDitherEnable(bool enable) {
    if (m_ditherEnable == enable)
        return;
    flush();
    setCapability(GL_DITHER, enable);
    m_ditherEnable = enable;
}

void CCommonGLDriver::setLineWidth(f32 width) {
    if (m_lineWidth == width)
        return;
    flush();
    gl().glLineWidth(width);
    m_lineWidth = width;
}

void CCommonGLDriver::setPointSize(f32 size) {
    if (m_pointSize == size)
        return;
    flush();
    m_pointSize = size;
}

void CCommonGLDriver::setPolygonModeFront(E_POLYGON_MODE mode) {
    if (m_polygonModeFront == mode)
        return;
    flush();
    m_polygonModeFront = mode;
}

void CCommonGLDriver::setPolygonModeBack(E_POLYGON_MODE mode) {
    if (m_polygonModeBack == mode)
        return;
    flush();
    m_polygonModeBack = mode;
}

void CCommonGLDriver::setPolygonOffsetFillEnable(bool enable) {
    if (m_polygonOffsetFillEnable == enable)
        return;
    flush();
    setCapability(GL_POLYGON_OFFSET_FILL, enable);
    m_polygonOffsetFillEnable = enable;
}

void CCommonGLDriver::setPolygonOffset(f32 factor, f32 units) {
    if (m_polygonOffsetFactor == factor && m_polygonOffsetUnits == units)
        return;
    flush();
    gl().glPolygonOffset(factor, units);
    m_polygonOffsetFactor = factor;
    m_polygonOffsetUnits = units;
}

void CCommonGLDriver::setSampleAlphaToCoverageEnable(bool enable) {
    if (m_sampleAlphaToCoverageEnable == enable)
        return;
    flush();
    setCapability(GL_SAMPLE_ALPHA_TO_COVERAGE, enable);
    m_sampleAlphaToCoverageEnable = enable;
}

void CCommonGLDriver::setSampleCoverageEnable(bool enable) {
    if (m_sampleCoverageEnable == enable)
        return;
    flush();
    setCapability(GL_SAMPLE_COVERAGE, enable);
    m_sampleCoverageEnable = enable;
}

void CCommonGLDriver::setSampleCoverageInvert(bool invert) {
    if (m_sampleCoverageInvert == invert)
        return;
    flush();
    gl().glSampleCoverage(m_sampleCoverageValue, invert);
    m_sampleCoverageInvert = invert;
}

void CCommonGLDriver::setSampleCoverageValue(f32 value) {
    if (m_sampleCoverageValue == value)
        return;
    flush();
    gl().glSampleCoverage(value, m_sampleCoverageInvert);
    m_sampleCoverageValue = value;
}

void CCommonGLDriver::setScissorEnable(bool enable) {
    if (m_scissorEnable == enable)
        return;
    flush();
    setCapability(GL_SCISSOR_TEST, enable);
    m_scissorEnable = enable;
}

void CCommonGLDriver::setStencilMask(u8 mask) {
    if (m_stencilMask == mask)
        return;
    flush();
    gl().glStencilMask(mask);
    m_stencilMask = mask;
}

void CCommonGLDriver::setClearStencil(u8 stencil) {
    if (m_clearStencil == stencil)
        return;
    flush();
    gl().glClearStencil(stencil);
    m_clearStencil = stencil;
}

} // namespace video
} // namespace quarn
