/*
 * Measures two costs of the material renderer manager: building many small renderers, and finding
 * a renderer's id by name. The lookup runs beside a std::unordered_map holding the same 500 names,
 * walked in the same order. The manager benchmarks first set up a world with engine, null driver
 * and one registered shader, then build their own manager on that driver. That manager is a local
 * declared after the world, so it is destroyed before the driver and the engine go.
 */
#include "quarn/core/quarnInit.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/driver/CNullDriver.h"
#include "quarn/video/shader/IShaderManager.h"
#include "support/RendererMaker.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using namespace quarn;
using namespace quarn::video;

// A small shader: one automatic matrix, a texture, a colour and a factor.
class CBenchShader : public IShader {
public:
    CBenchShader(u16 id, const char* name) : IShader(id, name, 0) {
        const struct {
            const char* name;
            E_SHADER_PARAMETER_TYPE type;
            E_SHADER_PARAMETER_VALUE_TYPE valueType;
        } uniforms[] = {{"uModelView", ESPT_MODEL_VIEW_MATRIX, ESPVT_FLOAT4X4},
                        {"uTexture0", ESPT_TEXTURE, ESPVT_SAMPLER2D},
                        {"uDiffuseColor", ESPT_DIFFUSE_COLOR, ESPVT_COLORF},
                        {"uShininess", ESPT_SHININESS, ESPVT_FLOAT}};
        for (const auto& u : uniforms) {
            SShaderParameterDef d;
            d.name = u.name;
            d.type = (u16)u.type;
            d.valueType = (u8)u.valueType;
            // Only the texture gets a real sub-index, 0 for the first one; the other uniforms
            // carry 255.
            d.subId = u.type == ESPT_TEXTURE ? 0 : 255;
            d.arraySize = 1;
            m_table.push_back(d);
        }
        setParameters(ESS_VERTEX, m_table.data(), (u16)m_table.size(), 1);
        setReferenceCount(0);
    }
    void releaseDriverSpecificResources() override {}
    u32 getHashValue() const override { return m_id; }
    s32 getShaderSize() const override { return 0; }

private:
    std::vector<SShaderParameterDef> m_table;
};

struct SWorld {
    SWorld() {
        quarn::init();
        driver = new CNullDriver(SDriverCreationParameters());
        IShaderManager* shaders = driver->getShaderManager();
        shader = new CBenchShader(shaders->getNextId(), "bench");
        shaders->insert("bench", shader);
    }
    // Undoes the constructor in reverse: the shader reference goes first, then the driver, and the
    // engine last.
    ~SWorld() {
        shader.reset();
        driver->drop();
        quarn::exit();
    }
    CNullDriver* driver;
    boost::intrusive_ptr<IShader> shader;
};

void BM_BuildSmallRenderers(benchmark::State& state) {
    SWorld world;
    for (auto _ : state) {
        // A fresh manager for each iteration keeps renderers from piling up across rounds, so its
        // construction and destruction are part of the measured time.
        CMaterialRendererManager manager(world.driver);
        for (int i = 0; i < 1000; ++i)
            benchmark::DoNotOptimize(kvtest::makeRendererThroughProtocol(
                manager, "Small", {{"tint", ESPT_UNKNOWN, ESPVT_UNKNOWN, 0xFFFFFFFF}},
                {{"Main", {{world.shader, detail::renderpass::SRenderState(), {{"tint", "uDiffuseColor"}}}}}},
                false));
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_BuildSmallRenderers)->Unit(benchmark::kMillisecond);

// Gives "Effect 000" to "Effect 499". The names share a long prefix and differ only in the last
// three characters.
std::vector<std::string> rendererNames() {
    std::vector<std::string> names;
    char buffer[32];
    for (int i = 0; i < 500; ++i) {
        std::snprintf(buffer, sizeof(buffer), "Effect %03d", i);
        names.push_back(buffer);
    }
    return names;
}

void BM_RendererIdByName(benchmark::State& state) {
    SWorld world;
    CMaterialRendererManager manager(world.driver);
    const std::vector<std::string> names = rendererNames();
    for (const std::string& name : names)
        kvtest::makeRendererThroughProtocol(manager, name.c_str(), {}, {{"Main", {{world.shader, {}, {}}}}});
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager.getId(names[i].c_str()));
        // 7 shares no factor with 500, so the walk visits every name once before it repeats,
        // without going in registration order: 0, 7, up to 497, then 4.
        i = (i + 7) % names.size();
    }
}
BENCHMARK(BM_RendererIdByName);

void BM_UnorderedMapByName(benchmark::State& state) {
    const std::vector<std::string> names = rendererNames();
    std::unordered_map<std::string, u16> map;
    // The value is the name's position, a 16-bit number like the ids that the manager hands out.
    for (size_t n = 0; n < names.size(); ++n)
        map.emplace(names[n], (u16)n);
    size_t i = 0;
    for (auto _ : state) {
        // A caller holds a C string, so the lookup pays for the key too.
        benchmark::DoNotOptimize(map.find(names[i].c_str()));
        i = (i + 7) % names.size();
    }
}
BENCHMARK(BM_UnorderedMapByName);

} // namespace
