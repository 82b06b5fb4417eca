#include "QNPSTestSystem.h"

#include "quarn/particlesystem/CParticleParameterRegistry.h"
#include "quarn/particlesystem/IParticleSystem.h"
#include "quarn/particlesystem/SParticle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using namespace quarn;
using namespace pstest;

namespace {

// The generator's sequence in plain 64-bit arithmetic, independent of the
// 32-bit Schrage form under test.
struct SReferenceGenerator {
    int64_t state;
    f32 next() {
        state = state * 48271 % 2147483647;
        return (f32)((f64)state / 2147483647.0);
    }
};

u32 bitsOf(f32 value) {
    u32 bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

} // namespace

TEST(PSRandom, DrawsFromTheSeedAreBitExactAgainstTheIntegerReference) {
    ps::PSRandom random;
    SReferenceGenerator reference{123456789};
    const s32 firstStates[] = {115541394, 283598515, 1523151587, 652633738};
    for (s32 expected : firstStates) {
        const f32 draw = random.Randf();
        EXPECT_EQ(bitsOf(draw), bitsOf(reference.next()));
        EXPECT_EQ(random.getState(), expected);
    }
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(bitsOf(random.Randf()), bitsOf(reference.next())) << "draw " << i + 5;
}

TEST(PSRandom, TheHighestStatesRoundToOneAndNoDrawIsZero) {
    // 2147483583 .. 2147483646 give exactly 1.0 after rounding to float.
    ps::PSRandom random;
    SReferenceGenerator reference{0};
    for (s32 state : {1, 2147483582, 2147483583, 2147483646}) {
        random.setState(state);
        reference.state = state;
        const f32 draw = random.Randf();
        EXPECT_EQ(bitsOf(draw), bitsOf(reference.next())) << state;
        EXPECT_GT(draw, 0.0f);
        EXPECT_LE(draw, 1.0f);
    }
}

TEST(ParticleSystem, EveryInitRestartsTheSequence) {
    SystemPtr<QNPSParticle> system = makeQNPSSystem();
    for (int restart = 0; restart < 3; ++restart) {
        system->init();
        // The generation model's init draws once for the count variation.
        SReferenceGenerator reference{123456789};
        reference.next();
        ps::PSRandom& random = system->getPRand();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(bitsOf(random.Randf()), bitsOf(reference.next())) << "restart " << restart << " draw " << i;
        system->update(0.5f + (f32)restart);
    }
}

TEST(ParticleParameterRegistry, HashesAsBoostDoesFor32Bits) {
    struct SCase {
        const char* name;
        u32 hash;
    };
    // The last two worked by hand: h = 0x9E3779B9 + 97 for "a", then one more
    // step for "ab"; a byte above 127 counts as negative.
    const u32 a = 0x9E3779B9u + 97u;
    const SCase cases[] = {
        {"", 0u},
        {nullptr, 0u},
        {"a", a},
        {"ab", a ^ (98u + 0x9E3779B9u + (a << 6) + (a >> 2))},
        {"\xE9", (u32)(s32)(s8)0xE9 + 0x9E3779B9u},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(ps::CParticleParameterRegistry::hashString(c.name), c.hash) << (c.name ? c.name : "(null)");
}

TEST(ParticleParameterRegistry, KeepsTheFirstRegistrationAndAnUnknownNameFindsNull) {
    ps::CParticleParameterRegistry registry;
    f32 first = 0.0f;
    f32 second = 0.0f;
    EXPECT_TRUE(registry.add("Speed", &first));
    EXPECT_FALSE(registry.add("Speed", &second));
    EXPECT_EQ(registry.find("Speed"), &first);

    EXPECT_FALSE(registry.contains("Nothing"));
    EXPECT_EQ(registry.find("Nothing"), nullptr);
    // The lookup leaves a null entry, which then blocks the name.
    EXPECT_TRUE(registry.contains("Nothing"));
    EXPECT_FALSE(registry.add("Nothing", &second));
    EXPECT_EQ(registry.find("Nothing"), nullptr);
}

TEST(ParticleSystem, NamedParametersReachTheModelsAndUnknownNamesChangeNothing) {
    SystemPtr<QNPSParticle> system = makeQNPSSystem();
    // Every model registered its names, the context its animation database.
    for (const char* name : {"AnimationDatabase", "BirthRate", "MaxParticles", "TargetSize", "SizeScale",
                             "TextureSubDiviseH", "FlipV", "Direction", "SpeedVariation", "SpinTime",
                             "ViewRotMatrix", "SpinScaleOverLife", "Life", "LifeVariation"})
        EXPECT_NE(system->getParameter(name), nullptr) << name;

    const std::size_t entries = system->getRegistry().size();
    system->setParameter("NoSuchParameter", 5.0f);
    EXPECT_EQ(system->getParameter("NoSuchParameter"), nullptr);
    EXPECT_EQ(system->getRegistry().size(), entries + 1);

    configureSteadyBirths(*system, 3.0f);
    system->setParameter("TargetSize", 2.0f);
    system->setParameter("SizeScale", 1.5f);
    system->init();
    system->update(1.0f);
    ASSERT_EQ(system->getParticleCount(), 3u);
    EXPECT_FLOAT_EQ(system->getParticles()[0].Size, 3.0f);
}

namespace {

// A model that claims a name another model registered before it.
template <class P>
class CShadowingModel : public virtual ps::IParticleContext<P> {
public:
    CShadowingModel() : m_birthRate(-1.0f) { this->registerPParameter(m_birthRate, "BirthRate"); }
    f32 m_birthRate;
};

} // namespace

TEST(ParticleSystem, TheFirstModelToRegisterANameOwnsIt) {
    typedef QNPSParticle P;
    SystemPtr<P> system = makeSparseSystem<P, ps::QNPSGenerationModel<P>, ps::QNPSLifeModel<P>, CShadowingModel<P>>();
    configureSteadyBirths(*system, 2.0f);
    system->init();
    system->update(1.0f);
    EXPECT_EQ(system->getParticleCount(), 2u);
    EXPECT_EQ(dynamic_cast<CShadowingModel<P>&>(*system).m_birthRate, -1.0f);
}

TEST(ParticleSystem, UpdateTimesGiveStepsAndAnEarlierTimeRestarts) {
    SystemPtr<QNPSParticle> system = makeQNPSSystem();
    configureSteadyBirths(*system, 1.0f);
    system->init();

    // The first step after init is the whole time.
    system->update(1.0f);
    EXPECT_EQ(system->getTimeStep(), 1.0f);
    ASSERT_EQ(system->getParticleCount(), 1u);
    EXPECT_EQ(system->getParticles()[0].Age, 1.0f);

    // The same time again: a step of 0, nobody ages or is born.
    system->update(1.0f);
    EXPECT_EQ(system->getTimeStep(), 0.0f);
    ASSERT_EQ(system->getParticleCount(), 1u);
    EXPECT_EQ(system->getParticles()[0].Age, 1.0f);

    // An earlier time restarts: no particles, the generator from its seed,
    // and a step of the whole new time.
    system->update(0.5f);
    EXPECT_EQ(system->getTimeStep(), 0.5f);
    EXPECT_EQ(system->getParticleCount(), 0u);
    SystemPtr<QNPSParticle> fresh = makeQNPSSystem();
    configureSteadyBirths(*fresh, 1.0f);
    fresh->init();
    fresh->update(0.5f);
    EXPECT_EQ(system->getPRand().getState(), fresh->getPRand().getState());

    // A time that is not a number is refused and changes nothing.
    system->update(std::numeric_limits<f32>::quiet_NaN());
    EXPECT_EQ(system->getTime(), 0.5f);
}

namespace {

// Lives set by hand, aged by the step, never removed by the model: what
// remains for the system's own removal pass.
template <class P>
class CScriptedLifeModel : public virtual ps::IParticleContext<P> {
public:
    void applyPLife(u32 first, u32 last) override {
        for (u32 i = first; i < last; ++i)
            this->m_particles[i].Age += this->m_timeStep;
    }
    void setLives(const std::vector<f32>& lives) {
        this->m_particles.assign(lives.size(), P());
        for (std::size_t i = 0; i < lives.size(); ++i) {
            this->m_particles[i].Life = lives[i];
            this->m_particles[i].SortKey = (f32)i;
        }
    }
};

} // namespace

TEST(ParticleSystem, TheRemovalPassFillsGapsFromTheEnd) {
    typedef ps::SParticle P;
    struct SCase {
        std::vector<f32> lives;
        std::vector<f32> survivors; // by their original positions
    };
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    // Each particle is aged by 1: a life of 1 ends exactly now.
    const SCase cases[] = {
        {{0.5f, 5.0f, 5.0f}, {2.0f, 1.0f}},
        {{5.0f, 1.0f, 5.0f, 0.5f}, {0.0f, 2.0f}},
        {{1.0f, nan, 0.0f}, {}},
        {{5.0f, 5.0f}, {0.0f, 1.0f}},
        {{0.5f, 5.0f, 0.5f, 5.0f, 0.5f}, {3.0f, 1.0f}},
    };
    for (const SCase& c : cases) {
        SystemPtr<P> system = makeSparseSystem<P, ps::PEmptyModel<P, 0>, CScriptedLifeModel<P>>();
        system->init();
        dynamic_cast<CScriptedLifeModel<P>&>(*system).setLives(c.lives);
        system->update(1.0f);
        std::vector<f32> survivors;
        for (const P& particle : system->getParticles())
            survivors.push_back(particle.SortKey);
        EXPECT_EQ(survivors, c.survivors) << "with " << c.lives.size() << " particles";
    }
}

TEST(ParticleSystem, LockAxisStoresHalfUnitAxes) {
    SystemPtr<QNPSParticle> system = makeQNPSSystem();
    system->lockAxis(1, core::vector3d<f32>(0.0f, 0.0f, 4.0f));
    system->lockAxis(0, core::vector3d<f32>(0.0f, 0.0f, 0.0f));
    system->lockAxis(2, core::vector3d<f32>(1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(system->isAxisLocked(0));
    EXPECT_TRUE(system->isAxisLocked(1));
    EXPECT_FALSE(system->isAxisLocked(2));
    EXPECT_EQ(system->getLockAxis(0), core::vector3d<f32>(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(system->getLockAxis(1), core::vector3d<f32>(0.0f, 0.0f, 0.5f));
}
