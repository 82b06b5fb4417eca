/*
 * Tests the state a video driver keeps: global light and fog parameters, options, frame counters,
 * dynamic lights, the current shader and material, and the null driver's fixed answers, textures,
 * transforms and buffers. Where the light count does not matter, SDriverHolder owns the driver, by
 * default one that also records draws, commits and flushes. Tests that need a chosen light count
 * create the driver by hand after an SEngineRun and release it with drop() before that object
 * leaves scope. Values set through the driver are read back by id through its global parameter
 * manager, so both views must agree.
 */
#include "support/video/SDriverHolder.h"

#include "support/CCaptureLogger.h"
#include "quarn/video/driver/material/CGlobalMaterialParameterManager.h"
#include "quarn/video/image/CImage.h"
#include "quarn/video/shader/CLight.h"
#include "quarn/video/buffer/CVertexStreams.h"
#include "quarn/video/driver/material/SRenderState.h"
#include "quarn/video/shader/CNullShaderManager.h"
#include "quarn/video/shader/IShader.h"

#include <gtest/gtest.h>

#include <string>

namespace quarn {
namespace video {
namespace {

// Dereferences the manager without a check, so the driver must have one, and the reference is
// usable only as long as that manager lives.
const CGlobalMaterialParameterManager& globals(IVideoDriver& driver) {
    return *driver.getGlobalMaterialParameterManager();
}

// A null driver with its own number of dynamic lights.
class CLightsDriver : public CNullDriver {
public:
    // The count goes straight to the base constructor. The tests below find that many light
    // parameters registered as soon as the object exists, without a separate init call.
    explicit CLightsDriver(u16 lights) : CNullDriver(SDriverCreationParameters(), lights) {}
};

TEST(VideoDriver, NullDriverRegistersOneLightAmbientAndFourFogBlocks) {
    SDriverHolder<> driver;
    const CGlobalMaterialParameterManager& g = globals(*driver);
    EXPECT_EQ(1u, driver->getDynamicLightParameterCount());
    EXPECT_EQ(1u, driver->getMaxLightCount());
    const u16 light0 = g.getId("DynamicLight0");
    // An unknown name yields INVALID_ID, so the test stops here before the id is used to fetch a
    // definition that is dereferenced.
    ASSERT_NE(IVideoDriver::INVALID_ID, light0);
    EXPECT_EQ(light0, driver->getFirstDynamicLightId());
    EXPECT_EQ(g.getId("SceneAmbientLight"), driver->getSceneAmbientLightId());
    EXPECT_EQ(ESPT_LIGHT, g.getParameterDef(light0)->type);
    EXPECT_EQ(ESPVT_LIGHT, g.getParameterDef(light0)->valueType);

    // No light has been added yet, so the parameter holds the driver's default light rather than a
    // null pointer.
    boost::intrusive_ptr<CLight> stored;
    ASSERT_TRUE(g.getParameter(light0, 0, stored));
    EXPECT_EQ(driver->getDefaultLight(), stored);

    for (u32 i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const std::string n = std::to_string(i);
        // The ids of a block are consecutive: if FogColor0 had id 10, FogDensity0 would have 11
        // and FogStartEnd0 12. Registering anything between the three would break this addressing.
        const u16 color = g.getId(("FogColor" + n).c_str());
        EXPECT_EQ(color, driver->getFogColorId(i));
        // The three values of a block are addressed from the colour's id.
        EXPECT_EQ(color + 1, g.getId(("FogDensity" + n).c_str()));
        EXPECT_EQ(color + 2, g.getId(("FogStartEnd" + n).c_str()));
        SColor fogColor;
        f32 density = 0;
        core::vector2df startEnd;
        ASSERT_TRUE(g.getParameter(color, 0, fogColor));
        // Adding to a u16 gives an int, so the sum is cast back to the id type.
        ASSERT_TRUE(g.getParameter((u16)(color + 1), 0, density));
        ASSERT_TRUE(g.getParameter((u16)(color + 2), 0, startEnd));
        EXPECT_EQ(SColor(255, 0, 128, 255), fogColor);
        EXPECT_EQ(1.0f, density);
        EXPECT_EQ(core::vector2df(0.0f, 1.0f), startEnd);
        EXPECT_EQ(ESPT_FOG_COLOR, g.getParameterDef(color)->type);
        EXPECT_EQ(0xFF, g.getParameterDef(color)->subId);
    }
}

TEST(VideoDriver, DefaultLightIsABlackAmbientLight) {
    SDriverHolder<> driver;
    const CLight& light = *driver->getDefaultLight();
    EXPECT_EQ(ELT_AMBIENT, light.getType());
    EXPECT_EQ(SColorf(0, 0, 0, 0), light.getDiffuseColor());
    EXPECT_EQ(SColorf(0, 0, 0, 0), light.getAmbientColor());
    // With a constant term of 1 and zero linear and quadratic terms, the usual divisor 1 + 0*d +
    // 0*d*d stays 1 at every distance d.
    EXPECT_EQ(core::vector3df(1, 0, 0), light.getAttenuation());
    EXPECT_FALSE(light.getCastShadows());
}

TEST(VideoDriver, InitGivesConsecutiveLightIdsOrNoneForZeroLights) {
    // Zero is the edge case: the loop over the lights does not run, and the name lookup after it
    // must already fail for DynamicLight0.
    for (u16 lights : {0, 3}) {
        SCOPED_TRACE(lights);
        // Declared before the driver is created so that it is destroyed after the drop() at the
        // end of the loop body.
        SEngineRun engine;
        CLightsDriver* driver = new CLightsDriver(lights);
        EXPECT_EQ(lights, driver->getDynamicLightParameterCount());
        const CGlobalMaterialParameterManager& g = globals(*driver);
        for (u16 i = 0; i < lights; ++i)
            EXPECT_EQ(driver->getFirstDynamicLightId() + i, g.getId(("DynamicLight" + std::to_string(i)).c_str()));
        // The name one past the last light must be unknown: with 3 lights, DynamicLight0 to
        // DynamicLight2 exist and DynamicLight3 does not.
        EXPECT_EQ(IVideoDriver::INVALID_ID, g.getId(("DynamicLight" + std::to_string(lights)).c_str()));
        EXPECT_NE(IVideoDriver::INVALID_ID, driver->getSceneAmbientLightId());
        // Index 3 is the last of the four fog blocks, which exist whatever the number of lights.
        EXPECT_NE(IVideoDriver::INVALID_ID, driver->getFogColorId(3));
        driver->drop();
    }
}

// Releasing the driver's global parameters drops the ambient and fog ones
// too when no dynamic light was registered.
TEST(VideoDriver, ClearingDropsAmbientAndFogAlsoWithoutDynamicLights) {
    for (u16 lights : {0, 3}) {
        SCOPED_TRACE(lights);
        SEngineRun engine;
        CLightsDriver* driver = new CLightsDriver(lights);
        // Clearing must also reset the ids cached in the driver, otherwise the getters would go on
        // returning ids of parameters that are gone.
        driver->clearImplementationDependentData();
        EXPECT_EQ(IVideoDriver::INVALID_ID, driver->getSceneAmbientLightId());
        EXPECT_EQ(IVideoDriver::INVALID_ID, driver->getFogColorId(0));
        // Registers the parameters again, so that the driver is dropped in its initialised state
        // and a clear followed by an init is exercised as well.
        driver->initImplementationDependentData();
        driver->drop();
    }
}

// A driver that makes a shader current as an implementation's commit does.
class CShaderHoldingDriver : public CRecordingDriver {
public:
    CShaderHoldingDriver() : CRecordingDriver(SDriverCreationParameters()) {}
    // Stores a plain pointer and takes no reference, so being current does not keep a shader
    // alive. The driver has to reset the pointer when that shader is destroyed, or it would
    // dangle.
    void makeCurrent(const IShader* shader) { m_currentShader = shader; }
    const IShader* getCurrentShader() const { return m_currentShader; }
};

TEST(VideoDriver, DestroyedShaderIsForgottenAsCurrent) {
    SDriverHolder<CShaderHoldingDriver> driver(new CShaderHoldingDriver());
    CNullShaderManager* shaders = static_cast<CNullShaderManager*>(driver->getShaderManager());
    boost::intrusive_ptr<IShader> other = shaders->createShader("other");
    {
        // The inner scope ends the test's own reference to this shader, which lets
        // removeUnusedShaders() destroy it while it is still the driver's current one. The shader
        // "other" stays referenced and survives both removals.
        boost::intrusive_ptr<IShader> shader = shaders->createShader("going");
        driver->makeCurrent(shader.get());
    }
    shaders->removeUnusedShaders();
    EXPECT_EQ(nullptr, driver->getCurrentShader());
    // Another shader's end leaves the current one alone.
    driver->makeCurrent(other.get());
    // The returned pointer is discarded at once, so this shader is unused when the next line runs,
    // and its destruction must not reset the current pointer to "other".
    shaders->createShader("third");
    shaders->removeUnusedShaders();
    EXPECT_EQ(other.get(), driver->getCurrentShader());
}

// Shaders held past their driver are told nothing when they go.
TEST(VideoDriver, ShaderOutlivingItsDriverGoesQuietly) {
    // Declared outside the block so that this reference outlasts the driver. After the block the
    // shader must hold no pointer back to the destroyed driver.
    boost::intrusive_ptr<IShader> kept;
    {
        SDriverHolder<> driver;
        kept = static_cast<CNullShaderManager*>(driver->getShaderManager())->createShader("kept");
    }
    EXPECT_EQ(nullptr, kept->getDriver());
}

TEST(VideoDriver, SharingDriverLooksUpTheOwnersIds) {
    SDriverHolder<> owner;
    // This constructor takes an existing driver instead of creation parameters. The new driver
    // must report the ids already registered by the owner, and it is dropped while the owner is
    // still alive.
    CNullDriver* shared = new CNullDriver(owner.get());
    EXPECT_EQ(owner->getFirstDynamicLightId(), shared->getFirstDynamicLightId());
    EXPECT_EQ(owner->getSceneAmbientLightId(), shared->getSceneAmbientLightId());
    EXPECT_EQ(owner->getFogColorId(2), shared->getFogColorId(2));
    shared->drop();
}

TEST(VideoDriver, FreshDriverFeaturesAndLimits) {
    SDriverHolder<> driver;
    EXPECT_TRUE(driver->queryFeature(EVDF_TEXTURE_2D));
    EXPECT_FALSE(driver->queryFeature(EVDF_TEXTURE_NSQUARE));
    EXPECT_FALSE(driver->queryFeature(EVDF_TEXTURE_NPOT));
    EXPECT_FALSE(driver->queryFeature(EVDF_FORCE_COMMIT_TEXTURE));
    EXPECT_EQ(0xFFFFFFFFu, driver->getMaximalPrimitiveCount());
    EXPECT_EQ(8u, driver->getTextureUnitCount());
    // The comparison covers the whole option mask, so forcing mipmaps is the single option that is
    // on at the start.
    EXPECT_EQ((u32)IVideoDriver::EO_FORCE_MIPMAPS, driver->getOptions());
    EXPECT_EQ(1u, driver->getRenderTargetCount());
    EXPECT_EQ(EO_0, driver->getOrientation());

    CCaptureLogger log;
    // EVDF_COUNT is one past the last valid feature and 1000 is far outside; both must answer
    // false. The 25 in the expected message belongs to the first query, so adding a feature
    // changes that text.
    EXPECT_FALSE(driver->queryFeature(EVDF_COUNT));
    EXPECT_FALSE(driver->queryFeature((E_VIDEO_DRIVER_FEATURE)1000));
    EXPECT_TRUE(log.contains("feature 25 does not exist", ELL_ERROR));
}

TEST(VideoDriver, ClearingBatchingFlushesOtherOptionsDoNot) {
    SDriverHolder<> driver;
    // Options are bits and several can be set in one call. Switching batching on does not flush,
    // as the zero count below shows.
    driver->setOption(IVideoDriver::EO_BATCHING | IVideoDriver::EO_BATCH_KEEP_ON_DIRECT_DRAW, true);
    EXPECT_TRUE(driver->getOption(IVideoDriver::EO_BATCHING));
    EXPECT_EQ(0u, driver->getFlushes());
    driver->setOption(IVideoDriver::EO_BATCH_KEEP_ON_DIRECT_DRAW, false);
    EXPECT_EQ(0u, driver->getFlushes());
    EXPECT_TRUE(driver->getOption(IVideoDriver::EO_BATCHING));
    // Clearing the batching bit is what raises the flush count from 0 to 1, while the unrelated
    // mipmap bit has to stay set.
    driver->setOption(IVideoDriver::EO_BATCHING, false);
    EXPECT_EQ(1u, driver->getFlushes());
    EXPECT_FALSE(driver->getOption(IVideoDriver::EO_BATCHING));
    EXPECT_TRUE(driver->getOption(IVideoDriver::EO_FORCE_MIPMAPS));
}

TEST(VideoDriver, FrameCountersReachTheFrameCounterAtEndScene) {
    SDriverHolder<> driver;
    // Two identical frames make a single frame's count differ from the total: 1 + 12 = 13
    // primitives per frame, 26 for both. Argument 0 gives the last frame, while 2 and the larger 7
    // both give the total.
    for (u32 frame = 0; frame < 2; ++frame) {
        driver->beginScene();
        driver->draw3DLine(core::vector3df(0, 0, 0), core::vector3df(1, 1, 1), SColor(255, 255, 255, 255));
        driver->draw3DBox(core::aabbox3df(0, 0, 0, 1, 1, 1), SColor(255, 255, 255, 255));
        driver->endScene();
    }
    // One line and twelve box edges each frame.
    EXPECT_EQ(13u, driver->getPrimitiveCountDrawn(0));
    EXPECT_EQ(26u, driver->getPrimitiveCountDrawn(2));
    EXPECT_EQ(26u, driver->getPrimitiveCountDrawn(7));
    EXPECT_EQ(2u, driver->getDrawCallCount());
}

TEST(VideoDriver, CheckPrimitiveCountAcceptsEverythingBelowTheLimit) {
    SDriverHolder<> driver;
    CCaptureLogger log;
    // This value equals the limit a fresh driver reports and is the largest u32, so the limit
    // itself is accepted too, and nothing is logged.
    EXPECT_TRUE(driver->checkPrimitiveCount(0xFFFFFFFFu));
    EXPECT_TRUE(log.entries().empty());
}

TEST(VideoDriver, DynamicLightsFillTheParametersAndIgnoreTheSurplus) {
    SEngineRun engine;
    CLightsDriver* driver = new CLightsDriver(2);
    // Three lights for a driver with two light parameters: the third call must neither overwrite
    // an earlier light nor raise the count, and reading index 2 gives a null pointer.
    boost::intrusive_ptr<CLight> lights[3] = {CLight::allocate(), CLight::allocate(), CLight::allocate()};
    for (auto& light : lights)
        driver->addDynamicLight(light);
    EXPECT_EQ(2u, driver->getDynamicLightCount());
    EXPECT_EQ(lights[0], driver->getDynamicLight(0));
    EXPECT_EQ(lights[1], driver->getDynamicLight(1));
    EXPECT_FALSE(driver->getDynamicLight(2));
    const u16 first = driver->getFirstDynamicLightId();
    boost::intrusive_ptr<CLight> stored;
    // Light i is stored under the id first + i, so first + 1 must hold the second light.
    globals(*driver).getParameter((u16)(first + 1), 0, stored);
    EXPECT_EQ(lights[1], stored);

    driver->deleteAllDynamicLights();
    EXPECT_EQ(0u, driver->getDynamicLightCount());
    EXPECT_FALSE(driver->getDynamicLight(0));
    // Deleting the lights puts the default light back into both parameters instead of leaving them
    // empty, although getDynamicLight() itself now returns null.
    for (u16 i = 0; i < 2; ++i) {
        globals(*driver).getParameter((u16)(first + i), 0, stored);
        EXPECT_EQ(driver->getDefaultLight(), stored);
    }
    // The parameters no longer hold the lights.
    EXPECT_EQ(1, lights[0]->getReferenceCount());
    driver->drop();
}

TEST(VideoDriver, DestroyedMaterialIsForgotten) {
    // The driver reads only the pointer; any address stands for a material.
    SDriverHolder<> driver;
    const CMaterial* material = reinterpret_cast<const CMaterial*>(&driver);
    driver->onMaterialDestroyed(material);
    EXPECT_EQ(nullptr, driver->getCurrentMaterial());
    // The technique is reset together with the material, so no technique stays selected without a
    // material to belong to.
    EXPECT_EQ(IVideoDriver::NO_TECHNIQUE, driver->getCurrentTechnique());
}

TEST(NullDriver, FixedAnswers) {
    SDriverHolder<CNullDriver> driver;
    EXPECT_EQ(EDT_NULL, driver->getDriverType());
    EXPECT_EQ(EPF_R5G6B5, driver->getColorFormat());
    EXPECT_STREQ("NullDriver", driver->getName().c_str());
    EXPECT_STREQ("Not available on this driver.", driver->getVendorInfo().c_str());
    EXPECT_FALSE(driver->checkDriverReset());
    EXPECT_EQ(0u, driver->getMaxUserClipPlanes());
    EXPECT_TRUE(driver->swapBuffers(0));
    EXPECT_FALSE(driver->createScreenShot());
    EXPECT_FALSE(driver->createRenderBuffer(core::dimension2di(4, 4), EPF_R5G6B5));
    EXPECT_FALSE(driver->createRenderTarget(boost::intrusive_ptr<ITexture>(), 0));
    EXPECT_FALSE(driver->setRenderTarget(boost::intrusive_ptr<ITexture>(), 0));

    // The null driver ignores state setters: 6 and 7 go in, yet the getter below still reports 1
    // and 0. The depth function likewise stays 1 after 4 is set.
    driver->setBlendFunc((E_BLEND_FACTOR)6, (E_BLEND_FACTOR)7);
    // Left uninitialised, so the getter has to write both of them.
    E_BLEND_FACTOR source, destination;
    driver->getBlendFunc(source, destination);
    EXPECT_EQ(1, source);
    EXPECT_EQ(0, destination);
    driver->setDepthFunc((E_COMPARE_FUNC)4);
    EXPECT_EQ(1, driver->getDepthFunc());
    EXPECT_EQ(7, driver->getStencilFunc());
    bool flag = true;
    EXPECT_EQ(255u, driver->getStencilMask(&flag));
    EXPECT_TRUE(flag);
    // Starting at -1, which is neither expected result, shows that the getter really writes both
    // values.
    f32 nearValue = -1, farValue = -1;
    driver->getDepthRange(nearValue, farValue);
    EXPECT_EQ(0.0f, nearValue);
    EXPECT_EQ(1.0f, farValue);
    EXPECT_EQ(core::rect<s32>(0, 0, 1024, 600), driver->getScissor());
}

TEST(NullDriver, TextureBindDropsPendingWorkAndCompileHooksChangeNothing) {
    SDriverHolder<> driver;
    STextureDesc desc;
    desc.width = desc.height = 4;
    boost::intrusive_ptr<ITexture> texture = driver->createTexture("t", desc);
    ASSERT_TRUE(texture);
    // A write mapping followed by unmap leaves the data bit set, and the assertion below confirms
    // that there is pending work before the bind is tested.
    texture->map(EBMA_CLIENT_WRITE, ETCMF_POSITIVE_X, 0);
    texture->unmap();
    ASSERT_TRUE(texture->getChangedBits() & ITexture::ECB_DATA);
    // The bind reports false but still clears the data and mipmap bits, so a texture does not
    // carry pending uploads forever on a driver that never performs them.
    EXPECT_FALSE(texture->bindImpl(false));
    EXPECT_FALSE(texture->getChangedBits() & (ITexture::ECB_DATA | ITexture::ECB_MIPMAPS_GENERATED));

    CNullDriver& null = *driver;
    null.beginCompile(0);
    null.commitCurrentMaterial(true);
    null.endCompile();
    EXPECT_TRUE(driver->getDraws().empty());
    EXPECT_TRUE(driver->getCommits().empty());
}

TEST(NullDriver, KeepsTheThreeTransformsApart) {
    SDriverHolder<CNullDriver> driver;
    core::matrix4 projection;
    projection[0] = 2.0f;
    projection[14] = -1.0f;
    driver->setTransform(ETS_PROJECTION, projection);
    EXPECT_EQ(projection, driver->getTransform(ETS_PROJECTION));
    // The stored copy must carry the cleared identity flag along with the elements, or code that
    // trusts the flag would skip a matrix that is not identity.
    EXPECT_FALSE(driver->getTransform(ETS_PROJECTION).getDefinitelyIdentityMatrix());
    EXPECT_TRUE(driver->getTransform(ETS_VIEW).getDefinitelyIdentityMatrix());
    EXPECT_TRUE(driver->getTransform(ETS_WORLD).getDefinitelyIdentityMatrix());
}

TEST(NullDriver, BuffersLiveInClientMemoryAndMapIt) {
    SDriverHolder<CNullDriver> driver;
    // Passing true hands the array to the buffer, so the test must not delete it. It may read the
    // array directly for as long as the buffer lives.
    u8* data = new u8[16]();
    boost::intrusive_ptr<IBuffer> buffer = driver->createBuffer(EBT_VERTEX, EBU_DYNAMIC, 16, data, true);
    // The requested usage was EBU_DYNAMIC, but the buffer reports client memory, and it is not
    // dirty because there is nothing to upload.
    EXPECT_EQ(IBuffer::USAGE_CLIENT_MEMORY, buffer->getUsage());
    EXPECT_FALSE(buffer->hasFlag(IBuffer::EF_DIRTY));
    {
        // A write mapping is the client copy itself, not null.
        u8* mapped = static_cast<u8*>(buffer->map(EBMA_WRITE));
        ASSERT_EQ(data, mapped);
        mapped[3] = 7;
        buffer->unmap();
    }
    EXPECT_FALSE(buffer->isMapped());
    EXPECT_EQ(7, data[3]);

    // A clone of an owning buffer gets its own copy, so neither frees the
    // other's data; a borrowing buffer's clone shares the data.
    boost::intrusive_ptr<IBuffer> copy = buffer->clone();
    EXPECT_NE(buffer->getData(), copy->getData());
    EXPECT_EQ(7, static_cast<u8*>(copy->getData())[3]);
    u8 borrowed[4] = {1, 2, 3, 4};
    // Passing false leaves ownership with the caller. The array lives on the stack and is declared
    // before the buffer, so it outlasts it.
    boost::intrusive_ptr<IBuffer> view = driver->createBuffer(EBT_INDEX, EBU_STATIC, 4, borrowed, false);
    EXPECT_EQ(borrowed, view->clone()->getData());
}

TEST(NullDriver, BatchDriverConstructorSharesTheManagersAndSkipsInit) {
    SDriverHolder<CNullDriver> driver;
    CNullDriver* sharing = new CNullDriver(driver.get());
    EXPECT_EQ(driver->getGlobalMaterialParameterManager(), sharing->getGlobalMaterialParameterManager());
    EXPECT_EQ(driver->getDefaultLight(), sharing->getDefaultLight());
    // The name stays empty because this constructor skips the initialisation that sets it, while
    // the managers and the default light come from the owner.
    EXPECT_TRUE(sharing->getName().empty());
    EXPECT_EQ(1u, sharing->getRenderTargetCount());
    sharing->drop();
    // The owner's parameters survive the sharing driver.
    boost::intrusive_ptr<CLight> stored;
    EXPECT_TRUE(globals(*driver).getParameter(driver->getFirstDynamicLightId(), 0, stored));
    EXPECT_EQ(driver->getDefaultLight(), stored);
}

} // namespace
} // namespace video
} // namespace quarn
