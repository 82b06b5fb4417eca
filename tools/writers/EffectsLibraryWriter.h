#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvwriters {

// The effect library "effects.bin": a little-endian header (version,
// count, then each effect's name and its offset into the blob, then the
// blob's size) followed by the blob of big-endian effect streams. Each
// stream is the effect's name (16-bit length), a count and that many
// particle-system records.

struct SBoxEmitterRecipe {
    float centre[3] = {0, 0, 0};
    float size[3] = {10, 10, 10};
    float direction[3] = {0, 0, 0.05f};
    int32_t speedVariation = 0;
    int32_t minRate = 10, maxRate = 10;
    float width = 10, height = 10;
    int32_t sizeVariation = 0;
    uint32_t minColour = 0xFFFFFFFF, maxColour = 0xFFFFFFFF; // 0xAARRGGBB
    int32_t minLife = 1000, maxLife = 1000;
    int32_t maxAngle[3] = {0, 0, 0}; // xy, yz, xz
    int32_t minRotation = 0, maxRotation = 0;
};

// One affector entry: the kind word and its record's words. Floats and
// integers both go in as 32-bit patterns; flag bytes as single bytes.
struct SAffectorRecipe {
    int32_t kind = 2;
    std::vector<unsigned char> record; // big-endian, as built by the helpers below
};

SAffectorRecipe FadeOutAffector(uint32_t targetArgb, int32_t startPercent, int32_t endPercent);
SAffectorRecipe GravityAffector(float x, float y, float z, int32_t startPercent, int32_t endPercent);
SAffectorRecipe SizeAffector(float width, float height, int32_t variation, int32_t startPercent, int32_t endPercent);
SAffectorRecipe SpinAffector(int32_t minSpin, int32_t maxSpin, int32_t startPercent, int32_t endPercent);
SAffectorRecipe AttractionAffector(float x, float y, float z, float speed, bool attract, bool affectX, bool affectY,
                                   bool affectZ);
SAffectorRecipe RotationAffector(const float pivot[3], const float minSpeed[3], const float maxSpeed[3],
                                 int32_t startPercent, int32_t endPercent);

struct SParticleSystemRecipe {
    std::string name = "ps";
    uint8_t global = 1, directional = 1, project = 0;
    int32_t lifeMin = -1, lifeMax = -1, restartMin = -1, restartMax = -1, startDelay = 0, layer = -20000;
    float uv[4] = {0, 0, 1, 1}; // left, top, right, bottom
    int32_t emitterKind = 0;
    SBoxEmitterRecipe emitter;
    std::vector<SAffectorRecipe> affectors;
    std::string texture, effect = "Unlit Textured Blend", materialFile;
};

struct SEffectRecipe {
    std::string name;
    std::vector<SParticleSystemRecipe> systems;
};

// One particle-system record, big-endian.
std::vector<unsigned char> WriteParticleSystemRecord(const SParticleSystemRecipe& system);
// One effect stream: name, count, records.
std::vector<unsigned char> WriteEffectStream(const SEffectRecipe& effect);
// The whole library, effects in order, version 6 unless told otherwise.
std::vector<unsigned char> WriteEffectsLibrary(const std::vector<SEffectRecipe>& effects, uint32_t version = 6);

// The sample content's effects: an explosion, a muzzle flash and smoke.
std::vector<SEffectRecipe> SampleEffects();

} // namespace kvwriters
