#pragma once

#include "quarn/collada/database/SRecord.h"
#include "quarn/core/vector3d.h"

// Typed views of the particle records of a database: the two emitter
// kinds, forces, and the blocks they point to. The database walk checks
// only that each library holds whole records; the blocks behind pointer
// fields are resolved here with their sizes, so a block that does not fit
// reads as null.
namespace quarn {
namespace collada {
namespace db {

// Offsets of the older emitter's fields (144-byte record).
enum E_EMITTER_FIELD : u32 {
    EEF_ID = 0,
    EEF_EMITTER_TYPE = 8,
    EEF_DIMENSIONS = 12,
    EEF_MAX_PARTICLES = 24,
    EEF_BIRTH_RATE = 32,
    EEF_LIFE = 40,
    EEF_LIFE_VARIATION = 44,
    EEF_TARGET_SIZE = 48,
    EEF_SIZE_VARIATION = 52,
    EEF_SIZE_GROWTH_TIME = 56,
    EEF_SIZE_FADE_TIME = 60,
    EEF_SPEED = 64,
    EEF_SPEED_VARIATION = 68,
    EEF_DIRECTION_MODE = 72,
    EEF_DIRECTION = 76,
    EEF_PARTICLE_KIND = 80,
    EEF_SHAPE = 84,
    EEF_ANIM_OFFSET = 92,
    EEF_ANIM_OFFSET_VARIATION = 96,
    EEF_ANIM_KEY_MAPPING_TYPE = 100,
    EEF_ANIM_LENGTH = 104,
    EEF_ANIM_LENGTH_VARIATION = 108,
    EEF_ANIM_SCALE_MULTIPLIER = 112,
    EEF_ANIM_SCALE_MULTIPLIER_VARIATION = 116,
    EEF_SPIN_TIME = 120,
    EEF_SPIN_VARIATION = 124,
    EEF_SPIN_PHASE = 128,
    EEF_SPIN_PHASE_VARIATION = 132,
    EEF_SPIN_AXIS_TYPE = 136,
    EEF_SPIN_AXIS = 140,
};

// Offsets of the QNPS emitter's fields (232-byte record).
enum E_QNPS_EMITTER_FIELD : u32 {
    EQF_ID = 0,
    EQF_EMITTER_TYPE = 8,
    EQF_DIMENSIONS = 12,
    EQF_BIRTH_RATE = 16,
    EQF_BIRTH_RATE_VARIATION = 20,
    EQF_MAX_PARTICLES = 24,
    EQF_MAX_PARTICLES_VARIATION = 28,
    EQF_LIFE = 32,
    EQF_LIFE_VARIATION = 36,
    EQF_RENDER_KIND = 40,
    EQF_ORIENTATION = 44,
    EQF_TARGET_SIZE = 48,
    EQF_SIZE_VARIATION = 52,
    EQF_SIZE_SCALE = 56,
    EQF_SIZE_SCALE_OVER_LIFE = 60,
    EQF_SPEED = 64,
    EQF_SPEED_VARIATION = 68,
    EQF_SPEED_SCALE = 72,
    EQF_SPEED_SCALE_OVER_LIFE = 76,
    EQF_DIRECTION = 80,
    EQF_DIRECTION_VARIATION = 92,
    EQF_START_ANGLE_TYPE = 104,
    EQF_SPIN_KEEP_ALIGNED = 105,
    EQF_SPIN_PHASE = 108,
    EQF_SPIN_PHASE_VARIATION = 112,
    EQF_SPIN_TIME = 116,
    EQF_SPIN_VARIATION = 120,
    EQF_SPIN_SCALE = 124,
    EQF_SPIN_SCALE_OVER_LIFE = 128,
    EQF_SPIN_AXIS_TYPE = 132,
    EQF_SPIN_AXIS = 136,
    EQF_SPIN_AXIS_VARIATION = 148,
    EQF_SPIN_PIVOT_POINT = 164,
    EQF_MOTION_RANDOM = 180,
    EQF_MOTION_RANDOM_VARIATION = 184,
    EQF_MOTION_RANDOM_SCALE = 188,
    EQF_MOTION_RANDOM_SCALE_OVER_LIFE = 192,
    EQF_TEXTURE_SUBDIVISE_H = 196,
    EQF_TEXTURE_SUBDIVISE_RANDOM_PICK = 198,
};

// The shape dimensions an emitter type reads: box 3, sphere 1, cylinder 2.
enum E_EMITTER_TYPE : s32 { EET_BOX = 0, EET_SPHERE = 1, EET_CYLINDER = 2 };
enum : u32 { EMITTER_DIMENSIONS_MAX = 3 };

// Forces: kinds and their parameter blocks' sizes.
enum E_FORCE_KIND : s32 { EFK_GRAVITY = 0, EFK_WIND = 1, EFK_DEFLECTOR = 2 };
enum : u32 { GRAVITY_PARAMS_SIZE = 12, WIND_PARAMS_SIZE = 24, DEFLECTOR_PARAMS_SIZE = 28 };

struct SForceRecord : SRecord {
    const char* id() const { return text(0); }
    s32 kind() const { return s32At(8); }
    // The kind's parameter block of size bytes, null when it does not fit.
    SRecord parameters(u32 size) const { return pointer(12, size); }
};

// The older emitter: the particle kinds and billboard shapes its factory
// entry knows.
struct SEmitterFields : SRecord {
    enum E_PARTICLE_KIND : s32 { EPK_SHAPE = 0, EPK_GEOMETRY = 2 };
    enum E_SHAPE : s32 { ES_CUBE = 1, ES_CROSSED_QUADS = 2, ES_BILLBOARD = 3, ES_BILLBOARD_ALT = 4, ES_SPHERE = 7 };
    // The shape block: the shape (offset 0), billboard flags (4) and mode
    // (8), axis 0 (12) and axis 1 (24); 36 bytes.
    enum : u32 { SHAPE_BLOCK_SIZE = 36 };

    const char* id() const { return text(EEF_ID); }
    s32 particleKind() const { return s32At(EEF_PARTICLE_KIND); }
    SRecord shapeBlock(u32 size) const { return pointer(EEF_SHAPE, size); }
    // The dimension array of count floats, null when it does not fit.
    SRecord dimensions(u32 count) const { return pointer(EEF_DIMENSIONS, 4 * count); }
};

struct SQNPSEmitterFields : SRecord {
    enum E_RENDER_KIND : u8 { ERK_BILLBOARD = 0, ERK_MESH = 1 };
    // The orientation block: enabled, mode, option, use-axis-0 and
    // use-axis-1 bytes, then axis 0 at 8 and axis 1 at 20; 32 bytes.
    enum : u32 { ORIENTATION_BLOCK_SIZE = 32 };

    const char* id() const { return text(EQF_ID); }
    u8 renderKind() const { return u8At(EQF_RENDER_KIND); }
    SRecord orientation() const { return pointer(EQF_ORIENTATION, ORIENTATION_BLOCK_SIZE); }
    SRecord dimensions(u32 count) const { return pointer(EQF_DIMENSIONS, 4 * count); }
};

inline core::vector3df vectorAt(const SRecord& record, u32 offset) {
    return core::vector3df(record.f32At(offset), record.f32At(offset + 4), record.f32At(offset + 8));
}

} // namespace db
} // namespace collada
} // namespace quarn
