// The 3D part of a level frame with 300 units on screen: the scene's
// update, the game scene manager's frame (the global root's frustum copy,
// the tree walk with the frustum-list culling, registration, the solid
// sort, the draw calls) and the dropped refraction pass, on the null driver,
// beside a hand-written loop that issues the same 300 draws through the
// driver (world transform, material, draw of the unit's buffer) with
// nothing else. Both report the time per unit; the frame also its draw
// calls per frame.
#include "Quarn/SceneManager/CGlobalRootSceneNode.h"
#include "Quarn/SceneManager/CHaldenSceneManager.h"

#include "quarn/core/quarnInit.h"
#include "quarn/io/IFileSystem.h"
#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/scene/CMeshBuffer.h"
#include "quarn/scene/CMeshSceneNode.h"
#include "quarn/scene/ECullingTypes.h"
#include "quarn/scene/geometryCreators.h"
#include "quarn/video/buffer/CPrimitiveStream.h"
#include "quarn/video/driver/CNullDriver.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace quarn;
using namespace quarn::scene;

namespace {

const u32 Units = 300;
const u32 UnitColumns = 20;

// The null driver counting the draws that reach the implementation.
class CCountingDriver : public video::CNullDriver {
public:
    CCountingDriver() : CNullDriver(video::SDriverCreationParameters()) {}
    u32 drawImpl(const video::CVertexStreams&, const video::CPrimitiveStream& primitives,
                 video::CDriverBinding**) override {
        ++draws;
        return primitives.getPrimitiveCount();
    }
    u32 draws = 0;
};

struct SLevelScene {
    SLevelScene() {
        quarn::init();
        driver = new CCountingDriver();
        smgr = boost::intrusive_ptr<CHaldenSceneManager>(
            new CHaldenSceneManager(driver, boost::intrusive_ptr<io::IFileSystem>()), false);
        const boost::intrusive_ptr<video::CMaterialRenderer> renderer =
            driver->getMaterialRendererManager()->createPinkWireFrameMaterialRenderer("Solid");
        const boost::intrusive_ptr<CMesh> cube = createCubeMesh(0x60003, driver, 40);
        cube->setMaterial(0, video::CMaterial::allocate(renderer, "Solid"), 0);
        // The game camera's view: from above and behind, down onto the units.
        camera = new CCameraSceneNode(-1, core::vector3df(0, -2200, 2400), core::vector3df(0, 0, 0), false);
        camera->setUpVector(core::vector3df(0, 0, 1));
        camera->setFarValue(10000);
        smgr->getRootSceneNode()->addChild(camera);
        camera->drop();
        smgr->setActiveCamera(camera);
        // A block of units on 200-unit tiles, every one on screen.
        for (u32 i = 0; i < Units; ++i) {
            const f32 x = ((f32)(i % UnitColumns) - UnitColumns / 2.0f) * 90.f;
            const f32 y = ((f32)(i / UnitColumns) - 7.5f) * 90.f;
            CMeshSceneNode* unit = smgr->addMeshSceneNode(cube, smgr->GetGlobalRoot(), -1, core::vector3df(x, y, 20));
            unit->setAutomaticCulling(ECT_FRUSTUM_BOX_3);
        }
        smgr->update(0);
        smgr->drawAll();
        smgr->drawAllRefraction(false);
    }
    ~SLevelScene() {
        smgr.reset();
        driver->drop();
        quarn::exit();
    }
    CCountingDriver* driver;
    boost::intrusive_ptr<CHaldenSceneManager> smgr;
    CCameraSceneNode* camera;
};

SLevelScene& levelScene() {
    static SLevelScene instance;
    return instance;
}

void perUnit(benchmark::State& state) {
    state.counters["per_unit"] =
        benchmark::Counter((f64)Units, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

__attribute__((noinline)) void drawLevelFrame(CHaldenSceneManager& smgr) {
    smgr.update(0);
    smgr.drawAll();
    smgr.drawAllRefraction(false);
}

void BM_LevelSceneFrame(benchmark::State& state) {
    SLevelScene& s = levelScene();
    u32 draws = 0;
    for (auto _ : state) {
        s.driver->draws = 0;
        drawLevelFrame(*s.smgr);
        draws = s.driver->draws;
    }
    state.counters["draw_calls"] = (f64)draws;
    perUnit(state);
}
BENCHMARK(BM_LevelSceneFrame);

struct SUnitDraw {
    core::matrix4 world;
};

__attribute__((noinline)) void drawHandWritten(const std::vector<SUnitDraw>& units,
                                               const boost::intrusive_ptr<video::CMaterial>& material,
                                               const CMeshBuffer& buffer, video::IVideoDriver& driver) {
    for (const SUnitDraw& unit : units) {
        driver.setTransform(video::ETS_WORLD, unit.world);
        driver.setMaterial(material, material->getTechnique(), 0);
        driver.draw(*buffer.getVertexStreams(), buffer.getPrimitiveStream());
    }
}

void BM_HandWrittenDraws(benchmark::State& state) {
    SLevelScene& s = levelScene();
    std::vector<SUnitDraw> units;
    const CMeshSceneNode* first = nullptr;
    for (ISceneNode* node : s.smgr->GetGlobalRoot()->getChildren()) {
        units.push_back(SUnitDraw{node->getAbsoluteTransformation()});
        if (!first)
            first = static_cast<const CMeshSceneNode*>(node);
    }
    const boost::intrusive_ptr<video::CMaterial> material = first->getMesh()->getMaterial(0);
    const boost::intrusive_ptr<CMeshBuffer> buffer = first->getMesh()->getMeshBuffer(0);
    u32 draws = 0;
    for (auto _ : state) {
        s.driver->draws = 0;
        drawHandWritten(units, material, *buffer, *s.driver);
        draws = s.driver->draws;
    }
    state.counters["draw_calls"] = (f64)draws;
    perUnit(state);
}
BENCHMARK(BM_HandWrittenDraws);

} // namespace
