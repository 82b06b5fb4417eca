// Effects draw from the engine's presentation generator only: a match run
// with the effect components installed and particle systems stepped between
// its ticks ends in the same state hash as the same match without them.
#include "Quarn/Particles/CEffectComponent.h"
#include "Quarn/Particles/CEffectsManager.h"
#include "Quarn/Particles/CFpsParticleSystemSceneNode.h"
#include "headlessmatch/CMatchRunner.h"
#include "support/TempDataDir.h"
#include "writers/EffectsLibraryWriter.h"
#include "writers/FileOutput.h"
#include "writers/GameDbSample.h"
#include "writers/SampleLevel.h"

#include "quarn/core/Randomizer.h"

#include <gtest/gtest.h>

namespace {

// Plays 60 ticks of the sample match and returns the state hash. The level, library and database
// are built from the same arguments in both runs, so the effects and the generator's seed are what
// differs.
uint64_t runMatch(bool effects) {
    CMatchRunner::SSetup setup;
    const kvwriters::SampleLevel level = kvwriters::BuildSampleLevel(16, 6, {10002, 10003});
    const kvwriters::GameDbSample database = kvwriters::BuildGameDbSample(24, nullptr, nullptr);
    setup.levelFile = "sample.lvc";
    setup.libraryFile = "gol.bin";
    setup.database = database.database;
    setup.strings = database.strings;
    EXPECT_TRUE(kvwriters::writeFile(setup.levelFile, level.level));
    EXPECT_TRUE(kvwriters::writeFile(setup.libraryFile, level.library));

    const std::vector<unsigned char> bytes = kvwriters::WriteEffectsLibrary(kvwriters::SampleEffects());
    // Has to exist before Init() below, where the component looks up "smoke" in the library.
    CEffectsManager library;
    library.DeserializeBytes(bytes.data(), bytes.size());
    std::unique_ptr<CEffectComponent> smoke;
    if (effects) {
        // Installed without a scene: components are made and build their
        // systems unattached.
        IEffectComponent::SetMaker([](CGameObject* owner, const CComponentTemplate* record) -> IEffectComponent* {
            return new CEffectComponent(owner, record);
        });
        smoke.reset(new CEffectComponent(nullptr, nullptr));
        smoke->SetEffectName("smoke");
        smoke->Init();
        smoke->SetVisible(true);
    }
    // The seeds differ on purpose: a match that drew from this generator would end in different
    // hashes.
    quarn::os::Randomizer::reset(effects ? 12345 : 777);
    CMatchRunner runner;
    EXPECT_TRUE(runner.Load(setup));
    // The particle systems get the times 100 to 6000 ms, one step after each tick.
    for (unsigned tick = 1; tick <= 60; ++tick) {
        runner.Tick();
        if (smoke)
            for (CFpsParticleSystemSceneNode* node : smoke->GetNodes())
                node->doParticleSystem(tick * 100);
    }
    // Without living particles, equal hashes would prove nothing.
    if (smoke) {
        size_t alive = 0;
        for (CFpsParticleSystemSceneNode* node : smoke->GetNodes())
            alive += node->getNumberOfParticles();
        EXPECT_GT(alive, 0u) << "the smoke ran beside the match";
    }
    // The maker is shared by the whole process and would otherwise stay installed for later tests.
    IEffectComponent::SetMaker(nullptr);
    return runner.Hash();
}

} // namespace

TEST(EffectsMatchHash, TheStateHashIsTheSameWithEffectsOnAndOff) {
    // Has to come first: runMatch() writes its level and library by relative name.
    kvtest::TempDataDir dir;
    const uint64_t without = runMatch(false);
    const uint64_t with = runMatch(true);
    EXPECT_EQ(without, with);
}
