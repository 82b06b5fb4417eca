#pragma once

namespace quarn {
namespace scene {

// Vertices per side of a terrain patch: one more than a power of two.
enum E_TERRAIN_PATCH_SIZE { ETPS_9 = 9, ETPS_17 = 17, ETPS_33 = 33, ETPS_65 = 65, ETPS_129 = 129 };

} // namespace scene
} // namespace quarn
