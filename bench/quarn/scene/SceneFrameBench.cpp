// One frame of 5,000 mesh nodes, half of them behind the camera, through the
// scene manager on the null driver (the animation pass over the tree, then
// the draw: tree walk, box and plane culling, registration, the solid sort,
// the draw calls of the survivors), beside a hand-written frame doing each
// of those steps over the same nodes kept in arrays: a pass that would
// recompute the world matrix and box of each node that moved (none does, as
// in the scene manager's frame), the box-frustum test of each node's world
// box, an entry per survivor in a list, the list heap sorted by the order
// the frame sorts it by, and the same three driver calls per survivor (world transform,
// material, draw of the cube's buffer). Both report the time per node.
#include "quarn/core/quarnInit.h"
#include "quarn/io/IFileSystem.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/scene/CMeshBuffer.h"
#include "quarn/scene/CMeshSceneNode.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/scene/SViewFrustum.h"
#include "quarn/scene/geometryCreators.h"
#include "quarn/video/driver/CNullDriver.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace quarn;
using namespace quarn::scene;

namespace {

const u32 NodeCount = 5000;
const u32 Columns = 50;

struct SScene {
    SScene() {
        quarn::init();
        driver = new video::CNullDriver(video::SDriverCreationParameters());
        smgr = boost::intrusive_ptr<CSceneManager>(
            new CSceneManager(driver, boost::intrusive_ptr<io::IFileSystem>()), false);
        const boost::intrusive_ptr<video::CMaterialRenderer> renderer =
            driver->getMaterialRendererManager()->createPinkWireFrameMaterialRenderer("Solid");
        const boost::intrusive_ptr<CMesh> cube = createCubeMesh(0x60003, driver, 1);
        cube->setMaterial(0, video::CMaterial::allocate(renderer, "Solid"), 0);
        camera = new CCameraSceneNode(-1, core::vector3df(0, 0, 0), core::vector3df(0, 0, 100), false);
        smgr->getRootSceneNode()->addChild(camera);
        camera->drop();
        smgr->setActiveCamera(camera);
        // Rows of cubes in front of the camera alternate with rows behind it.
        for (u32 i = 0; i < NodeCount; ++i) {
            const f32 x = (f32)(i % Columns) - Columns / 2.0f;
            const f32 row = (f32)(i / Columns / 2);
            const f32 z = (i / Columns) % 2 ? -(20 + row) : 20 + row;
            smgr->addMeshSceneNode(cube, 0, -1, core::vector3df(x * 0.5f, 0, z));
        }
        smgr->update(0);
        smgr->drawAll();
    }
    ~SScene() {
        smgr.reset();
        driver->drop();
        quarn::exit();
    }
    video::CNullDriver* driver;
    boost::intrusive_ptr<CSceneManager> smgr;
    CCameraSceneNode* camera;
};

SScene& scene() {
    static SScene instance;
    return instance;
}

void perNode(benchmark::State& state) {
    state.counters["per_node"] =
        benchmark::Counter((f64)NodeCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One frame on its own, so that an instruction count can be taken of it.
__attribute__((noinline)) void drawOneFrame(CSceneManager& smgr) {
    smgr.update(0);
    smgr.drawAll();
}

void BM_SceneManagerFrame(benchmark::State& state) {
    SScene& s = scene();
    for (auto _ : state)
        drawOneFrame(*s.smgr);
    state.counters["registered"] = (f64)s.smgr->getParameters()->getInt("calls");
    perNode(state);
}
BENCHMARK(BM_SceneManagerFrame);

// The culling test of the frame (box, then the six planes), written out.
bool culled(const core::aabbox3df& box, const SViewFrustum& frustum) {
    const core::aabbox3df& view = frustum.BoundingBox;
    if (!(box.MinEdge.X <= view.MaxEdge.X && box.MinEdge.Y <= view.MaxEdge.Y && box.MinEdge.Z <= view.MaxEdge.Z &&
          box.MaxEdge.X >= view.MinEdge.X && box.MaxEdge.Y >= view.MinEdge.Y && box.MaxEdge.Z >= view.MinEdge.Z))
        return true;
    for (s32 i = 0; i < SViewFrustum::EP_COUNT; ++i) {
        const core::plane3df& plane = frustum.Planes[i];
        const core::vector3df corner(plane.Normal.X < 0 ? box.MaxEdge.X : box.MinEdge.X,
                                     plane.Normal.Y < 0 ? box.MaxEdge.Y : box.MinEdge.Y,
                                     plane.Normal.Z < 0 ? box.MaxEdge.Z : box.MinEdge.Z);
        if (plane.Normal.dotProduct(corner) + plane.D > 0)
            return true;
    }
    return false;
}

// What the frame keeps of a survivor: the node (here its world matrix), its
// material (held) and layer. Mesh nodes register without a material, so the
// frame's solid sort orders them by layer, then node; so does this one.
struct SSurvivor {
    const ISceneNode* node;
    const core::matrix4* world;
    boost::intrusive_ptr<video::CMaterial> material;
    s32 layer;
    bool operator<(const SSurvivor& other) const {
        return layer != other.layer ? layer > other.layer : node < other.node;
    }
};

struct SHandWrittenScene {
    std::vector<u8> moved;
    std::vector<core::matrix4> locals;
    std::vector<core::aabbox3df> localBoxes;
    std::vector<core::aabbox3df> boxes;
    std::vector<const ISceneNode*> nodes;
    std::vector<core::matrix4> worlds;
    boost::intrusive_ptr<video::CMaterial> material;
    boost::intrusive_ptr<CMeshBuffer> buffer;
};

__attribute__((noinline)) void drawHandWrittenFrame(SHandWrittenScene& scene, const SViewFrustum& frustum,
                                                    video::IVideoDriver& driver, std::vector<SSurvivor>& survivors) {
    // The nodes hang from the root, which stays at the origin.
    for (size_t i = 0; i < scene.moved.size(); ++i) {
        if (scene.moved[i]) {
            scene.worlds[i] = scene.locals[i];
            scene.boxes[i] = scene.localBoxes[i];
            scene.worlds[i].transformBoxEx(scene.boxes[i]);
            scene.moved[i] = 0;
        }
    }
    survivors.clear();
    for (size_t i = 0; i < scene.boxes.size(); ++i) {
        if (!culled(scene.boxes[i], frustum))
            survivors.push_back(SSurvivor{scene.nodes[i], &scene.worlds[i], scene.material, 0});
    }
    // A heap sort, as the frame's: the engine's render lists are heap
    // sorted, which fixes where entries that tie end up.
    std::make_heap(survivors.begin(), survivors.end());
    std::sort_heap(survivors.begin(), survivors.end());
    for (const SSurvivor& survivor : survivors) {
        driver.setTransform(video::ETS_WORLD, *survivor.world);
        driver.setMaterial(survivor.material, survivor.material->getTechnique(), 0);
        driver.draw(*scene.buffer->getVertexStreams(), scene.buffer->getPrimitiveStream());
    }
}

void BM_HandWrittenFrame(benchmark::State& state) {
    SScene& s = scene();
    SHandWrittenScene hand;
    std::vector<ISceneNode*> meshNodes;
    for (ISceneNode* node : s.smgr->getRootSceneNode()->getChildren()) {
        if (node != s.camera)
            meshNodes.push_back(node);
    }
    for (ISceneNode* node : meshNodes) {
        hand.moved.push_back(0);
        hand.locals.push_back(node->getRelativeTransformation());
        hand.localBoxes.push_back(node->getBoundingBox());
        hand.boxes.push_back(node->getTransformedBoundingBox());
        hand.nodes.push_back(node);
        hand.worlds.push_back(node->getAbsoluteTransformation());
    }
    const CMeshSceneNode& first = static_cast<const CMeshSceneNode&>(*meshNodes[0]);
    hand.material = first.getMesh()->getMaterial(0);
    hand.buffer = first.getMesh()->getMeshBuffer(0);
    const SViewFrustum& frustum = *s.camera->getViewFrustum();
    std::vector<SSurvivor> survivors;
    survivors.reserve(hand.boxes.size());
    for (auto _ : state)
        drawHandWrittenFrame(hand, frustum, *s.driver, survivors);
    state.counters["registered"] = (f64)survivors.size();
    perNode(state);
}
BENCHMARK(BM_HandWrittenFrame);

} // namespace
