#pragma once

#include "EGLExtension.h"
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

namespace detail {
namespace driver {

// A group of driver states saved and restored together (getRenderState /
// setRenderState): nine words.
//   word 0: bits 0-7 stencil write mask, 8-15 clear stencil, 16-19 colour
//           mask red, green, blue, alpha, 20 dither, 21 scissor test; other
//           bits are the caller's and are kept
//   word 1: clear colour; 2: clear depth; 3, 4: depth range near, far;
//   words 5-8: scissor rectangle left, top, right, bottom.
struct SRenderState {
    static constexpr u32 StencilMaskShift = 0;
    static constexpr u32 ClearStencilShift = 8;
    static constexpr u32 ColorMaskRedBit = 1u << 16;
    static constexpr u32 ColorMaskGreenBit = 1u << 17;
    static constexpr u32 ColorMaskBlueBit = 1u << 18;
    static constexpr u32 ColorMaskAlphaBit = 1u << 19;
    static constexpr u32 DitherBit = 1u << 20;
    static constexpr u32 ScissorBit = 1u << 21;
    static constexpr u32 DriverBits = 0x003FFFFFu;

    u32 flags = 0;
    SColor clearColor;
    f32 clearDepth = 1.0f;
    f32 depthRangeNear = 0.0f;
    f32 depthRangeFar = 1.0f;
    core::rect<s32> scissor;
};

} // namespace driver
} // namespace detail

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
// pixel-format table, and the bases of the driver's resource classes.
//
// The shadow state is valid from construction; it matches OpenGL once
// restoreShadowState ran and stays matched while every change goes through
// the driver. Code that changes OpenGL state behind the driver's back calls
// restoreShadowState afterwards. Main thread only.
class CCommonGLDriverBase : public IVideoDriver {
public:
    // Resource bases; each is defined in a header of its own.
    class CTextureBase;
    class CBufferBase;
    class CFramebufferBase;
    class CRenderTargetBase;
    class CRenderBufferBase;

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
    bool getFlipY() const { return m_flipY; }
    const SCommonShadowState& getCommonShadowState() const { return m_commonShadowState; }
    // The four corners of the last 2D rectangle drawn.
    const S2DVertex* get2DQuadVertices() const { return m_2DQuadVertices; }

    // Records the extensions named in a GL_EXTENSIONS text and logs every
    // name; a null text records nothing.
    void initExtensions(const char* text);
    // Fills the pixel-format table from the recorded extensions.
    void initPixelFormatTable();

    // Shadow render state.
    bool getBlendEnable() const override { return m_blendEnable; }
    SColor getBlendColor() const override { return m_blendColor; }
    E_BLEND_EQUATION getBlendEquation() const override { return m_blendEquation; }
    void getBlendFunc(E_BLEND_FACTOR& source, E_BLEND_FACTOR& destination) const override;
    void getColorMask(bool& red, bool& green, bool& blue, bool& alpha) const override;
    SColor getClearColor() const override { return m_clearColor; }
    bool getCullFaceEnable() const override { return m_cullFaceEnable; }
    E_FACE_SIDE getCullFace() const override { return m_cullFace; }
    E_FACE_WINDING getFrontFace() const override { return m_frontFace; }
    bool getDepthTestEnable() const override { return m_depthTestEnable; }
    E_COMPARE_FUNC getDepthFunc() const override { return m_depthFunc; }
    bool getDepthMask() const override { return m_depthMask; }
    f32 getClearDepth() const override { return m_clearDepth; }
    void getDepthRange(f32& nearValue, f32& farValue) const override;
    bool getDitherEnable() const override { return m_ditherEnable; }
    f32 getLineWidth() const override { return m_lineWidth; }
    f32 getPointSize() const override { return m_pointSize; }
    E_POLYGON_MODE getPolygonModeFront() const override { return m_polygonModeFront; }
    E_POLYGON_MODE getPolygonModeBack() const override { return m_polygonModeBack; }
    bool getPolygonOffsetFillEnable() const override { return m_polygonOffsetFillEnable; }
    bool getPolygonOffsetLineEnable() const override { return m_polygonOffsetLineEnable; }
    bool getPolygonOffsetPointEnable() const override { return m_polygonOffsetPointEnable; }
    void getPolygonOffset(f32& factor, f32& units) const override;
    bool getSampleAlphaToCoverageEnable() const override { return m_sampleAlphaToCoverageEnable; }
    bool getSampleCoverageEnable() const override { return m_sampleCoverageEnable; }
    bool getSampleCoverageInvert() const override { return m_sampleCoverageInvert; }
    f32 getSampleCoverageValue() const override { return m_sampleCoverageValue; }
    bool getScissorEnable() const override { return m_scissorEnable; }
    core::rect<s32> getScissor() const override { return m_scissor; }
    bool getStencilTestEnable() const override { return m_stencilTestEnable; }
    E_COMPARE_FUNC getStencilFunc() const override { return m_stencilFunc; }
    // The flag pointers of the stencil getters are left untouched.
    u8 getStencilFuncRef(bool* = 0) const override { return m_stencilFuncRef; }
    u8 getStencilFuncMask(bool* = 0) const override { return m_stencilFuncMask; }
    E_STENCIL_OP getStencilOpFail() const override { return m_stencilOpFail; }
    E_STENCIL_OP getStencilOpZFail() const override { return m_stencilOpZFail; }
    E_STENCIL_OP getStencilOpZPass() const override { return m_stencilOpZPass; }
    u8 getStencilMask(bool* = 0) const override { return m_stencilMask; }
    u8 getClearStencil() const override { return m_clearStencil; }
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

    // Shadow render state, with the values OpenGL starts with where the
    // driver does not choose otherwise.
    bool m_blendEnable;
    bool m_cullFaceEnable;
    bool m_depthTestEnable;
    bool m_depthMask;
    bool m_ditherEnable;
    bool m_polygonOffsetFillEnable;
    bool m_polygonOffsetLineEnable;
    bool m_polygonOffsetPointEnable;
    bool m_sampleAlphaToCoverageEnable;
    bool m_sampleCoverageEnable;
    bool m_sampleCoverageInvert;
    bool m_scissorEnable;
    bool m_stencilTestEnable;
    E_FACE_SIDE m_cullFace;
    E_FACE_WINDING m_frontFace;
    E_COMPARE_FUNC m_depthFunc;
    E_POLYGON_MODE m_polygonModeFront;
    E_POLYGON_MODE m_polygonModeBack;
    bool m_colorMask[4];
    E_COMPARE_FUNC m_stencilFunc;
    u8 m_stencilFuncRef;
    u8 m_stencilFuncMask;
    E_STENCIL_OP m_stencilOpFail;
    E_STENCIL_OP m_stencilOpZFail;
    E_STENCIL_OP m_stencilOpZPass;
    u8 m_stencilMask;
    u8 m_clearStencil;
    E_BLEND_EQUATION m_blendEquation;
    E_BLEND_FACTOR m_blendSource;
    E_BLEND_FACTOR m_blendDestination;
    SColor m_blendColor;
    SColor m_clearColor;
    f32 m_clearDepth;
    f32 m_depthRangeNear;
    f32 m_depthRangeFar;
    f32 m_lineWidth;
    f32 m_pointSize;
    f32 m_polygonOffsetFactor;
    f32 m_polygonOffsetUnits;
    f32 m_sampleCoverageValue;
    // The rectangles are in the current target's terms: the GL rectangles
    // sent for them hold only for the target (and orientation) they were
    // sent with.
    core::rect<s32> m_scissor;
    E_ORIENTATION m_scissorOrientation;
    const IRenderTarget* m_scissorTarget;
    core::rect<s32> m_viewport;
    E_ORIENTATION m_viewportOrientation;
    const IRenderTarget* m_viewportTarget;
    SCommonShadowState m_commonShadowState;

    // Capabilities.
    std::bitset<EXTENSION_COUNT> m_extensions;
    u32 m_glVersion;
    f32 m_maxAnisotropy;
    u8 m_maxColorAttachments;
    s32 m_maxVertexAttributes;
    bool m_flipY;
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
