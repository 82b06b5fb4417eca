// Absolute transforms of a 10,000-node tree, six levels deep, after the root
// moved: through the scene nodes (the recursive update, and the frame's
// animation pass that also runs it) beside a hand-written loop of plain 4x4
// products over the same hierarchy laid out as arrays in parent order.
#include "quarn/core/quarnInit.h"
#include "quarn/scene/CEmptySceneNode.h"

#include <benchmark/benchmark.h>

#include <boost/intrusive_ptr.hpp>

#include <random>
#include <vector>

using namespace quarn;
using namespace quarn::scene;

namespace {

const int NodeCount = 10000;
const int Levels = 6;
const int Branching = 7;

// Breadth first: node i's parent comes before it; levels 0 to 5, the last
// one filled until the count is reached.
struct SHierarchy {
    std::vector<int> parent;
    std::vector<core::vector3df> position;
    std::vector<core::quaternion> rotation;

    SHierarchy() {
        std::mt19937 random(1234);
        std::uniform_real_distribution<f32> offset(-5.0f, 5.0f);
        std::uniform_real_distribution<f32> angle(0.1f, 1.5f);
        std::vector<int> level{0};
        parent.push_back(-1);
        for (int depth = 1; depth < Levels && (int)parent.size() < NodeCount; ++depth) {
            std::vector<int> next;
            for (int p : level) {
                for (int b = 0; b < Branching && (int)parent.size() < NodeCount; ++b) {
                    next.push_back((int)parent.size());
                    parent.push_back(p);
                }
            }
            level.swap(next);
        }
        for (size_t i = 0; i < parent.size(); ++i) {
            position.push_back(core::vector3df(offset(random), offset(random), offset(random)));
            rotation.push_back(core::quaternion(angle(random), angle(random), angle(random)));
        }
    }
};

const SHierarchy& hierarchy() {
    static const SHierarchy h;
    return h;
}

struct SSceneTree {
    boost::intrusive_ptr<CEmptySceneNode> root;

    SSceneTree() {
        // The engine's scratch heap, which the animation pass walks from, as
        // in every program; a second start changes nothing.
        quarn::init();
        const SHierarchy& h = hierarchy();
        std::vector<ISceneNode*> nodes;
        root = boost::intrusive_ptr<CEmptySceneNode>(new CEmptySceneNode(0), false);
        nodes.push_back(root.get());
        for (size_t i = 1; i < h.parent.size(); ++i) {
            CEmptySceneNode* node = new CEmptySceneNode((s32)i);
            node->setPosition(h.position[i]);
            node->setRotation(h.rotation[i]);
            nodes[h.parent[i]]->addChild(node);
            node->drop();
            nodes.push_back(node);
        }
        root->setRotation(h.rotation[0]);
        root->updateAbsolutePosition(true);
    }
};

void BM_SceneNodes_UpdateAbsolutePosition(benchmark::State& state) {
    SSceneTree tree;
    f32 x = 0.0f;
    for (auto _ : state) {
        tree.root->setPosition(x += 0.5f, 0.0f, 0.0f);
        tree.root->updateAbsolutePosition(true);
        benchmark::DoNotOptimize(tree.root->getChildren().back()->getAbsoluteTransformation().pointer());
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)hierarchy().parent.size());
}
BENCHMARK(BM_SceneNodes_UpdateAbsolutePosition);

void BM_SceneNodes_AnimatePass(benchmark::State& state) {
    SSceneTree tree;
    f32 x = 0.0f;
    for (auto _ : state) {
        tree.root->setPosition(x += 0.5f, 0.0f, 0.0f);
        tree.root->onAnimate(0);
        benchmark::DoNotOptimize(tree.root->getChildren().back()->getAbsoluteTransformation().pointer());
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)hierarchy().parent.size());
}
BENCHMARK(BM_SceneNodes_AnimatePass);

// The baseline: relative matrices built once, then world = parent x local
// with the engine's full 4x4 product for every node.
void BM_PlainMatrixLoop(benchmark::State& state) {
    const SHierarchy& h = hierarchy();
    const size_t n = h.parent.size();
    std::vector<core::matrix4> relative(n), absolute(n);
    for (size_t i = 0; i < n; ++i) {
        h.rotation[i].getMatrix(relative[i]);
        relative[i].setTranslation(h.position[i]);
    }
    f32 x = 0.0f;
    for (auto _ : state) {
        relative[0].setTranslation(core::vector3df(x += 0.5f, 0.0f, 0.0f));
        absolute[0] = relative[0];
        for (size_t i = 1; i < n; ++i)
            absolute[i].setbyproduct_nocheck(absolute[h.parent[i]], relative[i]);
        benchmark::DoNotOptimize(absolute[n - 1].pointer());
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)n);
}
BENCHMARK(BM_PlainMatrixLoop);

} // namespace
