#include "CCommonGLDriverBase.h"

#include "quarn/core/Printer.h"
#include "quarn/core/SScopedProcessArray.h"
#include "quarn/video/shader/CLight.h"
#include "quarn/video/driver/material/SRenderState.h"

#include <cstdio>
#include <cstring>

namespace quarn {
namespace video {

CCommonGLDriverBase::CCommonGLDriverBase(const SDriverCreationParameters& parameters, IShaderManager* shaderManager)
    : IVideoDriver(parameters, shaderManager, 0, 0, 0, boost::intrusive_ptr<CLight>()),
      m_blendEnable(false),
      m_cullFaceEnable(false),
      m_depthTestEnable(true),
      m_depthMask(true),
      m_ditherEnable(false),
      m_polygonOffsetFillEnable(false),
      m_polygonOffsetLineEnable(false),
      m_polygonOffsetPointEnable(false),
      m_sampleAlphaToCoverageEnable(false),
      m_sampleCoverageEnable(false),
      m_sampleCoverageInvert(false),
      m_scissorEnable(false),
      m_stencilTestEnable(false),
      m_cullFace(EFS_BACK),
      m_frontFace(EFW_CCW),
      m_depthFunc(ECF_LEQUAL),
      m_polygonModeFront(EPM_FILL),
      m_polygonModeBack(EPM_FILL),
      m_colorMask{true, true, true, true},
      m_stencilFunc(ECF_ALWAYS),
      m_stencilFuncRef(0),
      m_stencilFuncMask(255),
      m_stencilOpFail(ESO_KEEP),
      m_stencilOpZFail(ESO_KEEP),
      m_stencilOpZPass(ESO_KEEP),
      m_stencilMask(255),
      m_clearStencil(0),
      m_blendEquation(EBE_ADD),
      m_blendSource(EBF_ONE),
      m_blendDestination(EBF_ZERO),
      m_blendColor(0, 0, 0, 0),
      m_clearColor(0, 0, 0, 255),
      m_clearDepth(1.0f),
      m_depthRangeNear(0.0f),
      m_depthRangeFar(1.0f),
      m_lineWidth(1.0f),
      m_pointSize(1.0f),
      m_polygonOffsetFactor(0.0f),
      m_polygonOffsetUnits(1.0f),
      m_sampleCoverageValue(1.0f),
      m_scissor(0, 0, 0, 0),
      m_scissorOrientation(EO_0),
      m_scissorTarget(0),
      m_viewport(0, 0, 0, 0),
      m_viewportOrientation(EO_0),
      m_viewportTarget(0),
      m_glVersion(0),
      m_maxAnisotropy(1.0f),
      m_maxColorAttachments(1),
      m_maxVertexAttributes(0),
      m_flipY(false),
      m_colorFormat(EPF_R8G8B8) {
    std::memset(m_formats, 0, sizeof(m_formats));
    for (u32 i = 0; i < FORMAT_COUNT; ++i)
        m_formats[i].textureFormat = m_formats[i].renderFormat = EPF_UNKNOWN;
}

CCommonGLDriverBase::~CCommonGLDriverBase() {}

const core::matrix4& CCommonGLDriverBase::getTransform(E_TRANSFORMATION_STATE state) const {
    return m_transforms[(u32)state < ETS_COUNT ? state : ETS_VIEW];
}

const SGLFormatInfo& CCommonGLDriverBase::getFormatInfo(E_PIXEL_FORMAT format) const {
    static const SGLFormatInfo unknown = {EPF_UNKNOWN, EPF_UNKNOWN, 0, 0, 0, 0};
    return (u32)format < FORMAT_COUNT ? m_formats[format] : unknown;
}

void CCommonGLDriverBase::getBlendFunc(E_BLEND_FACTOR& source, E_BLEND_FACTOR& destination) const {
    source = m_blendSource;
    destination = m_blendDestination;
}

void CCommonGLDriverBase::getColorMask(bool& red, bool& green, bool& blue, bool& alpha) const {
    red = m_colorMask[0];
    green = m_colorMask[1];
    blue = m_colorMask[2];
    alpha = m_colorMask[3];
}

void CCommonGLDriverBase::getDepthRange(f32& nearValue, f32& farValue) const {
    nearValue = m_depthRangeNear;
    farValue = m_depthRangeFar;
}

void CCommonGLDriverBase::getPolygonOffset(f32& factor, f32& units) const {
    factor = m_polygonOffsetFactor;
    units = m_polygonOffsetUnits;
}

void CCommonGLDriverBase::getRenderState(detail::renderpass::SRenderState& state) const {
    typedef detail::renderpass::SRenderState S;
    state.set(S::BlendFactorSrc, m_blendSource);
    state.set(S::BlendFactorDest, m_blendDestination);
    state.set(S::StencilFuncRef, m_stencilFuncRef);
    state.set(S::StencilFuncMask, m_stencilFuncMask);
    state.set(S::BlendEquation, m_blendEquation);
    state.set(S::DepthFunc, m_depthFunc);
    state.set(S::CullFace, m_cullFace);
    state.set(S::StencilFunc, m_stencilFunc);
    state.set(S::StencilOpFail, m_stencilOpFail);
    state.set(S::StencilOpZFail, m_stencilOpZFail);
    state.set(S::StencilOpZPass, m_stencilOpZPass);
    state.set(S::PolygonModeFront, m_polygonModeFront);
    state.set(S::PolygonModeBack, m_polygonModeBack);
    state.setFlag(S::BlendEnable, m_blendEnable);
    state.setFlag(S::CullFaceEnable, m_cullFaceEnable);
    state.set(S::FrontFace, m_frontFace);
    state.setFlag(S::DepthTestEnable, m_depthTestEnable);
    state.setFlag(S::DepthMask, m_depthMask);
    state.setFlag(S::PolygonOffsetFillEnable, m_polygonOffsetFillEnable);
    state.setFlag(S::PolygonOffsetLineEnable, m_polygonOffsetLineEnable);
    state.setFlag(S::PolygonOffsetPointEnable, m_polygonOffsetPointEnable);
    state.setFlag(S::SampleAlphaToCoverageEnable, m_sampleAlphaToCoverageEnable);
    state.setFlag(S::SampleCoverageEnable, m_sampleCoverageEnable);
    state.setFlag(S::SampleCoverageInvert, m_sampleCoverageInvert);
    state.setFlag(S::StencilTestEnable, m_stencilTestEnable);
    state.blendColor = m_blendColor;
    state.lineWidth = m_lineWidth;
    state.pointSize = m_pointSize;
    state.polygonOffsetFactor = m_polygonOffsetFactor;
    state.polygonOffsetUnits = m_polygonOffsetUnits;
    state.sampleCoverageValue = m_sampleCoverageValue;
}

void CCommonGLDriverBase::getRenderState(detail::driver::SRenderState& state) const {
    typedef detail::driver::SRenderState S;
    u32 flags = state.flags & ~S::DriverBits;
    flags |= (u32)m_stencilMask << S::StencilMaskShift;
    flags |= (u32)m_clearStencil << S::ClearStencilShift;
    flags |= m_colorMask[0] ? S::ColorMaskRedBit : 0;
    flags |= m_colorMask[1] ? S::ColorMaskGreenBit : 0;
    flags |= m_colorMask[2] ? S::ColorMaskBlueBit : 0;
    flags |= m_colorMask[3] ? S::ColorMaskAlphaBit : 0;
    flags |= m_ditherEnable ? S::DitherBit : 0;
    flags |= m_scissorEnable ? S::ScissorBit : 0;
    state.flags = flags;
    state.clearColor = m_clearColor;
    state.clearDepth = m_clearDepth;
    state.depthRangeNear = m_depthRangeNear;
    state.depthRangeFar = m_depthRangeFar;
    state.scissor = m_scissor;
}

E_ORIENTATION CCommonGLDriverBase::getOrientationTag() const {
    return getRenderTargetCount() > 1 ? EO_0 : m_orientation;
}

void CCommonGLDriverBase::recordGLVersion(const char* text) {
    u32 major = 0;
    u32 minor = 0;
    if (text) {
        while (*text && (*text < '0' || *text > '9'))
            ++text;
        if (std::sscanf(text, "%u.%u", &major, &minor) < 1)
            major = minor = 0;
    }
    m_glVersion = major * 100 + minor;
    if (m_glVersion <= 100)
        os::Printer::log("    Warning: OpenGL|ES driver version is not 1.1 or better.", ELL_WARNING);
    else
        os::Printer::log("    OpenGL|ES driver version is 1.1 or better.", ELL_INFORMATION);
}

namespace {

// The index of a known extension name, or EGLX_COUNT.
u32 findExtension(const char* name) {
    const char* const* names = getStringsInternal((const E_GL_EXTENSION*)0);
    for (u32 i = 0; i < EGLX_COUNT; ++i)
        if (std::strcmp(names[i], name) == 0)
            return i;
    return EGLX_COUNT;
}

} // namespace

void CCommonGLDriverBase::initExtensions(const char* text) {
    if (!text)
        return;
    os::Printer::log("Available OpenGL extensions:", ELL_INFORMATION);
    const std::size_t length = std::strlen(text);
    core::SScopedProcessArray<char> name(length + 1);
    if (!name.get())
        return;
    // A name ends at a space or at the end of the text: Mesa's list, like
    // most, ends with a space, but a list without one keeps its last name.
    std::size_t used = 0;
    for (std::size_t i = 0; i <= length; ++i) {
        const char c = text[i];
        if (c != ' ' && c != '\0') {
            name.get()[used++] = c;
            continue;
        }
        if (used == 0)
            continue;
        name.get()[used] = '\0';
        used = 0;
        const u32 index = findExtension(name.get());
        if (index < EGLX_COUNT)
            m_extensions.set(index);
        // The log line is cut at its buffer, however long the name.
        char line[1024];
        std::snprintf(line, sizeof(line), "\t%s", name.get());
        os::Printer::log(line, ELL_INFORMATION);
    }
}

} // namespace video
} // namespace quarn
