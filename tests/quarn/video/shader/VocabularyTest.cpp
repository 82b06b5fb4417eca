// Name tables of the shader, vertex and render-state vocabularies, and the
// two recognisers that classify GLSL uniform and attribute names.

#include "quarn/core/CProcessBufferHeap.h"
#include "quarn/video/shader/EBlendEquation.h"
#include "quarn/video/shader/EBlendFactor.h"
#include "quarn/video/shader/ECompareFunc.h"
#include "quarn/video/shader/EFaceSide.h"
#include "quarn/video/shader/EFaceWinding.h"
#include "quarn/video/shader/EIndexType.h"
#include "quarn/video/shader/ELightType.h"
#include "quarn/video/shader/EPolygonMode.h"
#include "quarn/video/shader/EPrimitiveType.h"
#include "quarn/video/shader/EShaderParameterType.h"
#include "quarn/video/shader/EStencilOp.h"
#include "quarn/video/shader/EVertexAttribute.h"
#include "quarn/video/shader/EVertexAttributeValueType.h"
#include "quarn/video/shader/enumName.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace quarn;
using namespace quarn::video;

// Each row sets the count that getEnumNameCount reports beside a number written out by hand, not
// one taken from the enum itself. Adding or removing an enum value therefore also needs an edit
// here.
TEST(Vocabulary, NameTablesEndWithTheirNullDirectlyAfterTheLastValue) {
    struct SCase {
        const char* table;
        unsigned walked;
        unsigned count;
    };
    const SCase cases[] = {
        {"E_SHADER_PARAMETER_TYPE", getEnumNameCount<E_SHADER_PARAMETER_TYPE>(), 62},
        {"E_SHADER_PARAMETER_VALUE_TYPE", getEnumNameCount<E_SHADER_PARAMETER_VALUE_TYPE>(), 19},
        {"E_VERTEX_ATTRIBUTE", getEnumNameCount<E_VERTEX_ATTRIBUTE>(), 30},
        {"E_VERTEX_ATTRIBUTE_VALUE_TYPE", getEnumNameCount<E_VERTEX_ATTRIBUTE_VALUE_TYPE>(), 7},
        {"E_INDEX_TYPE", getEnumNameCount<E_INDEX_TYPE>(), 3},
        {"E_LIGHT_TYPE", getEnumNameCount<E_LIGHT_TYPE>(), 4},
        {"E_PRIMITIVE_TYPE", getEnumNameCount<E_PRIMITIVE_TYPE>(), 9},
        {"E_BLEND_FACTOR", getEnumNameCount<E_BLEND_FACTOR>(), 16},
        {"E_BLEND_EQUATION", getEnumNameCount<E_BLEND_EQUATION>(), 6},
        {"E_FACE_SIDE", getEnumNameCount<E_FACE_SIDE>(), 3},
        {"E_FACE_WINDING", getEnumNameCount<E_FACE_WINDING>(), 2},
        {"E_COMPARE_FUNC", getEnumNameCount<E_COMPARE_FUNC>(), 9},
        {"E_POLYGON_MODE", getEnumNameCount<E_POLYGON_MODE>(), 3},
        {"E_STENCIL_OP", getEnumNameCount<E_STENCIL_OP>(), 9},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports every table that is out of
    // step, each by the name in its first column.
    for (const SCase& c : cases)
        EXPECT_EQ(c.count, c.walked) << c.table;
}

// getEnumName is overloaded on the enum type, so the argument's type picks the table. STREQ
// compares the text, not the pointers.
TEST(Vocabulary, NamesOfSingleValues) {
    // Rows at the edges of each range and the texts other code matches on.
    EXPECT_STREQ("Constant", getEnumName(ESPT_CONSTANT));
    // The uniform recogniser is fed this same text in a later test and has to answer 8 for it, so
    // the table's spelling and both tests have to change together.
    EXPECT_STREQ("Emsission Color", getEnumName(ESPT_EMISSION_COLOR));
    EXPECT_STREQ("Light", getEnumName(ESPT_LIGHT));
    EXPECT_STREQ("Light Cone Angles", getEnumName(ESPT_LIGHT_CONE_ANGLES));
    EXPECT_STREQ("Texture Bias", getEnumName(ESPT_TEXTURE_BIAS));
    EXPECT_STREQ("Point Size", getEnumName(ESPT_POINT_SIZE));
    EXPECT_STREQ("Time", getEnumName(ESPT_TIME));
    EXPECT_STREQ("ubyte", getEnumName(ESPVT_UBYTE));
    EXPECT_STREQ("samplerCUBE", getEnumName(ESPVT_SAMPLERCUBE));
    EXPECT_STREQ("light", getEnumName(ESPVT_LIGHT));
    EXPECT_STREQ("TexCoord0", getEnumName(EVA_TEXCOORD0));
    EXPECT_STREQ("TexCoord15", getEnumName(EVA_TEXCOORD15));
    EXPECT_STREQ("SkinIndices", getEnumName(EVA_SKIN_INDICES));
    EXPECT_STREQ("Unsigned Short", getEnumName(EVAVT_USHORT));
    EXPECT_STREQ("u16", getEnumName(EIT_16BIT));
    EXPECT_STREQ("Directional", getEnumName(ELT_DIRECTIONAL));
    EXPECT_STREQ("Quad Strip", getEnumName(EPT_QUAD_STRIP));
    EXPECT_STREQ("1 - Destination Alpha", getEnumName(EBF_ONE_MINUS_DST_ALPHA));
    EXPECT_STREQ("Reverse Subtract", getEnumName(EBE_REVERSE_SUBTRACT));
    EXPECT_STREQ("Front and Back", getEnumName(EFS_FRONT_AND_BACK));
    EXPECT_STREQ("Clockwise", getEnumName(EFW_CW));
    EXPECT_STREQ("Greater or Equal", getEnumName(ECF_GEQUAL));
    EXPECT_STREQ("Point", getEnumName(EPM_POINT));
    EXPECT_STREQ("Decrement Wrap", getEnumName(ESO_DECR_WRAP));
    // The "no value" marker and anything else past a table is "unknown".
    EXPECT_STREQ("unknown", getEnumName(ESPT_UNKNOWN));
    EXPECT_STREQ("unknown", getEnumName(EVA_UNKNOWN));
    // 255 lies far past the 16 blend factor names, so the lookup must check the range before it
    // indexes the table.
    EXPECT_STREQ("unknown", getEnumName((E_BLEND_FACTOR)255));
    // The stencil table has nine names, 0 to 8, which makes 9 the first value outside. An
    // off-by-one bound would return the terminating null here instead of a text.
    EXPECT_STREQ("unknown", getEnumName((E_STENCIL_OP)9));
    // A check against the upper bound alone, done on a signed value, would let -1 through and read
    // in front of the table.
    EXPECT_STREQ("unknown", getEnumName((E_FACE_SIDE)-1));
}

TEST(Vocabulary, ComponentSizesOfVertexValueTypes) {
    // Sizes are in bytes and follow the enum's order. If the enum grows, the new entry is filled
    // with 0 here and fails against any real size; if it shrinks, the surplus initialisers no
    // longer compile.
    const u8 expected[EVAVT_COUNT] = {1, 1, 2, 2, 4, 4, 4};
    for (int t = 0; t < EVAVT_COUNT; ++t)
        EXPECT_EQ(expected[t], detail::SVertexAttributeTypeInspection::ValueTypeSize[t]) << getEnumName((E_VERTEX_ATTRIBUTE_VALUE_TYPE)t);
}

TEST(Vocabulary, UniformNamesAreRecognised) {
    struct SCase {
        const char* name;
        // The numeric value of the expected parameter type, with 255 for a name that is not
        // recognised. Reordering the enum breaks these rows even when recognition itself still
        // works.
        int type;
    };
    // Traced examples: "Light[0].DiffuseColor" loses its subscript and still matches as 22, while
    // "Light[0].Color" keeps a member that makes it no known key. "[\x02]Texture" is left with
    // "Texture" and gives 2. "u_texture0" loses its digit, but the prefix stays, so it is unknown.
    const SCase cases[] = {
        // Aliases of one type, and a transposed form.
        {"WorldViewProjection", 38}, {"matWVP", 38}, {"wvp", 38}, {"WorldViewProjectionT", 52},
        // Subscripts go, members stay.
        {"Light[0].DiffuseColor", 22}, {"Light[0].Color", 255}, {"LightColor", 22}, {"Light[2].Position", 18},
        {"fog.color", 30}, {"Fog_Color", 30}, {"FogColor", 30},
        // Digits go wherever they stand.
        {"texture7", 2}, {"Texture[7]", 2}, {"tex7ture", 2}, {"Sampler1", 2}, {"u_texture0", 255},
        // Lower-cased type names are keys too.
        {"Time", 61}, {"SystemTime", 61}, {"Color", 1}, {"Light", 17}, {"Light Cone Angles", 26},
        {"Model View Matrix", 37}, {"ModelViewMatrix", 37},
        // Nothing left, or a stray bracket that drops the rest.
        {"", 255}, {"[abc]", 255}, {"123", 255}, {"a]texture", 255},
        {"viewInverseTransposed", 45}, {"ViewProjectionInverseTransposed", 46},
        // Keys registered twice keep their type.
        {"WorldIT", 44}, {"LightDir", 19}, {"lightPos", 18},
        {"ClipPlane[3]", 31}, {"Bone_Quat", 14}, {"colorgencolor", 16}, {"Emsission Color", 8},
        // Control bytes are kept like letters, never taken for brackets.
        {"\x01Texture\x02", 255}, {"[\x02]Texture", 2}, {"Tex\x01]ture", 255},
        // Longer than any key once normalised, or only before normalising.
        {"ModelViewProjectionInverseTransposeModelViewProjectionInverseTransposeX", 255},
        {"Model[ViewProjectionInverseTransposeModelViewProjectionInverseTranspose]ViewMatrix", 37},
    };
    // The cast makes a failure print numbers that can be looked up in the table, and the quotes
    // make an empty name visible.
    for (const SCase& c : cases)
        EXPECT_EQ(c.type, (int)guessShaderParameterType(c.name)) << "'" << c.name << "'";
    // A null name is a valid argument and gives the same answer as an unrecognised one.
    EXPECT_EQ(ESPT_UNKNOWN, guessShaderParameterType(0));
}

// This ties the display names to the recogniser's keys. Two types whose names become equal after
// normalising would fail for at least one of them, because one key can give only one type.
TEST(Vocabulary, EveryParameterTypeNameIsRecognisedAsItsOwnType) {
    for (int t = 0; t < ESPT_COUNT; ++t) {
        const char* name = getEnumName((E_SHADER_PARAMETER_TYPE)t);
        // Names with digits cannot match once digits are dropped; there are none.
        EXPECT_EQ(nullptr, std::strpbrk(name, "0123456789")) << name;
        EXPECT_EQ(t, (int)guessShaderParameterType(name)) << name;
    }
}

TEST(Vocabulary, LongUniformNamesSpillPastTheScratchHeapAndLeaveItAsItWas) {
    // The name is 200020 characters long: 100000 opening brackets, one letter, 100000 closing ones
    // and the 19 letters of the real name. The uniform recogniser has to drop the whole bracketed
    // run and match what is left.
    const std::string name = std::string(100000, '[') + "x" + std::string(100000, ']') + "WorldViewProjection";
    const bool excess = core::isProcessBufferHeapExcessEnabled();
    // With excess disabled, the calls below must cope with a name this long without the setting
    // being switched on for them, which is checked afterwards.
    core::setProcessBufferHeapExcessEnabled(false);
    EXPECT_EQ(ESPT_MODEL_VIEW_PROJECTION_MATRIX, guessShaderParameterType(name.c_str()));
    // The attribute recogniser keeps brackets, so the same name matches nothing there.
    EXPECT_EQ(EVA_UNKNOWN, guessShaderVertexAttribute(name.c_str()));
    // EXPECT, not ASSERT: the test must reach the next line even on failure, or the changed
    // process-wide setting would leak into later tests.
    EXPECT_FALSE(core::isProcessBufferHeapExcessEnabled());
    core::setProcessBufferHeapExcessEnabled(excess);
}

TEST(Vocabulary, AttributeNamesAreRecognised) {
    struct SCase {
        const char* name;
        int attribute;
    };
    // A texture coordinate set n from 0 to 7 maps to n + 1, so "TexCoord7" gives 8, and a missing
    // digit counts as set 0. "TexCoord8" is not recognised although the enum has names up to
    // TexCoord15. "a.b.color" is cut to "b.color", which is no key, and "normal." is cut to
    // nothing.
    const SCase cases[] = {
        {"Position", 0}, {"inPosition.vertex", 0}, {"a.pos", 0}, {"aPosition", 255},
        {"TexCoord1", 2}, {"Coord1", 2}, {"texcoord", 1}, {"TexCoord7", 8}, {"TexCoord8", 255},
        {"Normal", 17}, {"NORMALS", 17}, {"Diffuse", 18}, {"SecondaryColor", 19}, {"AlternateColor", 19},
        {"Tangents", 20}, {"Tangent3", 23}, {"Binormal", 24}, {"Binormal3", 27},
        {"SkinWeight", 28}, {"SkinIndex", 29}, {"SkinIndices", 29},
        // Only the text after the first '.' counts.
        {"skin.weights", 255}, {"a.b.color", 255}, {"normal.", 255}, {"", 255},
        // Digits and brackets are kept.
        {"color[0]", 255}, {"texcoord10", 255},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.attribute, (int)guessShaderVertexAttribute(c.name)) << "'" << c.name << "'";
    EXPECT_EQ(EVA_UNKNOWN, guessShaderVertexAttribute(0));
}

// Position is 0, the first texture coordinate 1 and the normal 17, so the bits are 0x1, 0x2 and
// 0x20000, together 0x20003. The unrecognised name must add no bit at all.
TEST(Vocabulary, AttributeMaskOfRecognisedNames) {
    u32 mask = 0;
    for (const char* name : {"position", "texcoord0", "normal", "notAnAttribute"})
        mask |= getVertexAttributeBit(guessShaderVertexAttribute(name));
    EXPECT_EQ(0x20003u, mask);
    // 32 is the first index that a u32 mask has no bit for. Shifting a 32-bit value that far is
    // undefined in C++, so the function has to return 0 without doing the shift.
    EXPECT_EQ(0u, getVertexAttributeBit(32));
}
