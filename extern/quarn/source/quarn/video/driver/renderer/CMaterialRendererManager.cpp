/*
 * Builds material renderers step by step and registers them by id and name. A caller begins a
 * renderer, declares parameters, opens a technique, adds passes, binds shader entries to material
 * or global parameters, then ends the technique and the renderer. Until that last step everything
 * sits in a single SCreationState, so one renderer at a time can be under construction.
 * endMaterialRenderer deduces missing types, lays out the parameter data, packs the bindings and
 * registers the result; a renderer left without techniques gives way to a pink wireframe one.
 * Technique maps are loaded separately and looked up by map, group and renderer.
 */
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"

#include "CMaterialTechniqueMapLoadState.h"

#include "quarn/core/Printer.h"
#include "quarn/core/SScopedEnableProcessBufferHeapExcess.h"
#include "quarn/video/shader/BakerMap.h"
#include "quarn/io/IFileSystem.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/video/driver/material/CGlobalMaterialParameterManager.h"
#include "quarn/video/shader/CNullShaderManager.h"
#include "quarn/video/shader/IShaderManager.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/shader/SShaderParameterTypeInspection.h"
#include "quarn/video/shader/ShaderParameterUtils.h"

#include <cstdio>
#include <cstring>

namespace quarn {
namespace video {

namespace {

typedef detail::SShaderParameterTypeInspection Inspection;

// Serves as a key in two places: the pink pass declares its colour parameter under this name, and
// endMaterialRenderer looks the name up to set the colour.
const char* const PinkParameterName = "invalid pink stuff";
const char* const PinkShaderName = "Pink Bad Shader";
// A number is appended to form the name of a global parameter, for example DynamicLight1, so the
// globals must be registered under exactly this pattern.
const char* const DynamicLightPrefix = "DynamicLight";
const u8 MaxTechniques = 16;
// Bounds the names made by makeUniqueName: a base of 1015 characters or more is refused, and
// suffixes stop growing at 1014.
const size_t UniqueNameBuffer = 1016;

// A parameter record not bound to an indexed slot (light, fog) yet.
const u8 NoSubId = 255;
// The array size of a record whose size a shader has yet to tell.
const u32 UnknownArraySize = 0xFFFFFFFF;
// The record's position before the layout is fixed.
const u32 NoIndex = 0xFFFFFFFF;

// These tests compare against ranges of enumerators, so a kind inserted into or moved within the
// enum can change their answers without any compile error.
bool isLightType(u16 type) { return type >= ESPT_LIGHT && type <= ESPT_LIGHT_CONE_ANGLES; }
bool isLightSubtype(u16 type) { return type >= ESPT_LIGHT_POSITION && type <= ESPT_LIGHT_CONE_ANGLES; }
bool isDriverComputed(u16 type) { return type >= ESPT_POINT_SIZE && type <= ESPT_TIME; }
// The texture bias is bound automatically, the rest the driver computes.
bool isUnbindable(u16 type) { return type == ESPT_TEXTURE_BIAS || isDriverComputed(type); }
// Light and scene kinds are bound by the driver when a material leaves them unbound.
bool isBoundByDriver(u16 type) { return type >= ESPT_LIGHT && type <= ESPT_CLIP_PLANE; }

// Counts the entries that need a slot, over all stages. A vertex stage with 5 entries, 2 of them
// automatic, and a fragment stage with 4, 1 of them automatic, give 3 + 3 = 6 slots.
u16 bindableCount(const IShader& shader) {
    u16 n = 0;
    for (u32 s = 0; s < ESS_COUNT; ++s)
        n += (u16)(shader.getParameterCount((E_SHADER_STAGE)s) - shader.getAutomaticParameterCount((E_SHADER_STAGE)s));
    return n;
}

// The slot of a stage's entry in the pass's binding array.
u16 slotOf(const IShader& shader, u16 index, E_SHADER_STAGE stage) {
    // Automatic entries come first in a stage and have no slot, so index must not be below their
    // count or the subtraction wraps. Vertex slots precede fragment slots: with 3 bindable vertex
    // entries and 1 automatic fragment entry, fragment index 2 lands in slot 2 - 1 + 3 = 4.
    u16 slot = (u16)(index - shader.getAutomaticParameterCount(stage));
    if (stage == ESS_FRAGMENT)
        slot += (u16)(shader.getParameterCount(ESS_VERTEX) - shader.getAutomaticParameterCount(ESS_VERTEX));
    return slot;
}

} // namespace

// A builtInType below EMT_COUNT marks a renderer made for a built-in type. Its id is taken out of
// the built-in table, so the next request for that type builds a new one instead of returning an
// id that is gone. The void pointer is cast to the collection base first and only then down to the
// manager, as the two addresses may differ.
void detail::material_renderer_manager::SRendererProperties::onRemove(void* collection, u16 id) {
    if (builtInType < EMT_COUNT)
        static_cast<CMaterialRendererManager*>(static_cast<TMaterialRendererCollection*>(collection))
            ->clearBuiltInId(id);
}

CMaterialRendererManager::CMaterialRendererManager(IVideoDriver* driver)
    : m_driver(driver), m_creation(0), m_pendingExistingId(InvalidId), m_effectBuilder(0), m_effectContext(0),
      m_techniqueMapBlock(0), m_totalTechniqueCount(0), m_defaultEffectFactory(0) {
    // InvalidId means that the type has not been built yet, which createMaterialRenderer relies on
    // to tell missing types from finished ones.
    for (u16& id : m_builtInIds)
        id = InvalidId;
    m_techniqueMapDims[0] = m_techniqueMapDims[1] = 0;
    m_techniqueMapNameArrays[0] = m_techniqueMapNameArrays[1] = 0;
}

CMaterialRendererManager::~CMaterialRendererManager() {
    // A renderer still under construction is dropped here without being registered.
    clearCreationState();
    // Renderers that outlive the manager must not reach the driver; the
    // shared instances go first, as they hold their renderer.
    for (const_iterator it = idBegin(); it != idEnd(); ++it) {
        getProperties(it->second.id).sharedInstance.reset();
        get(it->second.id)->clearDriver();
    }
    // Runs while m_driver is still set, because the driver may have to be told to let go of the
    // block first.
    freeTechniqueMapBlock();
}

// Scans the whole table instead of stopping at the first match, so no entry can keep the id.
void CMaterialRendererManager::clearBuiltInId(u16 id) {
    for (u16& builtIn : m_builtInIds)
        if (builtIn == id)
            builtIn = InvalidId;
}

// The context is stored as a bare pointer and handed to each builder call, so it has to stay valid
// as long as built-in types may be requested. With no builder set, types not built yet come back
// as InvalidId.
void CMaterialRendererManager::setEffectBuilder(TEffectBuilder builder, void* context) {
    m_effectBuilder = builder;
    m_effectContext = context;
}

// Returns the renderer of a built-in type, building it on first use through the effect builder.
// The result is cached in m_builtInIds, so later calls return the same id until that renderer is
// removed.
u16 CMaterialRendererManager::createMaterialRenderer(E_MATERIAL_TYPE type) {
    if (type >= EMT_COUNT)
        return InvalidId;
    if (m_builtInIds[type] != InvalidId)
        return m_builtInIds[type];
    // Every request for a missing type tries all missing types again.
    if (!m_effectBuilder)
        return InvalidId;
    const char* const* names = getStringsInternal((const E_MATERIAL_TYPE*)0);
    for (u32 t = 0; t < EMT_COUNT; ++t) {
        // Skips types already built and table rows holding the placeholder name, which have no
        // effect to build.
        if (m_builtInIds[t] != InvalidId || std::strcmp(names[t], MaterialTypePlaceholderName) == 0)
            continue;
        // The returned id is checked against the collection before it is cached. A failed build
        // leaves the entry at InvalidId, and so it is tried again on a later request.
        const u16 id = m_effectBuilder(m_effectContext, m_driver, names[t]);
        if (!get(id))
            continue;
        m_builtInIds[t] = id;
        // Gives onRemove the way back from the renderer to its table entry. The type is stored in
        // eight bits.
        getProperties(id).builtInType = (u8)t;
    }
    // Still InvalidId if the requested type was a placeholder or its build failed, even when other
    // types succeeded in the loop.
    return m_builtInIds[type];
}

// Allocates a new instance on each call, unlike getMaterialInstance, whose callers share one. The
// pointer is null when the type has no renderer.
boost::intrusive_ptr<CMaterial> CMaterialRendererManager::createMaterialInstance(E_MATERIAL_TYPE type) {
    const u16 id = createMaterialRenderer(type);
    if (!get(id))
        return boost::intrusive_ptr<CMaterial>();
    return CMaterial::allocate(get(id));
}

// Hands out the one instance kept with the renderer, creating it on demand. Callers with the same
// id receive the same object, so a change made through one is seen by the others, and so is a
// reset.
boost::intrusive_ptr<CMaterial> CMaterialRendererManager::getMaterialInstance(u16 id, bool reset) {
    if (id == InvalidId || !get(id))
        return boost::intrusive_ptr<CMaterial>();
    // Taken by reference so that the allocation below is stored in the properties and found by the
    // next call.
    boost::intrusive_ptr<CMaterial>& shared = getProperties(id).sharedInstance;
    if (!shared)
        shared = CMaterial::allocate(get(id));
    else if (reset)
        shared->reset();
    return shared;
}

// Frees the shared instance when nobody outside uses the renderer or the instance. Two renderer
// references are expected: the collection's and the one the shared instance holds.
void CMaterialRendererManager::clearUnusedInstance(u16 id) {
    // Bound as a reference because a copied pointer would itself raise the count that is compared
    // with 2.
    const boost::intrusive_ptr<CMaterialRenderer>& renderer = get(id);
    if (!renderer || renderer->getReferenceCount() != 2)
        return;
    boost::intrusive_ptr<CMaterial>& shared = getProperties(id).sharedInstance;
    // A count of 1 is the reference in the properties; anything higher means a caller still holds
    // the instance.
    if (shared && shared->getReferenceCount() == 1)
        shared.reset();
}

// Only resets instances and removes no renderer, so the collection does not change under the
// iterator.
void CMaterialRendererManager::clearUnusedInstances() {
    for (const_iterator it = idBegin(); it != idEnd(); ++it)
        clearUnusedInstance(it->second.id);
}

// Clears the batch bakers at three levels: the shared ones, those held by the shaders of
// registered renderers, and finally the driver's batching state.
void CMaterialRendererManager::removeAllBatchBaker() {
    // The qualifier selects the free function of the namespace rather than a member of this class.
    quarn::removeAllBatchBakers();
    for (const_iterator it = idBegin(); it != idEnd(); ++it) {
        const CMaterialRenderer& renderer = *get(it->second.id);
        for (u8 t = 0; t < renderer.getTechniqueCount(); ++t)
            for (u8 p = 0; p < renderer.getTechnique(t).passCount; ++p)
                if (const IShader* shader = renderer.getTechnique(t).passes[p].shader.get())
                    shader->releaseBatchBaker();
    }
    if (m_driver)
        m_driver->releaseBatchingState();
}

// Finds or makes the shader for pink passes. Null is an ordinary result, for instance without a
// driver or for a driver type that is neither 0 nor programmable, and the caller must cope with
// it.
boost::intrusive_ptr<IShader> CMaterialRendererManager::createPinkWireFrameShader() {
    if (!m_driver)
        return boost::intrusive_ptr<IShader>();
    const u32 type = (u32)m_driver->getDriverType();
    IShaderManager* shaders = m_driver->getShaderManager();
    if (!shaders)
        return boost::intrusive_ptr<IShader>();
    // The low three bits must be clear and at least one of the next two set: 0x08 and 0x10
    // qualify, 0x09 and 0x00 do not.
    const bool programmable = (type & 0x07) == 0 && (type & 0x18) != 0;
    if (type != 0 && !programmable)
        return boost::intrusive_ptr<IShader>();
    // Looked up by name first, so repeated pink passes share one shader instead of creating
    // another under the same name.
    const u16 existing = shaders->getId(PinkShaderName);
    if (shaders->get(existing))
        return shaders->get(existing);
    if (programmable) {
        // The programmable driver compiles its pink program when it starts,
        // in its own shader manager; without it there is nothing to draw with.
        os::Printer::log("Pink Bad Shader missing from the shader manager", ELL_ERROR);
        return boost::intrusive_ptr<IShader>();
    }
    // Reached only with driver type 0. The cast yields null if the manager is of another class,
    // and then no shader is made.
    CNullShaderManager* null = dynamic_cast<CNullShaderManager*>(shaders);
    return null ? null->createShader(PinkShaderName) : boost::intrusive_ptr<IShader>();
}

// Appends a pass drawn as lines on both faces and, if its shader has a vertex diffuse colour, ties
// that entry to the pink parameter. The technique must be open. The binding is only queued,
// because bindParameter needs a technique handle and that exists only once endTechnique has run.
void CMaterialRendererManager::createPinkWireFrameRenderPass() {
    const boost::intrusive_ptr<IShader> shader = createPinkWireFrameShader();
    detail::renderpass::SRenderState state;
    state.set(detail::renderpass::SRenderState::PolygonModeFront, EPM_LINE);
    state.set(detail::renderpass::SRenderState::PolygonModeBack, EPM_LINE);
    // A driver that makes no pink shader still gets a pass, without a
    // shader, instead of looping back through addRenderPass.
    if (!addPassInternal(shader, state) || !shader)
        return;
    // 0xFFFF means the shader has no such entry; the pass is kept, just without a colour binding.
    const u16 index = shader->getParameterID(ESPT_DIFFUSE_COLOR, ESS_VERTEX);
    if (index == 0xFFFF)
        return;
    // Everything is declared unknown so that deduce copies the type, value type and size from the
    // shader. A second pink pass in the same renderer gets null here, since the name exists, and
    // falls back to looking up the first record.
    SParameterRecord* record =
        addParameterInternal(core::SSharedString(PinkParameterName), ESPT_UNKNOWN, ESPVT_UNKNOWN, UnknownArraySize, true);
    if (!record)
        record = getParameterIDInternal(core::SSharedString(PinkParameterName));
    // The pass was appended last, so its number is the size less one: as the third pass of the
    // technique it is recorded as 2.
    if (record)
        m_creation->deferred.push_back(SDeferredBinding{record, (u8)(m_creation->openPasses.size() - 1), index});
}

// Needs a renderer under construction. Automatic binding is off because the queued colour binding
// is the one wanted here.
CMaterialRendererManager::STemporaryID CMaterialRendererManager::createPinkWireFrameTechnique(const char* name) {
    if (!beginTechnique(name, true))
        return STemporaryID();
    createPinkWireFrameRenderPass();
    return endTechnique(false, 0);
}

// If the name is already registered, beginMaterialRenderer remembers the existing id and
// endMaterialRenderer returns it, so the caller gets that renderer instead of a new one.
boost::intrusive_ptr<CMaterialRenderer> CMaterialRendererManager::createPinkWireFrameMaterialRenderer(const char* name) {
    if (beginMaterialRenderer(name, true))
        createPinkWireFrameTechnique("invalid");
    return get(endMaterialRenderer());
}

// ---------------------------------------------------------------------------
// Names.

bool CMaterialRendererManager::nameTaken(const char* name, bool technique) const {
    // Renderer names are checked against the registered collection. Technique names need only be
    // unique within the renderer being built, so that branch requires m_creation to be set.
    if (!technique)
        return getId(name) != InvalidId;
    for (const STechnique& t : m_creation->techniques)
        if (t.name.c_str() && std::strcmp(t.name.c_str(), name) == 0)
            return true;
    return false;
}

// Tries the base as it stands, then with letters appended: if Foo is taken, it tries FooA to FooZ
// and goes on with FooAA. out is written only on success.
bool CMaterialRendererManager::makeUniqueName(const char* base, bool technique, std::string& out) const {
    std::string name(base);
    if (name.size() >= UniqueNameBuffer - 1)
        return false;
    if (!nameTaken(name.c_str(), technique)) {
        out = name;
        return true;
    }
    // Marks where the suffix begins; the carry below must not change letters of the base, even if
    // the base itself ends in Z.
    const size_t start = name.size();
    name += 'A';
    while (nameTaken(name.c_str(), technique)) {
        if (name.back() < 'Z') {
            ++name.back();
            continue;
        }
        // The last letter is Z: trailing Zs turn into As, the suffix letter before them steps on
        // if there is one, and another A is appended. FooZ leads to FooAA, and FooAZ to FooBAA.
        size_t i = name.size();
        while (i > start && name[i - 1] == 'Z')
            name[--i] = 'A';
        if (i > start)
            ++name[i - 1];
        if (name.size() + 1 > UniqueNameBuffer - 2)
            return false;
        name += 'A';
    }
    out = name;
    return true;
}

// ---------------------------------------------------------------------------
// The protocol.

bool CMaterialRendererManager::beginMaterialRenderer(const char* name, bool keepName) {
    // Forgets an id left by an earlier refused begin, which endMaterialRenderer would otherwise
    // return for this renderer.
    m_pendingExistingId = InvalidId;
    if (m_creation) {
        os::Printer::log("Trying to create a newly material renderer while already creating one", ELL_ERROR);
        return false;
    }
    std::string chosen;
    // With keepName an existing renderer is not an error: its id is stored, false is returned, and
    // the matching endMaterialRenderer hands that id back. Without keepName a free name is
    // generated instead.
    if (keepName) {
        const u16 existing = getId(name ? name : "");
        if (existing != InvalidId) {
            m_pendingExistingId = existing;
            os::Printer::log("Material renderer name exists already", name, ELL_INFORMATION);
            return false;
        }
        chosen = name ? name : "";
    } else if (!makeUniqueName(name ? name : "MaterialRenderer", false, chosen)) {
        os::Printer::log("Could not generate a unique material name", ELL_ERROR);
        return false;
    }
    // Owned by the manager until clearCreationState. Its presence is what the other steps test to
    // see whether a renderer is under construction.
    m_creation = new SCreationState();
    m_creation->name = chosen;
    return true;
}

// Guards the steps that need an open technique. The message is logged only when a renderer is
// under construction but no technique is open; with no renderer at all the answer is a silent
// false.
bool CMaterialRendererManager::isCreatingTechnique(const char* message) const {
    if (!m_creation)
        return false;
    if (!m_creation->techniqueOpen) {
        if (message)
            os::Printer::log(message, ELL_ERROR);
        return false;
    }
    return true;
}

// Opens a technique inside the current renderer. A refusal leaves the construction state
// unchanged, so the caller can go on with another name or finish the renderer.
bool CMaterialRendererManager::beginTechnique(const char* name, bool keepName) {
    if (!m_creation) {
        os::Printer::log("Trying to create a technique with no renderer in construction", ELL_ERROR);
        return false;
    }
    if (m_creation->techniqueOpen) {
        os::Printer::log("Trying to create a technique while already creating one", ELL_ERROR);
        return false;
    }
    // Counts finished techniques, so the sixteenth is accepted while fifteen are stored and the
    // next one is refused.
    if (m_creation->techniques.size() >= MaxTechniques) {
        os::Printer::logf(ELL_ERROR,
                          "creating material renderer %s: can not add technique %s, maximum number of techniques "
                          "reached (%d)",
                          m_creation->name.c_str(), name ? name : "", (int)MaxTechniques);
        return false;
    }
    // A null name is allowed and handled below, by a generated name or, with keepName, an empty
    // one. An explicit empty string is refused.
    if (name && !*name) {
        os::Printer::log("Empty technique name", ELL_ERROR);
        return false;
    }
    std::string chosen;
    if (keepName) {
        if (name && nameTaken(name, true)) {
            os::Printer::log("Technique name exists already in material renderer under construction", ELL_ERROR);
            return false;
        }
        chosen = name ? name : "";
    } else if (!makeUniqueName(name ? name : "Technique", true, chosen)) {
        os::Printer::log("Could not generate a unique technique name within material renderer under construction",
                         ELL_ERROR);
        return false;
    }
    // Only the name is kept for now. Passes gather in openPasses, and the technique joins the list
    // when endTechnique runs, so getTechniqueID cannot find it before that.
    m_creation->techniqueName = core::SSharedString(chosen.c_str());
    m_creation->techniqueOpen = true;
    return true;
}

// Stores the pass without validating anything; the callers have checked that a technique is open.
// A null shader is accepted and gives a pass with no slots.
bool CMaterialRendererManager::addPassInternal(const boost::intrusive_ptr<IShader>& shader,
                                               const detail::renderpass::SRenderState& state) {
    SPass pass;
    pass.pass.state = state;
    pass.pass.shader = shader;
    pass.pass.renderStateChanged = 1;
    if (shader) {
        // One slot per bindable entry, which is the range slotOf produces. The running total later
        // sizes the packed binding array.
        pass.slots.resize(bindableCount(*shader));
        m_creation->bindingCount += (u32)pass.slots.size();
    }
    m_creation->openPasses.push_back(std::move(pass));
    return true;
}

// A null shader still adds a pass, the pink one, but returns false. The pass numbers therefore
// advance either way, and later bindings keep pointing at the passes the caller expects.
bool CMaterialRendererManager::addRenderPass(const boost::intrusive_ptr<IShader>& shader,
                                             const detail::renderpass::SRenderState& state,
                                             const detail::material::SRenderState*) {
    if (!isCreatingTechnique("Adding a renderpass outside of technique definition"))
        return false;
    if (!shader) {
        createPinkWireFrameRenderPass();
        return false;
    }
    return addPassInternal(shader, state);
}

// Resolves the id to a shader and forwards. A missing driver, manager or shader ends in the pink
// pass of the overload above rather than in no pass.
bool CMaterialRendererManager::addRenderPass(u16 shaderId, const detail::renderpass::SRenderState& state,
                                             const detail::material::SRenderState* materialState) {
    if (!isCreatingTechnique("Adding a renderpass outside of technique definition"))
        return false;
    IShaderManager* shaders = m_driver ? m_driver->getShaderManager() : 0;
    boost::intrusive_ptr<IShader> shader;
    if (shaders)
        shader = shaders->get(shaderId);
    if (!shader)
        os::Printer::log("could not find shader", ELL_ERROR);
    return addRenderPass(shader, state, materialState);
}

// Turns the name into an id and leaves the rest to the id overload. Without a shader manager it
// passes InvalidId, which takes the path of a shader not found.
bool CMaterialRendererManager::addRenderPass(const char* shaderName, const detail::renderpass::SRenderState& state,
                                             const detail::material::SRenderState* materialState) {
    if (!isCreatingTechnique("Adding a renderpass outside of technique definition"))
        return false;
    IShaderManager* shaders = m_driver ? m_driver->getShaderManager() : 0;
    return addRenderPass(shaders ? shaders->getId(shaderName) : InvalidId, state, materialState);
}

// Declares a material parameter, or finds it by name. Unknown type, value type and array size are
// allowed and are settled later by deduce. The record is owned by the creation state, so the
// pointer must not be used after the renderer is ended.
CMaterialRendererManager::SParameterRecord*
CMaterialRendererManager::addParameterInternal(const core::SSharedString& name, E_SHADER_PARAMETER_TYPE type,
                                               E_SHADER_PARAMETER_VALUE_TYPE valueType, u32 arraySize,
                                               bool logDuplicates) {
    if (!m_creation || !name.c_str())
        return 0;
    // Value types 12 to 15 are accepted only together with ESPT_TEXTURE. The reverse, a texture
    // with another value type, is not tested here.
    if (valueType >= 12 && valueType <= 15 && type != ESPT_TEXTURE) {
        os::Printer::log("texture parameter type and value type mismatch", ELL_ERROR);
        return 0;
    }
    // A material declares a light as a whole with ESPT_LIGHT; parts such as its position exist
    // only as shader entries and are matched to it in bindInternal.
    if (isLightSubtype(type)) {
        os::Printer::log("Light parameter subtypes not allowed in materials, only in shaders.", ELL_ERROR);
        return 0;
    }
    if (isDriverComputed(type)) {
        os::Printer::log("Can not add automatic parameters to materials.", ELL_ERROR);
        return 0;
    }
    if (type == ESPT_TEXTURE_BIAS) {
        os::Printer::log("Can not add automatically bound parameters to materials.", ELL_ERROR);
        return 0;
    }
    // Indexing the map inserts an empty slot for a new name. All refusals come before this point,
    // so no name is left in the map without a record.
    std::unique_ptr<SParameterRecord>& slot = m_creation->parameters[name.c_str()];
    if (slot) {
        // An existing record is returned unchanged, whatever type or size was asked for, or
        // refused with null if the caller wants duplicates reported.
        if (logDuplicates) {
            os::Printer::log("Duplicate parameter name : ", name.c_str(), ELL_ERROR);
            return 0;
        }
        return slot.get();
    }
    slot.reset(new SParameterRecord());
    SParameterRecord* record = slot.get();
    record->name = name;
    record->type = (u16)type;
    record->valueType = (u8)valueType;
    record->arraySize = arraySize;
    record->subId = NoSubId;
    record->index = NoIndex;
    // These flags outlast the first deduction. They tell deduce that a value now present was taken
    // from a shader and not declared, so that later entries are still compared with it.
    record->typeUnknown = type == ESPT_UNKNOWN;
    record->valueTypeUnknown = valueType == ESPVT_UNKNOWN;
    record->arraySizeUnknown = arraySize == UnknownArraySize;
    // The map orders by its key, so declaration order is kept separately, both in the vector and
    // in the chain of next pointers. The data layout follows this order.
    if (!m_creation->order.empty())
        m_creation->order.back()->next = record;
    m_creation->order.push_back(record);
    return record;
}

// The handle wraps the record's address. It is empty on refusal and becomes invalid when the
// renderer is ended.
CMaterialRendererManager::STemporaryID CMaterialRendererManager::addParameter(
    const char* name, E_SHADER_PARAMETER_TYPE type, E_SHADER_PARAMETER_VALUE_TYPE valueType, u32 arraySize,
    bool logDuplicates) {
    return STemporaryID(addParameterInternal(core::SSharedString(name), type, valueType, arraySize, logDuplicates));
}

CMaterialRendererManager::SParameterRecord*
CMaterialRendererManager::getParameterIDInternal(const core::SSharedString& name) const {
    if (!m_creation || !name.c_str())
        return 0;
    // Uses find because indexing would insert an empty slot for an unknown name.
    const auto found = m_creation->parameters.find(name.c_str());
    return found == m_creation->parameters.end() ? 0 : found->second.get();
}

CMaterialRendererManager::STemporaryID CMaterialRendererManager::getParameterID(const char* name) const {
    return STemporaryID(name ? getParameterIDInternal(core::SSharedString(name)) : 0);
}

// Searches finished techniques only. Those without a name string are passed over, as strcmp must
// not receive null.
CMaterialRendererManager::STemporaryID CMaterialRendererManager::getTechniqueID(const char* name) const {
    if (!m_creation || !name)
        return STemporaryID();
    for (STechnique& t : m_creation->techniques)
        if (t.name.c_str() && std::strcmp(t.name.c_str(), name) == 0)
            return STemporaryID(&t);
    return STemporaryID();
}

// The handle is cast without a check of its kind, so it must come from a parameter call. Once
// construction is over the result is null rather than a pointer to a freed record.
const CMaterialRendererManager::SParameterRecord*
CMaterialRendererManager::getParameterDef(STemporaryID parameter) const {
    return m_creation ? static_cast<const SParameterRecord*>(parameter.handle) : 0;
}

// Null may mean a missing pass or an existing pass that has no shader; the two are not told apart.
const IShader* CMaterialRendererManager::getPassShader(STemporaryID technique, u8 pass) const {
    const SPass* found = m_creation ? findPass(technique, pass) : 0;
    return found ? found->pass.shader.get() : 0;
}

// Performs the range check on the pass number but logs nothing, which suits plain queries. The
// handle must be one made for a technique.
CMaterialRendererManager::SPass* CMaterialRendererManager::findPass(STemporaryID technique, u8 pass) const {
    STechnique* t = static_cast<STechnique*>(technique.handle);
    if (!t || pass >= t->passes.size())
        return 0;
    return &t->passes[pass];
}

// Ties one shader entry to a material parameter or, when record is null, to a global one. The
// checks run from index to type, value type and array size, and the slot is changed only after
// they have passed. The pass must have a shader.
bool CMaterialRendererManager::bindInternal(SParameterRecord* record, u16 globalId, u16 type, SPass& pass, u16 index,
                                            E_SHADER_STAGE stage) {
    IShader& shader = *pass.pass.shader;
    // Automatic entries occupy the front of each stage and have no slot, so with 2 of them in a
    // stage of 5 only the indices 2 to 4 can be bound.
    if (index >= shader.getParameterCount(stage) || index < shader.getAutomaticParameterCount(stage)) {
        os::Printer::log("invalid shader parameter id", ELL_ERROR);
        return false;
    }
    const SShaderParameterDef& entry = shader.getParameterDefinitions(stage)[index];
    // For a global there is no record to compare with, so the requested type stands in for it and
    // the subtype test below holds.
    const u16 recordType = record ? record->type : type;
    if (entry.type == ESPT_TEXTURE) {
        if (recordType != ESPT_TEXTURE && recordType != ESPT_UNKNOWN) {
            os::Printer::log("texture parameter type mismatch", ELL_ERROR);
            return false;
        }
    }
    // The requested type must equal the declared one, with one exception: a record declared as
    // ESPT_LIGHT may feed a single part, such as ESPT_LIGHT_POSITION.
    if (type != recordType && !(recordType == ESPT_LIGHT && isLightSubtype(type))) {
        os::Printer::log("invalid subtype", ELL_ERROR);
        return false;
    }
    // A record of unknown type would later take over the type of the entry, so in that case the
    // entry's own type has to be bindable as well.
    if (isUnbindable(type) || (recordType == ESPT_UNKNOWN && isUnbindable(entry.type))) {
        os::Printer::log("parameter type is not bindable", ELL_ERROR);
        return false;
    }
    // A differing type is tolerated only if the entry still has the type that is guessed from its
    // name. An entry whose type says something other than its name is left alone and the binding
    // fails.
    if (type != ESPT_UNKNOWN && type != entry.type) {
        if (guessShaderParameterType(entry.name.c_str()) != (E_SHADER_PARAMETER_TYPE)entry.type) {
            os::Printer::log("subtype mismatch with shader parameter type", ELL_ERROR);
            return false;
        }
        // Retype the registered shader's own entry, once it is known to be
        // the very shader of the pass and the entry the one checked.
        IShaderManager* shaders = m_driver ? m_driver->getShaderManager() : 0;
        IShader* registered = shaders ? shaders->get(shader.getId()).get() : 0;
        if (registered == &shader)
            const_cast<SShaderParameterDef&>(entry).type = type;
    }
    // Globals have no record and so skip the value type and array size checks.
    const u8 valueType = record ? record->valueType : (u8)ESPVT_UNKNOWN;
    // A light record fits any light entry, whatever value type that part has. Otherwise the
    // entry's row in the conversion table must have the bit of the declared type set: type 3 tests
    // 1 << 3. The limit of 32 keeps the shift within the word.
    if (record && valueType != ESPVT_UNKNOWN && !(valueType == ESPVT_LIGHT && isLightType(entry.type))) {
        if (entry.valueType >= ESPVT_COUNT || valueType >= 32 ||
            !(Inspection::Convertions[entry.valueType] & (1u << valueType))) {
            os::Printer::log("parameter value type mismatch", ELL_ERROR);
            return false;
        }
    }
    // Declared sizes must match exactly; an unknown size is taken from the entry later, in deduce.
    if (record && record->arraySize != UnknownArraySize && record->arraySize != entry.arraySize) {
        os::Printer::log("parameter array size mismatch", ELL_ERROR);
        return false;
    }
    SSlot& slot = pass.slots[slotOf(shader, index, stage)];
    // Rebinding releases the previous record before the slot is overwritten. A record whose count
    // returns to 0 loses its sub-id and, unless bound again, gets no place in the final layout.
    if (!slot.global && slot.record && --slot.record->useCount == 0)
        slot.record->subId = NoSubId;
    slot.global = record == 0;
    slot.record = record;
    slot.globalId = record ? 0 : globalId;
    if (record) {
        // The count decides whether endMaterialRenderer keeps the parameter. The sub-id is that of
        // the entry bound last.
        ++record->useCount;
        record->subId = entry.subId;
    }
    return true;
}

// Like findPass but with logging, and it also insists on a shader, which bindInternal dereferences
// without a test.
CMaterialRendererManager::SPass* CMaterialRendererManager::findBindablePass(STemporaryID technique, u8 pass) const {
    SPass* found = findPass(technique, pass);
    if (!found) {
        os::Printer::log("invalid pass", ELL_ERROR);
        return 0;
    }
    if (!found->pass.shader) {
        os::Printer::log("no shader in render pass", ELL_ERROR);
        return 0;
    }
    return found;
}

// Binds a declared parameter in a finished technique, since technique handles exist only after
// endTechnique. The type must be the declared one or, for a light, one of its parts. Empty handles
// fail silently.
bool CMaterialRendererManager::bindParameter(STemporaryID parameter, E_SHADER_PARAMETER_TYPE type,
                                             STemporaryID technique, u8 pass, u16 index, E_SHADER_STAGE stage) {
    if (!m_creation || !parameter || !technique)
        return false;
    SPass* found = findBindablePass(technique, pass);
    if (!found)
        return false;
    // The global id is a filler, as bindInternal stores 0 when a record is given.
    return bindInternal(static_cast<SParameterRecord*>(parameter.handle), 0xFFFF, (u16)type, *found, index, stage);
}

// The global must exist in the driver's manager at this moment. Only its id is stored, and the
// packed word later carries that id with GlobalParameterBit.
bool CMaterialRendererManager::bindGlobalParameter(u16 globalId, E_SHADER_PARAMETER_TYPE type, STemporaryID technique,
                                                   u8 pass, u16 index, E_SHADER_STAGE stage) {
    if (!m_creation)
        return false;
    if (!m_driver || !m_driver->getGlobalMaterialParameterManager()->getParameterDef(globalId)) {
        os::Printer::log("invalid global parameter", ELL_ERROR);
        return false;
    }
    if (!technique) {
        os::Printer::log("invalid technique", ELL_ERROR);
        return false;
    }
    SPass* found = findBindablePass(technique, pass);
    if (!found)
        return false;
    return bindInternal(0, globalId, (u16)type, *found, index, stage);
}

// Takes the type from the global itself. A light is the special case: its entries carry part
// types, so the type is read from the shader entry instead.
bool CMaterialRendererManager::bindGlobalParameter(u16 globalId, STemporaryID technique, u8 pass, u16 index,
                                                   E_SHADER_STAGE stage) {
    if (!m_creation)
        return false;
    const SShaderParameterDef* global =
        m_driver ? m_driver->getGlobalMaterialParameterManager()->getParameterDef(globalId) : 0;
    if (!global) {
        os::Printer::log("invalid global parameter", ELL_ERROR);
        return false;
    }
    if (global->type != ESPT_LIGHT)
        return bindGlobalParameter(globalId, (E_SHADER_PARAMETER_TYPE)global->type, technique, pass, index, stage);
    if (!technique) {
        os::Printer::log("invalid technique", ELL_ERROR);
        return false;
    }
    SPass* found = findPass(technique, pass);
    // The index is checked here already, because the definition is read just below, before
    // bindInternal makes its own check.
    if (!found || !found->pass.shader || index >= found->pass.shader->getParameterCount(stage)) {
        os::Printer::log("invalib global bind parameters", ELL_ERROR);
        return false;
    }
    const u16 type = found->pass.shader->getParameterDefinitions(stage)[index].type;
    return bindGlobalParameter(globalId, (E_SHADER_PARAMETER_TYPE)type, technique, pass, index, stage);
}

// Binds without logging when the global is missing, so an absent fog or ambient global simply
// leaves the entry unbound.
bool CMaterialRendererManager::bindGlobalByType(u16 globalId, SPass& pass, u16 index, E_SHADER_STAGE stage) {
    const SShaderParameterDef* global =
        m_driver ? m_driver->getGlobalMaterialParameterManager()->getParameterDef(globalId) : 0;
    return global && bindInternal(0, globalId, global->type, pass, index, stage);
}

// Chooses a source for one shader entry. Lights go to material parameters until the allowance is
// used up and then to dynamic light globals; fog and ambient light use driver globals; clip planes
// stay unbound; the remaining kinds get a material parameter of the same name. The returned
// counter must be passed to the next call, as it carries the number of lights added so far.
u16 CMaterialRendererManager::autoAddAndBindParameter(SPass& pass, u16 index, E_SHADER_STAGE stage, u16 counter,
                                                      u16 materialLightCount) {
    IShader& shader = *pass.pass.shader;
    const SShaderParameterDef& entry = shader.getParameterDefinitions(stage)[index];
    const u16 type = entry.type;
    if (isLightType(type)) {
        if (counter < materialLightCount) {
            // Light entries that map to the same light name share one record. If no light name can
            // be derived, the entry's own name is used.
            core::SSharedString name = getLightParameterName(entry.name.c_str());
            if (!name.c_str())
                name = entry.name;
            SParameterRecord* record = getParameterIDInternal(name);
            if (!record) {
                record = addParameterInternal(name, ESPT_LIGHT, ESPVT_LIGHT, UnknownArraySize, false);
                // Only a name not seen before uses up the allowance; an entry that joins an
                // existing record leaves the counter alone.
                ++counter;
            }
            if (record)
                bindInternal(record, 0xFFFF, type, pass, index, stage);
            return counter;
        }
        // Turns the shader's light number into a dynamic one by taking off the first light index
        // and the material lights. With first index 0 and 2 material lights, sub-id 3 gives 3 - 2
        // = 1 and thus DynamicLight1.
        u32 n = (u8)(entry.subId - shader.getFirstLightIndex());
        if (n < materialLightCount) {
            os::Printer::log("binding dynamic light with ID value less than IDs of lights in material instance",
                             entry.name.c_str(), ELL_WARNING);
            n = 0;
        } else {
            n -= materialLightCount;
        }
        const u32 maxLights = m_driver ? m_driver->getMaxLightCount() : 0;
        if (n > maxLights) {
            os::Printer::log("light ID exceeds max dynamic light count", entry.name.c_str(), ELL_WARNING);
            n = maxLights ? maxLights - 1 : 0;
        }
        char name[64];
        std::snprintf(name, sizeof(name), "%s%u", DynamicLightPrefix, n);
        // If no global of that name is registered, the entry stays unbound.
        const u16 global = m_driver ? m_driver->getGlobalMaterialParameterManager()->getId(name) : InvalidId;
        if (global != InvalidId)
            bindInternal(0, global, type, pass, index, stage);
        return counter;
    }
    if (type == ESPT_FOG_DENSITY || type == ESPT_FOG_START_END || type == ESPT_FOG_COLOR) {
        // The three fog globals are expected at consecutive ids: colour at the base, density one
        // above, start and end two above. With base 20 these are 20, 21 and 22. An entry without a
        // sub-id uses fog 0.
        const u16 base = m_driver ? m_driver->getFogColorId(entry.subId == NoSubId ? 0 : entry.subId) : InvalidId;
        if (base != InvalidId)
            bindGlobalByType((u16)(base + (type == ESPT_FOG_DENSITY ? 1 : type == ESPT_FOG_START_END ? 2 : 0)), pass,
                             index, stage);
        return counter;
    }
    if (type == ESPT_SCENE_AMBIENT_LIGHT) {
        if (m_driver)
            bindGlobalByType(m_driver->getSceneAmbientLightId(), pass, index, stage);
        return counter;
    }
    // Left unbound on purpose; isBoundByDriver covers this kind, so deduce gives no warning
    // either.
    if (type == ESPT_CLIP_PLANE)
        return counter;
    // An existing parameter of the same name is reused, so entries with equal names in several
    // stages or passes share one value. A new one is fully unknown and is filled by deduce.
    SParameterRecord* record = addParameterInternal(entry.name, ESPT_UNKNOWN, ESPVT_UNKNOWN, UnknownArraySize, false);
    if (record)
        bindInternal(record, 0xFFFF, record->type, pass, index, stage);
    return counter;
}

// Closes the open technique, moves its passes into the list and binds them. Automatic binding runs
// first and queued bindings second, so a queued one replaces an automatic one on the same entry.
CMaterialRendererManager::STemporaryID CMaterialRendererManager::endTechnique(bool autoBind, u16 materialLightCount) {
    if (!isCreatingTechnique("Ending a technique when none is begun"))
        return STemporaryID();
    SCreationState& c = *m_creation;
    c.techniqueOpen = false;
    // A technique without passes is dropped and an empty handle returned. Its name and queued
    // bindings are cleared so that they cannot leak into the next technique.
    if (c.openPasses.empty()) {
        c.techniqueName = core::SSharedString();
        c.deferred.clear();
        return STemporaryID();
    }
    c.techniques.push_back(STechnique());
    STechnique& technique = c.techniques.back();
    technique.name = c.techniqueName;
    // Hands the passes over without copying them; the clear below leaves the list ready for the
    // next technique.
    technique.passes.swap(c.openPasses);
    c.openPasses.clear();
    c.techniqueName = core::SSharedString();
    if (autoBind) {
        // Runs on across passes and stages, so materialLightCount limits the whole technique and
        // not each pass.
        u16 counter = 0;
        for (SPass& pass : technique.passes) {
            if (!pass.pass.shader)
                continue;
            for (u32 s = 0; s < ESS_COUNT; ++s) {
                const E_SHADER_STAGE stage = (E_SHADER_STAGE)s;
                for (u16 i = pass.pass.shader->getAutomaticParameterCount(stage);
                     i < pass.pass.shader->getParameterCount(stage); ++i)
                    if (!isUnbindable(pass.pass.shader->getParameterDefinitions(stage)[i].type))
                        counter = autoAddAndBindParameter(pass, i, stage, counter, materialLightCount);
            }
        }
    }
    STemporaryID handle(&technique);
    // The type passed is the record's own, which satisfies the subtype test in bindInternal.
    // Queued bindings concern the vertex stage only.
    for (const SDeferredBinding& d : c.deferred)
        if (d.record)
            bindParameter(STemporaryID(d.record), (E_SHADER_PARAMETER_TYPE)d.record->type, handle, d.pass, d.index,
                          ESS_VERTEX);
    c.deferred.clear();
    return handle;
}

// ---------------------------------------------------------------------------
// Finalisation.

void CMaterialRendererManager::deduce() {
    // Fills in what parameters left unknown, from the entries they are bound to. The first entry
    // in order of technique, pass, stage and index decides; later ones that differ are only
    // logged. Must run before the layout, which needs value types and sizes.
    SCreationState& c = *m_creation;
    for (STechnique& technique : c.techniques)
        for (SPass& pass : technique.passes) {
            if (!pass.pass.shader)
                continue;
            IShader& shader = *pass.pass.shader;
            for (u32 s = 0; s < ESS_COUNT; ++s) {
                const E_SHADER_STAGE stage = (E_SHADER_STAGE)s;
                for (u16 i = shader.getAutomaticParameterCount(stage); i < shader.getParameterCount(stage); ++i) {
                    const SShaderParameterDef& entry = shader.getParameterDefinitions(stage)[i];
                    SSlot& slot = pass.slots[slotOf(shader, i, stage)];
                    // A texture bias receives its word during packing, and a global already has
                    // its definition elsewhere, so neither has a record to complete.
                    if (entry.type == ESPT_TEXTURE_BIAS || slot.global)
                        continue;
                    // Last chance for entries nobody bound. With a light allowance of 0, lights go
                    // straight to the dynamic globals. The warning is kept for kinds the driver
                    // does not supply.
                    if (!slot.record) {
                        if (!isBoundByDriver(entry.type))
                            os::Printer::logf(ELL_WARNING, "unbound parameter %s for shader %s", entry.name.c_str(),
                                              shader.getName().c_str());
                        autoAddAndBindParameter(pass, i, stage, 0, 0);
                        // The attempt may have ended in a global or in no binding at all; then
                        // there is no record to deduce for.
                        if (slot.global || !slot.record)
                            continue;
                    }
                    SParameterRecord& r = *slot.record;
                    // The type is settled before the value type, because the next block reads
                    // r.type to recognise a light.
                    if (r.typeUnknown) {
                        if (r.type == ESPT_UNKNOWN)
                            r.type = entry.type;
                        else if (r.type != entry.type)
                            os::Printer::log("parameter type deduction ambiguous", r.name.c_str(), ELL_WARNING);
                    }
                    if (r.valueTypeUnknown) {
                        if (r.type == ESPT_LIGHT)
                            r.valueType = ESPVT_LIGHT;
                        else if (r.valueType == ESPVT_UNKNOWN)
                            r.valueType = entry.valueType;
                        else if (r.valueType != entry.valueType)
                            os::Printer::log("parameter value type deduction ambiguous", r.name.c_str(), ELL_WARNING);
                    }
                    if (r.arraySizeUnknown) {
                        if (r.arraySize == UnknownArraySize)
                            r.arraySize = entry.arraySize;
                        else if (r.arraySize != entry.arraySize)
                            os::Printer::logf(ELL_WARNING,
                                              "finalizing renderer %s: parameter %s array size deduction ambiguous",
                                              c.name.c_str(), r.name.c_str());
                    }
                }
            }
        }
}

// Turns the collected state into a registered renderer and returns its id, or InvalidId on
// failure. The creation state is gone afterwards, so handles obtained during construction must no
// longer be used.
u16 CMaterialRendererManager::endMaterialRenderer() {
    // Completes a begin that found its name already taken. If that renderer has been removed in
    // the meantime, the code goes on as if nothing were pending.
    if (m_pendingExistingId != InvalidId) {
        const u16 id = m_pendingExistingId;
        m_pendingExistingId = InvalidId;
        if (get(id))
            return id;
    }
    if (!m_creation)
        return InvalidId;
    SCreationState& c = *m_creation;
    // A renderer without techniques gets the pink one. This is skipped while a technique is still
    // open, as beginTechnique would refuse a second; the passes of such an unfinished technique
    // are not part of the list.
    if (c.techniques.empty() && !c.techniqueOpen)
        createPinkWireFrameTechnique("**invalid**");
    deduce();

    // Layout: used records in declaration order, each value at the next
    // offset its element's alignment allows (pointer slots are 8 bytes here).
    std::vector<const SShaderParameterDef*> used;
    // Parameters never bound are left out and the rest renumbered: if the second of three is
    // unused, the third gets finalIndex 1.
    u32 dataSize = 0;
    for (SParameterRecord* r : c.order) {
        if (r->useCount == 0) {
            os::Printer::logf(ELL_WARNING, "finalizing renderer %s: unused parameter: %s", c.name.c_str(),
                              r->name.c_str());
            continue;
        }
        const u32 valueSize = r->valueType < ESPVT_COUNT ? Inspection::ValueTypeSize[r->valueType] : 0;
        const u32 alignment = r->valueType < ESPVT_COUNT ? Inspection::ValueTypeAlignment[r->valueType] : 1;
        // Rounds the offset up to a multiple of the alignment: after 12 bytes, a value aligned to
        // 8 starts at (12 + 7) / 8 * 8 = 16.
        dataSize = (dataSize + alignment - 1) / alignment * alignment;
        const u32 count = r->arraySize == UnknownArraySize ? 0 : r->arraySize;
        r->finalIndex = (u16)used.size();
        // From here on index holds the byte offset of the value, while finalIndex is the number
        // that binding words refer to.
        r->index = dataSize;
        dataSize += count * valueSize;
        used.push_back(r);
    }

    // Packing: one word per bindable entry; a texture bias takes the word of
    // the texture of the same unit in its pass, or stays unbound.
    static SShaderParameterBinding carriesBindings;
    std::vector<u16> packed;
    packed.reserve(c.bindingCount);
    // Sized for all techniques up front, so the inner vectors stay where they are while the
    // descriptions below point into them.
    std::vector<std::vector<SRenderPass> > passes(c.techniques.size());
    std::vector<detail::material_renderer_manager::STechniqueDesc> descs;
    size_t t = 0;
    for (STechnique& technique : c.techniques) {
        for (SPass& pass : technique.passes) {
            SRenderPass desc;
            desc.state = pass.pass.state;
            desc.shader = pass.pass.shader;
            if (pass.pass.shader && !pass.slots.empty()) {
                // Marks the pass as having bindings; the binding words themselves travel
                // separately in packed.
                desc.bindings = &carriesBindings;
                IShader& shader = *pass.pass.shader;
                std::map<u8, u16> textures;
                std::vector<std::pair<u8, size_t> > biases;
                for (u32 s = 0; s < ESS_COUNT; ++s) {
                    const E_SHADER_STAGE stage = (E_SHADER_STAGE)s;
                    for (u16 i = shader.getAutomaticParameterCount(stage); i < shader.getParameterCount(stage); ++i) {
                        const SShaderParameterDef& entry = shader.getParameterDefinitions(stage)[i];
                        const SSlot& slot = pass.slots[slotOf(shader, i, stage)];
                        // A global is stored as its id with GlobalParameterBit set, a material
                        // parameter as its finalIndex, and an entry with neither keeps
                        // UnboundWord.
                        u16 word = UnboundWord;
                        if (slot.global)
                            word = (u16)(GlobalParameterBit | slot.globalId);
                        else if (slot.record)
                            word = slot.record->finalIndex;
                        if (entry.type == ESPT_TEXTURE)
                            textures[entry.subId] = word;
                        else if (entry.type == ESPT_TEXTURE_BIAS)
                            biases.push_back(std::make_pair(entry.subId, packed.size()));
                        packed.push_back(word);
                    }
                }
                // Done after both stages, because a bias may come before its texture or sit in the
                // other stage.
                for (const std::pair<u8, size_t>& bias : biases) {
                    const auto found = textures.find(bias.first);
                    packed[bias.second] = found == textures.end() ? UnboundWord : found->second;
                }
            }
            passes[t].push_back(desc);
        }
        // The data pointer is taken only once all passes of the technique are in, since a further
        // push could move them.
        descs.push_back({technique.name, (u8)passes[t].size(), passes[t].data()});
        ++t;
    }

    const detail::material_renderer_manager::STechniqueList list = {descs.data(), (u8)descs.size()};
    // The id is fetched beforehand because the renderer is created with it; the insertion below
    // must then yield the same one.
    const u16 id = getNextId();
    boost::intrusive_ptr<CMaterialRenderer> renderer =
        CMaterialRenderer::allocate(m_driver, id, c.name.c_str(), list, (u16)used.size(), used.data(), dataSize,
                                    (u16)packed.size(), packed.data());
    // Copied out because c refers to the state deleted on the next line, and the name is needed
    // for messages and for a replacement. The record pointers in used also end there, so the
    // allocation has to come first.
    const std::string name = c.name;
    clearCreationState();
    if (!renderer) {
        os::Printer::log("MaterialRenderer could not be allocated", name.c_str(), ELL_ERROR);
        return InvalidId;
    }
    if (insert(renderer->getName(), renderer) != id) {
        os::Printer::log("MaterialRenderer could not be registered", name.c_str(), ELL_ERROR);
        return InvalidId;
    }
    // Present only if a pink pass was bound. Its colour can be set only now, as the parameter
    // storage belongs to the finished renderer.
    const u16 pink = renderer->getParameterID(PinkParameterName);
    if (pink != 0xFFFF)
        renderer->setParameterCvt(pink, 0, SColor(204, 76, 127, 255));
    // Replaces a renderer that came out without techniques. The old one must be removed first, or
    // its name would still be taken and the pink renderer would not be built. The replacement has
    // its own id, which is the one returned.
    if (renderer->getTechniqueCount() == 0) {
        os::Printer::log("MaterialRenderer is not valid, using pink wireframe.", ELL_ERROR);
        clearUnusedInstance(id);
        renderer.reset();
        remove(id);
        const boost::intrusive_ptr<CMaterialRenderer> replacement = createPinkWireFrameMaterialRenderer(name.c_str());
        return replacement ? replacement->getID() : InvalidId;
    }
    return id;
}

// Frees the records, techniques and passes under construction, and with them the targets of all
// temporary handles. Harmless when nothing is under construction.
void CMaterialRendererManager::clearCreationState() {
    delete m_creation;
    m_creation = 0;
}

// ---------------------------------------------------------------------------
// Technique maps.

bool CMaterialRendererManager::loadMaterialTechniqueMaps(io::IReadFile* file, IMaterialEffectFactory* factory) {
    // Declared before the load state, so it is destroyed after it and stays in effect until the
    // loader has cleaned up.
    core::SScopedEnableProcessBufferHeapExcess excess(true);
    CMaterialTechniqueMapLoadState state(this);
    return state.load(file, factory);
}

// Opens the path through the driver's file system and forwards to the overload above. A missing
// driver, file system or path gives false, just like a file that cannot be opened.
bool CMaterialRendererManager::loadMaterialTechniqueMaps(const char* path, IMaterialEffectFactory* factory) {
    io::IFileSystem* fileSystem = m_driver ? m_driver->getCreationParameters().fileSystem : 0;
    io::IReadFile* file = fileSystem && path ? fileSystem->createAndOpenFile(path) : 0;
    if (!file)
        return false;
    const bool loaded = loadMaterialTechniqueMaps(file, factory);
    // Releases the reference obtained from opening the file, whether or not loading succeeded.
    file->drop();
    return loaded;
}

// Looks up a map name with kind 0 or a group name with kind 1. A name for which SData::get returns
// nothing is answered with -1 before a shared string is built for the search.
s32 CMaterialRendererManager::getNameID(const char* name, int kind) const {
    if (!name || (kind != 0 && kind != 1) || !core::SSharedString::SData::get(name, false))
        return -1;
    const std::map<core::SSharedString, u32>::const_iterator found =
        m_techniqueMapNames[kind].find(core::SSharedString(name));
    return found == m_techniqueMapNames[kind].end() ? -1 : (s32)found->second;
}

u32 CMaterialRendererManager::getTechniqueMapNameCount(int kind) const {
    return kind == 0 || kind == 1 ? m_techniqueMapDims[kind] : 0;
}

// The name stays the manager's property, and the null test on the array covers the time before a
// load and after freeTechniqueMapBlock.
const char* CMaterialRendererManager::getTechniqueMapName(int kind, u32 id) const {
    if ((kind != 0 && kind != 1) || id >= m_techniqueMapDims[kind] || !m_techniqueMapNameArrays[kind])
        return 0;
    return m_techniqueMapNameArrays[kind][id];
}

const u8* CMaterialRendererManager::getTechniqueMap(u32 map, u32 group) const {
    if (!m_techniqueMapBlock || map >= m_techniqueMapDims[0] || group >= m_techniqueMapDims[1])
        return 0;
    // The block begins with a table of pointers, one row per map and one column per group. With 4
    // groups, map 2 and group 1 select entry 2 * 4 + 1 = 9.
    return reinterpret_cast<const u8* const*>(m_techniqueMapBlock)[map * m_techniqueMapDims[1] + group];
}

// Narrows the table to one renderer: the result points at the byte of its first technique, and the
// bytes after it, one per technique, belong to the same renderer.
const u8* CMaterialRendererManager::getTechniqueMap(u32 map, u32 group, u16 rendererId) const {
    const u8* table = getTechniqueMap(map, group);
    u32 offset = 0;
    u32 count = 0;
    return table && getTechniqueMapRange(rendererId, offset, count) ? table + offset : 0;
}

// Gives the part of each technique table that belongs to a renderer. The outputs count only when
// true is returned, since count may be written before the range is refused.
bool CMaterialRendererManager::getTechniqueMapRange(u16 id, u32& offset, u32& count) const {
    if (!get(id))
        return false;
    const s32 start = getProperties(id).techniqueMapOffset;
    count = get(id)->getTechniqueCount();
    // Compares with the room that is left, so start plus count cannot overflow. Of 10 entries, a
    // start of 8 leaves 2, so 3 techniques are refused. A negative start means the renderer has no
    // place in the tables.
    if (start < 0 || (u32)start > m_totalTechniqueCount || count > m_totalTechniqueCount - (u32)start)
        return false;
    offset = (u32)start;
    return true;
}

void CMaterialRendererManager::freeTechniqueMapBlock() {
    // The driver's selection points into this block.
    if (m_techniqueMapBlock && m_driver && m_driver->getMaterialRendererManager() == this)
        m_driver->setActiveTechniqueMaps(0);
    // The sizes and name arrays are cleared together with the block, so the lookups above return
    // null or 0 until maps are loaded again. Calling this without a block is harmless.
    delete[] m_techniqueMapBlock;
    m_techniqueMapBlock = 0;
    m_techniqueMapDims[0] = m_techniqueMapDims[1] = 0;
    m_techniqueMapNameArrays[0] = m_techniqueMapNameArrays[1] = 0;
}

} // namespace video
} // namespace quarn
