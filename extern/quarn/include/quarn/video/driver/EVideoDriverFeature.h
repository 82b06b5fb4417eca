#pragma once

namespace quarn {
namespace video {

// What a driver can do, probed by the implementation when it starts. The
// numbers are fixed: the interface derives the texture-type features as
// EVDF_TEXTURE_2D + E_TEXTURE_TYPE. Values without a name are reserved for
// implementations.
enum E_VIDEO_DRIVER_FEATURE {
    EVDF_FEATURE_0 = 0,
    EVDF_MULTITEXTURE,
    EVDF_MIP_MAP_GENERATION,
    EVDF_FEATURE_3,
    EVDF_TEXTURE_NSQUARE,
    EVDF_TEXTURE_NPOT,
    EVDF_TEXTURE_2D,
    EVDF_TEXTURE_3D,
    EVDF_TEXTURE_CUBE_MAP,
    EVDF_TEXTURE_RECTANGLE,
    EVDF_FEATURE_10,
    EVDF_FRAMEBUFFER_OBJECT,
    EVDF_FEATURE_12,
    EVDF_FEATURE_13,
    EVDF_FEATURE_14,
    EVDF_FEATURE_15,
    EVDF_FEATURE_16,
    EVDF_TEXTURE_ANISOTROPY,
    EVDF_BLEND_EQUATION,
    EVDF_FEATURE_19,
    EVDF_FEATURE_20,
    EVDF_FEATURE_21,
    EVDF_FEATURE_22,
    EVDF_FEATURE_23,
    // A texture is uploaded only when something draws with it.
    EVDF_FORCE_COMMIT_TEXTURE,
    EVDF_COUNT
};

} // namespace video
} // namespace quarn
