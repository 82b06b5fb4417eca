/*
 * Builds material renderers through the shared fixtures and checks what they hold afterwards. A
 * renderer is made from a parameter layout, techniques with passes, and per pass a list of
 * parameter ids for the shader's slots. From that list the pass derives its grouped bindings, its
 * light count and the uses it takes on global parameters. The later tests replace render states,
 * write the renderer to an attribute tree and read it back into a second one. Where a change flag
 * is checked, it is cleared by hand first, since a new pass starts with it set.
 */
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/io/attributes/SAttributeReadWriteOptions.h"
#include "support/MaterialFixtures.h"

#include <gtest/gtest.h>

using namespace kvtest;

namespace cmaterial_renderer_test {
namespace {

// The false makes the pointer adopt the reference that createAttributes hands over; counting
// another would leave the object alive after the last pointer is gone.
boost::intrusive_ptr<io::IAttributes> makeAttributes() {
    return boost::intrusive_ptr<io::IAttributes>(io::createAttributes(), false);
}

// The values are positions in layout(), so both lists must keep the same order.
enum E_ID { P_TEXTURE, P_FLOAT, P_LIGHT, P_FLOAT2, P_SAME_NAME_A, P_BIAS, P_SAME_NAME_B };

// The two "Twin" entries sit at 4 and 6 with "Bias" between them, so a search by name that starts
// at 5 has to step over a different entry to find the second.
SParameterLayout layout() {
    return SParameterLayout({
        {"Tex", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1},
        {"Gloss", ESPT_SHININESS, ESPVT_FLOAT, 1},
        {"Lamp", ESPT_LIGHT, ESPVT_LIGHT, 1},
        {"Alpha", ESPT_ALPHA_REF, ESPVT_FLOAT, 1},
        {"Twin", ESPT_CONSTANT, ESPVT_FLOAT, 1},
        {"Bias", ESPT_TEXTURE_BIAS, ESPVT_FLOAT, 1},
        {"Twin", ESPT_CONSTANT, ESPVT_FLOAT, 1},
    });
}

// Three bindable parameters in stage 0 (behind one automatic), two in stage 1.
boost::intrusive_ptr<IShader> makeTwoStageShader(u16 id) {
    // The automatic matrix takes slot 0 of stage 0 but no entry in the id list, so texture, gloss
    // and fog are slots 1, 2 and 3. Stage 1 counts from 0 again: lamp 0, alpha 1.
    return boost::intrusive_ptr<IShader>(new CFixedShader(id, "twoStage",
        {{"uMVP", ESPT_MODEL_VIEW_PROJECTION_MATRIX, ESPVT_FLOAT4X4, 1},
         {"uTex", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1},
         {"uGloss", ESPT_SHININESS, ESPVT_FLOAT, 1},
         {"uFog", ESPT_FOG_COLOR, ESPVT_COLOR, 1}},
        {{"uLamp", ESPT_LIGHT, ESPVT_LIGHT, 1}, {"uAlpha", ESPT_ALPHA_REF, ESPVT_FLOAT, 1}}));
}

class MaterialRenderer : public ::testing::Test {
protected:
    // Built before the test body and destroyed after it, so it outlives the renderers and
    // attributes a test holds in local pointers.
    SEngineScope engine;
};

// The bindings keep the shader's order within three groups: renderer values,
// renderer textures/lights/biases, globals.
TEST_F(MaterialRenderer, GroupsBindingsAndHoldsGlobalUses) {
    CTestMaterialServices driver;
    const u16 fog = driver.globals.addParameter("FogColor0", ESPT_FOG_COLOR, ESPVT_COLOR, 1, 0xFF);
    // One id for each bindable slot, stage 0 first and then stage 1. The added bit says that the
    // id belongs to the driver's globals and not to the renderer's layout.
    const std::vector<u16> ids = {P_TEXTURE, P_FLOAT, (u16)(fog | GlobalParameterBit), P_LIGHT, P_FLOAT2};
    boost::intrusive_ptr<CMaterialRenderer> renderer =
        makeRenderer("Grouped", layout(), {{"Main", {{makeTwoStageShader(1), {}, ids}}}}, &driver);
    ASSERT_TRUE(renderer);
    EXPECT_EQ(1, renderer->getReferenceCount());
    // One of the two uses belongs to the renderer's binding; the count falls to 1 when the
    // renderer goes.
    EXPECT_EQ(2u, driver.globals.getUseCount(fog));

    const SRenderPass& pass = renderer->getPass(0, 0);
    // boundIds keeps the caller's order with the global bit still in place, while bindings holds
    // the same five entries regrouped.
    ASSERT_EQ(5, pass.bindingCount);
    for (u16 i = 0; i < 5; ++i)
        EXPECT_EQ(ids[i], pass.boundIds[i]) << i;
    // In a slot, 0x8000 marks stage 1 and the low bits give the index there: P_FLOAT2 feeds
    // uAlpha, slot 1 of stage 1, hence 0x8001. The global's source is stored without its marker
    // bit, because its place in the last group already tells where it comes from.
    const SShaderParameterBinding expected[5] = {
        {2, P_FLOAT}, {0x8001, P_FLOAT2}, {1, P_TEXTURE}, {0x8000, P_LIGHT}, {3, fog}};
    for (u16 i = 0; i < 5; ++i) {
        EXPECT_EQ(expected[i].slot, pass.bindings[i].slot) << i;
        EXPECT_EQ(expected[i].source, pass.bindings[i].source) << i;
    }
    // The counts mark where the groups end: entries 0 and 1 are values, 2 and 3 are the texture
    // and the light, and the remaining 5 - 2 - 2 = 1 is the global.
    EXPECT_EQ(2, pass.directCount);
    EXPECT_EQ(2, pass.indirectCount);
    EXPECT_EQ(1, pass.getGlobalCount());
    EXPECT_EQ(1, pass.renderStateChanged);
    EXPECT_STREQ("Grouped", renderer->getName());

    renderer.reset();
    EXPECT_EQ(1u, driver.globals.getUseCount(fog)); // each use returned once
    // A remaining count of 1 does not keep the parameter, so removeUnused reports one removal.
    EXPECT_EQ(1u, driver.globals.removeUnused());
}

TEST_F(MaterialRenderer, LookupsByTypeNameAndTechnique) {
    boost::intrusive_ptr<CMaterialRenderer> renderer =
        makeRenderer("Lookups", layout(), {{"Near", {}}, {"Far", {}}});
    ASSERT_TRUE(renderer);
    // The optional second argument is the first index searched, and it is included: starting at
    // P_LIGHT still finds it, starting one later gives 0xFFFF. Index 7 lies just past the seven
    // entries and must also end in 0xFFFF.
    EXPECT_EQ(P_LIGHT, renderer->getParameterID(ESPT_LIGHT));
    EXPECT_EQ(P_LIGHT, renderer->getParameterID(ESPT_LIGHT, P_LIGHT));
    EXPECT_EQ(0xFFFF, renderer->getParameterID(ESPT_LIGHT, P_LIGHT + 1));
    EXPECT_EQ(0xFFFF, renderer->getParameterID(ESPT_TEXTURE, 7));
    EXPECT_EQ(P_SAME_NAME_A, renderer->getParameterID("Twin"));
    EXPECT_EQ(P_SAME_NAME_B, renderer->getParameterID("Twin", P_SAME_NAME_A + 1));
    EXPECT_EQ(0xFFFF, renderer->getParameterID("name no part of the program ever interned"));
    EXPECT_EQ(1, renderer->getTechniqueID("Far"));
    // 255 is the answer for an unknown technique, also from a renderer built from a layout alone.
    EXPECT_EQ(255, renderer->getTechniqueID("Middle"));
    EXPECT_EQ(255, renderer->getTechniqueID("text that was never interned either"));
    EXPECT_EQ(255, makeParameterRenderer(layout())->getTechniqueID("Far"));
}

TEST_F(MaterialRenderer, RenderStateReplacementFlagsOnlyRealChanges) {
    SFixedShaders shaders = makeFixedShaders();
    boost::intrusive_ptr<CMaterialRenderer> renderer = makeFixedRenderer(0, shaders);
    SRenderPass& pass = renderer->getPasses()[0];
    // A new pass has the flag set already, so without this reset the checks below could not tell a
    // real change from the starting value.
    pass.renderStateChanged = 0;
    detail::renderpass::SRenderState state;
    renderer->setRenderState(0, 0, state);
    EXPECT_EQ(0, pass.renderStateChanged);
    state.setFlag(detail::renderpass::SRenderState::StencilTestEnable, true);
    renderer->setRenderState(0, 0, state);
    EXPECT_EQ(1, pass.renderStateChanged);
    EXPECT_TRUE(pass.state == state);
}

TEST_F(MaterialRenderer, CountsDistinctBoundLights) {
    CTestMaterialServices driver;
    const u16 global = driver.globals.addParameter("DynamicLight0", ESPT_LIGHT, ESPVT_LIGHT, 1, 0);
    // Stage 0 slots: tex, gloss, fog; stage 1: lamp, alpha.
    struct SCase {
        std::vector<u16> ids;
        u16 lights;
    };
    // Ids are matched to slots by position, whatever their types: the first case puts the light
    // parameter into the texture slot as well as the lamp slot.
    const SCase cases[] = {
        {{P_LIGHT, P_FLOAT, P_FLOAT, P_LIGHT, P_FLOAT}, 1},                       // both stages, counted once
        {{P_TEXTURE, P_FLOAT, P_FLOAT, P_LIGHT, P_FLOAT}, 1},                     // stage 1 only
        {{P_TEXTURE, P_FLOAT, P_FLOAT, (u16)(global | GlobalParameterBit), P_FLOAT}, 0}, // globals never
    };
    for (const SCase& c : cases) {
        boost::intrusive_ptr<CMaterialRenderer> renderer =
            makeRenderer("Lights", layout(), {{"Main", {{makeTwoStageShader(1), {}, c.ids}}}}, &driver);
        EXPECT_EQ(c.lights, renderer->getBindedLightCount(0, 0));
    }
    boost::intrusive_ptr<CMaterialRenderer> unbound =
        makeRenderer("Unbound", layout(), {{"Main", {{makeTwoStageShader(1), {}, {}}}}});
    EXPECT_EQ(0, unbound->getBindedLightCount(0, 0));
    // With an empty id list the pass has no binding array, so the pointer has to be tested, or the
    // counts used, before reading entries.
    EXPECT_FALSE(unbound->getPass(0, 0).bindings);
}

TEST_F(MaterialRenderer, AttributeFormHasTechniquesWithTheirPasses) {
    SFixedShaders shaders = makeFixedShaders();
    boost::intrusive_ptr<CMaterialRenderer> renderer = makeFixedRenderer(0, shaders);
    renderer->setParameter(FixedRenderer::Shininess, 0, 12.0f);
    detail::renderpass::SRenderState blended;
    blended.setFlag(detail::renderpass::SRenderState::BlendEnable, true);
    renderer->setRenderState(FixedRenderer::Double, 1, blended);

    boost::intrusive_ptr<io::IAttributes> attributes = makeAttributes();
    renderer->serializeAttributes(attributes.get());
    EXPECT_STREQ("Fixed", attributes->getString("Name").c_str());
    attributes->push("Techniques");
    ASSERT_EQ(3, attributes->getGroupsCount());
    attributes->push("Double");
    ASSERT_EQ(2, attributes->getGroupsCount());
    attributes->setGroup(1);
    EXPECT_EQ("Pass 1", attributes->getGroupName());
    attributes->push("Render States");
    EXPECT_TRUE(attributes->getBool("BlendEnable"));
    // Four levels were entered, "Techniques", "Double", its second pass and "Render States", as
    // setGroup descends just like push. Four pops return to the root, where deserializeAttributes
    // expects to start.
    attributes->pop();
    attributes->pop();
    attributes->pop();
    attributes->pop();

    // Another renderer of the same shape reads the defaults and the states.
    boost::intrusive_ptr<CMaterialRenderer> copy = makeFixedRenderer(0, shaders);
    // The passes of the techniques lie in one flat array: Single has index 0, Double 1 and 2, so
    // index 2 is the pass whose state is about to be read. Its cleared flag must be set again by
    // the read.
    copy->getPasses()[2].renderStateChanged = 0;
    copy->deserializeAttributes(attributes.get());
    f32 shininess = 0;
    copy->getParameter(FixedRenderer::Shininess, 0, shininess);
    EXPECT_EQ(12.0f, shininess);
    EXPECT_TRUE(copy->getPass(FixedRenderer::Double, 1).state == blended);
    EXPECT_EQ(1, copy->getPass(FixedRenderer::Double, 1).renderStateChanged);
}

TEST_F(MaterialRenderer, PassWritesItsShaderOnlyWhenAsked) {
    SFixedShaders shaders = makeFixedShaders();
    boost::intrusive_ptr<CMaterialRenderer> renderer = makeFixedRenderer(0, shaders);
    const SRenderPass& pass = renderer->getPass(0, 0);
    struct SCase {
        s32 flags;
        bool withOptions;
        s32 groups;
    };
    // No options and flag value 1 both give the render states alone. Value 2 adds a shader group,
    // which comes first, so group 0 changes its name.
    for (const SCase& c : {SCase{0, false, 1}, SCase{1, true, 1}, SCase{2, true, 2}}) {
        io::SAttributeReadWriteOptions options;
        options.Flags = c.flags;
        boost::intrusive_ptr<io::IAttributes> attributes = makeAttributes();
        pass.serializeAttributes(attributes.get(), c.withOptions ? &options : 0);
        ASSERT_EQ(c.groups, attributes->getGroupsCount()) << c.flags;
        attributes->setGroup(0);
        EXPECT_EQ(c.groups == 2 ? "Shader" : "Render States", attributes->getGroupName()) << c.flags;
    }
}

} // namespace
} // namespace cmaterial_renderer_test
