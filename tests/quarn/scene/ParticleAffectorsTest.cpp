/*
 * Runs the particle affectors on hand-made particles and compares the results with worked values.
 * An affector is called with a time and an array of particles, and changes them in place.
 * Attraction and rotation work from the time since their previous call, so they need a first call
 * to start the clock. Fade-out, gravity, size and spin work from a particle's age or remaining
 * life, so one call is enough. The last test covers how settings are written to and read from
 * attribute lists by position.
 */
#include "quarn/core/Randomizer.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/scene/CParticleAttractionAffector.h"
#include "quarn/scene/CParticleFadeOutAffector.h"
#include "quarn/scene/CParticleGravityAffector.h"
#include "quarn/scene/CParticleRotationAffector.h"
#include "quarn/scene/CParticleSizeAffector.h"
#include "quarn/scene/CParticleSpinAffector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace quarn {
namespace scene {
namespace {

// A birth time other than 0, so an affector that took the current time for the age would give
// wrong results.
const u32 Born = 10000;
const f32 Pi = 3.1415927f;

// Value initialisation sets the remaining fields to zero, so the tests start from a defined
// colour, spin and size variation.
SParticle particle(u32 startTime, u32 endTime, const core::vector3df& pos = core::vector3df()) {
    SParticle p = SParticle();
    p.pos = pos;
    p.startTime = startTime;
    p.endTime = endTime;
    return p;
}

// Takes over the creator's reference without adding one, so the affector is freed with the
// pointer.
template <class T>
boost::intrusive_ptr<T> held(T* affector) {
    return boost::intrusive_ptr<T>(affector, false);
}

// Attraction after two calls 50 ms apart, speed 10: a particle 10 units
// from the point moves 0.5 units.
TEST(ParticleAffectorsTest, AttractionMovesByTheTimeSinceItsLastCall) {
    struct SCase {
        const char* name;
        bool attract, x, y, z;
        core::vector3df expected;
    };
    // The particle at (6, 8, 0) is 10 from the origin; one step of 0.5
    // towards it is (-0.3, -0.4, 0).
    const SCase cases[] = {
        {"attract on all axes", true, true, true, true, {5.7f, 7.6f, 0}},
        {"repel", false, true, true, true, {6.3f, 8.4f, 0}},
        {"only Y, by the Y part of the step", true, false, true, false, {6, 7.6f, 0}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto affector = held(new CParticleAttractionAffector(core::vector3df(), 10, c.attract, c.x, c.y, c.z));
        // The second particle sits exactly on the attraction point. Its distance is 0, so it has
        // no direction that could be normalised.
        SParticle p[2] = {particle(0, 99999, {6, 8, 0}), particle(0, 99999, {0, 0, 0})};
        affector->affect(1000, p, 2);
        EXPECT_EQ(p[0].pos, core::vector3df(6, 8, 0)) << "the first call only starts the clock";
        affector->affect(1050, p, 2);
        EXPECT_NEAR(p[0].pos.X, c.expected.X, 1e-5f);
        // With only Y enabled the particle still moves 0.4 and not 0.5. The step is worked out
        // over all axes first, and the disabled parts are then left out without rescaling the
        // rest.
        EXPECT_NEAR(p[0].pos.Y, c.expected.Y, 1e-5f);
        EXPECT_NEAR(p[0].pos.Z, c.expected.Z, 1e-5f);
        EXPECT_EQ(p[1].pos, core::vector3df(0, 0, 0)) << "a particle at the point stays";
    }

    // Disabled calls still run the clock: re-enabled, it moves by the time
    // since its previous call only.
    auto affector = held(new CParticleAttractionAffector(core::vector3df(), 10, true, true, true, true));
    SParticle p = particle(0, 99999, {6, 8, 0});
    affector->affect(1000, &p, 1);
    affector->setEnabled(false);
    // Moves nothing but records 5000 as the last call. If it didn't, the next enabled call would
    // cover 4050 ms, a step of 40.5 units instead of 0.5.
    affector->affect(5000, &p, 1);
    EXPECT_EQ(p.pos, core::vector3df(6, 8, 0));
    affector->setEnabled(true);
    affector->affect(5050, &p, 1);
    EXPECT_NEAR(p.pos.getLength(), 9.5f, 1e-5f);
}

TEST(ParticleAffectorsTest, RotationTurnsAboutThePivot) {
    // The first vector is the turn in degrees per second about each axis, the second the pivot.
    auto affector = held(new CParticleRotationAffector(core::vector3df(0, 90, 0), core::vector3df()));
    SParticle p = particle(0, 99999, {1, 0, 0});
    affector->affect(1000, &p, 1);
    EXPECT_EQ(p.pos, core::vector3df(1, 0, 0));
    // One second at 90 degrees about Y takes +X to +Z, which also fixes the direction of the turn.
    affector->affect(2000, &p, 1);
    EXPECT_NEAR(p.pos.X, 0, 1e-6f);
    EXPECT_NEAR(p.pos.Y, 0, 1e-6f);
    EXPECT_NEAR(p.pos.Z, 1, 1e-6f);

    // About X by 90 degrees a second for half a second around (0, 1, 0):
    // (0, 2, 0) turns 45 degrees in the YZ plane.
    auto tilted = held(new CParticleRotationAffector(core::vector3df(90, 0, 0), core::vector3df(0, 1, 0)));
    SParticle q = particle(0, 99999, {0, 2, 0});
    tilted->affect(1, &q, 1);
    tilted->affect(501, &q, 1);
    // The offset from the pivot has length 1. Turned by 45 degrees it is about 0.7071 in both Y
    // and Z, and the pivot adds 1 to Y.
    EXPECT_NEAR(q.pos.Y, 1 + std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(q.pos.Z, std::sqrt(0.5f), 1e-5f);
}

// Fade-out 1000 ms from a start colour to black, at the remaining lives.
TEST(ParticleAffectorsTest, FadeOutOverTheLastOfTheLife) {
    struct SCase {
        const char* name;
        u32 now;
        video::SColor expected;
    };
    const video::SColor start(200, 100, 50, 250);
    const u32 end = 20000;
    const SCase cases[] = {
        {"1500 ms left: unchanged", end - 1500, video::SColor(1, 2, 3, 4)},
        {"1000 ms left: unchanged", end - 1000, video::SColor(1, 2, 3, 4)},
        {"500 ms left: halfway", end - 500, video::SColor(100, 50, 25, 125)},
        {"at the end: the target", end, video::SColor(0, 0, 0, 0)},
        {"past the end: left alone", end + 1, video::SColor(1, 2, 3, 4)},
    };
    auto affector = held(new CParticleFadeOutAffector(video::SColor(0, 0, 0, 0), 1000));
    // The particle's current colour, (1, 2, 3, 4), is a marker that differs from its start colour.
    // Where it survives, the affector didn't write; where it wrote, it must have begun from the
    // start colour: 500 of 1000 ms left makes half of (200, 100, 50, 250).
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SParticle p = particle(0, end);
        p.startColor = start;
        p.color = video::SColor(1, 2, 3, 4);
        affector->affect(c.now, &p, 1);
        EXPECT_EQ(p.color, c.expected);
    }

    // Disabled, or restored with a time of 0: nothing changes.
    SParticle p = particle(0, end);
    p.startColor = start;
    p.color = video::SColor(1, 2, 3, 4);
    affector->setEnabled(false);
    // At this time an enabled affector would write the target colour.
    affector->affect(end, &p, 1);
    EXPECT_EQ(p.color, video::SColor(1, 2, 3, 4));
    io::IAttributes* in = io::createAttributes();
    // The order of these two entries matters, because they are read by position.
    in->addColor("TargetColor", video::SColor(9, 9, 9, 9), false);
    in->addFloat("FadeOutTime", 0, false);
    CParticleFadeOutAffector restored(video::SColor(0, 0, 0, 0), 0);
    EXPECT_EQ(restored.getFadeOutTime(), 1.0f) << "constructed with 0: 1 ms";
    // The result is the index after the last entry read, here 2.
    EXPECT_EQ(restored.deserializeAttributes(0, in), 2);
    // Reading doesn't raise a 0 to 1 as the constructor does, so affect() has to cope with a fade
    // time of 0 itself.
    EXPECT_EQ(restored.getFadeOutTime(), 0.0f);
    // Called at the end of the life and 1 ms before it, where a division by the fade time would do
    // harm. The target of (9, 9, 9, 9) must not show up either.
    restored.affect(end, &p, 1);
    restored.affect(end - 1, &p, 1);
    EXPECT_EQ(p.color, video::SColor(1, 2, 3, 4));
    in->drop();
}

TEST(ParticleAffectorsTest, GravityMovesFromTheForceToTheStartVelocity) {
    struct SCase {
        u32 age;
        core::vector3df expected;
    };
    const core::vector3df start(2, 0, 0);
    const SCase cases[] = {
        {0, {0, -1, 0}}, {500, {1, -0.5f, 0}}, {1000, {2, 0, 0}}, {5000, {2, 0, 0}}};
    auto affector = held(new CParticleGravityAffector(core::vector3df(0, -1, 0), 1000));
    // The velocity moves in a straight line from the force to the start velocity over 1000 ms. At
    // 500 it is half of (0, -1, 0) plus half of (2, 0, 0), so (1, -0.5, 0). Past 1000 it stays at
    // the start velocity and doesn't run beyond it.
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.age);
        SParticle p = particle(Born, Born + 99999);
        p.startVector = start;
        affector->affect(Born + c.age, &p, 1);
        EXPECT_EQ(p.vector, c.expected);
        // The start velocity is the input of each later call, so the affector may not change it.
        EXPECT_EQ(p.startVector, start);
    }
}

// Size 2 with no variation, by age and remaining life.
TEST(ParticleAffectorsTest, SizeGrowsAndFades) {
    struct SCase {
        const char* name;
        u32 growFor, fadeFor;
        u32 age, life;
        f32 expected;
    };
    // Growing gives 250 / 1000 of size 2, which is 0.5. Fading with 100 of 400 ms left gives 0.5
    // as well. In the last case 450 - 250 = 200 ms are left, so the fade gives 1.0 where growth
    // alone would give 0.5.
    const SCase cases[] = {
        {"growing, 250 ms old", 1000, 0, 250, 5000, 0.5f},
        {"grown", 1000, 0, 1000, 5000, 2},
        {"long grown", 1000, 0, 4000, 5000, 2},
        {"fading, 100 ms left", 0, 400, 4900, 5000, 0.5f},
        {"growing and fading: the fade wins", 1000, 400, 250, 450, 1.0f},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto affector = held(new CParticleSizeAffector(2, 0, c.growFor, c.fadeFor));
        SParticle p = particle(Born, Born + c.life);
        affector->affect(Born + c.age, &p, 1);
        EXPECT_FLOAT_EQ(p.size, c.expected);
    }

    // A variation of 25 draws 0 to 24.99 at birth and keeps it.
    os::Randomizer::reset(1);
    auto varied = held(new CParticleSizeAffector(2, 25, 0, 0));
    std::vector<SParticle> ps(50, particle(Born, Born + 5000));
    // The call falls on the moment of birth, age 0, which is when the variation is drawn.
    varied->affect(Born, ps.data(), (u32)ps.size());
    // From seed 1 the first draw is 40692: 40692 mod 2500 = 692, 6.92 percent.
    EXPECT_FLOAT_EQ(ps[0].sizeVariation, 6.92f);
    // The variation is a percentage taken off the target size: 2 less 6.92 percent is 1.8616.
    EXPECT_FLOAT_EQ(ps[0].size, 2 - 2 * 0.0692f);
    for (const SParticle& p : ps) {
        EXPECT_GE(p.sizeVariation, 0);
        EXPECT_LE(p.sizeVariation, 24.99f);
    }
    const f32 kept = ps[0].sizeVariation;
    // 10 ms later the particles are no longer new, so the value drawn before has to stay.
    varied->affect(Born + 10, ps.data(), (u32)ps.size());
    EXPECT_EQ(ps[0].sizeVariation, kept);
    // Ends the use of the fixed seed, so that tests run afterwards don't continue its series.
    os::Randomizer::reset();
}

TEST(ParticleAffectorsTest, SpinTurnsOncePerPeriod) {
    struct SCase {
        u32 age;
        f32 expected;
    };
    // The angle is the part of the current period that has passed, times a full turn. At 1250 the
    // remainder is 250, a quarter turn; at exactly 1000 it is 0 and not 2 Pi.
    const SCase cases[] = {{0, 0}, {250, Pi / 2}, {500, Pi}, {1000, 0}, {1250, Pi / 2}};
    auto affector = held(new CParticleSpinAffector(1000, 0));
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.age);
        SParticle p = particle(Born, Born + 99999);
        affector->affect(Born + c.age, &p, 1);
        EXPECT_FLOAT_EQ(p.spin, c.expected);
    }
    EXPECT_EQ(held(new CParticleSpinAffector(0, 0))->getSpinTime(), 1000.0f) << "0 becomes 1000";

    // Restored with a spin time of 0: every angle is 0.
    io::IAttributes* in = io::createAttributes();
    in->addFloat("SpinTime", 0, false);
    in->addFloat("Variation", 0, false);
    // Built with other values than the two stored ones, so the read has something to replace.
    CParticleSpinAffector restored(500, 3);
    EXPECT_EQ(restored.deserializeAttributes(0, in), 2);
    SParticle p = particle(Born, Born + 99999);
    restored.affect(Born + 250, &p, 1);
    // With a period of 0 there is no remainder to take, and the angle is 0 instead of an undefined
    // number.
    EXPECT_EQ(p.spin, 0.0f);
    in->drop();

    // The setter has its own rules: a negative time becomes 0, where the constructor turns 0 into
    // 1000, and fractions of a millisecond are cut off, so 12.9 gives 12.
    affector->setSpinTime(-5);
    EXPECT_EQ(affector->getSpinTime(), 0.0f);
    affector->setSpinTime(12.9f);
    EXPECT_EQ(affector->getSpinTime(), 12.0f);
}

// The four that save: the names in order, a full read returns start plus
// their number, and a read stops at the first name out of place.
TEST(ParticleAffectorsTest, AttributesReadPositionally) {
    CParticleSizeAffector size(3, 4, 500, 600);
    io::IAttributes* saved = io::createAttributes();
    // An unrelated entry in front, so that reading has to begin at index 1. A full read of four
    // then returns 1 + 4 = 5.
    saved->addInt("Before", 1, false);
    size.serializeAttributes(saved);
    std::vector<std::string> names;
    for (s32 i = 1; i < saved->getAttributeCount(); ++i)
        names.push_back(saved->getAttributeName(i));
    EXPECT_EQ(names, (std::vector<std::string>{"TargetSize", "Variation", "GrowForTime", "FadeForTime"}));
    // Its settings all differ from the saved ones, so the getters show what was really read.
    CParticleSizeAffector back(1, 0, 0, 0);
    EXPECT_EQ(back.deserializeAttributes(1, saved), 5);
    EXPECT_EQ(back.getTargetSize(), 3.0f);
    EXPECT_EQ(back.getVariation(), 4.0f);
    EXPECT_EQ(back.getGrowForTime(), 500.0f);
    EXPECT_EQ(back.getFadeForTime(), 600.0f);
    saved->drop();

    io::IAttributes* partial = io::createAttributes();
    partial->addFloat("TargetSize", 7, false);
    partial->addFloat("Variation", 8, false);
    // Stands third, where GrowForTime is expected. The read ends there, so this 9 is never taken
    // and the fade time keeps its earlier 600.
    partial->addFloat("FadeForTime", 9, false);
    EXPECT_EQ(back.deserializeAttributes(0, partial), 2) << "stops where GrowForTime is missing";
    EXPECT_EQ(back.getTargetSize(), 7.0f);
    EXPECT_EQ(back.getGrowForTime(), 500.0f);
    EXPECT_EQ(back.getFadeForTime(), 600.0f);
    partial->drop();

    // Pairs an affector with the names it should write, in order. An empty list means it saves
    // nothing.
    struct SCase {
        const char* name;
        boost::intrusive_ptr<IParticleAffector> affector;
        std::vector<std::string> names;
    };
    const SCase cases[] = {
        {"fade-out", held<IParticleAffector>(new CParticleFadeOutAffector(video::SColor(1, 2, 3, 4), 700)),
         {"TargetColor", "FadeOutTime"}},
        {"gravity", held<IParticleAffector>(new CParticleGravityAffector(core::vector3df(1, 2, 3), 700)),
         {"Gravity", "TimeForceLost"}},
        {"spin", held<IParticleAffector>(new CParticleSpinAffector(700, 2)), {"SpinTime", "Variation"}},
        {"attraction keeps nothing",
         held<IParticleAffector>(new CParticleAttractionAffector(core::vector3df(), 1, true, true, true, true)),
         {}},
        {"rotation keeps nothing",
         held<IParticleAffector>(new CParticleRotationAffector(core::vector3df(), core::vector3df())), {}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        io::IAttributes* out = io::createAttributes();
        c.affector->serializeAttributes(out);
        std::vector<std::string> written;
        for (s32 i = 0; i < out->getAttributeCount(); ++i)
            written.push_back(out->getAttributeName(i));
        EXPECT_EQ(written, c.names);
        // Reading back its own output from index 0 consumes all of it, so the result equals the
        // number of names, 0 for the two that save nothing.
        EXPECT_EQ(c.affector->deserializeAttributes(0, out), (s32)c.names.size());
        out->drop();
    }
    // The table is indexed by the type enum and closed by a null at EPAT_COUNT, so a new type
    // needs its name at the matching place, before that null.
    EXPECT_STREQ(ParticleAffectorTypeNames[EPAT_SPIN], "Spin");
    EXPECT_EQ(ParticleAffectorTypeNames[EPAT_COUNT], nullptr);
}

} // namespace
} // namespace scene
} // namespace quarn
