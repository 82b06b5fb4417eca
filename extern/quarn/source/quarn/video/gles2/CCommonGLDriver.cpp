/*
 * Passes render-state changes on to m_renderState, the shadow cache inherited from the base class,
 * and adds no logic of its own. The constructor hooks the driver's batch flush into that cache,
 * which is why no setter here calls flush itself. The base class getters read the same cache, so a
 * value set here is read back without asking OpenGL.
 */
#include "CCommonGLDriver.h"

#include "GLEnumMaps.h"

namespace quarn {
namespace video {

namespace {

// Any state change draws the pending batch first, under the state it was
// recorded with.
void flushDriver(void* driver) {
    // The cast undoes the conversion to void* made in the constructor. Both sides must name
    // CCommonGLDriver, because a void pointer carries no type and a cast from it cannot adjust for
    // a different base class.
    static_cast<CCommonGLDriver*>(driver)->flush();
}

} // namespace

CCommonGLDriver::CCommonGLDriver(const SDriverCreationParameters& parameters, IShaderManager* shaderManager)
    : CCommonGLDriverBase(parameters, shaderManager) {
    // The cache is a base class member, so it already exists here and cannot outlive the driver it
    // points back to.
    m_renderState.setBeforeChange(flushDriver, this);
}

CCommonGLDriver::~CCommonGLDriver() {}

void CCommonGLDriver::setBlendEnable(bool enable) { m_renderState.setBlendEnable(enable); }

void CCommonGLDriver::setBlendColor(SColor color) { m_renderState.setBlendColor(color); }

void CCommonGLDriver::setBlendEquation(E_BLEND_EQUATION equation) { m_renderState.setBlendEquation(equation); }

// Both factors go in one call, so moving from one pair to another never passes through a mixed
// pair.
void CCommonGLDriver::setBlendFunc(E_BLEND_FACTOR source, E_BLEND_FACTOR destination) {
    m_renderState.setBlendFunc(source, destination);
}

void CCommonGLDriver::setColorMask(bool red, bool green, bool blue, bool alpha) {
    m_renderState.setColorMask(red, green, blue, alpha);
}

void CCommonGLDriver::setClearColor(SColor color) { m_renderState.setClearColor(color); }

void CCommonGLDriver::setCullFaceEnable(bool enable) { m_renderState.setCullFaceEnable(enable); }

void CCommonGLDriver::setCullFace(E_FACE_SIDE side) { m_renderState.setCullFace(side); }

void CCommonGLDriver::setFrontFace(E_FACE_WINDING winding) { m_renderState.setFrontFace(winding); }

void CCommonGLDriver::setDepthTestEnable(bool enable) { m_renderState.setDepthTestEnable(enable); }

void CCommonGLDriver::setDepthFunc(E_COMPARE_FUNC func) { m_renderState.setDepthFunc(func); }

void CCommonGLDriver::setDepthMask(bool enable) { m_renderState.setDepthMask(enable); }

void CCommonGLDriver::setClearDepth(f32 depth) { m_renderState.setClearDepth(depth); }

// OpenGL clamps both values to 0..1; near may be larger than far, which reverses the depth
// mapping.
void CCommonGLDriver::setDepthRange(f32 nearValue, f32 farValue) { m_renderState.setDepthRange(nearValue, farValue); }

void CCommonGLDriver::setDitherEnable(bool enable) { m_renderState.setDitherEnable(enable); }

void CCommonGLDriver::setLineWidth(f32 width) { m_renderState.setLineWidth(width); }

void CCommonGLDriver::setPointSize(f32 size) { m_renderState.setPointSize(size); }

void CCommonGLDriver::setPolygonModeFront(E_POLYGON_MODE mode) { m_renderState.setPolygonModeFront(mode); }

void CCommonGLDriver::setPolygonModeBack(E_POLYGON_MODE mode) { m_renderState.setPolygonModeBack(mode); }

void CCommonGLDriver::setPolygonOffsetFillEnable(bool enable) { m_renderState.setPolygonOffsetFillEnable(enable); }

void CCommonGLDriver::setPolygonOffset(f32 factor, f32 units) { m_renderState.setPolygonOffset(factor, units); }

void CCommonGLDriver::setSampleAlphaToCoverageEnable(bool enable) {
    m_renderState.setSampleAlphaToCoverageEnable(enable);
}

void CCommonGLDriver::setSampleCoverageEnable(bool enable) { m_renderState.setSampleCoverageEnable(enable); }

void CCommonGLDriver::setSampleCoverageInvert(bool invert) { m_renderState.setSampleCoverageInvert(invert); }

// OpenGL takes this value and the invert flag together in glSampleCoverage, while the driver sets
// them separately; the cache holds both halves.
void CCommonGLDriver::setSampleCoverageValue(f32 value) { m_renderState.setSampleCoverageValue(value); }

void CCommonGLDriver::setScissorEnable(bool enable) { m_renderState.setScissorEnable(enable); }

// Unlike the stencil setters left empty in the class, this one reaches the cache. In OpenGL the
// write mask also limits stencil clears, not just stencil tests.
void CCommonGLDriver::setStencilMask(u8 mask) { m_renderState.setStencilMask(mask); }

void CCommonGLDriver::setClearStencil(u8 stencil) { m_renderState.setClearStencil(stencil); }

} // namespace video
} // namespace quarn
