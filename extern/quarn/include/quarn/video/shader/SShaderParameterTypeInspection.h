#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/video/shader/EShaderParameterType.h"

namespace quarn {
namespace video {
namespace detail {

// Facts about each value type, indexed by E_SHADER_PARAMETER_VALUE_TYPE.
// Slots that hold a pointer (pooled matrices, textures, lights) are one
// pointer wide on this build, and every offset in a value block is aligned
// to the element's alignment.
struct SShaderParameterTypeInspection {
    // Bytes one element takes in a value block.
    static const u8 ValueTypeSize[ESPVT_COUNT];
    // Alignment of one element in a value block.
    static const u8 ValueTypeAlignment[ESPVT_COUNT];
    // Components of one element (16 for a matrix).
    static const u8 ValueTypeArraySize[ESPVT_COUNT];
    // Value type of one component.
    static const u32 ValueTypeBaseType[ESPVT_COUNT];
    // Bit s of entry d: a value of type s may be stored into, or read out of,
    // a slot of type d by the converting accessors.
    static const u32 Convertions[ESPVT_COUNT];

    static bool isValid(u32 valueType) { return valueType < ESPVT_COUNT; }
    static bool isSampler(u32 valueType) { return valueType >= ESPVT_SAMPLER2D && valueType <= ESPVT_SAMPLERRECT; }
    // Slots whose element is a pointer with an owner (pool record or reference).
    static bool holdsReference(u32 valueType) {
        return valueType == ESPVT_FLOAT4X4 || isSampler(valueType) || valueType == ESPVT_LIGHT;
    }
    static bool converts(u32 slotType, u32 argumentType) {
        return isValid(slotType) && argumentType < 32 && (Convertions[slotType] & (1u << argumentType)) != 0;
    }
};

} // namespace detail
} // namespace video
} // namespace quarn
