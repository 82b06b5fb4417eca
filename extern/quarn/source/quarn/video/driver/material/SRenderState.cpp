/*
 * Converts a render state to named attributes and back. Flags and enums live in packed fields
 * reached through get, set, getFlag and setFlag, while colours and floats are plain members. Enums
 * travel as names: a field and its name table are paired in an SEnumKey, which writeEnum and
 * readEnum use to translate in each direction. The two public methods must agree on every key,
 * because the key is the sole link between a written value and the field it returns to.
 */
#include "quarn/video/driver/material/SRenderState.h"

#include "quarn/core/Printer.h"
#include "quarn/io/attributes/IAttributes.h"

namespace quarn {
namespace video {
namespace detail {
namespace renderpass {

namespace {

typedef SRenderState::SField SField;

// One enum key: the field it fills and the name table its values index.
struct SEnumKey {
    // Both directions build this key afresh, so the string, the field and the table given in
    // serializeAttributes must match those in deserializeAttributes.
    const char* key;
    SField field;
    const char* const* names;
};

// The stored number is handed over as an index into key.names, so the order of that table has to
// follow the enumerators.
void writeEnum(io::IAttributes* out, const SRenderState& state, const SEnumKey& key) {
    out->addEnum(key.key, (s32)state.get(key.field), key.names, false);
}

// A value outside the field would spill into its neighbours, and a missing
// or unknown name reads as -1: both are refused and the field keeps its value.
void readEnum(io::IAttributes* in, SRenderState& state, const SEnumKey& key) {
    const s32 value = in->getEnum(key.key, key.names);
    // The sign is tested first, so the cast sees only non-negative numbers. For a field whose
    // maxValue is 7, index 7 is stored, while 9 and -1 are logged and leave the field as it was.
    if (value < 0 || (u32)value > key.field.maxValue()) {
        os::Printer::logf(ELL_WARNING, "Render state: value %d of \"%s\" refused; the field keeps %u", value,
                          key.key, state.get(key.field));
        return;
    }
    state.set(key.field, (u32)value);
}

// The null pointer carries no data; its type selects the getStringsInternal overload for the
// wanted enum. These helpers serve tables that several keys share.
const char* const* blendFactorNames() { return getStringsInternal((const E_BLEND_FACTOR*)0); }
const char* const* compareNames() { return getStringsInternal((const E_COMPARE_FUNC*)0); }
const char* const* polygonModeNames() { return getStringsInternal((const E_POLYGON_MODE*)0); }
const char* const* stencilOpNames() { return getStringsInternal((const E_STENCIL_OP*)0); }

} // namespace

// Writes the complete state, defaults included, so a reader needs no knowledge of which values
// were changed. An added field needs a line here and its counterpart in deserializeAttributes.
void SRenderState::serializeAttributes(io::IAttributes* out) const {
    out->addBool("BlendEnable", getFlag(BlendEnable), false);
    out->addColor("BlendColor", blendColor, false);
    writeEnum(out, *this, {"BlendEquation", BlendEquation, getStringsInternal((const E_BLEND_EQUATION*)0)});
    writeEnum(out, *this, {"BlendFactorSrc", BlendFactorSrc, blendFactorNames()});
    writeEnum(out, *this, {"BlendFactorDest", BlendFactorDest, blendFactorNames()});
    out->addBool("CullFaceEnable", getFlag(CullFaceEnable), false);
    writeEnum(out, *this, {"CullFace", CullFace, getStringsInternal((const E_FACE_SIDE*)0)});
    writeEnum(out, *this, {"FrontFace", FrontFace, getStringsInternal((const E_FACE_WINDING*)0)});
    out->addBool("DepthTestEnable", getFlag(DepthTestEnable), false);
    writeEnum(out, *this, {"DepthFunc", DepthFunc, compareNames()});
    out->addBool("DepthMask", getFlag(DepthMask), false);
    out->addFloat("LineWidth", lineWidth, false);
    out->addFloat("PointSize", pointSize, false);
    writeEnum(out, *this, {"PolygonModeFront", PolygonModeFront, polygonModeNames()});
    writeEnum(out, *this, {"PolygonModeBack", PolygonModeBack, polygonModeNames()});
    out->addBool("PolygonOffsetFillEnable", getFlag(PolygonOffsetFillEnable), false);
    out->addBool("PolygonOffsetLineEnable", getFlag(PolygonOffsetLineEnable), false);
    out->addBool("PolygonOffsetPointEnable", getFlag(PolygonOffsetPointEnable), false);
    out->addFloat("PolygonOffsetFactor", polygonOffsetFactor, false);
    out->addFloat("PolygonOffsetUnits", polygonOffsetUnits, false);
    out->addBool("SampleAlphaToCoverageEnable", getFlag(SampleAlphaToCoverageEnable), false);
    out->addBool("SampleCoverageEnable", getFlag(SampleCoverageEnable), false);
    out->addBool("SampleCoverageInvert", getFlag(SampleCoverageInvert), false);
    out->addFloat("SampleCoverageValue", sampleCoverageValue, false);
    out->addBool("StencilTestEnable", getFlag(StencilTestEnable), false);
    writeEnum(out, *this, {"StencilFunc", StencilFunc, compareNames()});
    // The reference and mask are plain numbers without a name table, so they go out as integers
    // and skip the enum helpers.
    out->addInt("StencilFuncRef", (s32)get(StencilFuncRef), false);
    out->addInt("StencilFuncMask", (s32)get(StencilFuncMask), false);
    writeEnum(out, *this, {"StencilOpFail", StencilOpFail, stencilOpNames()});
    writeEnum(out, *this, {"StencilOpZFail", StencilOpZFail, stencilOpNames()});
    writeEnum(out, *this, {"StencilOpZPass", StencilOpZPass, stencilOpNames()});
}

// Overwrites this object in place, key by key, with no rollback. Enums pass through readEnum and
// may be refused one at a time, whereas flags, colours and floats are assigned as read. The
// stencil reference and mask are cut to their low eight bits instead of being refused: 300 becomes
// 44.
void SRenderState::deserializeAttributes(io::IAttributes* in) {
    setFlag(BlendEnable, in->getBool("BlendEnable"));
    blendColor = in->getColor("BlendColor");
    readEnum(in, *this, {"BlendEquation", BlendEquation, getStringsInternal((const E_BLEND_EQUATION*)0)});
    readEnum(in, *this, {"BlendFactorSrc", BlendFactorSrc, blendFactorNames()});
    readEnum(in, *this, {"BlendFactorDest", BlendFactorDest, blendFactorNames()});
    setFlag(CullFaceEnable, in->getBool("CullFaceEnable"));
    readEnum(in, *this, {"CullFace", CullFace, getStringsInternal((const E_FACE_SIDE*)0)});
    readEnum(in, *this, {"FrontFace", FrontFace, getStringsInternal((const E_FACE_WINDING*)0)});
    setFlag(DepthTestEnable, in->getBool("DepthTestEnable"));
    readEnum(in, *this, {"DepthFunc", DepthFunc, compareNames()});
    setFlag(DepthMask, in->getBool("DepthMask"));
    lineWidth = in->getFloat("LineWidth");
    pointSize = in->getFloat("PointSize");
    readEnum(in, *this, {"PolygonModeFront", PolygonModeFront, polygonModeNames()});
    readEnum(in, *this, {"PolygonModeBack", PolygonModeBack, polygonModeNames()});
    setFlag(PolygonOffsetFillEnable, in->getBool("PolygonOffsetFillEnable"));
    setFlag(PolygonOffsetLineEnable, in->getBool("PolygonOffsetLineEnable"));
    setFlag(PolygonOffsetPointEnable, in->getBool("PolygonOffsetPointEnable"));
    polygonOffsetFactor = in->getFloat("PolygonOffsetFactor");
    polygonOffsetUnits = in->getFloat("PolygonOffsetUnits");
    setFlag(SampleAlphaToCoverageEnable, in->getBool("SampleAlphaToCoverageEnable"));
    setFlag(SampleCoverageEnable, in->getBool("SampleCoverageEnable"));
    setFlag(SampleCoverageInvert, in->getBool("SampleCoverageInvert"));
    sampleCoverageValue = in->getFloat("SampleCoverageValue");
    setFlag(StencilTestEnable, in->getBool("StencilTestEnable"));
    readEnum(in, *this, {"StencilFunc", StencilFunc, compareNames()});
    set(StencilFuncRef, (u32)in->getInt("StencilFuncRef") & 0xFFu);
    set(StencilFuncMask, (u32)in->getInt("StencilFuncMask") & 0xFFu);
    readEnum(in, *this, {"StencilOpFail", StencilOpFail, stencilOpNames()});
    readEnum(in, *this, {"StencilOpZFail", StencilOpZFail, stencilOpNames()});
    readEnum(in, *this, {"StencilOpZPass", StencilOpZPass, stencilOpNames()});
}

} // namespace renderpass
} // namespace detail
} // namespace video
} // namespace quarn
