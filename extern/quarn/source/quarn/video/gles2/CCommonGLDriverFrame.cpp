// Frames, 2D mode, render targets, render buffers and screenshots of the
// OpenGL ES 2 driver.
#include "CCommonGLDriver.h"

#include "CGLRenderBuffer.h"
#include "CGLRenderTarget.h"

#include "quarn/core/Printer.h"
#include "quarn/core/SScopedProcessArray.h"
#include "quarn/video/image/CImage.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/buffer/CPrimitiveStream.h"
#include "quarn/video/buffer/CVertexStreams.h"
#include "quarn/video/driver/ITexture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace quarn {
namespace video {

using detail::gl;

namespace {

// Stands for "no indices": drawQuads passes it with a null index buffer, so the vertices are taken
// in the order they are stored.
const E_INDEX_TYPE NoIndexType = EIT_NONE;

// The first texture parameter of the material, or null.
boost::intrusive_ptr<ITexture> firstTextureOf(const CMaterial* material) {
    boost::intrusive_ptr<ITexture> texture;
    if (!material || !material->getMaterialRenderer())
        return texture;
    // A material without a texture parameter gives INVALID_ID here, and the result stays null.
    // draw2DRectangle takes that null as the sign to draw plain colour.
    const u16 id = material->getMaterialRenderer()->getParameterID(ESPT_TEXTURE, 0);
    if (id != IVideoDriver::INVALID_ID)
        material->getParameter(id, 0, texture);
    return texture;
}

} // namespace

bool CCommonGLDriver::beginScene() {
    return IVideoDriver::beginScene();
}

bool CCommonGLDriver::endScene() {
    // The queued batch has to be issued first, or glFlush would push out a command stream that
    // lacks the last draws.
    flush();
    gl().glFlush();
    return IVideoDriver::endScene();
}

bool CCommonGLDriver::beginScene2D() {
    // Draws queued so far belong to the old transforms and must go out before these change.
    flush();
    // The batching option and the transforms are each saved in a single slot. A second call before
    // endScene2D would overwrite them with the 2D values, so the pair must not be nested.
    m_2DBatchingWasOn = getOption(EO_BATCHING);
    if (!m_2DBatchingWasOn)
        setOption(EO_BATCHING, true);
    for (u32 state = 0; state < ETS_COUNT; ++state)
        m_2DSavedTransforms[state] = getTransform((E_TRANSFORMATION_STATE)state);
    setTransform(ETS_VIEW, core::IdentityMatrix);
    setTransform(ETS_WORLD, core::IdentityMatrix);
    // From here on applyViewport rebuilds the projection whenever the viewport changes size.
    m_sceneMode = ESM_2D;
    set2DProjection();
    return true;
}

bool CCommonGLDriver::endScene2D() {
    // The queued 2D quads still need the 2D projection and batching, so they are drawn before
    // either is put back.
    flush();
    if (!m_2DBatchingWasOn)
        setOption(EO_BATCHING, false);
    m_sceneMode = ESM_3D;
    setTransform(ETS_WORLD, m_2DSavedTransforms[ETS_WORLD]);
    setTransform(ETS_VIEW, m_2DSavedTransforms[ETS_VIEW]);
    setTransform(ETS_PROJECTION, m_2DSavedTransforms[ETS_PROJECTION]);
    return true;
}

// Maps viewport pixels, with the origin at the top left and y downwards, to clip space. For 800 x
// 600, sx is 0.0025 and sy about 0.00333, so x from 0 to 800 spans -1 to 1 and y from 0 to 600
// spans 1 to -1, before the small offset below. Without a render target the projection stays as it
// was.
void CCommonGLDriver::set2DProjection() {
    const IRenderTarget* target = getCurrentRenderTarget();
    if (!target)
        return;
    const core::rect<s32>& viewport = target->getViewport();
    const f32 w = (f32)viewport.getWidth();
    const f32 h = (f32)viewport.getHeight();
    // An empty viewport draws nothing; keep the matrix finite all the same.
    const f32 sx = w != 0.f ? 2.f / w : 0.f;
    const f32 sy = h != 0.f ? 2.f / h : 0.f;
    core::matrix4 m(core::matrix4::EM4CONST_NOTHING);
    for (u32 i = 0; i < 16; ++i)
        m[i] = 0.f;
    m[0] = sx;
    m[5] = -sy;
    // Together with m[14] this maps z from -1..1 to 0..1. The quads of drawQuads have z 0 and land
    // on 0.5.
    m[10] = 0.5f;
    // Moves everything 0.375 of a pixel right and, in the next line, down, so that whole
    // coordinates do not fall on pixel edges. At a width of 800 the shift is 0.0025 * 0.375 =
    // 0.0009375 in clip units.
    m[12] = -1.f + sx * 0.375f;
    m[13] = 1.f - sy * 0.375f;
    m[14] = 0.5f;
    m[15] = 1.f;
    // The elements were written one by one, so the matrix must be told that it is not the
    // identity; otherwise a shortcut for identity matrices could ignore them.
    m.setDefinitelyIdentityMatrix(false);
    setTransform(ETS_PROJECTION, m);
}

// Draws one rectangle with the current material. With a usable texture, source is in texels and is
// clipped together with the destination; without one, source is ignored. A null colors means
// white, a null clipRect means no clipping.
bool CCommonGLDriver::draw2DRectangle(const core::rect<s32>& destination, const core::rect<s32>& source,
                                      const SColor* colors, const core::rect<s32>* clipRect) {
    core::rect<s32> d = destination;
    const boost::intrusive_ptr<ITexture> texture = firstTextureOf(m_currentMaterial);
    if (texture && texture->getWidth() && texture->getHeight()) {
        // Texels become 0..1 coordinates: on a texture 256 wide, source x from 64 to 128 becomes
        // 0.25 to 0.5. The size test above keeps the division away from zero.
        const f32 sx = 1.f / (f32)texture->getWidth();
        const f32 sy = 1.f / (f32)texture->getHeight();
        core::rect<f32> t((f32)source.UpperLeftCorner.X * sx, (f32)source.UpperLeftCorner.Y * sy,
                          (f32)source.LowerRightCorner.X * sx, (f32)source.LowerRightCorner.Y * sy);
        if (clipRect && !clip(d, t, *clipRect, 0))
            return false;
        return drawQuads(d, t, colors);
    }
    if (clipRect) {
        d.LowerRightCorner.X = std::min(d.LowerRightCorner.X, clipRect->LowerRightCorner.X);
        d.LowerRightCorner.Y = std::min(d.LowerRightCorner.Y, clipRect->LowerRightCorner.Y);
        d.UpperLeftCorner.X = std::max(d.UpperLeftCorner.X, clipRect->UpperLeftCorner.X);
        d.UpperLeftCorner.Y = std::max(d.UpperLeftCorner.Y, clipRect->UpperLeftCorner.Y);
        // A rectangle outside the clip area comes out with crossed edges and is collapsed to zero
        // size instead of being drawn mirrored. With x 0..10 and a clip of 20..30, right becomes
        // 10 and left 20, then left is set back to 10. The empty quad is still submitted and the
        // result is that of drawQuads.
        if (d.LowerRightCorner.Y < d.UpperLeftCorner.Y)
            d.UpperLeftCorner.Y = d.LowerRightCorner.Y;
        if (d.LowerRightCorner.X < d.UpperLeftCorner.X)
            d.UpperLeftCorner.X = d.LowerRightCorner.X;
    }
    return drawQuads(d, core::rect<f32>(0.f, 0.f, 0.f, 0.f), colors);
}

bool CCommonGLDriver::drawQuads(const core::rect<s32>& d, const core::rect<f32>& t, const SColor* colors) {
    // genericDriverInit sets this data up as its last step; until then drawing a quad is refused.
    if (!hasImplementationDependentData())
        return false;
    // Corners: upper-left, lower-left, lower-right, upper-right.
    const SColor white(255, 255, 255, 255);
    const SColor c[4] = {colors ? colors[0] : white, colors ? colors[1] : white, colors ? colors[2] : white,
                         colors ? colors[3] : white};
    // Strip order is lower-right, upper-right, lower-left, upper-left, which gives two triangles
    // sharing the diagonal from upper-right to lower-left. The colours come in another order,
    // hence the indices 2, 3, 1, 0.
    const S2DVertex quad[4] = {
        {t.LowerRightCorner.X, t.LowerRightCorner.Y, c[2], (f32)d.LowerRightCorner.X, (f32)d.LowerRightCorner.Y, 0.f},
        {t.LowerRightCorner.X, t.UpperLeftCorner.Y, c[3], (f32)d.LowerRightCorner.X, (f32)d.UpperLeftCorner.Y, 0.f},
        {t.UpperLeftCorner.X, t.LowerRightCorner.Y, c[1], (f32)d.UpperLeftCorner.X, (f32)d.LowerRightCorner.Y, 0.f},
        {t.UpperLeftCorner.X, t.UpperLeftCorner.Y, c[0], (f32)d.UpperLeftCorner.X, (f32)d.UpperLeftCorner.Y, 0.f},
    };
    // The buffer is given the member array, not the local one, so its pointer remains valid after
    // this method returns.
    std::memcpy(m_2DQuadVertices, quad, sizeof(quad));
    m_vertexBuffer->reset(sizeof(m_2DQuadVertices), m_2DQuadVertices, false);
    m_texturedStreams->setVertexCount(4);
    draw(*m_texturedStreams,
         CPrimitiveStream(boost::intrusive_ptr<IBuffer>(), 0, 4, 0, 4, NoIndexType, EPT_TRIANGLE_STRIP));
    return true;
}

bool CCommonGLDriver::swapBuffers(s32 flags) {
    return swapBuffersImpl(flags);
}

// Returns null without framebuffer objects, for a format with no renderable counterpart and for an
// empty size. The buffer may have a different format from the one asked for, so callers should not
// assume a match.
boost::intrusive_ptr<IRenderBuffer> CCommonGLDriver::createRenderBuffer(const core::dimension2di& size,
                                                                        E_PIXEL_FORMAT format) {
    if (!queryFeature(EVDF_FRAMEBUFFER_OBJECT))
        return boost::intrusive_ptr<IRenderBuffer>();
    const E_PIXEL_FORMAT chosen = (E_PIXEL_FORMAT)getFormatInfo(format).renderFormat;
    if (chosen == EPF_UNKNOWN) {
        os::Printer::log("Render buffer format not supported", pixel_format::getName(format), ELL_ERROR);
        return boost::intrusive_ptr<IRenderBuffer>();
    }
    // A substitute format is logged as an error, but creation goes on with it.
    if (chosen != format) {
        char detail[128];
        std::snprintf(detail, sizeof(detail), "using %s instead of %s", pixel_format::getName(chosen),
                      pixel_format::getName(format));
        os::Printer::log("Render buffer format not supported", detail, ELL_ERROR);
    }
    if (size.Width <= 0 || size.Height <= 0) {
        os::Printer::logf(ELL_ERROR, "Render buffer of %d x %d refused", size.Width, size.Height);
        return boost::intrusive_ptr<IRenderBuffer>();
    }
    return boost::intrusive_ptr<IRenderBuffer>(new CGLRenderBuffer(this, chosen, size));
}

boost::intrusive_ptr<IRenderTarget> CCommonGLDriver::createRenderTarget(const boost::intrusive_ptr<ITexture>& texture,
                                                                        u32 level) {
    if (!texture)
        return boost::intrusive_ptr<IRenderTarget>();
    const E_PIXEL_FORMAT format = texture->getPixelFormat();
    const E_PIXEL_FORMAT suggested = (E_PIXEL_FORMAT)getFormatInfo(format).renderFormat;
    // Unlike a render buffer, the texture already exists in its format, so a substitute cannot be
    // used and the request fails.
    if (format != suggested) {
        char detail[128];
        std::snprintf(detail, sizeof(detail), "%s (%s is suggested instead)", pixel_format::getName(format),
                      pixel_format::getName(suggested));
        os::Printer::log("Texture has an unsupported render target pixel format", detail, ELL_ERROR);
        return boost::intrusive_ptr<IRenderTarget>();
    }
    boost::intrusive_ptr<CGLRenderTarget> target(new CGLRenderTarget(this));
    // The target is handed out even when the texture cannot be its colour.
    target->addTarget(texture, IRenderTarget::EAT_COLOR, ETCMF_POSITIVE_X, (u8)level);
    return target;
}

// The same class serves single and multiple targets; no texture is added here, that is left to the
// caller.
boost::intrusive_ptr<IMultipleRenderTarget> CCommonGLDriver::createMultipleRenderTarget() {
    return boost::intrusive_ptr<IMultipleRenderTarget>(new CGLRenderTarget(this));
}

namespace {

// Puts the orientation back on every way out of the screenshot.
struct SScopedOrientation {
    // Refers to the driver's own field, so a change here takes effect at once for the coordinate
    // conversion.
    E_ORIENTATION& slot;
    // Kept readable because createScreenShot still needs the real orientation after the slot was
    // set upright.
    const E_ORIENTATION saved;
    SScopedOrientation(E_ORIENTATION& orientation, bool upright) : slot(orientation), saved(orientation) {
        if (upright)
            slot = EO_0;
    }
    ~SScopedOrientation() { slot = saved; }
};

} // namespace

// Reads the current render target into a new R8G8B8 image. The result is null when there is no
// target, the size is empty, memory runs out or the conversion fails.
boost::intrusive_ptr<CImage> CCommonGLDriver::createScreenShot() {
    // Queued draws must be in the framebuffer before it is read.
    flush();
    const IRenderTarget* target = getCurrentRenderTarget();
    if (!target)
        return boost::intrusive_ptr<CImage>();
    // The screen is pushed first at start-up, so a stack of one means that the screen is the
    // current target.
    const bool onScreen = getRenderTargetCount() == 1;
    SScopedOrientation upright(m_orientation, onScreen);
    // Read upright, the screen is the framebuffer as it really is: a quarter
    // turn had swapped its size into the turned picture's axes.
    core::dimension2di size = target->getSize();
    // Quarter turns have the low bit set in their enum value. A screen reported as 480 x 320 is
    // then read as 320 x 480.
    if (onScreen && (upright.saved & 1))
        std::swap(size.Width, size.Height);
    if (size.Width <= 0 || size.Height <= 0)
        return boost::intrusive_ptr<CImage>();
    boost::intrusive_ptr<CImage> image(new CImage(EPF_R8G8B8, size));
    if (!image->getData())
        return boost::intrusive_ptr<CImage>();
    // The screen's rectangle becomes OpenGL's bottom-left-origin window
    // rectangle; a texture target's rows are already in engine order.
    s32 x = 0, y = 0, width = 0, height = 0;
    if (!fixUpScreenArea(core::rect<s32>(0, 0, size.Width, size.Height), x, y, width, height, false, false))
        return boost::intrusive_ptr<CImage>();
    const u32 w = (u32)width;
    const u32 h = (u32)height;
    // The cast comes first so that the whole product is computed as size_t: 1024 x 768 needs
    // 3,145,728 bytes.
    core::SScopedProcessArray<u8> rgba((std::size_t)w * h * 4);
    if (!rgba.get()) {
        os::Printer::logf(ELL_ERROR, "Screenshot of %u x %u: no scratch memory", w, h);
        return boost::intrusive_ptr<CImage>();
    }
    // The pack alignment is 1 from start-up. OpenGL ES promises RGBA reads
    // only: read that and convert. The screen's rows come bottom-up; while
    // flip-Y is on, OpenGL's first row is the picture's top already.
    gl().glReadPixels(x, y, (GLsizei)w, (GLsizei)h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.get());
    // Source rows are w * 4 bytes apart while the image has its own pitch. The minimum of both
    // sizes keeps the copy inside the scratch memory and the image alike.
    if (!pixel_format::convert(EPF_R8G8B8A8, rgba.get(), w * 4, EPF_R8G8B8, image->getData(), image->getPitch(),
                               std::min(w, (u32)size.Width), std::min(h, (u32)size.Height), !getFlipY()))
        return boost::intrusive_ptr<CImage>();
    return image;
}

} // namespace video
} // namespace quarn
