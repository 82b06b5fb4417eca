/*
 * Checks a render state that packs its enums, switches and stencil numbers into two 32-bit words
 * and keeps a colour and some floats beside them. The tests start with the default words, go on to
 * single fields that must not spill over their bits, and then send whole states through an
 * attribute list and back. The last test feeds values that do not fit and expects the field to
 * stay as it was. Each test builds its own states and lists, so the tests can run in any order.
 */
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/video/driver/material/SRenderState.h"

#include <boost/intrusive_ptr.hpp>
#include <gtest/gtest.h>

#include <cstring>

using namespace quarn;
using quarn::video::detail::renderpass::SRenderState;

namespace {

boost::intrusive_ptr<io::IAttributes> makeAttributes() {
    // The new object arrives with one reference, which the pointer adopts because of the false; it
    // is freed when the test lets go of the pointer.
    io::IAttributes* attributes = io::createAttributes();
    return boost::intrusive_ptr<io::IAttributes>(attributes, false);
}

// The order is part of the check, since names are compared index by index with what was written. A
// new key needs its place here and a new count, both in this array and in the test that uses it.
const char* const Keys[31] = {
    "BlendEnable", "BlendColor", "BlendEquation", "BlendFactorSrc", "BlendFactorDest", "CullFaceEnable", "CullFace",
    "FrontFace", "DepthTestEnable", "DepthFunc", "DepthMask", "LineWidth", "PointSize", "PolygonModeFront",
    "PolygonModeBack", "PolygonOffsetFillEnable", "PolygonOffsetLineEnable", "PolygonOffsetPointEnable",
    "PolygonOffsetFactor", "PolygonOffsetUnits", "SampleAlphaToCoverageEnable", "SampleCoverageEnable",
    "SampleCoverageInvert", "SampleCoverageValue", "StencilTestEnable", "StencilFunc", "StencilFuncRef",
    "StencilFuncMask", "StencilOpFail", "StencilOpZFail", "StencilOpZPass"};

} // namespace

TEST(RenderState, DefaultWordsAndValues) {
    const SRenderState state;
    // Comparing whole words pins the position of the fields as well as their defaults, so a field
    // that moves is noticed even if its getter still agrees.
    EXPECT_EQ(0x18FF0001u, state.words[0]);
    EXPECT_EQ(0x00180007u, state.words[1]);
    EXPECT_EQ(0u, state.blendColor.color);
    EXPECT_EQ(1.0f, state.lineWidth);
    EXPECT_EQ(1.0f, state.pointSize);
    EXPECT_EQ(0.0f, state.polygonOffsetFactor);
    EXPECT_EQ(1.0f, state.polygonOffsetUnits);
    EXPECT_EQ(1.0f, state.sampleCoverageValue);
    EXPECT_EQ(video::EBF_ONE, state.getBlendFactorSrc());
    EXPECT_EQ(video::ECF_LEQUAL, state.getDepthFunc());
    EXPECT_EQ(video::ECF_ALWAYS, state.getStencilFunc());
    EXPECT_EQ(255, state.getStencilFuncMask());
}

TEST(RenderState, FieldsStayInsideTheirBits) {
    SRenderState state;
    state.set(SRenderState::StencilFuncRef, 0x1FF); // only the low 8 bits fit
    EXPECT_EQ(0xFFu, state.get(SRenderState::StencilFuncRef));
    EXPECT_EQ(0xFFu, state.get(SRenderState::StencilFuncMask));
    // The field keeps one bit of the 0xFF. The other seven must be dropped, not written to unused
    // bits of the word.
    state.set(SRenderState::StencilTestEnable, 0xFF);
    EXPECT_EQ(0u, state.words[1] & ~SRenderState::UsedBitsWord1);
    EXPECT_EQ(1u, state.get(SRenderState::StencilTestEnable));
}

TEST(RenderState, WritesThe31KeysInOrderAndReadsThemBack) {
    SRenderState state;
    state.setFlag(SRenderState::BlendEnable, true);
    state.blendColor = video::SColor(1, 2, 3, 4);
    state.set(SRenderState::BlendEquation, video::EBE_MAX);
    state.set(SRenderState::BlendFactorSrc, video::EBF_SRC_ALPHA);
    state.set(SRenderState::BlendFactorDest, video::EBF_ONE_MINUS_SRC_ALPHA);
    state.setFlag(SRenderState::CullFaceEnable, true);
    state.set(SRenderState::CullFace, video::EFS_FRONT_AND_BACK);
    state.set(SRenderState::FrontFace, video::EFW_CW);
    state.setFlag(SRenderState::DepthTestEnable, false);
    state.set(SRenderState::DepthFunc, video::ECF_GREATER);
    state.setFlag(SRenderState::DepthMask, false);
    state.lineWidth = 2.5f;
    state.pointSize = 3.0f;
    state.set(SRenderState::PolygonModeFront, video::EPM_LINE);
    state.set(SRenderState::PolygonModeBack, video::EPM_POINT);
    state.setFlag(SRenderState::PolygonOffsetFillEnable, true);
    state.setFlag(SRenderState::PolygonOffsetPointEnable, true);
    state.polygonOffsetFactor = -1.0f;
    state.polygonOffsetUnits = 4.0f;
    state.setFlag(SRenderState::SampleCoverageInvert, true);
    state.sampleCoverageValue = 0.5f;
    state.setFlag(SRenderState::StencilTestEnable, true);
    state.set(SRenderState::StencilFunc, video::ECF_NOTEQUAL);
    // 200 is above 127, so a field read back as a signed byte would give 200 - 256 = -56.
    state.set(SRenderState::StencilFuncRef, 200);
    state.set(SRenderState::StencilFuncMask, 15);
    state.set(SRenderState::StencilOpFail, video::ESO_INVERT);
    state.set(SRenderState::StencilOpZFail, video::ESO_DECR_WRAP);
    state.set(SRenderState::StencilOpZPass, video::ESO_REPLACE);

    boost::intrusive_ptr<io::IAttributes> attributes = makeAttributes();
    state.serializeAttributes(attributes.get());
    ASSERT_EQ(31, attributes->getAttributeCount());
    for (s32 i = 0; i < 31; ++i)
        EXPECT_STREQ(Keys[i], attributes->getAttributeName(i)) << i;
    // Enums are stored by name and the stencil reference as a plain number.
    EXPECT_STREQ("Max", attributes->getEnum("BlendEquation"));
    EXPECT_EQ(200, attributes->getInt("StencilFuncRef"));

    SRenderState read;
    read.deserializeAttributes(attributes.get());
    EXPECT_TRUE(read == state);
    EXPECT_EQ(200, read.getStencilFuncRef());
    EXPECT_EQ(15, read.getStencilFuncMask());
}

TEST(RenderState, DefaultStateRoundTripsByteForByte) {
    const SRenderState state;
    boost::intrusive_ptr<io::IAttributes> attributes = makeAttributes();
    state.serializeAttributes(attributes.get());
    SRenderState read;
    // Two members are moved off their defaults first, so the comparison fails if reading skips
    // them.
    read.set(SRenderState::DepthFunc, video::ECF_NEVER);
    read.lineWidth = 7.0f;
    read.deserializeAttributes(attributes.get());
    // Compares raw memory, so stray bits in the words would count as a difference too.
    EXPECT_EQ(0, std::memcmp(&state, &read, sizeof(state)));
}

// Values from outside data that do not fit their field are refused and the
// field keeps its value; a missing enum key reads as -1 and is refused too.
TEST(RenderState, RefusesEnumValuesOutsideTheirFields) {
    // The null pointer serves to pick the overload: its type selects the table of names.
    const char* const* compareNames = video::getStringsInternal((const video::E_COMPARE_FUNC*)0);
    const char* const* stencilNames = video::getStringsInternal((const video::E_STENCIL_OP*)0);
    struct SCase {
        const char* key;
        const char* value;
        const char* const* names;
        SRenderState::SField field;
    };
    const SCase cases[] = {
        {"DepthFunc", "Separate", compareNames, SRenderState::DepthFunc},       // 8 does not fit three bits
        {"StencilFunc", "Separate", compareNames, SRenderState::StencilFunc},   // same
        {"StencilOpFail", "Separate", stencilNames, SRenderState::StencilOpFail}, // same
        {"CullFace", "Sideways", compareNames, SRenderState::CullFace},         // not in the table
        {"StencilOpZPass", 0, stencilNames, SRenderState::StencilOpZPass},      // missing
    };
    for (const SCase& c : cases) {
        boost::intrusive_ptr<io::IAttributes> attributes = makeAttributes();
        // A null value means that the key is not written at all, which is the missing-key case.
        if (c.value)
            attributes->addEnum(c.key, c.value, c.names, false);
        SRenderState read;
        // 1 makes a refusal visible: 8 cut down to three bits would store 0, and -1 would store 7,
        // so neither can pass for the old value.
        read.set(c.field, 1);
        read.deserializeAttributes(attributes.get());
        EXPECT_EQ(1u, read.get(c.field)) << c.key;
        EXPECT_EQ(0u, read.words[1] & ~SRenderState::UsedBitsWord1) << c.key;
    }
    // "Separate" is the one such name that fits its field (the blend factor).
    boost::intrusive_ptr<io::IAttributes> attributes = makeAttributes();
    // This list uses the blend factor's own table, so the name is found and its value is stored,
    // not refused.
    attributes->addEnum("BlendFactorSrc", "Separate", video::getStringsInternal((const video::E_BLEND_FACTOR*)0), false);
    SRenderState read;
    read.deserializeAttributes(attributes.get());
    EXPECT_EQ(video::EBF_SEPARATE, read.getBlendFactorSrc());
}
