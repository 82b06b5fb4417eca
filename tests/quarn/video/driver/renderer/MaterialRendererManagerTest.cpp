/*
 * Exercises the construction protocol of the material renderer manager on a null driver: begin a
 * renderer, add techniques and passes, declare parameters, bind them to shader entries, then end
 * the renderer to obtain its final id. Ending also drops unused parameters, deduces unknown types,
 * lays out the value data and packs the bindings of each pass, which several tests check by
 * number. Later tests cover the pink fallback, shared instances, removal and the built-in types.
 * Failures are observed through return values together with the captured log text.
 */
#include "support/video/SDriverHolder.h"

#include "support/CCaptureLogger.h"
#include "quarn/video/driver/material/CGlobalMaterialParameterManager.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/driver/CNullDriver.h"
#include "quarn/video/shader/IShaderManager.h"
#include "quarn/video/shader/SShaderParameterTypeInspection.h"
#include "support/RendererMaker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarn {
namespace video {
namespace {

// These handles are valid during construction and test false when a call failed. They are not the
// final u16 ids, which are looked up on the finished renderer, since ending it can drop
// parameters.
typedef CMaterialRendererManager::STemporaryID TId;

// A shader whose tables are given entry by entry (sub-indices included);
// entries of types 33 to 61 count as automatic and must come first.
class CTableShader : public IShader {
public:
    CTableShader(u16 id, const char* name, std::vector<SShaderParameterDef> stage0,
                 std::vector<SShaderParameterDef> stage1 = {})
        : IShader(id, name, 0) {
        // The tables move into the members before setParameters gets their addresses, so the
        // pointers refer to storage that lives as long as the shader and not to constructor
        // arguments.
        m_tables[ESS_VERTEX] = std::move(stage0);
        m_tables[ESS_FRAGMENT] = std::move(stage1);
        for (u32 s = 0; s < ESS_COUNT; ++s) {
            u16 automatic = 0;
            for (const SShaderParameterDef& d : m_tables[s])
                automatic += isAutomaticParameterType((E_SHADER_PARAMETER_TYPE)d.type) ? 1 : 0;
            setParameters((E_SHADER_STAGE)s, m_tables[s].data(), (u16)m_tables[s].size(), automatic);
        }
        // With the count at zero, the first intrusive_ptr that takes the shader brings it to one,
        // and releasing the last pointer can destroy it.
        setReferenceCount(0);
    }
    void releaseDriverSpecificResources() override {}
    u32 getHashValue() const override { return m_id; }
    s32 getShaderSize() const override { return 0; }

private:
    std::vector<SShaderParameterDef> m_tables[ESS_COUNT];
};

SShaderParameterDef entry(const char* name, E_SHADER_PARAMETER_TYPE type, E_SHADER_PARAMETER_VALUE_TYPE valueType,
                          u8 subId = 255, u32 arraySize = 1) {
    // The default sub id 255 stands for an entry without a number. Tests pass a real sub id where
    // lights, fog or textures must be told apart.
    SShaderParameterDef d;
    d.name = name;
    d.type = (u16)type;
    d.valueType = (u8)valueType;
    d.subId = subId;
    d.arraySize = arraySize;
    return d;
}

// A null driver, its renderer manager and a log capture.
class MaterialRendererManager : public ::testing::Test {
protected:
    MaterialRendererManager() : manager(driver.get()) {}

    // Registers a shader under its name in the driver's shader manager.
    boost::intrusive_ptr<IShader> shader(const char* name, std::vector<SShaderParameterDef> stage0,
                                         std::vector<SShaderParameterDef> stage1 = {}) {
        // The shader has to carry its id before it is inserted, so the next free id is asked for
        // first; the check below confirms that insertion gave it the same one.
        IShaderManager* shaders = driver->getShaderManager();
        boost::intrusive_ptr<IShader> s(new CTableShader(shaders->getNextId(), name, stage0, stage1));
        EXPECT_EQ(s->getId(), shaders->insert(name, s));
        return s;
    }
    // Opens a renderer with one technique of one pass of s.
    TId open(const boost::intrusive_ptr<IShader>& s, const char* name = "R") {
        // The technique is left open on purpose. The caller must end it, choosing automatic
        // binding or not, and gets its id from endTechnique or getTechniqueID; the handle returned
        // here is empty.
        EXPECT_TRUE(manager.beginMaterialRenderer(name, true));
        EXPECT_TRUE(manager.beginTechnique("T", true));
        EXPECT_TRUE(manager.addRenderPass(s, detail::renderpass::SRenderState()));
        return TId();
    }
    CGlobalMaterialParameterManager& globals() { return *driver->getGlobalMaterialParameterManager(); }

    // Declaration order matters: the driver must exist before the manager is built on it and is
    // destroyed after it. The log comes last, so it captures what happens in the test bodies and
    // not the setup of the other two.
    SDriverHolder<CNullDriver> driver;
    CMaterialRendererManager manager;
    CCaptureLogger log;
};

TEST_F(MaterialRendererManager, BeginRefusesASecondConstructionAndKeepsTheFirst) {
    ASSERT_TRUE(manager.beginMaterialRenderer("First", true));
    EXPECT_FALSE(manager.beginMaterialRenderer("Second", true));
    EXPECT_TRUE(log.contains("Trying to create a newly material renderer while already creating one", ELL_ERROR));
    // The refused call must leave the open construction intact, so ending it now yields the
    // renderer under its first name.
    const u16 id = manager.endMaterialRenderer();
    ASSERT_NE(0xFFFF, id);
    EXPECT_STREQ("First", manager.get(id)->getName());
    EXPECT_FALSE(manager.isCreatingMaterialRenderer());
}

TEST_F(MaterialRendererManager, KeptNameOfAnExistingRendererReturnsItsId) {
    ASSERT_TRUE(manager.beginMaterialRenderer("Same", true));
    const u16 first = manager.endMaterialRenderer();
    EXPECT_FALSE(manager.beginMaterialRenderer("Same", true));
    EXPECT_TRUE(log.contains("Material renderer name exists already", ELL_INFORMATION));
    // Although begin returned false, the matching end call still gives the id of the existing
    // renderer. A caller can therefore run the same begin and end sequence again without creating
    // a duplicate.
    EXPECT_EQ(first, manager.endMaterialRenderer());
    EXPECT_EQ(1u, manager.size());
}

TEST_F(MaterialRendererManager, GeneratedNamesTakeLetterSuffixes) {
    std::vector<std::string> names;
    // The first name has no suffix, the next 26 take A to Z, and number 28 is the first to need
    // two letters, which is why the loop runs that far.
    for (int i = 0; i < 28; ++i) {
        ASSERT_TRUE(manager.beginMaterialRenderer(0, false));
        names.push_back(manager.get(manager.endMaterialRenderer())->getName());
    }
    EXPECT_EQ("MaterialRenderer", names[0]);
    EXPECT_EQ("MaterialRendererA", names[1]);
    EXPECT_EQ("MaterialRendererZ", names[26]);
    EXPECT_EQ("MaterialRendererAA", names[27]);
}

TEST_F(MaterialRendererManager, TechniqueRules) {
    const boost::intrusive_ptr<IShader> s = shader("plain", {});
    EXPECT_FALSE(manager.beginTechnique("T", true));
    EXPECT_TRUE(log.contains("Trying to create a technique with no renderer in construction"));
    ASSERT_TRUE(manager.beginMaterialRenderer("R", true));
    // The empty name is refused without opening a technique, so the next begin call succeeds.
    EXPECT_FALSE(manager.beginTechnique("", true));
    EXPECT_TRUE(log.contains("Empty technique name"));
    // A technique without passes is dropped without a name.
    ASSERT_TRUE(manager.beginTechnique("Empty", true));
    EXPECT_FALSE(manager.beginTechnique("Other", true));
    EXPECT_TRUE(log.contains("Trying to create a technique while already creating one"));
    EXPECT_FALSE(manager.endTechnique(false, 0));
    EXPECT_FALSE(manager.getTechniqueID("Empty"));
    // Names that need not be kept get a suffix on collision, so the second round produces TA. The
    // dropped empty technique does not count towards the limit, as 16 more still fit.
    for (int i = 0; i < 16; ++i) {
        ASSERT_TRUE(manager.beginTechnique("T", false));
        ASSERT_TRUE(manager.addRenderPass(s, detail::renderpass::SRenderState()));
        ASSERT_TRUE(manager.endTechnique(false, 0));
    }
    EXPECT_TRUE(manager.getTechniqueID("TA"));
    EXPECT_FALSE(manager.beginTechnique("T", true)) << "kept name in use";
    EXPECT_FALSE(manager.beginTechnique("Seventeenth", true));
    EXPECT_TRUE(log.contains(
        "creating material renderer R: can not add technique Seventeenth, maximum number of techniques reached (16)"));
    const u16 id = manager.endMaterialRenderer();
    EXPECT_EQ(16u, manager.get(id)->getTechniqueCount());
}

TEST_F(MaterialRendererManager, UnknownShaderGivesAPinkPass) {
    ASSERT_TRUE(manager.beginMaterialRenderer("R", true));
    // Both calls return false but for different reasons. Outside a technique nothing is added,
    // while an unknown shader inside one still adds a pass with the pink replacement, which is why
    // endTechnique succeeds below.
    EXPECT_FALSE(manager.addRenderPass("nowhere", detail::renderpass::SRenderState()));
    EXPECT_TRUE(log.contains("Adding a renderpass outside of technique definition"));
    ASSERT_TRUE(manager.beginTechnique("T", true));
    EXPECT_FALSE(manager.addRenderPass("nowhere", detail::renderpass::SRenderState()));
    EXPECT_TRUE(log.contains("could not find shader", ELL_ERROR));
    ASSERT_TRUE(manager.endTechnique(false, 0));
    const boost::intrusive_ptr<CMaterialRenderer> r = manager.get(manager.endMaterialRenderer());
    ASSERT_EQ(1u, r->getPassCount());
    const SRenderPass& pass = r->getPass(0, 0);
    ASSERT_TRUE(pass.shader);
    EXPECT_STREQ("Pink Bad Shader", pass.shader->getName().c_str());
    // The replacement also changes the render state: the default state passed in comes back with
    // line mode for both faces.
    EXPECT_EQ(EPM_LINE, pass.state.getPolygonModeFront());
    EXPECT_EQ(EPM_LINE, pass.state.getPolygonModeBack());
}

TEST_F(MaterialRendererManager, DeclarationRefusals) {
    ASSERT_TRUE(manager.beginMaterialRenderer("R", true));
    struct SCase {
        E_SHADER_PARAMETER_TYPE type;
        E_SHADER_PARAMETER_VALUE_TYPE valueType;
        const char* message;
    } cases[] = {
        {ESPT_COLOR, ESPVT_SAMPLER2D, "texture parameter type and value type mismatch"},
        {ESPT_LIGHT_POSITION, ESPVT_FLOAT4, "Light parameter subtypes not allowed in materials, only in shaders."},
        {(E_SHADER_PARAMETER_TYPE)40, ESPVT_FLOAT4, "Can not add automatic parameters to materials."},
        {ESPT_TEXTURE_BIAS, ESPVT_FLOAT, "Can not add automatically bound parameters to materials."},
    };
    // The log is cleared for each row so that a message from an earlier row can't satisfy a later
    // check. The rows share the name p, which works because a refused declaration does not reserve
    // its name.
    for (const SCase& c : cases) {
        log.clear();
        EXPECT_FALSE(manager.addParameter("p", c.type, c.valueType, 1)) << c.message;
        EXPECT_TRUE(log.contains(c.message, ELL_ERROR)) << c.message;
    }
    const TId first = manager.addParameter("p", ESPT_COLOR, ESPVT_COLOR, 1);
    ASSERT_TRUE(first);
    EXPECT_FALSE(manager.addParameter("p", ESPT_COLOR, ESPVT_COLOR, 1));
    EXPECT_TRUE(log.contains("Duplicate parameter name : "));
    // With the last argument false, a repeated declaration is no error and returns the handle of
    // the existing parameter.
    EXPECT_EQ(first.handle, manager.addParameter("p", ESPT_COLOR, ESPVT_COLOR, 1, false).handle);
}

TEST_F(MaterialRendererManager, BindingChecks) {
    const boost::intrusive_ptr<IShader> s =
        shader("s", {entry("uTex", ESPT_TEXTURE, ESPVT_SAMPLER2D, 0), entry("uCount", ESPT_CONSTANT, ESPVT_INT),
                     entry("uArr", ESPT_CONSTANT, ESPVT_FLOAT4, 255, 4), entry("uLight", ESPT_LIGHT, ESPVT_LIGHT, 0)});
    // The entries have the indices uTex 0, uCount 1, uArr 2 and uLight 3, which the index column
    // of the failure table refers to.
    open(s);
    const TId t = TId();
    ASSERT_TRUE(manager.endTechnique(false, 0));
    const TId tech = manager.getTechniqueID("T");
    const TId colour = manager.addParameter("colour", ESPT_COLOR, ESPVT_COLOR, 1);
    const TId unknown = manager.addParameter("any", ESPT_UNKNOWN, ESPVT_UNKNOWN, 0xFFFFFFFF);
    const TId matrix = manager.addParameter("matrix", ESPT_CONSTANT, ESPVT_FLOAT4X4, 1);
    const TId arr = manager.addParameter("arr", ESPT_CONSTANT, ESPVT_FLOAT4, 2);
    const TId light = manager.addParameter("light", ESPT_LIGHT, ESPVT_LIGHT, 1);
    struct SCase {
        TId parameter;
        E_SHADER_PARAMETER_TYPE type;
        u8 pass;
        u16 index;
        const char* message;
    } failures[] = {
        {colour, ESPT_COLOR, 0, 9, "invalid shader parameter id"},
        {colour, ESPT_COLOR, 0, 0, "texture parameter type mismatch"},
        {colour, ESPT_CONSTANT, 0, 1, "invalid subtype"},
        {matrix, ESPT_CONSTANT, 0, 1, "parameter value type mismatch"},
        {arr, ESPT_CONSTANT, 0, 2, "parameter array size mismatch"},
        {colour, ESPT_COLOR, 1, 0, "invalid pass"},
        {light, ESPT_LIGHT_POSITION, 0, 3, "subtype mismatch with shader parameter type"},
    };
    // Each row breaks one rule: index 9 lies beyond the four entries, an array of 2 can't fill one
    // of 4, and pass 1 does not exist in a technique with a single pass. The technique is already
    // ended, as binding works until the renderer itself is ended.
    for (const SCase& c : failures) {
        log.clear();
        EXPECT_FALSE(manager.bindParameter(c.parameter, c.type, tech, c.pass, c.index, ESS_VERTEX)) << c.message;
        EXPECT_TRUE(log.contains(c.message, ELL_ERROR)) << c.message;
    }
    // A parameter of unknown type may bind to the texture entry. It counts one use and takes over
    // the entry's sub id 0.
    EXPECT_TRUE(manager.bindParameter(unknown, ESPT_UNKNOWN, tech, 0, 0, ESS_VERTEX));
    EXPECT_EQ(1u, manager.getParameterDef(unknown)->useCount);
    EXPECT_EQ(0u, manager.getParameterDef(unknown)->subId);
    // Re-binding the slot releases the first record.
    const TId texture = manager.addParameter("texture", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1);
    // The slot holds one parameter at a time. Taking it over must undo the use count and the sub
    // id of the previous holder, or that parameter would wrongly pass as used when the renderer is
    // finalised.
    EXPECT_TRUE(manager.bindParameter(texture, ESPT_TEXTURE, tech, 0, 0, ESS_VERTEX));
    EXPECT_EQ(0u, manager.getParameterDef(unknown)->useCount);
    EXPECT_EQ(255u, manager.getParameterDef(unknown)->subId);
    (void)t;
    manager.endMaterialRenderer();
}

TEST_F(MaterialRendererManager, RecognisedLightEntryTakesTheBoundSubtype) {
    // The name is what matters here. The entry uLight in BindingChecks has the same type and
    // refuses this binding, while the plain name Light is itself recognised as a light.
    ASSERT_EQ(ESPT_LIGHT, guessShaderParameterType("Light"));
    const boost::intrusive_ptr<IShader> s = shader("s", {entry("Light", ESPT_LIGHT, ESPVT_LIGHT, 0)});
    open(s);
    const TId tech = manager.endTechnique(false, 0);
    const TId light = manager.addParameter("light", ESPT_LIGHT, ESPVT_LIGHT, 1);
    EXPECT_TRUE(manager.bindParameter(light, ESPT_LIGHT_POSITION, tech, 0, 0, ESS_VERTEX));
    // The binding rewrites the type in the shader's own table, so the change is visible to whoever
    // reads that shader afterwards.
    EXPECT_EQ(ESPT_LIGHT_POSITION, s->getParameterDefinitions(ESS_VERTEX)[0].type);
    manager.endMaterialRenderer();
}

TEST_F(MaterialRendererManager, AutomaticBindingOfLightsFogAndAmbient) {
    const boost::intrusive_ptr<IShader> s =
        shader("s", {entry("uMatLight", ESPT_LIGHT, ESPVT_LIGHT, 0), entry("uDynLight", ESPT_LIGHT, ESPVT_LIGHT, 1),
                     entry("uFogColor", ESPT_FOG_COLOR, ESPVT_COLOR, 1),
                     entry("uFogDensity", ESPT_FOG_DENSITY, ESPVT_FLOAT, 1),
                     entry("uFogStartEnd", ESPT_FOG_START_END, ESPVT_FLOAT2, 1),
                     entry("uAmbient", ESPT_SCENE_AMBIENT_LIGHT, ESPVT_COLORF, 255)});
    open(s);
    // The second argument is the number of lights kept as material parameters. Light 0 lies below
    // 1 and becomes one; light 1 becomes dynamic light 1 - 1 = 0.
    ASSERT_TRUE(manager.endTechnique(true, 1));
    const u16 id = manager.endMaterialRenderer();
    const boost::intrusive_ptr<CMaterialRenderer> r = manager.get(id);
    ASSERT_TRUE(r);
    // The fog entries carry sub id 1, so they use that fog's globals. Its three values have
    // consecutive ids: colour, then density, then the start and end pair.
    const u16 fog = driver->getFogColorId(1);
    ASSERT_NE(0xFFFF, fog);
    // The null driver has one dynamic light, so dynamic light 0 is its last.
    const u16 expected[] = {0, (u16)(0x8000 | globals().getId("DynamicLight0")), (u16)(0x8000 | fog),
                            (u16)(0x8000 | (fog + 1)), (u16)(0x8000 | (fog + 2)),
                            (u16)(0x8000 | driver->getSceneAmbientLightId())};
    const SRenderPass& pass = r->getPass(0, 0);
    // A bound id with the top bit 0x8000 set refers to a global parameter, and one without it to a
    // parameter of this renderer. Only the first entry here is of the second kind.
    ASSERT_EQ(6u, pass.bindingCount);
    for (u16 i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], pass.boundIds[i]) << i;
    // The five global bindings create no parameters in the renderer, which leaves the material
    // light alone.
    ASSERT_EQ(1u, r->getParameterCount());
    EXPECT_EQ(ESPT_LIGHT, r->getParameterDef(0)->type);
    EXPECT_EQ(ESPVT_LIGHT, r->getParameterDef(0)->valueType);
}

TEST_F(MaterialRendererManager, DynamicLightNumberedFromTheShadersFirstLight) {
    const boost::intrusive_ptr<IShader> s =
        shader("s", {entry("uA", ESPT_LIGHT_POSITION, ESPVT_FLOAT4, 0), entry("uB", ESPT_LIGHT_POSITION, ESPVT_FLOAT4, 1)});
    open(s);
    // No lights are reserved for the material, so shader light 0 maps to DynamicLight0 and light 1
    // asks for DynamicLight1. The missing global does not make endTechnique fail.
    ASSERT_TRUE(manager.endTechnique(true, 0));
    const boost::intrusive_ptr<CMaterialRenderer> r = manager.get(manager.endMaterialRenderer());
    EXPECT_EQ(0x8000u | globals().getId("DynamicLight0"), r->getPass(0, 0).boundIds[0]);
    // A one-light driver has no "DynamicLight1": the entry stays unbound.
    EXPECT_EQ(CMaterialRendererManager::UnboundWord, r->getPass(0, 0).boundIds[1]);
}

TEST_F(MaterialRendererManager, FinalisationDeducesLaysOutAndPacks) {
    const boost::intrusive_ptr<IShader> s =
        shader("s", {entry("uWvp", ESPT_MODEL_VIEW_MATRIX, ESPVT_FLOAT4X4),
                     entry("uScale", ESPT_CONSTANT, ESPVT_FLOAT), entry("uColors", ESPT_CONSTANT, ESPVT_FLOAT4, 255, 2),
                     entry("uTex", ESPT_TEXTURE, ESPVT_SAMPLER2D, 0), entry("uBias", ESPT_TEXTURE_BIAS, ESPVT_FLOAT, 0),
                     entry("uShininess", ESPT_SHININESS, ESPVT_FLOAT), entry("uDiffuse", ESPT_DIFFUSE_COLOR, ESPVT_COLORF)});
    // Automatic binding is off in this test, so whatever is not bound by hand is left for
    // finalisation to deal with.
    open(s);
    const TId tech = manager.endTechnique(false, 0);
    const TId unused = manager.addParameter("unused", ESPT_CONSTANT, ESPVT_FLOAT, 1);
    const TId scale = manager.addParameter("scale", ESPT_CONSTANT, ESPVT_FLOAT, 1);
    const TId colors = manager.addParameter("colors", ESPT_CONSTANT, ESPVT_FLOAT4, 2);
    const TId any = manager.addParameter("any", ESPT_UNKNOWN, ESPVT_UNKNOWN, 0xFFFFFFFF);
    const TId texture = manager.addParameter("texture", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1);
    ASSERT_TRUE(unused && scale && colors && any && texture);
    // Binding indices count the whole shader table, including the automatic uWvp at 0, so uScale
    // is 1 here although it comes first in the packed bindings.
    ASSERT_TRUE(manager.bindParameter(scale, ESPT_CONSTANT, tech, 0, 1, ESS_VERTEX));
    ASSERT_TRUE(manager.bindParameter(colors, ESPT_CONSTANT, tech, 0, 2, ESS_VERTEX));
    ASSERT_TRUE(manager.bindParameter(texture, ESPT_TEXTURE, tech, 0, 3, ESS_VERTEX));
    ASSERT_TRUE(manager.bindParameter(any, ESPT_UNKNOWN, tech, 0, 6, ESS_VERTEX));
    const boost::intrusive_ptr<CMaterialRenderer> r = manager.get(manager.endMaterialRenderer());
    ASSERT_TRUE(r);
    EXPECT_TRUE(log.contains("finalizing renderer R: unused parameter: unused", ELL_WARNING));
    EXPECT_TRUE(log.contains("unbound parameter uShininess for shader s", ELL_WARNING));
    // Five parameters were declared and one is dropped as unused, but the unbound uShininess gets
    // a parameter of its own, which brings the count back to five.
    ASSERT_EQ(5u, r->getParameterCount());
    EXPECT_EQ(0xFFFF, r->getParameterID("unused"));
    // The float scale takes bytes 0 to 3, the two float4 colours take 32 bytes from 4, and the
    // deduced colour follows at 4 + 32 = 36.
    EXPECT_EQ(0u, r->getParameterDef(0)->index);
    EXPECT_EQ(4u, r->getParameterDef(1)->index);
    EXPECT_EQ(36u, r->getParameterDef(2)->index);
    // The texture slot holds a pointer: after any's 16 bytes, at the next multiple of its size.
    EXPECT_EQ((52u + sizeof(void*) - 1) / sizeof(void*) * sizeof(void*),
              r->getParameterDef(r->getParameterID("texture"))->index);
    // The parameter was declared with nothing known about it. Its type, value type and array size
    // come from uDiffuse, the one entry it is bound to.
    const SShaderParameterDef* deduced = r->getParameterDef(r->getParameterID("any"));
    EXPECT_EQ(ESPT_DIFFUSE_COLOR, deduced->type);
    EXPECT_EQ(ESPVT_COLORF, deduced->valueType);
    EXPECT_EQ(1u, deduced->arraySize);
    const SShaderParameterDef* shininess = r->getParameterDef(r->getParameterID("uShininess"));
    ASSERT_TRUE(shininess);
    EXPECT_EQ(ESPT_SHININESS, shininess->type);
    // Bindable entries: scale, colors, texture, bias, shininess, diffuse.
    const SRenderPass& pass = r->getPass(0, 0);
    // The table has seven entries, but the automatic uWvp gets no binding, so six remain and the
    // texture moves from index 3 to 2.
    ASSERT_EQ(6u, pass.bindingCount);
    EXPECT_EQ(r->getParameterID("texture"), pass.boundIds[2]);
    // Nothing was bound to uBias by hand; it has the same sub id 0 as uTex.
    EXPECT_EQ(pass.boundIds[2], pass.boundIds[3]) << "the bias takes its texture's binding";
}

// Values follow one another, each at the next offset its element's
// alignment allows (texture and matrix slots hold pointers).
TEST_F(MaterialRendererManager, OffsetsAlignToEachElement) {
    const u32 P = sizeof(void*);
    const boost::intrusive_ptr<IShader> s =
        shader("s", {entry("a", ESPT_CONSTANT, ESPVT_FLOAT), entry("b", ESPT_CONSTANT, ESPVT_FLOAT4, 255, 2),
                     entry("t", ESPT_TEXTURE, ESPVT_SAMPLER2D, 0), entry("c", ESPT_CONSTANT, ESPVT_FLOAT),
                     entry("m", ESPT_CONSTANT, ESPVT_FLOAT4X4), entry("k", ESPT_CONSTANT, ESPVT_COLOR)});
    open(s);
    // Automatic binding creates one parameter per entry in table order, so the ids 0 to 5 match
    // the entries from a to k.
    ASSERT_TRUE(manager.endTechnique(true, 0));
    const boost::intrusive_ptr<CMaterialRenderer> r = manager.get(manager.endMaterialRenderer());
    ASSERT_EQ(6u, r->getParameterCount());
    // With 8-byte pointers, a and b end at 36 and the texture moves up to 40. The float c sits at
    // 48 and ends at 52, so the matrix goes to 56 and the colour k to 64.
    const u32 texture = (36 + P - 1) / P * P;
    const u32 matrix = (texture + P + 4 + P - 1) / P * P;
    const u32 expected[] = {0, 4, texture, texture + P, matrix, matrix + P};
    for (u16 id = 0; id < 6; ++id) {
        EXPECT_EQ(expected[id], r->getParameterDef(id)->index) << r->getParameterDef(id)->name.c_str();
        EXPECT_EQ(0u, r->getParameterDef(id)->index %
                          detail::SShaderParameterTypeInspection::ValueTypeAlignment[r->getParameterDef(id)->valueType])
            << r->getParameterDef(id)->name.c_str();
    }
    // The total is the end of the last value without padding: with 8-byte pointers it is 56 + 8 +
    // 4 = 68, which is not a multiple of 8.
    EXPECT_EQ(matrix + P + 4, r->getParameterDataSize());
}

TEST_F(MaterialRendererManager, AmbiguousDeductionKeepsTheFirst) {
    const boost::intrusive_ptr<IShader> s =
        shader("s", {entry("a", ESPT_DIFFUSE_COLOR, ESPVT_COLORF), entry("b", ESPT_SHININESS, ESPVT_FLOAT)});
    open(s);
    const TId tech = manager.endTechnique(false, 0);
    const TId any = manager.addParameter("any", ESPT_UNKNOWN, ESPVT_UNKNOWN, 0xFFFFFFFF);
    ASSERT_TRUE(manager.bindParameter(any, ESPT_UNKNOWN, tech, 0, 0, ESS_VERTEX));
    // The two entries differ in both type and value type, so each deduction warns separately. The
    // renderer is still finished, with the type from the first binding.
    ASSERT_TRUE(manager.bindParameter(any, ESPT_UNKNOWN, tech, 0, 1, ESS_VERTEX));
    const boost::intrusive_ptr<CMaterialRenderer> r = manager.get(manager.endMaterialRenderer());
    EXPECT_TRUE(log.contains("parameter type deduction ambiguous", ELL_WARNING));
    EXPECT_TRUE(log.contains("parameter value type deduction ambiguous", ELL_WARNING));
    EXPECT_EQ(ESPT_DIFFUSE_COLOR, r->getParameterDef(0)->type);
}

TEST_F(MaterialRendererManager, EmptyRendererBecomesThePinkTechnique) {
    ASSERT_TRUE(manager.beginMaterialRenderer("Nothing", true));
    // Ending a renderer without techniques does not fail. It gets one fallback technique with one
    // pass, so later code finds something to draw and can still make a material from it.
    const boost::intrusive_ptr<CMaterialRenderer> r = manager.get(manager.endMaterialRenderer());
    ASSERT_TRUE(r);
    ASSERT_EQ(1u, r->getTechniqueCount());
    EXPECT_STREQ("**invalid**", r->getTechnique(0).name.c_str());
    ASSERT_EQ(1u, r->getPassCount());
    EXPECT_EQ(EPM_LINE, r->getPass(0, 0).state.getPolygonModeFront());
    EXPECT_STREQ("Pink Bad Shader", r->getPass(0, 0).shader->getName().c_str());
    EXPECT_TRUE(manager.getMaterialInstance(r->getID()));
}

TEST_F(MaterialRendererManager, PinkRendererByNameReturnsTheExistingOne) {
    const boost::intrusive_ptr<CMaterialRenderer> first = manager.createPinkWireFrameMaterialRenderer("Pink");
    ASSERT_TRUE(first);
    // This technique is called invalid without the asterisks that mark the fallback of an empty
    // renderer, so the two can be told apart by name.
    EXPECT_STREQ("invalid", first->getTechnique(0).name.c_str());
    EXPECT_EQ(first, manager.createPinkWireFrameMaterialRenderer("Pink"));
    EXPECT_EQ(1u, manager.size());
}

TEST_F(MaterialRendererManager, SharedInstances) {
    ASSERT_TRUE(manager.beginMaterialRenderer("R", true));
    const u16 id = manager.endMaterialRenderer();
    EXPECT_FALSE(manager.getMaterialInstance(0xFFFF));
    boost::intrusive_ptr<CMaterial> shared = manager.getMaterialInstance(id);
    // Repeated requests hand out the same material, so a change made through one pointer is seen
    // through the others.
    EXPECT_EQ(shared, manager.getMaterialInstance(id, true));
    {
        // This material is allocated directly and is not the manager's shared one. After the reset
        // and the clearing below, it alone keeps the renderer in use, and removeUnused has to
        // respect that.
        const boost::intrusive_ptr<CMaterial> other = CMaterial::allocate(manager.get(id));
        shared.reset();
        manager.clearUnusedInstances();
        manager.removeUnused();
        EXPECT_TRUE(manager.get(id)) << "another material still uses it";
    }
    manager.clearUnusedInstances();
    // The block has ended and released the last material, so the renderer is now removed. The
    // shared instance has to be cleared first, since it would count as a user too.
    EXPECT_EQ(1u, manager.removeUnused());
    EXPECT_FALSE(manager.get(id));
}

TEST_F(MaterialRendererManager, RenderersOutlivingTheManagerLoseTheDriver) {
    boost::intrusive_ptr<CMaterialRenderer> kept;
    {
        // A second manager on the fixture's driver, so that it can be destroyed while both the
        // driver and the kept renderer live on.
        CMaterialRendererManager local(driver.get());
        kept = local.createPinkWireFrameMaterialRenderer("Kept");
        ASSERT_TRUE(kept && kept->getDriver());
    }
    // The driver still exists at this point, so the null comes from the manager's destruction,
    // which detaches the renderers it leaves behind.
    EXPECT_EQ(nullptr, kept->getDriver());
}

TEST_F(MaterialRendererManager, BuiltInTypesWithoutEffectsAreUnavailable) {
    // No effect builder is set in this test, so each type, the placeholder included, reports
    // 0xFFFF, and asking for an instance gives null.
    for (u32 t = 0; t < EMT_COUNT; ++t)
        EXPECT_EQ(0xFFFF, manager.createMaterialRenderer((E_MATERIAL_TYPE)t));
    EXPECT_FALSE(manager.createMaterialInstance(EMT_UNLIT_NON_TEXTURED));
}

// A request for a missing type builds every missing type; one whose effect
// could not be built is tried again at the next request.
TEST_F(MaterialRendererManager, BuiltInTypesAreBuiltTogetherAndRetriedOnRequest) {
    struct SBuilder {
        static u16 build(void* context, IVideoDriver*, const char* name) {
            // The callback is a static function, so its state travels through the context pointer.
            // It counts each call and fails with 0xFFFF for names it is not told to build.
            SBuilder& self = *static_cast<SBuilder*>(context);
            ++self.calls;
            if (std::string(name) != "Unlit Non Textured" && std::string(name) != self.alsoBuilt)
                return 0xFFFF;
            // This calls back into the manager while its own createMaterialRenderer is still
            // running, so the manager has to tolerate new renderers being added during its build
            // loop.
            return self.manager->createPinkWireFrameMaterialRenderer(name)->getID();
        }
        CMaterialRendererManager* manager;
        int calls;
        std::string alsoBuilt;
    } builder{&manager, 0, ""};
    manager.setEffectBuilder(&SBuilder::build, &builder);
    const u16 id = manager.createMaterialRenderer(EMT_UNLIT_NON_TEXTURED);
    ASSERT_NE(0xFFFF, id);
    // There are 17 types and one is the placeholder, which leaves 16 calls. One of them succeeds,
    // so 15 types are still missing after this request.
    EXPECT_EQ(16, builder.calls) << "every type but the placeholder, at once";
    EXPECT_EQ(id, manager.createMaterialRenderer(EMT_UNLIT_NON_TEXTURED));
    EXPECT_EQ(16, builder.calls) << "a built type is not built again";

    // Type 5 is the placeholder. The request fails, yet it still starts a round over the 15
    // missing types, and the one already built is skipped.
    EXPECT_EQ(0xFFFF, manager.createMaterialRenderer((E_MATERIAL_TYPE)5));
    EXPECT_EQ(16 + 15, builder.calls) << "the placeholder is never built, the others are retried";
    builder.alsoBuilt = "Force Commit Texture";
    const u16 forced = manager.createMaterialRenderer(EMT_FORCE_COMMIT_TEXTURE);
    EXPECT_NE(0xFFFF, forced);
    // Force Commit Texture was still missing when this round began, so the round again makes 15
    // calls, and this time one of them succeeds.
    EXPECT_EQ(16 + 15 + 15, builder.calls);
    EXPECT_EQ(forced, manager.getBuiltInId(EMT_FORCE_COMMIT_TEXTURE));

    EXPECT_TRUE(manager.createMaterialInstance(EMT_UNLIT_NON_TEXTURED));
    manager.remove(id, true);
    // Removal has to clear the id stored for the type as well; otherwise the next request would
    // hand out the id of a renderer that is gone.
    EXPECT_EQ(0xFFFF, manager.getBuiltInId(EMT_UNLIT_NON_TEXTURED));
    EXPECT_NE(0xFFFF, manager.createMaterialRenderer(EMT_UNLIT_NON_TEXTURED)) << "a removed type is built again";
}

TEST_F(MaterialRendererManager, MakerBindsByUniformNameAndFinishes) {
    const boost::intrusive_ptr<IShader> s =
        shader("s", {entry("uTint", ESPT_DIFFUSE_COLOR, ESPVT_COLORF), entry("uShininess", ESPT_SHININESS, ESPVT_FLOAT)});
    // Bindings are given as pairs of parameter name and uniform name, so no entry index is needed.
    // The type of tint is left unknown and comes from uTint.
    const u16 id = kvtest::makeRendererThroughProtocol(manager, "Made", {{"tint", ESPT_UNKNOWN, ESPVT_UNKNOWN, 0xFFFFFFFF}},
                                                       {{"Main", {{s, detail::renderpass::SRenderState(), {{"tint", "uTint"}}}}}});
    const boost::intrusive_ptr<CMaterialRenderer> r = manager.get(id);
    ASSERT_TRUE(r);
    EXPECT_EQ(0u, r->getTechniqueID("Main"));
    ASSERT_EQ(2u, r->getParameterCount());
    EXPECT_EQ(ESPT_DIFFUSE_COLOR, r->getParameterDef(r->getParameterID("tint"))->type);
    EXPECT_EQ(r->getParameterID("tint"), r->getPass(0, 0).boundIds[0]);
    // The uniform uShininess is not mentioned in the call, so it ends up with a parameter under
    // its own name, which makes two parameters in total.
    EXPECT_EQ(r->getParameterID("uShininess"), r->getPass(0, 0).boundIds[1]);
}

} // namespace
} // namespace video
} // namespace quarn
