#pragma once

#include "quarn/core/SIDedCollection.h"
#include "quarn/core/SSharedString.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/shader/EMaterialType.h"
#include "quarn/video/shader/EShaderParameterType.h"
#include "quarn/video/shader/EShaderStage.h"
#include "quarn/video/driver/material/SRenderPass.h"
#include "quarn/video/driver/material/SRenderState.h"

#include <boost/intrusive_ptr.hpp>

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quarn {
namespace io {
class IReadFile;
} // namespace io
namespace video {

class IVideoDriver;
class IMaterialEffectFactory;
class CMaterialRendererManager;

namespace detail {
namespace material_renderer_manager {

// Kept with each registered renderer's name.
struct SRendererProperties {
    boost::intrusive_ptr<CMaterial> sharedInstance;
    s32 techniqueMapOffset = -1;
    u8 builtInType = 17;
    // A removed built-in renderer frees its type for the next request.
    void onRemove(void* collection, u16 id);
};

} // namespace material_renderer_manager
} // namespace detail

typedef core::detail::SIDedCollection<boost::intrusive_ptr<CMaterialRenderer>, u16, false,
                                      detail::material_renderer_manager::SRendererProperties,
                                      core::detail::sidedcollection::SValueTraits>
    TMaterialRendererCollection;

// The registry of a driver's material renderers. Renderers are built through
// begin/end: beginMaterialRenderer, then per technique beginTechnique,
// addRenderPass, parameters and bindings, endTechnique; endMaterialRenderer
// deduces what was left open, packs the bindings and registers the result.
class CMaterialRendererManager : public TMaterialRendererCollection {
public:
    static constexpr u16 InvalidId = 0xFFFF;
    static constexpr u8 NotBuiltIn = 17;
    // The packed word of a shader parameter nothing feeds: a renderer
    // parameter index no renderer has, so the driver finds no definition.
    static constexpr u16 UnboundWord = 0x7FFF;

    // A parameter under construction: the definition and what deduction
    // and layout need.
    struct SParameterRecord : SShaderParameterDef {
        SParameterRecord* next = 0;
        u16 finalIndex = 0xFFFF;
        u32 useCount = 0;
        bool typeUnknown = false;
        bool valueTypeUnknown = false;
        bool arraySizeUnknown = false;
    };

    // An opaque handle on a technique or a parameter under construction,
    // valid until endMaterialRenderer.
    struct STemporaryID {
        void* handle = 0;
        STemporaryID() {}
        explicit STemporaryID(void* h) : handle(h) {}
        explicit operator bool() const { return handle != 0; }
    };

    // Builds the built-in renderers on request; false when the effect of that
    // name cannot be built. The effects archive reader installs one.
    typedef u16 (*TEffectBuilder)(void* context, IVideoDriver* driver, const char* effectName);

    explicit CMaterialRendererManager(IVideoDriver* driver);
    ~CMaterialRendererManager();

    IVideoDriver* getDriver() const { return m_driver; }

    // Built-in renderers.
    void setEffectBuilder(TEffectBuilder builder, void* context);
    u16 createMaterialRenderer(E_MATERIAL_TYPE type);
    boost::intrusive_ptr<CMaterial> createMaterialInstance(E_MATERIAL_TYPE type);
    u16 getBuiltInId(E_MATERIAL_TYPE type) const { return type < EMT_COUNT ? m_builtInIds[type] : InvalidId; }
    void clearBuiltInId(u16 id);

    // Shared instances.
    boost::intrusive_ptr<CMaterial> getMaterialInstance(u16 id, bool reset = false);
    void clearUnusedInstance(u16 id);
    void clearUnusedInstances();

    // Drops every batch baker: the engine-wide map's, the shaders' of every
    // pass of every renderer, and the driver's pending-batch state.
    void removeAllBatchBaker();

    // The pink wireframe fallback.
    boost::intrusive_ptr<IShader> createPinkWireFrameShader();
    boost::intrusive_ptr<CMaterialRenderer> createPinkWireFrameMaterialRenderer(const char* name);
    STemporaryID createPinkWireFrameTechnique(const char* name);

    // The creation protocol.
    bool beginMaterialRenderer(const char* name, bool keepName);
    bool beginTechnique(const char* name, bool keepName);
    bool addRenderPass(const boost::intrusive_ptr<IShader>& shader, const detail::renderpass::SRenderState& state,
                       const detail::material::SRenderState* materialState = 0);
    bool addRenderPass(u16 shaderId, const detail::renderpass::SRenderState& state,
                       const detail::material::SRenderState* materialState = 0);
    bool addRenderPass(const char* shaderName, const detail::renderpass::SRenderState& state,
                       const detail::material::SRenderState* materialState = 0);
    SParameterRecord* addParameterInternal(const core::SSharedString& name, E_SHADER_PARAMETER_TYPE type,
                                           E_SHADER_PARAMETER_VALUE_TYPE valueType, u32 arraySize,
                                           bool logDuplicates);
    STemporaryID addParameter(const char* name, E_SHADER_PARAMETER_TYPE type, E_SHADER_PARAMETER_VALUE_TYPE valueType,
                              u32 arraySize, bool logDuplicates = true);
    SParameterRecord* getParameterIDInternal(const core::SSharedString& name) const;
    STemporaryID getParameterID(const char* name) const;
    STemporaryID getTechniqueID(const char* name) const;
    const SParameterRecord* getParameterDef(STemporaryID parameter) const;
    // The shader of a pass of a finished technique under construction; null
    // for no such pass or a pass without shader.
    const IShader* getPassShader(STemporaryID technique, u8 pass) const;
    bool isCreatingMaterialRenderer() const { return m_creation != 0; }
    bool isCreatingTechnique(const char* message) const;
    bool bindParameter(STemporaryID parameter, E_SHADER_PARAMETER_TYPE type, STemporaryID technique, u8 pass,
                       u16 index, E_SHADER_STAGE stage);
    bool bindGlobalParameter(u16 globalId, STemporaryID technique, u8 pass, u16 index, E_SHADER_STAGE stage);
    bool bindGlobalParameter(u16 globalId, E_SHADER_PARAMETER_TYPE type, STemporaryID technique, u8 pass, u16 index,
                             E_SHADER_STAGE stage);
    STemporaryID endTechnique(bool autoBind, u16 materialLightCount);
    u16 endMaterialRenderer();

    // Technique maps. Loading replaces the maps held before; false only when
    // the document cannot be read at all (see IMaterialTechniqueMapsReader).
    // The factory builds renderers a "url" names (null: the default one).
    // Ranges exist for the renderers registered when the maps were loaded.
    class CMaterialTechniqueMapLoadState;
    static constexpr u32 MaxTechniqueMapNames = 256;
    bool loadMaterialTechniqueMaps(io::IReadFile* file, IMaterialEffectFactory* factory = 0);
    // False when the driver's file system has no such file.
    bool loadMaterialTechniqueMaps(const char* path, IMaterialEffectFactory* factory = 0);
    // The id of a map (kind 0) or group (kind 1) name, or -1.
    s32 getNameID(const char* name, int kind) const;
    u32 getTechniqueMapNameCount(int kind) const;
    // The name of a map or group id, or null.
    const char* getTechniqueMapName(int kind, u32 id) const;
    // The remapping table of a declared (map, group) pair, or null; and the
    // part of it that belongs to a renderer, null when it has no range.
    const u8* getTechniqueMap(u32 map, u32 group) const;
    const u8* getTechniqueMap(u32 map, u32 group, u16 rendererId) const;
    // The length of every remapping table.
    u32 getTotalTechniqueCount() const { return m_totalTechniqueCount; }
    // The renderer's range in the remapping tables, false when it has none.
    bool getTechniqueMapRange(u16 id, u32& offset, u32& count) const;
    // The effect factory of the effect-file layer, used when a load names
    // none; null until that layer installs one.
    void setDefaultEffectFactory(IMaterialEffectFactory* factory) { m_defaultEffectFactory = factory; }
    IMaterialEffectFactory* getDefaultEffectFactory() const { return m_defaultEffectFactory; }

private:
    struct SSlot {
        bool global = false;
        SParameterRecord* record = 0;
        u16 globalId = 0;
    };
    struct SPass {
        SRenderPass pass;
        std::vector<SSlot> slots;
    };
    struct STechnique {
        core::SSharedString name;
        std::vector<SPass> passes;
    };
    struct SDeferredBinding {
        SParameterRecord* record;
        u8 pass;
        u16 index;
    };
    struct SCreationState {
        std::string name;
        core::SSharedString techniqueName;
        bool techniqueOpen = false;
        std::list<STechnique> techniques;
        std::vector<SPass> openPasses;
        std::map<std::string, std::unique_ptr<SParameterRecord> > parameters;
        std::vector<SParameterRecord*> order;
        std::vector<SDeferredBinding> deferred;
        u32 bindingCount = 0;
        SParameterRecord* pinkParameter = 0;
    };

    bool addPassInternal(const boost::intrusive_ptr<IShader>& shader, const detail::renderpass::SRenderState& state);
    void createPinkWireFrameRenderPass();
    bool bindInternal(SParameterRecord* record, u16 globalId, u16 type, SPass& pass, u16 index, E_SHADER_STAGE stage);
    u16 autoAddAndBindParameter(SPass& pass, u16 index, E_SHADER_STAGE stage, u16 counter, u16 materialLightCount);
    bool bindGlobalByType(u16 globalId, SPass& pass, u16 index, E_SHADER_STAGE stage);
    SPass* findPass(STemporaryID technique, u8 pass) const;
    // The pass a parameter can be bound in, or null with the failure logged.
    SPass* findBindablePass(STemporaryID technique, u8 pass) const;
    bool nameTaken(const char* name, bool technique) const;
    bool makeUniqueName(const char* base, bool technique, std::string& out) const;
    void deduce();
    void clearCreationState();
    void freeTechniqueMapBlock();

    IVideoDriver* m_driver;
    u16 m_builtInIds[EMT_COUNT];
    SCreationState* m_creation;
    u16 m_pendingExistingId;
    TEffectBuilder m_effectBuilder;
    void* m_effectContext;

    // Map and group names with their ids, and the block the last load built:
    // the pair-table pointers (map x group count, null for a pair never
    // declared), the tables, then the map and group name pointers.
    std::map<core::SSharedString, u32> m_techniqueMapNames[2];
    u8* m_techniqueMapBlock;
    u32 m_techniqueMapDims[2];
    u32 m_totalTechniqueCount;
    const char* const* m_techniqueMapNameArrays[2];
    IMaterialEffectFactory* m_defaultEffectFactory;
};

} // namespace video
} // namespace quarn
