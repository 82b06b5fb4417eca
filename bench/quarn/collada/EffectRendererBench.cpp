// Building the renderers of 200 effects of one database on the null driver:
// through the database (the factory, its effect list and the profile walk),
// beside the same renderer-manager calls made by hand from the same
// records. Each iteration removes the renderers it built (and the shaders
// they leave unused), in both, so that every iteration builds instead of
// finding the renderers of the last one by name.
#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CResFileManager.h"
#include "quarn/core/quarnInit.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/io/fileFactories.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/video/driver/CNullDriver.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/driver/material/SRenderState.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/shader/CNullShaderManager.h"
#include "writers/ColladaDbWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace quarn;

namespace {

const u32 EffectCount = 200;

// Two techniques of two passes each in the null driver's block.
std::vector<unsigned char> makeDatabase() {
    kvwriters::ColladaDbWriter db;
    std::vector<kvwriters::SEffectDescription> effects(EffectCount);
    for (u32 e = 0; e < EffectCount; ++e) {
        char id[16];
        std::snprintf(id, sizeof(id), "fx%03u", e);
        effects[e].id = id;
        kvwriters::SEffectProfile& profile = effects[e].profiles[kvwriters::SEffectDescription::NULL_DRIVER];
        for (const char* name : {"default", "shadow"}) {
            kvwriters::SEffectTechnique technique;
            technique.name = name;
            technique.passes.resize(2);
            technique.passes[1].state.blend = true;
            profile.techniques.push_back(technique);
        }
    }
    kvwriters::writeEffects(db, effects);
    return db.build();
}

// The engine, a null driver and the database loaded from memory.
struct SSetup {
    SSetup() : bytes(makeDatabase()) {
        quarn::init();
        fs = new io::CFileSystem();
        video::SDriverCreationParameters parameters;
        parameters.fileSystem = fs.get();
        driver = boost::intrusive_ptr<video::CNullDriver>(new video::CNullDriver(parameters), false);
        files = new collada::CResFileManager(fs.get());
        io::IReadFile* file = io::createMemoryReadFile(bytes.data(), static_cast<long>(bytes.size()), "fx.bdae", false);
        database = collada::CColladaDatabase(file, false);
        file->drop();
    }
    ~SSetup() {
        database = collada::CColladaDatabase();
        files->drop();
        driver.reset();
        fs.reset();
        quarn::exit();
    }

    // Gives the built renderers and their shaders back.
    void removeBuilt(const std::vector<u16>& ids) {
        video::CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
        for (u16 id : ids)
            manager.remove(id, true);
        driver->getShaderManager()->removeUnusedShaders();
    }

    std::vector<unsigned char> bytes;
    boost::intrusive_ptr<io::IFileSystem> fs;
    boost::intrusive_ptr<video::CNullDriver> driver;
    collada::CResFileManager* files;
    collada::CColladaDatabase database;
};

// One iteration of each benchmark, apart so that instruction counts can be
// taken of it alone (callgrind --toggle-collect).
__attribute__((noinline)) void buildThroughTheDatabase(SSetup& setup, std::vector<u16>& ids) {
    for (u32 e = 0; e < EffectCount; ++e) {
        const boost::intrusive_ptr<video::CMaterialRenderer> renderer =
            setup.database.constructEffect(setup.driver.get(), setup.database.getEffect(e), 0);
        ids[e] = renderer ? renderer->getID() : video::CMaterialRendererManager::InvalidId;
    }
    setup.removeBuilt(ids);
}

void BM_RenderersThroughTheDatabase(benchmark::State& state) {
    SSetup setup;
    std::vector<u16> ids(EffectCount);
    for (auto _ : state)
        buildThroughTheDatabase(setup, ids);
    if (ids[0] == video::CMaterialRendererManager::InvalidId)
        state.SkipWithError("no renderer built");
    state.SetItemsProcessed(state.iterations() * EffectCount);
}
BENCHMARK(BM_RenderersThroughTheDatabase);

// The manager's protocol straight from the records: per technique, per pass
// a new null shader and the pass; no effect list, no name sharing, no
// scratch arrays, default render states.
__attribute__((noinline)) void buildByHand(SSetup& setup, std::vector<u16>& ids, u32& shaderCounter) {
    video::CMaterialRendererManager& manager = *setup.driver->getMaterialRendererManager();
    video::CNullShaderManager& shaders = static_cast<video::CNullShaderManager&>(*setup.driver->getShaderManager());
    const video::detail::renderpass::SRenderState renderState;
    for (u32 e = 0; e < EffectCount; ++e) {
        const collada::db::SEffectRecord effect = setup.database.getEffect(e);
        const collada::SRecordArray techniques = effect.profile(collada::db::SEffectRecord::EP_NULL).techniques();
        manager.beginMaterialRenderer(effect.id(), true);
        for (u32 t = 0; t < techniques.count; ++t) {
            collada::db::STechniqueRecord technique;
            static_cast<collada::SRecord&>(technique) = techniques[t];
            if (!manager.beginTechnique(technique.name(), true))
                continue;
            const collada::SRecordArray passes = technique.passes(collada::db::ERS_NULL_PASS);
            for (u32 p = 0; p < passes.count; ++p) {
                char name[8];
                std::snprintf(name, sizeof(name), "b%u", shaderCounter++ % 100000);
                manager.addRenderPass(shaders.createShader(name), renderState);
            }
            manager.endTechnique(true, 0);
        }
        ids[e] = manager.endMaterialRenderer();
    }
    setup.removeBuilt(ids);
}

void BM_RenderersByHand(benchmark::State& state) {
    SSetup setup;
    std::vector<u16> ids(EffectCount);
    u32 shaderCounter = 0;
    for (auto _ : state)
        buildByHand(setup, ids, shaderCounter);
    if (ids[0] == video::CMaterialRendererManager::InvalidId)
        state.SkipWithError("no renderer built");
    state.SetItemsProcessed(state.iterations() * EffectCount);
}
BENCHMARK(BM_RenderersByHand);

} // namespace
