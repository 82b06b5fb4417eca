// Sample levels loaded through the level's load path, their objects built
// by the program's game-object host, and drawn by the level's render frame
// with the GL ES 2 driver on llvmpipe: the sky fills the background, a
// unit's model stands where the screen projection puts its entity, units
// wear their team colours, walk and die in their clips. Probes with a
// tolerance, never a whole-frame hash.
#include "Gamestates/Level/CGameObjectSceneHost.h"
#include "Gamestates/Level/CLevelModels.h"
#include "Gamestates/Level/CLevelRenderFrame.h"
#include "Gamestates/Level/CWorldBeams.h"
#include "Gamestates/Level/CWorldMarkers.h"

#include "Gameplay/Core/Actions/ActionDeath.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/IAnimationComponent.h"
#include "Gameplay/Core/Components/IGeometryNodes.h"
#include "Gameplay/Core/Components/IGameObjectMaterials.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Entities/Projectile.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"
#include "Quarn/CCustomResFactory.h"
#include "Quarn/Io/CCustomFileSystem.h"
#include "Quarn/Particles/CEffectComponent.h"
#include "Quarn/Particles/CEffectsManager.h"
#include "Quarn/Particles/CFpsParticleSystemSceneNode.h"
#include "Quarn/SceneManager/CHaldenSceneManager.h"
#include "Quarn/SceneNodes/CCustomSkyBoxSceneNode.h"
#include "Quarn/SceneNodes/CLaserSceneNode.h"
#include "game/Gamestates/Level/SampleLevelFiles.h"
#include "headlessmatch/CCommandScript.h"
#include "support/CCaptureLogger.h"
#include "support/HeadlessGL.h"
#include "support/VertexColourBlend.h"
#include "support/TempDataDir.h"
#include "writers/EffectsLibraryWriter.h"
#include "writers/SampleModels.h"
#include "writers/SampleSky.h"

#include "quarn/collada/CResFileManager.h"
#include "quarn/core/Timer.h"
#include "quarn/core/quarnInit.h"
#include "quarn/scene/CBatchMesh.h"
#include "quarn/scene/CBatchSceneNode.h"
#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/gles2/createOpenGLES2Driver.h"
#include "quarn/video/shader/EMaterialType.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace quarn;

namespace {

const int ShotW = 160, ShotH = 100;
const uint32_t UnitTexel = 0xFFE04020; // a red the sky never shows

uint32_t unitTexel(int, int, void*) { return UnitTexel; }

struct SRgb {
    int r, g, b;
};

SRgb rgb(uint32_t rgba) { return {int(rgba >> 24), int((rgba >> 16) & 0xFF), int((rgba >> 8) & 0xFF)}; }

bool near(const SRgb& seen, uint32_t argb, int tolerance) {
    return std::abs(seen.r - int((argb >> 16) & 0xFF)) <= tolerance &&
           std::abs(seen.g - int((argb >> 8) & 0xFF)) <= tolerance && std::abs(seen.b - int(argb & 0xFF)) <= tolerance;
}

// Between the sky's horizon and zenith colours, channel by channel.
bool skyColoured(const SRgb& seen) {
    const int tolerance = 12;
    const uint32_t a = kvwriters::SAMPLE_SKY_HORIZON, b = kvwriters::SAMPLE_SKY_ZENITH;
    const int channels[3][3] = {{seen.r, int((a >> 16) & 0xFF), int((b >> 16) & 0xFF)},
                                {seen.g, int((a >> 8) & 0xFF), int((b >> 8) & 0xFF)},
                                {seen.b, int(a & 0xFF), int(b & 0xFF)}};
    for (const auto& c : channels) {
        const int low = std::min(c[1], c[2]) - tolerance, high = std::max(c[1], c[2]) + tolerance;
        if (c[0] < low || c[0] > high)
            return false;
    }
    return true;
}

// The engine's start-up, as the program's device runs it.
struct SEngineInit {
    SEngineInit() { quarn::init(); }
    ~SEngineInit() { quarn::exit(); }
};

// A sample level on llvmpipe: the GL ES 2 driver, the resource file
// manager with the game's texture factory, the game scene manager and the
// program's game-object host installed for the match's load.
class SGLLevel {
public:
    ~SGLLevel() {
        frame.reset();
        runner.reset();
        if (effects) {
            CEffectComponent::Install(nullptr);
            CEffectComponent::SetNodeResolver(nullptr);
        }
        CGameObject::SetHost(nullptr);
        host.ClearCaches();
        if (scene)
            scene->clear();
        scene.reset();
        if (files)
            files->drop();
        if (driver) {
            driver->setMaterial(boost::intrusive_ptr<video::CMaterial>(), video::IVideoDriver::NO_TECHNIQUE);
            driver->getMaterialRendererManager()->clearUnusedInstances();
            driver->drop();
        }
        factory.reset();
        gl.close();
#if defined(__SANITIZE_ADDRESS__)
        if (lsanOff)
            __lsan_enable();
#endif
    }

    // False when no context opens (the caller skips); the setup's files
    // must be written.
    bool open(const CMatchRunner::SSetup& setup) {
        if (!gl.open(ShotW, ShotH))
            return false;
#if defined(__SANITIZE_ADDRESS__)
        // llvmpipe keeps the code it compiles for the first draws.
        __lsan_disable();
        lsanOff = true;
#endif
        fs = boost::intrusive_ptr<io::IFileSystem>(new CCustomFileSystem());
        video::SDriverCreationParameters parameters;
        parameters.fileSystem = fs.get();
        parameters.windowSize = core::dimension2di(ShotW, ShotH);
        driver = video::createOpenGLES2Driver(parameters);
        EXPECT_TRUE(driver);
        if (!driver)
            return false;
        files = new collada::CResFileManager(fs.get());
        files->setTextureManager(driver->getTextureManager());
        factory.reset(new CCustomResFactory(fs.get()));
        files->setResFactory(factory.get());
        scene = boost::intrusive_ptr<CHaldenSceneManager>(new CHaldenSceneManager(driver, fs), false);
        files->setSceneManager(scene.get());
        host.SetDriver(driver);
        host.SetSceneManager(scene.get());
        host.SetTextureFactory(factory.get());
        CGameObject::SetHost(&host);
        if (effects) {
            // The sample effect library and its components in this scene, as
            // the program's start-up installs them, before the level's pools
            // are made.
            driver->getMaterialRendererManager()->setEffectBuilder(&kvtest::buildVertexColourBlend, 0);
            const std::vector<unsigned char> bytes = kvwriters::WriteEffectsLibrary(kvwriters::SampleEffects());
            EXPECT_EQ(0, effects->DeserializeBytes(bytes.data(), bytes.size()));
            CEffectComponent::Install(scene.get());
            CEffectComponent::SetNodeResolver(&CGameObjectSceneHost::SceneNodeOf);
        }
        if (unlit)
            driver->getMaterialRendererManager()->setEffectBuilder(&kvtest::buildUnlitVertexColour, 0);
        runner.reset(new CMatchRunner());
        loaded = runner->Load(setup);
        EXPECT_TRUE(loaded);
        if (!loaded)
            return false;
        runner->Tick();
        // The level opens with a fade from black: let it be over.
        runner->GetLevel()->SetScreenFadeRemaining(0);
        frame.reset(new CLevelRenderFrame());
        return true;
    }

    scene::CCameraSceneNode* look(const core::vector3df& target, const core::vector3df& from) {
        scene::CCameraSceneNode* camera = kvlevel::addCamera(*scene, from, target, 10000.f);
        camera->setNearValue(20.f);
        camera->setAspectRatio(float(ShotW) / float(ShotH));
        return camera;
    }

    // One frame of the level into the surface, cleared to a green neither
    // the sky nor the units show.
    void draw() {
        CLevelRenderFrame::SContext context;
        context.scene = scene.get();
        context.driver = driver;
        context.screenWidth = ShotW;
        context.screenHeight = ShotH;
        context.frameTimeMs = 33.f;
        driver->setClearColor(video::SColor(0, 255, 0, 255));
        driver->beginScene();
        driver->clearBuffers(3);
        frame->Render(*runner->GetLevel(), context);
        driver->endScene();
    }
    // The last frame's pixel at screen (x, y), y down.
    SRgb at(int x, int y) const { return rgb(gl.pixel(x, ShotH - 1 - y)); }
    std::vector<uint8_t> shot() const { return gl.readPixels(); }
    bool project(const core::vector3df& point, int& x, int& y) const {
        return CLevelRenderFrame::GetScreenCoordinatesFrom3DPosition(scene.get(), driver, point, x, y);
    }
    CGameObject* objectOf(const Entity& entity) const {
        const auto& bound = runner->GetLevel()->GetBoundObjects();
        const auto found = bound.find(entity.m_id);
        return found == bound.end() ? nullptr : found->second;
    }

    // Set before open: the effect library the level's effects play from.
    std::unique_ptr<CEffectsManager> effects;
    // Set before open: the unlit vertex-colour renderers the level objects'
    // procedural bodies draw with.
    bool unlit = false;
    kvtest::HeadlessGL gl;
    bool lsanOff = false;
    boost::intrusive_ptr<io::IFileSystem> fs;
    video::IVideoDriver* driver = nullptr;
    collada::CResFileManager* files = nullptr;
    std::unique_ptr<CCustomResFactory> factory;
    boost::intrusive_ptr<CHaldenSceneManager> scene;
    CGameObjectSceneHost host;
    std::unique_ptr<CMatchRunner> runner;
    bool loaded = false;
    std::unique_ptr<CLevelRenderFrame> frame;
};

bool writeCommonFiles() {
    const std::string data = "app/native/data/";
    for (const auto& shader : kvwriters::sampleModelShaders())
        if (!kvtest::writeFile(data + shader.first, shader.second))
            return false;
    for (const auto& sky : kvwriters::sampleSkyFiles())
        if (!kvtest::writeFile(data + sky.first, sky.second))
            return false;
    return true;
}

// Calls visit(x, y, byte offset) for every pixel of two shots (y down)
// whose colour changed by more than 8 in a channel.
template <class Visit>
void forEachChange(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after, Visit&& visit) {
    for (int y = 0; y < ShotH; ++y) {
        for (int x = 0; x < ShotW; ++x) {
            const size_t i = (size_t(ShotH - 1 - y) * ShotW + size_t(x)) * 4;
            int change = 0;
            for (int c = 0; c < 3; ++c)
                change = std::max(change, std::abs(int(before[i + c]) - int(after[i + c])));
            if (change > 8)
                visit(x, y, i);
        }
    }
}

std::vector<ManagedPtr<Entity>> entitiesOf(const CMatchRunner& runner) {
    std::vector<ManagedPtr<Entity>> out;
    for (const ManagedPtr<Entity>& entity : runner.GetGame()->m_entityManager->GetEntities())
        if (entity)
            out.push_back(entity);
    return out;
}

TEST(LevelScreenshot, ALoadedSampleLevelDrawsItsSkyAndItsUnitsModels) {
    kvtest::TempDataDir dir;
    SEngineInit engine;
    CMatchRunner::SSetup setup;
    ASSERT_TRUE(kvlevel::writeSampleLevel(16, 4, {10002}, {80, 80, 60}, setup));
    ASSERT_TRUE(kvtest::writeFile("app/native/data/unit.pvr", kvwriters::makeMippedPvr(8, 8, &unitTexel, nullptr)));
    ASSERT_TRUE(writeCommonFiles());
    SGLLevel level;
    if (!level.open(setup))
        GTEST_SKIP() << "no headless GL ES 2 context on this machine";
    ASSERT_EQ(kvwriters::SAMPLE_SKY_FILE, level.runner->GetLevel()->GetLayout().skyBoxScene);
    const std::vector<ManagedPtr<Entity>> units = entitiesOf(*level.runner);
    ASSERT_FALSE(units.empty());
    // The game camera's place: above and behind the unit, looking at it.
    const core::vector3df target = units[0]->m_position + core::vector3df(0, 0, 30);
    level.look(target, target + core::vector3df(0, -500, 400));
    level.draw();
    int unitX = -1, unitY = -1;
    ASSERT_TRUE(level.project(target, unitX, unitY));
    EXPECT_TRUE(level.frame->GetScenery().GetSky() && level.frame->GetScenery().GetSky()->getSkyScene())
        << "the level's sky record gives the frame its sky";
    for (const auto& at : {std::make_pair(2, 2), std::make_pair(ShotW - 3, 2), std::make_pair(2, ShotH - 3),
                           std::make_pair(ShotW - 3, ShotH - 3)}) {
        const SRgb corner = level.at(at.first, at.second);
        EXPECT_TRUE(skyColoured(corner)) << "corner " << at.first << "," << at.second << ": " << corner.r << " "
                                         << corner.g << " " << corner.b;
    }
    EXPECT_NEAR(ShotW / 2, unitX, 2) << "the camera looks at the unit";
    EXPECT_NEAR(ShotH / 2, unitY, 2);
    const SRgb atUnit = level.at(unitX, unitY);
    EXPECT_TRUE(near(atUnit, UnitTexel, 24)) << "the unit's model at its place: " << atUnit.r << " " << atUnit.g
                                             << " " << atUnit.b;

    // Its materials, faded to an opaque blue overlay and back.
    CGameObject* object = level.objectOf(*units[0]);
    ASSERT_TRUE(object);
    std::unique_ptr<IGameObjectMaterials> materials(level.host.CollectMaterials(object->GetSceneNode(), nullptr));
    ASSERT_TRUE(materials);
    materials->EnableTransparency(0, video::SColor(0, 0, 255, 255), 0, false, false);
    level.draw();
    const SRgb tinted = level.at(unitX, unitY);
    EXPECT_TRUE(near(tinted, 0xFF000020, 24)) << "the colour overlays the texture: " << tinted.r << " " << tinted.g
                                              << " " << tinted.b;
    // Half transparent: the transparent technique lets the sky through.
    materials->EnableTransparency(0, video::SColor(255, 255, 255, 96), 0, false, false);
    level.draw();
    const SRgb faded = level.at(unitX, unitY);
    EXPECT_FALSE(near(faded, UnitTexel, 24)) << "faded: " << faded.r << " " << faded.g << " " << faded.b;
    EXPECT_GT(faded.b, atUnit.b + 40) << "the sky's blue shows through";
    materials->DisableTransparency(0);
    level.draw();
    const SRgb back = level.at(unitX, unitY);
    EXPECT_TRUE(near(back, UnitTexel, 24)) << "back to its own: " << back.r << " " << back.g << " " << back.b;
    materials.reset();
}

// The STATIC_BATCHING switch on a level of twelve static rocks: the level's
// load compiles them into one static batch that the match's frame draws in
// place of their nodes, in fewer draw calls, and the picture stays the one
// the rocks' own nodes draw.
TEST(LevelScreenshot, AStaticBatchDrawsTheLevelsRocksAsTheirNodesDoInFewerDraws) {
    kvtest::TempDataDir dir;
    SEngineInit engine;
    CMatchRunner::SSetup setup;
    const int rocks = 12;
    ASSERT_TRUE(kvlevel::writeSampleLevel(16, 0, {10002}, {80, 80, 60}, setup, false, -1, rocks));
    ASSERT_TRUE(kvtest::writeFile("app/native/data/unit.pvr", kvwriters::makeMippedPvr(8, 8, &unitTexel, nullptr)));
    ASSERT_TRUE(writeCommonFiles());
    const core::vector3df field(50.f + 1.5f * kvwriters::SampleRockSpacing, 1.f * kvwriters::SampleRockSpacing, 0.f);
    struct SRun {
        std::vector<uint8_t> shot;
        u32 draws = 0;
        std::vector<std::pair<int, int>> rocksOnScreen;
        std::vector<uint64_t> hashes;
    } runs[2];
    for (int batched = 0; batched < 2; ++batched) {
        SCOPED_TRACE(batched ? "batched" : "unbatched");
        SGLLevel level;
        level.host.ForceStaticBatching(batched);
        if (!level.open(setup))
            GTEST_SKIP() << "no headless GL ES 2 context on this machine";
        const CLevel& loaded = *level.runner->GetLevel();
        const scene::CBatchSceneNode* batch = level.host.GetStaticBatch().GetNode();
        size_t levelRocks = 0;
        for (const CGameObject* object : loaded.GetObjects())
            levelRocks += object->GetRecordType() == 8015;
        if (batched) {
            ASSERT_TRUE(batch);
            EXPECT_EQ(level.host.GetGroup(), batch->getParent());
            EXPECT_EQ(u32(rocks), batch->getBatchMesh()->getSegmentCount()) << "one segment per rock's draw";
            EXPECT_EQ(0u, levelRocks) << "the batched rocks are no level objects";
        } else {
            EXPECT_FALSE(batch);
            EXPECT_EQ(size_t(rocks), levelRocks);
        }
        level.look(field, field + core::vector3df(0, -700, 800));
        // Each frame a tick of the engine timer, as the device's frame
        // gives one: the batch does its visibility once per tick.
        for (int f = 0; f < 2; ++f) {
            os::Timer::tick();
            level.runner->Tick();
            runs[batched].hashes.push_back(level.runner->Hash());
            level.draw();
        }
        runs[batched].shot = level.shot();
        runs[batched].draws = level.driver->getDrawCallCount();
        for (int k = 0; k < rocks; ++k) {
            const core::vector3df at(50.f + kvwriters::SampleRockSpacing * float(k % 4),
                                     kvwriters::SampleRockSpacing * float(k / 4), 25.f);
            int x = -1, y = -1;
            ASSERT_TRUE(level.project(at, x, y));
            runs[batched].rocksOnScreen.push_back({x, y});
            const SRgb seen = level.at(x, y);
            EXPECT_TRUE(near(seen, UnitTexel, 24)) << "rock " << k << " at " << x << "," << y << ": " << seen.r
                                                    << " " << seen.g << " " << seen.b;
        }
    }
    EXPECT_EQ(runs[0].rocksOnScreen, runs[1].rocksOnScreen);
    EXPECT_EQ(runs[0].hashes, runs[1].hashes) << "the batch is the presentation's: the match is the same";
    EXPECT_LE(runs[1].draws + u32(rocks) - 1, runs[0].draws)
        << "the rocks' draws become one: " << runs[0].draws << " unbatched, " << runs[1].draws << " batched";
    int changed = 0;
    forEachChange(runs[0].shot, runs[1].shot, [&](int, int, size_t) { ++changed; });
    // Baked in world space, the vertices round a little differently: edge
    // pixels may flip, nothing more.
    EXPECT_LE(changed, ShotW * ShotH / 100) << changed << " pixels differ";
}

// What the static batch takes, on the GL ES 2 driver: a model's mesh, not
// a model on the refraction layer (its pass is its own) nor a procedural
// body (it never draws itself into the recording); those stay in the scene.
TEST(LevelScreenshot, TheStaticBatchLeavesOutTheRefractionLayerAndProceduralBodies) {
    kvtest::TempDataDir dir;
    SEngineInit engine;
    CMatchRunner::SSetup setup;
    ASSERT_TRUE(kvlevel::writeSampleLevel(16, 0, {10002}, {80, 80, 60}, setup, false, -1, 2));
    ASSERT_TRUE(writeCommonFiles());
    SGLLevel level;
    if (!level.open(setup))
        GTEST_SKIP() << "no headless GL ES 2 context on this machine";
    IGameObjectNode* rock = level.host.CreateMeshNode("rock.bdae");
    IGameObjectNode* refracting = level.host.CreateMeshNode("rock.bdae");
    IBoxNode* box = level.host.CreateBoxNode();
    ASSERT_TRUE(rock && refracting && box);
    box->Init();
    refracting->SetRenderLayer(CHaldenSceneManager::REFRACTION_LAYER);
    const std::vector<IGameObjectNode*> nodes = {rock, refracting, box};
    for (IGameObjectNode* node : nodes)
        level.host.AttachToScene(node);
    EXPECT_EQ((std::vector<bool>{true, false, false}), level.host.CompileStaticBatch(nodes));
    const scene::CBatchSceneNode* batch = level.host.GetStaticBatch().GetNode();
    ASSERT_TRUE(batch);
    EXPECT_EQ(1u, batch->getBatchMesh()->getSegmentCount());
    EXPECT_EQ(level.host.GetGroup(), batch->getParent());
    const size_t children = level.host.GetGroup()->getChildren().size();
    level.host.ReleaseStaticBatch();
    EXPECT_FALSE(level.host.GetStaticBatch().GetNode());
    EXPECT_EQ(children - 1, level.host.GetGroup()->getChildren().size()) << "the batch left the group";
    for (IGameObjectNode* node : nodes) {
        level.host.DetachFromScene(node);
        node->Drop();
    }
}

// The units' texture: a light grey with a band across its middle rows that
// the mask gives to the team colour.
const uint32_t BodyTexel = 0xFFC8C8C8;
bool inBand(int y) { return y >= 3 && y < 5; }
uint32_t bodyTexel(int, int, void*) { return BodyTexel; }
uint32_t maskTexel(int, int y, void*) { return inBand(y) ? 0xFFFFFFFF : 0x00000000; }

// Where the entity's model stands in the scene.
core::vector3df placeOf(const SGLLevel& level, const Entity& entity) {
    const scene::ISceneNode* node = CLevelModels::GetNode(*level.runner->GetLevel(), entity.m_id);
    return node ? node->getPosition() : entity.m_position;
}

int difference(const SRgb& a, const SRgb& b) {
    return std::max(std::abs(a.r - b.r), std::max(std::abs(a.g - b.g), std::abs(a.b - b.b)));
}

// Two players' units of one template side by side, skinned and animated:
// their bands show their two team colours; the first one, walking, changes
// pose from one frame to the next inside its own box and nowhere else; and
// killed, it plays its death clip, its top sinking onto its base.
TEST(LevelScreenshot, UnitsShowTheirTeamColoursWalkAndDieInTheirClips) {
    kvtest::TempDataDir dir;
    SEngineInit engine;
    CMatchRunner::SSetup setup;
    const float size[3] = {80, 80, 60};
    ASSERT_TRUE(kvlevel::writeSampleLevel(16, 2, {10002}, size, setup, true));
    ASSERT_TRUE(kvtest::writeFile("app/native/data/unit.pvr", kvwriters::makeMippedPvr(8, 8, &bodyTexel, nullptr)));
    ASSERT_TRUE(
        kvtest::writeFile("app/native/data/unit_mask.pvr", kvwriters::makeMippedPvr(8, 8, &maskTexel, nullptr)));
    ASSERT_TRUE(writeCommonFiles());
    SGLLevel level;
    if (!level.open(setup))
        GTEST_SKIP() << "no headless GL ES 2 context on this machine";
    const std::vector<ManagedPtr<Entity>> units = entitiesOf(*level.runner);
    ASSERT_EQ(2u, units.size());
    ASSERT_NE(units[0]->m_playerId, units[1]->m_playerId);
    const ManagedPtr<Entity> walker = units[0], other = units[1];
    CGameObject* walkerObject = level.objectOf(*walker);
    ASSERT_TRUE(walkerObject && walkerObject->GetAnimation());
    IAnimationComponent& animation = *walkerObject->GetAnimation();

    // From the front, both units in sight.
    const core::vector3df middle = (placeOf(level, *walker) + placeOf(level, *other)) * 0.5f + core::vector3df(0, 0, 30);
    level.look(middle, middle + core::vector3df(0, -300, 120));
    level.draw();
    // Up the middle of each unit's front face, the texel furthest from the
    // plain body: its band's colour.
    const SRgb body = rgb((BodyTexel << 8) | 0xFF);
    SRgb bands[2];
    for (int u = 0; u < 2; ++u) {
        const core::vector3df front = placeOf(level, *units[size_t(u)]) + core::vector3df(0, -size[1] / 2, 0);
        int x = -1, low = -1, high = -1, ignored = -1;
        ASSERT_TRUE(level.project(front, x, low));
        ASSERT_TRUE(level.project(front + core::vector3df(0, 0, size[2]), ignored, high));
        ASSERT_TRUE(x >= 0 && x < ShotW && high >= 0 && low < ShotH) << x << "," << low << "," << high;
        bands[u] = body;
        for (int y = high + 1; y < low; ++y)
            if (difference(level.at(x, y), body) > difference(bands[u], body))
                bands[u] = level.at(x, y);
    }
    EXPECT_GT(difference(bands[0], bands[1]), 40) << "two team colours: " << bands[0].r << " " << bands[0].g << " "
                                                  << bands[0].b << " and " << bands[1].r << " " << bands[1].g << " "
                                                  << bands[1].b;
    EXPECT_GT(difference(bands[0], body), 24) << "recoloured, not the plain texture";
    EXPECT_GT(difference(bands[1], body), 24);

    // Walking: ticks until its walk clip plays.
    CCommandScript script;
    ASSERT_TRUE(script.Parse("2 move " + std::to_string(walker->m_id) + " " +
                             std::to_string(int(walker->m_position.X)) + " 1200\n"));
    level.runner->SetScript(script);
    const int walk = animation.FindClip("walk");
    ASSERT_GE(walk, 0);
    for (int tick = 0; tick < 30 && (!animation.GetController() || animation.GetController()->clipId != walk);
         ++tick) {
        level.runner->Tick();
        walkerObject->Update(CMatchRunner::TICK_MS);
    }
    ASSERT_TRUE(animation.GetController());
    ASSERT_EQ(walk, animation.GetController()->clipId);
    // Two frames a quarter of the sway apart, the match standing still.
    animation.SetCurrentAnimationTime(0);
    walkerObject->Update(1);
    level.draw();
    const std::vector<uint8_t> before = level.shot();
    walkerObject->Update(250);
    level.draw();
    const std::vector<uint8_t> after = level.shot();
    ASSERT_EQ(before.size(), after.size());
    // The walker's box on screen, its sway and a pixel around it included.
    int left = ShotW, right = -1, top = ShotH, bottom = -1;
    for (int corner = 0; corner < 8; ++corner) {
        const core::vector3df offset((corner & 1 ? 1 : -1) * (size[0] / 2 + size[0] / 4),
                                     (corner & 2 ? 1 : -1) * size[1] / 2, corner & 4 ? size[2] : 0.f);
        int x = -1, y = -1;
        ASSERT_TRUE(level.project(placeOf(level, *walker) + offset, x, y));
        left = std::min(left, x - 3), right = std::max(right, x + 3);
        top = std::min(top, y - 3), bottom = std::max(bottom, y + 3);
    }
    int inside = 0, outside = 0;
    forEachChange(before, after, [&](int x, int y, size_t) {
        ++(x >= left && x <= right && y >= top && y <= bottom ? inside : outside);
    });
    EXPECT_GT(inside, 20) << "the walker's pose changed inside its box";
    EXPECT_EQ(0, outside) << "nothing else changed";

    // Killed: the death clip, which sinks its top onto its base.
    int topX = -1, topY = -1;
    ASSERT_TRUE(
        level.project(placeOf(level, *walker) + core::vector3df(0, -size[1] / 2, size[2] * 0.8f), topX, topY));
    const SRgb standing = level.at(topX, topY);
    ActionDeath::Give(*walker, true);
    level.runner->Tick();
    const int death = animation.FindClip("death");
    ASSERT_GE(death, 0);
    ASSERT_EQ(death, animation.GetController()->clipId);
    walkerObject->Update(900);
    level.draw();
    const SRgb fallen = level.at(topX, topY);
    EXPECT_GT(difference(standing, fallen), 40) << "the top sank: " << fallen.r << " " << fallen.g << " " << fallen.b;
}

// A sample unit killed on a loaded level: its death clip starts the
// explosion through the level's effect holders, the holder's particle
// systems hang under the unit's model, and the frame draws their quads round
// the unit; nothing changes outside the explosion's reach.
TEST(LevelScreenshot, ASampleUnitsDeathDrawsTheExplosion) {
    kvtest::TempDataDir dir;
    SEngineInit engine;
    CMatchRunner::SSetup setup;
    const float size[3] = {40, 40, 30};
    ASSERT_TRUE(kvlevel::writeSampleLevel(16, 2, {10002}, size, setup, true));
    ASSERT_TRUE(writeCommonFiles());
    SGLLevel level;
    level.effects.reset(new CEffectsManager());
    if (!level.open(setup))
        GTEST_SKIP() << "no headless GL ES 2 context on this machine";
    const std::vector<ManagedPtr<Entity>> units = entitiesOf(*level.runner);
    ASSERT_FALSE(units.empty());
    const ManagedPtr<Entity> victim = units[0];
    CGameObject* object = level.objectOf(*victim);
    ASSERT_TRUE(object && object->GetAnimation());
    const core::vector3df place = placeOf(level, *victim);
    level.look(place, place + core::vector3df(0, -400, 200));
    level.draw();
    const std::vector<uint8_t> before = level.shot();
    EXPECT_FALSE(object->HasLinkedEffect("explosion"));

    ActionDeath::Give(*victim, true);
    level.runner->Tick();
    object->Update(1);
    ASSERT_TRUE(object->HasLinkedEffect("explosion")) << "the death clip's event started the explosion";
    // Its particle systems hang under the unit's model.
    scene::ISceneNode* model = CGameObjectSceneHost::SceneNodeOf(object->GetSceneNode());
    ASSERT_TRUE(model);
    size_t systems = 0;
    for (CGameObject* linked : object->GetLinks()) {
        const CEffectComponent* effect =
            linked ? dynamic_cast<const CEffectComponent*>(linked->GetComponent(ECT_BUILTIN_EFFECT)) : nullptr;
        for (size_t i = 0; effect && i < effect->GetNodes().size(); ++i) {
            ++systems;
            EXPECT_EQ(model, effect->GetNodes()[i]->getParent());
        }
    }
    EXPECT_EQ(2u, systems) << "the explosion's fire and flash";
    // A few frames: the burst and its first motion.
    for (int frame = 0; frame < 3; ++frame)
        level.draw();
    const std::vector<uint8_t> after = level.shot();
    ASSERT_EQ(before.size(), after.size());

    // The explosion's reach on screen: its emitter box, its grown quads
    // and their drift, round the unit's place.
    const float reach = 150.f;
    int left = ShotW, right = -1, top = ShotH, bottom = -1;
    for (int corner = 0; corner < 8; ++corner) {
        const core::vector3df offset(corner & 1 ? reach : -reach, corner & 2 ? reach : -reach,
                                     corner & 4 ? reach : -reach);
        int x = -1, y = -1;
        if (!level.project(place + offset, x, y))
            continue;
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
    }
    int inside = 0, outside = 0, fiery = 0;
    forEachChange(before, after, [&](int x, int y, size_t i) {
        ++(x >= left && x <= right && y >= top && y <= bottom ? inside : outside);
        // Orange to yellow fire over what was there.
        if (after[i] >= 200 && after[i + 2] < 160 && after[i] > before[i] + 20)
            ++fiery;
    });
    EXPECT_GT(inside, 40) << "the explosion's quads round the unit";
    EXPECT_GT(fiery, 20) << "in the fire's colours";
    EXPECT_EQ(0, outside) << "nothing beyond its reach";
}

// A laser shot of one sample unit at an enemy three places along, through
// the level's beam pool and the frame, in the sample content's
// transparency material with a red laser texture: the beam adds its red
// over the line between the shot's launch and target points while it
// burns, nothing beside it or past its target, and nothing once it has hit.
const uint32_t LaserTexel = 0xFFFF0000;
uint32_t laserTexel(int, int, void*) { return LaserTexel; }

TEST(LevelScreenshot, ALaserBeamJoinsTwoUnitsWhileItBurns) {
    kvtest::TempDataDir dir;
    SEngineInit engine;
    CMatchRunner::SSetup setup;
    const float size[3] = {40, 40, 30};
    const int laserTemplate = 3;
    ASSERT_TRUE(kvlevel::writeSampleLevel(16, 4, {10000 + laserTemplate}, size, setup, false, laserTemplate));
    ASSERT_TRUE(writeCommonFiles());
    ASSERT_TRUE(kvtest::writeFile("app/native/data/transparency_material.bdae", kvwriters::buildTransparencyMaterial()));
    ASSERT_TRUE(kvtest::writeFile("app/native/data/laser_01.pvr", kvwriters::makeMippedPvr(8, 8, &laserTexel, nullptr)));
    SGLLevel level;
    if (!level.open(setup))
        GTEST_SKIP() << "no headless GL ES 2 context on this machine";
    Game& game = *level.runner->GetGame();
    CLevel& match = *level.runner->GetLevel();
    const std::vector<ManagedPtr<Entity>> units = entitiesOf(*level.runner);
    ASSERT_EQ(4u, units.size());
    for (const ManagedPtr<Entity>& unit : units)
        unit->ResetActions();
    const ManagedPtr<Entity> shooter = units[0], target = units[3];
    ASSERT_NE(shooter->m_playerId, target->m_playerId);
    const core::vector3df from = placeOf(level, *shooter), to = placeOf(level, *target);
    const core::vector3df middle = (from + to) * 0.5f;
    level.look(middle, middle + core::vector3df(0, -300, 700));
    CWorldBeams beams;
    level.draw();
    const std::vector<uint8_t> before = level.shot();

    game.InitProjectile(shooter, target, shooter->m_props->weapons[0]);
    const Projectile* shot = game.m_activeProjectiles;
    ASSERT_TRUE(shot);
    level.runner->Tick();
    beams.UpdateProjectiles(match, game.m_activeProjectiles);
    const core::vector3df launch = shot->m_state.launchPoint, hit = shot->m_state.targetPoint;
    CLaserSceneNode* laser = CGameObjectSceneHost::LaserOf(beams.GetProjectileBeam(shot->m_id, 0)->GetSceneNode());
    ASSERT_TRUE(laser) << "the beam pool's element is a laser node";
    EXPECT_EQ(20.f, laser->getHalfWidth());
    EXPECT_EQ(1, laser->getFrameCount());
    EXPECT_EQ(hit - launch, laser->getDirection());
    // Lightnings of the same pool: wider, four frames a row. This data has
    // no texture of theirs: it is missed once, not at every beam.
    int missed = 0;
    {
        quarn::CCaptureLogger log;
        for (int n = 0; n < 2; ++n) {
            CGameObject* lightning = CWorldBeams::StartLightning(match, CWorldBeams::LIGHTNING);
            CLaserSceneNode* bolt = lightning ? CGameObjectSceneHost::LaserOf(lightning->GetSceneNode()) : nullptr;
            ASSERT_TRUE(bolt);
            EXPECT_EQ(75.f, bolt->getHalfWidth());
            EXPECT_EQ(4, bolt->getFrameCount());
            EXPECT_FLOAT_EQ(0.25f, bolt->getRowStep());
            CWorldBeams::UpdateLightning(match, lightning, core::vector3df(), core::vector3df(), true);
        }
        for (const auto& entry : log.entries())
            missed += entry.text.find("lightning_effect") != std::string::npos;
    }
    EXPECT_EQ(1, missed);
    level.draw();
    // Along the beam, from a quarter to three quarters of its length.
    for (float f : {0.25f, 0.5f, 0.75f}) {
        int x = -1, y = -1;
        ASSERT_TRUE(level.project(launch + (hit - launch) * f, x, y));
        const size_t i = (size_t(ShotH - 1 - y) * ShotW + size_t(x)) * 4;
        const SRgb was{before[i], before[i + 1], before[i + 2]};
        const SRgb seen = level.at(x, y);
        EXPECT_GT(seen.r, was.r + 60) << "the beam's red at " << f << ": " << seen.r << " " << seen.g << " " << seen.b;
        EXPECT_NEAR(seen.g, was.g, 12) << "added to what lies behind, at " << f;
        EXPECT_NEAR(seen.b, was.b, 12) << "added to what lies behind, at " << f;
    }
    // Its half-width is 20: 80 to the side, and past the target, the frame
    // is as it was.
    const std::vector<uint8_t> during = level.shot();
    for (const core::vector3df& away : {(launch + hit) * 0.5f + core::vector3df(0, 80, 0),
                                        (launch + hit) * 0.5f + core::vector3df(0, -80, 0),
                                        hit + core::vector3df(120, 0, 0)}) {
        int x = -1, y = -1;
        ASSERT_TRUE(level.project(away, x, y));
        ASSERT_TRUE(x >= 0 && x < ShotW && y >= 0 && y < ShotH);
        const size_t i = (size_t(ShotH - 1 - y) * ShotW + size_t(x)) * 4;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(int(before[i + c]), int(during[i + c]), 8) << "untouched at " << x << ", " << y;
    }

    for (int tick = 0; tick < 40 && game.m_activeProjectiles; ++tick) {
        level.runner->Tick();
        beams.UpdateProjectiles(match, game.m_activeProjectiles);
    }
    ASSERT_FALSE(game.m_activeProjectiles) << "the shot has hit";
    level.draw();
    int x = -1, y = -1;
    ASSERT_TRUE(level.project((launch + hit) * 0.5f, x, y));
    const size_t i = (size_t(ShotH - 1 - y) * ShotW + size_t(x)) * 4;
    EXPECT_NEAR(int(before[i]), level.at(x, y).r, 8) << "gone with its shot";
}

// The tap marker of a ground order in the loaded sample level: its model
// (the library's "marker.bdae") on the ground where it was asked for,
// absent before the order and after its time.
const uint32_t MarkerTexel = 0xFFF0E010; // a yellow neither the sky nor the ground shows
uint32_t markerTexel(int, int, void*) { return MarkerTexel; }

TEST(LevelScreenshot, AGroundOrdersTapMarkerStandsOnTheGround) {
    kvtest::TempDataDir dir;
    SEngineInit engine;
    CMatchRunner::SSetup setup;
    ASSERT_TRUE(kvlevel::writeSampleLevel(16, 0, {}, {80, 80, 60}, setup));
    kvwriters::SSampleModel marker;
    marker.id = "marker";
    marker.texture = "marker.tga";
    marker.size[0] = marker.size[1] = 40.f;
    marker.size[2] = 10.f;
    ASSERT_TRUE(kvtest::writeFile("app/native/data/marker.bdae", kvwriters::buildSampleModel(marker)));
    ASSERT_TRUE(kvtest::writeFile("app/native/data/marker.pvr", kvwriters::makeMippedPvr(8, 8, &markerTexel, nullptr)));
    ASSERT_TRUE(writeCommonFiles());
    SGLLevel level;
    if (!level.open(setup))
        GTEST_SKIP() << "no headless GL ES 2 context on this machine";
    CLevel& match = *level.runner->GetLevel();
    Game& game = *level.runner->GetGame();
    const core::vector3df point(200.f, -200.f, 0.f);
    const float ground = game.m_terrain->GetGroundUnitZ(point.X, point.Y);
    const core::vector3df onGround(point.X, point.Y, ground);
    level.look(onGround, onGround + core::vector3df(0, -400, 500));
    CWorldMarkers markers;
    markers.Update(&match, &game, 33.f);
    level.draw();
    int x = -1, y = -1;
    ASSERT_TRUE(level.project(onGround, x, y));
    const SRgb before = level.at(x, y);
    EXPECT_FALSE(near(before, MarkerTexel, 40)) << "no marker yet";

    markers.RestartClickTarget(match, game, point + core::vector3df(0, 0, 900.f), 0);
    markers.Update(&match, &game, 33.f);
    level.draw();
    const SRgb shown = level.at(x, y);
    EXPECT_TRUE(near(shown, MarkerTexel, 40)) << "the move marker: " << shown.r << " " << shown.g << " " << shown.b;
    // Its two-fold scale: 80 units across, so a point 60 to the side is
    // still on it, and one 120 away is not.
    int sideX = -1, sideY = -1, farX = -1, farY = -1;
    ASSERT_TRUE(level.project(onGround + core::vector3df(30.f, 0, 0), sideX, sideY));
    ASSERT_TRUE(level.project(onGround + core::vector3df(120.f, 0, 0), farX, farY));
    EXPECT_TRUE(near(level.at(sideX, sideY), MarkerTexel, 40));
    EXPECT_FALSE(near(level.at(farX, farY), MarkerTexel, 40));

    markers.Update(&match, &game, float(CWorldMarkers::PLAIN_MARKER_MS));
    level.draw();
    EXPECT_FALSE(near(level.at(x, y), MarkerTexel, 40)) << "gone after its time";
}

// The sample level's trigger, loaded from its record, stands as its box on
// screen: the top and the near side in their record's colours where the
// projection puts them, the ground beside it untouched. Its top made half
// transparent white blends over what the box hides, drawn after it in the
// transparent pass; the match's state is the headless runner's throughout.
TEST(LevelScreenshot, TheSampleTriggersBoxStandsInItsColoursAndBlendsItsTranslucentTop) {
    kvtest::TempDataDir dir;
    SEngineInit engine;
    CMatchRunner::SSetup setup;
    ASSERT_TRUE(kvlevel::writeSampleLevel(16, 2, {10002}, {40, 40, 30}, setup));
    ASSERT_TRUE(writeCommonFiles());
    // The same match headless first (one match lives at a time).
    std::vector<uint64_t> headless;
    {
        CMatchRunner runner;
        ASSERT_TRUE(runner.Load(setup));
        for (int tick = 0; tick < 2; ++tick) {
            runner.Tick();
            headless.push_back(runner.Hash());
        }
    }
    SGLLevel level;
    level.unlit = true;
    if (!level.open(setup))
        GTEST_SKIP() << "no headless GL ES 2 context on this machine";
    CGameObject* trigger = level.runner->GetLevel()->FindObject(kvwriters::SAMPLE_BOX_ID);
    ASSERT_TRUE(trigger);
    IBoxNode* body = dynamic_cast<IBoxNode*>(trigger->GetSceneNode());
    ASSERT_TRUE(body);
    const float* at = kvwriters::SampleBoxPlace;
    const float* size = kvwriters::SampleBoxSize;
    const core::vector3df top(at[0], at[1], size[2]);
    level.look(top, top + core::vector3df(0, -500, 400));
    level.draw();
    EXPECT_EQ(headless[0], level.runner->Hash()) << "drawing leaves the match as the headless runner's";

    auto pixelOf = [&](const core::vector3df& point, SRgb& seen) {
        int x = -1, y = -1;
        if (!level.project(point, x, y) || x < 0 || y < 0 || x >= ShotW || y >= ShotH)
            return false;
        seen = level.at(x, y);
        return true;
    };
    auto argb = [](unsigned rgba) { return 0xFF000000u | (rgba >> 8); };
    SRgb onTop{}, onSide{}, beside{};
    ASSERT_TRUE(pixelOf(top, onTop));
    EXPECT_TRUE(near(onTop, argb(kvwriters::SAMPLE_BOX_TOP), 12)) << onTop.r << " " << onTop.g << " " << onTop.b;
    ASSERT_TRUE(pixelOf(core::vector3df(at[0], at[1] - size[1] / 2, size[2] / 2), onSide));
    EXPECT_TRUE(near(onSide, argb(kvwriters::SAMPLE_BOX_SIDE), 12)) << onSide.r << " " << onSide.g << " "
                                                                     << onSide.b;
    ASSERT_TRUE(pixelOf(core::vector3df(at[0] + 2.5f * size[0], at[1], 10), beside));
    EXPECT_FALSE(near(beside, argb(kvwriters::SAMPLE_BOX_TOP), 40) || near(beside, argb(kvwriters::SAMPLE_BOX_SIDE), 40))
        << "beside the box: " << beside.r << " " << beside.g << " " << beside.b;

    // Without its top, what the box hides there; then the top half white.
    body->SetFaceType(0, 0);
    level.draw();
    SRgb hidden{};
    ASSERT_TRUE(pixelOf(top, hidden));
    body->SetFaceType(0, 1);
    body->ChangeFaceColor(0, video::SColor(255, 255, 255, 128));
    level.draw();
    SRgb blended{};
    ASSERT_TRUE(pixelOf(top, blended));
    const SRgb expected{(hidden.r + 255) / 2, (hidden.g + 255) / 2, (hidden.b + 255) / 2};
    EXPECT_LE(difference(blended, expected), 12) << "half white over " << hidden.r << " " << hidden.g << " "
                                                 << hidden.b << ": " << blended.r << " " << blended.g << " "
                                                 << blended.b;
    level.runner->Tick();
    EXPECT_EQ(headless[1], level.runner->Hash());
}

} // namespace
