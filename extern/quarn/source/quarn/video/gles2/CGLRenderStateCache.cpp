/*
 * Mirrors OpenGL's render state in m_values so that ordinary changes reach OpenGL only when a
 * value differs. State comes in through the single setters, which call beforeChange first, through
 * applyPass with a render pass's state, and through applyBlock with the driver's state block; the
 * last two skip that hook. The read functions copy the mirror back into the same two structures,
 * and reissue sends mirrored values without comparing. All this holds only while mirror and OpenGL
 * agree, so a new GL call for this state needs a matching store.
 */
#include "CGLRenderStateCache.h"

#include "GLEnumMaps.h"

#include "quarn/video/driver/material/SRenderState.h"

namespace quarn {
namespace video {

using detail::gl;
// detail::driver has an SRenderState as well; the alias marks the render pass's one in the
// functions below.
typedef detail::renderpass::SRenderState SPassState;

namespace {

// Channels go to OpenGL as multiples of 1/255.
const f32 ChannelScale = 0.003921569f;

// Takes the entry point as a parameter because glBlendColor and glClearColor share one signature.
// A channel of 128 becomes 128 * 0.003921569, about 0.502, and 255 becomes about 1.
void colorGL(void(GL_APIENTRY* call)(GLfloat, GLfloat, GLfloat, GLfloat), SColor color) {
    call(color.getRed() * ChannelScale, color.getGreen() * ChannelScale, color.getBlue() * ChannelScale,
         color.getAlpha() * ChannelScale);
}

} // namespace

// Touches OpenGL only. A caller that changes the state has to store the new value itself, while
// reissue can use this to send a value that is already stored.
void CGLRenderStateCache::setCapability(GLenum capability, bool enable) {
    if (enable)
        gl().glEnable(capability);
    else
        gl().glDisable(capability);
}

// Merges two mirrored values into one GL setting: mirroring the image in Y reverses the order of a
// triangle's corners, so flipY swaps the winding. With flipY set, winding 0 looks up 1 - 0 = 1 and
// winding 1 looks up 0. The subtraction relies on windings being 0 or 1, since a 2 would wrap
// round. Both values are read from m_values, so they must be stored before the call.
void CGLRenderStateCache::issueFrontFace() const {
    const u32 winding = (u32)m_values.frontFace;
    gl().glFrontFace(detail::lookUpGL(detail::FaceWindingMap, m_values.flipY ? 1u - winding : winding));
}

// Each setter: nothing when unchanged; else the hook, the call, the store.

void CGLRenderStateCache::setBlendEnable(bool enable) {
    if (m_values.blendEnable == enable)
        return;
    // The hook runs while mirror and OpenGL both still hold the old value, so whatever it does
    // happens under the state in force until now. Calling it after the GL call would put that work
    // under the new state.
    beforeChange();
    setCapability(GL_BLEND, enable);
    m_values.blendEnable = enable;
}

void CGLRenderStateCache::setBlendColor(SColor color) {
    if (m_values.blendColor == color)
        return;
    beforeChange();
    colorGL(gl().glBlendColor, color);
    m_values.blendColor = color;
}

void CGLRenderStateCache::setBlendEquation(E_BLEND_EQUATION equation) {
    if (m_values.blendEquation == equation)
        return;
    beforeChange();
    gl().glBlendEquation(detail::lookUpGL(detail::BlendEquationMap, equation));
    m_values.blendEquation = equation;
}

void CGLRenderStateCache::setBlendFunc(E_BLEND_FACTOR source, E_BLEND_FACTOR destination) {
    // One GL call sets both factors, so the early return needs both to match, and a change of
    // either sends the pair.
    if (m_values.blendSource == source && m_values.blendDestination == destination)
        return;
    beforeChange();
    gl().glBlendFunc(detail::lookUpGL(detail::BlendFactorMap, source),
                     detail::lookUpGL(detail::BlendFactorMap, destination));
    m_values.blendSource = source;
    m_values.blendDestination = destination;
}

void CGLRenderStateCache::setColorMask(bool red, bool green, bool blue, bool alpha) {
    if (m_values.colorMask[0] == red && m_values.colorMask[1] == green && m_values.colorMask[2] == blue &&
        m_values.colorMask[3] == alpha)
        return;
    beforeChange();
    // Sends and stores in one step, so no store follows here.
    changeColorMask(red, green, blue, alpha);
}

void CGLRenderStateCache::setClearColor(SColor color) {
    if (m_values.clearColor == color)
        return;
    beforeChange();
    colorGL(gl().glClearColor, color);
    m_values.clearColor = color;
}

void CGLRenderStateCache::setCullFaceEnable(bool enable) {
    if (m_values.cullFaceEnable == enable)
        return;
    beforeChange();
    setCapability(GL_CULL_FACE, enable);
    m_values.cullFaceEnable = enable;
}

void CGLRenderStateCache::setCullFace(E_FACE_SIDE side) {
    if (m_values.cullFace == side)
        return;
    beforeChange();
    gl().glCullFace(detail::lookUpGL(detail::FaceCullingMap, side));
    m_values.cullFace = side;
}

void CGLRenderStateCache::setFrontFace(E_FACE_WINDING winding) {
    if (m_values.frontFace == winding)
        return;
    beforeChange();
    // Stored before the GL call, unlike in the other setters, because issueFrontFace takes the
    // winding from m_values.
    m_values.frontFace = winding;
    issueFrontFace();
}

void CGLRenderStateCache::setDepthTestEnable(bool enable) {
    if (m_values.depthTestEnable == enable)
        return;
    beforeChange();
    setCapability(GL_DEPTH_TEST, enable);
    m_values.depthTestEnable = enable;
}

void CGLRenderStateCache::setDepthFunc(E_COMPARE_FUNC func) {
    if (m_values.depthFunc == func)
        return;
    beforeChange();
    gl().glDepthFunc(detail::lookUpGL(detail::CompareFuncMap, func));
    m_values.depthFunc = func;
}

void CGLRenderStateCache::setDepthMask(bool enable) {
    if (m_values.depthMask == enable)
        return;
    beforeChange();
    gl().glDepthMask(enable);
    m_values.depthMask = enable;
}

void CGLRenderStateCache::setClearDepth(f32 depth) {
    // An exact comparison is enough, as it only asks whether the value equals the one stored last.
    // A nearly equal depth is sent again, which costs one call and loses no precision.
    if (m_values.clearDepth == depth)
        return;
    beforeChange();
    gl().glClearDepthf(depth);
    m_values.clearDepth = depth;
}

void CGLRenderStateCache::setDepthRange(f32 nearValue, f32 farValue) {
    if (m_values.depthRangeNear == nearValue && m_values.depthRangeFar == farValue)
        return;
    beforeChange();
    gl().glDepthRangef(nearValue, farValue);
    m_values.depthRangeNear = nearValue;
    m_values.depthRangeFar = farValue;
}

void CGLRenderStateCache::setDitherEnable(bool enable) {
    if (m_values.ditherEnable == enable)
        return;
    beforeChange();
    setCapability(GL_DITHER, enable);
    m_values.ditherEnable = enable;
}

void CGLRenderStateCache::setLineWidth(f32 width) {
    if (m_values.lineWidth == width)
        return;
    beforeChange();
    gl().glLineWidth(width);
    m_values.lineWidth = width;
}

// OpenGL ES 2 has no call for the point size, which a vertex shader writes to gl_PointSize
// instead. The value is therefore only recorded, and read hands it back; the hook still runs
// before the change.
void CGLRenderStateCache::setPointSize(f32 size) {
    if (m_values.pointSize == size)
        return;
    beforeChange();
    m_values.pointSize = size;
}

// OpenGL ES 2 has no glPolygonMode, so the front and back modes are recorded for read and cause no
// GL call.
void CGLRenderStateCache::setPolygonModeFront(E_POLYGON_MODE mode) {
    if (m_values.polygonModeFront == mode)
        return;
    beforeChange();
    m_values.polygonModeFront = mode;
}

void CGLRenderStateCache::setPolygonModeBack(E_POLYGON_MODE mode) {
    if (m_values.polygonModeBack == mode)
        return;
    beforeChange();
    m_values.polygonModeBack = mode;
}

void CGLRenderStateCache::setPolygonOffsetFillEnable(bool enable) {
    if (m_values.polygonOffsetFillEnable == enable)
        return;
    beforeChange();
    setCapability(GL_POLYGON_OFFSET_FILL, enable);
    m_values.polygonOffsetFillEnable = enable;
}

void CGLRenderStateCache::setPolygonOffset(f32 factor, f32 units) {
    // The values are kept up to date whether or not the fill offset is enabled, so switching it on
    // later needs no second call for them.
    if (m_values.polygonOffsetFactor == factor && m_values.polygonOffsetUnits == units)
        return;
    beforeChange();
    gl().glPolygonOffset(factor, units);
    m_values.polygonOffsetFactor = factor;
    m_values.polygonOffsetUnits = units;
}

void CGLRenderStateCache::setSampleAlphaToCoverageEnable(bool enable) {
    if (m_values.sampleAlphaToCoverageEnable == enable)
        return;
    beforeChange();
    setCapability(GL_SAMPLE_ALPHA_TO_COVERAGE, enable);
    m_values.sampleAlphaToCoverageEnable = enable;
}

void CGLRenderStateCache::setSampleCoverageEnable(bool enable) {
    if (m_values.sampleCoverageEnable == enable)
        return;
    beforeChange();
    setCapability(GL_SAMPLE_COVERAGE, enable);
    m_values.sampleCoverageEnable = enable;
}

void CGLRenderStateCache::setSampleCoverageInvert(bool invert) {
    if (m_values.sampleCoverageInvert == invert)
        return;
    beforeChange();
    // glSampleCoverage sets value and inversion together. This setter passes the mirrored value
    // along and setSampleCoverageValue passes the mirrored inversion, so that neither overwrites
    // the other's half.
    gl().glSampleCoverage(m_values.sampleCoverageValue, invert);
    m_values.sampleCoverageInvert = invert;
}

void CGLRenderStateCache::setSampleCoverageValue(f32 value) {
    if (m_values.sampleCoverageValue == value)
        return;
    beforeChange();
    gl().glSampleCoverage(value, m_values.sampleCoverageInvert);
    m_values.sampleCoverageValue = value;
}

void CGLRenderStateCache::setScissorEnable(bool enable) {
    if (m_values.scissorEnable == enable)
        return;
    beforeChange();
    setCapability(GL_SCISSOR_TEST, enable);
    m_values.scissorEnable = enable;
}

void CGLRenderStateCache::setStencilMask(u8 mask) {
    if (m_values.stencilMask == mask)
        return;
    beforeChange();
    // The eight bits widen to GLuint with the upper bits clear, so 0xFF opens the lowest eight
    // stencil bits for writing.
    gl().glStencilMask(mask);
    m_values.stencilMask = mask;
}

void CGLRenderStateCache::setClearStencil(u8 stencil) {
    if (m_values.clearStencil == stencil)
        return;
    beforeChange();
    gl().glClearStencil(stencil);
    m_values.clearStencil = stencil;
}

// Neither compares nor calls beforeChange: setColorMask and applyBlock have compared already, and
// only setColorMask wants the hook.
void CGLRenderStateCache::changeColorMask(bool red, bool green, bool blue, bool alpha) {
    gl().glColorMask(red, green, blue, alpha);
    m_values.colorMask[0] = red;
    m_values.colorMask[1] = green;
    m_values.colorMask[2] = blue;
    m_values.colorMask[3] = alpha;
}

// Does not call beforeChange, so drawing that belongs to the old orientation has to be sent before
// this call. The flip is no GL state of its own and shows only in the front face.
// m_values.frontFace keeps the winding that was asked for, so flipping twice restores the first
// setting.
void CGLRenderStateCache::setFlipY(bool flip) {
    if (m_values.flipY == flip)
        return;
    m_values.flipY = flip;
    issueFrontFace();
}

// Moves from the mirrored state to the pass's state, sending only the differences. The details of
// blending, culling, depth testing and sample coverage are compared only while the pass enables
// that feature. When it is off, mirror and OpenGL both keep the old details, so they still agree
// when a later pass enables it. There is no beforeChange here, so the caller must have finished
// work that needs the old state.
void CGLRenderStateCache::applyPass(const SPassState& state) {
    SValues& v = m_values;
    if (state.getFlag(SPassState::BlendEnable)) {
        if (!v.blendEnable) {
            gl().glEnable(GL_BLEND);
            v.blendEnable = true;
        }
        const E_BLEND_EQUATION equation = state.getBlendEquation();
        if (equation != v.blendEquation) {
            gl().glBlendEquation(detail::lookUpGL(detail::BlendEquationMap, equation));
            v.blendEquation = equation;
        }
        const E_BLEND_FACTOR source = state.getBlendFactorSrc();
        const E_BLEND_FACTOR destination = state.getBlendFactorDest();
        // The factors travel in one call, so a difference in either sends and stores both.
        if (source != v.blendSource || destination != v.blendDestination) {
            gl().glBlendFunc(detail::lookUpGL(detail::BlendFactorMap, source),
                             detail::lookUpGL(detail::BlendFactorMap, destination));
            v.blendSource = source;
            v.blendDestination = destination;
        }
        if (state.blendColor != v.blendColor) {
            colorGL(gl().glBlendColor, state.blendColor);
            v.blendColor = state.blendColor;
        }
    } else if (v.blendEnable) {
        // Only the switch goes out. If the next blending pass has the same equation, factors and
        // colour as the last one, it costs a single glEnable.
        gl().glDisable(GL_BLEND);
        v.blendEnable = false;
    }

    if (state.getFlag(SPassState::CullFaceEnable)) {
        if (!v.cullFaceEnable) {
            gl().glEnable(GL_CULL_FACE);
            v.cullFaceEnable = true;
        }
        // Looked at only with culling on, as OpenGL ignores the side otherwise.
        const E_FACE_SIDE side = state.getCullFace();
        if (side != v.cullFace) {
            gl().glCullFace(detail::lookUpGL(detail::FaceCullingMap, side));
            v.cullFace = side;
        }
    } else if (v.cullFaceEnable) {
        gl().glDisable(GL_CULL_FACE);
        v.cullFaceEnable = false;
    }

    if (state.getFlag(SPassState::DepthTestEnable)) {
        if (!v.depthTestEnable) {
            gl().glEnable(GL_DEPTH_TEST);
            v.depthTestEnable = true;
        }
        // The function has no effect while the depth test is off, so a pass without the test
        // leaves it as it was.
        const E_COMPARE_FUNC func = state.getDepthFunc();
        if (func != v.depthFunc) {
            gl().glDepthFunc(detail::lookUpGL(detail::CompareFuncMap, func));
            v.depthFunc = func;
        }
    } else if (v.depthTestEnable) {
        gl().glDisable(GL_DEPTH_TEST);
        v.depthTestEnable = false;
    }

    // Kept apart because three flags, not one, decide whether the offset values matter.
    applyPolygonOffset(state);

    if (state.getFlag(SPassState::SampleCoverageEnable)) {
        if (!v.sampleCoverageEnable) {
            gl().glEnable(GL_SAMPLE_COVERAGE);
            v.sampleCoverageEnable = true;
        }
        const bool invert = state.getFlag(SPassState::SampleCoverageInvert);
        // Value and inversion share one GL call, so they are compared and stored as a pair.
        if (state.sampleCoverageValue != v.sampleCoverageValue || invert != v.sampleCoverageInvert) {
            gl().glSampleCoverage(state.sampleCoverageValue, invert);
            v.sampleCoverageValue = state.sampleCoverageValue;
            v.sampleCoverageInvert = invert;
        }
    } else if (v.sampleCoverageEnable) {
        gl().glDisable(GL_SAMPLE_COVERAGE);
        v.sampleCoverageEnable = false;
    }

    // Stencil testing is never switched on by this driver, only off.
    if (!state.getFlag(SPassState::StencilTestEnable) && v.stencilTestEnable) {
        gl().glDisable(GL_STENCIL_TEST);
        v.stencilTestEnable = false;
    }

    const E_FACE_WINDING winding = state.getFrontFace();
    // Compares the windings as asked for, without the flip. A change of flipY has already been
    // sent by setFlipY and needs nothing here. The store comes first because issueFrontFace reads
    // it.
    if (winding != v.frontFace) {
        v.frontFace = winding;
        issueFrontFace();
    }
    // Compared outside the depth test block because glClear obeys the depth mask too, even with
    // the test off.
    const bool depthMask = state.getFlag(SPassState::DepthMask);
    if (depthMask != v.depthMask) {
        gl().glDepthMask(depthMask);
        v.depthMask = depthMask;
    }
    if (state.lineWidth != v.lineWidth) {
        gl().glLineWidth(state.lineWidth);
        v.lineWidth = state.lineWidth;
    }
    // Stored without comparing, since no GL call depends on these three; they are kept so that
    // read returns the pass's values.
    v.pointSize = state.pointSize;
    v.polygonModeFront = state.getPolygonModeFront();
    v.polygonModeBack = state.getPolygonModeBack();

    const bool alphaToCoverage = state.getFlag(SPassState::SampleAlphaToCoverageEnable);
    if (alphaToCoverage != v.sampleAlphaToCoverageEnable) {
        setCapability(GL_SAMPLE_ALPHA_TO_COVERAGE, alphaToCoverage);
        v.sampleAlphaToCoverageEnable = alphaToCoverage;
    }
}

// Only fill offset exists in OpenGL ES 2; the line and point flags only
// decide whether the offset values are wanted.
void CGLRenderStateCache::applyPolygonOffset(const SPassState& state) {
    SValues& v = m_values;
    const bool fill = state.getFlag(SPassState::PolygonOffsetFillEnable);
    const bool any =
        fill || state.getFlag(SPassState::PolygonOffsetLineEnable) || state.getFlag(SPassState::PolygonOffsetPointEnable);
    // With no offset wanted, factor and units stay as they are in both mirror and OpenGL, ready
    // for the next pass that offsets.
    if (!any) {
        if (v.polygonOffsetFillEnable) {
            gl().glDisable(GL_POLYGON_OFFSET_FILL);
            v.polygonOffsetFillEnable = v.polygonOffsetLineEnable = v.polygonOffsetPointEnable = false;
        }
        return;
    }
    // A pass that offsets lines or points only must not inherit the previous
    // pass's fill offset.
    if (fill != v.polygonOffsetFillEnable) {
        setCapability(GL_POLYGON_OFFSET_FILL, fill);
        v.polygonOffsetFillEnable = fill;
    }
    // Also reached by a pass that offsets lines or points only. After a fill pass with factor 1
    // and units 1, a line pass with 1 and 2 sends glDisable and glPolygonOffset(1, 2); a fill pass
    // with 1 and 2 after that needs only glEnable.
    if (state.polygonOffsetFactor != v.polygonOffsetFactor || state.polygonOffsetUnits != v.polygonOffsetUnits) {
        gl().glPolygonOffset(state.polygonOffsetFactor, state.polygonOffsetUnits);
        v.polygonOffsetFactor = state.polygonOffsetFactor;
        v.polygonOffsetUnits = state.polygonOffsetUnits;
    }
}

// Brings the driver's block into force the way applyPass does for a pass, by differences and
// without beforeChange. Several switches are packed into state.flags and are unpacked to bools
// before being compared with the mirror. For the scissor only the switch is handled here, not the
// rectangle.
void CGLRenderStateCache::applyBlock(const detail::driver::SRenderState& state) {
    typedef detail::driver::SRenderState S;
    SValues& v = m_values;
    const u32 flags = state.flags;
    const bool scissor = (flags & S::ScissorBit) != 0;
    if (scissor != v.scissorEnable) {
        setCapability(GL_SCISSOR_TEST, scissor);
        v.scissorEnable = scissor;
    }
    const bool red = (flags & S::ColorMaskRedBit) != 0;
    const bool green = (flags & S::ColorMaskGreenBit) != 0;
    const bool blue = (flags & S::ColorMaskBlueBit) != 0;
    const bool alpha = (flags & S::ColorMaskAlphaBit) != 0;
    // One call sets the four channels, so a single differing channel sends the whole mask.
    if (red != v.colorMask[0] || green != v.colorMask[1] || blue != v.colorMask[2] || alpha != v.colorMask[3])
        changeColorMask(red, green, blue, alpha);
    if (state.clearColor != v.clearColor) {
        colorGL(gl().glClearColor, state.clearColor);
        v.clearColor = state.clearColor;
    }
    if (state.clearDepth != v.clearDepth) {
        gl().glClearDepthf(state.clearDepth);
        v.clearDepth = state.clearDepth;
    }
    // Near and far go out together, so both are stored even if only one has changed.
    if (state.depthRangeNear != v.depthRangeNear || state.depthRangeFar != v.depthRangeFar) {
        gl().glDepthRangef(state.depthRangeNear, state.depthRangeFar);
        v.depthRangeNear = state.depthRangeNear;
        v.depthRangeFar = state.depthRangeFar;
    }
    const bool dither = (flags & S::DitherBit) != 0;
    if (dither != v.ditherEnable) {
        setCapability(GL_DITHER, dither);
        v.ditherEnable = dither;
    }
}

// Makes no GL call: it records the scissor and returns true when the caller has to send it. The
// record is updated at once, so a caller that ignores a true result gets false next time and
// OpenGL keeps the old rectangle. Orientation and target belong to the key, because the same
// rectangle may need other GL coordinates under another of either.
bool CGLRenderStateCache::takeScissor(const core::rect<s32>& r, E_ORIENTATION o, const IRenderTarget* t) {
    if (m_scissor.matches(r, o, t))
        return false;
    m_scissor.rectangle = r;
    m_scissor.orientation = o;
    m_scissor.target = t;
    return true;
}

// Works like takeScissor but on a record of its own, so taking a scissor does not make an
// unchanged viewport count as new.
bool CGLRenderStateCache::takeViewport(const core::rect<s32>& r, E_ORIENTATION o, const IRenderTarget* t) {
    if (m_viewport.matches(r, o, t))
        return false;
    m_viewport.rectangle = r;
    m_viewport.orientation = o;
    m_viewport.target = t;
    return true;
}

// Fills the pass structure from the mirror, without a glGet that could make the driver wait.
// Details of disabled features are included: with blending off, the factors are still those last
// stored.
void CGLRenderStateCache::read(detail::renderpass::SRenderState& state) const {
    typedef detail::renderpass::SRenderState S;
    state.set(S::BlendFactorSrc, m_values.blendSource);
    state.set(S::BlendFactorDest, m_values.blendDestination);
    state.set(S::StencilFuncRef, m_values.stencilFuncRef);
    state.set(S::StencilFuncMask, m_values.stencilFuncMask);
    state.set(S::BlendEquation, m_values.blendEquation);
    state.set(S::DepthFunc, m_values.depthFunc);
    state.set(S::CullFace, m_values.cullFace);
    state.set(S::StencilFunc, m_values.stencilFunc);
    state.set(S::StencilOpFail, m_values.stencilOpFail);
    state.set(S::StencilOpZFail, m_values.stencilOpZFail);
    state.set(S::StencilOpZPass, m_values.stencilOpZPass);
    state.set(S::PolygonModeFront, m_values.polygonModeFront);
    state.set(S::PolygonModeBack, m_values.polygonModeBack);
    state.setFlag(S::BlendEnable, m_values.blendEnable);
    state.setFlag(S::CullFaceEnable, m_values.cullFaceEnable);
    // The winding as it was asked for, not the one swapped for flipY, so handing the result to
    // applyPass does not flip it twice.
    state.set(S::FrontFace, m_values.frontFace);
    state.setFlag(S::DepthTestEnable, m_values.depthTestEnable);
    state.setFlag(S::DepthMask, m_values.depthMask);
    state.setFlag(S::PolygonOffsetFillEnable, m_values.polygonOffsetFillEnable);
    state.setFlag(S::PolygonOffsetLineEnable, m_values.polygonOffsetLineEnable);
    state.setFlag(S::PolygonOffsetPointEnable, m_values.polygonOffsetPointEnable);
    state.setFlag(S::SampleAlphaToCoverageEnable, m_values.sampleAlphaToCoverageEnable);
    state.setFlag(S::SampleCoverageEnable, m_values.sampleCoverageEnable);
    state.setFlag(S::SampleCoverageInvert, m_values.sampleCoverageInvert);
    state.setFlag(S::StencilTestEnable, m_values.stencilTestEnable);
    state.blendColor = m_values.blendColor;
    state.lineWidth = m_values.lineWidth;
    state.pointSize = m_values.pointSize;
    state.polygonOffsetFactor = m_values.polygonOffsetFactor;
    state.polygonOffsetUnits = m_values.polygonOffsetUnits;
    state.sampleCoverageValue = m_values.sampleCoverageValue;
}

void CGLRenderStateCache::read(detail::driver::SRenderState& state) const {
    typedef detail::driver::SRenderState S;
    // Clears the driver's own bits and keeps the rest of the caller's flags. The lines below only
    // OR bits in, so an old 1 would otherwise survive a value that is now false.
    u32 flags = state.flags & ~S::DriverBits;
    // Widened before the shift so that the byte lands whole in its field. A mask of 0x0F sets the
    // four bits from StencilMaskShift to StencilMaskShift + 3.
    flags |= (u32)m_values.stencilMask << S::StencilMaskShift;
    flags |= (u32)m_values.clearStencil << S::ClearStencilShift;
    flags |= m_values.colorMask[0] ? S::ColorMaskRedBit : 0;
    flags |= m_values.colorMask[1] ? S::ColorMaskGreenBit : 0;
    flags |= m_values.colorMask[2] ? S::ColorMaskBlueBit : 0;
    flags |= m_values.colorMask[3] ? S::ColorMaskAlphaBit : 0;
    flags |= m_values.ditherEnable ? S::DitherBit : 0;
    flags |= m_values.scissorEnable ? S::ScissorBit : 0;
    state.flags = flags;
    state.clearColor = m_values.clearColor;
    state.clearDepth = m_values.clearDepth;
    state.depthRangeNear = m_values.depthRangeNear;
    state.depthRangeFar = m_values.depthRangeFar;
    // Comes from the last rectangle recorded by takeScissor, which is kept outside m_values, and
    // is filled in even while the scissor test is off.
    state.scissor = m_scissor.rectangle;
}

// Meant for when other code may have changed OpenGL's state: the setters would compare against a
// mirror that no longer fits and skip calls that are needed. Here mirrored values are sent without
// a comparison, and the mirror itself stays unchanged. With blendEquation false the equation is
// left out, and OpenGL keeps the one it has.
void CGLRenderStateCache::reissue(bool blendEquation) const {
    const SValues& v = m_values;
    setCapability(GL_BLEND, v.blendEnable);
    if (blendEquation)
        gl().glBlendEquation(detail::lookUpGL(detail::BlendEquationMap, v.blendEquation));
    // Sent even with blending off. Otherwise factors set by other code would remain, and a later
    // applyPass that finds its factors equal to the mirror's would send glEnable alone and blend
    // with the wrong ones.
    gl().glBlendFunc(detail::lookUpGL(detail::BlendFactorMap, v.blendSource),
                     detail::lookUpGL(detail::BlendFactorMap, v.blendDestination));
    gl().glColorMask(v.colorMask[0], v.colorMask[1], v.colorMask[2], v.colorMask[3]);
    colorGL(gl().glClearColor, v.clearColor);
    setCapability(GL_CULL_FACE, v.cullFaceEnable);
    gl().glCullFace(detail::lookUpGL(detail::FaceCullingMap, v.cullFace));
    // Goes through the helper rather than sending v.frontFace directly, so that a flip in force is
    // kept.
    issueFrontFace();
    setCapability(GL_DEPTH_TEST, v.depthTestEnable);
    gl().glDepthFunc(detail::lookUpGL(detail::CompareFuncMap, v.depthFunc));
    gl().glDepthMask(v.depthMask);
    gl().glClearDepthf(v.clearDepth);
    gl().glDepthRangef(v.depthRangeNear, v.depthRangeFar);
    setCapability(GL_DITHER, v.ditherEnable);
    gl().glLineWidth(v.lineWidth);
    setCapability(GL_POLYGON_OFFSET_FILL, v.polygonOffsetFillEnable);
    gl().glPolygonOffset(v.polygonOffsetFactor, v.polygonOffsetUnits);
    setCapability(GL_SAMPLE_ALPHA_TO_COVERAGE, v.sampleAlphaToCoverageEnable);
    setCapability(GL_SAMPLE_COVERAGE, v.sampleCoverageEnable);
    gl().glSampleCoverage(v.sampleCoverageValue, v.sampleCoverageInvert);
    setCapability(GL_SCISSOR_TEST, v.scissorEnable);
}

} // namespace video
} // namespace quarn
