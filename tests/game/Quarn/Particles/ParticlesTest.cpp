// The game particle system: its life cycle, the box emitter and the timed
// affectors, the stored record and the effect library, and the quads it
// builds.
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/CPool.h"
#include "Gameplay/Core/Components/EComponentType.h"
#include "Quarn/Particles/CEffectComponent.h"
#include "Quarn/Particles/CEffectsManager.h"
#include "Quarn/Particles/CFpsParticleSystemSceneNode.h"
#include "Quarn/Io/CMemoryStream.h"
#include "support/CGameLogCapture.h"
#include "support/RendererMaker.h"
#include "support/TempDataDir.h"
#include "support/video/CRecordingDriver.h"
#include "writers/ComponentRecordWriter.h"
#include "writers/EffectsLibraryWriter.h"

#include "quarn/io/CFileSystem.h"
#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/video/buffer/SMapBufferRead.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/shader/EMaterialType.h"

#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <vector>

using namespace quarn;

namespace {

using Node = CFpsParticleSystemSceneNode;

// A node without default emitter, outside any scene.
struct SNode {
    Node* node = new Node(false, -1, core::vector3df(0, 0, 0), core::vector3df(0, 0, 0), core::vector3df(1, 1, 1));
    ~SNode() { node->drop(); }
    Node* operator->() { return node; }
};

// Minimum and maximum of the rate and of the life are equal, so the number of particles and their
// end times can be calculated in advance. The box has no extent and the direction is zero. The
// false makes the pointer take over the reference from new instead of adding one.
boost::intrusive_ptr<CFpsParticleBoxEmitter> steadyEmitter(u32 rate, u32 life) {
    return boost::intrusive_ptr<CFpsParticleBoxEmitter>(
        new CFpsParticleBoxEmitter(core::aabbox3df(0, 0, 0, 0, 0, 0), core::vector3df(0, 0, 0), 0, rate, rate, 10, 10,
                                   0, video::SColor(255, 255, 255, 200), video::SColor(255, 255, 255, 200), life, life,
                                   0, 0, 0, 0, 0),
        false);
}

// Fields not set here are zero.
SFpsParticle particle(u32 start, u32 end) {
    SFpsParticle p{};
    p.startTime = start;
    p.endTime = end;
    return p;
}

std::vector<unsigned char> record(const kvwriters::SParticleSystemRecipe& recipe) {
    return kvwriters::WriteParticleSystemRecord(recipe);
}

} // namespace

// Drives the clock by hand through doParticleSystem(now) and checks when particles appear, stop
// and expire. The first step of a run has no earlier time to measure from, so it counts as 0 ms;
// the expected steps below depend on that.
TEST(FpsParticleLifeCycle, LifeDelayBurstRestartAndPause) {
    {
        // Life 1000, no restart: emits while at most 1000 ms are counted,
        // then ends once the last particle has gone.
        SNode n;
        // The temporary pointer dies at the end of this statement, so the node has to take a
        // reference of its own.
        n->setEmitter(steadyEmitter(20, 150).get());
        n->setSysMinLifeTime(1000);
        n->setSysMaxLifeTime(1000);
        // Picks the life actually used from the range set before, so it comes after both setters.
        // With equal bounds the result is exactly 1000.
        n->SetRandomLifeTime();
        u32 lastEmission = 0;
        // The steps at 101 to 1001 add up to 1000. The step at 1101 starts with 1000 and still
        // emits, the one at 1201 starts with 1100 and does not. The last particles end at 1101 +
        // 150 = 1251, well before the loop is over.
        for (u32 t = 1; t <= 2001; t += 100) {
            n->doParticleSystem(t);
            // Looks after every step because the particles live for 150 ms and would be gone at
            // the end.
            for (u32 i = 0; i < n->getNumberOfParticles(); ++i)
                lastEmission = std::max(lastEmission, n->getParticles()[i].startTime);
        }
        // The step at 1101 begins with 1000 counted and still emits.
        EXPECT_EQ(lastEmission, 1101u);
        EXPECT_TRUE(n->IsEnded());
    }
    {
        // Start delay 500 in 100 ms steps: the first emission is in the
        // seventh step, with an emission time of 100.
        SNode n;
        n->setEmitter(steadyEmitter(20, 5000).get());
        n->setStartDelay(500);
        int firstStep = 0;
        // Step 1 counts 0 ms and steps 2 to 6 bring the total to 500, which is not yet past the
        // delay. Step 7 is the first beyond it and emits for 100 ms: 20 per second * 0.1 s = 2.
        for (int step = 1; step <= 10 && !firstStep; ++step) {
            n->doParticleSystem(u32(step * 100));
            if (n->getNumberOfParticles())
                firstStep = step;
        }
        EXPECT_EQ(firstStep, 7);
        EXPECT_EQ(n->getNumberOfParticles(), 2u) << "100 ms of a 20 per second rate";
    }
    {
        // Delay -300: the first step (dt 0) bursts 300 ms worth of particles.
        SNode n;
        n->setEmitter(steadyEmitter(10, 5000).get());
        n->setStartDelay(-300);
        n->doParticleSystem(50);
        // 10 per second * 0.3 s = 3.
        EXPECT_EQ(n->getNumberOfParticles(), 3u);
    }
    {
        // Restart 2000/2000 after a life of 1000: silent for just over 2000
        // ms, then a new run; the old particles are kept.
        SNode n;
        // A life of 100000 ms outlasts the case, so the count changes through emission alone.
        n->setEmitter(steadyEmitter(10, 100000).get());
        n->setSysMinLifeTime(1000);
        n->setSysMaxLifeTime(1000);
        n->setRestartTimeMin(2000);
        n->setRestartTimeMax(2000);
        n->SetRandomLifeTime();
        for (u32 t = 1; t <= 1101; t += 100)
            n->doParticleSystem(t);
        // Taken after the last emitting step; the silence of the pause is measured against it.
        const u32 afterLife = n->getNumberOfParticles();
        for (u32 t = 1201; t <= 3201; t += 100)
            n->doParticleSystem(t);
        EXPECT_EQ(n->getNumberOfParticles(), afterLife) << "silent during the pause";
        n->doParticleSystem(3301); // the pause exceeds 2000: restart
        n->doParticleSystem(3401); // the new run's first step arms the clock
        // 200 ms at 10 per second are enough for new particles.
        n->doParticleSystem(3601);
        EXPECT_GT(n->getNumberOfParticles(), afterLife) << "old particles kept, new ones added";
        EXPECT_FALSE(n->IsEnded());
    }
    {
        // Paused for 5000 ms: nothing ages.
        SNode n;
        // Put in by hand and without an emitter, so this one particle is all there is to watch.
        n->getParticles().addNew() = particle(100, 1100);
        n->doParticleSystem(100);
        n->Pause(true);
        n->doParticleSystem(5100);
        n->Pause(false);
        n->doParticleSystem(5200);
        ASSERT_EQ(n->getNumberOfParticles(), 1u);
        // Time spent paused is added to the particle's times: 1100 + 5000 = 6100. The step from
        // 5100 to 5200 then counts as ordinary ageing and leaves the end time alone.
        EXPECT_EQ(n->getParticles()[0].endTime, 6100u);
    }
}

// erase() does not keep the order. Of the start times 0, 1, 2 the last moves into slot 0, giving
// 2, 1, so a loop that erases must look at the same index again before it goes on.
TEST(FpsParticleLifeCycle, RemovalMovesTheLastParticleIntoTheHoleAndKeepsTheEndInstant) {
    CParticleArray a;
    for (u32 i = 0; i < 3; ++i)
        a.addNew() = particle(i, 10 + i);
    a.erase(0);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].startTime, 2u);

    SNode n;
    n->getParticles().addNew() = particle(0, 500);
    n->doParticleSystem(400);
    n->doParticleSystem(500);
    EXPECT_EQ(n->getNumberOfParticles(), 1u) << "end time equal to now: still alive";
    n->doParticleSystem(501);
    EXPECT_EQ(n->getNumberOfParticles(), 0u);
}

// A rate of 10 makes one particle due every 100 ms. Three steps of 33 ms give 99 and nothing, the
// fourth gives 132 and one particle. One step of 5000 ms would be due 50 but yields 20, so a long
// stall is not made up in full.
TEST(FpsParticleEmitter, RatesBurstsAndTheRoomInThePool) {
    struct SCase {
        std::vector<u32> steps;
        u32 particles;
    } cases[] = {
        {{33, 33, 33}, 0},
        {{33, 33, 33, 33}, 1},
        {{1000}, 10},
        {{5000}, 20},
    };
    for (const SCase& c : cases) {
        CParticleArray pool;
        auto e = steadyEmitter(10, 1000);
        u32 now = 0;
        for (u32 dt : c.steps)
            e->emitt(now += dt, dt, pool, 0);
        EXPECT_EQ(pool.size(), c.particles) << c.steps.size() << " steps";
        for (u32 i = 0; i < pool.size(); ++i)
            EXPECT_EQ(pool[i].endTime, pool[i].startTime + 1000);
    }
    // The fourth step drops the 32 ms left over.
    {
        CParticleArray pool;
        auto e = steadyEmitter(10, 1000);
        for (int i = 0; i < 4; ++i)
            e->emitt(33u * u32(i + 1), 33, pool, 0);
        // 132 - 100 = 32 ms are lost and not carried over. At this step length a particle
        // therefore comes every 132 ms instead of every 100.
        EXPECT_EQ(e->getAccumulatedTime(), 0u);
    }
    CParticleArray pool;
    // With 95 of 100 places taken, 5 of the 1000 particles due are made, and the return value
    // counts those made.
    for (int i = 0; i < 95; ++i)
        pool.addNew();
    EXPECT_EQ(steadyEmitter(1000, 1000)->emitt(1000, 1000, pool, 0), 5);
    EXPECT_EQ(pool.size(), 100u);
    // A stored rate near the top of its range: the count is limited, not
    // overflowed.
    CParticleArray empty;
    EXPECT_EQ(steadyEmitter(0xFFFFFFFFu, 1000)->emitt(5000, 5000, empty, 0), 100);
}

// affect() gets the previous and the current time. The window's bounds are fractions of the
// particle's life, which is 1000 ms here, so 0.5 stands for the instant 500. The affectors run one
// after another on the same particle.
TEST(FpsParticleAffectors, WindowsFadeGravitySizeAndSpin) {
    CParticleArray pool;
    SFpsParticle& p = pool.addNew();
    p = particle(0, 1000);
    p.color = video::SColor(200, 100, 0, 255);
    p.vector = p.startVector = core::vector3df(0, 0, 0.2f);
    p.size = core::dimension2df(10, 10);

    CFpsParticleFadeOutAffector fade(video::SColor(0, 0, 0, 0), 0.5f, 1.0f);
    fade.affect(400, 500, pool, 1);
    EXPECT_EQ(p.color, video::SColor(200, 100, 0, 255)) << "captured at the window's start";
    fade.affect(500, 750, pool, 1);
    // 750 is halfway from 500 to 1000, so the captured colour is halved; 255 becomes 127 because
    // the fraction is cut off.
    EXPECT_EQ(p.color, video::SColor(100, 50, 0, 127));
    fade.affect(750, 1000, pool, 1);
    EXPECT_EQ(p.color, video::SColor(0, 0, 0, 0));

    CFpsParticleGravityAffector gravity(core::vector3df(0, 0, -0.5f), 0, 1);
    gravity.affect(0, 0, pool, 1);
    gravity.affect(0, 500, pool, 1);
    // Halfway between the start vector and the target: 0.5 * 0.2 + 0.5 * -0.5 = -0.15.
    EXPECT_NEAR(p.vector.Z, -0.15f, 1e-6f);

    CFpsParticleSizeAffector size(40, 40, 0, 0, 1);
    size.affect(0, 0, pool, 1);
    size.affect(0, 500, pool, 1);
    // Halfway from 10 to 40.
    EXPECT_FLOAT_EQ(p.size.Width, 25);
    EXPECT_FLOAT_EQ(p.size.Height, 25);

    // Start and end are both 0.3, so the window is the single instant 300. The step that reaches
    // it applies the full 90 degrees, kept in radians as pi / 2.
    CFpsParticleSpinAffector spin(90, 90, 0.3f, 0.3f);
    spin.affect(200, 300, pool, 1);
    EXPECT_NEAR(p.spin, 1.5707963f, 1e-5f);

    // Attraction added to a running system: the first call only records the time.
    p.pos = core::vector3df(0, 0, 0);
    CFpsParticleAttractionAffector attract(core::vector3df(100, 0, 0), 1000, true, true, true, true);
    attract.affect(900, 1000, pool, 1);
    EXPECT_EQ(p.pos, core::vector3df(0, 0, 0));
    attract.affect(1000, 1100, pool, 1);
    // 1000 units per second over 100 ms is 100, which is just the distance to the target.
    EXPECT_NEAR(p.pos.X, 100, 1e-3f);
}

TEST(FpsParticleRecord, FieldsFlagsAffectorsAndPercents) {
    kvwriters::SParticleSystemRecipe r;
    r.name = "fire";
    r.global = 2; // only 1 is true
    r.directional = 1;
    r.lifeMin = 300;
    r.lifeMax = 400;
    r.startDelay = -200;
    r.uv[2] = r.uv[3] = 0.5f;
    // An effect that nobody knows must not make the record fail: Deserialize() below still
    // succeeds.
    r.effect = "no such effect";
    r.affectors = {kvwriters::FadeOutAffector(0x80FF0000, 50, 100), kvwriters::SpinAffector(-5, 5, 0, 100)};
    const std::vector<unsigned char> bytes = record(r);

    SNode n;
    // Gives the node an affector beforehand, to show that loading replaces the list and does not
    // add to it.
    n->addAffector(boost::intrusive_ptr<IFpsParticleAffector>(n->createAffector(EFPAT_GRAVITY), false).get());
    // The stream takes non-const bytes but, as a borrower, never writes to them.
    CMemoryStream in(const_cast<unsigned char*>(bytes.data()), unsigned(bytes.size()), false);
    ASSERT_TRUE(n->Deserialize(in));
    // The whole record has been used up. In a library, where records follow one another, a wrong
    // length here would shift what comes after.
    EXPECT_EQ(in.GetRemaining(), 0);
    EXPECT_STREQ(n->getName(), "fire");
    EXPECT_FALSE(n->getParticlesAreGlobal());
    EXPECT_TRUE(n->getDirectionalRotation());
    EXPECT_EQ(n->getSysMinLifeTime(), 300);
    EXPECT_EQ(n->getStartDelay(), -200);
    EXPECT_FLOAT_EQ(n->GetUVMapping().LowerRightCorner.X, 0.5f);
    ASSERT_EQ(n->getAffectors().size(), 2u) << "the old affector is gone";
    const auto* fade = dynamic_cast<const CFpsParticleFadeOutAffector*>(n->getAffectors()[0].get());
    ASSERT_TRUE(fade);
    EXPECT_FLOAT_EQ(fade->getStartTimePercent(), 0.5f);
    EXPECT_FLOAT_EQ(fade->getEndTimePercent(), 1.0f);
    // The stored 0x80FF0000 is alpha, red, green, blue, while SColor takes red, green, blue,
    // alpha: hence 255, 0, 0, 128.
    EXPECT_EQ(fade->getTargetColor(), video::SColor(255, 0, 0, 128));

    // A zero count clears the affectors.
    r.affectors.clear();
    const std::vector<unsigned char> none = record(r);
    CMemoryStream in2(const_cast<unsigned char*>(none.data()), unsigned(none.size()), false);
    ASSERT_TRUE(n->Deserialize(in2));
    EXPECT_TRUE(n->getAffectors().empty());

    // Whole percents come back as written.
    for (int percent = 0; percent <= 100; ++percent) {
        // A whole percent is stored and a fraction is kept in memory. All 101 values are tried, as
        // start and as end, because a conversion back that cut off a small rounding error would
        // come out one too low.
        CFpsParticleGravityAffector g(core::vector3df(), 0, 0);
        const auto a = kvwriters::GravityAffector(1, 2, 3, percent, 100 - percent);
        CMemoryStream ain(const_cast<unsigned char*>(a.record.data()), unsigned(a.record.size()), false);
        g.Deserialize(ain);
        CMemoryStream out(nullptr, 0, true);
        g.Serialize(out);
        ASSERT_EQ(std::vector<unsigned char>(out.GetData(), out.GetData() + out.GetSize()), a.record) << percent;
    }
}

// Every case starts from a record that is valid and spoils one place in it. The node must come out
// as it was, so the record has to be checked in full before any of it is applied.
TEST(FpsParticleRecord, DamagedRecordsAreRefusedAndLeaveTheNode) {
    kvwriters::SParticleSystemRecipe r;
    r.name = "kept";
    r.affectors = {kvwriters::SizeAffector(1, 1, 0, 0, 100)};
    const std::vector<unsigned char> good = record(r);

    struct SCase {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    std::vector<SCase> cases;
    cases.push_back({"cut short", std::vector<unsigned char>(good.begin(), good.end() - 1)});
    std::vector<unsigned char> longName = good;
    longName[0] = 0x7F; // a name length far past the data
    cases.push_back({"name length", longName});
    std::vector<unsigned char> manyAffectors = good;
    // Offset of the affector count: 4 bytes, the name, then 143 bytes of other fields. For "kept"
    // that is 4 + 4 + 143 = 151.
    const size_t countAt = 4 + r.name.size() + 143;
    // Sets the high byte of the count, which turns 1 into 0x10000001. No record of this size can
    // hold that many, and the count must not be trusted for an allocation.
    manyAffectors[countAt] = 0x10;
    cases.push_back({"affector count", manyAffectors});
    std::vector<unsigned char> unknownKind = good;
    // The count takes 4 bytes and the kind the next 4, so countAt + 7 is the low byte of the first
    // affector's kind.
    unknownKind[countAt + 7] = 9;
    cases.push_back({"affector kind", unknownKind});
    std::vector<unsigned char> emitterKind = good;
    emitterKind[4 + r.name.size() + 46] = 1;
    cases.push_back({"emitter kind", emitterKind});

    for (const SCase& c : cases) {
        SNode n;
        n->setName("before");
        CMemoryStream in(const_cast<unsigned char*>(c.bytes.data()), unsigned(c.bytes.size()), false);
        EXPECT_FALSE(n->Deserialize(in)) << c.what;
        EXPECT_STREQ(n->getName(), "before") << c.what;
        EXPECT_TRUE(n->getAffectors().empty()) << c.what;
    }
}

TEST(EffectsLibrary, VersionDuplicatesDamageAndComponents) {
    kvwriters::SEffectRecipe first, second, empty;
    first.name = second.name = "boom";
    first.systems.resize(1);
    second.systems.resize(2);
    empty.name = "nothing";
    const std::vector<unsigned char> bytes = kvwriters::WriteEffectsLibrary({first, second, empty});

    CEffectsManager library;
    // Constructing a library makes it the current one, through which components find their
    // effects.
    EXPECT_EQ(CEffectsManager::Singleton, &library);
    ASSERT_EQ(library.DeserializeBytes(bytes.data(), bytes.size()), 0);

    // The first of two effects of a name wins.
    CEffectComponent boom(nullptr, nullptr);
    boom.SetEffectName("boom");
    boom.Init();
    ASSERT_TRUE(boom.IsLoaded());
    // The first "boom" has one system and the second has two, so the node count tells which one
    // was used.
    EXPECT_EQ(boom.GetNodes().size(), 1u);

    // Version 5 is refused, the library kept.
    const std::vector<unsigned char> old = kvwriters::WriteEffectsLibrary({empty}, 5);
    EXPECT_EQ(library.DeserializeBytes(old.data(), old.size()), -1);
    // The count includes both effects called "boom".
    EXPECT_EQ(library.GetEffectCount(), 3u);

    // Truncations anywhere are refused whole.
    for (size_t cut = 0; cut < bytes.size(); cut += 7) {
        CEffectsManager other;
        EXPECT_EQ(other.DeserializeBytes(bytes.data(), cut), -1) << cut;
    }
    // Each library in the loop made itself the current one when it was constructed. The components
    // below need this one again.
    CEffectsManager::Singleton = &library;

    // No systems: not alive at once. An unknown name: not loaded.
    CEffectComponent nothing(nullptr, nullptr);
    nothing.SetEffectName("nothing");
    nothing.Init();
    EXPECT_TRUE(nothing.IsLoaded());
    EXPECT_FALSE(nothing.IsAlive());
    CEffectComponent unknown(nullptr, nullptr);
    unknown.SetEffectName("missing");
    unknown.Init();
    EXPECT_FALSE(unknown.IsLoaded());
    EXPECT_FALSE(unknown.IsAlive());

    // Stop on a running effect stops its emission.
    boom.Stop();
    // The node stays in the component's list; it has merely lost its emitter.
    EXPECT_EQ(boom.GetNodes()[0]->getEmitter(), nullptr);
}

// Effect objects of one pool, their effect from the library.
class CEffectElements : public IPoolElementsFactory {
public:
    explicit CEffectElements(const char* effect) : m_effect(effect) {}
    // The pool link goes in first, so that the effect can find its way back to the pool when it is
    // over. The effect's name must be set before Init(), which looks it up in the library.
    CGameObject* CreatePoolElement(CPool* pool) override {
        CGameObject* object = new CGameObject();
        CPoolComponent* link = new CPoolComponent(object);
        link->SetPool(pool);
        object->AddComponent(link);
        CEffectComponent* effect = new CEffectComponent(object, nullptr);
        effect->SetEffectName(m_effect);
        object->AddComponent(effect);
        effect->Init();
        return object;
    }

private:
    // Kept as a pointer without a copy, so the text must outlive the factory; the test passes a
    // literal.
    const char* m_effect;
};

TEST(EffectComponent, TemplatesLinksPoolsAndStops) {
    kvwriters::SEffectRecipe looping, nothing;
    looping.name = "loop";
    looping.systems.resize(1); // endless life: never ends
    nothing.name = "nothing";
    const std::vector<unsigned char> bytes = kvwriters::WriteEffectsLibrary({looping, nothing});
    CEffectsManager library;
    ASSERT_EQ(library.DeserializeBytes(bytes.data(), bytes.size()), 0);

    // The stored template: name, link id, visible at start.
    const auto component = [](int link, bool visible) {
        kvwriters::ByteWriter w;
        kvwriters::ComponentRecordWriter::effect(w, "loop", link, visible);
        return w.bytes;
    };
    {
        std::vector<unsigned char> stored = component(0, true);
        CMemoryStream in(stored.data(), unsigned(stored.size()), false);
        CEffectComponent effect(nullptr, nullptr);
        ASSERT_TRUE(effect.Load(&in));
        EXPECT_EQ(effect.GetEffectName(), "loop");
        CGameLogCapture log;
        effect.Init();
        EXPECT_FALSE(log.contains("cannot link")) << "link id 0 is no link";
        ASSERT_EQ(effect.GetNodes().size(), 1u);
        Node* node = effect.GetNodes()[0];
        EXPECT_TRUE(node->isVisible());
        // Loaded: Init only reapplies the start visibility and restarts.
        node->Pause(true);
        node->setVisible(false);
        effect.Init();
        ASSERT_EQ(effect.GetNodes()[0], node) << "the nodes are kept";
        EXPECT_TRUE(node->isVisible());
        EXPECT_FALSE(node->IsPaused()) << "restarted";
    }
    {
        std::vector<unsigned char> stored = component(5, false);
        CMemoryStream in(stored.data(), unsigned(stored.size()), false);
        CEffectComponent effect(nullptr, nullptr);
        ASSERT_TRUE(effect.Load(&in));
        CGameLogCapture log;
        effect.Init();
        // The component has no owner and so no node 5 to link to. This is reported but does not
        // stop the loading: the system is built all the same, hidden as the template asks.
        EXPECT_TRUE(log.contains("EffectComponent cannot link to node"));
        EXPECT_FALSE(effect.GetNodes()[0]->isVisible());
    }
    {
        // No systems: back to the pool on the next update.
        CEffectElements elements("nothing");
        // Declared after the factory it uses, so it is destroyed before it.
        CPool pool(&elements, 0);
        pool.Init(1);
        CGameObject* taken = pool.GetElement();
        ASSERT_TRUE(taken);
        ASSERT_EQ(pool.GetUsed(), 1u);
        taken->GetComponent(ECT_BUILTIN_EFFECT)->Update(16);
        // An effect without systems is not alive, so a single Update() hands its object back and
        // the count falls from 1 to 0.
        EXPECT_EQ(pool.GetUsed(), 0u);
    }
    {
        // Stop on systems that have all ended changes nothing.
        kvwriters::SEffectRecipe brief;
        brief.name = "brief";
        brief.systems.resize(1);
        // The system and its particles live for 10 ms each. The steps at 1, 51 and so on up to 351
        // ms take it well past its end.
        brief.systems[0].lifeMin = brief.systems[0].lifeMax = 10;
        brief.systems[0].emitter.minLife = brief.systems[0].emitter.maxLife = 10;
        const std::vector<unsigned char> briefBytes = kvwriters::WriteEffectsLibrary({brief});
        CEffectsManager briefLibrary;
        ASSERT_EQ(briefLibrary.DeserializeBytes(briefBytes.data(), briefBytes.size()), 0);
        CEffectComponent effect(nullptr, nullptr);
        effect.SetEffectName("brief");
        effect.Init();
        Node* node = effect.GetNodes()[0];
        for (u32 t = 1; t < 400; t += 50)
            node->doParticleSystem(t);
        ASSERT_TRUE(node->IsEnded());
        const IFpsParticleEmitter* emitter = node->getEmitter();
        effect.Stop();
        // On a running effect Stop() removes the emitter. Here the same emitter is still in place,
        // which shows that ended systems are passed over.
        EXPECT_EQ(node->getEmitter(), emitter);
        EXPECT_TRUE(node->getParticlesAreGlobal());
        // Makes the outer library current again before briefLibrary goes out of scope.
        CEffectsManager::Singleton = &library;
    }
}

// Ties the sample library to the components: all three names must be found and give at least one
// node, or tests that play these effects would have nothing to show.
TEST(EffectsLibrary, SampleLibraryBuildsEveryEffect) {
    const std::vector<unsigned char> bytes = kvwriters::WriteEffectsLibrary(kvwriters::SampleEffects());
    CEffectsManager library;
    ASSERT_EQ(library.DeserializeBytes(bytes.data(), bytes.size()), 0);
    for (const char* name : {"explosion", "muzzle_flash", "smoke"}) {
        CEffectComponent effect(nullptr, nullptr);
        effect.SetEffectName(name);
        effect.Init();
        EXPECT_TRUE(effect.IsLoaded()) << name;
        EXPECT_FALSE(effect.GetNodes().empty()) << name;
    }
}

namespace {

// A recording driver under an engine scene with a camera at (0, -100, 0)
// looking along y with z up: the billboards' right axis is x, their up
// axis z.
class ParticleQuads : public ::testing::Test {
protected:
    void SetUp() override {
        m_fs = new io::CFileSystem();
        video::SDriverCreationParameters p;
        p.fileSystem = m_fs.get();
        p.windowSize = core::dimension2di(64, 64);
        // The false takes over the reference from new; the pointer would otherwise add a second
        // one and the driver would never be freed.
        m_driver = boost::intrusive_ptr<video::CRecordingDriver>(new video::CRecordingDriver(p), false);
        m_scene = boost::intrusive_ptr<scene::CSceneManager>(new scene::CSceneManager(m_driver.get(), m_fs.get()), false);
        scene::CCameraSceneNode* camera =
            new scene::CCameraSceneNode(-1, core::vector3df(0, -100, 0), core::vector3df(0, 0, 0), false);
        camera->setUpVector(core::vector3df(0, 0, 1));
        m_scene->getRootSceneNode()->addChild(camera);
        m_scene->setActiveCamera(camera);
        camera->drop();
        m_node = new Node(false, -1, core::vector3df(0, 0, 0), core::vector3df(0, 0, 0), core::vector3df(1, 1, 1));
        m_scene->getRootSceneNode()->addChild(m_node);
        // The scene now holds the node. m_node is a plain pointer and is valid until the scene is
        // cleared in TearDown().
        m_node->drop();
        m_node->Init();
        // Off by default here, so that quads face the camera and their corners can be calculated
        // from the size alone.
        m_node->setDirectionalRotation(false);
    }
    // The scene is emptied and let go before the driver it draws with.
    void TearDown() override {
        m_scene->clear();
        m_scene.reset();
        m_driver.reset();
    }

    // Position and last position are equal, so the particle has no direction of motion, and its
    // end time keeps it alive through the frames of a test. The reference points into the node's
    // array; do not hold it while adding more particles.
    SFpsParticle& add(const core::vector3df& pos, float w, float h) {
        SFpsParticle& p = m_node->getParticles().addNew();
        p = particle(0, 100000);
        p.pos = p.lastPos = pos;
        p.size = core::dimension2df(w, h);
        p.color = video::SColor(255, 255, 255, 200);
        return p;
    }
    // One frame through the scene; the draws it recorded.
    const std::vector<video::CRecordingDriver::SDraw>& frame() {
        m_driver->clearRecords();
        m_driver->beginScene();
        m_scene->drawAll();
        m_driver->endScene();
        return m_driver->getDraws();
    }
    // Reads back the whole capacity, not just the quads in use: 4 vertices per quad and 6 floats
    // per vertex. The copy is needed because the mapping ends with this function.
    std::vector<float> vertexFloats() const {
        video::SMapBufferRead<float> map(m_node->GetVertexBuffer(), video::EBRMA_CURRENT);
        return std::vector<float>(map.get(), map.get() + m_node->GetCapacity() * 4 * 6);
    }

    // Declared first and so destroyed last, after the file system and the driver.
    kvtest::TempDataDir m_dir;
    boost::intrusive_ptr<io::IFileSystem> m_fs;
    boost::intrusive_ptr<video::CRecordingDriver> m_driver;
    boost::intrusive_ptr<scene::CSceneManager> m_scene;
    Node* m_node = nullptr;
};


TEST_F(ParticleQuads, CornersUVsAndOneDrawOfAllParticles) {
    EXPECT_TRUE(frame().empty()) << "no particle: nothing registered";

    add(core::vector3df(0, 0, 0), 10, 20);
    // The buffers must exist before SetUVMapping(), which writes the new coordinates into them.
    m_node->reallocateBuffers(true, true);
    m_node->SetUVMapping(core::rectf(0.5f, 0, 1, 0.5f));
    const auto& draws = frame();
    ASSERT_EQ(draws.size(), 1u);
    const video::CRecordingDriver::SDraw& d = draws[0];
    EXPECT_EQ(d.indexCount, 6u);
    ASSERT_GE(d.positions.size(), 4u);
    // The particle is 10 wide and 20 high around the origin, so corner 0 is at (-5, 0, -10) and
    // corner 2 opposite it at (5, 0, 10). Y stays 0 because the camera looks along y.
    EXPECT_NEAR(d.positions[0].X, -5, 1e-4f);
    EXPECT_NEAR(d.positions[0].Y, 0, 1e-4f);
    EXPECT_NEAR(d.positions[0].Z, -10, 1e-4f);
    EXPECT_NEAR(d.positions[2].X, 5, 1e-4f);
    EXPECT_NEAR(d.positions[2].Z, 10, 1e-4f);
    // Corner 0 is the lower left one and takes the rectangle's left and bottom, (0.5, 0.5); corner
    // 2 takes right and top, (1, 0).
    EXPECT_EQ(d.texCoords[0], core::vector2df(0.5f, 0.5f));
    EXPECT_EQ(d.texCoords[2], core::vector2df(1, 0));
    EXPECT_EQ(std::vector<u16>(d.indices.begin(), d.indices.begin() + 6), (std::vector<u16>{0, 2, 1, 0, 3, 2}));
    EXPECT_EQ(d.colors[0], video::SColor(255, 255, 255, 200));
}

TEST_F(ParticleQuads, GrowingPastSixtyFourQuadsKeepsTheOldCoordinates) {
    for (int i = 0; i < 64; ++i)
        add(core::vector3df(float(i), 0, 0), 1, 1);
    m_node->reallocateBuffers(true, true);
    // Exactly full: one more particle forces the buffers to grow.
    ASSERT_EQ(m_node->GetCapacity(), 64u);
    // A new rectangle without rewriting, as a record sets it.
    SFpsParticleSystemRecord r;
    r.uv = core::rectf(0.25f, 0.25f, 0.75f, 0.75f);
    r.global = false;
    r.directional = false;
    m_node->Apply(r);
    // The 65th particle. The next frame has to enlarge the buffers and fill in the coordinates of
    // the new quads.
    add(core::vector3df(0, 0, 0), 1, 1);
    frame();
    ASSERT_EQ(m_node->GetCapacity(), 128u);
    const std::vector<float> v = vertexFloats();
    // Corner 0 of quad q: its coordinate is floats 4 and 5 of vertex 4q.
    const auto uv0 = [&v](u32 quad) { return core::vector2df(v[quad * 24 + 4], v[quad * 24 + 5]); };
    // Quads 0 to 63 keep the coordinates of the full rectangle, whose lower left corner is (0, 1).
    // Quads 64 to 127 are written with the new one and get (0.25, 0.75).
    EXPECT_EQ(uv0(0), core::vector2df(0, 1));
    EXPECT_EQ(uv0(63), core::vector2df(0, 1));
    EXPECT_EQ(uv0(64), core::vector2df(0.25f, 0.75f));
    EXPECT_EQ(uv0(127), core::vector2df(0.25f, 0.75f));
    video::SMapBufferRead<u16> indices(m_node->GetIndexBuffer(), video::EBRMA_CURRENT);
    // The fifth index of a quad is its corner 3. For the last quad that is index 766 with the
    // value 511, so the index buffer is filled to its capacity although 65 quads are in use.
    EXPECT_EQ(indices[127 * 6 + 4], u16(127 * 4 + 3));
}

TEST_F(ParticleQuads, TransparencyCompoundsAndSpinOverridesTheDirection) {
    SFpsParticle& p = add(core::vector3df(0, 0, 0), 10, 10);
    // The window opens at 99 percent of the particle's life, so the fading seen below comes from
    // the node's transparency and not from this affector.
    boost::intrusive_ptr<IFpsParticleAffector> fade(new CFpsParticleFadeOutAffector(video::SColor(0, 0, 0, 0), 0.99f, 1),
                                                    false);
    m_node->addAffector(fade.get());
    m_node->setTransparency(0.5f);
    frame();
    // The factor is written back into the particle's own colour, so it applies again in the next
    // frame: 200, 100, 50.
    EXPECT_EQ(p.color.getAlpha(), 100u);
    frame();
    EXPECT_EQ(p.color.getAlpha(), 50u);

    // Moving along z with directional rotation: the quad turns, unless a
    // spin affector is in the list.
    m_node->setTransparency(1);
    m_node->setDirectionalRotation(true);
    // A rate of 0 adds no particles; the emitter is there for the direction it carries.
    boost::intrusive_ptr<CFpsParticleBoxEmitter> emitter = steadyEmitter(0, 1);
    emitter->setDirection(core::vector3df(1, 0, 0));
    m_node->setEmitter(emitter.get());
    // With the position at the origin this makes a motion of one unit along z.
    p.lastPos = core::vector3df(0, 0, -1);
    const float turned = frame()[0].positions[0].X;
    // Facing the camera, corner 0 would be at X = -5; the sum is its distance from there.
    EXPECT_GT(std::fabs(turned + 5), 1.0f) << "the direction of motion turns the quad";
    boost::intrusive_ptr<IFpsParticleAffector> spin(new CFpsParticleSpinAffector(0, 0, 0, 1), false);
    m_node->addAffector(spin.get());
    EXPECT_NEAR(frame()[0].positions[0].X, -5, 1e-4f) << "a spin of 0 leaves the quad facing the camera";
}

// Renderers without techniques, under the built-in names asked for.
u16 namedRenderer(void*, video::IVideoDriver* driver, const char* effectName) {
    return kvtest::makeRendererThroughProtocol(*driver->getMaterialRendererManager(), effectName, {}, {});
}

TEST_F(ParticleQuads, RecordMaterialsByRendererNameAndTheMissingTextureMessage) {
    // The table of built-in effect names, indexed by material type.
    const char* const* names = video::getStringsInternal(static_cast<const video::E_MATERIAL_TYPE*>(nullptr));
    m_driver->getMaterialRendererManager()->setEffectBuilder(&namedRenderer, 0);
    // Run a second time, now that the builder is installed, so that the node can get its first
    // material from it.
    m_node->Init();
    const boost::intrusive_ptr<video::CMaterial> initial = m_node->getMaterial(0);
    SFpsParticleSystemRecord r;
    r.effect = "no renderer has this name";
    {
        CGameLogCapture log;
        m_node->Apply(r);
        EXPECT_FALSE(log.contains("cannot load texture")) << "an empty texture name is no error";
    }
    EXPECT_EQ(m_node->getMaterial(0), initial) << "an unknown effect keeps the material";

    r.effect = names[video::EMT_UNLIT_TEXTURED_BLEND_NO_DEPTH];
    r.texture = "missing.tga";
    r.name = "sparks";
    {
        CGameLogCapture log;
        m_node->Apply(r);
        EXPECT_TRUE(log.contains("PS 'sparks' cannot load texture 'missing.tga'!!!"));
    }
    const boost::intrusive_ptr<video::CMaterial> made = m_node->getMaterial(0);
    // No initial material means that the driver refused to build one, and the checks below would
    // have nothing to compare with.
    if (!initial)
        GTEST_SKIP() << "the null driver builds no built-in renderers";
    ASSERT_TRUE(made);
    // A missing texture is reported but does not prevent the new material.
    EXPECT_NE(made, initial);
    EXPECT_STREQ(made->getMaterialRenderer()->getName(), names[video::EMT_UNLIT_TEXTURED_BLEND_NO_DEPTH]);
}

// The source has one particle when it is cloned, so an empty copy shows that particles stay behind
// while the settings go along.
TEST_F(ParticleQuads, CloneCopiesTheSetUpButNotTheParticles) {
    boost::intrusive_ptr<CFpsParticleBoxEmitter> emitter = steadyEmitter(7, 900);
    m_node->setEmitter(emitter.get());
    boost::intrusive_ptr<IFpsParticleAffector> fade(new CFpsParticleFadeOutAffector(video::SColor(1, 2, 3, 4), 0.25f, 0.75f),
                                                    false);
    m_node->addAffector(fade.get());
    m_node->setRestartTimeMin(100);
    m_node->setRestartTimeMax(200);
    m_node->setStartDelay(-50);
    add(core::vector3df(0, 0, 0), 1, 1);

    Node* copy = static_cast<Node*>(m_node->clone());
    EXPECT_EQ(copy->getNumberOfParticles(), 0u);
    EXPECT_EQ(copy->getRestartTimeMin(), 100);
    EXPECT_EQ(copy->getRestartTimeMax(), 200);
    EXPECT_EQ(copy->getStartDelay(), -50);
    const auto* box = dynamic_cast<const CFpsParticleBoxEmitter*>(copy->getEmitter());
    ASSERT_TRUE(box);
    // The emitter is a new object with the same values. Were it shared, a later change to one node
    // would reach the other; the same holds for the affector below.
    EXPECT_NE(box, emitter.get());
    EXPECT_EQ(box->getMinParticlesPerSecond(), 7u);
    EXPECT_EQ(box->getMaxLifeTime(), 900u);
    ASSERT_EQ(copy->getAffectors().size(), 1u);
    const auto* copied = dynamic_cast<const CFpsParticleFadeOutAffector*>(copy->getAffectors()[0].get());
    ASSERT_TRUE(copied);
    EXPECT_NE(copied, fade.get());
    EXPECT_EQ(copied->getTargetColor(), video::SColor(1, 2, 3, 4));
    EXPECT_FLOAT_EQ(copied->getEndTimePercent(), 0.75f);
    // clone() left the test with a reference, which is given up here.
    copy->drop();
}

} // namespace
