// The level's render frame on the sample level with 300 units, loaded
// through the level's load path: the models' sync, the scene's update, the
// game scene manager's frame (culling against the frustum list,
// registration, the solid sort, the sky and the units' draws), the dropped
// refraction pass and the 2D layers, on the null driver. Beside it a
// hand-written loop issues the same draws through the driver (world
// transform, material, draw of the buffer) and nothing else. Both report
// the time per unit and the draw calls per frame. A third run gives the
// floor under the frame: the engine's update and the game scene manager's
// frame alone, over the same models built straight under the global root
// of a scene of their own (no level, no syncing, no 2D).
#include "Gamestates/Level/CLevelRenderFrame.h"

#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"
#include "Quarn/SceneManager/CGlobalRootSceneNode.h"
#include "Quarn/SceneManager/CHaldenSceneManager.h"
#include "Quarn/SceneNodes/CCustomSkyBoxSceneNode.h"
#include "game/Gamestates/Level/SampleLevelFiles.h"
#include "writers/SampleSky.h"

#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CMeshSceneNode.h"
#include "quarn/collada/CResFileManager.h"
#include "quarn/collada/CRootSceneNode.h"
#include "quarn/core/quarnInit.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/video/buffer/CPrimitiveStream.h"
#include "quarn/video/driver/CNullDriver.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace quarn;

namespace {

const int Units = 300;

// The null driver counting the draws that reach the implementation.
class CCountingDriver : public video::CNullDriver {
public:
    explicit CCountingDriver(const video::SDriverCreationParameters& p) : CNullDriver(p) {}
    u32 drawImpl(const video::CVertexStreams&, const video::CPrimitiveStream& primitives,
                 video::CDriverBinding**) override {
        ++draws;
        return primitives.getPrimitiveCount();
    }
    u32 draws = 0;
};

// The sample files in a folder of their own, made the working directory.
struct SDataFolder {
    SDataFolder() {
        char name[] = "/tmp/kv-level-frame-XXXXXX";
        path = mkdtemp(name) ? name : "";
        previous = std::filesystem::current_path();
        std::filesystem::current_path(path);
        std::filesystem::create_directories("app/native/data");
    }
    ~SDataFolder() {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(path);
    }
    std::string path;
    std::filesystem::path previous;
};

struct SLevelFrame {
    SLevelFrame() {
        quarn::init();
        const std::string data = "app/native/data/";
        for (const auto& sky : kvwriters::sampleSkyFiles())
            kvwriters::writeFile(data + sky.first, sky.second);
        CMatchRunner::SSetup setup;
        if (!kvlevel::writeSampleLevel(32, Units, {10002, 10003, 10005}, {80, 80, 60}, setup))
            return;
        loaded = runner.Load(setup);
        if (!loaded)
            return;
        runner.Tick();
        runner.GetLevel()->SetScreenFadeRemaining(0);

        fs = new io::CFileSystem();
        video::SDriverCreationParameters p;
        p.fileSystem = fs.get();
        p.windowSize = core::dimension2di(1024, 600);
        driver = new CCountingDriver(p);
        files = new collada::CResFileManager(fs.get());
        files->setTextureManager(driver->getTextureManager());
        scene = boost::intrusive_ptr<CHaldenSceneManager>(new CHaldenSceneManager(driver, fs), false);
        files->setSceneManager(scene.get());
        // From high above the middle of the map, every unit on screen.
        camera = kvlevel::addCamera(*scene, core::vector3df(0, -3000, 9000), core::vector3df(0, 0, 0), 20000.f);
        context.scene = scene.get();
        context.driver = driver;
        context.frameTimeMs = 16.f;
        frame.Render(*runner.GetLevel(), context);
    }
    ~SLevelFrame() {
        if (!loaded)
            return;
        frame.SetLayers(nullptr);
        scene->clear();
        scene.reset();
        files->drop();
        driver->drop();
        quarn::exit();
    }

    SDataFolder folder;
    CMatchRunner runner;
    bool loaded = false;
    boost::intrusive_ptr<io::IFileSystem> fs;
    CCountingDriver* driver = nullptr;
    collada::CResFileManager* files = nullptr;
    boost::intrusive_ptr<CHaldenSceneManager> scene;
    scene::CCameraSceneNode* camera = nullptr;
    CLevelRenderFrame frame;
    CLevelRenderFrame::SContext context;
};

SLevelFrame& levelFrame() {
    static SLevelFrame instance;
    return instance;
}

void perUnit(benchmark::State& state) {
    state.counters["per_unit"] =
        benchmark::Counter(double(Units), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LevelRenderFrame(benchmark::State& state) {
    SLevelFrame& s = levelFrame();
    if (!s.loaded) {
        state.SkipWithError("the sample level does not load");
        return;
    }
    u32 draws = 0;
    for (auto _ : state) {
        s.driver->draws = 0;
        s.frame.Render(*s.runner.GetLevel(), s.context);
        draws = s.driver->draws;
    }
    state.counters["draw_calls"] = double(draws);
    state.counters["models"] = double(s.frame.GetModels().GetCount());
    perUnit(state);
}
BENCHMARK(BM_LevelRenderFrame);

struct SDrawCall {
    core::matrix4 world;
    boost::intrusive_ptr<video::CMaterial> material;
    boost::intrusive_ptr<scene::CMeshBuffer> buffer;
};

// The mesh buffers below node with the matrices the frame drew them with.
void collectDraws(scene::ISceneNode* node, std::vector<SDrawCall>& out) {
    if (auto* mesh = dynamic_cast<collada::CMeshSceneNode*>(node))
        for (u32 i = 0; i < mesh->getMesh()->getMeshBufferCount(); ++i)
            out.push_back({node->getAbsoluteTransformation(), mesh->getMesh()->getMaterial(i),
                           mesh->getMesh()->getMeshBuffer(i)});
    for (scene::ISceneNode* child : node->getChildren())
        collectDraws(child, out);
}

__attribute__((noinline)) void drawHandWritten(const std::vector<SDrawCall>& draws, video::IVideoDriver& driver) {
    for (const SDrawCall& draw : draws) {
        driver.setTransform(video::ETS_WORLD, draw.world);
        driver.setMaterial(draw.material, draw.material->getTechnique(), 0);
        driver.draw(*draw.buffer->getVertexStreams(), draw.buffer->getPrimitiveStream());
    }
}

void BM_HandWrittenDraws(benchmark::State& state) {
    SLevelFrame& s = levelFrame();
    if (!s.loaded) {
        state.SkipWithError("the sample level does not load");
        return;
    }
    std::vector<SDrawCall> draws;
    if (CCustomSkyBoxSceneNode* sky = s.frame.GetScenery().GetSky())
        if (sky->getSkyScene())
            collectDraws(sky->getSkyScene(), draws);
    for (const ManagedPtr<Entity>& entity : s.runner.GetGame()->m_entityManager->GetEntities())
        if (entity)
            if (scene::ISceneNode* node = s.frame.GetModels().GetNode(entity->GetId()))
                collectDraws(node, draws);
    u32 drawn = 0;
    for (auto _ : state) {
        s.driver->draws = 0;
        drawHandWritten(draws, *s.driver);
        drawn = s.driver->draws;
    }
    state.counters["draw_calls"] = double(drawn);
    perUnit(state);
}
BENCHMARK(BM_HandWrittenDraws);

struct SSceneOnly {
    explicit SSceneOnly(SLevelFrame& level) {
        scene = boost::intrusive_ptr<CHaldenSceneManager>(new CHaldenSceneManager(level.driver, level.fs), false);
        level.files->setSceneManager(scene.get());
        camera = kvlevel::addCamera(*scene, level.camera->getPosition(), level.camera->getTarget(), 20000.f);
        sky = new CCustomSkyBoxSceneNode(kvwriters::SAMPLE_SKY_FILE, 77, level.driver);
        scene->GetGlobalRoot()->addChild(sky);
        sky->drop();
        const Game& game = *level.runner.GetGame();
        for (const ManagedPtr<Entity>& entity : game.m_entityManager->GetEntities()) {
            if (!entity)
                continue;
            const std::string file = CLevelModels::ModelFileOf(game, *entity);
            collada::CColladaDatabase model(file.c_str(), nullptr);
            if (scene::ISceneNode* node = model.isValid() ? model.constructScene(level.driver) : nullptr) {
                node->setPosition(entity->m_position);
                scene->GetGlobalRoot()->addChild(node);
                node->drop();
            }
        }
        level.files->setSceneManager(level.scene.get());
    }
    ~SSceneOnly() { scene->clear(); }
    boost::intrusive_ptr<CHaldenSceneManager> scene;
    scene::CCameraSceneNode* camera = nullptr;
    CCustomSkyBoxSceneNode* sky = nullptr;
};

__attribute__((noinline)) void drawSceneOnly(CHaldenSceneManager& scene) {
    scene.update(16.f, false);
    scene.drawAll();
    scene.drawAllRefraction(false);
}

void BM_SceneFrameSameModels(benchmark::State& state) {
    SLevelFrame& s = levelFrame();
    if (!s.loaded) {
        state.SkipWithError("the sample level does not load");
        return;
    }
    SSceneOnly only(s);
    u32 draws = 0;
    for (auto _ : state) {
        s.driver->draws = 0;
        drawSceneOnly(*only.scene);
        draws = s.driver->draws;
    }
    state.counters["draw_calls"] = double(draws);
    perUnit(state);
}
BENCHMARK(BM_SceneFrameSameModels);

} // namespace
