// Renderers and materials built from a database's effects: the null
// driver's profile (passes, null shaders, render states from the words),
// the GL ES 2 profile on a driver of that type (shaders by file, binds by
// uniform name, engine-wide parameters, defaults, pink passes for missing
// files), sharing by name across databases, the value rules for defaults
// and material values, and the material's set-params.

#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CColladaFactory.h"
#include "quarn/collada/CLightSceneNode.h"
#include "quarn/collada/CResFileManager.h"
#include "quarn/collada/CRootSceneNode.h"
#include "quarn/collada/SEffectList.h"
#include "quarn/collada/effectRenderers.h"
#include "quarn/core/CProcessBufferHeap.h"
#include "quarn/core/SScopedEnableProcessBufferHeapExcess.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/video/driver/material/CGlobalMaterialParameterManager.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/shader/CLight.h"
#include "quarn/video/shader/IShaderManager.h"
#include "quarn/video/texture/CTextureManager.h"
#include "support/CCaptureLogger.h"
#include "support/MaterialFixtures.h"
#include "support/PngFixtures.h"
#include "support/RendererMaker.h"
#include "support/TempDataDir.h"
#include "support/video/CRecordingDriver.h"
#include "writers/ColladaDbWriter.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::collada;
using kvwriters::ColladaDbWriter;
using kvwriters::SEffectBind;
using kvwriters::SEffectDescription;
using kvwriters::SEffectParameter;
using kvwriters::SEffectPass;
using kvwriters::SEffectTechnique;
using kvwriters::SMaterialDescription;
using kvwriters::SParameterValue;
typedef video::detail::renderpass::SRenderState SRenderState;

namespace {

typedef std::vector<unsigned char> Bytes;

// A recording driver that reports the GL ES 2 driver's type, so that the
// GL ES 2 profile is built headless over the null shader manager.
class CGLES2TypeDriver : public video::CRecordingDriver {
public:
    using CRecordingDriver::CRecordingDriver;
    video::E_DRIVER_TYPE getDriverType() const override { return video::EDT_OGLES2_DRIVER; }
};

// A pass state with every field away from its default, and the values the
// renderer's pass must then hold.
kvwriters::SEffectRenderState unusualState() {
    kvwriters::SEffectRenderState s;
    s.blendSource = 4;
    s.blendDestination = 14;
    s.blendEquation = 4;
    s.stencilReference = 0x5A;
    s.stencilMask = 0x3C;
    s.stencilFunction = 5;
    s.stencilFail = 7;
    s.stencilDepthFail = 3;
    s.stencilDepthPass = 6;
    s.cullFace = 2;
    s.depthFunction = 6;
    s.polygonModeFront = 1;
    s.polygonModeBack = 2;
    s.frontFace = 1;
    s.blend = true;
    s.cull = false;
    s.depthTest = false;
    s.depthWrite = false;
    s.offsetFill = s.offsetLine = s.offsetPoint = true;
    s.alphaToCoverage = s.sampleCoverage = s.sampleCoverageInvert = s.stencilTest = true;
    s.blendColor = 0x80402010u;
    s.lineWidth = 2.5f;
    s.pointSize = 3.5f;
    s.offsetFactor = -1.5f;
    s.offsetUnits = 4.0f;
    s.sampleCoverageValue = 0.25f;
    return s;
}

SRenderState expectedUnusualState() {
    SRenderState s;
    s.set(SRenderState::BlendFactorSrc, 4);
    s.set(SRenderState::BlendFactorDest, 14);
    s.set(SRenderState::BlendEquation, 4);
    s.set(SRenderState::StencilFuncRef, 0x5A);
    s.set(SRenderState::StencilFuncMask, 0x3C);
    s.set(SRenderState::StencilFunc, 5);
    s.set(SRenderState::StencilOpFail, 7);
    s.set(SRenderState::StencilOpZFail, 3);
    s.set(SRenderState::StencilOpZPass, 6);
    s.set(SRenderState::CullFace, 2);
    s.set(SRenderState::DepthFunc, 6);
    s.set(SRenderState::PolygonModeFront, 1);
    s.set(SRenderState::PolygonModeBack, 2);
    s.set(SRenderState::FrontFace, 1);
    s.setFlag(SRenderState::BlendEnable, true);
    s.setFlag(SRenderState::CullFaceEnable, false);
    s.setFlag(SRenderState::DepthTestEnable, false);
    s.setFlag(SRenderState::DepthMask, false);
    for (const SRenderState::SField f :
         {SRenderState::PolygonOffsetFillEnable, SRenderState::PolygonOffsetLineEnable,
          SRenderState::PolygonOffsetPointEnable, SRenderState::SampleAlphaToCoverageEnable,
          SRenderState::SampleCoverageEnable, SRenderState::SampleCoverageInvert, SRenderState::StencilTestEnable})
        s.setFlag(f, true);
    s.blendColor = video::SColor(0x80402010u);
    s.lineWidth = 2.5f;
    s.pointSize = 3.5f;
    s.polygonOffsetFactor = -1.5f;
    s.polygonOffsetUnits = 4.0f;
    s.sampleCoverageValue = 0.25f;
    return s;
}

// Field by field, so that a failure names the field.
void expectState(const SRenderState& actual, const SRenderState& expected) {
    EXPECT_EQ(actual.words[0], expected.words[0]);
    EXPECT_EQ(actual.words[1], expected.words[1]);
    EXPECT_EQ(actual.blendColor.color, expected.blendColor.color);
    EXPECT_EQ(actual.lineWidth, expected.lineWidth);
    EXPECT_EQ(actual.pointSize, expected.pointSize);
    EXPECT_EQ(actual.polygonOffsetFactor, expected.polygonOffsetFactor);
    EXPECT_EQ(actual.polygonOffsetUnits, expected.polygonOffsetUnits);
    EXPECT_EQ(actual.sampleCoverageValue, expected.sampleCoverageValue);
}

SEffectPass plainPass(const char* vertex = "test.vsh", const char* fragment = "test.fsh") {
    SEffectPass pass;
    pass.vertexShader = vertex;
    pass.fragmentShader = fragment;
    return pass;
}

SEffectParameter parameter(const char* name, u32 shaderType, const SParameterValue& value, u32 dimensions = 1) {
    SEffectParameter p;
    p.name = name;
    p.shaderParameterType = shaderType;
    p.dimensions = dimensions;
    p.value = value;
    return p;
}

// A database of effects and materials, with image 0 "tex" on "tex.png".
Bytes database(const std::vector<SEffectDescription>& effects, const std::vector<SMaterialDescription>& materials = {},
               const std::vector<std::string>& lights = {}) {
    ColladaDbWriter db;
    if (!effects.empty())
        kvwriters::writeEffects(db, effects);
    if (!materials.empty())
        kvwriters::writeMaterials(db, materials);
    const uint32_t image = db.library(ColladaDbWriter::IMAGES, 1, 20);
    db.text(image, "tex");
    db.text(image + 8, "tex.png");
    if (!lights.empty()) {
        const uint32_t first = db.library(ColladaDbWriter::LIGHTS, static_cast<uint32_t>(lights.size()), 24);
        for (uint32_t i = 0; i < lights.size(); ++i) {
            db.text(first + 24 * i, lights[i]);
            db.u32(first + 24 * i + 8, 1);
            db.pointer(first + 24 * i + 20, db.array(1, 20));
        }
    }
    return db.build();
}

Bytes onePixelPng() {
    kvtest::PngFileFields f;
    f.width = f.height = 1;
    f.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    f.rows = {200, 0, 0, 255};
    return kvtest::makePng(f);
}

template <class TDriver>
class CEffectTestBase : public kvtest::TempDataDirTest {
protected:
    CEffectTestBase() : m_fs(new io::CFileSystem()) {
        m_fs->grab();
        video::SDriverCreationParameters parameters;
        parameters.fileSystem = m_fs;
        m_driver = new TDriver(parameters);
        m_manager = new CResFileManager(m_fs);
        m_manager->setTextureManager(m_driver->getTextureManager());
        put("tex.png", onePixelPng());
    }
    ~CEffectTestBase() override {
        m_manager->drop();
        m_driver->drop();
        m_fs->drop();
    }
    static void put(const std::string& name, const Bytes& bytes) {
        ASSERT_TRUE(kvtest::writeFile("app/native/data/" + name, bytes));
    }
    video::CMaterialRendererManager& renderers() const { return *m_driver->getMaterialRendererManager(); }
    // The renderer of effect index of a database file, through the default factory.
    boost::intrusive_ptr<video::CMaterialRenderer> renderer(const CColladaDatabase& db, u32 index = 0,
                                                            CRootSceneNode* root = 0) {
        const db::SEffectRecord effect = db.getEffect(index);
        return m_factory.createMaterialRenderer(db, m_driver, effect, effect ? effect.id() : "", db.getFileName(),
                                                root);
    }
    static std::string shaderName(const video::CMaterialRenderer& r, u8 technique, u8 pass) {
        const video::IShader* shader = r.getTechnique(technique).passes[pass].shader.get();
        return shader ? shader->getName().c_str() : "(none)";
    }

    kvtest::SEngineScope m_engine;
    io::CFileSystem* m_fs;
    TDriver* m_driver;
    CResFileManager* m_manager;
    CColladaFactory m_factory;
};

typedef CEffectTestBase<video::CRecordingDriver> ColladaNullEffectTest;
typedef CEffectTestBase<CGLES2TypeDriver> ColladaGLES2EffectTest;

TEST_F(ColladaNullEffectTest, PassesGetCountedNullShadersAndTheirWordsRenderStates) {
    SEffectDescription fx;
    fx.id = "fx";
    SEffectPass unusual;
    unusual.state = unusualState();
    fx.profiles[SEffectDescription::NULL_DRIVER].techniques = {{"first", {SEffectPass(), unusual}},
                                                               {"second", {SEffectPass()}}};
    put("fx.bdae", database({fx}));
    const CColladaDatabase db("fx.bdae");
    ASSERT_TRUE(db.isValid());

    const core::SScopedEnableProcessBufferHeapExcess noExcess(false);
    const s32 scratch = core::getProcessBufferHeapAvailableMemory();
    const boost::intrusive_ptr<video::CMaterialRenderer> r = renderer(db);
    EXPECT_EQ(core::getProcessBufferHeapAvailableMemory(), scratch) << "scratch memory given back";
    EXPECT_FALSE(core::isProcessBufferHeapExcessEnabled()) << "excess allowed only during the build";
    ASSERT_TRUE(r);
    EXPECT_STREQ(r->getName(), "fx");
    ASSERT_EQ(r->getTechniqueCount(), 2);
    EXPECT_EQ(r->getTechniqueID("second"), 1);
    ASSERT_EQ(r->getTechnique(0).passCount, 2);
    ASSERT_EQ(r->getTechnique(1).passCount, 1);
    // The count is process-wide: later passes follow the first one's number.
    const int first = std::atoi(shaderName(*r, 0, 0).c_str());
    EXPECT_EQ(shaderName(*r, 0, 0), std::to_string(first));
    EXPECT_EQ(shaderName(*r, 0, 1), std::to_string(first + 1));
    EXPECT_EQ(shaderName(*r, 1, 0), std::to_string(first + 2));
    expectState(r->getTechnique(0).passes[1].state, expectedUnusualState());
    expectState(r->getTechnique(0).passes[0].state, SRenderState());

    // Shared by name: a second request builds nothing.
    EXPECT_EQ(renderer(db), r);
    const boost::intrusive_ptr<video::CMaterialRenderer> again = renderer(CColladaDatabase("fx.bdae"));
    EXPECT_EQ(again, r);
    EXPECT_EQ(shaderName(*again, 1, 0), std::to_string(first + 2));
}

TEST_F(ColladaNullEffectTest, TheFirstDatabaseToBuildAnEffectNameDefinesItsRenderer) {
    SEffectDescription one, two;
    one.id = two.id = "shared";
    one.profiles[SEffectDescription::NULL_DRIVER].techniques = {{"one", {SEffectPass()}}};
    two.profiles[SEffectDescription::NULL_DRIVER].techniques = {{"two", {SEffectPass(), SEffectPass()}}};
    put("one.bdae", database({one}));
    put("two.bdae", database({two}));
    const CColladaDatabase a("one.bdae"), b("two.bdae");
    const boost::intrusive_ptr<video::CMaterialRenderer> first = renderer(a);
    const boost::intrusive_ptr<video::CMaterialRenderer> second = renderer(b);
    ASSERT_TRUE(first);
    EXPECT_EQ(second, first);
    ASSERT_EQ(second->getTechniqueCount(), 1);
    EXPECT_EQ(second->getTechniqueID("one"), 0);
    EXPECT_EQ(second->getTechniqueID("two"), 255);
}

TEST_F(ColladaNullEffectTest, BindsTheNullShadersCannotTakeAreNamedByTypeAndSkipped) {
    SEffectDescription fx;
    fx.id = "fx";
    SEffectPass pass;
    SEffectBind byType;
    byType.uniformType = video::ESPT_DIFFUSE_COLOR;
    SEffectBind unknownType;
    unknownType.uniformType = 200;
    pass.binds = {byType, unknownType};
    fx.profiles[SEffectDescription::NULL_DRIVER].techniques = {{"t", {pass}}};
    fx.profiles[SEffectDescription::NULL_DRIVER].parameters = {
        parameter("grid", video::ESPT_CONSTANT, SParameterValue::floats(SParameterValue::FLOAT, {1, 2, 3, 4}), 2)};
    put("fx.bdae", database({fx}));
    const CColladaDatabase db("fx.bdae");
    kvtest::CCaptureLogger log;
    EXPECT_TRUE(renderer(db));
    EXPECT_TRUE(log.contains("fx/t: invalid bind symbol: Diffuse Color", ELL_ERROR));
    EXPECT_TRUE(log.contains("fx/t: invalid bind symbol: unknown", ELL_ERROR));
    EXPECT_TRUE(log.contains("fx/grid: multidimensional parameters not supported yet", ELL_WARNING));
}

TEST_F(ColladaNullEffectTest, AMissingEffectGivesThePinkWireframeRenderer) {
    put("fx.bdae", database({}));
    const CColladaDatabase db("fx.bdae");
    kvtest::CCaptureLogger log;
    const boost::intrusive_ptr<video::CMaterialRenderer> r =
        m_factory.createMaterialRenderer(db, m_driver, db::SEffectRecord(), "gone", db.getFileName(), 0);
    ASSERT_TRUE(r);
    EXPECT_STREQ(r->getName(), "Material PinkWireFrame");
    EXPECT_EQ(r->getTechnique(0).passes[0].state.getPolygonModeFront(), video::EPM_LINE);
    EXPECT_TRUE(log.contains("Effect could not be loaded, using pink wireframe.", ELL_ERROR));
}

TEST_F(ColladaNullEffectTest, ARefusedBuildLeavesAnotherConstructionOpen) {
    SEffectDescription fx;
    fx.id = "fx";
    fx.profiles[SEffectDescription::NULL_DRIVER].techniques = {{"t", {SEffectPass()}}};
    put("fx.bdae", database({fx}));
    const CColladaDatabase db("fx.bdae");
    ASSERT_TRUE(renderers().beginMaterialRenderer("elsewhere", true));
    kvtest::CCaptureLogger log;
    EXPECT_FALSE(renderer(db));
    EXPECT_TRUE(log.contains("failed to create material renderer fx", ELL_ERROR));
    EXPECT_TRUE(renderers().isCreatingMaterialRenderer());
    renderers().endMaterialRenderer();
    EXPECT_NE(renderers().getId("elsewhere"), video::CMaterialRendererManager::InvalidId);
}

TEST_F(ColladaNullEffectTest, OtherDriverFamiliesGetNoRenderer) {
    class CFixedFunctionDriver : public video::CRecordingDriver {
    public:
        using CRecordingDriver::CRecordingDriver;
        video::E_DRIVER_TYPE getDriverType() const override { return video::EDT_OGLES2; }
    };
    SEffectDescription fx;
    fx.id = "fx";
    fx.profiles[SEffectDescription::NULL_DRIVER].techniques = {{"t", {SEffectPass()}}};
    put("fx.bdae", database({fx}));
    const CColladaDatabase db("fx.bdae");
    CFixedFunctionDriver* other = new CFixedFunctionDriver();
    SEffectList list;
    list.push_back(db, db.getEffect(0u));
    kvtest::CCaptureLogger log;
    EXPECT_FALSE(createMaterialRenderer(db, other, "fx", list, 0));
    EXPECT_TRUE(log.entries().empty());
    other->drop();
}

// GL ES 2: a registered program stands for the files' program, so that the
// profile's binds find uniforms without a GL context.
class ColladaGLES2BindTest : public ColladaGLES2EffectTest {
protected:
    ColladaGLES2BindTest() {
        put("test.vsh", Bytes{'v'});
        put("test.fsh", Bytes{'f'});
        using namespace video;
        video::IShaderManager* shaders = m_driver->getShaderManager();
        m_shader = new kvtest::CFixedShader(shaders->getNextId(), "test.vshDEFtest.fsh",
                                            {{"uColor", ESPT_CONSTANT, ESPVT_FLOAT4, 1},
                                             {"uSun", ESPT_LIGHT_POSITION, ESPVT_FLOAT4, 1},
                                             {"uTint", ESPT_CONSTANT, ESPVT_FLOAT3, 1},
                                             {"uWorld", ESPT_CONSTANT, ESPVT_FLOAT4X4, 1},
                                             {"uLampPosition", ESPT_LIGHT_POSITION, ESPVT_FLOAT4, 1}});
        shaders->insert(m_shader->getName().c_str(), m_shader);
    }
    static SEffectPass boundPass(const std::vector<SEffectBind>& binds) {
        SEffectPass pass = plainPass();
        pass.vertexDefines = "DEF";
        pass.binds = binds;
        return pass;
    }
    static SEffectBind effectBind(const char* uniform, int32_t parameter) {
        SEffectBind b;
        b.uniform = uniform;
        b.parameter = parameter;
        return b;
    }
    static SEffectBind globalBind(const char* uniform, const char* global) {
        SEffectBind b;
        b.uniform = uniform;
        b.kind = SEffectBind::GLOBAL;
        b.global = global;
        return b;
    }
    boost::intrusive_ptr<video::IShader> m_shader;
};

TEST_F(ColladaGLES2BindTest, BindsFeedUniformsFromParametersAndEngineWideValues) {
    SEffectDescription fx;
    fx.id = "fx";
    SEffectPass pass = boundPass({effectBind("uColor", 0), globalBind("uSun", "sunLight"), effectBind("uWorld", 1),
                                  effectBind("uNothing", 0), effectBind("uTint", 9), effectBind("uLampPosition", 2)});
    pass.state = unusualState();
    fx.profiles[SEffectDescription::GLES2].techniques = {{"t", {pass}}};
    fx.profiles[SEffectDescription::GLES2].parameters = {
        parameter("color", video::ESPT_CONSTANT, SParameterValue::floats(SParameterValue::FLOAT4, {1, 0.5f, 0, 1})),
        parameter("world", video::ESPT_CONSTANT,
                  SParameterValue::floats(SParameterValue::FLOAT4X4,
                                          {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.0000005f})),
        parameter("lamp", video::ESPT_LIGHT, SParameterValue::lights(SParameterValue::LIGHT, {"#lamp"}))};
    put("fx.bdae", database({fx}));
    const CColladaDatabase db("fx.bdae");
    kvtest::CCaptureLogger log;
    const boost::intrusive_ptr<video::CMaterialRenderer> r = renderer(db);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->getTechnique(0).passes[0].shader, m_shader);
    EXPECT_TRUE(log.contains("fx/t: invalid bind symbol: uNothing", ELL_ERROR));
    EXPECT_TRUE(log.contains("fx/t: bind of uTint names parameter 9 of 3", ELL_ERROR));
    expectState(r->getTechnique(0).passes[0].state, expectedUnusualState());

    const u16 color = r->getParameterID("color");
    ASSERT_NE(color, 0xFFFF);
    EXPECT_EQ(r->getParameterDef(color)->valueType, video::ESPVT_FLOAT4);
    core::vector4df value;
    ASSERT_TRUE(r->getParameter(color, 0, value));
    EXPECT_EQ(value, core::vector4df(1, 0.5f, 0, 1));
    const u16 world = r->getParameterID("world");
    ASSERT_NE(world, 0xFFFF);
    core::matrix4 matrix(core::matrix4::EM4CONST_NOTHING);
    ASSERT_TRUE(r->getParameter(world, matrix));
    EXPECT_TRUE(matrix.getDefinitelyIdentityMatrix()) << "within the tolerance of the identity";

    // A light parameter binds a light member uniform by the uniform's type.
    const u16 lamp = r->getParameterID("lamp");
    ASSERT_NE(lamp, 0xFFFF);
    EXPECT_EQ(r->getParameterDef(lamp)->type, video::ESPT_LIGHT);
    EXPECT_EQ(r->getParameterDef(lamp)->valueType, video::ESPVT_LIGHT);

    // A light member uniform registers the whole light.
    video::CGlobalMaterialParameterManager* globals = m_driver->getGlobalMaterialParameterManager();
    const u16 sun = globals->getId("sunLight");
    ASSERT_NE(sun, 0xFFFF);
    EXPECT_EQ(globals->getParameterDef(sun)->type, video::ESPT_LIGHT);
    EXPECT_EQ(globals->getParameterDef(sun)->valueType, video::ESPVT_LIGHT);
}

TEST_F(ColladaGLES2BindTest, AnEffectWithoutParametersHasThemDeduced) {
    SEffectDescription fx;
    fx.id = "auto";
    fx.profiles[SEffectDescription::GLES2].techniques = {{"t", {boundPass({})}}};
    put("fx.bdae", database({fx}));
    const CColladaDatabase db("fx.bdae");
    const boost::intrusive_ptr<video::CMaterialRenderer> r = renderer(db);
    ASSERT_TRUE(r);
    const u16 tint = r->getParameterID("uTint");
    ASSERT_NE(tint, 0xFFFF);
    EXPECT_EQ(r->getParameterDef(tint)->valueType, video::ESPVT_FLOAT3);
}

TEST_F(ColladaGLES2BindTest, LaterEffectsOfTheListJoinTechniquesAndParametersByName) {
    // The factory adds effect 1 of the same file to every effect.
    class CJoiningFactory : public CColladaFactory {
    public:
        void getAdditionalEffects(const CColladaDatabase& database, const db::SEffectRecord&,
                                  SEffectList& effects) override {
            effects.push_back(database, database.getEffect(1u));
        }
    } factory;
    SEffectDescription base, extra;
    base.id = "base";
    extra.id = "extra";
    base.profiles[SEffectDescription::GLES2].techniques = {{"t", {boundPass({effectBind("uColor", 0)})}}};
    base.profiles[SEffectDescription::GLES2].parameters = {
        parameter("color", video::ESPT_CONSTANT, SParameterValue::floats(SParameterValue::FLOAT4, {1, 1, 1, 1}))};
    // "t" again (reused: no second technique) and "u", whose bind reaches
    // the first effect's "color" by name.
    extra.profiles[SEffectDescription::GLES2].techniques = {{"t", {boundPass({})}},
                                                            {"u", {boundPass({effectBind("uColor", 0)})}}};
    extra.profiles[SEffectDescription::GLES2].parameters = {
        parameter("color", video::ESPT_CONSTANT, SParameterValue::floats(SParameterValue::FLOAT4, {0, 0, 0, 0}))};
    put("fx.bdae", database({base, extra}));
    const CColladaDatabase db("fx.bdae");
    const db::SEffectRecord effect = db.getEffect(0u);
    const boost::intrusive_ptr<video::CMaterialRenderer> r =
        factory.createMaterialRenderer(db, m_driver, effect, "base", db.getFileName(), 0);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->getTechniqueCount(), 2);
    EXPECT_EQ(r->getTechniqueID("u"), 1);
    const u16 color = r->getParameterID("color");
    ASSERT_NE(color, 0xFFFF);
    EXPECT_EQ(r->getParameterID("color", color + 1), 0xFFFF) << "one parameter of the name";
    core::vector4df value;
    ASSERT_TRUE(r->getParameter(color, 0, value));
    EXPECT_EQ(value, core::vector4df(1, 1, 1, 1)) << "the first effect's default";
}

TEST_F(ColladaGLES2EffectTest, APassWhoseShaderFileIsMissingDrawsPink) {
    put("test.vsh", Bytes{'v'});
    SEffectDescription fx;
    fx.id = "fx";
    SEffectPass drawn = plainPass();
    drawn.state = unusualState();
    fx.profiles[SEffectDescription::GLES2].techniques = {{"t", {plainPass("test.vsh", "missing.fsh"), drawn}}};
    // The null shader manager builds no programs from files: both passes fall back.
    put("fx.bdae", database({fx}));
    put("test.fsh", Bytes{'f'});
    const CColladaDatabase db("fx.bdae");
    kvtest::CCaptureLogger log;
    const boost::intrusive_ptr<video::CMaterialRenderer> r = renderer(db);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->getTechnique(0).passCount, 2);
    for (u8 p = 0; p < 2; ++p) {
        EXPECT_FALSE(r->getTechnique(0).passes[p].shader);
        EXPECT_EQ(r->getTechnique(0).passes[p].state.getPolygonModeFront(), video::EPM_LINE);
    }
    EXPECT_TRUE(log.contains("This driver builds no shaders from source files", ELL_ERROR))
        << "only the pass whose files both open asks the shader manager";
}

// The value rules, on a renderer whose parameters are known: each case sets
// one renderer parameter from one new-param of the database.
class ColladaParameterValueTest : public ColladaNullEffectTest {
protected:
    // Techniques "base" and "second" over one shader of known uniforms.
    boost::intrusive_ptr<video::CMaterialRenderer> makeTarget(const char* name = "R") {
        using namespace video;
        const boost::intrusive_ptr<IShader> shader(new kvtest::CFixedShader(
            m_driver->getShaderManager()->getNextId(), "values",
            {{"f3", ESPT_CONSTANT, ESPVT_FLOAT3, 1},
             {"i4", ESPT_CONSTANT, ESPVT_INT4, 1},
             {"f", ESPT_CONSTANT, ESPVT_FLOAT, 1},
             {"m", ESPT_CONSTANT, ESPVT_FLOAT4X4, 1},
             {"m2", ESPT_CONSTANT, ESPVT_FLOAT2X2, 1},
             {"tex", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1},
             {"col", ESPT_CONSTANT, ESPVT_COLOR, 1},
             {"pair", ESPT_CONSTANT, ESPVT_FLOAT2, 2},
             {"lights", ESPT_LIGHT, ESPVT_LIGHT, 3}}));
        const std::vector<kvtest::SMakerParameter> parameters = {
            {"f3", ESPT_CONSTANT, ESPVT_FLOAT3, 1},  {"i4", ESPT_CONSTANT, ESPVT_INT4, 1},
            {"f", ESPT_CONSTANT, ESPVT_FLOAT, 1},    {"m", ESPT_CONSTANT, ESPVT_FLOAT4X4, 1},
            {"m2", ESPT_CONSTANT, ESPVT_FLOAT2X2, 1}, {"tex", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1},
            {"col", ESPT_CONSTANT, ESPVT_COLOR, 1},  {"pair", ESPT_CONSTANT, ESPVT_FLOAT2, 2},
            {"lights", ESPT_LIGHT, ESPVT_LIGHT, 3}};
        std::vector<kvtest::SMakerBinding> bindings;
        for (const kvtest::SMakerParameter& p : parameters)
            bindings.push_back({p.name, p.name});
        kvtest::SMakerPass pass;
        pass.shader = shader;
        pass.bindings = bindings;
        const u16 id =
            kvtest::makeRendererThroughProtocol(renderers(), name, parameters, {{"base", {pass}}, {"second", {pass}}});
        return renderers().get(id);
    }
};

TEST_F(ColladaParameterValueTest, EachValueTypeTakesWhatTheTableAccepts) {
    const struct {
        const char* name;
        const char* target;
        SParameterValue value;
        bool accepted;
        const char* message; // logged at error level, or null
    } cases[] = {
        {"float3 from float3", "f3", SParameterValue::floats(SParameterValue::FLOAT3, {1, 2, 3}), true, 0},
        {"float3 from float4", "f3", SParameterValue::floats(SParameterValue::FLOAT4, {4, 5, 6, 7}), true, 0},
        {"float3 refuses float2", "f3", SParameterValue::floats(SParameterValue::FLOAT2, {8, 9}), false,
         "parameter type mismatch when setting \"R/f3\": want float3, got float2"},
        {"int4 from int4", "i4", SParameterValue::ints(SParameterValue::INT4, {1, -2, 3, 4}), true, 0},
        {"int4 refuses float4", "i4", SParameterValue::floats(SParameterValue::FLOAT4, {1, 2, 3, 4}), false,
         "want int4, got float4"},
        {"float from int", "f", SParameterValue::ints(SParameterValue::INT, {7}), true, 0},
        {"float2x2 accepted, nothing set", "m2", SParameterValue::floats(SParameterValue::FLOAT2X2, {5, 5, 5, 5}),
         true, 0},
        {"float4x4 refuses float3x3", "m", SParameterValue::floats(SParameterValue::FLOAT3X3, std::vector<float>(9, 1)),
         false, "want float4x4, got float3x3"},
        {"sampler2D from its image", "tex", SParameterValue::samplers(SParameterValue::SAMPLER2D, {0}), true, 0},
        {"sampler2D refuses samplerCube", "tex", SParameterValue::samplers(SParameterValue::SAMPLERCUBE, {0}), false,
         "want sampler2D, got samplerCube"},
        {"color from color", "col", SParameterValue::colors({0xFF336699u}), true, 0},
        {"color from int3", "col", SParameterValue::ints(SParameterValue::INT3, {0, 1, 0}), true, 0},
        {"color from float4", "col", SParameterValue::floats(SParameterValue::FLOAT4, {1, 0, 0, 1}), true, 0},
        {"color refuses float2", "col", SParameterValue::floats(SParameterValue::FLOAT2, {1, 0}), false,
         "want color, got float2"},
        {"too few elements", "pair", SParameterValue::floats(SParameterValue::FLOAT2, {1, 2}), false,
         "Not enough elements in parameter array \"R/pair\""},
    };
    SEffectDescription fx;
    fx.id = "values";
    for (const auto& c : cases)
        fx.profiles[SEffectDescription::NULL_DRIVER].parameters.push_back(parameter(c.name, 0, c.value));
    put("values.bdae", database({fx}));
    const CColladaDatabase db("values.bdae");
    ASSERT_TRUE(db.isValid());
    const boost::intrusive_ptr<video::CMaterialRenderer> r = makeTarget();
    ASSERT_TRUE(r);
    const SRecordArray records = db.getEffect(0u).profile(db::SEffectRecord::EP_NULL).parameters();
    ASSERT_EQ(records.count, sizeof(cases) / sizeof(cases[0]));
    for (u32 k = 0; k < records.count; ++k) {
        SCOPED_TRACE(cases[k].name);
        db::SNewParamRecord record;
        static_cast<SRecord&>(record) = records[k];
        const u16 id = r->getParameterID(cases[k].target);
        ASSERT_NE(id, 0xFFFF);
        kvtest::CCaptureLogger log;
        EXPECT_EQ(setMaterialParameter(db, *r, id, record, 0), cases[k].accepted);
        if (cases[k].message)
            EXPECT_TRUE(log.contains(cases[k].message, ELL_ERROR));
        else
            EXPECT_TRUE(log.entries().empty());
    }
    // What the accepted cases left: the last accepted value of each.
    core::vector3df f3;
    ASSERT_TRUE(r->getParameter(r->getParameterID("f3"), 0, f3));
    EXPECT_EQ(f3, core::vector3df(4, 5, 6));
    core::vector4di i4;
    ASSERT_TRUE(r->getParameter(r->getParameterID("i4"), 0, i4));
    EXPECT_EQ(i4, core::vector4di(1, -2, 3, 4));
    f32 f = 0;
    ASSERT_TRUE(r->getParameter(r->getParameterID("f"), 0, f));
    EXPECT_EQ(f, 7.0f);
    boost::intrusive_ptr<video::ITexture> texture;
    ASSERT_TRUE(r->getParameter(r->getParameterID("tex"), 0, texture));
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture.get(), db.getTexture(0));
    video::SColor color;
    ASSERT_TRUE(r->getParameter(r->getParameterID("col"), 0, color));
    EXPECT_EQ(color.color, 0xFF0000FFu) << "float4 (1, 0, 0, 1) converted";
}

TEST_F(ColladaParameterValueTest, Float4x4ValuesAreMatricesWithIdentityDetected) {
    const std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<float> moved = identity;
    moved[12] = 3;
    std::vector<float> nearly = identity;
    nearly[5] = 1.00001f; // beyond the tolerance
    SEffectDescription fx;
    fx.id = "matrices";
    for (const std::vector<float>* m : {&identity, static_cast<const std::vector<float>*>(&moved), static_cast<const std::vector<float>*>(&nearly)})
        fx.profiles[SEffectDescription::NULL_DRIVER].parameters.push_back(
            parameter("m", 0, SParameterValue::floats(SParameterValue::FLOAT4X4, *m)));
    put("m.bdae", database({fx}));
    const CColladaDatabase db("m.bdae");
    const boost::intrusive_ptr<video::CMaterialRenderer> r = makeTarget();
    const SRecordArray records = db.getEffect(0u).profile(db::SEffectRecord::EP_NULL).parameters();
    const u16 id = r->getParameterID("m");
    const struct {
        bool identity;
        float translationX;
    } expected[] = {{true, 0}, {false, 3}, {false, 0}};
    for (u32 k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        db::SNewParamRecord record;
        static_cast<SRecord&>(record) = records[k];
        ASSERT_TRUE(setMaterialParameter(db, *r, id, record, 0));
        core::matrix4 value(core::matrix4::EM4CONST_NOTHING);
        ASSERT_TRUE(r->getParameter(id, value));
        EXPECT_EQ(value.getDefinitelyIdentityMatrix(), expected[k].identity);
        EXPECT_EQ(value[12], expected[k].translationX);
    }
}

// Materials: set-params in order on the material, the technique set-param,
// and light arrays that the root resolves once the scene's lights exist.
TEST_F(ColladaParameterValueTest, MaterialsApplyTheirSetParamsAndTechnique) {
    const struct {
        const char* name;
        std::string technique;
        u8 expected;
    } cases[] = {{"names a technique", "second", 1}, {"names none", "missing", 0}};
    u32 round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const boost::intrusive_ptr<video::CMaterialRenderer> r = makeTarget();
        ASSERT_TRUE(r);
        SMaterialDescription material;
        material.id = "mat";
        material.effectUrl = "#values";
        material.setParameters = {{"f3", "", SParameterValue::floats(SParameterValue::FLOAT3, {1, 2, 3})},
                                  {"absent", "", SParameterValue::floats(SParameterValue::FLOAT, {1})},
                                  {"mode", "", SParameterValue::techniqueName(c.technique)},
                                  {"pair", "", SParameterValue::floats(SParameterValue::FLOAT2, {1, 2})}};
        SEffectDescription fx;
        fx.id = "values";
        const std::string file = std::string("mat") + std::to_string(round++) + ".bdae";
        put(file, database({fx}, {material}));
        const CColladaDatabase db(file.c_str());
        ASSERT_TRUE(db.isValid());
        kvtest::CCaptureLogger log;
        const boost::intrusive_ptr<video::CMaterial> m = createMaterial(db, m_driver, r, db.getMaterial(0u), 0);
        ASSERT_TRUE(m);
        EXPECT_STREQ(m->getName().c_str(), "mat");
        EXPECT_EQ(m->getBaseTechnique(), c.expected);
        core::vector3df f3;
        ASSERT_TRUE(m->getParameter(r->getParameterID("f3"), 0, f3));
        EXPECT_EQ(f3, core::vector3df(1, 2, 3));
        ASSERT_TRUE(r->getParameter(r->getParameterID("f3"), 0, f3));
        EXPECT_EQ(f3, core::vector3df(0, 0, 0)) << "the renderer keeps its default";
        EXPECT_TRUE(log.contains("Not enough elements in parameter array \"R/pair\"", ELL_ERROR));
    }
}

// Records taken from another file resolve in the file that holds them: a
// material's effect (not the pink wireframe), and the images of the
// material's and of the effect's samplers (not the asking file's images).
TEST_F(ColladaParameterValueTest, RecordsOfAnotherFileResolveInTheFileThatHoldsThem) {
    SEffectDescription fx;
    fx.id = "values";
    fx.profiles[SEffectDescription::NULL_DRIVER].techniques = {{"base", {SEffectPass()}}};
    fx.profiles[SEffectDescription::NULL_DRIVER].parameters = {
        parameter("tex", 0, SParameterValue::samplers(SParameterValue::SAMPLER2D, {0}))};
    SMaterialDescription material;
    material.id = "mat";
    material.effectUrl = "#values";
    material.setParameters = {{"tex", "", SParameterValue::samplers(SParameterValue::SAMPLER2D, {0})}};
    put("far/far.bdae", database({fx}, {material}));
    put("near/near.bdae", database({}));
    for (const char* folder : {"far", "near"}) {
        kvtest::PngFileFields f;
        f.width = f.height = 1;
        f.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        f.rows = {static_cast<u8>(folder[0] == 'f' ? 10 : 90), 0, 0, 255};
        put(std::string(folder) + "/tex.png", kvtest::makePng(f));
    }
    const CColladaDatabase far("far/far.bdae"), near("near/near.bdae");
    ASSERT_TRUE(far.isValid() && near.isValid());
    ASSERT_TRUE(far.getTexture(0) && near.getTexture(0));
    ASSERT_NE(far.getTexture(0), near.getTexture(0));

    const boost::intrusive_ptr<video::CMaterial> built = m_factory.createMaterial(near, m_driver, far.getMaterial(0u), 0);
    ASSERT_TRUE(built);
    EXPECT_STREQ(built->getMaterialRenderer()->getName(), "values");
    EXPECT_EQ(near.getMaterialEffect(far.getMaterial(0u)).data, far.getEffect(0u).data);

    const boost::intrusive_ptr<video::CMaterialRenderer> r = makeTarget();
    ASSERT_TRUE(r);
    const u16 tex = r->getParameterID("tex");
    db::SNewParamRecord effectSampler;
    static_cast<SRecord&>(effectSampler) = far.getEffect(0u).profile(db::SEffectRecord::EP_NULL).parameters()[0];
    ASSERT_TRUE(setMaterialParameter(near, *r, tex, effectSampler, 0));
    boost::intrusive_ptr<video::ITexture> texture;
    ASSERT_TRUE(r->getParameter(tex, 0, texture));
    EXPECT_EQ(texture.get(), far.getTexture(0)) << "the effect's own image";
    EXPECT_EQ(near.getSamplerImage(effectSampler, 0).data, far.getImage(0u).data);

    const boost::intrusive_ptr<video::CMaterial> m = createMaterial(near, m_driver, r, far.getMaterial(0u), 0);
    ASSERT_TRUE(m);
    texture.reset();
    ASSERT_TRUE(m->getParameter(tex, 0, texture));
    EXPECT_EQ(texture.get(), far.getTexture(0)) << "the material's own image";
}

TEST_F(ColladaParameterValueTest, ALightArrayEndsAtAnEmptyURL) {
    const boost::intrusive_ptr<video::CMaterialRenderer> r = makeTarget();
    SMaterialDescription material;
    material.id = "lit";
    material.effectUrl = "#values";
    material.setParameters = {
        {"lights", "", SParameterValue::lights(SParameterValue::LIGHT, {"#lamp", "#", "#lamp"})}};
    SEffectDescription fx;
    fx.id = "values";
    put("lit.bdae", database({fx}, {material}, {"lamp"}));
    const CColladaDatabase db("lit.bdae");
    ASSERT_TRUE(db.isValid());
    const boost::intrusive_ptr<CRootSceneNode> root(new CRootSceneNode(db), false);
    CLightSceneNode* lamp = db.constructLight(0u, root.get());
    ASSERT_TRUE(lamp);
    root->addChild(lamp);
    lamp->drop();
    const boost::intrusive_ptr<video::CMaterial> m = createMaterial(db, m_driver, r, db.getMaterial(0u), root.get());
    ASSERT_TRUE(m);
    const u16 lights = r->getParameterID("lights");
    boost::intrusive_ptr<video::CLight> value;
    ASSERT_TRUE(m->getParameter(lights, 0, value));
    EXPECT_FALSE(value) << "bound only once the root resolves";
    root->resolveURLs();
    const video::CLight* expected[3] = {lamp->getLight().get(), 0, 0};
    for (u32 k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(m->getParameter(lights, k, value));
        EXPECT_EQ(value.get(), expected[k]);
    }
}

// The factory's material: the root's one when it has it, else one of the
// effect's renderer (named by the URL without its '#') with the material's
// technique set-param applied.
TEST_F(ColladaNullEffectTest, TheFactoryBuildsMaterialsOnTheEffectsRenderer) {
    put("sample.bdae", kvwriters::effectSample().build());
    const CColladaDatabase db("sample.bdae");
    ASSERT_TRUE(db.isValid());
    const boost::intrusive_ptr<CRootSceneNode> root(new CRootSceneNode(db), false);
    const boost::intrusive_ptr<video::CMaterial> material =
        m_factory.createMaterial(db, m_driver, db.getMaterial(0u), root.get());
    ASSERT_TRUE(material);
    EXPECT_STREQ(material->getName().c_str(), "mat");
    EXPECT_STREQ(material->getMaterialRenderer()->getName(), "fx");
    EXPECT_EQ(material->getBaseTechnique(), 1) << "the technique set-param chose \"wireframe\"";
    EXPECT_EQ(material->getMaterialRenderer()->getTechnique(1).passes[0].state.getPolygonModeFront(), video::EPM_LINE);

    EXPECT_EQ(root->getMaterial(db.getMaterial(0u), m_driver), root->getMaterial(db.getMaterial(0u), m_driver));
    const boost::intrusive_ptr<video::CMaterial> kept = root->hasMaterial("mat");
    ASSERT_TRUE(kept);
    EXPECT_EQ(m_factory.createMaterial(db, m_driver, db.getMaterial(0u), root.get()), kept);
}

} // namespace
