#pragma once

#include "CCommonGLDriver.h"
#include "CGLRenderTargetBase.h"

namespace quarn {
namespace video {

// A render target of the OpenGL ES 2 driver: a framebuffer object built at
// the first bind after a change, and rebuilt when an attached texture or
// render buffer lost its OpenGL object. While it is bound the driver draws
// upside down (flip-Y), so that its textures end up in file orientation.
// Without framebuffer objects it draws into the back buffer and copies the
// picture into its colour texture on unbind.
class CGLRenderTarget : public CGLRenderTargetBase {
public:
    explicit CGLRenderTarget(CCommonGLDriver* driver) : CGLRenderTargetBase(driver) {}
    // Deletes the framebuffer object.
    ~CGLRenderTarget() override;

    void bind() override;
    void unbind() override;

private:
    CCommonGLDriver* glDriver() const { return static_cast<CCommonGLDriver*>(m_driver); }
    bool needsCompiling() const;
    void compile();
    void compileAttachment(GLenum point, const SAttachment& attachment);
};

} // namespace video
} // namespace quarn
