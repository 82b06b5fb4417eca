#include "quarn/video/shader/SShaderParameterTypeInspection.h"

namespace quarn {
namespace video {
namespace detail {

namespace {
const u8 PointerSize = (u8)sizeof(void*);
const u8 PointerAlignment = (u8)alignof(void*);
const u32 FloatColorFamily = (1u << ESPVT_FLOAT4) | (1u << ESPVT_COLOR) | (1u << ESPVT_COLORF);
const u32 IntFloat = (1u << ESPVT_INT) | (1u << ESPVT_FLOAT);
} // namespace

const u8 SShaderParameterTypeInspection::ValueTypeSize[ESPVT_COUNT] = {
    1,            // ubyte
    4,            // int
    8,            // int2
    12,           // int3
    16,           // int4
    4,            // float
    8,            // float2
    12,           // float3
    16,           // float4
    16,           // float2x2
    36,           // float3x3
    PointerSize,  // float4x4: pooled matrix or null
    PointerSize,  // sampler2D
    PointerSize,  // sampler3D
    PointerSize,  // samplerCUBE
    PointerSize,  // samplerRECT
    4,            // color
    16,           // colorf
    PointerSize,  // light
};
static_assert(sizeof(SShaderParameterTypeInspection::ValueTypeSize) == ESPVT_COUNT, "one size per value type");

const u8 SShaderParameterTypeInspection::ValueTypeAlignment[ESPVT_COUNT] = {
    1,                // ubyte
    4,                // int
    4,                // int2
    4,                // int3
    4,                // int4
    4,                // float
    4,                // float2
    4,                // float3
    4,                // float4
    4,                // float2x2
    4,                // float3x3
    PointerAlignment, // float4x4
    PointerAlignment, // sampler2D
    PointerAlignment, // sampler3D
    PointerAlignment, // samplerCUBE
    PointerAlignment, // samplerRECT
    4,                // color
    4,                // colorf
    PointerAlignment, // light
};
static_assert(sizeof(SShaderParameterTypeInspection::ValueTypeAlignment) == ESPVT_COUNT, "one alignment per value type");

const u8 SShaderParameterTypeInspection::ValueTypeArraySize[ESPVT_COUNT] = {
    1,  // ubyte
    1,  // int
    2,  // int2
    3,  // int3
    4,  // int4
    1,  // float
    2,  // float2
    3,  // float3
    4,  // float4
    4,  // float2x2
    9,  // float3x3
    16, // float4x4
    1,  // sampler2D
    1,  // sampler3D
    1,  // samplerCUBE
    1,  // samplerRECT
    4,  // color
    4,  // colorf
    1,  // light
};
static_assert(sizeof(SShaderParameterTypeInspection::ValueTypeArraySize) == ESPVT_COUNT, "one count per value type");

const u32 SShaderParameterTypeInspection::ValueTypeBaseType[ESPVT_COUNT] = {
    ESPVT_UBYTE,       // ubyte
    ESPVT_INT,         // int
    ESPVT_INT,         // int2
    ESPVT_INT,         // int3
    ESPVT_INT,         // int4
    ESPVT_FLOAT,       // float
    ESPVT_FLOAT,       // float2
    ESPVT_FLOAT,       // float3
    ESPVT_FLOAT,       // float4
    ESPVT_FLOAT,       // float2x2
    ESPVT_FLOAT,       // float3x3
    ESPVT_FLOAT,       // float4x4
    ESPVT_SAMPLER2D,   // sampler2D
    ESPVT_SAMPLER3D,   // sampler3D
    ESPVT_SAMPLERCUBE, // samplerCUBE
    ESPVT_SAMPLERRECT, // samplerRECT
    ESPVT_UBYTE,       // color
    ESPVT_FLOAT,       // colorf
    ESPVT_LIGHT,       // light
};
static_assert(sizeof(SShaderParameterTypeInspection::ValueTypeBaseType) == ESPVT_COUNT * sizeof(u32),
              "one base type per value type");

const u32 SShaderParameterTypeInspection::Convertions[ESPVT_COUNT] = {
    1u << ESPVT_UBYTE,       // ubyte
    IntFloat,                // int
    1u << ESPVT_INT2,        // int2
    1u << ESPVT_INT3,        // int3
    1u << ESPVT_INT4,        // int4
    IntFloat,                // float
    1u << ESPVT_FLOAT2,      // float2
    1u << ESPVT_FLOAT3,      // float3
    FloatColorFamily,        // float4
    1u << ESPVT_FLOAT2X2,    // float2x2
    1u << ESPVT_FLOAT3X3,    // float3x3
    1u << ESPVT_FLOAT4X4,    // float4x4
    1u << ESPVT_SAMPLER2D,   // sampler2D
    1u << ESPVT_SAMPLER3D,   // sampler3D
    1u << ESPVT_SAMPLERCUBE, // samplerCUBE
    1u << ESPVT_SAMPLERRECT, // samplerRECT
    FloatColorFamily,        // color
    FloatColorFamily,        // colorf
    1u << ESPVT_LIGHT,       // light
};
static_assert(sizeof(SShaderParameterTypeInspection::Convertions) == ESPVT_COUNT * sizeof(u32),
              "one conversion mask per value type");

} // namespace detail
} // namespace video
} // namespace quarn
