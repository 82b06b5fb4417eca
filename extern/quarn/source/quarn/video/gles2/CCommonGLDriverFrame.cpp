#include "CCommonGLDriver.h"

#include "quarn/video/CImage.h"

namespace quarn {
namespace video {

namespace {

const u32 SceneMode2D = 1;
const u32 SceneMode3D = 2;

} // namespace

// The frame's 2D mode and render targets are built on top of the state
// cache; until they are, the driver switches modes but makes no render
// targets.

bool CCommonGLDriver::beginScene2D() {
    m_sceneMode = SceneMode2D;
    return true;
}

bool CCommonGLDriver::endScene2D() {
    m_sceneMode = SceneMode3D;
    return true;
}

bool CCommonGLDriver::draw2DRectangle(const core::rect<s32>& destination, const core::rect<s32>& source,
                                      const SColor* colors, const core::rect<s32>* clipRect) {
    core::rect<s32> clipped = destination;
    core::rect<f32> texture((f32)source.UpperLeftCorner.X, (f32)source.UpperLeftCorner.Y,
                            (f32)source.LowerRightCorner.X, (f32)source.LowerRightCorner.Y);
    SColor corners[4];
    if (colors)
        for (u32 i = 0; i < 4; ++i)
            corners[i] = colors[i];
    return !clipRect || clip(clipped, texture, *clipRect, colors ? corners : 0);
}

bool CCommonGLDriver::swapBuffers(s32 flags) {
    return swapBuffersImpl(flags);
}

boost::intrusive_ptr<IRenderBuffer> CCommonGLDriver::createRenderBuffer(const core::dimension2di&, E_PIXEL_FORMAT) {
    return boost::intrusive_ptr<IRenderBuffer>();
}

boost::intrusive_ptr<IRenderTarget> CCommonGLDriver::createRenderTarget(const boost::intrusive_ptr<ITexture>&, u32) {
    return boost::intrusive_ptr<IRenderTarget>();
}

boost::intrusive_ptr<CImage> CCommonGLDriver::createScreenShot() {
    return boost::intrusive_ptr<CImage>();
}

} // namespace video
} // namespace quarn
