/*
 * Checks gravity, wind and deflector forces against hand-worked numbers, then the model that
 * stores, orders, runs and deletes forces inside a particle system. The first tests build a
 * parameter struct around a node matrix, wrap it in a force kind and run that once over a plain
 * vector of particles through SForceRig, whose context supplies the time step and the random
 * generator. The later ones add forces to a real system, which takes ownership of them, and watch
 * it through logs, destruction counts and keys. Force kinds keep pointers to their parameters and
 * matrices, so these must stay alive while the force acts.
 */
#include "QNPSTestSystem.h"

#include "quarn/core/CMatrix4.h"
#include "quarn/core/crand.h"
#include "quarn/particlesystem/PDeflector.h"
#include "quarn/particlesystem/PForce.h"
#include "quarn/particlesystem/PForceProxy.h"
#include "quarn/particlesystem/PGravity.h"
#include "quarn/particlesystem/PWind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace quarn;
using namespace pstest;
using core::vector3df;

namespace {

typedef SParticle P;

SParticle particleAt(const vector3df& position, const vector3df& velocity) {
    SParticle particle;
    particle.Position = position;
    particle.Velocity = velocity;
    return particle;
}

// A context whose time step is dt, for applying force kinds by hand.
struct SForceRig {
    // The first update after init makes a step of the whole time passed in, so init followed by
    // update(dt) leaves the context's time step at exactly dt. Without a generation model the
    // system has no births of its own to disturb the test.
    explicit SForceRig(f32 dt) : context(makeSparseSystem<P, ps::PEmptyModel<P, 0>, ps::PEmptyModel<P, 7>>()) {
        context->init();
        context->update(dt);
    }
    template <class F>
    void apply(F& kind, std::vector<SParticle>& particles) {
        // The kind gets a half-open pointer range, first to one past the last. The particles
        // belong to the test's vector, not to the rig's system, so no other model moves or removes
        // them.
        kind.applyTo(particles.data(), particles.data() + particles.size(), *context);
    }
    SystemPtr<P> context;
};

// Builds a node matrix from its three axis rows and its position. The rows are stored as given,
// without normalising, so that tests can pass a long or a zero Z row.
core::matrix4 placed(const vector3df& x, const vector3df& y, const vector3df& z, const vector3df& at) {
    core::matrix4 m;
    const vector3df rows[3] = {x, y, z};
    for (int r = 0; r < 3; ++r) {
        // Row r starts at element r * 4, so the Z row that gives directional forces their
        // direction and deflectors their normal lands in elements 8 to 10.
        m[r * 4 + 0] = rows[r].X;
        m[r * 4 + 1] = rows[r].Y;
        m[r * 4 + 2] = rows[r].Z;
    }
    m.setTranslation(at);
    return m;
}

::testing::AssertionResult near(const vector3df& actual, const vector3df& expected, f32 tolerance = 1e-5f) {
    // Returning an AssertionResult instead of a bool lets EXPECT_TRUE print both vectors when they
    // differ.
    if (actual.equals(expected, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.X << ", " << actual.Y << ", " << actual.Z << ") is not ("
                                         << expected.X << ", " << expected.Y << ", " << expected.Z << ")";
}

} // namespace

TEST(PGravity, DirectionalGravityAddsItsPullAlongTheNormalisedZRow) {
    // Z row of length 3 and the node away from the particles.
    const core::matrix4 node = placed(vector3df(1, 0, 0), vector3df(0, 1, 0), vector3df(0, 0, 3), vector3df(5, 5, 5));
    // Strength 0.01, no decay, and a last field of 0 for a directional pull; the spherical test
    // below passes 1 there.
    ps::SGravityForceParams params = {&node, 0.01f, 0.0f, 0};
    ps::PGravity gravity(&params);
    // Half a second at 10 per second adds 5 to the Z velocity, and the X velocity of 1 must come
    // through unchanged.
    SForceRig rig(0.5f);
    std::vector<SParticle> particles = {particleAt(vector3df(0, 0, 0), vector3df(1, 0, 0)),
                                        particleAt(vector3df(100, -40, 7), vector3df(1, 0, 0))};
    rig.apply(gravity, particles);
    // 1000 x 0.01 = 10 per second, whatever the distance.
    for (const SParticle& particle : particles)
        EXPECT_TRUE(near(particle.Velocity, vector3df(1, 0, 5)));

    // A zero Z row has no direction: no pull, rather than a division by 0.
    const core::matrix4 flat = placed(vector3df(1, 0, 0), vector3df(0, 1, 0), vector3df(0, 0, 0), vector3df(5, 5, 5));
    // Decay is on here as well, so neither the pull nor its weakening may turn the zero row into a
    // NaN, which would fail the exact comparison below.
    ps::SGravityForceParams flatParams = {&flat, 0.01f, 1.0f, 0};
    ps::PGravity flatGravity(&flatParams);
    std::vector<SParticle> unpulled = {particleAt(vector3df(0, 0, 0), vector3df(1, 0, 0))};
    rig.apply(flatGravity, unpulled);
    EXPECT_EQ(unpulled[0].Velocity, vector3df(1, 0, 0));

    // With decay, the pull weakens with the distance from the node's plane.
    params.Decay = 1.0f;
    // The force reads params through its pointer, so the Decay just set counts without building a
    // new force. Z = 7 is 2 away from the plane z = 5, hence the full 5 times e^-2.
    std::vector<SParticle> decayed = {particleAt(vector3df(0, 0, 7), vector3df(0, 0, 0))};
    rig.apply(gravity, decayed);
    EXPECT_TRUE(near(decayed[0].Velocity, vector3df(0, 0, 5.0f * std::exp(-2.0f))));
}

TEST(PGravity, SphericalFieldsPullTowardsTheNodeAndLeaveItsCentreAlone) {
    const core::matrix4 node = placed(vector3df(1, 0, 0), vector3df(0, 1, 0), vector3df(0, 0, 1), vector3df(5, 5, 5));
    // 1000 x 0.001 gives a pull of 1 per second, and with the rig's step of 1 s each application
    // changes one component by exactly 1.
    ps::SGravityForceParams gravityParams = {&node, 0.001f, 0.0f, 1};
    ps::SWindForceParams windParams = {&node, 0.001f, 0.0f, 0.0f, 1.0f, 1.0f, 1};
    ps::PGravity gravity(&gravityParams);
    ps::PWind wind(&windParams);
    SForceRig rig(1.0f);

    std::vector<SParticle> atCentre = {particleAt(vector3df(5, 5, 5), vector3df(1, 2, 3))};
    // At the centre the direction to the node has length 0. The comparisons are exact because
    // nothing at all may be added, and a NaN from normalising would fail them.
    rig.apply(gravity, atCentre);
    rig.apply(wind, atCentre);
    EXPECT_EQ(atCentre[0].Position, vector3df(5, 5, 5));
    EXPECT_EQ(atCentre[0].Velocity, vector3df(1, 2, 3));

    // Three units above: a pull of 1 downwards (gravity on the velocity,
    // wind on the position), e^-3 of it with a decay of 1.
    std::vector<SParticle> above = {particleAt(vector3df(5, 5, 8), vector3df(0, 0, 0))};
    rig.apply(gravity, above);
    EXPECT_TRUE(near(above[0].Velocity, vector3df(0, 0, -1)));
    // Wind starts from z = 8 still: gravity only changed the velocity, and nothing in the rig
    // turns velocity into movement. That is why the result is 7 and not 6.
    rig.apply(wind, above);
    EXPECT_TRUE(near(above[0].Position, vector3df(5, 5, 7)));
    gravityParams.Decay = 1.0f;
    std::vector<SParticle> decayed = {particleAt(vector3df(5, 5, 8), vector3df(0, 0, 0))};
    // The distance is measured from the node's centre here, not from its plane: 8 - 5 = 3, so e^-3
    // of the pull is left.
    rig.apply(gravity, decayed);
    EXPECT_TRUE(near(decayed[0].Velocity, vector3df(0, 0, -std::exp(-3.0f))));
}

TEST(PWind, TurbulenceTakesThreeRandValuesAParticleAndNoneWithout) {
    const u32 seed = 1234;
    core::csrand(seed);
    std::vector<s32> reference;
    // Four particles at three values each use up 12; the 13th value shows where the sequence
    // stands afterwards.
    for (int i = 0; i < 13; ++i)
        reference.push_back(core::crand());

    const core::matrix4 node = core::IdentityMatrix;
    ps::SWindForceParams params = {&node, 0.0f, 0.0f, 0.0f, 2.0f, 1.0f, 0};
    ps::PWind wind(&params);
    SForceRig rig(0.5f);
    std::vector<SParticle> particles(4);

    // crand is a global sequence, so it is seeded again right before each application. If the next
    // value is reference[0], the wind drew nothing.
    core::csrand(seed);
    rig.apply(wind, particles);
    EXPECT_EQ(core::crand(), reference[0]);
    for (const SParticle& particle : particles)
        EXPECT_EQ(particle.Position, vector3df(0, 0, 0));

    params.Turbulence = 3.0f;
    core::csrand(seed);
    // The first application left the positions at zero, so what is measured below comes from this
    // call alone.
    rig.apply(wind, particles);
    EXPECT_EQ(core::crand(), reference[12]);
    // dt x turbulence x frequency x dt x (jx, jy, jz) / 32767, x then y then z.
    const f32 scale = 0.5f * (3.0f * 2.0f * 0.5f / 32767.0f);
    EXPECT_TRUE(near(particles[0].Position,
                     vector3df((f32)reference[0], (f32)reference[1], (f32)reference[2]) * scale, 1e-4f));
    // The last particle takes values 9 to 11, which shows that the draws go particle by particle
    // and not all x values first.
    EXPECT_TRUE(near(particles[3].Position,
                     vector3df((f32)reference[9], (f32)reference[10], (f32)reference[11]) * scale, 1e-4f));
}

namespace {

// Against a 2 x 2 deflector in the plane z = 0, facing +z, over a step of
// 1 s; the motion model has not moved anyone yet.
struct SDeflectorCase {
    // Printed with a failure, since all cases run through the same expectations.
    const char* name;
    vector3df position;
    vector3df velocity;
    // The share of the sliding velocity lost in a clear bounce: 0 keeps it, 1 removes it.
    f32 friction;
    // A hit particle ends at the point of impact, lifted 0.3 along the normal; the rest of the
    // step's travel is not added. From z = 1 at speed -2 the hit is at t = 0.5, so an x speed of
    // 0.5 gives x = 0.25.
    vector3df expectedPosition;
    vector3df expectedVelocity;
};

} // namespace

TEST(PDeflector, BouncesWhatReachesTheRectangleWithinTheStep) {
    const SDeflectorCase cases[] = {
        // t = 0: starting on the plane is no hit.
        {"on the plane", {0, 0, 0}, {0, 0, -1}, 0.0f, {0, 0, 0}, {0, 0, -1}},
        // t = 1: reaching it exactly at the end of the step is.
        {"at the end of the step", {0, 0, 1}, {0, 0, -1}, 0.0f, {0, 0, 0.3f}, {0, 0, 1}},
        {"beyond this step", {0, 0, 5}, {0, 0, -1}, 0.0f, {0, 0, 5}, {0, 0, -1}},
        {"mirrored, sliding kept", {0, 0, 1}, {0.5f, 0, -2}, 0.0f, {0.25f, 0, 0.3f}, {0.5f, 0, 2}},
        {"sliding removed", {0, 0, 1}, {0.5f, 0, -2}, 1.0f, {0.25f, 0, 0.3f}, {0, 0, 2}},
        // From behind: the normal velocity turns back, and the particle
        // lands in front.
        {"from behind", {0, 0, -1}, {0, 0, 2}, 0.0f, {0, 0, 0.3f}, {0, 0, -2}},
        {"beside the rectangle", {3, 0, 1}, {0, 0, -2}, 0.0f, {3, 0, 1}, {0, 0, -2}},
        {"along the plane", {0, 0, 1}, {1, 0, 0}, 0.0f, {0, 0, 1}, {1, 0, 0}},
    };
    // The identity puts the rectangle's centre at the origin, so its 2 x 2 area reaches from -1 to
    // 1 and the case at x = 3 passes beside it.
    const core::matrix4 node = core::IdentityMatrix;
    for (const SDeflectorCase& c : cases) {
        ps::SDeflectorForceParams params = {&node, 1.0f, 0.0f, 0.0f, c.friction, 0.0f, 2.0f, 2.0f};
        ps::PDeflector deflector(&params);
        SForceRig rig(1.0f);
        std::vector<SParticle> particles = {particleAt(c.position, c.velocity)};
        // Read after the rig has run init and update, so that only draws made by the deflector
        // itself can change it.
        const s32 state = rig.context->getPRand().getState();
        rig.apply(deflector, particles);
        EXPECT_TRUE(near(particles[0].Position, c.expectedPosition)) << c.name;
        EXPECT_TRUE(near(particles[0].Velocity, c.expectedVelocity)) << c.name;
        // Neither a variation nor chaos: no draw.
        EXPECT_EQ(rig.context->getPRand().getState(), state) << c.name;
    }
}

TEST(PDeflector, RandomBouncesDrawOncePerHitAndChaosThreeTimes) {
    const core::matrix4 node = core::IdentityMatrix;
    struct SCase {
        f32 variation;
        f32 chaos;
        int draws;
    };
    // Variation costs one draw per hit and chaos three. Two hits therefore give 2 x 1, 2 x 3 and 2
    // x (1 + 3), while the miss at x = 5 draws nothing.
    const SCase cases[] = {{0.5f, 0.0f, 2}, {0.0f, 0.5f, 6}, {0.5f, 0.5f, 8}};
    for (const SCase& c : cases) {
        ps::SDeflectorForceParams params = {&node, 1.0f, c.variation, c.chaos, 0.0f, 0.0f, 2.0f, 2.0f};
        ps::PDeflector deflector(&params);
        SForceRig rig(1.0f);
        // Two hits and one miss.
        std::vector<SParticle> particles = {particleAt(vector3df(0, 0, 1), vector3df(0, 0, -2)),
                                            particleAt(vector3df(5, 0, 1), vector3df(0, 0, -2)),
                                            particleAt(vector3df(0.5f, 0, 1), vector3df(0, 0, -2))};
        const s32 state = rig.context->getPRand().getState();
        rig.apply(deflector, particles);
        EXPECT_EQ(drawsBetween(state, rig.context->getPRand().getState()), c.draws) << c.variation << " " << c.chaos;
        // Chaos never sends a particle back through the plane.
        EXPECT_GE(particles[0].Velocity.Z, 0.0f);
    }
}

TEST(PDeflector, DegenerateRectanglesAndTheDeflectorsOwnMotion) {
    core::matrix4 node = core::IdentityMatrix;
    // No width, no length, or no normal: nothing is deflected.
    const ps::SDeflectorForceParams degenerate[] = {
        {&node, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f},
        {&node, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f},
    };
    // The particle would cross the plane at t = 0.5 and bounce off a proper rectangle, so an
    // unchanged velocity shows that the zero side switched the deflector off.
    for (const ps::SDeflectorForceParams& params : degenerate) {
        ps::PDeflector deflector(&params);
        SForceRig rig(1.0f);
        std::vector<SParticle> particles = {particleAt(vector3df(0, 0, 1), vector3df(0, 0, -2))};
        rig.apply(deflector, particles);
        EXPECT_EQ(particles[0].Velocity, vector3df(0, 0, -2));
    }
    const core::matrix4 flat = placed(vector3df(1, 0, 0), vector3df(0, 1, 0), vector3df(0, 0, 0), vector3df(0, 0, 0));
    const ps::SDeflectorForceParams noNormal = {&flat, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f, 2.0f};
    ps::PDeflector flatDeflector(&noNormal);
    SForceRig flatRig(1.0f);
    std::vector<SParticle> crossing = {particleAt(vector3df(0, 0, 1), vector3df(0, 0, -2))};
    flatRig.apply(flatDeflector, crossing);
    EXPECT_EQ(crossing[0].Velocity, vector3df(0, 0, -2));

    // Made at the origin, moved one unit along x before the update: a hit
    // gains that displacement x InheritVelocity, and the deflector then
    // remembers its new placement.
    const ps::SDeflectorForceParams moving = {&node, 1.0f, 0.0f, 0.0f, 0.0f, 0.5f, 2.0f, 2.0f};
    // The deflector takes its previous placement when it is constructed, so it has to be made
    // before the node moves. Made afterwards, it would see no displacement and pass nothing on.
    ps::PDeflector deflector(&moving);
    node.setTranslation(vector3df(1, 0, 0));
    SForceRig rig(1.0f);
    std::vector<SParticle> particles = {particleAt(vector3df(1, 0, 1), vector3df(0, 0, -2))};
    rig.apply(deflector, particles);
    EXPECT_TRUE(near(particles[0].Velocity, vector3df(0.5f, 0, 2)));
    EXPECT_TRUE(near(particles[0].Position, vector3df(1, 0, 0.3f)));
    EXPECT_EQ(deflector.getPreviousTransform(), node);
}

// The coefficient is the factor that the sliding velocity is multiplied by, so 1 keeps all of it
// and 0 none.
TEST(PDeflector, FrictionCoefficient) {
    struct SCase {
        f32 friction, normalSpeed, slidingSpeed, rest;
        f32 expected;
    };
    // What a slide keeps: the remaining share 1 - 0.5 raised to the rest of the step, 0.25, about
    // 0.841. The blended case below then expects 0.5 x 0.841 + 0.5 x 0.5, about 0.670.
    const f32 slide = std::pow(0.5f, 0.25f);
    // With a sliding speed of 10 the bound for a clear bounce is 0.7, so a normal speed of 1
    // passes and 0.3 does not. With no sliding speed the bound is 0, which a normal speed of 0
    // meets and -1 misses.
    const SCase cases[] = {
        // 0 keeps and 1 removes the sliding velocity, whatever the speeds.
        {0.0f, 0.0f, 10.0f, 0.25f, 1.0f},
        {0.0f, 5.0f, 1.0f, 0.25f, 1.0f},
        {1.0f, 0.0f, 10.0f, 0.25f, 0.0f},
        {1.0f, 5.0f, 1.0f, 0.25f, 0.0f},
        // A clear bounce (s >= 0.07 g) loses the share f.
        {0.5f, 1.0f, 10.0f, 0.25f, 0.5f},
        // No sliding speed at all counts as a clear bounce.
        {0.5f, 0.0f, 0.0f, 0.25f, 0.5f},
        // A slide loses speed over the rest of the step.
        {0.5f, 0.3f, 10.0f, 0.25f, slide},
        {0.5f, -1.0f, 0.0f, 0.25f, slide},
        // Between the two, a blend: u = 0.5 here.
        {0.5f, 0.525f, 10.0f, 0.25f, 0.5f * slide + 0.5f * 0.5f},
        // Out of 0 .. 1, clamped.
        {1.5f, 0.3f, 10.0f, 0.25f, 0.0f},
        {-0.5f, 0.3f, 10.0f, 0.25f, 1.0f},
    };
    for (const SCase& c : cases)
        EXPECT_NEAR(ps::PDeflector::GetFrictionCoefficient(c.friction, c.normalSpeed, c.slidingSpeed, c.rest),
                    c.expected, 1e-5f)
            << c.friction << " " << c.normalSpeed << " " << c.slidingSpeed;
}

// --- The forces model

namespace {

// A force that logs its id when it acts and counts its destruction.
class CRecordingForce : public ps::PForce<P> {
public:
    // The key and the priority go to the base class, which the model uses to find and order
    // forces; the id is known only to the log.
    CRecordingForce(int id, s32 priority, std::vector<int>* log, int* destroyed, const void* key)
        : ps::PForce<P>(key, priority), m_id(id), m_log(log), m_destroyed(destroyed) {}
    ~CRecordingForce() override { ++*m_destroyed; }
    // Leaves the particles alone and only notes the call, so the log's order is the order in which
    // the model ran its forces.
    void apply(P*, P*, ps::IParticleContext<P>&) override { m_log->push_back(m_id); }

private:
    int m_id;
    // Shared by all forces of one test and owned by that test.
    std::vector<int>* m_log;
    int* m_destroyed;
};

// Only generation, forces and life are real models here. The number on each empty model makes it a
// type of its own, so that several can stand in one system.
SystemPtr<P> makeForcedSystem() {
    SystemPtr<P> system(ps::PSManager::getInstance()
                            .createParticleSystem<P, ps::PGenerationModel<P>, ps::PEmptyModel<P, 1>,
                                                  ps::PEmptyModel<P, 2>, ps::PEmptyModel<P, 3>, ps::PEmptyModel<P, 4>,
                                                  ps::PForcesModel<P>, ps::PEmptyModel<P, 6>, ps::PLifeModel<P>,
                                                  ps::PEmptyModel<P, 8>>());
    configureSteadyBirths(*system, 1.0f);
    return system;
}

// A cast to a reference throws std::bad_cast if the system has no forces model, so a wrongly built
// system cannot go unnoticed.
ps::PForcesModel<P>& forcesOf(ps::IParticleSystem<P>& system) { return dynamic_cast<ps::PForcesModel<P>&>(system); }

} // namespace

TEST(PForcesModel, ActsInPriorityOrderKeepingTheOrderOfAdditionUpTo32) {
    // Only the addresses matter: each element gives one force a key of its own.
    const int keys[40] = {};
    // For 32 forces the exact order is checked, including equal priorities. For 40 only the
    // priorities are, so nothing may rely on the order among equals beyond 32.
    for (int count : {32, 40}) {
        SystemPtr<P> system = makeForcedSystem();
        std::vector<int> log;
        int destroyed = 0;
        std::vector<std::pair<s32, int>> expected;
        for (int id = 0; id < count; ++id) {
            // Ids 0, 1, 2, 3 get priorities -1, 2, 1, 0, and so on in turn. This mixes the order
            // of addition, repeats each priority many times and includes a negative one.
            const s32 priority = (id * 7) % 4 - 1;
            // The return value is the number of forces held after the addition.
            EXPECT_EQ(system->addPForce(new CRecordingForce(id, priority, &log, &destroyed, &keys[id])), id + 1);
            expected.push_back(std::make_pair(priority, id));
        }
        // A stable sort by priority alone is the rule being tested: ties stay in order of
        // addition.
        std::stable_sort(expected.begin(), expected.end(),
                         [](const std::pair<s32, int>& a, const std::pair<s32, int>& b) { return a.first < b.first; });
        system->init();
        system->update(1.0f);
        // Fatal on a mismatch, because the loop below indexes the log up to count. One update runs
        // each force once.
        ASSERT_EQ(log.size(), (std::size_t)count);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(forcesOf(*system).getForce((u32)i)->getPriority(), expected[(std::size_t)i].first) << i;
            if (count <= 32) {
                EXPECT_EQ(log[(std::size_t)i], expected[(std::size_t)i].second) << i;
            }
        }
        // Destroying the system deletes the forces it took over, so every one must have been
        // counted by the next line.
        system.reset();
        EXPECT_EQ(destroyed, count);
    }
}

// The order matters for collisions: the deflector has to test the velocity that gravity has
// already changed in this step, or a particle could be carried through the plane.
TEST(PForcesModel, GravityActsBeforeADeflectorAddedFirst) {
    SystemPtr<P> system = makeForcedSystem();
    const core::matrix4 node = core::IdentityMatrix;
    ps::SDeflectorForceParams deflectorParams = {&node, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f, 2.0f};
    ps::SGravityForceParams gravityParams = {&node, 0.01f, 0.0f, 0};
    system->addPForce(new ps::PForceProxy<P, ps::PDeflector>(&deflectorParams, 1));
    system->addPForce(new ps::PForceProxy<P, ps::PGravity>(&gravityParams, 0));
    system->init();
    // A proxy's key is the address of its parameter struct, which is enough to tell the two forces
    // apart.
    EXPECT_EQ(forcesOf(*system).getForce(0)->getKey(), &gravityParams);
    EXPECT_EQ(forcesOf(*system).getForce(1)->getKey(), &deflectorParams);
}

TEST(PForcesModel, RemovesByKeyAndByPosition) {
    SystemPtr<P> system = makeForcedSystem();
    std::vector<int> log;
    int destroyed = 0;
    const int keys[3] = {};
    // Ids 0 and 2 share a key.
    system->addPForce(new CRecordingForce(0, 0, &log, &destroyed, &keys[0]));
    system->addPForce(new CRecordingForce(1, 0, &log, &destroyed, &keys[1]));
    system->addPForce(new CRecordingForce(2, 0, &log, &destroyed, &keys[0]));
    system->addPForce(new CRecordingForce(3, 0, &log, &destroyed, &keys[2]));

    // The pattern is compared, not kept or deleted; one match goes.
    int patternDestroyed = 0;
    {
        // Id and priority match none of the stored forces, so only the key can select one. The
        // pattern lives on the stack, and the model must not delete it.
        CRecordingForce pattern(99, 5, &log, &patternDestroyed, &keys[0]);
        system->removePForce(&pattern);
        EXPECT_EQ(patternDestroyed, 0);
    }
    // Of the two forces with this key the first, id 0, is gone; id 2 still shows up in the log at
    // the end.
    EXPECT_EQ(destroyed, 1);
    ps::PForcesModel<P>& forces = forcesOf(*system);
    ASSERT_EQ(forces.getForceCount(), 3u);
    EXPECT_EQ(forces.getForce(0)->getKey(), &keys[1]);

    // Out of range does nothing; position 0 is the first in the order.
    system->removePForce(-1);
    // Three forces are left at positions 0 to 2, so 3 is the first position past the end.
    system->removePForce(3);
    system->removePForce((ps::PForce<P>*)nullptr);
    EXPECT_EQ(forces.getForceCount(), 3u);
    // The literal 0 is an int, so this picks the overload that takes a position and not the one
    // that takes a pointer. It removes id 1.
    system->removePForce(0);
    ASSERT_EQ(forces.getForceCount(), 2u);
    EXPECT_EQ(destroyed, 2);

    system->init();
    system->update(1.0f);
    // No update ran before the removals, so the log holds a single pass over the two forces that
    // remain.
    EXPECT_EQ(log, (std::vector<int>{2, 3}));
}

TEST(PForcesModel, ASystemWithoutForcesDropsAnAddedForce) {
    SystemPtr<P> system = makeSparseSystem<P, ps::PGenerationModel<P>, ps::PLifeModel<P>>();
    std::vector<int> log;
    int destroyed = 0;
    // A result of 0 means that the force was not kept. Ownership passes to the system even then,
    // so it is deleted at once and the caller must not use or delete it.
    EXPECT_EQ(system->addPForce(new CRecordingForce(0, 0, &log, &destroyed, nullptr)), 0);
    EXPECT_EQ(destroyed, 1);
}

// --- Forces in the composed systems

namespace {

// Particles born 2 to 4 units above a floor deflector fall under gravity:
// none ever passes below the floor, and some bounce.
template <class Particle>
void expectAFloorHoldsFallingParticles(ps::IParticleSystem<Particle>& system) {
    const core::matrix4 emitter =
        placed(vector3df(1, 0, 0), vector3df(0, 1, 0), vector3df(0, 0, 1), vector3df(0, 3, 0));
    // The floor's normal and gravity's pull are their Z rows.
    const core::matrix4 floor = placed(vector3df(1, 0, 0), vector3df(0, 0, 1), vector3df(0, 1, 0), vector3df(0, 0, 0));
    const core::matrix4 down = placed(vector3df(1, 0, 0), vector3df(0, 0, 1), vector3df(0, -1, 0), vector3df(0, 0, 0));
    ps::SGravityForceParams gravityParams = {&down, 0.01f, 0.0f, 0};
    ps::SDeflectorForceParams floorParams = {&floor, 0.5f, 0.0f, 0.0f, 0.2f, 0.0f, 100.0f, 100.0f};
    // Added before gravity but given the higher priority number, so it still acts after it and
    // meets each particle with its updated velocity.
    system.addPForce(new ps::PForceProxy<Particle, ps::PDeflector>(&floorParams, 1));
    system.addPForce(new ps::PForceProxy<Particle, ps::PGravity>(&gravityParams, 0));
    configureSteadyBirths(system, 20.0f);
    system.setWorldMatrixPtr(&emitter);
    system.init();
    bool bounced = false;
    for (int frame = 1; frame <= 90; ++frame) {
        // update takes the absolute time, not a step. Computing it from the frame number keeps
        // rounding errors from adding up over the 3 seconds.
        system.update((f32)frame / 30.0f);
        for (const Particle& particle : system.getParticles()) {
            // The small allowance is for rounding at the plane. A failure leaves only this
            // function, not the test that called it.
            ASSERT_GE(particle.Position.Y, -1e-4f) << "frame " << frame;
            bounced = bounced || particle.Velocity.Y > 0.0f;
        }
    }
    // 20 births a second over 3 seconds make about 60. The bound leaves some slack, yet makes sure
    // that the loop above really had particles to check.
    EXPECT_GE(system.getParticleCount(), 55u);
    EXPECT_TRUE(bounced);
}

} // namespace

// The same scene runs on both particle record types, since the forces are templates and are
// instantiated separately for each.
TEST(PForcesModel, AFloorHoldsFallingParticlesInBothRecordsSystems) {
    SystemPtr<SParticle> older = makeOlderRecordSystem();
    expectAFloorHoldsFallingParticles(*older);
    SystemPtr<QNPSParticle> newer = makeNewerRecordSystem();
    newer->setParameter("SpeedScale", 1.0f);
    expectAFloorHoldsFallingParticles(*newer);
}
