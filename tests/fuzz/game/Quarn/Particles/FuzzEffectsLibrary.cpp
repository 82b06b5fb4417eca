// The effect library reader on arbitrary contents, then every effect it
// names built into particle systems and run for a few steps.
#include "Quarn/Particles/CEffectComponent.h"
#include "Quarn/Particles/CEffectsManager.h"
#include "Quarn/Particles/CFpsParticleSystemSceneNode.h"
#include "writers/EffectsLibraryWriter.h"

#include "driver/FuzzSeeds.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (std::getenv("KV_FUZZ_SEED_DIR"))
        kvfuzz::writeSeed("effects.bin", kvwriters::WriteEffectsLibrary(kvwriters::SampleEffects()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CEffectsManager library;
    if (library.DeserializeBytes(data, size) != 0)
        return 0;
    for (size_t i = 0; i < library.GetEffectCount() && i < 8; ++i) {
        CEffectComponent effect(nullptr, nullptr);
        effect.SetEffectName(library.GetEffectName(i));
        effect.Init();
        for (CFpsParticleSystemSceneNode* node : effect.GetNodes())
            for (unsigned t = 1; t <= 4; ++t)
                node->doParticleSystem(t * 400);
        effect.Stop();
    }
    return 0;
}
