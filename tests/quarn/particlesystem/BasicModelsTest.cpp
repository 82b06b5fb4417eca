/*
 * Checks particle models, mostly one at a time: a system gets the model under test and empty
 * models in the slots not needed, then its parameters, then init(), and is stepped with update(),
 * whose argument is the time since the start and not a step. Results are read from the particles.
 * Where a model may use random numbers, drawsBetween() turns two generator states into a number of
 * draws, so an extra or missing draw fails even if the values look right.
 */
#include "QNPSTestSystem.h"

#include "quarn/core/CMatrix4.h"
#include "quarn/core/quarnMath.h"
#include "quarn/particlesystem/IAnimationSampler.h"
#include "quarn/particlesystem/psCommon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace quarn;
using namespace pstest;
using core::vector3df;

namespace {

typedef SParticle P;

// The older record's models that decide one thing each, with births and
// lives; motion, emitter and forces slots empty unless asked for.
template <class Size = ps::PEmptyModel<P, 1>, class Color = ps::PEmptyModel<P, 2>,
          class Motion = ps::PEmptyModel<P, 4>, class Spin = ps::PEmptyModel<P, 6>>
SystemPtr<P> makeBasicSystem() {
    // The number gives each empty slot a type of its own. Births and lives are in every system
    // built here, so a birth costs one draw for its life even when the model under test draws
    // nothing.
    return SystemPtr<P>(ps::PSManager::getInstance()
                            .createParticleSystem<P, ps::PGenerationModel<P>, Size, Color, ps::PEmptyModel<P, 3>,
                                                  Motion, ps::PEmptyModel<P, 5>, Spin, ps::PLifeModel<P>,
                                                  ps::PEmptyModel<P, 8>>());
}

} // namespace

TEST(PGenerationModel, BearsAtItsRateWithoutDrawing) {
    const std::vector<f32> times = {0.25f, 0.5f, 0.75f, 1.0f};
    SystemPtr<P> unlimited = makeBasicSystem();
    configureSteadyBirths(*unlimited, 2.0f);
    unlimited->init();
    // At 2 births a second the times owe 0.5, 1, 1.5 and 2 particles, and whole ones count.
    // Fractions have to carry over between updates, as no step of 0.25 s owes a whole birth by
    // itself.
    EXPECT_EQ(countsOverUpdates(*unlimited, times), (std::vector<u32>{0, 1, 1, 2}));

    // The default maximum of 1, and a negative one (used as 1, kept as
    // written): one at a time. Only the life model draws, once a birth.
    for (s32 maximum : {1, -3}) {
        SystemPtr<P> single = makeBasicSystem();
        single->setParameter("BirthRate", 2.0f);
        // A life of 100 s outlasts the test, so no death frees a place for another birth.
        single->setParameter("Life", 100.0f);
        parameter<s32>(*single, "MaxParticles") = maximum;
        single->init();
        EXPECT_EQ(single->getPRand().getState(), ps::PSRandom::DefaultSeed);
        s32 state = single->getPRand().getState();
        std::vector<int> draws;
        for (f32 time : times) {
            single->update(time);
            draws.push_back(drawsBetween(state, single->getPRand().getState()));
            state = single->getPRand().getState();
        }
        EXPECT_EQ(single->getParticleCount(), 1u) << maximum;
        // The one draw falls at 0.5 s, when the first birth is due. At 1 s a second is due, but
        // the place is taken, and a birth that is held back must not draw.
        EXPECT_EQ(draws, (std::vector<int>{0, 1, 0, 0})) << maximum;
        EXPECT_EQ(parameter<s32>(*single, "MaxParticles"), maximum);
    }
}

// Both records keep at most the framework's limit alive, whatever their
// maximum asks for and however many are due in one step.
template <class Particle>
void expectCappedBirths(SystemPtr<Particle> system, s32 maximum, f32 birthRate) {
    configureSteadyBirths(*system, birthRate);
    parameter<s32>(*system, "MaxParticles") = maximum;
    system->init();
    system->update(1.0f);
    EXPECT_EQ(system->getParticleCount(), (u32)ps::PS_PARTICLE_LIMIT) << maximum << " at " << birthRate;
}

TEST(PGenerationModel, BothRecordsCapTheirCountsAlike) {
    // Each row has more births due in one second than the limit. 1e30 does not fit a 32-bit
    // integer and converting it directly would be undefined, so the count has to be bounded while
    // it is still a float. A maximum of 0 sets no lower cap and ends at the limit as well.
    const struct {
        s32 maximum;
        f32 birthRate;
    } cases[] = {{1000000, 2.0e6f}, {2147483647, 2.0e6f}, {1000000000, 1.0e30f}, {0, 1.0e30f}};
    for (const auto& c : cases) {
        expectCappedBirths(makeBasicSystem(), c.maximum, c.birthRate);
        expectCappedBirths(makeQNPSSystem(), c.maximum, c.birthRate);
    }
}

TEST(PSizeModel, BaseSizesVaryRelativeToTheTargetSize) {
    SystemPtr<P> system = makeBasicSystem<ps::PSizeModel<P>>();
    configureSteadyBirths(*system, 500.0f);
    system->setParameter("TargetSize", 2.0f);
    system->setParameter("SizeVariation", 0.5f);
    system->init();
    system->update(1.0f);
    ASSERT_EQ(system->getParticleCount(), 500u);
    f32 smallest = 10.0f, largest = 0.0f;
    for (const P& particle : system->getParticles()) {
        smallest = std::min(smallest, particle.BaseSize);
        largest = std::max(largest, particle.BaseSize);
        EXPECT_EQ(particle.Size, particle.BaseSize);
    }
    // The variation is relative and covers the full width: 2 x 0.5 = 1, half of it on either side
    // of 2. The two checks after these rule out a narrower spread, such as 1.75 to 2.25 from a
    // variation not scaled by the size.
    EXPECT_GE(smallest, 1.5f);
    EXPECT_LE(largest, 2.5f);
    EXPECT_LT(smallest, 1.6f);
    EXPECT_GT(largest, 2.4f);
}

TEST(PSizeModel, GrowsAndFadesOverLife) {
    struct SCase {
        f32 life;
        f32 age;
        f32 size;
    };
    // TargetSize 2, one second to grow and one to fade.
    const SCase cases[] = {
        {3.0f, 0.5f, 1.0f},  {3.0f, 1.0f, 2.0f},  {3.0f, 2.0f, 2.0f},  {3.0f, 2.5f, 1.0f},
        {3.0f, 2.75f, 0.5f},
        // Life 1.5: the phases overlap and the fade decides.
        {1.5f, 0.25f, 0.5f}, {1.5f, 0.6f, 1.8f},  {1.5f, 0.9f, 1.2f},  {1.5f, 1.25f, 0.5f},
    };
    // Growing gives 2 x age and fading 2 x the life left, each up to 2. With life 3, age 2.75
    // leaves 0.25 s and size 0.5. With life 1.5 the fade starts at 0.5 s, so at age 0.6 the size
    // is 2 x 0.9 = 1.8 although growth has reached just 1.2.
    for (const SCase& c : cases) {
        SystemPtr<P> system = makeBasicSystem<ps::PSizeModel<P>>();
        // One birth in the first update, whose step is the whole age.
        system->setParameter("BirthRate", 1.5f / c.age);
        system->setParameter("Life", c.life);
        system->setParameter("TargetSize", 2.0f);
        system->setParameter("SizeGrowthTime", 1.0f);
        system->setParameter("SizeFadeTime", 1.0f);
        system->init();
        // The first update bears one particle and ages it by its whole step.
        system->update(c.age);
        // 1.5 births are due whatever the age, for example 3 a second for 0.5 s, so one is whole
        // and rounding cannot tip the count.
        ASSERT_EQ(system->getParticleCount(), 1u) << c.life << " " << c.age;
        EXPECT_NEAR(system->getParticles()[0].Size, c.size, 1e-5f) << "life " << c.life << " age " << c.age;
    }
}

TEST(PSpinModel, SpinTimeTwoTurnsPiASecondAndZeroNever) {
    struct SCase {
        f32 spinTime;
        f32 perSecond;
    };
    // The rate is 2 pi / SpinTime: 2 s gives pi and 0.5 s gives 4 pi. A time of 0 means no spin
    // and has to be caught before the division.
    const SCase cases[] = {{2.0f, core::PI}, {0.5f, 4.0f * core::PI}, {0.0f, 0.0f}};
    for (const SCase& c : cases) {
        SystemPtr<P> system = makeBasicSystem<ps::PEmptyModel<P, 1>, ps::PEmptyModel<P, 2>, ps::PEmptyModel<P, 4>,
                                              ps::PSpinModel<P>>();
        configureSteadyBirths(*system, 2.0f);
        // One particle at most keeps index 0 the same particle in both updates, though three
        // births are due by 1.5 s.
        parameter<s32>(*system, "MaxParticles") = 1;
        system->setParameter("SpinTime", c.spinTime);
        system->setParameter("SpinPhase", 0.25f);
        system->init();
        system->update(0.5f);
        ASSERT_EQ(system->getParticleCount(), 1u);
        const f32 first = system->getParticles()[0].SpinAngle;
        // The particle is born in this update and turned for its full 0.5 s on top of the phase.
        // At 4 pi a second the angle is 0.25 + 2 pi, so it must not be wrapped to one turn.
        EXPECT_NEAR(first, 0.25f + 0.5f * c.perSecond, 1e-5f) << c.spinTime;
        system->update(1.5f);
        EXPECT_NEAR(system->getParticles()[0].SpinAngle - first, c.perSecond, 1e-5f) << c.spinTime;
    }
}

TEST(PSpinModel, TheAxisComesFromItsType) {
    struct SCase {
        s32 axisType;
        int draws;
        vector3df axis; // zero: random, checked for unit length
    };
    // SpinAxis (0, 0, 4) comes out at unit length for type 1, and 7 behaves like 1. For type 2 the
    // direction (0, 3, 4) has length 5 and gives (0, 0.6, 0.8). The random axis of type 0 costs
    // three draws.
    const SCase cases[] = {
        {0, 3, vector3df()},
        {1, 0, vector3df(0.0f, 0.0f, 1.0f)},
        {7, 0, vector3df(0.0f, 0.0f, 1.0f)},
        // The velocity, which the motion model gave before the spin model.
        {2, 0, vector3df(0.0f, 0.6f, 0.8f)},
    };
    for (const SCase& c : cases) {
        SystemPtr<P> system =
            makeBasicSystem<ps::PEmptyModel<P, 1>, ps::PEmptyModel<P, 2>, ps::PMotionModel<P>, ps::PSpinModel<P>>();
        configureSteadyBirths(*system, 1.0f);
        parameter<s32>(*system, "SpinAxisType") = c.axisType;
        parameter<vector3df>(*system, "SpinAxis") = vector3df(0.0f, 0.0f, 4.0f);
        parameter<vector3df>(*system, "Direction") = vector3df(0.0f, 3.0f, 4.0f);
        system->setParameter("Speed", 1.0f);
        system->init();
        system->update(1.0f);
        ASSERT_EQ(system->getParticleCount(), 1u);
        // One draw for the life; the motion draws none without variations.
        ps::PSRandom afterLife;
        // Starts from the default seed like the system's generator, so one draw brings it to where
        // the life draw alone would leave the system; the difference belongs to the spin model.
        afterLife.Randf();
        EXPECT_EQ(drawsBetween(afterLife.getState(), system->getPRand().getState()), c.draws) << c.axisType;
        const vector3df& axis = system->getParticles()[0].SpinAxis;
        if (c.axis == vector3df()) {
            EXPECT_NEAR(axis.getLength(), 1.0f, 1e-5f);
        } else {
            EXPECT_TRUE(axis.equals(c.axis)) << c.axisType;
        }
    }
}

TEST(PMotionModel, ADirectionLeavesAlongTheWorldMatrixAtSpeed) {
    SystemPtr<P> system = makeBasicSystem<ps::PEmptyModel<P, 1>, ps::PEmptyModel<P, 2>, ps::PMotionModel<P>>();
    configureSteadyBirths(*system, 20.0f);
    parameter<vector3df>(*system, "Direction") = vector3df(0.0f, 0.0f, 1.0f);
    system->setParameter("Speed", 3.0f);
    core::matrix4 world;
    world.setRotationDegrees(vector3df(30.0f, 40.0f, 50.0f));
    world.setTranslation(vector3df(7.0f, 8.0f, 9.0f));
    system->setWorldMatrixPtr(&world);
    system->init();
    system->update(1.0f);
    ASSERT_EQ(system->getParticleCount(), 20u);
    // The matrix takes the direction (0, 0, 1) to this row of its rotation. The translation must
    // not enter the velocity, nor the position here, since no emitter places the particles.
    const vector3df z(world[8], world[9], world[10]);
    for (const P& particle : system->getParticles()) {
        EXPECT_TRUE(particle.Velocity.equals(z * 3.0f));
        // Born at the origin (no emitter) and moved by the whole step.
        EXPECT_TRUE(particle.Position.equals(z * 3.0f));
    }

    // A relative speed variation, and without a direction any direction.
    system->setParameter("SpeedVariation", 0.5f);
    parameter<vector3df>(*system, "Direction") = vector3df();
    system->init();
    system->update(1.0f);
    for (const P& particle : system->getParticles()) {
        const f32 speed = particle.Velocity.getLength();
        // Speed 3 with variation 0.5 spans 1.5, so 0.75 either way: 2.25 to 3.75. The world's
        // rotation keeps lengths and does not widen the range.
        EXPECT_TRUE(speed >= 2.25f - 1e-5f && speed <= 3.75f + 1e-5f) << speed;
    }
}

TEST(PMotionModel, TheSpreadTurnsAboutZThenXThenYByUpToNinetyDegreesTimesTheVariation) {
    const vector3df start(0.2f, -0.4f, 1.0f);
    for (f32 spread : {1.0f, 0.25f}) {
        for (s32 seed : {1, 99, 123456789, 2000000000}) {
            ps::PSRandom random(seed);
            const vector3df spreadVector = ps::spreadByAngles(start, spread, random);
            EXPECT_EQ(drawsBetween(seed, random.getState()), 3);
            // The same turns through the engine's vector rotations.
            ps::PSRandom draws(seed);
            // Each draw gets its own statement because the order matters: the first is the turn
            // about z, then x, then y. Randf() - 0.5 reaches half either way, so spread 0.25 turns
            // by up to 22.5 degrees.
            const f32 a1 = 180.0f * spread * (draws.Randf() - 0.5f);
            const f32 a2 = 180.0f * spread * (draws.Randf() - 0.5f);
            const f32 a3 = 180.0f * spread * (draws.Randf() - 0.5f);
            EXPECT_LE(std::fabs(a1), 90.0f * spread);
            vector3df expected(start);
            expected.rotateXYBy(a1);
            expected.rotateYZBy(a2);
            expected.rotateXZBy(a3);
            EXPECT_TRUE(spreadVector.equals(expected, 1e-5f)) << spread << " " << seed;
        }
    }
    // No spread, no draw.
    for (f32 spread : {0.0f, -1.0f}) {
        ps::PSRandom random;
        EXPECT_EQ(ps::spreadByAngles(start, spread, random), start);
        EXPECT_EQ(random.getState(), ps::PSRandom::DefaultSeed);
    }
}

// --- Colour animation

namespace {

// Records the last sample of each track; a texture transform reads
// translation (0.1, 0.2), no rotation and scale (2, 3).
class CRecordingSampler : public ps::IAnimationSampler {
public:
    struct SSample {
        s32 timeMs = -1;
        s32 hint = -1;
        bool interpolate = false;
    };

    s32 getLength(const void*, const void*, s32) const override { return 5000; }
    void getValue(const void* animation, const void*, s32 timeMs, void* out, s32& hint,
                  bool interpolate) const override {
        // The track pointers serve as identities: their addresses are compared and the ints behind
        // them are not read. Whatever is not the colour track is recorded as the transform.
        SSample& sample = animation == &ColourTrack ? m_colour : m_transform;
        sample.timeMs = timeMs;
        sample.hint = hint;
        sample.interpolate = interpolate;
        if (animation == &TransformTrack) {
            const f32 value[5] = {0.1f, 0.2f, 0.0f, 2.0f, 3.0f};
            std::copy(value, value + 5, static_cast<f32*>(out));
        }
    }

    int ColourTrack = 0;
    int TransformTrack = 0;
    mutable SSample m_colour;
    mutable SSample m_transform;
};

} // namespace

TEST(PColorModel, TracksAreReadAtTheParticlesOwnTimeInMilliseconds) {
    struct SCase {
        s32 mapping;
        f32 offset, length, multiplier;
        s32 timeMs; // at age 2 with life 4
    };
    const SCase cases[] = {
        // Mapping 1: AnimLength seconds of the track over the life, times
        // the multiplier, from the offset: 2 x 2 / 4 x 1 = 1 s.
        {1, 0.0f, 2.0f, 1.0f, 1000},
        {1, 0.5f, 2.0f, 1.0f, 1500},
        {1, 0.0f, 2.0f, 3.0f, 3000},
        {1, 0.0f, 2.0f, 0.0f, 0},
        // Other mappings follow the age from the offset.
        {0, 0.25f, 2.0f, 1.0f, 2250},
        {2, 0.0f, 7.0f, 5.0f, 2000},
    };
    // In mapping 1 the offset adds to the scaled part: 0.5 + 2 x 2 / 4 x 1 = 1.5 s. In mappings 0
    // and 2 length and multiplier drop out: 0.25 + 2 = 2.25 s, and the last row's 7 and 5 still
    // leave 2 s.
    for (const SCase& c : cases) {
        SystemPtr<P> system = makeBasicSystem<ps::PEmptyModel<P, 1>, ps::PColorModel<P>>();
        CRecordingSampler sampler;
        system->setAnimationSampler(&sampler);
        system->setParameter("Life", 4.0f);
        parameter<s32>(*system, "AnimKeyMappingType") = c.mapping;
        system->setParameter("AnimOffset", c.offset);
        system->setParameter("AnimLength", c.length);
        system->setParameter("AnimScaleMultiplier", c.multiplier);
        parameter<const void*>(*system, "DiffuseColorTrack") = &sampler.ColourTrack;
        parameter<const void*>(*system, "TextureTransformTrack") = &sampler.TransformTrack;
        EXPECT_TRUE(system->hasColorAnimationTrack());
        system->init();
        // Born at 1 s with age 1, then aged to 2.
        system->update(1.0f);
        system->update(2.0f);
        ASSERT_EQ(system->getParticleCount(), 1u);
        EXPECT_EQ(sampler.m_colour.timeMs, c.timeMs) << c.mapping << " " << c.offset << " " << c.multiplier;
        // The colour hint is the time in units of 33.333332 ms, so 1000 ms gives 30; the transform
        // track is read with hint 0 and without interpolation.
        EXPECT_EQ(sampler.m_colour.hint, ps::psToInt((f64)c.timeMs / 33.333332));
        EXPECT_TRUE(sampler.m_colour.interpolate);
        EXPECT_EQ(sampler.m_transform.timeMs, c.timeMs);
        EXPECT_EQ(sampler.m_transform.hint, 0);
        EXPECT_FALSE(sampler.m_transform.interpolate);
        // Two rows of three: scale 2 with translation 0.1, then scale 3 with 0.2. EXPECT_FLOAT_EQ
        // takes -0.0 and 0.0 as equal, so the sign of that zero does not matter.
        const f32 rows[6] = {2.0f, -0.0f, 0.1f, 0.0f, 3.0f, 0.2f};
        for (int i = 0; i < 6; ++i)
            EXPECT_FLOAT_EQ(system->getParticles()[0].TexTransform[i], rows[i]) << i;
    }
}

TEST(PColorModel, OffsetAndLengthVaryRelativelyAndOnlyWithATrack) {
    struct SCase {
        bool track;
        f32 offset, offsetVariation, length, lengthVariation;
        int draws; // at birth, besides the life's
    };
    // A draw is made when value x variation is not 0: 1 x 0.5 for both in the second row, nothing
    // in the third, and 2 x 0.5 for the length alone in the last.
    const SCase cases[] = {
        {false, 1.0f, 0.5f, 1.0f, 0.5f, 0},
        {true, 1.0f, 0.5f, 1.0f, 0.5f, 2},
        // A span of 0 draws nothing: no offset, or no variation.
        {true, 0.0f, 0.5f, 1.0f, 0.0f, 0},
        {true, 1.0f, 0.0f, 2.0f, 0.5f, 1},
    };
    for (const SCase& c : cases) {
        SystemPtr<P> system = makeBasicSystem<ps::PEmptyModel<P, 1>, ps::PColorModel<P>>();
        // Its address alone makes the track count as set; no sampler is given to the system here.
        int track = 0;
        configureSteadyBirths(*system, 1.0f);
        system->setParameter("AnimOffset", c.offset);
        system->setParameter("AnimOffsetVariation", c.offsetVariation);
        system->setParameter("AnimLength", c.length);
        system->setParameter("AnimLengthVariation", c.lengthVariation);
        if (c.track)
            parameter<const void*>(*system, "DiffuseColorTrack") = &track;
        system->init();
        system->update(1.0f);
        ps::PSRandom afterLife;
        afterLife.Randf();
        EXPECT_EQ(drawsBetween(afterLife.getState(), system->getPRand().getState()), c.draws);
        const P& particle = system->getParticles()[0];
        if (!c.track)
            continue;
        EXPECT_LE(std::fabs(particle.AnimOffset - c.offset), c.offset * c.offsetVariation / 2.0f + 1e-6f);
        // Half of the span lies on each side: length 2 with variation 0.5 may differ by 0.5, so
        // 1.5 to 2.5.
        EXPECT_LE(std::fabs(particle.AnimLength - c.length), c.length * c.lengthVariation / 2.0f + 1e-6f);
    }
}
