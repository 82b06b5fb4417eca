#include "quarn/core/Randomizer.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/scene/CAnimatedMeshSceneNode.h"
#include "quarn/scene/CMesh.h"
#include "quarn/scene/CParticleAnimatedMeshSceneNodeEmitter.h"
#include "quarn/scene/CParticleBoxEmitter.h"
#include "quarn/scene/CParticleCylinderEmitter.h"
#include "quarn/scene/CParticleMeshEmitter.h"
#include "quarn/scene/CParticlePointEmitter.h"
#include "quarn/scene/CParticleRingEmitter.h"
#include "quarn/scene/CParticleSphereEmitter.h"
#include "quarn/scene/SAnimatedMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace quarn {
namespace scene {
namespace {

// The engine generator from seed 1 gives, one call after another:
const u32 Draws[] = {40692u, 1655838864u, 2103410263u, 1872071452u, 652912057u, 1780294415u, 535353314u,
                     525453832u};

const core::vector3df Up(0, 1, 0);
const video::SColor Black(0, 0, 0, 0);
const video::SColor Warm(200, 100, 50, 250);
const u32 Now = 5000;

typedef boost::intrusive_ptr<IParticleEmitter> EmitterPtr;

// Fixed settings unless a case says otherwise: rate 10 (no rate draw), the
// two colours, lifetime 1000 (no lifetime draw), no deviation.
struct SSettings {
    u32 minRate = 10, maxRate = 10;
    u32 minLife = 1000, maxLife = 1000;
    s32 maxAngle = 0;
    video::SColor minColor = Black, maxColor = Warm;
};

EmitterPtr point(const SSettings& s = SSettings()) {
    return EmitterPtr(new CParticlePointEmitter(Up, s.minRate, s.maxRate, s.minColor, s.maxColor, s.minLife,
                                                s.maxLife, s.maxAngle),
                      false);
}
EmitterPtr box(const SSettings& s = SSettings()) {
    return EmitterPtr(new CParticleBoxEmitter(core::aabbox3df(0, 0, 0, 10, 10, 10), Up, s.minRate, s.maxRate,
                                              s.minColor, s.maxColor, s.minLife, s.maxLife, s.maxAngle),
                      false);
}
EmitterPtr sphere(const SSettings& s = SSettings()) {
    return EmitterPtr(new CParticleSphereEmitter(core::vector3df(1, 2, 3), 2, Up, s.minRate, s.maxRate, s.minColor,
                                                 s.maxColor, s.minLife, s.maxLife, s.maxAngle),
                      false);
}
EmitterPtr cylinder(bool outlineOnly, const SSettings& s = SSettings()) {
    return EmitterPtr(new CParticleCylinderEmitter(core::vector3df(1, 2, 3), 2, core::vector3df(0, 2, 0), 4,
                                                   outlineOnly, Up, s.minRate, s.maxRate, s.minColor, s.maxColor,
                                                   s.minLife, s.maxLife, s.maxAngle),
                      false);
}
EmitterPtr ring(const SSettings& s = SSettings()) {
    return EmitterPtr(new CParticleRingEmitter(core::vector3df(1, 2, 3), 5, 2, Up, s.minRate, s.maxRate,
                                               s.minColor, s.maxColor, s.minLife, s.maxLife, s.maxAngle),
                      false);
}

// The records of one call, copied.
std::vector<SParticle> emit(IParticleEmitter& emitter, u32 gathered, u32 now = Now) {
    SParticle* out = 0;
    const s32 count = emitter.emitt(now, gathered, out);
    if (count <= 0 || !out)
        return {};
    return std::vector<SParticle>(out, out + count);
}

class ParticleEmittersTest : public ::testing::Test {
protected:
    ParticleEmittersTest() { os::Randomizer::reset(1); }
    ~ParticleEmittersTest() override { os::Randomizer::reset(); }
    // The number of generator calls since the fixture seeded it.
    static u32 drawsTaken() {
        for (u32 i = 0; i < sizeof(Draws) / sizeof(Draws[0]); ++i)
            if ((u32)os::Randomizer::getSeed() == Draws[i])
                return i + 1;
        return os::Randomizer::getSeed() == 1 ? 0 : 99;
    }
};

// Counts over a series of calls: the accumulator must exceed the period, the
// rounding and the cap of a batch, the point emitter's one per call.
TEST_F(ParticleEmittersTest, CountsOverASeriesOfCalls) {
    struct SCase {
        const char* name;
        std::function<EmitterPtr()> make;
        std::vector<u32> gathered;
        std::vector<u32> counts;
    };
    SSettings silent;
    silent.minRate = silent.maxRate = 0;
    const SCase cases[] = {
        {"exactly one period is not enough", [] { return box(); }, {100, 1}, {0, 1}},
        {"150 ms at 10 per second rounds to 2", [] { return box(); }, {150, 150}, {2, 2}},
        {"3000 ms at 10 per second is capped at 20", [] { return box(); }, {3000}, {20}},
        {"the leftover is not carried", [] { return box(); }, {140, 90, 20}, {1, 0, 1}},
        {"a point emitter gives one and drops the rest", [] { return point(); }, {500, 60, 60}, {1, 0, 1}},
        {"rate 0 never emits", [silent] { return box(silent); }, {100000, 100000}, {0, 0}},
        {"rate 0 point never emits", [silent] { return point(silent); }, {100000}, {0}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        EmitterPtr emitter = c.make();
        for (size_t i = 0; i < c.gathered.size(); ++i)
            EXPECT_EQ(emit(*emitter, c.gathered[i]).size(), c.counts[i]) << "call " << i;
    }
}

// The generator calls one particle takes, by kind and settings: the order
// and the skipped draws are part of the behaviour.
TEST_F(ParticleEmittersTest, DrawsPerParticle) {
    struct SCase {
        const char* name;
        std::function<EmitterPtr()> make;
        u32 draws;
    };
    SSettings rates, lives, angled;
    rates.minRate = 5;
    lives.minLife = 500;
    angled.maxAngle = 10;
    const SCase cases[] = {
        {"point: the colour only", [] { return point(); }, 1},
        {"point with a rate range", [rates] { return point(rates); }, 2},
        {"point with a lifetime range", [lives] { return point(lives); }, 2},
        {"point with a deviation", [angled] { return point(angled); }, 4},
        {"box: three axes", [] { return box(); }, 4},
        {"sphere: distance and three angles", [] { return sphere(); }, 5},
        {"cylinder: distance, angle, sweep", [] { return cylinder(false); }, 4},
        {"outline-only cylinder takes no distance", [] { return cylinder(true); }, 3},
        {"ring: thickness, sign, angle", [] { return ring(); }, 4},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        os::Randomizer::reset(1);
        EmitterPtr emitter = c.make();
        // 250 ms is over one period at any rate from 5 to 10 and rounds to one
        // record at 5 per second (the only varying rate here is a point emitter).
        EXPECT_EQ(emit(*emitter, emitter->getMinParticlesPerSecond() == 10 ? 120 : 250).size(), 1u);
        EXPECT_EQ(drawsTaken(), c.draws);
    }
}

// Two box particles from seed 1, worked by hand: whole offsets in a 10-unit
// box from the remainders of the draws by 10, then the colour from the
// fourth draw's remainder by 100.
TEST_F(ParticleEmittersTest, BoxRecordsByHand) {
    EmitterPtr emitter = box();
    const std::vector<SParticle> records = emit(*emitter, 150);
    ASSERT_EQ(records.size(), 2u);
    struct SExpected {
        core::vector3df pos;
        video::SColor color;
    };
    // 40692, 1655838848 and 2103410304 as floats end in 2, 8 and 4; 1872071452
    // mod 100 is 52: each channel is 0.48 of the maximum, truncated.
    // 652912064, 1780294400, 535353312 end in 4, 0, 2; 525453832 mod 100 is 32.
    const SExpected expected[] = {{{2, 8, 4}, video::SColor(96, 48, 24, 120)},
                                  {{4, 0, 2}, video::SColor(136, 68, 34, 170)}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const SParticle& p = records[i];
        EXPECT_EQ(p.pos, expected[i].pos);
        EXPECT_EQ(p.color, expected[i].color);
        EXPECT_EQ(p.startColor, p.color);
        EXPECT_EQ(p.vector, Up) << "no deviation: the direction exactly";
        EXPECT_EQ(p.startVector, Up);
        EXPECT_EQ(p.startTime, Now);
        EXPECT_EQ(p.endTime, Now + 1000);
        EXPECT_EQ(p.size, 0.0f);
        EXPECT_EQ(p.sizeVariation, 0.0f);
        EXPECT_EQ(p.spin, 0.0f);
        EXPECT_EQ(p.spinVariation, 0.0f);
    }
}

TEST_F(ParticleEmittersTest, ColoursLifetimesAndDeviation) {
    // Equal colours give that colour; f = 0 would give the maximum exactly.
    SSettings same;
    same.minColor = same.maxColor = video::SColor(10, 20, 30, 40);
    for (const SParticle& p : emit(*box(same), 3000))
        EXPECT_EQ(p.color, same.minColor);

    // A lifetime range: now + minimum + draw mod (maximum - minimum). From
    // seed 1 the point emitter's first draw (40692) is the lifetime's.
    SSettings lives;
    lives.minLife = 500;
    lives.maxLife = 1500;
    os::Randomizer::reset(1);
    const std::vector<SParticle> lived = emit(*point(lives), 150);
    ASSERT_EQ(lived.size(), 1u);
    EXPECT_EQ(lived[0].endTime, Now + 500 + 40692u % 1000);
    EXPECT_EQ(lived[0].pos, core::vector3df(0, 0, 0)) << "point particles start at the origin";

    // Deviation turns keep the length; the turn is within the maximum on
    // each of the three planes, so the velocity stays near the direction.
    SSettings angled;
    angled.maxAngle = 30;
    os::Randomizer::reset(1);
    EmitterPtr deviating(new CParticlePointEmitter(core::vector3df(0, 0, 2), 10, 10, Black, Warm, 1000, 1000, 30),
                         false);
    for (u32 i = 0; i < 20; ++i) {
        const std::vector<SParticle> r = emit(*deviating, 150, Now + i);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_NEAR(r[0].vector.getLength(), 2.0f, 1e-5f);
        EXPECT_EQ(r[0].vector, r[0].startVector);
        EXPECT_GT(r[0].vector.Z, 0.5f);
    }
    // The first deviation angle from seed 1 is 40692 mod 60 - 30 = 12 - 30
    // = -18 degrees in XY, which leaves (0, 0, 2) alone; then 1655838864 mod
    // 60 - 30 = 24 - 30 = -6 degrees in YZ, then 2103410263 mod 60 - 30 =
    // 43 - 30 = 13 degrees in XZ.
    os::Randomizer::reset(1);
    EmitterPtr once(new CParticlePointEmitter(core::vector3df(0, 0, 2), 10, 10, Black, Warm, 1000, 1000, 30),
                    false);
    const std::vector<SParticle> turned = emit(*once, 150);
    ASSERT_EQ(turned.size(), 1u);
    const f64 yz = -6 * 0.017453292519943295, xz = 13 * 0.017453292519943295;
    const f32 y = (f32)(-2 * std::sin(yz)), z = (f32)(2 * std::cos(yz));
    EXPECT_NEAR(turned[0].vector.X, -z * std::sin(xz), 1e-5);
    EXPECT_NEAR(turned[0].vector.Y, y, 1e-5);
    EXPECT_NEAR(turned[0].vector.Z, z * std::cos(xz), 1e-5);
}

// The round shapes: where each sample lies relative to the centre.
TEST_F(ParticleEmittersTest, RoundShapesPlaceTheirSamples) {
    const core::vector3df centre(1, 2, 3);
    // Sphere: the first draw gives d = (40692 mod 2000) / 1000 = 0.692; the
    // point is d * sqrt(3) from the centre after its three turns.
    const std::vector<SParticle> s = emit(*sphere(), 120);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NEAR(s[0].pos.getDistanceFrom(centre), 0.692f * std::sqrt(3.0f), 1e-4f);

    for (const SParticle& p : emit(*sphere(), 3000))
        EXPECT_LE(p.pos.getDistanceFrom(centre), 2 * std::sqrt(3.0f) + 1e-4f);

    // Outline-only cylinder: radius * sqrt(2) off the vertical line through
    // the centre, swept along the normal (0, 2, 0) by up to 4 units times 2.
    for (const SParticle& p : emit(*cylinder(true), 3000)) {
        EXPECT_NEAR(std::hypot(p.pos.X - centre.X, p.pos.Z - centre.Z), 2 * std::sqrt(2.0f), 1e-4f);
        EXPECT_GE(p.pos.Y, centre.Y);
        EXPECT_LT(p.pos.Y, centre.Y + 8);
    }
    for (const SParticle& p : emit(*cylinder(false), 3000))
        EXPECT_LE(std::hypot(p.pos.X - centre.X, p.pos.Z - centre.Z), 2 * std::sqrt(2.0f) + 1e-4f);

    // Ring: in the plane of the centre, sqrt(2) times a radius within half the
    // thickness of 5.
    for (const SParticle& p : emit(*ring(), 3000)) {
        EXPECT_EQ(p.pos.Y, centre.Y);
        const f32 rho = std::hypot(p.pos.X - centre.X, p.pos.Z - centre.Z) / std::sqrt(2.0f);
        EXPECT_GE(rho, 4 - 1e-4f);
        EXPECT_LE(rho, 6 + 1e-4f);
    }
}

// A shape of zero size samples its centre or edge instead of a remainder by
// zero, and takes the same draws.
TEST_F(ParticleEmittersTest, ZeroSizedShapesStayFinite) {
    CParticleBoxEmitter flat(core::aabbox3df(0, 3, 0, 10, 3, 10), Up, 10, 10, Black, Warm, 1000, 1000, 0);
    SParticle* out = 0;
    ASSERT_EQ(flat.emitt(Now, 120, out), 1);
    EXPECT_EQ(out[0].pos, core::vector3df(2, 3, 4));
    EXPECT_EQ(drawsTaken(), 4u);
    CParticleSphereEmitter dot(core::vector3df(1, 2, 3), 0, Up, 10, 10, Black, Warm, 1000, 1000, 0);
    ASSERT_EQ(dot.emitt(Now, 120, out), 1);
    EXPECT_EQ(out[0].pos, core::vector3df(1, 2, 3));
}

TEST_F(ParticleEmittersTest, PointAndBoxAttributes) {
    // Saved and restored: every value comes back; the box centred on the origin.
    EmitterPtr source(new CParticleBoxEmitter(core::aabbox3df(2, 3, 4, 6, 9, 14), core::vector3df(1, 2, 3), 7, 9,
                                              Black, Warm, 100, 300, 15),
                      false);
    io::IAttributes* saved = io::createAttributes();
    source->serializeAttributes(saved);
    std::vector<std::string> names;
    for (s32 i = 0; i < saved->getAttributeCount(); ++i)
        names.push_back(saved->getAttributeName(i));
    EXPECT_EQ(names, (std::vector<std::string>{"Box", "Direction", "MinParticlesPerSecond", "MaxParticlesPerSecond",
                                               "MinStartColor", "MaxStartColor", "MinLifeTime", "MaxLifeTime",
                                               "MaxAngleDegrees"}));
    CParticleBoxEmitter restored(core::aabbox3df(0, 0, 0, 1, 1, 1), Up, 1, 1, Black, Black, 0, 0, 0);
    EXPECT_EQ(restored.deserializeAttributes(0, saved), 8) << "the index of MaxAngleDegrees";
    EXPECT_EQ(restored.getBox().MinEdge, core::vector3df(-2, -3, -5));
    EXPECT_EQ(restored.getBox().MaxEdge, core::vector3df(2, 3, 5));
    EXPECT_EQ(restored.getDirection(), core::vector3df(1, 2, 3));
    EXPECT_EQ(restored.getMinParticlesPerSecond(), 7u);
    EXPECT_EQ(restored.getMaxParticlesPerSecond(), 9u);
    EXPECT_EQ(restored.getMinStartColor(), Black);
    EXPECT_EQ(restored.getMaxStartColor(), Warm);
    EXPECT_EQ(restored.getMinLifeTime(), 100u);
    EXPECT_EQ(restored.getMaxLifeTime(), 300u);
    EXPECT_EQ(restored.getMaxAngleDegrees(), 15);
    saved->drop();

    // Repairs of out-of-range values.
    struct SCase {
        const char* name;
        std::function<void(io::IAttributes&)> write;
        u32 minRate, maxRate;
        u32 minLife, maxLife;
        core::vector3df direction;
    };
    const core::vector3df restoredUp(0, 0.01f, 0);
    const SCase cases[] = {
        {"nothing written", [](io::IAttributes&) {}, 1, 1, 0, 0, restoredUp},
        {"maximum 500 becomes 200",
         [](io::IAttributes& a) {
             a.addInt("MinParticlesPerSecond", 20, false);
             a.addInt("MaxParticlesPerSecond", 500, false);
         },
         20, 200, 0, 0, restoredUp},
        {"minimum above maximum",
         [](io::IAttributes& a) {
             a.addInt("MinParticlesPerSecond", 300, false);
             a.addInt("MaxParticlesPerSecond", 150, false);
         },
         150, 150, 0, 0, restoredUp},
        {"lifetimes: maximum raised to the minimum",
         [](io::IAttributes& a) {
             a.addInt("MinLifeTime", 900, false);
             a.addInt("MaxLifeTime", 100, false);
             a.addVector3d("Direction", core::vector3df(0, 0, -1), false);
         },
         1, 1, 900, 900, core::vector3df(0, 0, -1)},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        io::IAttributes* in = io::createAttributes();
        c.write(*in);
        CParticlePointEmitter emitter(Up, 50, 60, Warm, Warm, 5, 6, 7);
        EXPECT_EQ(emitter.deserializeAttributes(3, in), -1) << "no MaxAngleDegrees";
        EXPECT_EQ(emitter.getMinParticlesPerSecond(), c.minRate);
        EXPECT_EQ(emitter.getMaxParticlesPerSecond(), c.maxRate);
        EXPECT_EQ(emitter.getMinLifeTime(), c.minLife);
        EXPECT_EQ(emitter.getMaxLifeTime(), c.maxLife);
        EXPECT_EQ(emitter.getDirection(), c.direction);
        EXPECT_EQ(emitter.getMaxAngleDegrees(), 0);
        in->drop();
    }

    io::IAttributes* flat = io::createAttributes();
    flat->addVector3d("Box", core::vector3df(0, -2, 3), false);
    CParticleBoxEmitter repaired(core::aabbox3df(0, 0, 0, 1, 1, 1), Up, 1, 1, Black, Black, 0, 0, 0);
    repaired.deserializeAttributes(0, flat);
    EXPECT_EQ(repaired.getBox().MinEdge, core::vector3df(-1, -1, -3));
    EXPECT_EQ(repaired.getBox().MaxEdge, core::vector3df(1, 1, 3));
    flat->drop();
}

TEST_F(ParticleEmittersTest, RoundShapesKeepNoAttributes) {
    const EmitterPtr shapes[] = {sphere(), cylinder(false), ring()};
    const E_PARTICLE_EMITTER_TYPE types[] = {EPET_SPHERE, EPET_CYLINDER, EPET_RING};
    for (size_t i = 0; i < 3; ++i) {
        io::IAttributes* attributes = io::createAttributes();
        shapes[i]->serializeAttributes(attributes);
        EXPECT_EQ(attributes->getAttributeCount(), 0);
        attributes->addInt("MinParticlesPerSecond", 99, false);
        EXPECT_EQ(shapes[i]->deserializeAttributes(0, attributes), 0);
        EXPECT_EQ(shapes[i]->getMinParticlesPerSecond(), 10u);
        EXPECT_EQ(shapes[i]->getType(), types[i]);
        attributes->drop();
    }
    EXPECT_EQ(point()->getType(), EPET_POINT);
    EXPECT_EQ(box()->getType(), EPET_BOX);
    EXPECT_STREQ(ParticleEmitterTypeNames[EPET_SPHERE], "Sphere");
    EXPECT_EQ(ParticleEmitterTypeNames[EPET_COUNT], nullptr);
}

TEST_F(ParticleEmittersTest, MeshEmittersKeepTheirSettingsAndEmitNothing) {
    boost::intrusive_ptr<const IMesh> mesh(new CMesh());
    CParticleMeshEmitter* emitter =
        new CParticleMeshEmitter(mesh, true, Up, 0.5f, 3, true, 10, 20, Black, Warm, 100, 200, 5);
    EXPECT_EQ(mesh->getReferenceCount(), 2) << "the emitter holds the mesh";
    EXPECT_EQ(emitter->getType(), EPET_MESH);
    EXPECT_TRUE(emitter->isUsingNormalDirection());
    EXPECT_TRUE(emitter->getUseNormalDirection());
    EXPECT_EQ(emitter->getNormalDirectionModifier(), 0.5f);
    EXPECT_EQ(emitter->getMBNumber(), 3);
    EXPECT_TRUE(emitter->getEveryMeshVertex());
    EXPECT_EQ(emitter->getMinLifeTime(), 100u);
    EXPECT_EQ(emitter->getMaxAngleDegrees(), 5);
    SParticle marker = SParticle();
    SParticle* out = &marker;
    EXPECT_EQ(emitter->emitt(Now, 100000, out), 0);
    EXPECT_EQ(out, &marker) << "the output is not written";
    io::IAttributes* attributes = io::createAttributes();
    emitter->serializeAttributes(attributes);
    EXPECT_EQ(attributes->getAttributeCount(), 0);
    EXPECT_EQ(emitter->deserializeAttributes(0, attributes), 0);
    attributes->drop();
    emitter->setMesh(0);
    EXPECT_EQ(mesh->getReferenceCount(), 1);
    emitter->drop();

    // The animated-mesh emitter holds the node's mesh and its frame 0, not the node.
    boost::intrusive_ptr<IMesh> frame(new CMesh());
    boost::intrusive_ptr<SAnimatedMesh> animated(new SAnimatedMesh());
    animated->addMesh(frame);
    CAnimatedMeshSceneNode* node =
        new CAnimatedMeshSceneNode(animated, -1, core::vector3df(), core::quaternion(), core::vector3df(1, 1, 1));
    const s32 nodeRefs = node->getReferenceCount();
    const s32 animatedRefs = animated->getReferenceCount();
    const s32 frameRefs = frame->getReferenceCount();
    CParticleAnimatedMeshSceneNodeEmitter* follower =
        new CParticleAnimatedMeshSceneNodeEmitter(node, false, Up, 1, 0, false, 10, 20, Black, Warm, 100, 200, 0);
    EXPECT_EQ(follower->getType(), EPET_ANIMATED_MESH);
    EXPECT_EQ(follower->getAnimatedMeshSceneNode(), node);
    EXPECT_EQ(node->getReferenceCount(), nodeRefs);
    EXPECT_EQ(animated->getReferenceCount(), animatedRefs + 1);
    EXPECT_EQ(frame->getReferenceCount(), frameRefs + 1);
    EXPECT_EQ(follower->emitt(Now, 100000, out), 0);
    follower->setAnimatedMeshSceneNode(0);
    EXPECT_EQ(animated->getReferenceCount(), animatedRefs);
    EXPECT_EQ(frame->getReferenceCount(), frameRefs);
    follower->setAnimatedMeshSceneNode(node);
    follower->drop();
    EXPECT_EQ(animated->getReferenceCount(), animatedRefs);
    EXPECT_EQ(frame->getReferenceCount(), frameRefs);
    EXPECT_EQ(node->getReferenceCount(), nodeRefs);
    node->drop();
}

} // namespace
} // namespace scene
} // namespace quarn
