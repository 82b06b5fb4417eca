#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/video/shader/EBlendEquation.h"
#include "quarn/video/shader/EBlendFactor.h"
#include "quarn/video/shader/ECompareFunc.h"
#include "quarn/video/shader/EFaceSide.h"
#include "quarn/video/shader/EFaceWinding.h"
#include "quarn/video/shader/EPolygonMode.h"
#include "quarn/video/shader/EStencilOp.h"
#include "quarn/core/SColor.h"

#include <cstring>

namespace quarn {
namespace io {
class IAttributes;
}

namespace video {
namespace detail {
namespace renderpass {

// The fixed-function state of one render pass: two words of packed fields,
// then the blend colour and five floats. Fields are packed with explicit
// shifts and masks (not bit-fields) so that the layout is the same on every
// compiler; bits no field takes stay zero, so equal states are equal byte for
// byte and the driver's cache and the material hash can compare raw memory.
struct SRenderState {
    // A field of one of the two words: word index, first bit, width.
    struct SField {
        u8 word;
        u8 shift;
        u8 width;
        u32 mask() const { return ((1u << width) - 1u) << shift; }
        u32 maxValue() const { return (1u << width) - 1u; }
    };

    // First word.
    static constexpr SField BlendFactorSrc{0, 0, 4};
    static constexpr SField BlendFactorDest{0, 4, 4};
    static constexpr SField StencilFuncRef{0, 8, 8};
    static constexpr SField StencilFuncMask{0, 16, 8};
    static constexpr SField BlendEquation{0, 24, 3};
    static constexpr SField DepthFunc{0, 27, 3};
    static constexpr SField CullFace{0, 30, 2};
    // Second word; its top four bits are unused.
    static constexpr SField StencilFunc{1, 0, 3};
    static constexpr SField StencilOpFail{1, 3, 3};
    static constexpr SField StencilOpZFail{1, 6, 3};
    static constexpr SField StencilOpZPass{1, 9, 3};
    static constexpr SField PolygonModeFront{1, 12, 2};
    static constexpr SField PolygonModeBack{1, 14, 2};
    static constexpr SField BlendEnable{1, 16, 1};
    static constexpr SField CullFaceEnable{1, 17, 1};
    static constexpr SField FrontFace{1, 18, 1};
    static constexpr SField DepthTestEnable{1, 19, 1};
    static constexpr SField DepthMask{1, 20, 1};
    static constexpr SField PolygonOffsetFillEnable{1, 21, 1};
    static constexpr SField PolygonOffsetLineEnable{1, 22, 1};
    static constexpr SField PolygonOffsetPointEnable{1, 23, 1};
    static constexpr SField SampleAlphaToCoverageEnable{1, 24, 1};
    static constexpr SField SampleCoverageEnable{1, 25, 1};
    static constexpr SField SampleCoverageInvert{1, 26, 1};
    static constexpr SField StencilTestEnable{1, 27, 1};

    // The words of a default state.
    static constexpr u32 DefaultWord0 = 0x18FF0001u;
    static constexpr u32 DefaultWord1 = 0x00180007u;
    static constexpr u32 UsedBitsWord1 = 0x0FFFFFFFu;

    SRenderState()
        : words{DefaultWord0, DefaultWord1}, blendColor(0), lineWidth(1.0f), pointSize(1.0f),
          polygonOffsetFactor(0.0f), polygonOffsetUnits(1.0f), sampleCoverageValue(1.0f) {}

    u32 get(SField field) const { return (words[field.word] & field.mask()) >> field.shift; }
    // Stores the low bits of value that fit the field.
    void set(SField field, u32 value) {
        words[field.word] = (words[field.word] & ~field.mask()) | ((value << field.shift) & field.mask());
    }
    bool getFlag(SField field) const { return get(field) != 0; }
    void setFlag(SField field, bool on) { set(field, on ? 1u : 0u); }

    E_BLEND_FACTOR getBlendFactorSrc() const { return (E_BLEND_FACTOR)get(BlendFactorSrc); }
    E_BLEND_FACTOR getBlendFactorDest() const { return (E_BLEND_FACTOR)get(BlendFactorDest); }
    E_BLEND_EQUATION getBlendEquation() const { return (E_BLEND_EQUATION)get(BlendEquation); }
    E_COMPARE_FUNC getDepthFunc() const { return (E_COMPARE_FUNC)get(DepthFunc); }
    E_FACE_SIDE getCullFace() const { return (E_FACE_SIDE)get(CullFace); }
    E_COMPARE_FUNC getStencilFunc() const { return (E_COMPARE_FUNC)get(StencilFunc); }
    E_STENCIL_OP getStencilOpFail() const { return (E_STENCIL_OP)get(StencilOpFail); }
    E_STENCIL_OP getStencilOpZFail() const { return (E_STENCIL_OP)get(StencilOpZFail); }
    E_STENCIL_OP getStencilOpZPass() const { return (E_STENCIL_OP)get(StencilOpZPass); }
    E_POLYGON_MODE getPolygonModeFront() const { return (E_POLYGON_MODE)get(PolygonModeFront); }
    E_POLYGON_MODE getPolygonModeBack() const { return (E_POLYGON_MODE)get(PolygonModeBack); }
    E_FACE_WINDING getFrontFace() const { return (E_FACE_WINDING)get(FrontFace); }
    u8 getStencilFuncRef() const { return (u8)get(StencilFuncRef); }
    u8 getStencilFuncMask() const { return (u8)get(StencilFuncMask); }

    // The first byte: source blend factor in the low nibble, destination in
    // the high one. Materials hash and order by it.
    u8 getBlendByte() const { return (u8)(words[0] & 0xFFu); }

    bool operator==(const SRenderState& other) const { return std::memcmp(this, &other, sizeof(*this)) == 0; }
    bool operator!=(const SRenderState& other) const { return !(*this == other); }

    // The 31 keys, written into the current group of the set.
    void serializeAttributes(io::IAttributes* out) const;
    // Reads the 31 keys. An enum key that is missing, not in its table or too
    // large for its field is refused with a log line and the field keeps its
    // value; the stencil reference and mask keep their low 8 bits.
    void deserializeAttributes(io::IAttributes* in);

    u32 words[2];
    SColor blendColor;
    f32 lineWidth;
    f32 pointSize;
    f32 polygonOffsetFactor;
    f32 polygonOffsetUnits;
    f32 sampleCoverageValue;
};

static_assert(sizeof(SRenderState) == 32, "a render state is eight words with no padding");

} // namespace renderpass
} // namespace detail
} // namespace video
} // namespace quarn
