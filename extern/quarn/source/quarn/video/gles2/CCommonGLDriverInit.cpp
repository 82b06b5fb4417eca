/*
 * Brings the driver up on a current OpenGL context and records what that context can do. The order
 * matters: function pointers come before any OpenGL call, and the extension list and texture unit
 * count come before the feature flags derived from them. The screen framebuffer is then pushed as
 * the first render target, which other code relies on when it takes a stack of one for the screen.
 * Only after driverInit succeeds are the cached bindings and states sent to OpenGL and the first
 * clear made.
 */
#include "CCommonGLDriver.h"

#include "CGLFramebuffer.h"

#include "quarn/core/Printer.h"

#include <cstring>

namespace quarn {
namespace video {

using detail::gl;

namespace {

// glGetString may return null, for example without a current context, so logDriverInformation
// tests the results before using them.
const char* glString(GLenum name) {
    return reinterpret_cast<const char*>(gl().glGetString(name));
}

} // namespace

bool CCommonGLDriver::initDriver() {
    return genericDriverInit(m_parameters.windowSize);
}

// Start-up on the context the platform layer made current: version check,
// extensions, limits and features, the pixel-format table, the screen
// framebuffer at the bottom of the render-target stack, the programmable
// layer, then the whole shadow state pushed into OpenGL so that cache and
// context agree from the first frame.
bool CCommonGLDriver::genericDriverInit(const core::dimension2di& screenSize) {
    detail::loadGLFunctions();
    recordGLVersion(glString(GL_VERSION));
    if (!checkGLVersion(m_glVersion))
        return false;
    initExtensions(glString(GL_EXTENSIONS));
    if (queryExtension(EGLX_EXT_texture_filter_anisotropic))
        gl().glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &m_maxAnisotropy);
    // Starts at 0 so that a query that writes nothing counts as no units. The result is clamped to
    // 0..MAX_TEXTURE_UNITS.
    GLint units = 0;
    gl().glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    m_textureUnitCount = units < 0 ? 0 : units > (GLint)MAX_TEXTURE_UNITS ? MAX_TEXTURE_UNITS : (u32)units;
    setFeatures();
    m_maxColorAttachments = 1;
    initPixelFormatTable();
    logDriverInformation();

    const u16 lights = (u16)getShaderLightCount();
    init(lights, lights, 0);

    boost::intrusive_ptr<CGLFramebuffer> screen(new CGLFramebuffer(this, screenSize));
    if (queryFeature(EVDF_FRAMEBUFFER_OBJECT)) {
        // The platform's screen framebuffer need not have the name 0, so the one bound now is
        // recorded, before anything else can be bound.
        GLint name = 0;
        gl().glGetIntegerv(GL_FRAMEBUFFER_BINDING, &name);
        screen->setGLName((u32)name);
    }
    pushRenderTarget(screen);
    gl().glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!driverInit())
        return false;

    // Bindings and states are sent before the clear, because glClear obeys the scissor and write
    // masks.
    m_bufferBindings.reissue();
    restoreShadowState();
    clearBuffers(1);
    initImplementationDependentData();
    return true;
}

// Sets the fixed features, then those that depend on the unit count and on extensions. Where
// several extensions are listed, one of them is enough.
void CCommonGLDriver::setFeatures() {
    static const E_VIDEO_DRIVER_FEATURE always[] = {
        EVDF_FEATURE_0,  EVDF_MIP_MAP_GENERATION, EVDF_TEXTURE_NSQUARE, EVDF_TEXTURE_CUBE_MAP, EVDF_FRAMEBUFFER_OBJECT,
        EVDF_FEATURE_12, EVDF_BLEND_EQUATION,     EVDF_FEATURE_19,      EVDF_FEATURE_21,       EVDF_FORCE_COMMIT_TEXTURE};
    for (u32 i = 0; i < sizeof(always) / sizeof(always[0]); ++i)
        setFeature(always[i], true);
    setFeature(EVDF_MULTITEXTURE, m_textureUnitCount > 1);
    setFeature(EVDF_TEXTURE_NPOT, queryExtension(EGLX_ARB_texture_non_power_of_two) ||
                                      queryExtension(EGLX_OES_texture_npot) ||
                                      queryExtension(EGLX_APPLE_texture_2D_limited_npot));
    setFeature(EVDF_TEXTURE_3D, queryExtension(EGLX_EXT_texture3D) || queryExtension(EGLX_OES_texture_3D));
    setFeature(EVDF_TEXTURE_RECTANGLE,
               queryExtension(EGLX_ARB_texture_rectangle) || queryExtension(EGLX_NV_texture_rectangle));
    setFeature(EVDF_TEXTURE_ANISOTROPY, queryExtension(EGLX_EXT_texture_filter_anisotropic));
}

void CCommonGLDriver::logDriverInformation() {
    os::Printer::log("Driver informations:", ELL_INFORMATION);
    const char* version = glString(GL_VERSION);
    m_versionText.clear();
    // A text such as "OpenGL ES 2.0" is kept as it is, while "2.0 X" becomes "OpenGL 2.0 X". A
    // null version leaves just the prefix.
    if (!version || !std::strstr(version, "OpenGL "))
        m_versionText = "OpenGL ";
    if (version)
        m_versionText += version;
    m_name = m_versionText;
    os::Printer::log("    Driver ", m_versionText.c_str(), ELL_INFORMATION);
    const char* renderer = glString(GL_RENDERER);
    const char* vendor = glString(GL_VENDOR);
    // The vendor is stored only when both strings are available.
    if (renderer && vendor) {
        os::Printer::log("    Renderer ", renderer, ELL_INFORMATION);
        os::Printer::log("    Vendor ", vendor, ELL_INFORMATION);
        m_vendor = vendor;
    }
}

} // namespace video
} // namespace quarn
