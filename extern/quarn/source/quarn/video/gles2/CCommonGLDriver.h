#pragma once

#include "CCommonGLDriverBase.h"
#include "CGLBufferBindingCache.h"
#include "CGLTextureUnitCache.h"

#include "quarn/video/driver/IMultipleRenderTarget.h"
#include "quarn/video/image/STextureDesc.h"

#include <cstdint>

namespace quarn {
namespace video {

struct SRenderPass;
class CGLTexture;

// The OpenGL ES 2 half of the driver: the state setters over the shadow
// copy, the texture-unit binding cache, viewport, scissor and clears, and
// the driver's resources (buffers, textures, framebuffers, render buffers).
//
// The render-state setters hand over to the render-state cache
// (CGLRenderStateCache), which compares with the shadow value first: an
// unchanged value costs that comparison only, with no OpenGL call and no
// batch flush. A changed value flushes the pending batch through the
// cache's hook (so batched geometry is drawn with the state it was recorded
// under), then the cache issues the call and stores it.
class CCommonGLDriver : public CCommonGLDriverBase {
public:
    static constexpr u32 MAX_TEXTURE_UNITS = CGLTextureUnitCache::UNIT_COUNT;

    CCommonGLDriver(const SDriverCreationParameters& parameters, IShaderManager* shaderManager);
    ~CCommonGLDriver() override;

    bool initDriver() override;

    // Frame. endScene draws the pending batch and hands the frame to OpenGL.
    bool beginScene() override;
    bool endScene() override;
    // 2D mode: batching on, identity view and world, the projection of
    // set2DProjection; endScene2D puts back what was there before.
    bool beginScene2D() override;
    bool endScene2D() override;
    bool draw2DRectangle(const core::rect<s32>& destination, const core::rect<s32>& source, const SColor* colors,
                         const core::rect<s32>* clip) override;
    // Orthographic projection in pixels of the current render target, y
    // down, shifted by 0.375 of a pixel.
    void set2DProjection();
    // One quad of the 2D quad vertices, corner colours upper-left,
    // lower-left, lower-right, upper-right; answers what the draw answered.
    bool drawQuads(const core::rect<s32>& destination, const core::rect<f32>& texture, const SColor* colors);
    // No limit.
    u32 getMaximalPrimitiveCount() const override { return 0xFFFFFFFFu; }
    bool swapBuffers(s32 flags) override;
    // Bit 0 colour, bit 1 depth. A pending full clear first clears the whole
    // framebuffer to transparent black; a screen area with margins is then
    // cleared through the scissor.
    void clearBuffers(s32 flags) override;

    // Resources. Buffers start as client memory ("System") whatever usage is
    // asked for; a later usage change gives them an OpenGL object.
    boost::intrusive_ptr<IBuffer> createBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage, u32 size, void* data,
                                               bool takeOwnership) override;
    boost::intrusive_ptr<IRenderBuffer> createRenderBuffer(const core::dimension2di& size,
                                                           E_PIXEL_FORMAT format) override;
    boost::intrusive_ptr<IRenderTarget> createRenderTarget(const boost::intrusive_ptr<ITexture>& texture,
                                                           u32 flags) override;
    // A target without attachments; its size is that of the first one added.
    boost::intrusive_ptr<IMultipleRenderTarget> createMultipleRenderTarget() override;
    // R8G8B8, top row first, of the current render target.
    boost::intrusive_ptr<CImage> createScreenShot() override;
    // Capturing the framebuffer into a texture is not supported.
    bool captureFramebufferImpl(const boost::intrusive_ptr<ITexture>&, const core::position2di&,
                                const core::rect<s32>&, u8, u32, bool) override {
        return false;
    }
    // Null (logged) when the format cannot be stored or the description is
    // refused; a format OpenGL lacks is converted with a warning.
    boost::intrusive_ptr<ITexture> createTextureImpl(const char* name, const STextureDesc& desc) override;

    // Render state.
    void setBlendEnable(bool enable) override;
    void setBlendColor(SColor color) override;
    void setBlendEquation(E_BLEND_EQUATION equation) override;
    void setBlendFunc(E_BLEND_FACTOR source, E_BLEND_FACTOR destination) override;
    void setColorMask(bool red, bool green, bool blue, bool alpha) override;
    void setClearColor(SColor color) override;
    void setCullFaceEnable(bool enable) override;
    void setCullFace(E_FACE_SIDE side) override;
    // The unflipped winding is stored; OpenGL gets the flipped one while a
    // render target other than the screen is bound.
    void setFrontFace(E_FACE_WINDING winding) override;
    void setDepthTestEnable(bool enable) override;
    void setDepthFunc(E_COMPARE_FUNC func) override;
    void setDepthMask(bool enable) override;
    void setClearDepth(f32 depth) override;
    void setDepthRange(f32 nearValue, f32 farValue) override;
    void setDitherEnable(bool enable) override;
    void setLineWidth(f32 width) override;
    // Stored only: it reaches shaders as an automatic parameter.
    void setPointSize(f32 size) override;
    // Stored only: polygon modes are emulated by the draw path.
    void setPolygonModeFront(E_POLYGON_MODE mode) override;
    void setPolygonModeBack(E_POLYGON_MODE mode) override;
    void setPolygonOffsetFillEnable(bool enable) override;
    // OpenGL ES 2 has no line or point offset: no effect.
    void setPolygonOffsetLineEnable(bool) override {}
    void setPolygonOffsetPointEnable(bool) override {}
    void setPolygonOffset(f32 factor, f32 units) override;
    void setSampleAlphaToCoverageEnable(bool enable) override;
    void setSampleCoverageEnable(bool enable) override;
    void setSampleCoverageInvert(bool invert) override;
    void setSampleCoverageValue(f32 value) override;
    void setScissorEnable(bool enable) override;
    void setScissor(const core::rect<s32>& scissor) override;
    // The driver does no stencil testing: these have no effect at all.
    void setStencilTestEnable(bool) override {}
    void setStencilFunc(E_COMPARE_FUNC) override {}
    void setStencilFuncRef(u8) override {}
    void setStencilFuncMask(u8) override {}
    void setStencilOpFail(E_STENCIL_OP) override {}
    void setStencilOpZFail(E_STENCIL_OP) override {}
    void setStencilOpZPass(E_STENCIL_OP) override {}
    void setStencilMask(u8 mask) override;
    void setClearStencil(u8 stencil) override;
    using CCommonGLDriverBase::getRenderState;
    // The pass form: applies a pass state as a pass switch does.
    void setRenderState(const detail::renderpass::SRenderState& state) override;
    // The driver block form: scissor first, then the other states; no flush.
    void setRenderState(const detail::driver::SRenderState& state);

    // Applies a pass's packed state, issuing OpenGL calls only for what
    // changed; no flush, no allocation.
    void applyPassState(const detail::renderpass::SRenderState& state);

    // Always flushes; false, keeping the cache, for an empty rectangle.
    void setViewportImpl(const core::rect<s32>& viewport) override { applyViewport(viewport); }
    bool applyViewport(const core::rect<s32>& viewport);

    // Converts an engine rectangle to an OpenGL window rectangle, following
    // the orientation and the margins of the screen framebuffer. False for
    // an empty rectangle unless allowEmpty.
    bool fixUpScreenArea(const core::rect<s32>& area, s32& x, s32& y, s32& width, s32& height, bool allowEmpty,
                         bool forceConversion) const;

    // Pushes the whole shadow render state into OpenGL.
    void restoreRenderState();

    // Drawing and material commit. drawImpl draws the primitives pass by
    // pass with the current material's technique and answers their count.
    u32 drawImpl(const CVertexStreams& streams, const CPrimitiveStream& primitives,
                 CDriverBinding** bindingSlot) override;
    // The first pass of the current technique: render state, program and
    // its plain (direct) parameters.
    void commitCurrentMaterial() override;
    // Applies the first pass of the current renderer technique and clears
    // its changed flag.
    void commitMaterialRenderer() override;

    // Texture-unit binding cache. False for a unit past the texture units.
    // A null texture never unbinds anything in OpenGL.
    bool setTexture(u32 unit, ITexture* texture, E_TEXTURE_TYPE type);
    ITexture* getBoundTexture(E_TEXTURE_TYPE type, u32 unit) const;
    // The last texture unit: textures created, uploaded or mipmapped outside
    // drawing are bound there, so the material's units keep their bindings.
    u32 getScratchTextureUnit() const { return m_textureUnitCount ? m_textureUnitCount - 1 : 0; }
    void setActiveTextureUnit(u32 unit) { m_textureUnits.activate(unit); }
    const CGLTextureUnitCache& getTextureUnits() const { return m_textureUnits; }
    // Textures record their own binds outside drawing here.
    CGLTextureUnitCache& getTextureUnits() { return m_textureUnits; }
    // Binds an OpenGL buffer name on the target of type through the cache.
    void bindBuffer(E_BUFFER_TYPE type, u32 name) { m_bufferBindings.bind(type, name); }
    // Forgets name wherever the cache holds it (before glDeleteBuffers).
    void forgetBuffer(E_BUFFER_TYPE type, u32 name) { m_bufferBindings.forget(type, name); }
    const CGLBufferBindingCache& getBufferBindings() const { return m_bufferBindings; }
    void setUnpackAlignment(s32 alignment);
    // Forgets a texture wherever the binding cache holds it.
    void forgetTexture(const ITexture* texture) { m_textureUnits.forget(texture); }
    // Forgets every binding, so the next use of each unit binds again.
    void forgetAllTextures() { m_textureUnits.forgetAll(); }
    // While set, OpenGL's picture is upside down: the front-face winding is
    // re-issued flipped.
    void setFlipY(bool flip);

protected:
    // Brings the driver up on the current context with the window size.
    bool genericDriverInit(const core::dimension2di& screenSize);
    // The programmable layer's part of initialisation (shader handler,
    // attribute count, 3D mode).
    virtual bool driverInit() = 0;
    // Whether the shader side accepts this OpenGL version (major * 100 + minor).
    virtual bool checkGLVersion(u32 glVersion) = 0;
    // Light parameters and dynamic lights the shaders take.
    virtual u32 getShaderLightCount() const = 0;
    // Answers true when the buffer swap was done here.
    virtual bool swapBuffersImpl(s32 flags) = 0;

    void setFeatures();
    void logDriverInformation();
    // Sends the cached scissor rectangle in OpenGL's window terms.
    void issueScissor();
    void clearWholeFramebuffer(bool& scissorEnabled);
    // Binds it when the cache moved to it (rebind) and sends what changed;
    // a texture without an object creates it on the active unit.
    void bringUpToDate(CGLTexture* texture, E_TEXTURE_TYPE type, bool rebind);

    // The draw path's steps that need the programs. commitPassShader selects
    // the pass's program when it is not the current one; the direct
    // parameters are the values sent once per commit; the draw parameters
    // (textures, lights, globals, automatic values) are sent on every draw.
    virtual void commitPassShader(const SRenderPass& pass) = 0;
    virtual void commitPassDirectParameters(const SRenderPass& pass) = 0;
    virtual void commitPassDrawParameters(const SRenderPass& pass, const CVertexStreams& streams,
                                          const u8* attributeMap) = 0;
    // Points the current program's attribute inputs at the streams.
    virtual void setupArrays(const CVertexStreams& streams, const u8* attributeMap) = 0;

    // The pass of the current material's current technique, or null.
    const SRenderPass* getCurrentPass(u32 pass) const;
    u32 getCurrentPassCount() const;
    // Applies the render state of a pass unless the same single-pass state
    // is known to be in effect already.
    void applyRenderStates(u8 pass, u8 technique);
    // Makes a buffer drawable (uploaded, or left in client memory), binds it
    // on its target and answers the address its offsets start from: 0 for
    // an OpenGL object, the client copy otherwise (0 when it has none).
    std::uintptr_t prepareBuffer(IBuffer& buffer);
    // The draw call(s) of one pass under the cached front polygon mode.
    void drawPass(const CPrimitiveStream& primitives, std::uintptr_t indexAddress);
    // Indexed quads as one triangle list expanded from the client copy of
    // the indices; per-quad strips when there is no client copy.
    void drawIndexedQuads(const CPrimitiveStream& primitives, std::uintptr_t indexAddress);

    CGLTextureUnitCache m_textureUnits;
    CGLBufferBindingCache m_bufferBindings;
};

} // namespace video
} // namespace quarn
