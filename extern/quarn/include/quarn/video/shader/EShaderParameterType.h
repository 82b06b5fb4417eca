#pragma once

#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace video {

// What a shader parameter stands for. The values are tested as ranges
// elsewhere, so they are fixed: 18 to 26 are members of an indexed light,
// 33 to 61 are computed by the driver at each draw, 2 and 32 bind a texture.
enum E_SHADER_PARAMETER_TYPE {
    // Material and skinning.
    ESPT_CONSTANT = 0,
    ESPT_COLOR,
    ESPT_TEXTURE,
    ESPT_TEXTURE_MATRIX,
    ESPT_TEXTURE_ENV_COLOR,
    ESPT_AMBIENT_COLOR,
    ESPT_DIFFUSE_COLOR,
    ESPT_SPECULAR_COLOR,
    ESPT_EMISSION_COLOR,
    ESPT_SHININESS,
    ESPT_ALPHA_REF,
    ESPT_BONE_MATRICES,
    ESPT_BONE_TEXTURE,
    ESPT_BONE_TEXTURE_PARAMS,
    ESPT_BONE_QUATERNIONS,
    ESPT_WEIGHT_MASK,
    ESPT_COLORGEN_CONSTANT_COLOR,
    // A whole light, then its members.
    ESPT_LIGHT,
    ESPT_LIGHT_POSITION,
    ESPT_LIGHT_DIRECTION,
    ESPT_LIGHT_ATTENUATION,
    ESPT_LIGHT_AMBIENT_COLOR,
    ESPT_LIGHT_DIFFUSE_COLOR,
    ESPT_LIGHT_SPECULAR_COLOR,
    ESPT_LIGHT_SPOT_EXPONENT,
    ESPT_LIGHT_SPOT_CUTOFF,
    ESPT_LIGHT_CONE_ANGLES,
    // Scene.
    ESPT_SCENE_AMBIENT_LIGHT,
    ESPT_FOG_DENSITY,
    ESPT_FOG_START_END,
    ESPT_FOG_COLOR,
    ESPT_CLIP_PLANE,
    ESPT_TEXTURE_BIAS,
    // Supplied by the driver.
    ESPT_POINT_SIZE,
    ESPT_MODEL_MATRIX,
    ESPT_VIEW_MATRIX,
    ESPT_PROJECTION_MATRIX,
    ESPT_MODEL_VIEW_MATRIX,
    ESPT_MODEL_VIEW_PROJECTION_MATRIX,
    ESPT_MODEL_MATRIX_INVERSE,
    ESPT_VIEW_MATRIX_INVERSE,
    ESPT_VIEW_PROJECTION_MATRIX_INVERSE,
    ESPT_MODEL_VIEW_INVERSE,
    ESPT_MODEL_VIEW_PROJECTION_INVERSE,
    ESPT_MODEL_MATRIX_INVERSE_TRANSPOSE,
    ESPT_VIEW_MATRIX_INVERSE_TRANSPOSE,
    ESPT_VIEW_PROJECTION_MATRIX_INVERSE_TRANSPOSE,
    ESPT_MODEL_VIEW_MATRIX_INVERSE_TRANSPOSE,
    ESPT_MODEL_VIEW_PROJECTION_INVERSE_TRANSPOSE,
    ESPT_MODEL_MATRIX_TRANSPOSE,
    ESPT_VIEW_MATRIX_TRANSPOSE,
    ESPT_MODEL_VIEW_MATRIX_TRANSPOSE,
    ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE,
    ESPT_PROJECTION_MATRIX_INVERSE,
    ESPT_PROJECTION_MATRIX_TRANSPOSE,
    ESPT_PROJECTION_MATRIX_INVERSE_TRANSPOSE,
    ESPT_CAMERA_NEAR_AND_FAR,
    ESPT_EYE_POSITION,
    ESPT_VIEWPORT,
    ESPT_VIEWPORT_DIMENSIONS,
    ESPT_VIEWPORT_DIMENSIONS_INVERSE,
    ESPT_TIME,
    ESPT_COUNT,
    ESPT_UNKNOWN = 255
};

// The ranges the comment above promises.
static_assert(ESPT_TEXTURE == 2 && ESPT_TEXTURE_BIAS == 32, "the texture kinds");
static_assert(ESPT_LIGHT_POSITION == 18 && ESPT_LIGHT_CONE_ANGLES == 26, "the members of an indexed light");
static_assert(ESPT_POINT_SIZE == 33 && ESPT_TIME == 61, "the kinds the driver computes");

// Ranges that callers test.
inline bool isLightMemberParameterType(u32 type) { return type >= ESPT_LIGHT_POSITION && type <= ESPT_LIGHT_CONE_ANGLES; }
inline bool isAutomaticParameterType(u32 type) { return type >= ESPT_POINT_SIZE && type <= ESPT_TIME; }

// How a shader parameter's value is stored.
enum E_SHADER_PARAMETER_VALUE_TYPE {
    ESPVT_UBYTE = 0,
    ESPVT_INT,
    ESPVT_INT2,
    ESPVT_INT3,
    ESPVT_INT4,
    ESPVT_FLOAT,
    ESPVT_FLOAT2,
    ESPVT_FLOAT3,
    ESPVT_FLOAT4,
    ESPVT_FLOAT2X2,
    ESPVT_FLOAT3X3,
    ESPVT_FLOAT4X4,
    ESPVT_SAMPLER2D,
    ESPVT_SAMPLER3D,
    ESPVT_SAMPLERCUBE,
    ESPVT_SAMPLERRECT,
    ESPVT_COLOR,
    ESPVT_COLORF,
    ESPVT_LIGHT,
    ESPVT_COUNT,
    ESPVT_UNKNOWN = 255
};

// Names in value order, ended by a null pointer; the argument only picks the
// overload and is never read.
const char* const* getStringsInternal(const E_SHADER_PARAMETER_TYPE*);
const char* const* getStringsInternal(const E_SHADER_PARAMETER_VALUE_TYPE*);

// The parameter type a GLSL uniform name stands for, or ESPT_UNKNOWN. Array
// subscripts and digits are dropped and the rest is lower-cased before the
// lookup ("Light[2].Position" is "light.position"), so numbered uniforms
// share one key. A null name is unknown. Nothing is logged.
E_SHADER_PARAMETER_TYPE guessShaderParameterType(const char* name);

} // namespace video
} // namespace quarn
