/*
 * Brings up the GLSL driver and puts OpenGL's state back to what the driver has on record. The
 * constructor hands a new shader manager to the base driver; driverInit then initialises the
 * shader handler with it, reads the vertex attribute limit and builds the fallback shader.
 * restoreShadowState depends on that limit, on the current shader and on the mask of enabled
 * arrays that setupArrays keeps, and it reissues this state without comparing it first.
 */
#include "CProgrammableGLDriver.h"

#include "CGLSLShader.h"
#include "CGLSLShaderManager.h"

#include "quarn/core/Printer.h"

namespace quarn {
namespace video {

using detail::gl;

namespace {

const char PinkShaderName[] = "Pink Bad Shader";
const char PinkVertexSource[] = "attribute highp   vec4 Vertex;\n"
                                "uniform   mediump mat4 WorldViewProjectionMatrix;\n"
                                "void main(void)\n"
                                "{\n"
                                "    gl_Position = WorldViewProjectionMatrix * Vertex;\n"
                                "}\n";
const char PinkFragmentSource[] = "void main(void)\n"
                                  "{\n"
                                  "    gl_FragColor = vec4(0.8, 0.3, 0.5, 1.0);\n"
                                  "}\n";

} // namespace

CProgrammableGLDriver::CProgrammableGLDriver(const SDriverCreationParameters& parameters)
    : CCommonGLDriver(parameters, new CGLSLShaderManager()) {}

CProgrammableGLDriver::~CProgrammableGLDriver() {}

CGLSLShaderManager* CProgrammableGLDriver::getGLSLShaderManager() const {
    return static_cast<CGLSLShaderManager*>(m_shaderManager);
}

void CProgrammableGLDriver::restoreShadowState() {
    restoreRenderState();
    forgetAllTextures();
    // The current material's first pass is what the next draw expects to
    // find current: its program and its direct values (textures included,
    // the unit cache was just forgotten).
    const SRenderPass* first = getCurrentPass(0);
    if (first) {
        // commitPassShader would not do here: the recorded shader has not changed, so it would
        // skip the glUseProgram that is needed.
        commitShader(first->shader.get());
        commitPassDirectParameters(*first);
    }
    const CGLSLShader* shader = dynamic_cast<const CGLSLShader*>(m_currentShader);
    if (shader) {
        if (!first)
            gl().glUseProgram(shader->getProgramObject());
        const s32 attributes = m_maxVertexAttributes < 0 ? 0 : m_maxVertexAttributes;
        // The mask is the one setupArrays recorded last. A mask of 5 enables arrays 0 and 2 and
        // disables the others up to the limit.
        const u32 mask = m_commonShadowState.enabledVertexAttributeArrays;
        for (s32 i = 0; i < attributes; ++i) {
            if (i < (s32)MAX_VERTEX_ATTRIBUTE_MASK_BITS && (mask & (1u << i)))
                gl().glEnableVertexAttribArray((GLuint)i);
            else
                gl().glDisableVertexAttribArray((GLuint)i);
        }
    }
}

void CProgrammableGLDriver::onShaderDestroyed(const IShader* shader) {
    // Only the loss of the current shader concerns the base driver; for another shader nothing
    // changes.
    if (shader == m_currentShader)
        IVideoDriver::onShaderDestroyed(shader);
}

bool CProgrammableGLDriver::driverInit() {
    // A failure here ends initialisation before the fallback shader is attempted, whereas a
    // fallback that does not build is only logged.
    if (!initShaderHandler(m_shaderManager))
        return false;
    GLint attributes = 0;
    gl().glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
    m_maxVertexAttributes = attributes;
    m_sceneMode = ESM_3D;
    createPinkShader();
    return true;
}

// Registered by name, so that the material side finds the fallback of
// broken effects through the shader manager.
void CProgrammableGLDriver::createPinkShader() {
    m_pinkShader =
        getGLSLShaderManager()->createShader(PinkShaderName, PinkVertexSource, "", PinkFragmentSource, "");
    if (!m_pinkShader)
        os::Printer::log("The fallback shader did not build", PinkShaderName, ELL_ERROR);
}

bool CProgrammableGLDriver::swapBuffersImpl(s32 flags) {
    if (flags)
        clearBuffers(flags);
    return true;
}

} // namespace video
} // namespace quarn
