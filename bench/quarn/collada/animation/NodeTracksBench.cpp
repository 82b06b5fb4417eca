// One frame of 1,000 animated node positions (30 float keys in milliseconds
// each, time advancing 16 ms a frame so the hint holds): through the shared
// position track and the accessor, beside a hand-written loop doing the same
// hint search, interpolation and setPosition over the same key bytes of the
// image (their addresses taken once). A third form builds every accessor inside the frame, as an animator
// that rebuilds them per evaluation would.
#include "quarn/collada/animation/SAnimationAccessor.h"
#include "quarn/collada/animation/animationTrackSelection.h"
#include "quarn/collada/database/CDatabaseImage.h"
#include "quarn/core/quarnInit.h"
#include "quarn/scene/CEmptySceneNode.h"
#include "writers/ColladaDbWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

using namespace quarn;
using namespace quarn::collada;

namespace {

const u32 TrackCount = 1000, KeyCount = 30, KeyStep = 100, FrameStep = 16;
const s32 Length = (KeyCount - 1) * KeyStep;

struct SScene {
    SScene() {
        quarn::init();
        std::vector<kvwriters::SAnimationRecipe> recipes(TrackCount);
        times.resize(KeyCount);
        values.resize(TrackCount * KeyCount * 3);
        for (u32 k = 0; k < KeyCount; ++k)
            times[k] = s32(k * KeyStep);
        for (u32 i = 0; i < TrackCount; ++i) {
            kvwriters::SAnimationRecipe& a = recipes[i];
            char id[16];
            std::snprintf(id, sizeof(id), "a%u", i);
            a.id = id;
            a.channels.resize(1);
            a.channels[0].target = "n";
            a.channels[0].type = 1;
            a.components = 3;
            a.times.push_back(std::vector<u32>(times.begin(), times.end()));
            a.values.resize(1);
            for (u32 k = 0; k < KeyCount * 3; ++k) {
                const f32 v = f32((i * 7 + k * 13) % 101) * 0.25f;
                a.values[0].push_back(v);
                values[i * KeyCount * 3 + k] = v;
            }
        }
        kvwriters::ColladaDbWriter db;
        kvwriters::writeAnimations(db, recipes, Length + 1);
        bytes = db.build();
        container = res::CContainer::view(bytes.data(), u32(bytes.size()), "bench.bdae", 0);
        image = CDatabaseImage::create(container, 0);
        db::SSegmentRecord segment;
        static_cast<SRecord&>(segment) = image->getSegments()[0];
        data = segment.embeddedData();
        for (u32 i = 0; i < TrackCount; ++i) {
            animations.push_back(image->get<db::SAnimationRecord>(db::EL_ANIMATIONS, i));
            tracks.push_back(selectAnimationTrack(animations.back()));
            accessors.emplace_back(animations.back(), tracks.back(), data);
            nodes.push_back(new scene::CEmptySceneNode(-1));
        }
        hints.assign(TrackCount, 0);
        for (const SAnimationAccessor& a : accessors) {
            keyTimes.push_back(reinterpret_cast<const s32*>(a.getKeyTime(0).data));
            keyValues.push_back(reinterpret_cast<const f32*>(a.values()));
        }
    }
    ~SScene() {
        for (scene::CEmptySceneNode* node : nodes)
            node->drop();
        accessors.clear();
        image = 0;
        container = 0;
        quarn::exit();
    }
    s32 nextTime() {
        time = (time + s32(FrameStep)) % Length;
        return time;
    }

    std::vector<unsigned char> bytes;
    boost::intrusive_ptr<res::CContainer> container;
    boost::intrusive_ptr<CDatabaseImage> image;
    db::SKeyDataRecord data;
    std::vector<db::SAnimationRecord> animations;
    std::vector<IAnimationTrackEx*> tracks;
    std::vector<SAnimationAccessor> accessors;
    std::vector<scene::CEmptySceneNode*> nodes;
    std::vector<s32> hints;
    std::vector<s32> times;
    std::vector<f32> values;
    // The image's keys as the baseline reads them.
    std::vector<const s32*> keyTimes;
    std::vector<const f32*> keyValues;
    s32 time = 0;
};

SScene& scene() {
    static SScene s;
    return s;
}

void TracksThroughTheAccessor(benchmark::State& state) {
    SScene& s = scene();
    for (auto _ : state) {
        const s32 t = s.nextTime();
        for (u32 i = 0; i < TrackCount; ++i)
            s.accessors[i].applyValue(t, s.nodes[i], s.hints[i], true);
    }
    state.SetItemsProcessed(state.iterations() * TrackCount);
}
BENCHMARK(TracksThroughTheAccessor);

void TracksWithAccessorsBuiltPerFrame(benchmark::State& state) {
    SScene& s = scene();
    for (auto _ : state) {
        const s32 t = s.nextTime();
        for (u32 i = 0; i < TrackCount; ++i)
            SAnimationAccessor(s.animations[i], s.tracks[i], s.data).applyValue(t, s.nodes[i], s.hints[i], true);
    }
    state.SetItemsProcessed(state.iterations() * TrackCount);
}
BENCHMARK(TracksWithAccessorsBuiltPerFrame);

// The baseline, written out for this one key layout: the same search from
// the last key (times compared as floats, up to three keys ahead or one
// back, else a binary search), the ratio over whole milliseconds, the lerp
// and the node's setter.
s32 handWrittenBinarySearch(const s32* times, s32 n, f32 t) {
    s32 lo = 1, hi = n - 1;
    while (lo <= hi) {
        const s32 mid = (lo + hi) >> 1;
        if (t < f32(times[mid]))
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return hi;
}

void HandWrittenInterpolation(benchmark::State& state) {
    SScene& s = scene();
    const s32 n = s32(KeyCount);
    for (auto _ : state) {
        const s32 time = s.nextTime();
        const f32 t = f32(time);
        for (u32 i = 0; i < TrackCount; ++i) {
            const s32* times = s.keyTimes[i];
            s32 h = s.hints[i] < 0 ? 0 : s.hints[i] > n - 1 ? n - 1 : s.hints[i];
            s32 k;
            if (f32(times[h]) > t)
                k = h > 0 && f32(times[h - 1]) <= t ? h - 1 : handWrittenBinarySearch(times, n, t);
            else if (h == n - 1 || f32(times[h + 1]) >= t)
                k = h;
            else if (h + 1 == n - 1 || f32(times[h + 2]) >= t)
                k = h + 1;
            else if (h + 2 == n - 1 || f32(times[h + 3]) >= t)
                k = h + 2;
            else
                k = handWrittenBinarySearch(times, n, t);
            s.hints[i] = k;
            const f32* v = s.keyValues[i] + 3 * k;
            if (k != n - 1 && t != f32(times[k])) {
                f32 r = f32(time - times[k]) / f32(times[k + 1] - times[k]);
                r = r < 0.0f ? 0.0f : r > 1.0f ? 1.0f : r;
                s.nodes[i]->setPosition(core::vector3df((1.0f - r) * v[0] + r * v[3], (1.0f - r) * v[1] + r * v[4],
                                                        (1.0f - r) * v[2] + r * v[5]));
            } else {
                s.nodes[i]->setPosition(core::vector3df(v[0], v[1], v[2]));
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * TrackCount);
}
BENCHMARK(HandWrittenInterpolation);

} // namespace
