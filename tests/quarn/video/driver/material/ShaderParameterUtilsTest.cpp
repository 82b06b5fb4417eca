/*
 * Checks the free functions that prepare shader parameter tables: moving automatic entries to the
 * front, reading a sub id or a light name out of a uniform name, and naming material types. The
 * larger tests run tables of inputs against expected results and report the failing name or index.
 * The fixture's engine scope exists before a test body makes its first shared string.
 */
#include "quarn/video/shader/EMaterialType.h"
#include "quarn/video/shader/ShaderParameterUtils.h"
#include "quarn/video/shader/enumName.h"
#include "support/MaterialFixtures.h"

#include <gtest/gtest.h>

using namespace kvtest;

namespace {

class ShaderParameterUtils : public ::testing::Test {
protected:
    SEngineScope engine;
};

TEST_F(ShaderParameterUtils, SortMovesDriverParametersFirstStably) {
    struct SCase {
        std::vector<u16> types;
        std::vector<u16> expected;
        u16 automatic;
    };
    // Types 34 and 61 are automatic, the other three are not, so the first row returns 2 and both
    // groups keep their input order. The empty row passes a zero count, possibly with a null
    // pointer.
    const SCase cases[] = {
        {{0, 34, 2, 61, 17}, {34, 61, 0, 2, 17}, 2},
        {{}, {}, 0},
        {{5, 2, 17}, {5, 2, 17}, 0},
        {{33, 60}, {33, 60}, 2},
    };
    for (const SCase& c : cases) {
        std::vector<SShaderParameterDef> defs(c.types.size());
        for (size_t i = 0; i < defs.size(); ++i) {
            defs[i].type = c.types[i];
            defs[i].name = ("p" + std::to_string(i)).c_str();
        }
        const std::vector<SShaderParameterDef> before = defs;
        EXPECT_EQ(c.automatic, sortParameters(defs.data(), (u16)defs.size()));
        for (size_t i = 0; i < defs.size(); ++i) {
            EXPECT_EQ(c.expected[i], defs[i].type) << i;
            // Each definition keeps its own name.
            for (const SShaderParameterDef& original : before) {
                // Names are unique, so one original matches; a sort that moved types without their
                // names would fail here.
                if (original.name == defs[i].name) {
                    EXPECT_EQ(original.type, defs[i].type);
                }
            }
        }
    }
}

TEST_F(ShaderParameterUtils, SubIdsFromNames) {
    struct SKeyword {
        const char* name;
        u8 expected;
    };
    // Case is ignored and an underscore may stand before the digits. The number is cut to eight
    // bits, so 300 gives 300 - 256 = 44; 255 means that no digits followed.
    for (const SKeyword& c : {SKeyword{"uLight2Diffuse", 2}, SKeyword{"LIGHTPOS", 255}, SKeyword{"light_12_pos", 12},
                              SKeyword{"light300", 44}, SKeyword{"mylight", 255}})
        EXPECT_EQ(c.expected, guessSubIdFromName(c.name, "light")) << c.name;

    struct SByType {
        const char* name;
        E_SHADER_PARAMETER_TYPE type;
        u8 expected;
    };
    // Without digits the fallback depends on the type: 0 for clip planes and fog, 255 for bone
    // quaternions. A constant gets 255 even when its name has a digit.
    const SByType byType[] = {
        {"ClipPlane3", ESPT_CLIP_PLANE, 3},
        {"u_clip_plane1", ESPT_CLIP_PLANE, 1},
        {"uClip", ESPT_CLIP_PLANE, 0},
        {"fogColor", ESPT_FOG_COLOR, 0},
        {"fog2Density", ESPT_FOG_DENSITY, 2},
        {"boneQuats", ESPT_BONE_QUATERNIONS, 255},
        {"bone_quat4", ESPT_BONE_QUATERNIONS, 4},
        {"Texture1", ESPT_TEXTURE, 1},
        {"sampler3", ESPT_TEXTURE_BIAS, 3},
        {"uLight5Position", ESPT_LIGHT_POSITION, 5},
        {"Texture1", ESPT_CONSTANT, 255},
        {0, ESPT_TEXTURE, 0},
    };
    for (const SByType& c : byType)
        EXPECT_EQ(c.expected, guessSubIdFromName(c.name, c.type)) << (c.name ? c.name : "null");
}

TEST_F(ShaderParameterUtils, LightParameterNames) {
    EXPECT_STREQ("light1", getLightParameterName("u_Light1_Position").c_str());
    EXPECT_STREQ("light", getLightParameterName("LightDir").c_str());
    EXPECT_STREQ("light12", getLightParameterName("uLIGHT12").c_str());
    EXPECT_TRUE(getLightParameterName("diffuse").isNull());
    EXPECT_TRUE(getLightParameterName(0).isNull());
    EXPECT_EQ(core::SSharedString("light1"), getLightParameterName("light1Color"));
}

TEST_F(ShaderParameterUtils, MaterialTypeNames) {
    EXPECT_EQ((unsigned)EMT_COUNT, getEnumNameCount<E_MATERIAL_TYPE>());
    EXPECT_EQ(17u, getEnumNameCount<E_MATERIAL_TYPE>());
    EXPECT_STREQ("**** TODO ****", getEnumName(EMT_PLACEHOLDER_5));
    EXPECT_STREQ(MaterialTypePlaceholderName, getEnumName(EMT_PLACEHOLDER_5));
    EXPECT_STREQ("Force Commit Texture", getEnumName(EMT_FORCE_COMMIT_TEXTURE));
}

} // namespace
