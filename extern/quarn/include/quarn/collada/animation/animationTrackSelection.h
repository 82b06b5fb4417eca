#pragma once

#include "quarn/collada/database/databaseRecords.h"

namespace quarn {
namespace collada {

class IAnimationTrackEx;

// The shared track that evaluates an animation, chosen by channel 0's type,
// the key format and, for material parameters, the shape of the keys and
// of the default value; null when no track serves the combination. Every
// animation of the same kind gets the same instance, so the result may be
// compared by identity; nobody owns it.
IAnimationTrackEx* selectAnimationTrack(const db::SAnimationRecord& animation);

// Channel types.
enum E_CHANNEL_TYPE : u32 {
    ECHT_POSITION = 1,
    ECHT_POSITION_X,
    ECHT_POSITION_Y,
    ECHT_POSITION_Z,
    ECHT_ROTATION,
    ECHT_ROTATION_ANGLE_FIRST,
    ECHT_ROTATION_ANGLE_LAST = 9,
    ECHT_SCALE,
    ECHT_SCALE_X,
    ECHT_SCALE_Y,
    ECHT_SCALE_Z,
    ECHT_MORPH_WEIGHT,
    ECHT_LIGHT_COLOR = 16,
    ECHT_VISIBILITY = 20,
    ECHT_PARTICLE_FIRST = 28,
    ECHT_PARTICLE_LAST = 70,
    ECHT_MATERIAL_PARAMETER = 86,
    ECHT_TEXTURE_TRANSFORM_FIRST = 87,
    ECHT_TEXTURE_TRANSFORM_LAST = 91,
};

// Component types of a material parameter's keys.
enum E_KEY_COMPONENT_TYPE : s32 { EKCT_UNSIGNED_BYTE = 1, EKCT_FLOAT = 6 };

} // namespace collada
} // namespace quarn
