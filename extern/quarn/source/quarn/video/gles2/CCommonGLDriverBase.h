#pragma once

#include "CGLRenderStateCache.h"
#include "EGLExtension.h"
#include "SDriverRenderState.h"
#include "SGLFunctions.h"

#include "quarn/core/CMatrix4.h"
#include "quarn/core/quarnAssert.h"
#include "quarn/core/quarnString.h"
#include "quarn/core/rect.h"
#include "quarn/video/buffer/EBufferType.h"
#include "quarn/video/driver/EOrientation.h"
#include "quarn/video/image/EPixelFormat.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <bitset>

namespace quarn {
namespace video {

// How a pixel format lives in OpenGL: the format textures and render targets
// of it are stored in (EPF_UNKNOWN when OpenGL cannot hold it), and the
// values that glTexImage2D / glCompressedTexImage2D and glRenderbufferStorage
// take (0 where the format cannot be used that way).
struct SGLFormatInfo {
    u16 textureFormat;
    u16 renderFormat;
    u32 internalFormat;
    u32 format;
    u32 type;
    u32 renderbufferFormat;
};

// The OpenGL state the driver last set, besides the render states.
struct SCommonShadowState {
    s32 unpackAlignment;
    // Bit i: vertex attribute array i is enabled.
    u32 enabledVertexAttributeArrays;

    SCommonShadowState() : unpackAlignment(4), enabledVertexAttributeArrays(0) {}
};

// The graphics-API-independent half of the OpenGL ES 2 driver: the shadow
// copy of the OpenGL state (read back by every getter, so a getter never
// queries OpenGL), the extension set, the transformation copies and the
// pixel-format table.
//
// The shadow state is valid from construction; it matches OpenGL once
// restoreShadowState ran and stays matched while every change goes through
// the driver. Code that changes OpenGL state behind the driver's back calls
// restoreShadowState afterwards. Main thread only.
class CCommonGLDriverBase : public IVideoDriver {
public:
    static constexpr u32 EXTENSION_COUNT = EGLX_COUNT;
    // Formats L8 .. STENCIL8; EPF_UNKNOWN has no record.
    static constexpr u32 FORMAT_COUNT = EPF_UNKNOWN;

    // One corner of the 2D quad, in the layout of the interface's textured
    // stream set: texture coordinates, colour, position.
    struct S2DVertex {
        f32 u, v;
        SColor color;
        f32 x, y, z;
    };

    // The device and the shader manager go to the interface, which makes the
    // other managers and the default light itself.
    CCommonGLDriverBase(const SDriverCreationParameters& parameters, IShaderManager* shaderManager);
    ~CCommonGLDriverBase() override;

    // Brings the driver up on the context current on this thread; false when
    // it cannot be used.
    virtual bool initDriver() = 0;

    E_PIXEL_FORMAT getColorFormat() const override { return m_colorFormat; }
    const core::matrix4& getTransform(E_TRANSFORMATION_STATE state) const override;

    // Extensions and capabilities found by initialisation.
    // A value past the table is a caller's error: false (and an assert in
    // debug builds) instead of the bitset's exception.
    bool queryExtension(E_GL_EXTENSION extension) const {
        QUARN_ASSERT((u32)extension < EXTENSION_COUNT);
        return (u32)extension < EXTENSION_COUNT && m_extensions[extension];
    }
    // major * 100 + minor of GL_VERSION; 0 until initialised.
    u32 getGLVersion() const { return m_glVersion; }
    f32 getMaxAnisotropy() const { return m_maxAnisotropy; }
    u8 getMaxColorAttachments() const { return m_maxColorAttachments; }
    s32 getMaxVertexAttributes() const { return m_maxVertexAttributes; }
    const core::stringc& getVersionText() const { return m_versionText; }
    // The record of a format; EPF_UNKNOWN and values past it read as a record
    // that stores nothing.
    const SGLFormatInfo& getFormatInfo(E_PIXEL_FORMAT format) const;
    // True while a render target other than the screen is bound: OpenGL's
    // picture is upside down, so the front-face winding is flipped.
    bool getFlipY() const { return m_renderState.get().flipY; }
    const SCommonShadowState& getCommonShadowState() const { return m_commonShadowState; }
    // The four corners of the last 2D rectangle drawn.
    const S2DVertex* get2DQuadVertices() const { return m_2DQuadVertices; }

    // Records the extensions named in a GL_EXTENSIONS text and logs every
    // name; a null text records nothing.
    void initExtensions(const char* text);
    // Fills the pixel-format table from the recorded extensions.
    void initPixelFormatTable();

    // Shadow render state.
    bool getBlendEnable() const override { return m_renderState.get().blendEnable; }
    SColor getBlendColor() const override { return m_renderState.get().blendColor; }
    E_BLEND_EQUATION getBlendEquation() const override { return m_renderState.get().blendEquation; }
    void getBlendFunc(E_BLEND_FACTOR& source, E_BLEND_FACTOR& destination) const override;
    void getColorMask(bool& red, bool& green, bool& blue, bool& alpha) const override;
    SColor getClearColor() const override { return m_renderState.get().clearColor; }
    bool getCullFaceEnable() const override { return m_renderState.get().cullFaceEnable; }
    E_FACE_SIDE getCullFace() const override { return m_renderState.get().cullFace; }
    E_FACE_WINDING getFrontFace() const override { return m_renderState.get().frontFace; }
    bool getDepthTestEnable() const override { return m_renderState.get().depthTestEnable; }
    E_COMPARE_FUNC getDepthFunc() const override { return m_renderState.get().depthFunc; }
    bool getDepthMask() const override { return m_renderState.get().depthMask; }
    f32 getClearDepth() const override { return m_renderState.get().clearDepth; }
    void getDepthRange(f32& nearValue, f32& farValue) const override;
    bool getDitherEnable() const override { return m_renderState.get().ditherEnable; }
    f32 getLineWidth() const override { return m_renderState.get().lineWidth; }
    f32 getPointSize() const override { return m_renderState.get().pointSize; }
    E_POLYGON_MODE getPolygonModeFront() const override { return m_renderState.get().polygonModeFront; }
    E_POLYGON_MODE getPolygonModeBack() const override { return m_renderState.get().polygonModeBack; }
    bool getPolygonOffsetFillEnable() const override { return m_renderState.get().polygonOffsetFillEnable; }
    bool getPolygonOffsetLineEnable() const override { return m_renderState.get().polygonOffsetLineEnable; }
    bool getPolygonOffsetPointEnable() const override { return m_renderState.get().polygonOffsetPointEnable; }
    void getPolygonOffset(f32& factor, f32& units) const override;
    bool getSampleAlphaToCoverageEnable() const override { return m_renderState.get().sampleAlphaToCoverageEnable; }
    bool getSampleCoverageEnable() const override { return m_renderState.get().sampleCoverageEnable; }
    bool getSampleCoverageInvert() const override { return m_renderState.get().sampleCoverageInvert; }
    f32 getSampleCoverageValue() const override { return m_renderState.get().sampleCoverageValue; }
    bool getScissorEnable() const override { return m_renderState.get().scissorEnable; }
    core::rect<s32> getScissor() const override { return m_renderState.getScissor().rectangle; }
    bool getStencilTestEnable() const override { return m_renderState.get().stencilTestEnable; }
    E_COMPARE_FUNC getStencilFunc() const override { return m_renderState.get().stencilFunc; }
    // The flag pointers of the stencil getters are left untouched.
    u8 getStencilFuncRef(bool* = 0) const override { return m_renderState.get().stencilFuncRef; }
    u8 getStencilFuncMask(bool* = 0) const override { return m_renderState.get().stencilFuncMask; }
    E_STENCIL_OP getStencilOpFail() const override { return m_renderState.get().stencilOpFail; }
    E_STENCIL_OP getStencilOpZFail() const override { return m_renderState.get().stencilOpZFail; }
    E_STENCIL_OP getStencilOpZPass() const override { return m_renderState.get().stencilOpZPass; }
    u8 getStencilMask(bool* = 0) const override { return m_renderState.get().stencilMask; }
    u8 getClearStencil() const override { return m_renderState.get().clearStencil; }
    // The pass form: the shadow values of every field a pass state carries.
    void getRenderState(detail::renderpass::SRenderState& state) const override;
    // The driver block form; caller bits of word 0 are kept.
    void getRenderState(detail::driver::SRenderState& state) const;

    // The orientation the viewport and scissor caches compare with: the
    // screen's while only the screen framebuffer is bound, else 0.
    E_ORIENTATION getOrientationTag() const;

protected:
    void recordGLVersion(const char* text);

    // Transformation copies (view, world, projection).
    core::matrix4 m_transforms[ETS_COUNT];

    // Shadow render state: the values the getters read, the setters' cache.
    CGLRenderStateCache m_renderState;
    SCommonShadowState m_commonShadowState;

    // Capabilities.
    std::bitset<EXTENSION_COUNT> m_extensions;
    u32 m_glVersion;
    f32 m_maxAnisotropy;
    u8 m_maxColorAttachments;
    s32 m_maxVertexAttributes;
    E_PIXEL_FORMAT m_colorFormat;
    core::stringc m_versionText;
    SGLFormatInfo m_formats[FORMAT_COUNT];

    // 2D mode: whether batching was already on when it began, the quad
    // every 2D rectangle is drawn from, and the view, world and projection
    // in force before it.
    bool m_2DBatchingWasOn = false;
    S2DVertex m_2DQuadVertices[4];
    core::matrix4 m_2DSavedTransforms[ETS_COUNT];
};

static_assert(sizeof(CCommonGLDriverBase::S2DVertex) == 24, "2D vertices follow the textured stream layout");

} // namespace video
} // namespace quarn
