// A tap's pick over 300 unit boxes along the tap's 5 rays (the ranked pick:
// box and segment test, then the farthest-corner distance of each hit),
// beside a brute-force slab test of the same rays against the same boxes
// that only finds the nearest entry point: what ranking the hits costs over
// merely finding them. The same boxes as models (a root at the unit's place
// with the box as its one child) show what taking each ray into each node's
// own space adds.
#include "Interface/Selection/CSelectionPicker.h"

#include "quarn/scene/CEmptySceneNode.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using quarn::core::aabbox3df;
using quarn::core::line3df;
using quarn::core::vector3df;

const int kUnits = 300;

// 300 boxes on a 20 x 15 lattice 150 units apart, every third a building,
// and the 5 rays of a tap straight down over the lattice's middle.
struct SScene {
    std::vector<CSelectionPicker::SCandidate> candidates;
    std::vector<line3df> rays;
    SScene() {
        for (int i = 0; i < kUnits; ++i) {
            const float x = float(i % 20) * 150.f, y = float(i / 20) * 150.f;
            const float h = i % 3 == 0 ? 100.f : 50.f;
            candidates.push_back(CSelectionPicker::SCandidate{
                ManagedPtr<Entity>(), i % 3 == 0 ? 1 : 2, aabbox3df(x - h, y - h, 0.f, x + h, y + h, 2.f * h)});
        }
        const float cx = 1450.f, cy = 1050.f, g = 40.f;
        const float offsets[5][2] = {{0, 0}, {-g, -g}, {g, -g}, {g, g}, {-g, g}};
        for (const auto& o : offsets)
            rays.emplace_back(vector3df(cx + o[0] + 300.f, cy + o[1], 3000.f), vector3df(cx + o[0], cy + o[1], -10.f));
    }
};

// The textbook slab test: the entry parameter of the segment, or a miss.
bool slab(const aabbox3df& box, const line3df& ray, float& entry) {
    float t0 = 0.f, t1 = 1.f;
    const float s[3] = {ray.start.X, ray.start.Y, ray.start.Z};
    const float d[3] = {ray.end.X - ray.start.X, ray.end.Y - ray.start.Y, ray.end.Z - ray.start.Z};
    const float lo[3] = {box.MinEdge.X, box.MinEdge.Y, box.MinEdge.Z};
    const float hi[3] = {box.MaxEdge.X, box.MaxEdge.Y, box.MaxEdge.Z};
    for (int a = 0; a < 3; ++a) {
        if (d[a] == 0.f) {
            if (s[a] < lo[a] || s[a] > hi[a])
                return false;
            continue;
        }
        float ta = (lo[a] - s[a]) / d[a], tb = (hi[a] - s[a]) / d[a];
        if (ta > tb)
            std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1)
            return false;
    }
    entry = t0;
    return true;
}

void BM_Pick300(benchmark::State& state) {
    const SScene scene;
    for (auto _ : state)
        benchmark::DoNotOptimize(CSelectionPicker::Pick(scene.candidates, scene.rays));
    state.SetItemsProcessed(int64_t(state.iterations()) * kUnits);
}
BENCHMARK(BM_Pick300);

void BM_BruteForceSlab300(benchmark::State& state) {
    const SScene scene;
    for (auto _ : state) {
        int best = -1;
        float nearest = std::numeric_limits<float>::max();
        for (size_t i = 0; i < scene.candidates.size(); ++i)
            for (const line3df& ray : scene.rays) {
                float entry = 0.f;
                if (slab(scene.candidates[i].box, ray, entry) && entry < nearest) {
                    nearest = entry;
                    best = int(i);
                }
            }
        benchmark::DoNotOptimize(best);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kUnits);
}
BENCHMARK(BM_BruteForceSlab300);

// A node that is only its local box.
class CBoxOnly : public quarn::scene::ISceneNode {
public:
    explicit CBoxOnly(const aabbox3df& box)
        : quarn::scene::ISceneNode(-1, vector3df(), quarn::core::quaternion(), vector3df(1.f, 1.f, 1.f)), m_box(box) {}
    void render(void*) override {}
    const aabbox3df& getBoundingBox() const override { return m_box; }

private:
    aabbox3df m_box;
};

void BM_PickModels300(benchmark::State& state) {
    SScene scene;
    std::vector<quarn::scene::ISceneNode*> roots;
    for (CSelectionPicker::SCandidate& c : scene.candidates) {
        const vector3df centre = c.box.getCenter();
        const vector3df half = c.box.getExtent() * 0.5f;
        quarn::scene::ISceneNode* root = new quarn::scene::CEmptySceneNode(-1);
        root->setPosition(vector3df(centre.X, centre.Y, 0.f));
        CBoxOnly* box = new CBoxOnly(aabbox3df(-half.X, -half.Y, 0.f, half.X, half.Y, 2.f * half.Z));
        root->addChild(box);
        box->drop();
        CSelectionPicker::RefreshTransforms(root);
        c.root = root;
        roots.push_back(root);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(CSelectionPicker::Pick(scene.candidates, scene.rays));
    state.SetItemsProcessed(int64_t(state.iterations()) * kUnits);
    for (quarn::scene::ISceneNode* root : roots)
        root->drop();
}
BENCHMARK(BM_PickModels300);

} // namespace
