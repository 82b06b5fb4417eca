/*
 * Checks the emitter shapes on their own and then through PEmitterModel. A shape draws points with
 * generate(), judges them with within(), is placed by transform() and measured by size(); the
 * tests hold these against each other and count the draws, because one generator serves a whole
 * system and a changed count would shift what is drawn later. The emitter tests hand over a world
 * matrix by pointer, call init() and update(), and compare the birth positions with the shape
 * expected around the node.
 */
#include "QNPSTestSystem.h"

#include "quarn/core/CMatrix4.h"
#include "quarn/core/quarnMath.h"
#include "quarn/particlesystem/PDBlob.h"
#include "quarn/particlesystem/PDBox.h"
#include "quarn/particlesystem/PDCone.h"
#include "quarn/particlesystem/PDCylinder.h"
#include "quarn/particlesystem/PDLine.h"
#include "quarn/particlesystem/PDPoint.h"
#include "quarn/particlesystem/PDSphere.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace quarn;
using namespace pstest;
using core::vector3df;

namespace {

typedef std::unique_ptr<ps::PDomain> DomainPtr;

core::matrix4 translation(f32 x, f32 y, f32 z) {
    core::matrix4 m;
    m.setTranslation(vector3df(x, y, z));
    return m;
}

// A quarter turn about z: x becomes y, y becomes -x.
core::matrix4 quarterTurnZ(f32 x, f32 y, f32 z) {
    core::matrix4 m;
    m.setRotationDegrees(vector3df(0.0f, 0.0f, 90.0f));
    m.setTranslation(vector3df(x, y, z));
    return m;
}

} // namespace

TEST(PDomain, GenerateTakesAFixedNumberOfDrawsPerShape) {
    struct SCase {
        const char* name;
        DomainPtr domain;
        // Draws per call: fewest, plus any multiple of retry for a shape
        // that rejects (0: always exactly fewest).
        int fewest;
        int retry;
    };
    const vector3df origin(0.0f, 0.0f, 0.0f);
    // The two spheres differ by one draw: with equal radii there is no distance left to pick. A
    // rejected try costs a sphere three draws and the blob two.
    SCase cases[] = {
        {"point", DomainPtr(new ps::PDPoint(origin)), 0, 0},
        {"line", DomainPtr(new ps::PDLine(origin, vector3df(1.0f, 2.0f, 3.0f))), 1, 0},
        {"box", DomainPtr(new ps::PDBox(1.0f, 2.0f, 3.0f)), 3, 0},
        {"cylinder", DomainPtr(new ps::PDCylinder(2.0f, 1.0f)), 3, 0},
        {"cone", DomainPtr(new ps::PDCone(origin, vector3df(0.0f, 1.0f, 0.0f), 1.0f, 0.5f)), 3, 0},
        {"thin sphere", DomainPtr(new ps::PDSphere(origin, 1.0f, 1.0f)), 3, 3},
        {"thick sphere", DomainPtr(new ps::PDSphere(origin, 1.0f, 0.0f)), 4, 3},
        {"blob", DomainPtr(new ps::PDBlob(origin, 1.0f)), 4, 2},
    };
    for (SCase& c : cases) {
        ps::PSRandom random;
        int retried = 0;
        for (int call = 0; call < 200; ++call) {
            const s32 before = random.getState();
            c.domain->generate(random);
            const int draws = drawsBetween(before, random.getState());
            if (c.retry == 0) {
                ASSERT_EQ(draws, c.fewest) << c.name << " call " << call;
                continue;
            }
            ASSERT_GE(draws, c.fewest) << c.name << " call " << call;
            // Retries come in whole tries: a blob call of 8 draws is 4 + 2 x 2, while 7 would mean
            // a try broken off midway.
            ASSERT_EQ((draws - c.fewest) % c.retry, 0) << c.name << " call " << call << ": " << draws;
            retried += draws > c.fewest ? 1 : 0;
        }
        // The rejecting shapes did retry within 200 calls.
        if (c.retry != 0) {
            EXPECT_GT(retried, 0) << c.name;
        }
    }
}

TEST(PDomain, WithinByShape) {
    struct SCase {
        const char* name;
        const ps::PDomain* domain;
        vector3df point;
        bool within;
    };
    const vector3df origin(0.0f, 0.0f, 0.0f);
    const ps::PDPoint point(vector3df(1.0f, 2.0f, 3.0f));
    const ps::PDLine line(origin, vector3df(2.0f, 0.0f, 0.0f));
    // Start and end coincide, so there is no direction to measure along; the line shrinks to its
    // start point.
    const ps::PDLine zeroLine(vector3df(1.0f, 1.0f, 1.0f), vector3df(1.0f, 1.0f, 1.0f));
    // The corners come unordered, x from 3 down to 1, so the constructor has to sort each axis:
    // the box spans x 1 to 3, y -1 to 1 and z 0 to 2.
    const ps::PDBox box(vector3df(3.0f, -1.0f, 0.0f), vector3df(1.0f, 1.0f, 2.0f));
    // Outer radius first here, inner first for the shell below: either order gives a wall from 1
    // to 2. The height runs along y from 0 to 4.
    const ps::PDCylinder tube(origin, vector3df(0.0f, 4.0f, 0.0f), 2.0f, 1.0f);
    // The tip is at the origin and the base, of radius 1, at z = 2, so the radius at height z is z
    // / 2: at z = 1 a point 0.4 off the axis is in and one 0.6 off is out.
    const ps::PDCone cone(origin, vector3df(0.0f, 0.0f, 2.0f), 1.0f, 0.0f);
    // Distances count from the centre (0, 0, 1): (1.5, 0, 1) is 1.5 away and in the wall, (0, 0,
    // 3.5) is 2.5 away and out. The inner radius itself belongs to the shell.
    const ps::PDSphere shell(vector3df(0.0f, 0.0f, 1.0f), 1.0f, 2.0f);
    const SCase cases[] = {
        {"point itself", &point, vector3df(1.0f, 2.0f, 3.0f), true},
        {"point beside", &point, vector3df(1.0f, 2.0f, 3.5f), false},
        {"line inside", &line, vector3df(1.0f, 0.0f, 0.0f), true},
        // The ray from the start: no bound at the far end, none behind.
        {"line beyond its end", &line, vector3df(5.0f, 0.0f, 0.0f), true},
        {"line behind its start", &line, vector3df(-1.0f, 0.0f, 0.0f), false},
        {"line beside", &line, vector3df(1.0f, 0.5f, 0.0f), false},
        {"zero line at its start", &zeroLine, vector3df(1.0f, 1.0f, 1.0f), true},
        {"zero line elsewhere", &zeroLine, vector3df(1.0f, 1.0f, 1.5f), false},
        {"box inside", &box, vector3df(2.0f, 0.0f, 1.0f), true},
        {"box on a corner", &box, vector3df(3.0f, 1.0f, 2.0f), true},
        {"box on a face", &box, vector3df(1.0f, 0.0f, 1.0f), true},
        {"box outside", &box, vector3df(2.0f, 0.0f, 2.5f), false},
        {"tube wall", &tube, vector3df(1.5f, 2.0f, 0.0f), true},
        {"tube hollow", &tube, vector3df(0.5f, 2.0f, 0.0f), false},
        {"tube outside", &tube, vector3df(0.0f, 2.0f, 2.5f), false},
        {"tube below its base", &tube, vector3df(1.5f, -0.1f, 0.0f), false},
        {"tube above its top", &tube, vector3df(1.5f, 4.1f, 0.0f), false},
        {"cone near its base", &cone, vector3df(0.0f, 0.9f, 2.0f), true},
        // Halfway up, the radius is half the base's.
        {"cone halfway inside", &cone, vector3df(0.4f, 0.0f, 1.0f), true},
        {"cone halfway outside", &cone, vector3df(0.6f, 0.0f, 1.0f), false},
        {"cone beyond its base", &cone, vector3df(0.0f, 0.0f, 2.1f), false},
        {"shell between the radii", &shell, vector3df(1.5f, 0.0f, 1.0f), true},
        {"shell on the inner radius", &shell, vector3df(0.0f, 1.0f, 1.0f), true},
        {"shell hollow", &shell, vector3df(0.5f, 0.0f, 1.0f), false},
        {"shell outside", &shell, vector3df(0.0f, 0.0f, 3.5f), false},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.domain->within(c.point), c.within) << c.name;
}

TEST(PDomain, GeneratedPointsLieWithinTheirSolidShapes) {
    const vector3df origin(0.0f, 0.0f, 0.0f);
    // The cylinder, cone and sphere have an inner radius, so a point drawn in the hollow fails as
    // well as one drawn outside.
    const DomainPtr domains[] = {
        DomainPtr(new ps::PDBox(vector3df(-1.0f, 2.0f, 0.0f), vector3df(1.0f, 3.0f, 4.0f))),
        DomainPtr(new ps::PDCylinder(vector3df(0.0f, 0.0f, 1.0f), vector3df(3.0f, 0.0f, 1.0f), 0.5f, 1.5f)),
        DomainPtr(new ps::PDCone(origin, vector3df(0.0f, 2.0f, 2.0f), 1.0f, 0.25f)),
        DomainPtr(new ps::PDSphere(vector3df(1.0f, 1.0f, 1.0f), 0.5f, 2.0f)),
    };
    for (const DomainPtr& domain : domains) {
        ps::PSRandom random;
        for (int i = 0; i < 2000; ++i) {
            const vector3df p = domain->generate(random);
            // A hair inside, against the rounding of points on a surface.
            ASSERT_TRUE(domain->within(p) || domain->within(p * 0.99999f)) << domain->getType() << " point " << i;
        }
    }
}

TEST(PDomain, TransformRulesPerShape) {
    // A box built from corners away from the origin is re-centred on the
    // translation, and a second call does not add to the first.
    ps::PDBox box(vector3df(2.0f, 2.0f, 2.0f), vector3df(4.0f, 6.0f, 8.0f));
    for (int call = 0; call < 2; ++call) {
        box.transform(translation(10.0f, 0.0f, 0.0f));
        // The edges 2, 4 and 6 become halves 1, 2 and 3 around (10, 0, 0). If translations added
        // up, the second round would be centred on x = 20.
        EXPECT_EQ(box.getMin(), vector3df(9.0f, -2.0f, -3.0f)) << call;
        EXPECT_EQ(box.getMax(), vector3df(11.0f, 2.0f, 3.0f)) << call;
    }
    EXPECT_FLOAT_EQ(box.size(), 12.0f);
    // Turned, its edges turn with it: every draw lies in the turned box.
    box.transform(quarterTurnZ(0.0f, 0.0f, 0.0f));
    ps::PSRandom random;
    for (int i = 0; i < 100; ++i) {
        const vector3df p = box.generate(random);
        // The turn swaps the x and y halves, 1 and 2, and z keeps 3. The zero translation replaces
        // the earlier 10, so the box is centred on the origin.
        EXPECT_LE(std::fabs(p.X), 2.0f + 1e-5f);
        EXPECT_LE(std::fabs(p.Y), 1.0f + 1e-5f);
        EXPECT_LE(std::fabs(p.Z), 3.0f + 1e-5f);
    }

    // The cylinder rebuilds its canonical placement before each transform.
    ps::PDCylinder cylinder(4.0f, 1.0f);
    EXPECT_EQ(cylinder.getBase(), vector3df(0.0f, -2.0f, 0.0f));
    for (int call = 0; call < 2; ++call) {
        cylinder.transform(quarterTurnZ(1.0f, 0.0f, 0.0f));
        // The turn takes the base (0, -2, 0) to (2, 0, 0) and the translation adds 1. The axis (0,
        // 4, 0) turns to (-4, 0, 0) and takes no translation, being a direction.
        EXPECT_TRUE(cylinder.getBase().equals(vector3df(3.0f, 0.0f, 0.0f))) << call;
        EXPECT_TRUE(cylinder.getAxis().equals(vector3df(-4.0f, 0.0f, 0.0f))) << call;
    }
    // The axis now runs along x from 3 to -1, so y alone decides: 0.5 is inside radius 1, 1.5 is
    // not.
    EXPECT_TRUE(cylinder.within(vector3df(0.0f, 0.5f, 0.0f)));
    EXPECT_FALSE(cylinder.within(vector3df(0.0f, 1.5f, 0.0f)));

    // Spheres and blobs take the translation alone; points add it up.
    ps::PDSphere sphere(vector3df(5.0f, 5.0f, 5.0f), 1.0f, 0.0f);
    sphere.transform(quarterTurnZ(1.0f, 2.0f, 3.0f));
    sphere.transform(quarterTurnZ(1.0f, 2.0f, 3.0f));
    // Neither the first centre (5, 5, 5) nor the first call has left a trace; the centre is the
    // last translation.
    EXPECT_EQ(sphere.getCentre(), vector3df(1.0f, 2.0f, 3.0f));
    ps::PDPoint point(vector3df(1.0f, 0.0f, 0.0f));
    point.transform(quarterTurnZ(1.0f, 2.0f, 3.0f));
    point.transform(quarterTurnZ(1.0f, 2.0f, 3.0f));
    // 1 + 1 + 1, 0 + 2 + 2 and 0 + 3 + 3: both calls count, and the turn leaves the point's own x
    // of 1 alone.
    EXPECT_TRUE(point.within(vector3df(3.0f, 4.0f, 6.0f)));

    // A line's start moves and its direction turns; its length stays.
    ps::PDLine line(vector3df(1.0f, 0.0f, 0.0f), vector3df(3.0f, 0.0f, 0.0f));
    line.transform(quarterTurnZ(0.0f, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(line.size(), 2.0f);
    // The start (1, 0, 0) turns to (0, 1, 0) and moves to (0, 1, 1), and the direction now points
    // along y, so (0, 2, 1) lies on the line.
    EXPECT_TRUE(line.within(vector3df(0.0f, 2.0f, 1.0f)));
    EXPECT_FALSE(line.within(vector3df(2.0f, 0.0f, 1.0f)));
}

TEST(PDomain, SizesTypesAndCopies) {
    const f32 pi = core::PI;
    const vector3df origin(0.0f, 0.0f, 0.0f);
    struct SCase {
        DomainPtr domain;
        s32 type;
        f32 size;
    };
    // For cylinder, cone and sphere, equal radii give the area of the surface and different ones a
    // volume. A cylinder of height 2 has 2 pi r h = 4 pi for radii 1 and 1, and pi h (4 - 1) = 6
    // pi for 1 and 2. The thin cone uses its slant, 5 from height 4 and radius 3. A negative
    // cylinder length counts by its magnitude.
    const SCase cases[] = {
        {DomainPtr(new ps::PDPoint(origin)), 3, 1.0f},
        {DomainPtr(new ps::PDLine(origin, vector3df(3.0f, 4.0f, 0.0f))), 4, 5.0f},
        // The sum of the edges, not the volume.
        {DomainPtr(new ps::PDBox(1.0f, 2.0f, 3.0f)), 0, 6.0f},
        {DomainPtr(new ps::PDCylinder(-2.0f, 3.0f)), 2, 2.0f * pi * 9.0f},
        {DomainPtr(new ps::PDCylinder(origin, vector3df(0.0f, 2.0f, 0.0f), 1.0f, 1.0f)), 2, 2.0f * 2.0f * pi},
        {DomainPtr(new ps::PDCylinder(origin, vector3df(0.0f, 2.0f, 0.0f), 1.0f, 2.0f)), 2, 2.0f * pi * 3.0f},
        {DomainPtr(new ps::PDCone(origin, vector3df(0.0f, 4.0f, 0.0f), 3.0f, 3.0f)), 5, 5.0f * pi * 3.0f},
        {DomainPtr(new ps::PDCone(origin, vector3df(0.0f, 4.0f, 0.0f), 3.0f, 0.0f)), 5, 4.0f * pi / 3.0f * 9.0f},
        {DomainPtr(new ps::PDSphere(origin, 2.0f, 2.0f)), 1, 4.0f * pi * 4.0f},
        {DomainPtr(new ps::PDSphere(origin, 1.0f, 2.0f)), 1, 4.0f * pi / 3.0f * 7.0f},
        {DomainPtr(new ps::PDBlob(origin, 0.0f)), 6, 1.0f},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(c.domain->getType(), c.type);
        EXPECT_NEAR(c.domain->size(), c.size, 1e-4f * c.size) << "type " << c.type;
        // A copy is the same shape: the same type, size and draws.
        const DomainPtr copy(c.domain->copy());
        EXPECT_EQ(copy->getType(), c.type);
        EXPECT_EQ(copy->size(), c.domain->size());
        // Both start from the default seed, so equal shapes must turn the same draws into the same
        // points; one shared generator would give each shape different draws.
        ps::PSRandom a, b;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(copy->generate(a), c.domain->generate(b)) << "type " << c.type;
    }
}

TEST(PDomain, ABlobOfNoDeviationIsItsCentre) {
    // sigma is kept off zero, so nothing divides by it.
    const ps::PDBlob blob(vector3df(1.0f, 2.0f, 3.0f), 0.0f);
    ps::PSRandom random;
    EXPECT_EQ(blob.generate(random), vector3df(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(blob.within(vector3df(1.0f, 2.0f, 3.0f)));
    EXPECT_FALSE(blob.within(vector3df(1.0f, 2.0f, 3.1f)));
}

// --- The emitter model

namespace {

template <class P>
std::vector<vector3df> positionsOf(const ps::IParticleSystem<P>& system) {
    // Positions come in the order the system keeps its particles, which lets the tests compare
    // births by index.
    std::vector<vector3df> positions;
    for (const P& particle : system.getParticles())
        positions.push_back(particle.Position);
    return positions;
}

// A system of the older record that keeps every particle it bears and
// leaves them where they are born.
SystemPtr<SParticle> makeStillSystem() {
    SystemPtr<SParticle> system = makeOlderRecordSystem();
    configureSteadyBirths(*system, 10.0f);
    return system;
}

} // namespace

TEST(PEmitterModel, DefaultsAreATwoUnitBoxOnTheNode) {
    SystemPtr<SParticle> system = makeStillSystem();
    EXPECT_EQ(parameter<s32>(*system, "EmitterType"), 0);
    for (const char* name : {"RadiusLength", "Width", "Height"})
        EXPECT_EQ(parameter<f32>(*system, name), 2.0f) << name;
    const core::matrix4 node = translation(5.0f, 0.0f, -3.0f);
    system->setWorldMatrixPtr(&node);
    system->init();
    system->update(2.0f);
    ASSERT_EQ(system->getParticleCount(), 20u);
    const ps::PDBox box(vector3df(4.0f, -1.0f, -4.0f), vector3df(6.0f, 1.0f, -2.0f));
    for (const vector3df& p : positionsOf(*system))
        EXPECT_TRUE(box.within(p)) << p.X << " " << p.Y << " " << p.Z;

    // Two systems given the same calls bear at the same places.
    SystemPtr<SParticle> twin = makeStillSystem();
    twin->setWorldMatrixPtr(&node);
    twin->init();
    twin->update(2.0f);
    // Exact equality holds because both generators start from the same seed and take the same
    // draws in the same order.
    EXPECT_EQ(positionsOf(*twin), positionsOf(*system));
}

TEST(PEmitterModel, ABallOfRadiusZeroBearsAtTheNode) {
    SystemPtr<QNPSParticle> system = makeNewerRecordSystem();
    configureSteadyBirths(*system, 4.0f);
    parameter<s32>(*system, "EmitterType") = 1;
    system->setParameter("RadiusLength", 0.0f);
    const core::matrix4 node = quarterTurnZ(1.0f, 2.0f, 3.0f);
    system->setWorldMatrixPtr(&node);
    system->init();
    system->update(1.0f);
    ASSERT_EQ(system->getParticleCount(), 4u);
    for (const vector3df& p : positionsOf(*system))
        EXPECT_EQ(p, vector3df(1.0f, 2.0f, 3.0f));
}

TEST(PEmitterModel, TheTypeChoosesTheShapeAndAnUnknownTypeBearsAtTheNode) {
    struct SCase {
        s32 emitterType;
        s32 domainType; // -1: none
    };
    // Types 0 to 2 give the domain type of the same number; 3 and -1 leave the model without a
    // domain, and births fall back on the node's position.
    const SCase cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, -1}, {-1, -1}};
    const core::matrix4 node = translation(0.0f, 7.0f, 0.0f);
    for (const SCase& c : cases) {
        SystemPtr<SParticle> system = makeStillSystem();
        parameter<s32>(*system, "EmitterType") = c.emitterType;
        // With height 6 the box and the cylinder reach 3 either way of y = 7, from 4 to 10; the
        // ball, on the default RadiusLength of 2, stays inside that band.
        system->setParameter("Height", 6.0f);
        system->setWorldMatrixPtr(&node);
        system->init();
        // A cast to a reference throws if the system has no PEmitterModel, so a null domain here
        // can mean just that the type chose none.
        const ps::PDomain* domain = dynamic_cast<ps::PEmitterModel<SParticle>&>(*system).getDomain();
        EXPECT_EQ(domain ? domain->getType() : -1, c.domainType) << c.emitterType;
        system->update(1.0f);
        ASSERT_EQ(system->getParticleCount(), 10u);
        for (const vector3df& p : positionsOf(*system)) {
            if (c.domainType < 0) {
                EXPECT_EQ(p, vector3df(0.0f, 7.0f, 0.0f)) << c.emitterType;
            } else {
                EXPECT_TRUE(p.Y >= 4.0f && p.Y <= 10.0f) << c.emitterType << ": " << p.Y;
            }
        }
    }
}

TEST(PEmitterModel, MovingTheNodeMovesOnlyLaterBirths) {
    SystemPtr<SParticle> system = makeStillSystem();
    core::matrix4 node = translation(0.0f, 0.0f, 0.0f);
    system->setWorldMatrixPtr(&node);
    system->init();
    system->update(1.0f);
    const std::vector<vector3df> first = positionsOf(*system);
    ASSERT_EQ(first.size(), 10u);

    // The matrix changes in place: the system holds its address and reads the new translation at
    // the next update, without another init().
    node.setTranslation(vector3df(100.0f, 0.0f, 0.0f));
    system->update(2.0f);
    const std::vector<vector3df> all = positionsOf(*system);
    ASSERT_EQ(all.size(), 20u);
    // Living particles keep their places in the list, so the first ten entries are the first
    // births, and their positions must not follow the node.
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ(all[i], first[i]) << i;
    for (std::size_t i = 10; i < 20; ++i)
        EXPECT_TRUE(all[i].X >= 99.0f && all[i].X <= 101.0f) << i << ": " << all[i].X;
}
