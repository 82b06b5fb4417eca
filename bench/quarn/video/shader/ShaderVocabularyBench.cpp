// Uniform-name recognition and shader-registry lookup by name, each beside a
// std::unordered_map<std::string_view, ...> lookup of the same names (which
// does no normalisation: it is the floor of a name lookup).

#include "quarn/video/shader/CNullShaderManager.h"
#include "quarn/video/shader/EShaderParameterType.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

using namespace quarn;
using namespace quarn::video;

namespace {

// 200 uniform names as shader authors write them: matrices, numbered lights
// and textures, fog, material colours, and a few names nothing recognises.
std::vector<std::string> uniformNames() {
    // These 20 names are taken once each; the numbered patterns below supply the other 180.
    const char* bases[] = {"WorldViewProjection", "matWorld",      "ViewMatrix",     "ProjectionMatrix",
                           "WorldViewIT",         "ModelViewInverse", "EyePosition",  "Time",
                           "Viewport",            "FogColor",      "fog.startEnd",   "FogDensity",
                           "DiffuseColor",        "SpecularColor", "AmbientColor",   "Shininess",
                           "AlphaRef",            "BoneMatrices",  "WeightMask",     "u_customTint"};
    const char* numbered[] = {"Light[%d].Position", "Light[%d].DiffuseColor", "LightDir%d",
                              "texture%d",          "Sampler%d",              "ClipPlane[%d]",
                              "u_extra%d"};
    std::vector<std::string> names;
    for (const char* base : bases)
        names.push_back(base);
    char buffer[64];
    // Cycles through the seven patterns and raises the number after each round: i = 8 gives
    // pattern 1 with number 1, "Light[1].DiffuseColor", and the last, i = 179, gives "Sampler25".
    // No name repeats, so the maps below hold all 200.
    for (int i = 0; names.size() < 200; ++i) {
        std::snprintf(buffer, sizeof(buffer), numbered[i % 7], i / 7);
        names.push_back(buffer);
    }
    return names;
}

void BM_GuessShaderParameterType(benchmark::State& state) {
    const std::vector<std::string> names = uniformNames();
    // One call before the loop keeps any setup done on first use out of the measured time.
    guessShaderParameterType("warm up the dictionary");
    for (auto _ : state)
        for (const std::string& name : names)
            benchmark::DoNotOptimize(guessShaderParameterType(name.c_str()));
    // An item is one name, so the reported rate is lookups a second and not passes over the list.
    state.SetItemsProcessed(state.iterations() * names.size());
}
BENCHMARK(BM_GuessShaderParameterType);

void BM_UniformNamesInUnorderedMap(benchmark::State& state) {
    const std::vector<std::string> names = uniformNames();
    // The keys are views into the strings of names and own nothing. names must therefore outlive
    // the map and stay unchanged, which its const and its earlier declaration ensure.
    std::unordered_map<std::string_view, int> map;
    for (std::size_t i = 0; i < names.size(); ++i)
        map.emplace(names[i], (int)i);
    // Each find starts from a C string, so the length is measured again every time, putting the
    // baseline on the same input as the function it is compared with.
    for (auto _ : state)
        for (const std::string& name : names)
            benchmark::DoNotOptimize(map.find(name.c_str()));
    state.SetItemsProcessed(state.iterations() * names.size());
}
BENCHMARK(BM_UniformNamesInUnorderedMap);

void BM_ShaderRegistryGetId(benchmark::State& state) {
    const std::vector<std::string> names = uniformNames();
    // All 200 names are registered before timing starts, so the loop only looks up names that were
    // handed to createShader.
    CNullShaderManager manager;
    for (const std::string& name : names)
        manager.createShader(name.c_str());
    for (auto _ : state)
        for (const std::string& name : names)
            benchmark::DoNotOptimize(manager.getId(name.c_str()));
    state.SetItemsProcessed(state.iterations() * names.size());
}
BENCHMARK(BM_ShaderRegistryGetId);

void BM_ShaderNamesInUnorderedMap(benchmark::State& state) {
    const std::vector<std::string> names = uniformNames();
    // The same lookup as in the uniform baseline, with 16-bit values; the indices 0 to 199 fit.
    std::unordered_map<std::string_view, u16> map;
    for (std::size_t i = 0; i < names.size(); ++i)
        map.emplace(names[i], (u16)i);
    for (auto _ : state)
        for (const std::string& name : names)
            benchmark::DoNotOptimize(map.find(name.c_str()));
    state.SetItemsProcessed(state.iterations() * names.size());
}
BENCHMARK(BM_ShaderNamesInUnorderedMap);

} // namespace
