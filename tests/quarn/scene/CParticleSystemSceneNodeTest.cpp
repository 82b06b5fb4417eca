/*
 * Tests a particle system scene node by stepping its clock by hand and comparing particles,
 * bounding box and reference counts with worked numbers. The tests pass chosen times to
 * doParticleSystem; the first call only starts the clock, so a second is needed before particles
 * are emitted, moved or aged. Scripted emitters and counting affectors show what the node asked
 * for and when. Later tests cover ownership, saving and loading, cloning and a scene file round
 * trip. The engine timer is shared state, so the tests that set it put it back to 0.
 */
#include "SceneNodeFixture.h"

#include "quarn/core/Timer.h"
#include "quarn/io/CMemoryWriteFile.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/io/attributes/SAttributeReadWriteOptions.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/scene/CParticleBoxEmitter.h"
#include "quarn/scene/CParticleSphereEmitter.h"
#include "quarn/scene/CParticleSystemSceneNode.h"
#include "quarn/scene/IParticleAttractionAffector.h"
#include "quarn/scene/IParticleBoxEmitter.h"
#include "quarn/scene/IParticleFadeOutAffector.h"
#include "quarn/scene/IParticleGravityAffector.h"
#include "quarn/scene/IParticleSizeAffector.h"
#include "quarn/scene/IParticleSphereEmitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarn {
namespace scene {
namespace {

typedef boost::intrusive_ptr<CParticleSystemSceneNode> NodePtr;

// Hands out the records it is given, each call's batch in turn (empty when
// the list runs out), and counts its calls.
class CScriptedEmitter : public IParticleEmitter {
public:
    // Logs the time and gap before looking at the batches, so a call that yields nothing is still
    // counted. With no batch left it returns 0 and does not touch out, so the caller must go by
    // the count and not by the pointer.
    s32 emitt(u32 now, u32 timeSinceLastCall, SParticle*& out) override {
        calls.push_back(now);
        gaps.push_back(timeSinceLastCall);
        if (batches.empty())
            return 0;
        // The batch is copied into a member before it is erased from the list, because out points
        // into it after the return. The pointer holds until the next call that has a batch, which
        // overwrites m_current.
        m_current = batches.front();
        batches.erase(batches.begin());
        out = m_current.data();
        return (s32)m_current.size();
    }
    void setDirection(const core::vector3df&) override {}
    void setMinParticlesPerSecond(u32) override {}
    // The one setter that keeps its value: the silent-emitter test uses it to turn the rate to 0
    // in the middle of a run.
    void setMaxParticlesPerSecond(u32 perSecond) override { maxRate = perSecond; }
    void setMinStartColor(const video::SColor&) override {}
    void setMaxStartColor(const video::SColor&) override {}
    const core::vector3df& getDirection() const override { return m_direction; }
    u32 getMinParticlesPerSecond() const override { return 1; }
    u32 getMaxParticlesPerSecond() const override { return maxRate; }
    const video::SColor& getMinStartColor() const override { return m_color; }
    const video::SColor& getMaxStartColor() const override { return m_color; }

    std::vector<std::vector<SParticle>> batches;
    std::vector<u32> calls;
    std::vector<u32> gaps;
    // Starts above 0 because the node does not call an emitter whose maximum rate is 0; with a 0
    // here no scripted batch would ever be handed out.
    u32 maxRate = 10;

private:
    std::vector<SParticle> m_current;
    core::vector3df m_direction;
    video::SColor m_color;
};

// Counts its calls.
class CCountingAffector : public IParticleAffector {
public:
    // Stores the particle count of the call, so the vector tells both how often the node ran its
    // affectors and how many particles were alive each time. The particles themselves are left as
    // they are.
    void affect(u32, SParticle*, u32 count) override { counts.push_back(count); }
    E_PARTICLE_AFFECTOR_TYPE getType() const override { return EPAT_NONE; }
    std::vector<u32> counts;
};

// Builds a particle whose current and start velocity agree. The end time is absolute, on the same
// clock as the times passed to doParticleSystem, and not a lifetime; tests that want no deaths
// pass 99999.
SParticle record(const core::vector3df& pos, const core::vector3df& velocity, u32 endTime) {
    SParticle p = SParticle();
    p.pos = pos;
    p.vector = velocity;
    p.startVector = velocity;
    p.endTime = endTime;
    return p;
}

// The false makes the pointer take over the reference that new created instead of adding one, so
// the node goes away with the pointer. The absolute transformation is worked out here because
// global particles are placed with it and no scene manager does it for these nodes.
NodePtr newNode(const core::vector3df& position = core::vector3df(), const core::vector3df& scale = {1, 1, 1}) {
    NodePtr node(new CParticleSystemSceneNode(true, -1, position, core::vector3df(), scale), false);
    node->updateAbsolutePosition(false);
    return node;
}

// Attaches a new emitter and gives up the creator's reference, which leaves the node as the sole
// owner. The returned pointer is therefore good only while the node lives and keeps this emitter.
// Batches can be filled in afterwards, since the node asks for them no earlier than its second
// update.
CScriptedEmitter* scripted(CParticleSystemSceneNode& node) {
    CScriptedEmitter* emitter = new CScriptedEmitter();
    node.setEmitter(emitter);
    emitter->drop();
    return emitter;
}

// Reads X, Y and Z as three floats in a row starting at X, so one loop covers the axes and a
// failure names the axis. The tolerance absorbs rounding from the transformation and its inverse.
void expectBox(const core::aabbox3df& box, const core::vector3df& min, const core::vector3df& max) {
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR((&box.MinEdge.X)[axis], (&min.X)[axis], 1e-5f) << "minimum, axis " << axis;
        EXPECT_NEAR((&box.MaxEdge.X)[axis], (&max.X)[axis], 1e-5f) << "maximum, axis " << axis;
    }
}

// Lists names from the given index to the end, in stored order and with repeats. The order matters
// to the caller, since several entries share the name "Affector" and are told apart by what
// follows them.
std::vector<std::string> namesOf(const io::IAttributes& attributes, s32 from) {
    std::vector<std::string> names;
    for (s32 i = from; i < attributes.getAttributeCount(); ++i)
        names.push_back(attributes.getAttributeName(i));
    return names;
}

// A point emitter (rate 10, lifetime 1000, direction 0.01 units per ms
// along X) through a series of updates, with the box worked by hand.
TEST(ParticleSystemNodeTest, UpdatesArmEmitMoveAndAge) {
    NodePtr node = newNode();
    node->setParticlesAreGlobal(false);
    EXPECT_EQ(node->getType(), ESNT_PARTICLE_SYSTEM);
    expectBox(node->getBoundingBox(), {-1, -1, -1}, {1, 1, 1});
    // Minimum and maximum are equal for both rate and lifetime and the angle is 0, so nothing is
    // left to chance: 10 per second is one particle per 100 ms, and each lives 1000 ms.
    IParticleEmitter* emitter = node->createPointEmitter(core::vector3df(0.01f, 0, 0), 10, 10, video::SColor(),
                                                         video::SColor(), 1000, 1000, 0);
    node->setEmitter(emitter);
    emitter->drop();
    CCountingAffector* counting = new CCountingAffector();
    node->addAffector(counting);
    counting->drop();

    node->doParticleSystem(1000);
    EXPECT_EQ(node->getNumberOfParticles(), 0u) << "the first update only arms the clock";
    expectBox(node->getBoundingBox(), {-1, -1, -1}, {1, 1, 1});

    // 150 ms: one particle from the origin, moved 1.5; the box around it
    // padded by half the 5 x 5 particle size.
    node->doParticleSystem(1150);
    ASSERT_EQ(node->getNumberOfParticles(), 1u);
    // The new particle is moved by the whole gap in the update that emits it: 150 ms times 0.01 is
    // 1.5. Its end time is the update time plus the lifetime, 1150 + 1000 = 2150.
    EXPECT_EQ(node->getParticles()[0].pos, core::vector3df(1.5f, 0, 0));
    EXPECT_EQ(node->getParticles()[0].endTime, 2150u);
    // The box also takes in the node's origin, not just the particle: X spans 0 to 1.5 and, with
    // 2.5 of padding, becomes -2.5 to 4. Y and Z span nothing but the padding.
    expectBox(node->getBoundingBox(), {-2.5f, -2.5f, -2.5f}, {4, 2.5f, 2.5f});
    // A single entry, although there were two updates: the arming update ran no affector.
    EXPECT_EQ(counting->counts, std::vector<u32>{1});

    // Without the emitter the particle ages: at its end time it survives and moves.
    node->setEmitter(0);
    node->doParticleSystem(2150);
    ASSERT_EQ(node->getNumberOfParticles(), 1u);
    // The gap is 2150 - 1150 = 1000 ms, so the particle moves 10 further, from 1.5 to 11.5. The
    // end time is inclusive: a particle dies once the clock is past it, not when it is reached.
    EXPECT_NEAR(node->getParticles()[0].pos.X, 11.5f, 1e-4f);

    // One millisecond later it dies: the box is the padded origin.
    node->doParticleSystem(2151);
    EXPECT_EQ(node->getNumberOfParticles(), 0u);
    expectBox(node->getBoundingBox(), {-2.5f, -2.5f, -2.5f}, {2.5f, 2.5f, 2.5f});
    // The third 1 comes from the update in which the particle died, so affectors see expired
    // particles too: they run before the removal, and must cope with a particle already past its
    // end time.
    EXPECT_EQ(counting->counts, (std::vector<u32>{1, 1, 1}));

    // Nothing alive: no affector runs and the box stays.
    node->doParticleSystem(5000);
    EXPECT_EQ(counting->counts.size(), 3u);
    expectBox(node->getBoundingBox(), {-2.5f, -2.5f, -2.5f}, {2.5f, 2.5f, 2.5f});
}

TEST(ParticleSystemNodeTest, RemovalKeepsTheOrderAndTheCapHolds) {
    NodePtr node = newNode();
    // The scripted end times put the dying particles second and last, so the removal has to close
    // a gap in the middle and also drop the tail.
    CScriptedEmitter* emitter = scripted(*node);
    emitter->batches = {{record({1, 0, 0}, {}, 2000), record({2, 0, 0}, {}, 1500), record({3, 0, 0}, {}, 2000),
                         record({4, 0, 0}, {}, 1200)}};
    node->doParticleSystem(1000);
    node->doParticleSystem(1100);
    ASSERT_EQ(node->getNumberOfParticles(), 4u);
    // At 1600 the particles ending at 1500 and 1200 are gone. Those at X = 1 and X = 3 must remain
    // in that order; filling the hole from the back of the list would swap survivors around in
    // longer lists, which the node does not do.
    node->doParticleSystem(1600);
    ASSERT_EQ(node->getNumberOfParticles(), 2u);
    EXPECT_EQ(node->getParticles()[0].pos.X, 1);
    EXPECT_EQ(node->getParticles()[1].pos.X, 3);
    // Two gaps for three updates: the one at 1000 armed the clock without asking the emitter. The
    // others are 1100 - 1000 = 100 and 1600 - 1100 = 500.
    EXPECT_EQ(emitter->gaps, (std::vector<u32>{100, 500})) << "dt is the time between updates";

    // 16000 alive and 300 more offered: 250 fit.
    NodePtr full = newNode();
    CScriptedEmitter* flood = scripted(*full);
    flood->batches = {std::vector<SParticle>(16000, record({}, {}, 99999)),
                      std::vector<SParticle>(300, record({}, {}, 99999))};
    // The first call arms, the second takes the 16000, the third is offered 300. The surplus 50
    // are dropped and the update goes on, so an emitter may return more than fits.
    full->doParticleSystem(1);
    full->doParticleSystem(2);
    full->doParticleSystem(3);
    EXPECT_EQ(full->getNumberOfParticles(), ParticleSystemCapacity);
    EXPECT_EQ(full->getNumberOfParticles(), 16250u);
}

TEST(ParticleSystemNodeTest, NoEmissionWhenHiddenOrSilent) {
    struct SCase {
        const char* name;
        bool visible;
        u32 maxRate;
    };
    const SCase cases[] = {{"hidden", false, 10}, {"maximum rate 0", true, 0}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        NodePtr node = newNode();
        node->setParticlesAreGlobal(false);
        CScriptedEmitter* emitter = scripted(*node);
        // The first batch gives a particle moving 1 unit per ms. The second is bait: if the node
        // still asked the emitter after being hidden or silenced, the particle count would become
        // 2.
        emitter->batches = {{record({}, {1, 0, 0}, 99999)}, {record({}, {}, 99999)}};
        node->doParticleSystem(1000);
        node->doParticleSystem(1001);
        // The change comes after the first emission, because the test needs a living particle to
        // show that only emission stops while movement goes on.
        node->setVisible(c.visible);
        emitter->setMaxParticlesPerSecond(c.maxRate);
        node->doParticleSystem(1011);
        ASSERT_EQ(node->getNumberOfParticles(), 1u);
        // The particle moved 1 in the update at 1001, where it was emitted, and 10 more in the one
        // at 1011, which makes 11.
        EXPECT_EQ(node->getParticles()[0].pos, core::vector3df(11, 0, 0)) << "the old particle still moves";
        EXPECT_EQ(emitter->calls.size(), 1u);
    }
}

// Particle size pads the box by half its larger side.
TEST(ParticleSystemNodeTest, ParticleSizePadsTheBox) {
    // Width and height swap roles between the first two sizes, so a box padded by the width alone
    // or the height alone fails one of them. The pads are 10 / 2, 10 / 2 and 6 / 2.
    const core::dimension2df sizes[] = {{4, 10}, {10, 4}, {6, 6}};
    const f32 pads[] = {5, 5, 3};
    for (int i = 0; i < 3; ++i) {
        NodePtr node = newNode();
        node->setParticlesAreGlobal(false);
        node->setParticleSize(sizes[i]);
        scripted(*node)->batches = {{record({1, 2, 3}, {}, 99999)}};
        node->doParticleSystem(1);
        node->doParticleSystem(2);
        const f32 e = pads[i];
        // The unpadded box runs from the origin to the particle at (1, 2, 3). For the 4 x 10 size
        // that gives -5 up to (6, 7, 8).
        expectBox(node->getBoundingBox(), {-e, -e, -e}, {1 + e, 2 + e, 3 + e});
    }
}

// One particle at (1, 0, 0) with a start velocity (1, 0, 0) and no velocity.
SParticle resting() {
    SParticle p = record({1, 0, 0}, {}, 99999);
    // The start velocity is set apart from the current one so that the test can see how it is
    // transformed while the particle itself stays put and its position remains easy to predict.
    p.startVector = core::vector3df(1, 0, 0);
    return p;
}

// A node at (10, 0, 0) scaled by 2 emits the resting particle.
TEST(ParticleSystemNodeTest, GlobalParticlesStayInTheWorld) {
    NodePtr node = newNode({10, 0, 0}, {2, 2, 2});
    scripted(*node)->batches = {{resting()}};
    node->doParticleSystem(1);
    node->doParticleSystem(2);
    ASSERT_EQ(node->getNumberOfParticles(), 1u);
    const SParticle& p = node->getParticles()[0];
    // Scale first, then translation: 1 * 2 + 10 = 12. The start velocity below gets the scale but
    // not the translation, since a direction has no place: 1 * 2 = 2.
    EXPECT_EQ(p.pos, core::vector3df(12, 0, 0)) << "placed in world space";
    EXPECT_EQ(p.startVector, core::vector3df(2, 0, 0)) << "turned and scaled, not moved";
    // World box (10..12) padded by 2.5, brought back by the inverse.
    expectBox(node->getBoundingBox(), {-1.25f, -1.25f, -1.25f}, {2.25f, 1.25f, 1.25f});

    // Moving the node leaves the particle and shifts the local box.
    node->setPosition(core::vector3df(20, 0, 0));
    // setPosition alone is not enough here: the update works with the absolute transformation,
    // which has to be worked out again first.
    node->updateAbsolutePosition(false);
    node->doParticleSystem(3);
    EXPECT_EQ(node->getParticles()[0].pos, core::vector3df(12, 0, 0));
    // The world box now spans the particle at 12 and the node at 20. Padded it is 9.5 to 22.5, and
    // in node space (9.5 - 20) / 2 = -5.25 and (22.5 - 20) / 2 = 1.25.
    expectBox(node->getBoundingBox(), {-5.25f, -1.25f, -1.25f}, {1.25f, 1.25f, 1.25f});

    // Local particles do not care where the node is.
    NodePtr local = newNode({10, 0, 0}, {2, 2, 2});
    local->setParticlesAreGlobal(false);
    scripted(*local)->batches = {{resting()}};
    local->doParticleSystem(1);
    local->doParticleSystem(2);
    EXPECT_EQ(local->getParticles()[0].pos, core::vector3df(1, 0, 0));
    // The position stays as emitted, but the start velocity is scaled by the node even for local
    // particles, 1 * 2 = 2. Code that reads startVector can thus not tell the two modes apart by
    // it.
    EXPECT_EQ(local->getParticles()[0].startVector, core::vector3df(2, 0, 0));
    // In local mode nothing goes through the inverse, so the padding keeps its full 2.5 despite
    // the node's scale: 0 to 1 becomes -2.5 to 3.5.
    expectBox(local->getBoundingBox(), {-2.5f, -2.5f, -2.5f}, {3.5f, 2.5f, 2.5f});

    // A transformation that cannot be inverted: the box is the origin.
    NodePtr flat = newNode({10, 0, 0}, {0, 0, 0});
    // A scale of 0 squeezes the world onto one point, so there is no way back from world to node
    // space. The box then loses its padding as well.
    scripted(*flat)->batches = {{record({1, 0, 0}, {}, 99999)}};
    flat->doParticleSystem(1);
    flat->doParticleSystem(2);
    expectBox(flat->getBoundingBox(), {0, 0, 0}, {0, 0, 0});
}

TEST(ParticleSystemNodeTest, AnimationFollowsTheEngineTimer) {
    NodePtr node = newNode();
    CScriptedEmitter* emitter = scripted(*node);
    os::Timer::stopTimer();
    os::Timer::setTime(1000);
    node->onAnimate(0);
    node->onAnimate(0);
    EXPECT_TRUE(emitter->calls.empty()) << "a stopped timer leaves the node alone";
    os::Timer::startTimer();
    os::Timer::setTime(1000);
    // The first call with a running timer arms the clock, the second emits. The 77 passed in must
    // show up nowhere: the emitter sees 1040 and the gap 1040 - 1000 = 40.
    node->onAnimate(77);
    os::Timer::setTime(1040);
    node->onAnimate(77);
    EXPECT_EQ(emitter->calls, std::vector<u32>{1040}) << "the engine time, not the time passed in";
    EXPECT_EQ(emitter->gaps, std::vector<u32>{40});
    // The timer is global, so a time left behind would reach whichever test runs next.
    os::Timer::setTime(0);
}

TEST(ParticleSystemNodeTest, EmitterAndAffectorReferences) {
    NodePtr node = newNode();
    IParticleEmitter* emitter = node->createPointEmitter(core::vector3df(), 1, 1, video::SColor(), video::SColor(),
                                                         1, 1, 0);
    EXPECT_EQ(emitter->getReferenceCount(), 1) << "the caller's";
    EXPECT_EQ(node->getEmitter(), nullptr) << "made, not attached";
    node->setEmitter(emitter);
    emitter->drop();
    // The node holds the last reference at this point. A setter that dropped the old emitter
    // before grabbing the new one would destroy the very object it was given.
    node->setEmitter(node->getEmitter());
    ASSERT_EQ(node->getEmitter(), emitter) << "setting the current emitter keeps it";
    EXPECT_EQ(emitter->getReferenceCount(), 1);
    IParticleAffector* affector = node->createGravityAffector(core::vector3df(), 1);
    node->addAffector(affector);
    // One reference is the caller's and one the node's. Removing the affectors must give back the
    // node's alone, so the caller still has to drop its own.
    EXPECT_EQ(affector->getReferenceCount(), 2);
    node->removeAllAffectors();
    EXPECT_EQ(affector->getReferenceCount(), 1);
    affector->drop();
}

// Saving writes the node's own settings, the emitter and the affectors;
// loading makes back point and box emitters and the fade-out, gravity,
// size and spin affectors only.
TEST(ParticleSystemNodeTest, SaveAndLoadAttributes) {
    NodePtr source = newNode();
    source->setParticlesAreGlobal(false);
    source->setParticleSize(core::dimension2df(3, 4));
    IParticleBoxEmitter* box = source->createBoxEmitter(core::aabbox3df(-1, -2, -3, 1, 2, 3),
                                                        core::vector3df(0, 1, 0), 5, 8, video::SColor(1, 2, 3, 4),
                                                        video::SColor(5, 6, 7, 8), 100, 200, 10);
    source->setEmitter(box);
    box->drop();
    // The attraction affector sits in the middle on purpose: it is written without a name that
    // loading recognises, and the size affector behind it must still be found.
    IParticleAffector* made[] = {source->createGravityAffector(core::vector3df(0, -2, 0), 300),
                                 source->createFadeOutParticleAffector(video::SColor(9, 9, 9, 9), 400),
                                 source->createAttractionAffector(core::vector3df(), 1, true, true, true, true),
                                 source->createSizeAffector(2, 5, 600, 700)};
    for (IParticleAffector* affector : made) {
        source->addAffector(affector);
        affector->drop();
    }

    io::IAttributes* saved = io::createAttributes();
    io::SAttributeReadWriteOptions close;
    close.Flags = 2;
    source->serializeAttributes(saved, &close);
    const s32 emitterAt = saved->findAttribute("Emitter");
    ASSERT_GE(emitterAt, 0);
    EXPECT_STREQ(saved->getEnum(emitterAt), "Box");
    // Starts three entries before "Emitter" to take in the node's own settings and skip what comes
    // earlier. The bare "Affector" directly followed by another one is the attraction affector,
    // which writes no fields; the last is the closing entry.
    EXPECT_EQ(namesOf(*saved, emitterAt - 3),
              (std::vector<std::string>{"GlobalParticles", "ParticleWidth", "ParticleHeight", "Emitter", "Box",
                                        "Direction", "MinParticlesPerSecond", "MaxParticlesPerSecond",
                                        "MinStartColor", "MaxStartColor", "MinLifeTime", "MaxLifeTime",
                                        "MaxAngleDegrees", "Affector", "Gravity", "TimeForceLost", "Affector",
                                        "TargetColor", "FadeOutTime", "Affector", "Affector", "TargetSize",
                                        "Variation", "GrowForTime", "FadeForTime", "Affector"}));
    EXPECT_STREQ(saved->getEnum(saved->getAttributeCount() - 1), "None") << "the closing entry";

    NodePtr loaded = newNode();
    loaded->deserializeAttributes(saved);
    EXPECT_EQ(saved->getAttributeCount() > 0, true);
    ASSERT_NE(loaded->getEmitter(), nullptr);
    ASSERT_EQ(loaded->getEmitter()->getType(), EPET_BOX);
    // The type was asserted just above, which is what makes this downcast valid.
    const CParticleBoxEmitter* restored = static_cast<const CParticleBoxEmitter*>(loaded->getEmitter());
    EXPECT_EQ(restored->getBox().MaxEdge, core::vector3df(1, 2, 3));
    EXPECT_EQ(restored->getMaxParticlesPerSecond(), 8u);
    EXPECT_EQ(restored->getMaxAngleDegrees(), 10);
    std::vector<E_PARTICLE_AFFECTOR_TYPE> types;
    for (const IParticleAffector* affector : loaded->getAffectors())
        types.push_back(affector->getType());
    // The attraction affector is gone, so the size affector moves up from index 3 to 2. The casts
    // below depend on this order.
    EXPECT_EQ(types, (std::vector<E_PARTICLE_AFFECTOR_TYPE>{EPAT_GRAVITY, EPAT_FADE_OUT, EPAT_SIZE}));
    EXPECT_EQ(static_cast<const IParticleGravityAffector*>(loaded->getAffectors()[0])->getTimeForceLost(), 300);
    EXPECT_EQ(static_cast<const IParticleFadeOutAffector*>(loaded->getAffectors()[1])->getTargetColor(),
              video::SColor(9, 9, 9, 9));
    EXPECT_EQ(static_cast<const IParticleSizeAffector*>(loaded->getAffectors()[2])->getFadeForTime(), 700);
    io::IAttributes* again = io::createAttributes();
    // The node's own settings are checked by saving the loaded node again and reading the values
    // back by name.
    loaded->serializeAttributes(again);
    EXPECT_FALSE(again->getBool("GlobalParticles"));
    EXPECT_EQ(again->getFloat("ParticleHeight"), 4.0f);
    again->drop();

    // Without "Emitter" the emitter and affectors stay.
    io::IAttributes* bare = io::createAttributes();
    bare->addBool("GlobalParticles", true, false);
    loaded->deserializeAttributes(bare);
    EXPECT_NE(loaded->getEmitter(), nullptr);
    EXPECT_EQ(loaded->getAffectors().size(), 3u);
    bare->drop();

    // A node without emitter saves 7 (no name) and loads back without
    // emitter and without affectors.
    NodePtr empty = newNode();
    io::IAttributes* none = io::createAttributes();
    empty->serializeAttributes(none);
    EXPECT_EQ(none->getEnum(none->findAttribute("Emitter")), std::string());
    // Loads into the node that still has its box emitter and three affectors, so that the clearing
    // can be seen; a fresh node would look the same either way.
    loaded->deserializeAttributes(none);
    EXPECT_EQ(loaded->getEmitter(), nullptr);
    EXPECT_TRUE(loaded->getAffectors().empty());
    none->drop();
    saved->drop();
}

TEST(ParticleSystemNodeTest, CloneSharesAffectorsAndCopiesTheEmitter) {
    NodePtr source = newNode({1, 2, 3});
    source->setParticleSize(core::dimension2df(7, 8));
    IParticleSphereEmitter* sphere = source->createSphereEmitter(core::vector3df(4, 5, 6), 2.5f,
                                                                 core::vector3df(0, 1, 0), 3, 9, video::SColor(),
                                                                 video::SColor(), 100, 300, 12);
    source->setEmitter(sphere);
    sphere->drop();
    IParticleGravityAffector* gravity = source->createGravityAffector(core::vector3df(0, -1, 0), 1000);
    source->addAffector(gravity);
    gravity->drop();

    // clone hands over one reference, which the pointer takes without adding another.
    NodePtr copy(static_cast<CParticleSystemSceneNode*>(source->clone()), false);
    ASSERT_NE(copy->getEmitter(), nullptr);
    EXPECT_NE(copy->getEmitter(), source->getEmitter());
    ASSERT_EQ(copy->getEmitter()->getType(), EPET_SPHERE);
    const CParticleSphereEmitter* copied = static_cast<const CParticleSphereEmitter*>(copy->getEmitter());
    EXPECT_EQ(copied->getCenter(), core::vector3df(4, 5, 6));
    EXPECT_EQ(copied->getRadius(), 2.5f);
    EXPECT_EQ(copied->getMinParticlesPerSecond(), 3u);
    EXPECT_EQ(copied->getMaxParticlesPerSecond(), 9u);
    EXPECT_EQ(copied->getMaxLifeTime(), 300u);
    EXPECT_EQ(copied->getMaxAngleDegrees(), 12);
    // The copied emitter belongs to the copy alone, so changing it does not reach the source. The
    // affector below is held by both nodes, hence its count of 2, and a change to it shows in
    // both.
    EXPECT_EQ(copied->getReferenceCount(), 1);
    EXPECT_EQ(copy->getPosition(), core::vector3df(1, 2, 3));
    ASSERT_EQ(copy->getAffectors().size(), 1u);
    EXPECT_EQ(copy->getAffectors()[0], gravity) << "shared, not duplicated";
    EXPECT_EQ(gravity->getReferenceCount(), 2);
    EXPECT_EQ(copy->getNumberOfParticles(), 0u);

    // A node without emitter or material copies too.
    NodePtr bare = newNode();
    NodePtr bareCopy(static_cast<CParticleSystemSceneNode*>(bare->clone()), false);
    EXPECT_EQ(bareCopy->getEmitter(), nullptr);
    EXPECT_FALSE(bareCopy->getMaterial(0));
}

// Gives the file test a scene manager, driver and file system; the tests above need none of them
// and use plain nodes.
class ParticleSystemSceneTest : public test::SceneNodeTest {};

// The node reaches a scene through the factory by its type name, runs in the
// manager's animation pass, and comes back from a saved scene file with its
// emitter and affectors.
TEST_F(ParticleSystemSceneTest, SceneFileRoundTripThroughTheFactory) {
    ISceneNode* made = m_smgr->addSceneNode("particleSystem");
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->getType(), ESNT_PARTICLE_SYSTEM);
    CParticleSystemSceneNode* node = static_cast<CParticleSystemSceneNode*>(made);
    node->setName("sparks");
    node->setPosition(core::vector3df(3, 0, 0));
    node->setParticleSize(core::dimension2df(2, 2));
    IParticleBoxEmitter* box = node->createBoxEmitter(core::aabbox3df(-1, -1, -1, 1, 1, 1), core::vector3df(0, 1, 0),
                                                      10, 10, video::SColor(255, 0, 0, 255),
                                                      video::SColor(255, 0, 0, 255), 5000, 5000, 0);
    node->setEmitter(box);
    box->drop();
    IParticleAffector* fade = node->createFadeOutParticleAffector(video::SColor(0, 0, 255, 0), 250);
    node->addAffector(fade);
    fade->drop();

    // The node takes its time from the engine timer, so the timer has to be set before each
    // manager update: 1000 arms the clock, 1500 emits 500 ms worth.
    os::Timer::setTime(1000);
    m_smgr->update(CSceneManager::TimerTime);
    os::Timer::setTime(1500);
    m_smgr->update(CSceneManager::TimerTime);
    m_smgr->drawAll();
    EXPECT_EQ(node->getNumberOfParticles(), 5u) << "500 ms at 10 per second, through the animation pass";

    boost::intrusive_ptr<io::CMemoryWriteFile> file(new io::CMemoryWriteFile(), false);
    ASSERT_TRUE(m_smgr->saveScene(file.get(), 0));
    // Copies the file out of the write buffer. The copy has to outlive the read file below, which
    // is given a pointer to these bytes; the const_cast is there because the parameter is not
    // const.
    const std::vector<u8> bytes(file->getBuffer(), file->getBuffer() + file->getBufferSize());

    // A second manager starts without the node, so what is found by name afterwards can only have
    // come from the file.
    boost::intrusive_ptr<CSceneManager> other(new CSceneManager(m_driver.get(), m_fileSystem), false);
    io::IReadFile* in = other->getFileSystem()->createMemoryReadFile(const_cast<u8*>(bytes.data()), (s32)bytes.size(),
                                                                     "scene.xml");
    ASSERT_TRUE(other->loadScene(in, 0));
    in->drop();
    ISceneNode* back = other->getSceneNodeFromName("sparks");
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->getType(), ESNT_PARTICLE_SYSTEM);
    CParticleSystemSceneNode* loaded = static_cast<CParticleSystemSceneNode*>(back);
    EXPECT_EQ(loaded->getPosition(), core::vector3df(3, 0, 0));
    ASSERT_NE(loaded->getEmitter(), nullptr);
    EXPECT_EQ(loaded->getEmitter()->getType(), EPET_BOX);
    EXPECT_EQ(loaded->getEmitter()->getMinStartColor(), video::SColor(255, 0, 0, 255));
    ASSERT_EQ(loaded->getAffectors().size(), 1u);
    EXPECT_EQ(static_cast<const IParticleFadeOutAffector*>(loaded->getAffectors()[0])->getFadeOutTime(), 250.0f);
    EXPECT_EQ(loaded->getNumberOfParticles(), 0u) << "particles are not saved";

    // Compares both nodes entry by entry as text, which also covers settings that have no check of
    // their own above. The counts are asserted first because the loop uses one index for both
    // lists.
    io::IAttributes* a = io::createAttributes();
    io::IAttributes* b = io::createAttributes();
    node->serializeAttributes(a);
    loaded->serializeAttributes(b);
    ASSERT_EQ(a->getAttributeCount(), b->getAttributeCount());
    for (s32 i = 0; i < a->getAttributeCount(); ++i) {
        SCOPED_TRACE(a->getAttributeName(i));
        EXPECT_STREQ(a->getAttributeName(i), b->getAttributeName(i));
        EXPECT_EQ(std::string(a->getString(i).c_str()), std::string(b->getString(i).c_str()));
    }
    a->drop();
    b->drop();
    os::Timer::setTime(0);
}

} // namespace
} // namespace scene
} // namespace quarn
