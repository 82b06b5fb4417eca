/*
 * Lays out particle emitters, forces and the scene nodes that instance them as fixed-size records
 * in a ColladaDbWriter. Each library function reserves its whole run of records, then fills record
 * i at first + size * i and hangs variable or shared-shape data on it as separate arrays reached
 * through pointers. Nodes name emitters and forces by "#" texts rather than by record offsets, so
 * those texts must match the ids in the recipes. particleSample puts the parts together on top of
 * a static scene.
 */
#include "writers/ParticleDbWriter.h"

namespace kvwriters {

namespace {

// Record sizes in bytes, which are also the strides between neighbours. The offsets in the
// functions below are measured against them, so a size and its offsets must change together.
const uint32_t EmitterSize = 144, QNPSEmitterSize = 232, ForceSize = 16, NodeSize = 80;
const uint32_t InstanceEmitterSize = 32, InstanceSize = 12, InstanceMaterialSize = 60;
// The instance kinds the node entries store; they also decide between the long and the short
// instance record.
const uint32_t InstanceEmitter = 9, InstanceQNPSEmitter = 10, InstanceForce = 12;

// Copies the values into an array of their own and returns its offset, for the caller to store in
// a pointer field.
uint32_t floats(ColladaDbWriter& db, const float* values, uint32_t count) {
    const uint32_t at = db.array(count, 4);
    for (uint32_t i = 0; i < count; ++i)
        db.f32(at + 4 * i, values[i]);
    return at;
}

// Writes the three floats in place, taking 12 bytes from at, unlike floats, which puts them
// elsewhere.
void vector3(ColladaDbWriter& db, uint32_t at, const std::array<float, 3>& v) {
    for (uint32_t k = 0; k < 3; ++k)
        db.f32(at + 4 * k, v[k]);
}

// With no values no array is made and the pointer field is left unwritten.
void dimensions(ColladaDbWriter& db, uint32_t field, const std::vector<float>& values) {
    if (!values.empty())
        db.pointer(field, floats(db, values.data(), static_cast<uint32_t>(values.size())));
}

} // namespace

// Fills the 144-byte records; the last field, the spin axis pointer at 140, ends exactly at the
// record's end. The words at 4, 16, 20, 28, 36 and 88 are not written here. Directions and spin
// axes are four floats behind a pointer, where the QNPS record holds three floats in place.
uint32_t writeEmitters(ColladaDbWriter& db, const std::vector<SEmitterRecipe>& emitters) {
    const uint32_t count = static_cast<uint32_t>(emitters.size());
    const uint32_t first = db.library(ColladaDbWriter::EMITTERS, count, EmitterSize);
    for (uint32_t i = 0; i < count; ++i) {
        const SEmitterRecipe& e = emitters[i];
        const uint32_t at = first + EmitterSize * i;
        db.text(at, e.id);
        db.u32(at + 8, static_cast<uint32_t>(e.emitterType));
        dimensions(db, at + 12, e.dimensions);
        db.u32(at + 24, static_cast<uint32_t>(e.maxParticles));
        db.f32(at + 32, e.birthRate);
        db.f32(at + 40, e.life);
        db.f32(at + 44, e.lifeVariation);
        db.f32(at + 48, e.targetSize);
        db.f32(at + 52, e.sizeVariation);
        db.f32(at + 56, e.sizeGrowthTime);
        db.f32(at + 60, e.sizeFadeTime);
        db.f32(at + 64, e.speed);
        db.f32(at + 68, e.speedVariation);
        db.u32(at + 72, static_cast<uint32_t>(e.directionMode));
        db.pointer(at + 76, floats(db, e.direction.data(), 4));
        db.u32(at + 80, static_cast<uint32_t>(e.particleKind));
        // The shape block: the shape (or the node's URL), flags, mode, two axes.
        const uint32_t shape = db.array(1, 36);
        // The first word of the block has two meanings: a text reference for kind 2, otherwise the
        // shape's number. The reader must therefore look at the particle kind before this word.
        // The block is 4 + 4 + 4 + 12 + 12 = 36 bytes.
        if (e.particleKind == 2)
            db.text(shape, e.shapeNodeUrl);
        else
            db.u32(shape, static_cast<uint32_t>(e.shape));
        db.u32(shape + 4, static_cast<uint32_t>(e.shapeFlags));
        db.u32(shape + 8, static_cast<uint32_t>(e.shapeMode));
        vector3(db, shape + 12, e.axis0);
        vector3(db, shape + 24, e.axis1);
        db.pointer(at + 84, shape);
        db.f32(at + 92, e.animOffset);
        db.f32(at + 96, e.animOffsetVariation);
        db.u32(at + 100, static_cast<uint32_t>(e.animKeyMappingType));
        db.f32(at + 104, e.animLength);
        db.f32(at + 108, e.animLengthVariation);
        db.f32(at + 112, e.animScaleMultiplier);
        db.f32(at + 116, e.animScaleMultiplierVariation);
        db.f32(at + 120, e.spinTime);
        db.f32(at + 124, e.spinVariation);
        db.f32(at + 128, e.spinPhase);
        db.f32(at + 132, e.spinPhaseVariation);
        db.u32(at + 136, static_cast<uint32_t>(e.spinAxisType));
        db.pointer(at + 140, floats(db, e.spinAxis.data(), 4));
    }
    return first;
}

// Fills the 232-byte records. One-byte fields are followed by a gap wherever a float comes next,
// which keeps floats on multiples of four: the byte at 60 is followed by the float at 64. The last
// byte written is at 198.
uint32_t writeQNPSEmitters(ColladaDbWriter& db, const std::vector<SQNPSEmitterRecipe>& emitters) {
    const uint32_t count = static_cast<uint32_t>(emitters.size());
    const uint32_t first = db.library(ColladaDbWriter::QNPS_EMITTERS, count, QNPSEmitterSize);
    for (uint32_t i = 0; i < count; ++i) {
        const SQNPSEmitterRecipe& e = emitters[i];
        const uint32_t at = first + QNPSEmitterSize * i;
        db.text(at, e.id);
        db.u32(at + 8, static_cast<uint32_t>(e.emitterType));
        dimensions(db, at + 12, e.dimensions);
        db.f32(at + 16, e.birthRate);
        db.f32(at + 20, e.birthRateVariation);
        db.u32(at + 24, static_cast<uint32_t>(e.maxParticles));
        db.u32(at + 28, static_cast<uint32_t>(e.maxParticlesVariation));
        db.f32(at + 32, e.life);
        db.f32(at + 36, e.lifeVariation);
        db.u8(at + 40, e.renderKind);
        // The five flag bytes take 0 to 4, the axes start at 8 and 20, and the second ends at 32.
        // The block is written whatever renderKind says.
        const uint32_t orientation = db.array(1, 32);
        db.u8(orientation, e.orientationEnabled);
        db.u8(orientation + 1, e.orientationMode);
        db.u8(orientation + 2, e.orientationOption);
        db.u8(orientation + 3, e.useAxis0);
        db.u8(orientation + 4, e.useAxis1);
        vector3(db, orientation + 8, e.axis0);
        vector3(db, orientation + 20, e.axis1);
        db.pointer(at + 44, orientation);
        db.f32(at + 48, e.targetSize);
        db.f32(at + 52, e.sizeVariation);
        db.f32(at + 56, e.sizeScale);
        db.u8(at + 60, e.sizeScaleOverLife);
        db.f32(at + 64, e.speed);
        db.f32(at + 68, e.speedVariation);
        db.f32(at + 72, e.speedScale);
        db.u8(at + 76, e.speedScaleOverLife);
        vector3(db, at + 80, e.direction);
        vector3(db, at + 92, e.directionVariation);
        db.u8(at + 104, e.startAngleType);
        db.u8(at + 105, e.spinKeepAlignedToMotion);
        db.f32(at + 108, e.spinPhase);
        db.f32(at + 112, e.spinPhaseVariation);
        db.f32(at + 116, e.spinTime);
        db.f32(at + 120, e.spinVariation);
        db.f32(at + 124, e.spinScale);
        db.u8(at + 128, e.spinScaleOverLife);
        db.u8(at + 132, e.spinAxisType);
        vector3(db, at + 136, e.spinAxis);
        vector3(db, at + 148, e.spinAxisVariation);
        vector3(db, at + 164, e.spinPivotPoint);
        db.f32(at + 180, e.motionRandom);
        db.f32(at + 184, e.motionRandomVariation);
        db.f32(at + 188, e.motionRandomScale);
        db.u8(at + 192, e.motionRandomScaleOverLife);
        db.u8(at + 196, e.textureSubdivisions);
        db.u8(at + 198, e.textureRandomPick);
    }
    return first;
}

// Writes a 16-byte record per force and a parameter block whose length depends on the kind.
// Parameters are given without the type, which has its own member: for wind, parameters[2] lands
// in the fourth word, after the type.
uint32_t writeForces(ColladaDbWriter& db, const std::vector<SForceRecipe>& forces) {
    const uint32_t count = static_cast<uint32_t>(forces.size());
    const uint32_t first = db.library(ColladaDbWriter::FORCES, count, ForceSize);
    for (uint32_t i = 0; i < count; ++i) {
        const SForceRecipe& f = forces[i];
        const uint32_t at = first + ForceSize * i;
        db.text(at, f.id);
        db.u32(at + 8, static_cast<uint32_t>(f.kind));
        // Seven words for a deflector, six for wind; any other kind gets the three words of
        // gravity.
        const uint32_t words = f.kind == 2 ? 7 : f.kind == 1 ? 6 : 3;
        const uint32_t block = db.array(words, 4);
        // Gravity and wind keep their type, an integer, as the third word.
        for (uint32_t k = 0, p = 0; k < words; ++k) {
            // p stands still on the type word, so k and p differ by one from there on. Gravity
            // with parameters {9.8, 0} and type 0 gives 9.8, 0.0 and the integer 0.
            if (f.kind != 2 && k == 2) {
                db.u32(block + 8, static_cast<uint32_t>(f.type));
                continue;
            }
            // A short parameter list is filled up with 0, and values beyond the block's words are
            // ignored.
            db.f32(block + 4 * k, p < f.parameters.size() ? f.parameters[p] : 0.0f);
            ++p;
        }
        db.pointer(at + 12, block);
    }
    return first;
}

// Writes the node's own fields, then a list of (kind, pointer) entries, each leading to a record
// of its own. The child list at node + 56 is not touched; a caller that wants children sets it, as
// particleSample does for the scene's node.
void writeParticleNode(ColladaDbWriter& db, uint32_t node, const std::string& id, const float (&position)[3],
                       const std::vector<SParticleInstance>& instances) {
    db.text(node, id);
    db.text(node + 4, id);
    for (uint32_t k = 0; k < 3; ++k) {
        // Position takes the words at 12, 16 and 20, and scale, set to 1 on each axis, those at
        // 40, 44 and 48.
        db.f32(node + 12 + 4 * k, position[k]);
        db.f32(node + 40 + 4 * k, 1.0f);
    }
    db.f32(node + 36, 1.0f); // rotation (0, 0, 0, 1)
    db.u32(node + 52, 1);
    const uint32_t count = static_cast<uint32_t>(instances.size());
    // A node without instances gets no entry array, and its count and pointer at 64 are left
    // unwritten.
    if (!count)
        return;
    const uint32_t entries = db.array(count, 8);
    for (uint32_t i = 0; i < count; ++i) {
        const SParticleInstance& instance = instances[i];
        const bool emitter = instance.kind == InstanceEmitter || instance.kind == InstanceQNPSEmitter;
        // Only emitters need the 32 bytes for materials, layer and force uids. Other kinds get 12
        // bytes, and those members of their instance are ignored.
        const uint32_t record = db.array(1, emitter ? InstanceEmitterSize : InstanceSize);
        db.u32(entries + 8 * i, instance.kind);
        db.pointer(entries + 8 * i + 4, record);
        db.text(record + 4, instance.url);
        if (!emitter)
            continue;
        const uint32_t materials = static_cast<uint32_t>(instance.materials.size());
        if (materials) {
            const uint32_t list = db.array(materials, InstanceMaterialSize);
            for (uint32_t m = 0; m < materials; ++m) {
                // Every material entry carries the same symbol text; the index after it is what
                // tells the entries apart.
                db.text(list + InstanceMaterialSize * m + 4, "#material");
                db.u32(list + InstanceMaterialSize * m + 8, static_cast<uint32_t>(instance.materials[m]));
            }
            // Count and list are stored together in 8 bytes, from 12 up to the layer at 20; the
            // uids at 24 fill the record to 32 in the same way.
            db.counted(record + 12, materials, list);
        }
        db.u32(record + 20, static_cast<uint32_t>(instance.layer));
        const uint32_t uids = static_cast<uint32_t>(instance.forceUids.size());
        if (uids) {
            const uint32_t list = db.array(uids, 4);
            for (uint32_t u = 0; u < uids; ++u)
                db.text(list + 4 * u, instance.forceUids[u]);
            db.counted(record + 24, uids, list);
        }
    }
    db.counted(node + 64, count, entries);
}

// Starts from the fixture's database, adds one library each of QNPS emitters, emitters and forces,
// then builds two nodes and hangs them under the fixture's node.
ColladaDbWriter particleSample() {
    SStaticSceneFixture fixture;
    SStaticSceneFixture::Offsets at;
    ColladaDbWriter db = fixture.write(&at);
    SQNPSEmitterRecipe sparks;
    sparks.id = "sparks";
    sparks.maxParticles = 32;
    sparks.birthRate = 20;
    sparks.speed = 1;
    writeQNPSEmitters(db, {sparks});
    SEmitterRecipe smoke;
    smoke.id = "smoke";
    smoke.directionMode = 1;
    smoke.speed = 0.5f;
    writeEmitters(db, {smoke});
    SForceRecipe gravity;
    gravity.id = "gravity";
    gravity.parameters = {9.8f, 0.0f};
    writeForces(db, {gravity});
    // Both child records lie in one array, so "fx" is at children and "pull" 80 bytes on; the
    // parent reaches them with one count and one offset.
    const uint32_t children = db.array(2, NodeSize);
    const float origin[3] = {0, 0, 0}, above[3] = {0, 2, 0};
    SParticleInstance qnps;
    qnps.url = "#sparks";
    qnps.materials = {0};
    // This names the node "pull", not the force "gravity"; the node in turn instances the force
    // through its url.
    qnps.forceUids = {"#pull"};
    SParticleInstance basic;
    basic.kind = InstanceEmitter;
    basic.url = "#smoke";
    basic.materials = {0};
    writeParticleNode(db, children, "fx", origin, {qnps, basic});
    SParticleInstance force;
    force.kind = InstanceForce;
    force.url = "#gravity";
    writeParticleNode(db, children + NodeSize, "pull", above, {force});
    // The children are attached last, when both node records are filled.
    db.counted(at.node + 56, 2, children);
    return db;
}

} // namespace kvwriters
