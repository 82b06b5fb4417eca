#pragma once

#include "SDriverRenderState.h"
#include "SGLFunctions.h"

#include "quarn/core/rect.h"
#include "quarn/core/SColor.h"
#include "quarn/video/driver/EOrientation.h"
#include "quarn/video/shader/EBlendEquation.h"
#include "quarn/video/shader/EBlendFactor.h"
#include "quarn/video/shader/ECompareFunc.h"
#include "quarn/video/shader/EFaceSide.h"
#include "quarn/video/shader/EFaceWinding.h"
#include "quarn/video/shader/EPolygonMode.h"
#include "quarn/video/shader/EStencilOp.h"

namespace quarn {
namespace video {

class IRenderTarget;

namespace detail {
namespace renderpass {
struct SRenderState;
}
} // namespace detail

// The OpenGL render state the driver last set, and the one place that
// compares a wanted value with it and issues the OpenGL call when it
// differs. An unchanged value costs the comparison only.
//
// A setter that is about to change OpenGL state calls the before-change
// hook first (the driver flushes its pending batch there, so batched
// geometry is drawn under the state it was recorded with). applyPass is the
// pass switch: whoever switches passes has flushed already, so it calls no
// hook. Values start as OpenGL starts, except where the driver chooses
// otherwise (depth test on). Main thread, context current.
class CGLRenderStateCache {
public:
    // The shadow values, read by the driver's getters so that no getter
    // queries OpenGL.
    struct SValues {
        bool blendEnable = false;
        bool cullFaceEnable = false;
        bool depthTestEnable = true;
        bool depthMask = true;
        bool ditherEnable = false;
        bool polygonOffsetFillEnable = false;
        bool polygonOffsetLineEnable = false;
        bool polygonOffsetPointEnable = false;
        bool sampleAlphaToCoverageEnable = false;
        bool sampleCoverageEnable = false;
        bool sampleCoverageInvert = false;
        bool scissorEnable = false;
        bool stencilTestEnable = false;
        bool colorMask[4] = {true, true, true, true};
        E_FACE_SIDE cullFace = EFS_BACK;
        // Unflipped: OpenGL gets the flipped winding while flipY is set.
        E_FACE_WINDING frontFace = EFW_CCW;
        E_COMPARE_FUNC depthFunc = ECF_LEQUAL;
        E_POLYGON_MODE polygonModeFront = EPM_FILL;
        E_POLYGON_MODE polygonModeBack = EPM_FILL;
        E_COMPARE_FUNC stencilFunc = ECF_ALWAYS;
        u8 stencilFuncRef = 0;
        u8 stencilFuncMask = 255;
        E_STENCIL_OP stencilOpFail = ESO_KEEP;
        E_STENCIL_OP stencilOpZFail = ESO_KEEP;
        E_STENCIL_OP stencilOpZPass = ESO_KEEP;
        u8 stencilMask = 255;
        u8 clearStencil = 0;
        E_BLEND_EQUATION blendEquation = EBE_ADD;
        E_BLEND_FACTOR blendSource = EBF_ONE;
        E_BLEND_FACTOR blendDestination = EBF_ZERO;
        SColor blendColor = SColor(0, 0, 0, 0);
        SColor clearColor = SColor(0, 0, 0, 255);
        f32 clearDepth = 1.0f;
        f32 depthRangeNear = 0.0f;
        f32 depthRangeFar = 1.0f;
        f32 lineWidth = 1.0f;
        // Stored only: points reach shaders as an automatic parameter.
        f32 pointSize = 1.0f;
        f32 polygonOffsetFactor = 0.0f;
        f32 polygonOffsetUnits = 1.0f;
        f32 sampleCoverageValue = 1.0f;
        // While set, OpenGL's picture is upside down (a render target other
        // than the screen is bound).
        bool flipY = false;
    };

    // A rectangle in the current target's terms, with what the OpenGL
    // rectangle sent for it depends on: it holds only for that target and
    // orientation.
    struct SArea {
        core::rect<s32> rectangle = core::rect<s32>(0, 0, 0, 0);
        E_ORIENTATION orientation = EO_0;
        const IRenderTarget* target = 0;

        bool matches(const core::rect<s32>& r, E_ORIENTATION o, const IRenderTarget* t) const {
            return r == rectangle && o == orientation && t == target;
        }
    };

    typedef void (*BeforeChange)(void* context);

    CGLRenderStateCache() {}

    // Called before any setter issues a call; null for none.
    void setBeforeChange(BeforeChange hook, void* context) {
        m_beforeChange = hook;
        m_beforeChangeContext = context;
    }
    const SValues& get() const { return m_values; }

    void setBlendEnable(bool enable);
    void setBlendColor(SColor color);
    void setBlendEquation(E_BLEND_EQUATION equation);
    void setBlendFunc(E_BLEND_FACTOR source, E_BLEND_FACTOR destination);
    void setColorMask(bool red, bool green, bool blue, bool alpha);
    void setClearColor(SColor color);
    void setCullFaceEnable(bool enable);
    void setCullFace(E_FACE_SIDE side);
    void setFrontFace(E_FACE_WINDING winding);
    void setDepthTestEnable(bool enable);
    void setDepthFunc(E_COMPARE_FUNC func);
    void setDepthMask(bool enable);
    void setClearDepth(f32 depth);
    void setDepthRange(f32 nearValue, f32 farValue);
    void setDitherEnable(bool enable);
    void setLineWidth(f32 width);
    // Stored only; a change still calls the hook, as every state change does.
    void setPointSize(f32 size);
    void setPolygonModeFront(E_POLYGON_MODE mode);
    void setPolygonModeBack(E_POLYGON_MODE mode);
    void setPolygonOffsetFillEnable(bool enable);
    void setPolygonOffset(f32 factor, f32 units);
    void setSampleAlphaToCoverageEnable(bool enable);
    void setSampleCoverageEnable(bool enable);
    void setSampleCoverageInvert(bool invert);
    void setSampleCoverageValue(f32 value);
    void setScissorEnable(bool enable);
    void setStencilMask(u8 mask);
    void setClearStencil(u8 stencil);
    // Re-issues the front face, flipped or not; no hook (the target switch
    // that flips has flushed).
    void setFlipY(bool flip);

    // A pass switch: issues only what differs from the pass's packed state;
    // no hook, no allocation. Stencil testing is only ever switched off.
    void applyPass(const detail::renderpass::SRenderState& state);
    // The driver block's states besides the scissor rectangle, which needs
    // the target's terms (the driver's); no hook. The stencil bits are not
    // applied: the driver does no stencil work.
    void applyBlock(const detail::driver::SRenderState& state);
    // The cached values of every field a pass state carries.
    void read(detail::renderpass::SRenderState& state) const;
    // The driver block's fields; the caller's bits of word 0 are kept.
    void read(detail::driver::SRenderState& state) const;

    // The scissor and viewport keys. take* answers false when the key
    // matches (nothing to send) and records it otherwise.
    const SArea& getScissor() const { return m_scissor; }
    const SArea& getViewport() const { return m_viewport; }
    bool takeScissor(const core::rect<s32>& r, E_ORIENTATION o, const IRenderTarget* t);
    bool takeViewport(const core::rect<s32>& r, E_ORIENTATION o, const IRenderTarget* t);

    // Pushes every cached value into OpenGL (after foreign OpenGL code), the
    // blend equation only when the context has it; the scissor rectangle is
    // the caller's.
    void reissue(bool blendEquation) const;

    // Enables or disables a capability through glEnable/glDisable.
    static void setCapability(GLenum capability, bool enable);

private:
    void beforeChange() const {
        if (m_beforeChange)
            m_beforeChange(m_beforeChangeContext);
    }
    void issueFrontFace() const;
    void applyPolygonOffset(const detail::renderpass::SRenderState& state);
    void changeColorMask(bool red, bool green, bool blue, bool alpha);

    SValues m_values;
    SArea m_scissor;
    SArea m_viewport;
    BeforeChange m_beforeChange = 0;
    void* m_beforeChangeContext = 0;
};

} // namespace video
} // namespace quarn
