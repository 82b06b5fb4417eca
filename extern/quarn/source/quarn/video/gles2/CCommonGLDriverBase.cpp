/*
 * Gives the driver's capability fields and format table their starting values, answers grouped
 * state queries from the shadow cache, and turns OpenGL's version and extension texts into a
 * number and a set of bits. Until those texts are parsed the version is 0 and no extension bit is
 * set. The getters with several results copy them from m_renderState into the caller's references.
 */
#include "CCommonGLDriverBase.h"

#include "quarn/core/Printer.h"
#include "quarn/core/SScopedProcessArray.h"
#include "quarn/video/shader/CLight.h"
#include "quarn/video/driver/material/SRenderState.h"

#include <cstdio>
#include <cstring>

namespace quarn {
namespace video {

// An anisotropy of 1.0 means no anisotropic filtering, and one colour attachment is what OpenGL ES
// 2 guarantees, so both are usable before initialisation.
CCommonGLDriverBase::CCommonGLDriverBase(const SDriverCreationParameters& parameters, IShaderManager* shaderManager)
    : IVideoDriver(parameters, shaderManager, 0, 0, 0, boost::intrusive_ptr<CLight>()),
      m_glVersion(0),
      m_maxAnisotropy(1.0f),
      m_maxColorAttachments(1),
      m_maxVertexAttributes(0),
      m_colorFormat(EPF_R8G8B8) {
    std::memset(m_formats, 0, sizeof(m_formats));
    // Zero is itself a valid pixel format, so the memset alone would make an unfilled record claim
    // a storage format. Both format fields therefore get EPF_UNKNOWN.
    for (u32 i = 0; i < FORMAT_COUNT; ++i)
        m_formats[i].textureFormat = m_formats[i].renderFormat = EPF_UNKNOWN;
}

CCommonGLDriverBase::~CCommonGLDriverBase() {}

const core::matrix4& CCommonGLDriverBase::getTransform(E_TRANSFORMATION_STATE state) const {
    // The unsigned cast turns a negative state into a huge number, so one comparison catches both
    // ends; a value out of range answers the view matrix.
    return m_transforms[(u32)state < ETS_COUNT ? state : ETS_VIEW];
}

const SGLFormatInfo& CCommonGLDriverBase::getFormatInfo(E_PIXEL_FORMAT format) const {
    // Static, because the caller gets a reference that must outlive this call. EPF_UNKNOWN equals
    // FORMAT_COUNT, so it fails the range test below and lands here too.
    static const SGLFormatInfo unknown = {EPF_UNKNOWN, EPF_UNKNOWN, 0, 0, 0, 0};
    return (u32)format < FORMAT_COUNT ? m_formats[format] : unknown;
}

void CCommonGLDriverBase::getBlendFunc(E_BLEND_FACTOR& source, E_BLEND_FACTOR& destination) const {
    const CGLRenderStateCache::SValues& v = m_renderState.get();
    source = v.blendSource;
    destination = v.blendDestination;
}

void CCommonGLDriverBase::getColorMask(bool& red, bool& green, bool& blue, bool& alpha) const {
    const CGLRenderStateCache::SValues& v = m_renderState.get();
    red = v.colorMask[0];
    green = v.colorMask[1];
    blue = v.colorMask[2];
    alpha = v.colorMask[3];
}

void CCommonGLDriverBase::getDepthRange(f32& nearValue, f32& farValue) const {
    const CGLRenderStateCache::SValues& v = m_renderState.get();
    nearValue = v.depthRangeNear;
    farValue = v.depthRangeFar;
}

void CCommonGLDriverBase::getPolygonOffset(f32& factor, f32& units) const {
    const CGLRenderStateCache::SValues& v = m_renderState.get();
    factor = v.polygonOffsetFactor;
    units = v.polygonOffsetUnits;
}

void CCommonGLDriverBase::getRenderState(detail::renderpass::SRenderState& state) const {
    m_renderState.read(state);
}

void CCommonGLDriverBase::getRenderState(detail::driver::SRenderState& state) const {
    m_renderState.read(state);
}

E_ORIENTATION CCommonGLDriverBase::getOrientationTag() const {
    // The count includes the screen's own target, hence the comparison with 1 and not 0.
    return getRenderTargetCount() > 1 ? EO_0 : m_orientation;
}

void CCommonGLDriverBase::recordGLVersion(const char* text) {
    u32 major = 0;
    u32 minor = 0;
    if (text) {
        // Skips the words before the number: "OpenGL ES 3.2" is read from the '3'. A text without
        // digits stops at its end.
        while (*text && (*text < '0' || *text > '9'))
            ++text;
        // One match is enough: "3" alone leaves minor at 0. No match, or the end-of-text result,
        // which is negative, resets both.
        if (std::sscanf(text, "%u.%u", &major, &minor) < 1)
            major = minor = 0;
    }
    // Version 3.2 becomes 302 and 1.0 becomes 100. A null or unreadable text gives 0, so it takes
    // the warning branch below along with 1.0.
    m_glVersion = major * 100 + minor;
    if (m_glVersion <= 100)
        os::Printer::log("    Warning: OpenGL|ES driver version is not 1.1 or better.", ELL_WARNING);
    else
        os::Printer::log("    OpenGL|ES driver version is 1.1 or better.", ELL_INFORMATION);
}

namespace {

// The index of a known extension name, or EGLX_COUNT.
u32 findExtension(const char* name) {
    // The typed null pointer selects the name table of E_GL_EXTENSION. Names must stand in enum
    // order, since the index found here becomes the bit that queryExtension tests. Whole names are
    // compared, so a name that merely begins like a known one does not match.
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
    // The list runs to well over a hundred lines: a developer's detail.
    os::Printer::log("Available OpenGL extensions:", ELL_DEBUG);
    const std::size_t length = std::strlen(text);
    // Sized for a text that is one single name plus its terminator, so the copy loop needs no
    // bounds check.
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
        // Two spaces in a row, or a space before the end, leave an empty name, which is skipped.
        if (used == 0)
            continue;
        name.get()[used] = '\0';
        used = 0;
        // Unknown names are logged but set no bit. Bits are only ever added here, so a second call
        // extends the set instead of replacing it.
        const u32 index = findExtension(name.get());
        if (index < EGLX_COUNT)
            m_extensions.set(index);
        // The log line is cut at its buffer, however long the name.
        char line[1024];
        std::snprintf(line, sizeof(line), "\t%s", name.get());
        os::Printer::log(line, ELL_DEBUG);
    }
}

} // namespace video
} // namespace quarn
