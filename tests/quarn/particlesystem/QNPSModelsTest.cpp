#include "QNPSTestSystem.h"

#include "quarn/core/CMatrix4.h"
#include "quarn/core/quarnMath.h"
#include "quarn/particlesystem/IAnimationSampler.h"
#include "quarn/particlesystem/SOverLifeSlot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace quarn;
using namespace pstest;

// --- Generation

TEST(QNPSGenerationModel, BirthRateTwoAtQuarterSecondsBearsEverySecondUpdate) {
    const std::vector<f32> times = {0.25f, 0.5f, 0.75f, 1.0f};
    SystemPtr<QNPSParticle> unlimited = makeQNPSSystem();
    configureSteadyBirths(*unlimited, 2.0f);
    unlimited->init();
    EXPECT_EQ(countsOverUpdates(*unlimited, times), (std::vector<u32>{0, 1, 1, 2}));

    // The default maximum of 1: one at a time.
    SystemPtr<QNPSParticle> single = makeQNPSSystem();
    single->setParameter("BirthRate", 2.0f);
    single->setParameter("Life", 100.0f);
    single->init();
    EXPECT_EQ(countsOverUpdates(*single, times), (std::vector<u32>{0, 1, 1, 1}));
}

TEST(QNPSGenerationModel, TheMaximumCutsBirthsAndTheFirstNewParticleFollowsTheLiving) {
    SystemPtr<QNPSParticle> system = makeQNPSSystem();
    configureSteadyBirths(*system, 4.0f);
    system->init();
    system->update(1.0f);
    ASSERT_EQ(system->getParticleCount(), 4u);

    // Five at most, four alive, three due: one is born, fifth in the array.
    parameter<s32>(*system, "MaxParticles") = 5;
    system->setParameter("BirthRate", 3.0f);
    system->update(2.0f);
    ASSERT_EQ(system->getParticleCount(), 5u);
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(system->getParticles()[i].Age, 2.0f);
    EXPECT_EQ(system->getParticles()[4].Age, 1.0f);

    // A maximum lowered below the living count bears none and cuts none.
    parameter<s32>(*system, "MaxParticles") = 2;
    system->update(3.0f);
    EXPECT_EQ(system->getParticleCount(), 5u);
}

TEST(QNPSGenerationModel, TheMaximumVariesAtEachInitAndKeepsTheVariedValue) {
    // Every init draws the same first value (2u - 1 = -0.892...), and the
    // varied maximum is stored back, so each init moves on from the last.
    struct SCase {
        s32 maxParticles;
        s32 variation;
        s32 afterFirst;
        s32 afterSecond;
    };
    const SCase cases[] = {
        {7, 0, 7, 7},
        {0, -40, 35, 70},
        // Below zero clamps to 1, never to 0 (no limit) or to a negative
        // count that no array could reserve.
        {10, 10, 2, 1},
        {1, 50, 1, 1},
        // Above the framework's limit: clamped, not reserved.
        {2147483000, 0, ps::PS_PARTICLE_LIMIT, ps::PS_PARTICLE_LIMIT},
    };
    for (const SCase& c : cases) {
        SystemPtr<QNPSParticle> system = makeQNPSSystem();
        parameter<s32>(*system, "MaxParticles") = c.maxParticles;
        parameter<s32>(*system, "MaxParticlesVariation") = c.variation;
        system->init();
        EXPECT_EQ(parameter<s32>(*system, "MaxParticles"), c.afterFirst) << c.maxParticles << " +- " << c.variation;
        system->init();
        EXPECT_EQ(parameter<s32>(*system, "MaxParticles"), c.afterSecond) << c.maxParticles << " +- " << c.variation;
    }
}

TEST(QNPSGenerationModel, AHugeBirthRateStaysWithinTheLimit) {
    SystemPtr<QNPSParticle> system = makeQNPSSystem();
    configureSteadyBirths(*system, 1.0e30f);
    system->init();
    system->update(1.0f);
    EXPECT_EQ(system->getParticleCount(), (u32)ps::PS_PARTICLE_LIMIT);
}

TEST(QNPSGenerationModel, DrawsOncePerUpdateEvenWithAZeroStep) {
    typedef QNPSParticle P;
    SystemPtr<P> system = makeSparseSystem<P, ps::QNPSGenerationModel<P>, ps::PEmptyModel<P, 7>>();
    s32 state = system->getPRand().getState();
    system->init();
    EXPECT_EQ(drawsBetween(ps::PSRandom::DefaultSeed, system->getPRand().getState()), 1);
    for (f32 time : {0.0f, 0.0f, 0.5f, 0.5f, 2.0f}) {
        state = system->getPRand().getState();
        system->update(time);
        EXPECT_EQ(drawsBetween(state, system->getPRand().getState()), 1) << "update at " << time;
    }
}

TEST(QNPSMotionModel, SharesOneVariationDrawPerUpdateAndJittersEveryParticle) {
    // Generation and motion draw once per update each; every live particle
    // draws three times for its jitter, whatever the amounts.
    SystemPtr<QNPSParticle> system = makeQNPSSystem();
    configureSteadyBirths(*system, 1.0f);
    system->init();
    s32 state = system->getPRand().getState();
    system->update(0.0f);
    EXPECT_EQ(drawsBetween(state, system->getPRand().getState()), 2);

    // One birth: life, size, motion direction (three) and spin (start angle
    // one, axis three) for it, and its jitter.
    state = system->getPRand().getState();
    system->update(1.0f);
    ASSERT_EQ(system->getParticleCount(), 1u);
    EXPECT_EQ(drawsBetween(state, system->getPRand().getState()), 2 + 1 + 1 + 3 + 1 + 3 + 3);

    state = system->getPRand().getState();
    system->update(1.0f);
    EXPECT_EQ(drawsBetween(state, system->getPRand().getState()), 2 + 3);
}

// --- Life

TEST(QNPSLifeModel, ErasingTheDeadKeepsTheSurvivorsInOrder) {
    SystemPtr<QNPSParticle> system = makeQNPSSystem();
    configureSteadyBirths(*system, 1.0f, 2.5f);
    system->init();
    system->update(1.0f); // A, life 2.5
    system->setParameter("Life", 10.0f);
    system->update(2.0f); // B
    system->update(3.0f); // C; A dies at age 3
    ASSERT_EQ(system->getParticleCount(), 2u);
    EXPECT_EQ(system->getParticles()[0].Age, 2.0f);
    EXPECT_EQ(system->getParticles()[1].Age, 1.0f);
}

TEST(QNPSLifeModel, AParticleWhoseLifeIsShorterThanTheStepDiesAtBirth) {
    SystemPtr<QNPSParticle> system = makeQNPSSystem();
    configureSteadyBirths(*system, 2.0f, 0.5f);
    system->init();
    system->update(1.0f);
    EXPECT_EQ(system->getParticleCount(), 0u);
    // The defaults (Life 0) kill every particle at once.
    SystemPtr<QNPSParticle> defaults = makeQNPSSystem();
    defaults->init();
    defaults->update(3.0f);
    EXPECT_EQ(defaults->getParticleCount(), 0u);
}

namespace {

// A record that counts assignments, to show the cost of erasing.
struct SCountingParticle {
    static u64 Assignments;
    SCountingParticle() = default;
    SCountingParticle(const SCountingParticle&) = default;
    SCountingParticle& operator=(const SCountingParticle& other) {
        ++Assignments;
        Age = other.Age;
        Life = other.Life;
        return *this;
    }
    f32 Age = 0.0f;
    f32 Life = 0.0f;
};
u64 SCountingParticle::Assignments = 0;

} // namespace

TEST(QNPSLifeModel, ErasingIsLinearInTheParticles) {
    typedef SCountingParticle P;
    SystemPtr<P> system = makeSparseSystem<P, ps::QNPSGenerationModel<P>, ps::QNPSLifeModel<P>>();
    // Lives spread over (0, 2]: about half die in the first second.
    configureSteadyBirths(*system, 4000.0f, 1.0f);
    system->setParameter("LifeVariation", 2.0f);
    system->init();
    SCountingParticle::Assignments = 0;
    system->update(1.0f);
    const u32 survivors = system->getParticleCount();
    EXPECT_GT(survivors, 1000u);
    EXPECT_LT(survivors, 3000u);
    // One move per survivor at most; erasing one by one moves ~ n^2 / 8.
    EXPECT_LE(SCountingParticle::Assignments, (u64)survivors);
    for (const P& particle : system->getParticles())
        EXPECT_TRUE(particle.Age >= 0.0f && particle.Age < particle.Life);
}

// --- Colour and texture tiles

namespace {

struct SRect {
    f32 left, top, right, bottom;
    bool operator==(const SRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

std::vector<SRect> rectsOf(const ps::IParticleSystem<QNPSParticle>& system) {
    std::vector<SRect> rects;
    for (const QNPSParticle& p : system.getParticles())
        rects.push_back({p.TexRect[0], p.TexRect[1], p.TexRect[2], p.TexRect[3]});
    return rects;
}

SystemPtr<QNPSParticle> tiledSystem(s32 across, s32 down, s32 flipU, f32 births) {
    SystemPtr<QNPSParticle> system = makeQNPSSystem();
    configureSteadyBirths(*system, births);
    parameter<s32>(*system, "TextureSubDiviseH") = across;
    parameter<s32>(*system, "TextureSubDiviseV") = down;
    parameter<s32>(*system, "FlipU") = flipU;
    system->init();
    system->update(1.0f);
    return system;
}

} // namespace

TEST(QNPSColorModel, TilesInSequenceAndFlips) {
    const SRect tl{0.0f, 0.0f, 0.5f, 0.5f}, tr{0.5f, 0.0f, 1.0f, 0.5f};
    const SRect bl{0.0f, 0.5f, 0.5f, 1.0f}, br{0.5f, 0.5f, 1.0f, 1.0f};
    struct SCase {
        s32 across, down, flipU;
        std::vector<SRect> rects;
    };
    const SCase cases[] = {
        // Row by row, the fifth starting again.
        {2, 2, 0, {tl, tr, bl, br, tl}},
        // No tiles: the whole texture, FlipU swapping left and right.
        {1, 1, 1, {{1.0f, 0.0f, 0.0f, 1.0f}}},
        {1, 1, 0, {{0.0f, 0.0f, 1.0f, 1.0f}}},
        // A count of 0 is taken as 1 instead of dividing by it.
        {0, 2, 0, {{0.0f, 0.0f, 1.0f, 0.5f}, {0.0f, 0.5f, 1.0f, 1.0f}}},
        {-3, 0, 0, {{0.0f, 0.0f, 1.0f, 1.0f}}},
    };
    for (const SCase& c : cases) {
        SystemPtr<QNPSParticle> system = tiledSystem(c.across, c.down, c.flipU, (f32)c.rects.size());
        EXPECT_TRUE(rectsOf(*system) == c.rects) << c.across << " x " << c.down << " flip " << c.flipU;
    }
}

TEST(QNPSColorModel, TheTileCounterGoesOnAcrossRestarts) {
    SystemPtr<QNPSParticle> system = tiledSystem(3, 1, 0, 2.0f);
    system->init();
    system->update(1.0f);
    ASSERT_EQ(system->getParticleCount(), 2u);
    EXPECT_FLOAT_EQ(system->getParticles()[0].TexRect[0], 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(system->getParticles()[1].TexRect[0], 0.0f);
}

TEST(QNPSColorModel, RandomTilesAndColoursStayInRange) {
    SystemPtr<QNPSParticle> system = makeQNPSSystem();
    configureSteadyBirths(*system, 500.0f);
    parameter<s32>(*system, "TextureSubDiviseH") = 4;
    parameter<s32>(*system, "TextureSubDiviseV") = 2;
    parameter<s32>(*system, "TextureSubDiviseRandomPick") = 1;
    parameter<s32>(*system, "RandomColor") = 1;
    system->init();
    system->update(1.0f);
    ASSERT_EQ(system->getParticleCount(), 500u);
    bool coloured = false;
    for (const QNPSParticle& p : system->getParticles()) {
        EXPECT_LE(p.TexRect[2], 1.0f);
        EXPECT_LE(p.TexRect[3], 1.0f);
        EXPECT_FLOAT_EQ(p.TexRect[2] - p.TexRect[0], 0.25f);
        EXPECT_EQ(p.Color.getAlpha(), 255u);
        coloured = coloured || p.Color.getRed() != 255u;
    }
    EXPECT_TRUE(coloured);
}

TEST(QNPSColorModel, ADrawOfExactlyOnePicksTheLastTile) {
    SystemPtr<QNPSParticle> system = makeQNPSSystem();
    configureSteadyBirths(*system, 1.0f);
    parameter<s32>(*system, "TextureSubDiviseH") = 2;
    parameter<s32>(*system, "TextureSubDiviseV") = 2;
    parameter<s32>(*system, "TextureSubDiviseRandomPick") = 1;
    system->init();
    // Three steps from here the state is 2147483600, a draw of exactly 1:
    // the birth-rate variation, the life, then the tile.
    system->getPRand().setState(532569694);
    system->update(1.0f);
    ASSERT_EQ(system->getParticleCount(), 1u);
    EXPECT_TRUE(rectsOf(*system) == (std::vector<SRect>{{0.5f, 0.5f, 1.0f, 1.0f}}));
}

// --- Curves and tracks through the owner's sampler

namespace {

// Three animations: a curve whose value is its time in seconds over one
// second, a colour track that always gives one colour, a texture track
// that turns by a quarter.
struct STestAnimations {
    char curve = 0, colour = 0, texture = 0;
};

class CTestSampler : public ps::IAnimationSampler {
public:
    explicit CTestSampler(const STestAnimations& animations) : m_animations(animations) {}
    s32 getLength(const void*, const void*, s32) const override { return 1000; }
    void getValue(const void* animation, const void*, s32 timeMs, void* out, s32& hint,
                  bool interpolate) const override {
        hint = timeMs / 100;
        if (animation == &m_animations.curve && interpolate) {
            *static_cast<f32*>(out) = (f32)timeMs / 1000.0f;
        } else if (animation == &m_animations.colour && interpolate) {
            *static_cast<video::SColor*>(out) = video::SColor(10, 20, 30, 40);
        } else if (animation == &m_animations.texture && !interpolate) {
            f32* value = static_cast<f32*>(out);
            value[0] = 0.25f;
            value[2] = core::HALF_PI;
            value[3] = 2.0f;
        }
    }

private:
    const STestAnimations& m_animations;
};

} // namespace

TEST(QNPSSizeModel, FollowsTheSizeCurveOverLife) {
    STestAnimations animations;
    CTestSampler sampler(animations);
    struct SCase {
        const void* curve;
        bool withSampler;
        f32 size;
    };
    const SCase cases[] = {
        // Age 1 of life 4: the curve at a quarter.
        {&animations.curve, true, 0.5f},
        // A flagged curve that was not found: invisible.
        {nullptr, true, 0.0f},
        // No sampler installed: nothing is sampled.
        {&animations.curve, false, 0.0f},
    };
    for (const SCase& c : cases) {
        SystemPtr<QNPSParticle> system = makeQNPSSystem();
        configureSteadyBirths(*system, 1.0f, 4.0f);
        system->setParameter("TargetSize", 2.0f);
        parameter<s32>(*system, "SizeScaleOverLife") = 1;
        parameter<ps::SOverLifeSlot>(*system, "SizeScale").setCurve(c.curve);
        if (c.withSampler)
            system->setAnimationSampler(&sampler);
        system->init();
        system->update(1.0f);
        ASSERT_EQ(system->getParticleCount(), 1u);
        EXPECT_FLOAT_EQ(system->getParticles()[0].Size, c.size);
    }
}

TEST(QNPSColorModel, TracksWriteTheColourAndTheTextureTransform) {
    STestAnimations animations;
    CTestSampler sampler(animations);
    SystemPtr<QNPSParticle> system = makeQNPSSystem();
    configureSteadyBirths(*system, 1.0f, 4.0f);
    system->setAnimationSampler(&sampler);
    EXPECT_FALSE(system->hasColorAnimationTrack());
    parameter<const void*>(*system, "DiffuseColorTrack") = &animations.colour;
    parameter<const void*>(*system, "TextureTransformTrack") = &animations.texture;
    EXPECT_TRUE(system->hasColorAnimationTrack());
    system->init();
    system->update(1.0f);
    ASSERT_EQ(system->getParticleCount(), 1u);
    const QNPSParticle& p = system->getParticles()[0];
    EXPECT_EQ(p.Color, video::SColor(10, 20, 30, 40));
    // Scale 2 turned by a quarter, translated by 0.25 along u.
    const f32 expected[6] = {0.0f, -2.0f, 0.25f, 1.0f, 0.0f, 0.0f};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(p.TexTransform[i], expected[i], 1e-6f) << i;
}

// --- Motion

TEST(QNPSMotionModel, DirectionTurnsWithTheWorldMatrix) {
    SystemPtr<QNPSParticle> system = makeQNPSSystem();
    configureSteadyBirths(*system, 1.0f);
    parameter<core::vector3d<f32>>(*system, "Direction") = core::vector3d<f32>(0.0f, 1.0f, 0.0f);
    system->setParameter("Speed", 2.0f);
    system->setParameter("SpeedScale", 1.0f);
    // 90 degrees about z: x goes to y, y to -x.
    core::matrix4 world;
    world[0] = 0.0f;
    world[1] = 1.0f;
    world[4] = -1.0f;
    world[5] = 0.0f;
    system->setWorldMatrixPtr(&world);
    system->init();
    system->update(1.0f);
    ASSERT_EQ(system->getParticleCount(), 1u);
    const QNPSParticle& p = system->getParticles()[0];
    EXPECT_EQ(p.Velocity, core::vector3d<f32>(-2.0f, 0.0f, 0.0f));
    EXPECT_EQ(p.Direction, core::vector3d<f32>(-1.0f, 0.0f, 0.0f));
    // Moved by the whole first step, without jitter.
    EXPECT_EQ(p.Position, core::vector3d<f32>(-2.0f, 0.0f, 0.0f));
}

TEST(QNPSMotionModel, WithoutDirectionParticlesFlyAnywhereAtTheirSpeed) {
    SystemPtr<QNPSParticle> system = makeQNPSSystem();
    configureSteadyBirths(*system, 20.0f);
    system->setParameter("Speed", 3.0f);
    system->init();
    system->update(1.0f);
    ASSERT_EQ(system->getParticleCount(), 20u);
    for (const QNPSParticle& p : system->getParticles()) {
        EXPECT_NEAR(p.Velocity.getLength(), 3.0f, 1e-5f);
        EXPECT_EQ(p.Direction, core::vector3d<f32>(0.0f, 0.0f, 0.0f));
        // SpeedScale 0 by default: nobody moves.
        EXPECT_EQ(p.Position, core::vector3d<f32>(0.0f, 0.0f, 0.0f));
    }
}

// --- Spin

TEST(QNPSSpinModel, SpinTimeNinetyTurnsAQuarterPerSecond) {
    SystemPtr<QNPSParticle> system = makeQNPSSystem();
    configureSteadyBirths(*system, 1.0f);
    parameter<s32>(*system, "MaxParticles") = 1;
    system->setParameter("SpinTime", 90.0f);
    system->setParameter("SpinScale", 1.0f);
    parameter<s32>(*system, "StartAngleType") = 1;
    system->init();
    system->update(1.0f);
    ASSERT_EQ(system->getParticleCount(), 1u);
    EXPECT_FLOAT_EQ(system->getParticles()[0].SpinAngle, core::HALF_PI);
    system->update(3.0f);
    EXPECT_FLOAT_EQ(system->getParticles()[0].SpinAngle, 3.0f * core::HALF_PI);
    EXPECT_FLOAT_EQ(system->getParticles()[0].SpinRate, 90.0f);
}

TEST(QNPSSpinModel, StartAnglesFollowTheOnScreenMotion) {
    struct SCase {
        s32 startAngleType;
        s32 keepAligned;
        core::vector3d<f32> direction;
        f32 angle;
    };
    const f32 phase = 30.0f / 180.0f * core::PI;
    const SCase cases[] = {
        // Straight up the screen: the motion angle is 0.
        {2, 0, {0.0f, 1.0f, 0.0f}, phase},
        // To the left is a quarter counter-clockwise, to the right clockwise.
        {2, 0, {-1.0f, 0.0f, 0.0f}, core::HALF_PI + phase},
        {2, 0, {1.0f, 0.0f, 0.0f}, -core::HALF_PI + phase},
        // Kept aligned: the start angle stays relative to the motion.
        {1, 1, {1.0f, 0.0f, 0.0f}, phase},
    };
    for (const SCase& c : cases) {
        SystemPtr<QNPSParticle> system = makeQNPSSystem();
        configureSteadyBirths(*system, 1.0f);
        parameter<core::vector3d<f32>>(*system, "Direction") = c.direction;
        system->setParameter("Speed", 1.0f);
        system->setParameter("SpinPhase", 30.0f);
        parameter<s32>(*system, "StartAngleType") = c.startAngleType;
        parameter<s32>(*system, "SpinKeepAlignedToMotion") = c.keepAligned;
        system->init();
        system->update(1.0f);
        ASSERT_EQ(system->getParticleCount(), 1u);
        EXPECT_NEAR(system->getParticles()[0].SpinAngle, c.angle, 1e-6f) << c.startAngleType;
    }
}

TEST(QNPSSpinModel, ThePivotScalesWithTheParticleAndStaysAtTheCentreAtSizeZero) {
    struct SCase {
        f32 targetSize;
        f32 sizeScale;
        f32 pivotX;
    };
    const SCase cases[] = {{2.0f, 1.5f, 6.0f}, {0.0f, 1.0f, 0.0f}};
    for (const SCase& c : cases) {
        SystemPtr<QNPSParticle> system = makeQNPSSystem();
        configureSteadyBirths(*system, 1.0f);
        system->setParameter("TargetSize", c.targetSize);
        system->setParameter("SizeScale", c.sizeScale);
        parameter<core::vector3d<f32>>(*system, "SpinPivotPoint") = core::vector3d<f32>(4.0f, 0.0f, 0.0f);
        system->init();
        system->update(1.0f);
        ASSERT_EQ(system->getParticleCount(), 1u);
        EXPECT_EQ(system->getParticles()[0].SpinPivot, core::vector3d<f32>(c.pivotX, 0.0f, 0.0f)) << c.targetSize;
    }
}

TEST(QNPSSpinModel, AlignedParticlesTurnWithTheView) {
    SystemPtr<QNPSParticle> system = makeQNPSSystem();
    configureSteadyBirths(*system, 1.0f);
    parameter<core::vector3d<f32>>(*system, "Direction") = core::vector3d<f32>(0.0f, 1.0f, 0.0f);
    system->setParameter("Speed", 1.0f);
    parameter<s32>(*system, "StartAngleType") = 1;
    parameter<s32>(*system, "SpinKeepAlignedToMotion") = 1;
    system->init();
    system->update(1.0f);
    EXPECT_NEAR(system->getParticles()[0].SpinAngle, 0.0f, 1e-6f);

    // The camera turns a quarter: the motion now points left on screen. The
    // owner writes the elements through the registry, translation included.
    f32* view = static_cast<f32*>(system->getParameter("ViewRotMatrix"));
    view[0] = 0.0f;
    view[1] = 1.0f;
    view[4] = -1.0f;
    view[5] = 0.0f;
    view[12] = 50.0f;
    system->update(2.0f);
    EXPECT_NEAR(system->getParticles()[0].SpinAngle, core::HALF_PI, 1e-6f);
}
