// A 257 x 257 terrain (16 x 16 patches of 17, four levels, 32-bit indices)
// seen by a camera that circles it, each frame far enough from the last to
// pass the movement early-out: the frame through the scene manager on the
// null driver, whose cost is the terrain's level pass (a distance per patch)
// and its index rebuild with crack snapping. Beside it, the plain rebuild of
// every cell's six indices at full detail, which a terrain without levels
// would write (and upload) instead. Both report the time per frame.
#include "quarn/core/quarnInit.h"
#include "quarn/io/IFileSystem.h"
#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/scene/CTerrainSceneNode.h"
#include "quarn/video/driver/CNullDriver.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/image/CImage.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace quarn;
using namespace quarn::scene;

namespace {

const s32 Side = 257;
// Camera stops on a circle over the terrain's edges, about 16 units apart
// (the early-out is 10), so that every level is in use.
const s32 PathSteps = 48;

struct STerrainScene {
    STerrainScene() {
        quarn::init();
        driver = new video::CNullDriver(video::SDriverCreationParameters());
        smgr = boost::intrusive_ptr<CSceneManager>(
            new CSceneManager(driver, boost::intrusive_ptr<io::IFileSystem>()), false);
        // Rolling hills, so that the patch boxes differ in height.
        boost::intrusive_ptr<video::CImage> image(
            new video::CImage(video::EPF_A8R8G8B8, core::dimension2d<s32>(Side, Side)));
        for (s32 y = 0; y < Side; ++y)
            for (s32 x = 0; x < Side; ++x) {
                const u32 h = (u32)(100 + 60 * std::sin(x * 0.05) * std::cos(y * 0.07));
                image->setPixel(x, y, video::SColor(h, h, h, 255));
            }
        terrain = new CTerrainSceneNode(boost::intrusive_ptr<io::IFileSystem>(), -1, 0x60003, 5, ETPS_17,
                                        core::vector3df(0, 0, 0), core::quaternion(), core::vector3df(1, 0.2f, 1));
        smgr->getRootSceneNode()->addChild(terrain);
        terrain->drop();
        terrain->loadHeightMap(image.get(), video::SColor(255, 255, 255, 255), 1);
        const boost::intrusive_ptr<video::CMaterialRenderer> renderer =
            driver->getMaterialRendererManager()->createPinkWireFrameMaterialRenderer("Solid");
        terrain->getMesh()->setMaterial(0, video::CMaterial::allocate(renderer, "Solid"), 0);
        camera = new CCameraSceneNode(-1, core::vector3df(0, 60, 0), centre(), false);
        smgr->getRootSceneNode()->addChild(camera);
        camera->drop();
        smgr->setActiveCamera(camera);
        for (s32 i = 0; i < PathSteps; ++i) {
            const f64 angle = 2 * 3.14159265358979 * i / PathSteps;
            path.push_back(centre() + core::vector3df((f32)(120 * std::cos(angle)), 40, (f32)(120 * std::sin(angle))));
        }
    }
    ~STerrainScene() {
        smgr.reset();
        driver->drop();
        quarn::exit();
    }
    static core::vector3df centre() { return core::vector3df(128, 0, 128); }

    video::CNullDriver* driver;
    boost::intrusive_ptr<CSceneManager> smgr;
    CTerrainSceneNode* terrain;
    CCameraSceneNode* camera;
    std::vector<core::vector3df> path;
};

STerrainScene& scene() {
    static STerrainScene instance;
    return instance;
}

// One frame from the next camera stop, on its own for instruction counts.
__attribute__((noinline)) void terrainFrame(STerrainScene& s, s32 step) {
    s.camera->setPosition(s.path[step]);
    s.camera->setTarget(STerrainScene::centre());
    s.camera->updateAbsolutePosition(false);
    s.smgr->drawAll();
}

void BM_TerrainLevelsAndIndicesPerFrame(benchmark::State& state) {
    STerrainScene& s = scene();
    // One lap first: every stop must give other levels than the one before,
    // or the early-out would be measured instead of the pass.
    std::vector<s32> before, after;
    s64 unchanged = 0, indices = 0;
    for (s32 step = 0; step < PathSteps; ++step) {
        s.terrain->getCurrentLODOfPatches(before);
        terrainFrame(s, step);
        s.terrain->getCurrentLODOfPatches(after);
        unchanged += before == after;
        indices += s.terrain->getIndexCount();
    }
    s32 step = 0;
    for (auto _ : state) {
        terrainFrame(s, step);
        step = (step + 1) % PathSteps;
    }
    state.counters["indices_per_frame"] = (f64)indices / PathSteps;
    state.counters["unchanged_stops"] = (f64)unchanged;
}
BENCHMARK(BM_TerrainLevelsAndIndicesPerFrame);

// Every cell of the grid as two triangles, in the terrain's corner order.
__attribute__((noinline)) void fullDetailIndices(std::vector<u32>& out) {
    u32* write = out.data();
    for (u32 x = 0; x < Side - 1; ++x)
        for (u32 z = 0; z < Side - 1; ++z) {
            const u32 i11 = x * Side + z, i21 = i11 + 1, i12 = i11 + Side, i22 = i12 + 1;
            write[0] = i12, write[1] = i11, write[2] = i22;
            write[3] = i22, write[4] = i11, write[5] = i21;
            write += 6;
        }
}

void BM_PlainFullDetailIndicesPerFrame(benchmark::State& state) {
    std::vector<u32> indices(6u * (Side - 1) * (Side - 1));
    for (auto _ : state) {
        fullDetailIndices(indices);
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    state.counters["indices_per_frame"] = (f64)indices.size();
}
BENCHMARK(BM_PlainFullDetailIndicesPerFrame);

} // namespace
