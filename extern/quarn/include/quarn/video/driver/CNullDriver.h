#pragma once

#include "quarn/core/CMatrix4.h"
#include "quarn/video/buffer/IBuffer.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/video/driver/IVideoDriver.h"

namespace quarn {
namespace video {

// The driver that draws nothing: draws and clears do nothing, render-state
// setters are ignored and getters answer fixed defaults, buffers and
// textures live in client memory only, and only the three transforms are
// kept. Everything above the driver (managers, materials, shaders, the
// render-target stack, immediate drawing) runs for real, so it serves as
// the headless driver and as the base of drivers that record draws.
class CNullDriver : public IVideoDriver {
public:
    // A buffer of client memory; mappings give that memory.
    class CBuffer : public IBuffer {
    public:
        CBuffer(E_BUFFER_TYPE type, u32 size, void* data, bool takeOwnership);
        void bindImpl(bool releaseClientCopy) override;
        void unbindImpl() override;
        void* mapImpl(u32 access) const override;
        void unmapImpl() const override;
        void* getMappedPtr() const override;
        boost::intrusive_ptr<IBuffer> cloneImpl() const override;
    };

    class CTexture : public ITexture {
    public:
        CTexture(const char* name, IVideoDriver* driver, const STextureDesc& desc);
        IVideoDriver* getDriver() const { return m_driver; }
        // There is nothing to upload: the pending data and mipmap marks are
        // dropped, and nothing was bound.
        bool bindImpl(bool releaseClientCopy) override;

    private:
        IVideoDriver* m_driver;
    };

    class CFramebuffer : public IFramebuffer {
    public:
        CFramebuffer(IVideoDriver* driver, const core::dimension2di& size) : IFramebuffer(driver, size) {}
        void bind() override {}
        void unbind() override {}
    };

    // A driver of its own: it creates its managers and default light and
    // registers one dynamic light, the ambient light and the fog blocks.
    explicit CNullDriver(const SDriverCreationParameters& parameters);
    // Shares the other driver's device, managers and default light; its
    // global parameters are the other driver's.
    explicit CNullDriver(IVideoDriver* other);
    ~CNullDriver() override;

    bool beginScene() override;
    bool endScene() override;
    bool beginScene2D() override { return true; }
    bool endScene2D() override { return true; }
    void draw2DLine(const core::position2di&, const core::position2di&, SColor) override {}
    bool draw2DRectangle(const core::rect<s32>&, const core::rect<s32>&, const SColor*,
                         const core::rect<s32>*) override {
        return true;
    }

    E_DRIVER_TYPE getDriverType() const override { return EDT_NULL; }
    bool checkDriverReset() override { return false; }
    E_PIXEL_FORMAT getColorFormat() const override { return EPF_R5G6B5; }

    void setTransform(E_TRANSFORMATION_STATE state, const core::matrix4& matrix) override;
    const core::matrix4& getTransform(E_TRANSFORMATION_STATE state) const override;
    void restoreShadowState() override {}

    // Usage is always client memory, whatever is asked for.
    boost::intrusive_ptr<IBuffer> createBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage, u32 size, void* data,
                                               bool takeOwnership) override;
    boost::intrusive_ptr<IRenderBuffer> createRenderBuffer(const core::dimension2di&, E_PIXEL_FORMAT) override {
        return boost::intrusive_ptr<IRenderBuffer>();
    }
    boost::intrusive_ptr<IRenderTarget> createRenderTarget(const boost::intrusive_ptr<ITexture>&, u32) override {
        return boost::intrusive_ptr<IRenderTarget>();
    }
    boost::intrusive_ptr<CImage> createScreenShot() override;
    bool captureFramebufferImpl(const boost::intrusive_ptr<ITexture>&, const core::position2di&,
                                const core::rect<s32>&, u8, u32, bool) override {
        return false;
    }
    bool swapBuffers(s32) override { return true; }
    void clearBuffers(s32) override {}

    bool getBlendEnable() const override { return false; }
    void setBlendEnable(bool) override {}
    SColor getBlendColor() const override { return SColor(0, 0, 0, 0); }
    void setBlendColor(SColor) override {}
    E_BLEND_EQUATION getBlendEquation() const override { return (E_BLEND_EQUATION)0; }
    void setBlendEquation(E_BLEND_EQUATION) override {}
    void getBlendFunc(E_BLEND_FACTOR& source, E_BLEND_FACTOR& destination) const override {
        source = (E_BLEND_FACTOR)1;
        destination = (E_BLEND_FACTOR)0;
    }
    void setBlendFunc(E_BLEND_FACTOR, E_BLEND_FACTOR) override {}
    void getColorMask(bool& red, bool& green, bool& blue, bool& alpha) const override {
        red = green = blue = alpha = true;
    }
    void setColorMask(bool, bool, bool, bool) override {}
    SColor getClearColor() const override { return SColor(0, 0, 0, 0); }
    void setClearColor(SColor) override {}
    bool getCullFaceEnable() const override { return false; }
    void setCullFaceEnable(bool) override {}
    E_FACE_SIDE getCullFace() const override { return (E_FACE_SIDE)0; }
    void setCullFace(E_FACE_SIDE) override {}
    E_FACE_WINDING getFrontFace() const override { return (E_FACE_WINDING)0; }
    void setFrontFace(E_FACE_WINDING) override {}
    bool getDepthTestEnable() const override { return false; }
    void setDepthTestEnable(bool) override {}
    E_COMPARE_FUNC getDepthFunc() const override { return (E_COMPARE_FUNC)1; }
    void setDepthFunc(E_COMPARE_FUNC) override {}
    bool getDepthMask() const override { return true; }
    void setDepthMask(bool) override {}
    f32 getClearDepth() const override { return 0.0f; }
    void setClearDepth(f32) override {}
    void getDepthRange(f32& nearValue, f32& farValue) const override {
        nearValue = 0.0f;
        farValue = 1.0f;
    }
    void setDepthRange(f32, f32) override {}
    bool getDitherEnable() const override { return false; }
    void setDitherEnable(bool) override {}
    f32 getLineWidth() const override { return 1.0f; }
    void setLineWidth(f32) override {}
    f32 getPointSize() const override { return 1.0f; }
    void setPointSize(f32) override {}
    E_POLYGON_MODE getPolygonModeFront() const override { return (E_POLYGON_MODE)0; }
    void setPolygonModeFront(E_POLYGON_MODE) override {}
    E_POLYGON_MODE getPolygonModeBack() const override { return (E_POLYGON_MODE)0; }
    void setPolygonModeBack(E_POLYGON_MODE) override {}
    bool getPolygonOffsetFillEnable() const override { return false; }
    void setPolygonOffsetFillEnable(bool) override {}
    bool getPolygonOffsetLineEnable() const override { return false; }
    void setPolygonOffsetLineEnable(bool) override {}
    bool getPolygonOffsetPointEnable() const override { return false; }
    void setPolygonOffsetPointEnable(bool) override {}
    void getPolygonOffset(f32& factor, f32& units) const override {
        factor = 0.0f;
        units = 1.0f;
    }
    void setPolygonOffset(f32, f32) override {}
    bool getSampleAlphaToCoverageEnable() const override { return false; }
    void setSampleAlphaToCoverageEnable(bool) override {}
    bool getSampleCoverageEnable() const override { return false; }
    void setSampleCoverageEnable(bool) override {}
    bool getSampleCoverageInvert() const override { return false; }
    void setSampleCoverageInvert(bool) override {}
    f32 getSampleCoverageValue() const override { return 0.0f; }
    void setSampleCoverageValue(f32) override {}
    bool getScissorEnable() const override { return false; }
    void setScissorEnable(bool) override {}
    // The viewport of the current render target.
    core::rect<s32> getScissor() const override;
    void setScissor(const core::rect<s32>&) override {}
    bool getStencilTestEnable() const override { return false; }
    void setStencilTestEnable(bool) override {}
    E_COMPARE_FUNC getStencilFunc() const override { return (E_COMPARE_FUNC)7; }
    void setStencilFunc(E_COMPARE_FUNC) override {}
    u8 getStencilFuncRef(bool* = 0) const override { return 0; }
    void setStencilFuncRef(u8) override {}
    u8 getStencilFuncMask(bool* = 0) const override { return 255; }
    void setStencilFuncMask(u8) override {}
    E_STENCIL_OP getStencilOpFail() const override { return (E_STENCIL_OP)0; }
    void setStencilOpFail(E_STENCIL_OP) override {}
    E_STENCIL_OP getStencilOpZFail() const override { return (E_STENCIL_OP)0; }
    void setStencilOpZFail(E_STENCIL_OP) override {}
    E_STENCIL_OP getStencilOpZPass() const override { return (E_STENCIL_OP)0; }
    void setStencilOpZPass(E_STENCIL_OP) override {}
    u8 getStencilMask(bool* = 0) const override { return 255; }
    void setStencilMask(u8) override {}
    u8 getClearStencil() const override { return 0; }
    void setClearStencil(u8) override {}
    void getRenderState(detail::renderpass::SRenderState&) const override {}
    void setRenderState(const detail::renderpass::SRenderState&) override {}

    void setViewportImpl(const core::rect<s32>&) override {}
    u32 getMaxUserClipPlanes() const override { return 0; }

    u32 drawImpl(const CVertexStreams&, const CPrimitiveStream&, CDriverBinding**) override { return 0; }
    boost::intrusive_ptr<ITexture> createTextureImpl(const char* name, const STextureDesc& desc) override;
    void commitCurrentMaterial() override {}
    void commitMaterialRenderer() override {}

    // Pushes the screen framebuffer of the device's window size.
    virtual bool initDriver();
    virtual bool setRenderTarget(const boost::intrusive_ptr<ITexture>&, s32) { return false; }
    // Static-batch compilation and the commit of a material it asks for:
    // nothing to do without a graphics API.
    virtual void beginCompile(ICompileData*) {}
    virtual void endCompile() {}
    virtual void commitCurrentMaterial(bool) {}

    // Logs "Using renderer: " and the driver name.
    void printVersion() const;

protected:
    // As the first constructor with that many dynamic lights.
    CNullDriver(const SDriverCreationParameters& parameters, u16 dynamicLightCount);

private:
    core::matrix4 m_transforms[ETS_COUNT];
};

// The null driver of a device (count 1, the caller's).
CNullDriver* createNullDriver(const SDriverCreationParameters& parameters);

} // namespace video
} // namespace quarn
