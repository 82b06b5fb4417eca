/*
 * Builds the framebuffer object lazily and drives it through bind and unbind. Binding first asks
 * whether the attachments changed or lost their OpenGL names, and if so attaches them again and
 * checks the framebuffer for completeness. The attachment slots and the framebuffer name live in
 * the base class, which validates attachments and raises the changed flag that compile lowers.
 * Where the driver has no framebuffer objects, the compile path is skipped and unbind does the
 * work instead. Calls need the OpenGL context current.
 */
#include "CGLRenderTarget.h"

#include "CGLRenderBuffer.h"
#include "CGLTexture.h"
#include "GLEnumMaps.h"

#include "quarn/core/Printer.h"

namespace quarn {
namespace video {

namespace {

// By status minus GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT; null: nothing to say.
const char* const CompletenessMessages[] = {
    "Some attachments are incomplete",          "Some attachments are missing", 0, "Dimensions are not the same",
    "Some attachments formats are not legal",   "Draw buffer is not set",       "Read buffer is not set",
    "Framebuffer objects are not supported",
};
const GLenum FirstIncompleteStatus = 0x8CD6; // GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT
static_assert(sizeof(CompletenessMessages) / sizeof(CompletenessMessages[0]) == 8, "one message per status");

// An OpenGL name of 0 means the object does not exist yet or was lost. An empty slot counts as
// realised, so an absent depth or stencil does not force a rebuild.
bool isUnrealised(const CGLRenderTargetBase::SAttachment& a) {
    if (const ITexture* texture = a.texture())
        return static_cast<const CGLTexture*>(texture)->getGLName() == 0;
    if (const IRenderBuffer* buffer = a.renderBuffer())
        return static_cast<const CGLRenderBuffer*>(buffer)->getGLName() == 0;
    return false;
}

} // namespace

CGLRenderTarget::~CGLRenderTarget() {
    if (!m_framebuffer)
        return;
    // The derived destructor runs before the base one, so the framebuffer goes while its
    // attachments are still referenced.
    const GLuint name = m_framebuffer;
    detail::gl().glDeleteFramebuffers(1, &name);
    m_framebuffer = 0;
}

bool CGLRenderTarget::needsCompiling() const {
    if (m_changed)
        return true;
    for (u32 i = 0; i < m_colorCount; ++i)
        if (m_colors[i].empty() || isUnrealised(m_colors[i]))
            return true;
    return isUnrealised(m_depth) || isUnrealised(m_stencil);
}

void CGLRenderTarget::bind() {
    CCommonGLDriver* driver = glDriver();
    driver->setViewportImpl(m_viewport);
    if (driver->queryFeature(EVDF_FRAMEBUFFER_OBJECT)) {
        if (needsCompiling())
            compile();
        detail::gl().glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    }
    // The projection is set to its own value after the flag changes, so that the driver receives
    // it again under the new orientation. A target bound while the flip is already on leaves the
    // projection alone.
    if (!driver->getFlipY()) {
        driver->setFlipY(true);
        const core::matrix4 projection = driver->getTransform(ETS_PROJECTION);
        driver->setTransform(ETS_PROJECTION, projection);
    }
}

void CGLRenderTarget::compile() {
    const detail::SGLFunctions& gl = detail::gl();
    if (!m_framebuffer) {
        GLuint name = 0;
        gl.glGenFramebuffers(1, &name);
        m_framebuffer = name;
    }
    gl.glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    for (u32 i = 0; i < m_colorCount; ++i)
        compileAttachment(GL_COLOR_ATTACHMENT0 + i, m_colors[i]);
    if (!m_depth.empty())
        compileAttachment(GL_DEPTH_ATTACHMENT, m_depth);
    if (!m_stencil.empty())
        compileAttachment(GL_STENCIL_ATTACHMENT, m_stencil);
    const GLenum status = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // The subtraction is unsigned, so the complete status, which lies just below the first
    // failure, would wrap to a huge offset; the range test on status keeps it out.
    // GL_FRAMEBUFFER_UNSUPPORTED is 0x8CDD, giving offset 7, the last message.
    const u32 offset = status - FirstIncompleteStatus;
    if (status >= FirstIncompleteStatus && offset < 8 && CompletenessMessages[offset])
        os::Printer::log(CompletenessMessages[offset], ELL_ERROR);
    // Lowered whatever the status was, so an incomplete target is not rebuilt and logged at each
    // bind unless an attachment still lacks its OpenGL object.
    m_changed = false;
}

void CGLRenderTarget::compileAttachment(GLenum point, const SAttachment& attachment) {
    const detail::SGLFunctions& gl = detail::gl();
    if (IRenderBuffer* target = attachment.renderBuffer()) {
        CGLRenderBuffer* buffer = static_cast<CGLRenderBuffer*>(target);
        buffer->realise();
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, buffer->getGLName());
        return;
    }
    CGLTexture* texture = static_cast<CGLTexture*>(attachment.texture());
    if (!texture)
        return;
    CCommonGLDriver* driver = glDriver();
    // Going through the driver's setTexture gives the texture its turn to be created or updated
    // before its name is read below. The scratch unit is used for this.
    if (texture->getGLName() == 0 || texture->getChangedBits())
        driver->setTexture(driver->getScratchTextureUnit(), texture, texture->getType());
    // OpenGL numbers the six cube faces consecutively from positive X, so the face is a plain
    // offset: face 2 gives positive Y.
    const GLenum target = texture->getType() == ETT_CUBE_MAP
                              ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + attachment.face
                              : detail::lookUpGL(detail::TextureTypeMap, texture->getType());
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, point, target, texture->getGLName(), attachment.level);
}

void CGLRenderTarget::unbind() {
    CCommonGLDriver* driver = glDriver();
    if (driver->queryFeature(EVDF_FRAMEBUFFER_OBJECT))
        return;
    // The picture is in the back buffer: hand it to the first colour texture.
    for (u32 i = 0; i < m_colorCount; ++i) {
        ITexture* texture = m_colors[i].texture();
        if (!texture)
            continue;
        const u32 unit = driver->getScratchTextureUnit();
        driver->setTexture(unit, texture, texture->getType());
        // glCopyTexSubImage2D writes to the texture bound on the active unit, so the scratch unit
        // has to be active and not merely hold the texture.
        driver->setActiveTextureUnit(unit);
        detail::gl().glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, (GLsizei)texture->getWidth(),
                                         (GLsizei)texture->getHeight());
        return;
    }
}

} // namespace video
} // namespace quarn
