// The API-independent half of every video driver: managers, frame, options,
// features, global parameters and dynamic lights. Render targets and the
// orientation are in IVideoDriverRenderTargets.cpp, immediate drawing and the
// driver-owned resources in IVideoDriverImmediate.cpp.
//
// The global parameters the driver registers are laid out so that shaders
// can count on consecutive ids: DynamicLight0 .. n-1, and per fog block
// FogColor, FogDensity, FogStartEnd. Only a driver that created its global
// parameter manager registers them; a driver sharing another's managers
// (the batch driver) looks the ids up instead.

#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/S2DDriverHooks.h"
#include "quarn/video/driver/STextureManagerHooks.h"

#include "quarn/core/Printer.h"
#include "quarn/core/Timer.h"
#include "quarn/video/driver/batching/CAppendMeshBuffer.h"
#include "quarn/video/shader/IBatchBaker.h"
#include "quarn/video/driver/material/CGlobalMaterialParameterManager.h"
#include "quarn/video/shader/CLight.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/buffer/CPrimitiveStream.h"
#include "quarn/video/buffer/CVertexAttributeMap.h"
#include "quarn/video/buffer/CVertexStreams.h"
#include "quarn/video/shader/IShader.h"
#include "quarn/video/shader/IShaderManager.h"

#include <cstdio>

namespace quarn {
namespace video {

namespace {

// The static_assert counts the closing null as well as the names, so a new orientation needs its
// name here, in enum order, before the 0.
const char* const OrientationNames[] = {"0", "90", "180", "270", 0};
static_assert(sizeof(OrientationNames) / sizeof(OrientationNames[0]) == EO_COUNT + 1, "one name per orientation");

// Base names: indexedName appends the index to the light and fog names, while the ambient light is
// registered under its bare name.
const char* const DynamicLightName = "DynamicLight";
const char* const FogColorName = "FogColor";
const char* const FogDensityName = "FogDensity";
const char* const FogStartEndName = "FogStartEnd";
const char* const SceneAmbientLightName = "SceneAmbientLight";

// For example, base FogColor and index 2 give FogColor2. Text beyond 63 characters is cut off, so
// a longer base name could make two indices collide.
core::stringc indexedName(const char* base, u32 index) {
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%s%u", base, index);
    return core::stringc(buffer);
}

// IShader takes a plain function, so this adapter passes the event on to the driver, which holds
// its current shader as a raw pointer.
void notifyShaderDestroyed(IVideoDriver* driver, const IShader* shader) { driver->onShaderDestroyed(shader); }

// Both hook tables are shared by the whole process and stay null until installed; the code below
// tests them before creating a texture manager or freeing 2D textures.
const STextureManagerHooks* TextureManagerHooks = 0;
const S2DDriverHooks* TwoDDriverHooks = 0;

} // namespace

// Affects drivers constructed afterwards. A driver that created its texture manager through the
// hooks also sweeps and releases it through them, so a table must stay installed as long as such a
// driver lives. The old table is returned so that a caller can put it back.
const STextureManagerHooks* setTextureManagerHooks(const STextureManagerHooks* hooks) {
    const STextureManagerHooks* previous = TextureManagerHooks;
    TextureManagerHooks = hooks;
    return previous;
}

const STextureManagerHooks* getTextureManagerHooks() { return TextureManagerHooks; }

// Unlike the texture hooks, this table is read at each removeUnused, so a change also reaches
// drivers that already exist.
const S2DDriverHooks* set2DDriverHooks(const S2DDriverHooks* hooks) {
    const S2DDriverHooks* previous = TwoDDriverHooks;
    TwoDDriverHooks = hooks;
    return previous;
}

const S2DDriverHooks* get2DDriverHooks() { return TwoDDriverHooks; }

// The pointer is never read; its type alone selects the overload for the orientation enum.
const char* const* getStringsInternal(const E_ORIENTATION*) { return OrientationNames; }

// A null renderer or parameter manager makes the driver create its own and note that in
// m_internalFlags, which decides what teardown deletes. Managers passed in stay the caller's,
// except the shader manager, which is required and which the destructor always deletes.
IVideoDriver::IVideoDriver(const SDriverCreationParameters& parameters, IShaderManager* shaderManager,
                           CMaterialRendererManager* materialRendererManager, CTextureManager* textureManager,
                           CGlobalMaterialParameterManager* globalParameters,
                           const boost::intrusive_ptr<CLight>& defaultLight)
    : m_parameters(parameters),
      m_firstDynamicLightId(INVALID_ID),
      m_dynamicLightCount(0),
      m_dynamicLightParameterCount(0),
      m_maxLightCount(0),
      m_defaultLight(defaultLight),
      m_maxTextureSize(0, 0),
      m_textureUnitCount(8),
      m_primitivesDrawn(0),
      m_drawCalls(0),
      m_drawCalls2D(0),
      m_textureBindings(0),
      m_options(EO_FORCE_MIPMAPS),
      m_features(1u << EVDF_TEXTURE_2D),
      m_sceneMode(ESM_NONE),
      m_shaderManager(shaderManager),
      m_materialRendererManager(materialRendererManager),
      m_textureManager(textureManager),
      m_ownedTextureManager(0),
      m_globalParameters(globalParameters),
      m_currentAttributeMaps(0),
      m_currentMaterial(0),
      m_lastCommittedMaterial(0),
      m_currentShader(0),
      m_currentTechnique(NO_TECHNIQUE),
      m_lastCommittedTechnique(NO_TECHNIQUE),
      m_activeTechniqueMaps(0),
      m_largestBatchVertexCount(16),
      m_initFlag(0),
      m_sceneAmbientLightId(INVALID_ID),
      m_internalFlags(0),
      m_orientation(EO_0) {
    // INVALID_ID marks a fog block as not registered; releaseGlobalParameters skips such blocks.
    for (u32 i = 0; i < 4; ++i)
        m_fogColorIds[i] = INVALID_ID;
    QUARN_ASSERT(m_shaderManager);
    IShader::setDestroyedNotifier(&notifyShaderDestroyed);
    m_shaderManager->init(this, m_parameters.fileSystem, true);
    // A light passed in is used with the values it has; only one allocated here is reset.
    if (!m_defaultLight) {
        m_defaultLight = CLight::allocate();
        resetDefaultDynamicLight();
    }
    // With neither a manager passed in nor hooks installed, m_textureManager stays null.
    // m_ownedTextureManager is set only for a manager created here, and that pointer, not a flag,
    // later decides on its release.
    if (!m_textureManager && TextureManagerHooks) {
        m_ownedTextureManager = TextureManagerHooks->create(this);
        m_textureManager = m_ownedTextureManager;
    }
    // Shared parameters are already registered, so only their ids are fetched. A manager created
    // here starts without them, and the ids stay INVALID_ID until init registers the parameters.
    if (m_globalParameters) {
        lookUpGlobalParameterIds();
    } else {
        m_globalParameters = new CGlobalMaterialParameterManager(this);
        m_internalFlags |= EIF_OWNS_TEXTURE_AND_PARAMETER_MANAGERS;
    }
    if (!m_materialRendererManager) {
        m_materialRendererManager = new CMaterialRendererManager(this);
        m_internalFlags |= EIF_OWNS_MATERIAL_RENDERER_MANAGER;
    }
}

IVideoDriver::~IVideoDriver() {
    detachTextures();
    // The batch material is a shared instance of the renderer manager.
    m_batcher.release();
    m_batcher.destroyBuffers();
    destroyOwnedManagers();
    m_renderBuffers.clear();
    m_currentAttributeMaps = 0;
    m_forceCommitStreams = 0;
    for (u32 i = 0; i < 4; ++i)
        m_forceCommitAttributeMaps[i] = 0;
    delete m_shaderManager;
    m_renderTargets.clear();
    m_processBufferPool.clear();
    m_vertexBuffer = m_colorBuffer = m_indexBuffer = 0;
    m_interleavedStreams = m_separateStreams = m_texturedStreams = 0;
    m_defaultLight = 0;
}

// Each owned manager is deleted and its pointer and ownership mark cleared, so a second call finds
// nothing to do. Managers belonging to someone else are left alone.
void IVideoDriver::destroyOwnedManagers() {
    if (m_internalFlags & EIF_OWNS_MATERIAL_RENDERER_MANAGER) {
        // Bakers outlive drivers in the process-wide map; a baker kept with a
        // batch material of this manager would hand it to the next driver.
        m_materialRendererManager->removeAllBatchBaker();
        delete m_materialRendererManager;
        m_materialRendererManager = 0;
        m_internalFlags &= ~EIF_OWNS_MATERIAL_RENDERER_MANAGER;
    }
    if (m_ownedTextureManager) {
        // Textures held elsewhere outlive the manager: they lose their driver
        // objects now, while the driver is whole, so that releasing them
        // later touches nothing of it.
        TextureManagerHooks->clearDriverSpecificResources(m_ownedTextureManager);
        TextureManagerHooks->release(m_ownedTextureManager);
        m_ownedTextureManager = 0;
        m_textureManager = 0;
    }
    // Despite its name, this flag covers only the parameter manager here; the texture manager was
    // dealt with above through its own pointer.
    if (m_internalFlags & EIF_OWNS_TEXTURE_AND_PARAMETER_MANAGERS) {
        // The values hold references to lights; they go before the block.
        m_globalParameters->clearParameters();
        delete m_globalParameters;
        m_globalParameters = 0;
        m_internalFlags &= ~EIF_OWNS_TEXTURE_AND_PARAMETER_MANAGERS;
    }
}

// DynamicLight0 serves as the probe: if it is missing, the fog and ambient ids are not looked up
// either. The number of light parameters is not set here, and while it is 0 addDynamicLight
// ignores every light.
void IVideoDriver::lookUpGlobalParameterIds() {
    m_firstDynamicLightId = m_globalParameters->getId(indexedName(DynamicLightName, 0).c_str());
    if (m_firstDynamicLightId == INVALID_ID)
        return;
    for (u32 i = 0; i < 4; ++i)
        m_fogColorIds[i] = m_globalParameters->getId(indexedName(FogColorName, i).c_str());
    m_sceneAmbientLightId = m_globalParameters->getId(SceneAmbientLightName);
}

// A successful registration takes an internal reference, which releaseGlobalParameters gives back.
// A failed one returns INVALID_ID and takes none.
u16 IVideoDriver::addGlobalParameter(const char* name, u32 index, u32 type, u32 valueType, u8 subId) {
    const core::stringc fullName = indexedName(name, index);
    const u16 id = m_globalParameters->addParameter(fullName.c_str(), (E_SHADER_PARAMETER_TYPE)type,
                                                    (E_SHADER_PARAMETER_VALUE_TYPE)valueType, 1, subId);
    if (id != INVALID_ID)
        m_globalParameters->grabInternal(id);
    return id;
}

// Registration order matters, because only the first id of each run is kept. If DynamicLight0 gets
// id 10, DynamicLight3 is addressed as 13, so no other parameter may be registered between the
// lights.
void IVideoDriver::init(u16 maxLightCount, u16 dynamicLightCount, u8 flag) {
    m_maxLightCount = maxLightCount;
    m_dynamicLightParameterCount = dynamicLightCount;
    m_initFlag = flag;
    for (u16 i = 0; i < dynamicLightCount; ++i) {
        const u16 id = addGlobalParameter(DynamicLightName, i, ESPT_LIGHT, ESPVT_LIGHT, (u8)i);
        if (i == 0)
            m_firstDynamicLightId = id;
        // Every slot starts with the default light, so a shader reading an unused slot still finds
        // a light there.
        m_globalParameters->setParameter(id, 0, m_defaultLight);
    }
    m_sceneAmbientLightId = m_globalParameters->addParameter(SceneAmbientLightName, ESPT_SCENE_AMBIENT_LIGHT,
                                                              ESPVT_COLORF, 1, 0xFF);
    if (m_sceneAmbientLightId != INVALID_ID)
        m_globalParameters->grabInternal(m_sceneAmbientLightId);
    // If FogColor0 gets id 20, its density is 21, its start and end are 22, and FogColor1 is 23.
    // Only the colour id is stored, and the release derives the other two from it, so these three
    // calls must stay together and in this order.
    for (u32 i = 0; i < 4; ++i) {
        m_fogColorIds[i] = addGlobalParameter(FogColorName, i, ESPT_FOG_COLOR, ESPVT_COLOR, 0xFF);
        m_globalParameters->setParameter(m_fogColorIds[i], 0, SColor(255, 0, 128, 255));
        const u16 density = addGlobalParameter(FogDensityName, i, ESPT_FOG_DENSITY, ESPVT_FLOAT, 0xFF);
        m_globalParameters->setParameter(density, 0, 1.0f);
        const u16 startEnd = addGlobalParameter(FogStartEndName, i, ESPT_FOG_START_END, ESPVT_FLOAT2, 0xFF);
        m_globalParameters->setParameter(startEnd, 0, core::vector2df(0.0f, 1.0f));
    }
}

// The drops balance the references taken in init, so this belongs to the driver that ran init; one
// that merely looked the ids up took none. The ids are reset at the end, so a second call drops
// nothing twice.
void IVideoDriver::releaseGlobalParameters() {
    // Without dynamic lights the ambient and fog parameters were still
    // registered: they are dropped all the same.
    if (m_firstDynamicLightId != INVALID_ID)
        for (u16 i = 0; i < m_dynamicLightParameterCount; ++i)
            m_globalParameters->dropInternal((u16)(m_firstDynamicLightId + i));
    if (m_sceneAmbientLightId != INVALID_ID)
        m_globalParameters->dropInternal(m_sceneAmbientLightId);
    for (u32 i = 0; i < 4; ++i) {
        if (m_fogColorIds[i] == INVALID_ID)
            continue;
        // The offsets 0, 1 and 2 reach the block's colour, density and start/end, in the order
        // init registered them.
        for (u16 k = 0; k < 3; ++k)
            m_globalParameters->dropInternal((u16)(m_fogColorIds[i] + k));
        m_fogColorIds[i] = INVALID_ID;
    }
    m_firstDynamicLightId = INVALID_ID;
    m_sceneAmbientLightId = INVALID_ID;
    m_dynamicLightCount = 0;
    m_dynamicLightParameterCount = 0;
    m_globalParameters->clearParameters();
}

bool IVideoDriver::beginScene() {
    m_primitivesDrawn = 0;
    m_drawCalls = 0;
    m_drawCalls2D = 0;
    m_textureBindings = 0;
    return true;
}

// Hands the counts gathered since beginScene to the frame counter, from which
// getPrimitiveCountDrawn reads.
bool IVideoDriver::endScene() {
    m_fpsCounter.registerFrame(os::Timer::getRealTime(), m_primitivesDrawn, m_drawCalls, m_drawCalls2D,
                               m_textureBindings);
    return true;
}


u32 IVideoDriver::getMaximalPrimitiveCount() const { return 0xFFFFFFFFu; }

bool IVideoDriver::checkDriverReset() { return false; }

void IVideoDriver::setMaxTextureSize(const core::dimension2di& size) { m_maxTextureSize = size; }

// The argument is a mask, so one call can switch several options.
void IVideoDriver::setOption(u32 bits, bool on) {
    if (on) {
        m_options |= bits;
        return;
    }
    m_options &= ~bits;
    // Draws made with batching off bypass the batcher, so what is pending is drawn now to keep its
    // place before them. The flush does not depend on the option bit, which is already cleared.
    if (bits & EO_BATCHING)
        flush();
}

void IVideoDriver::removeUnused() {
    // First, so that textures only the 2D materials held go with the rest.
    if (TwoDDriverHooks)
        TwoDDriverHooks->freeTextures(this);
    // Materials are cleared before textures, so that textures held only by unused materials can go
    // in the same call.
    if (m_materialRendererManager) {
        m_materialRendererManager->removeAllBatchBaker();
        m_materialRendererManager->clearUnusedInstances();
        m_materialRendererManager->removeUnused();
    }
    // A texture manager shared with another driver is not swept here.
    if (m_ownedTextureManager)
        TextureManagerHooks->removeUnused(m_ownedTextureManager);
}

void IVideoDriver::onMaterialDestroyed(const CMaterial* material) {
    // A later material at the same address must not pass for the snapshot's.
    m_batcher.forgetSnapshotSource(material);
    if (material == m_currentMaterial) {
        m_currentAttributeMaps = 0;
        m_currentMaterial = 0;
        m_currentTechnique = NO_TECHNIQUE;
    }
    // commitMaterial skips the commit when address and technique match the last one. Were this
    // pointer kept, a new material at the same address could be taken for already committed.
    if (material == m_lastCommittedMaterial) {
        m_lastCommittedMaterial = 0;
        m_lastCommittedTechnique = NO_TECHNIQUE;
    }
}

void IVideoDriver::onShaderDestroyed(const IShader* shader) {
    if (shader == m_currentShader)
        m_currentShader = 0;
}

// Returns the renderer's first entry in the map, so a range at offset 12 gives map + 12; null
// means that techniques are not remapped. The map index is not checked, so it must be valid for
// the active maps.
const u8* IVideoDriver::getTechniqueMap(u16 rendererId, u8 mapIndex) const {
    // Renderers find their offset into a map through the material renderer
    // manager; without one no map can be active. A renderer without a range
    // (offset -1) is not remapped.
    if (!m_activeTechniqueMaps || !m_materialRendererManager)
        return 0;
    const u8* map = m_activeTechniqueMaps[mapIndex];
    u32 offset = 0;
    u32 count = 0;
    if (!map || !m_materialRendererManager->getTechniqueMapRange(rendererId, offset, count))
        return 0;
    return map + offset;
}

// The range check comes before the shift, since shifting a 32-bit value by 32 or more is
// undefined.
bool IVideoDriver::queryFeature(E_VIDEO_DRIVER_FEATURE feature) const {
    if ((u32)feature >= EVDF_COUNT) {
        os::Printer::logf(ELL_ERROR, "Video driver feature %u does not exist", (u32)feature);
        return false;
    }
    return (m_features >> feature) & 1u;
}

void IVideoDriver::setFeature(E_VIDEO_DRIVER_FEATURE feature, bool on) {
    QUARN_ASSERT((u32)feature < EVDF_COUNT);
    if (on)
        m_features |= 1u << feature;
    else
        m_features &= ~(1u << feature);
}

// 0 selects the counter's current figure, 1 its average converted to an integer, and any other
// value the total.
u32 IVideoDriver::getPrimitiveCountDrawn(u32 which) const {
    if (which == 0)
        return m_fpsCounter.getPrimitive();
    if (which == 1)
        return (u32)m_fpsCounter.getPrimitiveAverage();
    return m_fpsCounter.getPrimitiveTotal();
}

// A count equal to the limit still passes. With the limit returned by getMaximalPrimitiveCount
// above, every u32 does.
bool IVideoDriver::checkPrimitiveCount(u32 n) const {
    const u32 limit = getMaximalPrimitiveCount();
    if (n <= limit)
        return true;
    os::Printer::logf(ELL_ERROR, "Could not draw triangles, too many primitives(%u), maxium is %u.", n, limit);
    return false;
}

// Dynamic lights.

void IVideoDriver::resetDefaultDynamicLight() {
    CLight& light = *m_defaultLight;
    light.setAmbientColor(SColorf(0, 0, 0, 0));
    light.setDiffuseColor(SColorf(0, 0, 0, 0));
    light.setSpecularColor(SColorf(0, 0, 0, 0));
    light.setAttenuation(core::vector3df(1, 0, 0));
    light.setRadius(0);
    light.setInnerCone(0);
    light.setOuterCone(0);
    light.setFalloff(0);
    light.setType(ELT_AMBIENT);
    light.setCastShadows(false);
}

// Lights fill the registered slots from the front. With two slots, a third light is dropped
// without a message, and before init there are none to fill.
void IVideoDriver::addDynamicLight(const boost::intrusive_ptr<CLight>& light) {
    if (m_dynamicLightCount >= m_dynamicLightParameterCount)
        return;
    m_globalParameters->setParameter((u16)(m_firstDynamicLightId + m_dynamicLightCount), 0, light);
    ++m_dynamicLightCount;
}

// Gives null from the count of added lights onwards, although the slots there hold the default
// light.
boost::intrusive_ptr<CLight> IVideoDriver::getDynamicLight(u16 index) const {
    boost::intrusive_ptr<CLight> light;
    if (index < m_dynamicLightCount)
        m_globalParameters->getParameter((u16)(m_firstDynamicLightId + index), 0, light);
    return light;
}

// Only slots in use need resetting, since those past the count still hold the default light from
// init or an earlier call.
void IVideoDriver::deleteAllDynamicLights() {
    for (u16 i = 0; i < m_dynamicLightCount; ++i)
        m_globalParameters->setParameter((u16)(m_firstDynamicLightId + i), 0, m_defaultLight);
    m_dynamicLightCount = 0;
}

} // namespace video
} // namespace quarn
