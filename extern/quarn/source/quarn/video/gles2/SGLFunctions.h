#pragma once

#include "quarn/core/quarnTypes.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

namespace quarn {
namespace video {
namespace detail {

// Every OpenGL ES 2 entry point the engine calls goes through one table of
// function pointers, so that a test or a benchmark can put a twin in front of
// the real driver (CGLCallRecorder counts calls and forwards them). The core
// entry points start out as libGLESv2's own exports, which keeps code that
// runs before any driver (shader tools, tests) working; loadGLFunctions then
// takes every entry point from eglGetProcAddress, the only source of the
// extension entry points (Debian's libGLESv2 exports none of them).
//
// Lists: X(name) for a core entry point, XE(name, pointer type) for an
// extension one.
#define QUARN_GL_CORE_ENTRY_POINTS(X) \
    X(glActiveTexture) \
    X(glAttachShader) \
    X(glBindAttribLocation) \
    X(glBindBuffer) \
    X(glBindFramebuffer) \
    X(glBindRenderbuffer) \
    X(glBindTexture) \
    X(glBlendColor) \
    X(glBlendEquation) \
    X(glBlendEquationSeparate) \
    X(glBlendFunc) \
    X(glBlendFuncSeparate) \
    X(glBufferData) \
    X(glBufferSubData) \
    X(glCheckFramebufferStatus) \
    X(glClear) \
    X(glClearColor) \
    X(glClearDepthf) \
    X(glClearStencil) \
    X(glColorMask) \
    X(glCompileShader) \
    X(glCompressedTexImage2D) \
    X(glCompressedTexSubImage2D) \
    X(glCopyTexImage2D) \
    X(glCopyTexSubImage2D) \
    X(glCreateProgram) \
    X(glCreateShader) \
    X(glCullFace) \
    X(glDeleteBuffers) \
    X(glDeleteFramebuffers) \
    X(glDeleteProgram) \
    X(glDeleteRenderbuffers) \
    X(glDeleteShader) \
    X(glDeleteTextures) \
    X(glDepthFunc) \
    X(glDepthMask) \
    X(glDepthRangef) \
    X(glDetachShader) \
    X(glDisable) \
    X(glDisableVertexAttribArray) \
    X(glDrawArrays) \
    X(glDrawElements) \
    X(glEnable) \
    X(glEnableVertexAttribArray) \
    X(glFinish) \
    X(glFlush) \
    X(glFramebufferRenderbuffer) \
    X(glFramebufferTexture2D) \
    X(glFrontFace) \
    X(glGenBuffers) \
    X(glGenerateMipmap) \
    X(glGenFramebuffers) \
    X(glGenRenderbuffers) \
    X(glGenTextures) \
    X(glGetActiveAttrib) \
    X(glGetActiveUniform) \
    X(glGetAttachedShaders) \
    X(glGetAttribLocation) \
    X(glGetBooleanv) \
    X(glGetBufferParameteriv) \
    X(glGetError) \
    X(glGetFloatv) \
    X(glGetFramebufferAttachmentParameteriv) \
    X(glGetIntegerv) \
    X(glGetProgramiv) \
    X(glGetProgramInfoLog) \
    X(glGetRenderbufferParameteriv) \
    X(glGetShaderiv) \
    X(glGetShaderInfoLog) \
    X(glGetShaderPrecisionFormat) \
    X(glGetShaderSource) \
    X(glGetString) \
    X(glGetTexParameterfv) \
    X(glGetTexParameteriv) \
    X(glGetUniformfv) \
    X(glGetUniformiv) \
    X(glGetUniformLocation) \
    X(glGetVertexAttribfv) \
    X(glGetVertexAttribiv) \
    X(glGetVertexAttribPointerv) \
    X(glHint) \
    X(glIsBuffer) \
    X(glIsEnabled) \
    X(glIsFramebuffer) \
    X(glIsProgram) \
    X(glIsRenderbuffer) \
    X(glIsShader) \
    X(glIsTexture) \
    X(glLineWidth) \
    X(glLinkProgram) \
    X(glPixelStorei) \
    X(glPolygonOffset) \
    X(glReadPixels) \
    X(glReleaseShaderCompiler) \
    X(glRenderbufferStorage) \
    X(glSampleCoverage) \
    X(glScissor) \
    X(glShaderBinary) \
    X(glShaderSource) \
    X(glStencilFunc) \
    X(glStencilFuncSeparate) \
    X(glStencilMask) \
    X(glStencilMaskSeparate) \
    X(glStencilOp) \
    X(glStencilOpSeparate) \
    X(glTexImage2D) \
    X(glTexParameterf) \
    X(glTexParameterfv) \
    X(glTexParameteri) \
    X(glTexParameteriv) \
    X(glTexSubImage2D) \
    X(glUniform1f) \
    X(glUniform1fv) \
    X(glUniform1i) \
    X(glUniform1iv) \
    X(glUniform2f) \
    X(glUniform2fv) \
    X(glUniform2i) \
    X(glUniform2iv) \
    X(glUniform3f) \
    X(glUniform3fv) \
    X(glUniform3i) \
    X(glUniform3iv) \
    X(glUniform4f) \
    X(glUniform4fv) \
    X(glUniform4i) \
    X(glUniform4iv) \
    X(glUniformMatrix2fv) \
    X(glUniformMatrix3fv) \
    X(glUniformMatrix4fv) \
    X(glUseProgram) \
    X(glValidateProgram) \
    X(glVertexAttrib1f) \
    X(glVertexAttrib1fv) \
    X(glVertexAttrib2f) \
    X(glVertexAttrib2fv) \
    X(glVertexAttrib3f) \
    X(glVertexAttrib3fv) \
    X(glVertexAttrib4f) \
    X(glVertexAttrib4fv) \
    X(glVertexAttribPointer) \
    X(glViewport)

#define QUARN_GL_EXTENSION_ENTRY_POINTS(XE) \
    XE(glMapBufferOES, PFNGLMAPBUFFEROESPROC) \
    XE(glUnmapBufferOES, PFNGLUNMAPBUFFEROESPROC) \
    XE(glGetBufferPointervOES, PFNGLGETBUFFERPOINTERVOESPROC) \
    XE(glTexImage3DOES, PFNGLTEXIMAGE3DOESPROC) \
    XE(glTexSubImage3DOES, PFNGLTEXSUBIMAGE3DOESPROC) \
    XE(glCopyTexSubImage3DOES, PFNGLCOPYTEXSUBIMAGE3DOESPROC) \
    XE(glCompressedTexImage3DOES, PFNGLCOMPRESSEDTEXIMAGE3DOESPROC) \
    XE(glCompressedTexSubImage3DOES, PFNGLCOMPRESSEDTEXSUBIMAGE3DOESPROC) \
    XE(glFramebufferTexture3DOES, PFNGLFRAMEBUFFERTEXTURE3DOESPROC) \
    XE(glDiscardFramebufferEXT, PFNGLDISCARDFRAMEBUFFEREXTPROC)

// One index per entry point, in list order (core first).
enum E_GL_ENTRY {
#define QUARN_GL_ENTRY_INDEX(name) EGLE_##name,
#define QUARN_GL_EXTENSION_ENTRY_INDEX(name, type) EGLE_##name,
    QUARN_GL_CORE_ENTRY_POINTS(QUARN_GL_ENTRY_INDEX) QUARN_GL_EXTENSION_ENTRY_POINTS(QUARN_GL_EXTENSION_ENTRY_INDEX)
#undef QUARN_GL_ENTRY_INDEX
#undef QUARN_GL_EXTENSION_ENTRY_INDEX
    EGLE_COUNT
};

struct SGLFunctions {
#define QUARN_GL_ENTRY_FIELD(name) decltype(&::name) name;
#define QUARN_GL_EXTENSION_ENTRY_FIELD(name, type) type name;
    QUARN_GL_CORE_ENTRY_POINTS(QUARN_GL_ENTRY_FIELD)
    QUARN_GL_EXTENSION_ENTRY_POINTS(QUARN_GL_EXTENSION_ENTRY_FIELD)
#undef QUARN_GL_ENTRY_FIELD
#undef QUARN_GL_EXTENSION_ENTRY_FIELD
};

// "glClear" for EGLE_glClear; null past the last.
const char* getGLEntryName(u32 entry);

// The table every call goes through (main thread only, like the context).
extern const SGLFunctions* g_glFunctions;
inline const SGLFunctions& gl() { return *g_glFunctions; }

// The table of real entry points: link-time exports until loadGLFunctions
// ran, then what eglGetProcAddress answered.
const SGLFunctions& getLoadedGLFunctions();
// Asks eglGetProcAddress for every entry point once; a core entry point it
// does not know keeps its link-time export. Later calls do nothing. Needs no
// current context (EGL's pointers are context-independent).
void loadGLFunctions();
// Makes table the one every call goes through and answers the previous one;
// null restores the loaded table. The caller keeps table alive while it is
// installed.
const SGLFunctions* installGLFunctions(const SGLFunctions* table);

// Installs a table for the life of a scope.
class SScopedGLFunctions {
public:
    explicit SScopedGLFunctions(const SGLFunctions* table) : m_previous(installGLFunctions(table)) {}
    ~SScopedGLFunctions() { installGLFunctions(m_previous); }
    SScopedGLFunctions(const SScopedGLFunctions&) = delete;
    SScopedGLFunctions& operator=(const SScopedGLFunctions&) = delete;

private:
    const SGLFunctions* m_previous;
};

} // namespace detail
} // namespace video
} // namespace quarn
