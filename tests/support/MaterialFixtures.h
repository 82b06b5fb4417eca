#pragma once

// Material fixtures shared by the rendering tests: parameter lists laid out
// as the renderer manager lays them out, renderers built from a short
// description, a shader of fixed layout, and the driver services that
// materials and renderers call. Header only: it is compiled into the tests
// that link the video library, so the support library itself stays free of
// the code under test.

#include "quarn/core/quarnInit.h"
#include "quarn/video/driver/material/CGlobalMaterialParameterManager.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/driver/material/IMaterialServices.h"
#include "quarn/video/shader/IShader.h"
#include "quarn/video/shader/SShaderParameterTypeInspection.h"

#include <boost/intrusive_ptr.hpp>

#include <map>
#include <string>
#include <vector>

namespace kvtest {

using namespace quarn;
using namespace quarn::video;

// Engine start and stop around a test (names are interned shared strings).
// Declare it before every member that holds a name.
struct SEngineScope {
    SEngineScope() { quarn::init(); }
    ~SEngineScope() { quarn::exit(); }
    SEngineScope(const SEngineScope&) = delete;
    SEngineScope& operator=(const SEngineScope&) = delete;
};

// One parameter as a test declares it.
struct SParameterEntry {
    const char* name;
    E_SHADER_PARAMETER_TYPE type;
    E_SHADER_PARAMETER_VALUE_TYPE valueType;
    u32 arraySize;
};

// Definitions with offsets aligned to each element, and the data size.
struct SParameterLayout {
    std::vector<SShaderParameterDef> definitions;
    u32 dataSize = 0;

    explicit SParameterLayout(std::initializer_list<SParameterEntry> entries) {
        typedef quarn::video::detail::SShaderParameterTypeInspection Inspection;
        for (const SParameterEntry& entry : entries) {
            const u32 alignment = Inspection::ValueTypeAlignment[entry.valueType];
            dataSize = (dataSize + alignment - 1) / alignment * alignment;
            SShaderParameterDef def;
            def.name = entry.name;
            def.type = (u16)entry.type;
            def.valueType = (u8)entry.valueType;
            def.subId = 255;
            def.arraySize = entry.arraySize;
            def.index = dataSize;
            definitions.push_back(def);
            dataSize += entry.arraySize * Inspection::ValueTypeSize[entry.valueType];
        }
    }

    // What the renderer takes: one pointer per definition.
    std::vector<const SShaderParameterDef*> pointers() const {
        std::vector<const SShaderParameterDef*> list;
        for (const SShaderParameterDef& def : definitions)
            list.push_back(&def);
        return list;
    }
};

// A renderer without techniques: a parameter block and nothing else.
inline boost::intrusive_ptr<CMaterialRenderer> makeParameterRenderer(const SParameterLayout& layout,
                                                                     IMaterialServices* driver = 0,
                                                                     const char* name = "Parameters") {
    const quarn::video::detail::material_renderer_manager::STechniqueList none = {0, 0};
    const std::vector<const SShaderParameterDef*> pointers = layout.pointers();
    return CMaterialRenderer::allocate(driver, 0, name, none, (u16)layout.definitions.size(), pointers.data(),
                                       layout.dataSize, 0, 0);
}

// The driver side of materials: a global parameter manager, the materials
// reported destroyed, and technique maps set by renderer id.
class CTestMaterialServices : public IMaterialServices {
public:
    CGlobalMaterialParameterManager* getGlobalMaterialParameterManager() override { return &globals; }
    void onMaterialDestroyed(const CMaterial* material) override { destroyed.push_back(material); }
    const u8* getTechniqueMap(u16 rendererId, u8 mapIndex) const override {
        std::map<std::pair<u16, u8>, std::vector<u8> >::const_iterator found =
            techniqueMaps.find(std::make_pair(rendererId, mapIndex));
        return found == techniqueMaps.end() ? 0 : found->second.data();
    }

    CGlobalMaterialParameterManager globals;
    std::vector<const CMaterial*> destroyed;
    std::map<std::pair<u16, u8>, std::vector<u8> > techniqueMaps;
};

// A shader whose two stage tables are given: automatic parameters (types 33
// to 61) first in each, array size 1 unless given.
class CFixedShader : public IShader {
public:
    struct SUniform {
        const char* name;
        E_SHADER_PARAMETER_TYPE type;
        E_SHADER_PARAMETER_VALUE_TYPE valueType;
        u32 arraySize;
    };

    CFixedShader(u16 id, const char* name, std::initializer_list<SUniform> stage0,
                 std::initializer_list<SUniform> stage1 = {})
        : IShader(id, name, 0) {
        install(ESS_VERTEX, stage0);
        install(ESS_FRAGMENT, stage1);
        setReferenceCount(0);
    }
    void releaseDriverSpecificResources() override {}
    u32 getHashValue() const override { return m_id; }
    s32 getShaderSize() const override { return 0; }

private:
    void install(E_SHADER_STAGE stage, std::initializer_list<SUniform> uniforms) {
        u16 automatic = 0;
        for (const SUniform& uniform : uniforms) {
            SShaderParameterDef def;
            def.name = uniform.name;
            def.type = (u16)uniform.type;
            def.valueType = (u8)uniform.valueType;
            def.arraySize = uniform.arraySize ? uniform.arraySize : 1;
            def.index = (u32)m_tables[stage].size();
            if (isAutomaticParameterType(uniform.type))
                ++automatic;
            m_tables[stage].push_back(def);
        }
        setParameters(stage, m_tables[stage].data(), (u16)m_tables[stage].size(), automatic);
    }
    std::vector<SShaderParameterDef> m_tables[ESS_COUNT];
};

// A technique as a test declares it: passes of a shader, a state and the
// ids their shader's bindable parameters take (empty: no bindings).
struct SPassEntry {
    boost::intrusive_ptr<IShader> shader;
    quarn::video::detail::renderpass::SRenderState state;
    std::vector<u16> boundIds;
};
struct STechniqueEntry {
    const char* name;
    std::vector<SPassEntry> passes;
};

inline boost::intrusive_ptr<CMaterialRenderer> makeRenderer(const char* name, const SParameterLayout& layout,
                                                            const std::vector<STechniqueEntry>& techniques,
                                                            IMaterialServices* driver = 0, u16 id = 0) {
    static SShaderParameterBinding marker;
    std::vector<std::vector<SRenderPass> > passes(techniques.size());
    std::vector<quarn::video::detail::material_renderer_manager::STechniqueDesc> descs;
    std::vector<u16> ids;
    for (size_t t = 0; t < techniques.size(); ++t) {
        for (const SPassEntry& entry : techniques[t].passes) {
            SRenderPass pass;
            pass.state = entry.state;
            pass.shader = entry.shader;
            pass.bindings = entry.boundIds.empty() ? 0 : &marker;
            passes[t].push_back(pass);
            ids.insert(ids.end(), entry.boundIds.begin(), entry.boundIds.end());
        }
        descs.push_back({core::SSharedString(techniques[t].name), (u8)passes[t].size(), passes[t].data()});
    }
    const quarn::video::detail::material_renderer_manager::STechniqueList list = {descs.data(), (u8)descs.size()};
    const std::vector<const SShaderParameterDef*> pointers = layout.pointers();
    return CMaterialRenderer::allocate(driver, id, name, list, (u16)layout.definitions.size(), pointers.data(),
                                       layout.dataSize, (u16)ids.size(), ids.data());
}

// The fixed renderer later tests draw with. Two shaders of the same layout
// (ids 3 and 5): stage 0 holds the model-view-projection matrix (automatic),
// then texture, diffuse colour, shininess, texture matrix, offset and the
// global fog colour. Techniques: "Single" (one pass of shader 3), "Double"
// (shader 3 then shader 5) and "Other" (one pass of shader 5).
namespace FixedRenderer {
enum E_PARAMETER { Texture = 0, Diffuse, Shininess, TextureMatrix, Offset, Light, ParameterCount };
enum E_TECHNIQUE { Single = 0, Double, Other };
}

struct SFixedShaders {
    boost::intrusive_ptr<IShader> first;
    boost::intrusive_ptr<IShader> second;
};

inline boost::intrusive_ptr<IShader> makeFixedShader(u16 id, const char* name) {
    return boost::intrusive_ptr<IShader>(new CFixedShader(id, name, {
        {"uModelViewProjection", ESPT_MODEL_VIEW_PROJECTION_MATRIX, ESPVT_FLOAT4X4, 1},
        {"uTexture0", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1},
        {"uDiffuseColor", ESPT_DIFFUSE_COLOR, ESPVT_COLORF, 1},
        {"uShininess", ESPT_SHININESS, ESPVT_FLOAT, 1},
        {"uTextureMatrix", ESPT_TEXTURE_MATRIX, ESPVT_FLOAT4X4, 1},
        {"uOffset", ESPT_CONSTANT, ESPVT_FLOAT4, 1},
        {"uFogColor0", ESPT_FOG_COLOR, ESPVT_COLOR, 1},
    }));
}

inline SFixedShaders makeFixedShaders() { return SFixedShaders{makeFixedShader(3, "fixedA"), makeFixedShader(5, "fixedB")}; }

inline SParameterLayout fixedLayout() {
    return SParameterLayout({
        {"Texture", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1},
        {"Diffuse", ESPT_DIFFUSE_COLOR, ESPVT_COLORF, 1},
        {"Shininess", ESPT_SHININESS, ESPVT_FLOAT, 1},
        {"TextureMatrix", ESPT_TEXTURE_MATRIX, ESPVT_FLOAT4X4, 1},
        {"Offset", ESPT_CONSTANT, ESPVT_FLOAT4, 1},
        {"Light", ESPT_LIGHT, ESPVT_LIGHT, 1},
    });
}

// With a driver, the fog colour is its global "FogColor0" (registered when
// missing); without one, global id 0.
inline boost::intrusive_ptr<CMaterialRenderer> makeFixedRenderer(CTestMaterialServices* driver,
                                                                 const SFixedShaders& shaders, u16 id = 0) {
    u16 fog = 0;
    if (driver)
        fog = driver->globals.addParameter("FogColor0", ESPT_FOG_COLOR, ESPVT_COLOR, 1, 0xFF);
    const std::vector<u16> ids = {FixedRenderer::Texture, FixedRenderer::Diffuse, FixedRenderer::Shininess,
                                  FixedRenderer::TextureMatrix, FixedRenderer::Offset, (u16)(fog | GlobalParameterBit)};
    const quarn::video::detail::renderpass::SRenderState state;
    return makeRenderer("Fixed", fixedLayout(),
                        {{"Single", {{shaders.first, state, ids}}},
                         {"Double", {{shaders.first, state, ids}, {shaders.second, state, ids}}},
                         {"Other", {{shaders.second, state, ids}}}},
                        driver, id);
}

} // namespace kvtest
