// Shader objects: lookups by type and name, the first light index, batch
// baker sharing and the attribute form of a shader's description.

#include "support/video/ShaderTestSupport.h"

#include "support/CCaptureLogger.h"
#include "quarn/core/quarnInit.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/video/shader/CNullShader.h"
#include "quarn/video/shader/enumName.h"

#include <gtest/gtest.h>

using namespace shaderTest;

namespace ishader_test {
namespace {

// These tests check how a shader answers questions about its parameters and vertex attributes, and
// how it shares batch bakers and stores its description. Most use litShader, whose tables are
// known, so the expected indices can be read off its lists; the null shader covers the case of
// empty tables. The fixture starts the engine before each test and shuts it down after, so shaders
// and bakers made in a test must be released by its end.
class IShaderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(quarn::init()); }
    void TearDown() override { quarn::exit(); }
};

// Owns one attribute collection for a scope and drops it at the end, also when an ASSERT returns
// early.
struct SAttributes {
    SAttributes() : p(io::createAttributes(0)) {}
    ~SAttributes() { p->drop(); }
    io::IAttributes* operator->() const { return p; }
    io::IAttributes* p;
};

// The tests depend on the order of these lists, since lookups answer with positions. In the vertex
// stage the two automatic parameters, uMVP and uTime, come first at 0 and 1, the lights are at 2
// and 3 and the textures at 4 and 5. The fragment stage has only uFog, at 0.
boost::intrusive_ptr<CTestShader> litShader() {
    return new CTestShader(3, "lit",
                           {{"inPosition", EVA_POSITION, 0}, {"inNormal", EVA_NORMAL, 1}, {"inUV", EVA_TEXCOORD0, 2}},
                           {{"uMVP", ESPT_MODEL_VIEW_PROJECTION_MATRIX, ESPVT_FLOAT4X4, 255},
                            {"uTime", ESPT_TIME, ESPVT_FLOAT, 255},
                            {"uLight2Pos", ESPT_LIGHT_POSITION, ESPVT_FLOAT3, 2},
                            {"uLight3Pos", ESPT_LIGHT_POSITION, ESPVT_FLOAT3, 3},
                            {"uTexture0", ESPT_TEXTURE, ESPVT_SAMPLER2D, 0},
                            {"uTexture1", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1}},
                           {{"uFog", ESPT_FOG_COLOR, ESPVT_COLORF, 0}});
}

TEST_F(IShaderTest, ShaderWithoutDefinitionsAnswersNothing) {
    CNullShader shader(4, "null", 0);
    // The shader lives on the stack and no intrusive pointer may take it, since dropping that
    // reference would try to delete it.
    EXPECT_EQ(0, shader.getReferenceCount());
    EXPECT_EQ(1u, shader.getVertexAttributeMask());
    EXPECT_EQ(4u, shader.getHashValue());
    EXPECT_EQ(0, shader.getShaderSize());
    EXPECT_EQ(255, shader.getFirstLightIndex());
    EXPECT_TRUE(shader.isValid());
    // Interning the name makes the uMVP lookup fail on the empty table and not on an unknown name;
    // "never seen" covers the other way to fail.
    core::SSharedString interned("uMVP");
    for (int stage = 0; stage < ESS_COUNT; ++stage) {
        for (int type = 0; type < ESPT_COUNT; ++type)
            ASSERT_EQ(0xFFFF, shader.getParameterID((E_SHADER_PARAMETER_TYPE)type, (E_SHADER_STAGE)stage));
        EXPECT_EQ(0xFFFF, shader.getParameterID("uMVP", (E_SHADER_STAGE)stage));
        EXPECT_EQ(0xFFFF, shader.getParameterID("never seen", (E_SHADER_STAGE)stage));
    }
    for (int attribute = 0; attribute < EVA_COUNT; ++attribute)
        EXPECT_EQ(255, shader.getVertexAttributeDefIndex((E_VERTEX_ATTRIBUTE)attribute));
}

TEST_F(IShaderTest, LookupsByTypeAndName) {
    boost::intrusive_ptr<CTestShader> shader = litShader();
    EXPECT_EQ(2, shader->getAutomaticParameterCount(ESS_VERTEX));
    EXPECT_EQ(6, shader->getParameterCount(ESS_VERTEX));
    struct SCase {
        E_SHADER_PARAMETER_TYPE type;
        E_SHADER_STAGE stage;
        // Index at which the search begins; it is itself included.
        u16 start;
        u16 expected;
    };
    // Starting after the last hit finds the next parameter of the same type: texture gives 4 from
    // 0, 5 from 5, and 0xFFFF from 6. A start of 100, far past the six entries, must also end in
    // 0xFFFF. Fog colour exists only in the fragment stage, so the vertex stage does not find it.
    const SCase byType[] = {
        {ESPT_TEXTURE, ESS_VERTEX, 0, 4}, {ESPT_TEXTURE, ESS_VERTEX, 5, 5}, {ESPT_TEXTURE, ESS_VERTEX, 6, 0xFFFF},
        {ESPT_TIME, ESS_VERTEX, 0, 1},    {ESPT_FOG_COLOR, ESS_VERTEX, 0, 0xFFFF}, {ESPT_FOG_COLOR, ESS_FRAGMENT, 0, 0},
        {ESPT_TIME, ESS_VERTEX, 100, 0xFFFF},
    };
    for (const SCase& c : byType)
        EXPECT_EQ(c.expected, shader->getParameterID(c.type, c.stage, c.start)) << getEnumName(c.type) << " from " << c.start;

    EXPECT_EQ(3, shader->getParameterID("uLight3Pos", ESS_VERTEX));
    // uLight3Pos sits at 3, so a search by name from 4 misses it; the start index counts for names
    // as well.
    EXPECT_EQ(0xFFFF, shader->getParameterID("uLight3Pos", ESS_VERTEX, 4));
    EXPECT_EQ(0xFFFF, shader->getParameterID("uLight3Pos", ESS_FRAGMENT));
    EXPECT_EQ(0, shader->getParameterID("uFog", ESS_FRAGMENT));
    EXPECT_EQ(0xFFFF, shader->getParameterID(nullptr, ESS_VERTEX));
    // A name nobody interned is answered without becoming a shared string.
    EXPECT_EQ(0xFFFF, shader->getParameterID("uNeverInterned", ESS_VERTEX));
    // Passing false asks for an existing entry without creating one, so the check itself does not
    // intern the name.
    EXPECT_EQ(nullptr, core::SSharedString::SData::get("uNeverInterned", false));

    EXPECT_EQ(1, shader->getVertexAttributeDefIndex(EVA_NORMAL));
    EXPECT_EQ(255, shader->getVertexAttributeDefIndex(EVA_COLOR0));
    // Three attributes set three bits: 0x20003 is bits 0, 1 and 17.
    EXPECT_EQ(0x20003u, shader->getVertexAttributeMask());
    // The light parameters have sub ids 2 and 3, and the answer is 2; a shader without lights
    // answers 255.
    EXPECT_EQ(2, shader->getFirstLightIndex());
}

TEST_F(IShaderTest, ShadersOfOneKeyShareTheBakerBuiltForTheFirst) {
    // Declared before the shaders, so it is destroyed after them and empties the map last.
    SScopedTestBakers bakers;
    boost::intrusive_ptr<CTestShader> first = litShader();
    boost::intrusive_ptr<CNullShader> second(new CNullShader(1, "second", 0));
    boost::intrusive_ptr<CNullShader> third(new CNullShader(2, "third", 0));
    // The key alone decides on sharing: the shaders with 77 get one baker although their ids
    // differ, and 78 gets another.
    first->initBatchBaker(77);
    second->initBatchBaker(77);
    third->initBatchBaker(78);

    ASSERT_TRUE(first->getBatchBaker());
    EXPECT_EQ(first->getBatchBaker(), second->getBatchBaker());
    EXPECT_EQ(first.get(), static_cast<const CGenericBaker*>(first->getBatchBaker().get())->getShader());
    EXPECT_NE(first->getBatchBaker(), third->getBatchBaker());
    EXPECT_EQ(third.get(), static_cast<const CGenericBaker*>(third->getBatchBaker().get())->getShader());
    EXPECT_EQ(2u, BakerMap().size());
    // The map's reference and each shader's.
    EXPECT_EQ(3, first->getBatchBaker()->getReferenceCount());

    // Bakers outlive their shaders in the map until it is emptied.
    const boost::intrusive_ptr<IBatchBaker> kept = first->getBatchBaker();
    first.reset();
    second.reset();
    third.reset();
    // With kept there were four references; first and second gave up theirs, leaving the map's and
    // kept's. The third shader had the other baker.
    EXPECT_EQ(2, kept->getReferenceCount());
    removeAllBatchBakers();
    EXPECT_EQ(1, kept->getReferenceCount());
    EXPECT_TRUE(BakerMap().empty());
}

TEST_F(IShaderTest, WithoutABakerFactoryTheShaderStaysWithoutBaker) {
    CCaptureLogger log;
    // The previous factory is saved here and put back at the end, because the setting outlives
    // this test.
    const TBatchBakerFactory previous = setBatchBakerFactory(0);
    CNullShader shader(1, "alone", 0);
    shader.initBatchBaker(5);
    EXPECT_FALSE(shader.getBatchBaker());
    EXPECT_TRUE(BakerMap().empty());
    EXPECT_TRUE(log.contains("No batch baker can be made for shader", ELL_ERROR));
    setBatchBakerFactory(previous);
}

TEST_F(IShaderTest, DescriptionWrittenAndReadBackLeavesTheShaderUnchanged) {
    boost::intrusive_ptr<CTestShader> shader = litShader();
    SAttributes a;
    shader->serializeAttributes(a.p);
    EXPECT_STREQ("lit", a->getString("Name").c_str());
    EXPECT_EQ(0x20003, a->getInt("VertexAttributeMask"));
    // Each push enters a group and needs its pop. The collection has to be back at the top level
    // before deserializeAttributes reads it below.
    a->push("Vertex Attributes");
    a->push("inNormal");
    EXPECT_STREQ("Normal", a->getString("Type").c_str());
    EXPECT_EQ(1, a->getInt("Index"));
    a->pop();
    a->pop();
    a->push("Stage 0");
    EXPECT_EQ(6, a->getInt("ParameterCount"));
    a->push("Parameters");
    a->push("uLight3Pos");
    EXPECT_STREQ("Light Position", a->getString("Type").c_str());
    EXPECT_STREQ("float3", a->getString("ValueType").c_str());
    EXPECT_EQ(3, a->getInt("SubID"));
    EXPECT_EQ(13, a->getInt("Index"));
    a->pop();
    a->pop();
    a->pop();

    // Scramble what reading restores, then read the description back.
    shader->attribute(1).attribute = EVA_COLOR1;
    shader->attribute(1).location = 9;
    shader->parameter(ESS_VERTEX, 3).type = ESPT_CONSTANT;
    shader->parameter(ESS_VERTEX, 3).subId = 0;
    shader->parameter(ESS_FRAGMENT, 0).subId = 4;
    shader->deserializeAttributes(a.p);
    EXPECT_STREQ("lit", shader->getName().c_str());
    EXPECT_EQ(EVA_NORMAL, shader->attribute(1).attribute);
    EXPECT_EQ(1, shader->attribute(1).location);
    EXPECT_EQ(ESPT_LIGHT_POSITION, shader->parameter(ESS_VERTEX, 3).type);
    EXPECT_EQ(3, shader->parameter(ESS_VERTEX, 3).subId);
    EXPECT_EQ(0, shader->parameter(ESS_FRAGMENT, 0).subId);
    EXPECT_EQ(0x20003u, shader->getVertexAttributeMask());
    EXPECT_EQ(2, shader->getFirstLightIndex());
}

TEST_F(IShaderTest, UnknownOrOutOfRangeValuesInADescriptionAreRefused) {
    CCaptureLogger log;
    boost::intrusive_ptr<CTestShader> shader = litShader();
    SAttributes a;
    shader->serializeAttributes(a.p);
    a->push("Vertex Attributes");
    a->push("inNormal");
    a->setAttribute("Type", "Elbow", getStringsInternal((const E_VERTEX_ATTRIBUTE*)0));
    // Locations are 16 bits wide, up to 65535. Cut to fit, 70000 would become 4464, so the test
    // expects the old location 1.
    a->setAttribute("Index", 70000);
    a->pop();
    a->pop();
    a->push("Stage 0");
    a->push("Parameters");
    a->push("uTexture1");
    a->setAttribute("Type", "texture", getStringsInternal((const E_SHADER_PARAMETER_TYPE*)0));
    // The first value too large for the 8-bit sub id; cut to fit, it would turn into 0 instead of
    // leaving 1.
    a->setAttribute("SubID", 256);
    a->pop();
    a->pop();
    a->pop();

    shader->deserializeAttributes(a.p);
    // A refused value leaves the field as it was, and reading goes on: all four bad values are
    // logged in one pass.
    EXPECT_EQ(EVA_NORMAL, shader->attribute(1).attribute);
    EXPECT_EQ(1, shader->attribute(1).location);
    EXPECT_EQ(ESPT_TEXTURE, shader->parameter(ESS_VERTEX, 5).type);
    EXPECT_EQ(1, shader->parameter(ESS_VERTEX, 5).subId);
    EXPECT_TRUE(log.contains("Unknown vertex attribute \"Elbow\"", ELL_ERROR));
    EXPECT_TRUE(log.contains("Unknown parameter type \"texture\"", ELL_ERROR));
    EXPECT_TRUE(log.contains("Attribute location 70000 out of range", ELL_ERROR));
    EXPECT_TRUE(log.contains("Parameter sub id 256 out of range", ELL_ERROR));
}

} // namespace
} // namespace ishader_test
