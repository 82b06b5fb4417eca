#pragma once

#include "writers/ColladaDbWriter.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kvwriters {

// Particle records of a binary Collada database: the older emitters (144
// bytes), the QNPS emitters (232 bytes), the forces (16 bytes) with their
// parameter blocks, and node instances of kinds 9, 10 and 12. Every field
// is written at its place in the record; what a recipe does not name stays
// zero.

// The older emitter.
struct SEmitterRecipe {
    std::string id;
    int32_t emitterType = 1;          // 0 box, 1 sphere, 2 cylinder
    std::vector<float> dimensions = {1.0f};
    int32_t maxParticles = 16;
    float birthRate = 10, life = 1, lifeVariation = 0;
    float targetSize = 1, sizeVariation = 0, sizeGrowthTime = 0, sizeFadeTime = 0;
    float speed = 0, speedVariation = 0;
    int32_t directionMode = 0;        // 0 none, 1 direction and spread, 2 spread only
    std::array<float, 4> direction = {{0, 0, 1, 0}};
    int32_t particleKind = 0;         // 0 a shape, 2 a geometry of a node
    // Kind 0: the shape (1 cube, 2 crossed quads, 3 and 4 billboards, 7
    // sphere) and the billboards' orientation flags, mode and two axes.
    // Kind 2: shapeNodeUrl ("#" and a node id) in place of the shape.
    int32_t shape = 3, shapeFlags = 0, shapeMode = 0;
    std::array<float, 3> axis0 = {{1, 0, 0}}, axis1 = {{0, 1, 0}};
    std::string shapeNodeUrl;
    float animOffset = 0, animOffsetVariation = 0;
    int32_t animKeyMappingType = 0;
    float animLength = 0, animLengthVariation = 0, animScaleMultiplier = 1, animScaleMultiplierVariation = 0;
    float spinTime = 0, spinVariation = 0, spinPhase = 0, spinPhaseVariation = 0;
    int32_t spinAxisType = 0;
    std::array<float, 4> spinAxis = {{0, 0, 1, 0}};
};

// The QNPS emitter.
struct SQNPSEmitterRecipe {
    std::string id;
    int32_t emitterType = 1;
    std::vector<float> dimensions = {1.0f};
    float birthRate = 10, birthRateVariation = 0;
    int32_t maxParticles = 16, maxParticlesVariation = 0;
    float life = 1, lifeVariation = 0;
    uint8_t renderKind = 0;           // 0 billboards, 1 mesh copies
    // The billboard orientation block: enabled, mode, option, use-axis-0,
    // use-axis-1, and two axes.
    uint8_t orientationEnabled = 0, orientationMode = 0, orientationOption = 0, useAxis0 = 0, useAxis1 = 0;
    std::array<float, 3> axis0 = {{1, 0, 0}}, axis1 = {{0, 1, 0}};
    float targetSize = 1, sizeVariation = 0, sizeScale = 1;
    uint8_t sizeScaleOverLife = 0;
    float speed = 0, speedVariation = 0, speedScale = 1;
    uint8_t speedScaleOverLife = 0;
    std::array<float, 3> direction = {{0, 0, 1}}, directionVariation = {{0, 0, 0}};
    uint8_t startAngleType = 0, spinKeepAlignedToMotion = 0;
    float spinPhase = 0, spinPhaseVariation = 0, spinTime = 0, spinVariation = 0, spinScale = 1;
    uint8_t spinScaleOverLife = 0, spinAxisType = 0;
    std::array<float, 3> spinAxis = {{0, 0, 1}}, spinAxisVariation = {{0, 0, 0}}, spinPivotPoint = {{0, 0, 0}};
    float motionRandom = 0, motionRandomVariation = 0, motionRandomScale = 1;
    uint8_t motionRandomScaleOverLife = 0;
    uint8_t textureSubdivisions = 1, textureRandomPick = 0;
};

// A force: kind 0 gravity (strength, decay, type), 1 wind (strength,
// decay, type, turbulence, frequency, scale), 2 deflector (bounce,
// variation, chaos, friction, inherit velocity, width, length). The type
// of gravity and wind is written as an integer.
struct SForceRecipe {
    std::string id;
    int32_t kind = 0;
    std::vector<float> parameters;
    int32_t type = 0;
};

// A node instance of an emitter (kind 9), a QNPS emitter (10) or a force
// (12); the emitters' instance materials by index in the materials
// library, the rendering layer and the force uids ("#" and a node id).
struct SParticleInstance {
    uint32_t kind = 10;
    std::string url;
    std::vector<int32_t> materials;
    int32_t layer = 0;
    std::vector<std::string> forceUids;
};

// The libraries; each returns its first record's offset.
uint32_t writeEmitters(ColladaDbWriter& db, const std::vector<SEmitterRecipe>& emitters);
uint32_t writeQNPSEmitters(ColladaDbWriter& db, const std::vector<SQNPSEmitterRecipe>& emitters);
uint32_t writeForces(ColladaDbWriter& db, const std::vector<SForceRecipe>& forces);
// Fills the node record at node (80 bytes, placed by the caller): id and
// name, the identity transform moved to position, visible, and one
// instance entry per instance, in order.
void writeParticleNode(ColladaDbWriter& db, uint32_t node, const std::string& id, const float (&position)[3],
                       const std::vector<SParticleInstance>& instances);

// The sample: the static mesh scene's records with, as children of its
// node "n0", a node "fx" with one billboard QNPS emitter "sparks" (material
// 0, bound to the force node "pull") and one basic billboard emitter
// "smoke", and a node "pull" with the gravity force "gravity".
ColladaDbWriter particleSample();

} // namespace kvwriters
