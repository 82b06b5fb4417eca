// 10,000 particles (100 full systems of 100) advanced by one 16 ms step
// with a fade-out, a gravity and a size affector, and their camera-facing
// quads built into the systems' vertex buffers (the null driver, no draw
// call), beside a plain loop doing the same arithmetic over plain arrays:
// the three windows' interpolation, the motion and the box, and four
// corners and a colour per particle.
#include "Quarn/Particles/CFpsParticleSystemSceneNode.h"

#include "quarn/core/quarnInit.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/video/driver/CNullDriver.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace quarn;

namespace {

const int Systems = 100, PerSystem = 100;
// In the same milliseconds as the 16 ms step: it takes 62.5 million steps to reach the end, so the
// particles stay alive and the work per iteration stays constant.
const u32 Life = 1000000000u;

// Holds the engine, the null driver and the filled systems. It is built before the timed loop, so
// none of this setup is measured.
struct SScene {
    SScene() {
        quarn::init();
        fs = new io::CFileSystem();
        video::SDriverCreationParameters p;
        p.fileSystem = fs.get();
        driver = new video::CNullDriver(p);
        // The false takes over the new object's own reference instead of adding one.
        scene = boost::intrusive_ptr<scene::CSceneManager>(new scene::CSceneManager(driver, fs.get()), false);
        scene::CCameraSceneNode* camera =
            new scene::CCameraSceneNode(-1, core::vector3df(0, -500, 300), core::vector3df(0, 0, 0), false);
        camera->setUpVector(core::vector3df(0, 0, 1));
        scene->getRootSceneNode()->addChild(camera);
        scene->setActiveCamera(camera);
        camera->drop();
        for (int s = 0; s < Systems; ++s) {
            auto* node = new CFpsParticleSystemSceneNode(false, -1, core::vector3df(float(s), 0, 0),
                                                         core::vector3df(0, 0, 0), core::vector3df(1, 1, 1));
            scene->getRootSceneNode()->addChild(node);
            // The scene graph keeps the node alive from here on; the pointers in nodes own nothing
            // and are good only as long as the scene holds its children.
            node->drop();
            node->Init();
            node->setDirectionalRotation(false);
            // The closing 0 and 1 of each affector span the whole life, which the plain loop
            // repeats as its window from life * 0 to life * 1.
            for (auto* a : {static_cast<IFpsParticleAffector*>(
                                new CFpsParticleFadeOutAffector(video::SColor(0, 0, 0, 0), 0, 1)),
                            static_cast<IFpsParticleAffector*>(
                                new CFpsParticleGravityAffector(core::vector3df(0, 0, -0.5f), 0, 1)),
                            static_cast<IFpsParticleAffector*>(new CFpsParticleSizeAffector(40, 40, 0, 0, 1))}) {
                node->addAffector(a);
                a->drop();
            }
            for (int i = 0; i < PerSystem; ++i) {
                SFpsParticle& p = node->getParticles().addNew();
                p = SFpsParticle{};
                p.pos = core::vector3df(float(i), float(s), 0);
                p.vector = p.startVector = core::vector3df(0.01f, 0, 0.2f);
                p.startTime = 0;
                p.endTime = Life;
                p.color = p.startColor = video::SColor(255, 128, 64, 255);
                p.size = p.startSize = core::dimension2df(10, 10);
            }
            node->reallocateBuffers(true, true);
            nodes.push_back(node);
        }
        // The camera's matrices.
        scene->drawAll();
    }
    // The scene goes before the driver it was built on, and the engine is shut down after both.
    ~SScene() {
        nodes.clear();
        scene->clear();
        scene.reset();
        driver->drop();
        quarn::exit();
    }
    boost::intrusive_ptr<io::IFileSystem> fs;
    video::IVideoDriver* driver = nullptr;
    boost::intrusive_ptr<scene::CSceneManager> scene;
    std::vector<CFpsParticleSystemSceneNode*> nodes;
};

void BM_ParticleSystemsStepAndQuads(benchmark::State& state) {
    SScene s;
    u32 now = 16;
    for (auto _ : state) {
        now += 16;
        for (CFpsParticleSystemSceneNode* node : s.nodes) {
            node->doParticleSystem(now);
            node->render(nullptr);
        }
    }
    state.SetItemsProcessed(state.iterations() * Systems * PerSystem);
}
BENCHMARK(BM_ParticleSystemsStepAndQuads);

// The same arithmetic over plain arrays.
struct SPlain {
    // The start values are kept apart because each step interpolates from them and not from its
    // own last result; only pos carries over from step to step.
    float pos[3], vec[3], startVec[3];
    unsigned char colour[4], startColour[4];
    float size[2], startSize[2], sizeRange[2];
    u32 start, end;
};

void BM_PlainLoopOfTheSameArithmetic(benchmark::State& state) {
    std::vector<SPlain> particles(size_t(Systems) * PerSystem);
    for (size_t i = 0; i < particles.size(); ++i) {
        SPlain& p = particles[i];
        // Particle 205 lands at (5, 2, 0), as particle 5 of system 2 does in the scene. The size
        // range of 30 is the affector's 40 less the starting 10.
        p = SPlain{{float(i % 100), float(i / 100), 0}, {0.01f, 0, 0.2f}, {0.01f, 0, 0.2f}, {255, 128, 64, 255},
                   {255, 128, 64, 255}, {10, 10}, {10, 10}, {30, 30}, 0, Life};
    }
    // Four corners of six floats each: three for the position, one for the colour's bytes and two
    // that stay zero.
    std::vector<float> vertices(particles.size() * 4 * 6);
    const float right[3] = {1, 0, 0}, up[3] = {0, 0.5f, 0.86f};
    const float gravity[3] = {0, 0, -0.5f};
    u32 previous = 16, now = 16;
    for (auto _ : state) {
        previous = now;
        now += 16;
        float box[6] = {0, 0, 0, 0, 0, 0};
        for (size_t i = 0; i < particles.size(); ++i) {
            SPlain& p = particles[i];
            const float life = float(p.end - p.start);
            const u32 ws = u32(float(p.start) + life * 0), we = u32(float(p.start) + life * 1);
            // Skips a window not yet open or one already over at the previous step. A step that
            // crosses the end still runs, with the time cut to the end so that f is exactly 1.
            if (ws > now || (previous >= we && now > we))
                continue;
            // The share of the window gone by. At now = 250,000,000 it is 0.25, which gives a size
            // of 10 + 0.25 * 30 = 17.5 and a colour channel of 255 - 63.75, stored as 191.
            const float f = float(std::min(now, we) - ws) / float(we - ws);
            for (int c = 0; c < 4; ++c)
                p.colour[c] = u8(std::min(255.f, std::max(0.f, p.startColour[c] + f * (0 - float(p.startColour[c])))));
            for (int k = 0; k < 3; ++k)
                p.vec[k] = p.startVec[k] + f * (gravity[k] - p.startVec[k]);
            for (int k = 0; k < 2; ++k)
                p.size[k] = p.startSize[k] + f * p.sizeRange[k];
            for (int k = 0; k < 3; ++k) {
                // The 16 is the step in milliseconds and must match the advance of now above.
                p.pos[k] += p.vec[k] * 16.f;
                box[k] = std::min(box[k], p.pos[k]);
                box[k + 3] = std::max(box[k + 3], p.pos[k]);
            }
            float* v = &vertices[i * 24];
            const float hw = p.size[0] / 2, hh = p.size[1] / 2;
            const float signs[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
            for (int corner = 0; corner < 4; ++corner, v += 6) {
                // The signs go round the quad. A particle of size 10 has its first corner at -5
                // along right and -5 along up, an offset of (-5, -2.5, -4.3).
                for (int k = 0; k < 3; ++k)
                    v[k] = p.pos[k] + signs[corner][0] * hw * right[k] + signs[corner][1] * hh * up[k];
                // Copies the four colour bytes as they are into one float's place, with no
                // conversion to a number.
                std::memcpy(v + 3, p.colour, 4);
            }
        }
        benchmark::DoNotOptimize(box);
        benchmark::DoNotOptimize(vertices.data());
        // Together with the pointer handed over above, this forces the vertex writes to happen in
        // each iteration.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Systems * PerSystem);
}
BENCHMARK(BM_PlainLoopOfTheSameArithmetic);

} // namespace
