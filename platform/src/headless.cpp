/*
 * Sets up OpenGL ES 2 rendering without any window system, on Mesa's surfaceless EGL platform with
 * a pbuffer as the target. createHeadlessContext runs the whole chain of display, configuration,
 * context, surface and making it current, and destroyHeadlessContext undoes however much of it
 * succeeded. The window code borrows single steps, such as surfacelessDisplay and createPbuffer,
 * for its headless mode.
 */
#include "platform/headless.h"

#include <EGL/eglext.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <dlfcn.h>

#include "PlatformInternal.h"

namespace kvplatform {
namespace detail {

// Client extensions are asked for without a display; where EGL cannot answer that, the result is
// null and counts as missing support. The display returned is not initialised yet.
EGLDisplay surfacelessDisplay() {
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!clientExtensions || !std::strstr(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        logError("EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)");
        return EGL_NO_DISPLAY;
    }
    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY)
        logError("no surfaceless EGL display (error 0x%x)", eglGetError());
    return display;
}

} // namespace detail

// Finds the mapped graphics libraries by name and pins them, so that their code stays mapped after
// the last close. A library shows up once per mapping; opening it again only raises its reference
// count.
void keepGraphicsDriverLoaded() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // Only the path contains a slash, so the first one starts the file name; anonymous
        // mappings have none and are passed over.
        const size_t path = line.find('/');
        if (path == std::string::npos)
            continue;
        const std::string file = line.substr(path);
        if (file.find("_dri.so") == std::string::npos && file.find("libgallium") == std::string::npos &&
            file.find("libLLVM") == std::string::npos)
            continue;
        // Already loaded: this only marks the module as never to be unloaded.
        dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
}

EGLDisplay openSurfacelessDisplay() {
    EGLDisplay display = detail::surfacelessDisplay();
    if (display == EGL_NO_DISPLAY)
        return EGL_NO_DISPLAY;
    EGLint major = 0;
    EGLint minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
        detail::logError("cannot initialise the surfaceless EGL display (error 0x%x)", eglGetError());
        return EGL_NO_DISPLAY;
    }
    // Has to follow eglInitialize: before it the driver need not be mapped, and the scan would
    // miss it.
    keepGraphicsDriverLoaded();
    return display;
}

// Returns null when nothing fits. The depth size is a wish, the other conditions are required.
EGLConfig chooseHeadlessConfig(EGLDisplay display) {
    EGLint count = 0;
    if (!eglGetConfigs(display, nullptr, 0, &count) || count <= 0)
        return nullptr;
    std::vector<EGLConfig> configs(static_cast<size_t>(count));
    // The count is written again, so the loop covers only the entries that were filled.
    if (!eglGetConfigs(display, configs.data(), count, &count))
        return nullptr;
    // A depth buffer when one is offered, so that depth tests work on the
    // screen; else the first colour match.
    EGLConfig withoutDepth = nullptr;
    for (EGLint i = 0; i < count; ++i) {
        // The zeros matter: a failed query leaves 0, which the surface, renderable and colour
        // tests reject.
        EGLint surfaceType = 0, renderable = 0, red = 0, green = 0, blue = 0, alpha = 0, samples = 0, depth = 0;
        eglGetConfigAttrib(display, configs[i], EGL_SURFACE_TYPE, &surfaceType);
        eglGetConfigAttrib(display, configs[i], EGL_RENDERABLE_TYPE, &renderable);
        eglGetConfigAttrib(display, configs[i], EGL_RED_SIZE, &red);
        eglGetConfigAttrib(display, configs[i], EGL_GREEN_SIZE, &green);
        eglGetConfigAttrib(display, configs[i], EGL_BLUE_SIZE, &blue);
        eglGetConfigAttrib(display, configs[i], EGL_ALPHA_SIZE, &alpha);
        eglGetConfigAttrib(display, configs[i], EGL_SAMPLES, &samples);
        eglGetConfigAttrib(display, configs[i], EGL_DEPTH_SIZE, &depth);
        if (!(surfaceType & EGL_PBUFFER_BIT) || !(renderable & EGL_OPENGL_ES2_BIT) || red != 8 || green != 8 ||
            blue != 8 || alpha != 8 || samples != 0)
            continue;
        // With fitting configurations of depth 0, 24 and 16, in that order, the second is
        // returned. A depth below 16 counts as none, and then the first fit wins.
        if (depth >= 16)
            return configs[i];
        if (!withoutDepth)
            withoutDepth = configs[i];
    }
    return withoutDepth;
}

// The caller owns the surface and has to destroy it before the display goes.
EGLSurface createPbuffer(EGLDisplay display, EGLConfig config, int width, int height) {
    const EGLint attributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, attributes);
    if (surface == EGL_NO_SURFACE)
        detail::logError("cannot create a %d x %d pbuffer (error 0x%x)", width, height, eglGetError());
    return surface;
}

// On failure everything made so far is released and out is blank again. The old content of out is
// overwritten, not destroyed, so a live context must be destroyed by the caller beforehand.
bool createHeadlessContext(int width, int height, SHeadlessContext& out) {
    out = SHeadlessContext();
    out.display = openSurfacelessDisplay();
    if (out.display == EGL_NO_DISPLAY)
        return false;
    out.config = chooseHeadlessConfig(out.display);
    if (!out.config) {
        detail::logError("no EGL configuration with 8-bit RGBA, ES 2 and no multisampling");
        destroyHeadlessContext(out);
        return false;
    }
    // The bound API is a per-thread setting that eglCreateContext reads, so it must be set first.
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    out.context = eglCreateContext(out.display, out.config, EGL_NO_CONTEXT, contextAttributes);
    if (out.context == EGL_NO_CONTEXT) {
        detail::logError("cannot create an OpenGL ES 2 context (error 0x%x)", eglGetError());
        destroyHeadlessContext(out);
        return false;
    }
    out.surface = createPbuffer(out.display, out.config, width, height);
    if (out.surface == EGL_NO_SURFACE) {
        destroyHeadlessContext(out);
        return false;
    }
    // The context becomes current on the calling thread only; GL calls have to come from there.
    if (!eglMakeCurrent(out.display, out.surface, out.surface, out.context)) {
        detail::logError("cannot make the headless context current (error 0x%x)", eglGetError());
        destroyHeadlessContext(out);
        return false;
    }
    return true;
}

// Accepts a half-built context and does nothing for a blank one, so a second call is harmless.
void destroyHeadlessContext(SHeadlessContext& context) {
    if (context.display != EGL_NO_DISPLAY) {
        // Released first, because EGL puts off destroying a surface or context that is still
        // current.
        eglMakeCurrent(context.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context.surface != EGL_NO_SURFACE)
            eglDestroySurface(context.display, context.surface);
        if (context.context != EGL_NO_CONTEXT)
            eglDestroyContext(context.display, context.context);
        // Ends the whole display, including anything else created on it.
        eglTerminate(context.display);
        eglReleaseThread();
    }
    context = SHeadlessContext();
}

} // namespace kvplatform
