#pragma once

#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace video {

// Component types of vertex streams.
enum E_VERTEX_ATTRIBUTE_VALUE_TYPE {
    EVAVT_BYTE = 0,
    EVAVT_UBYTE,
    EVAVT_SHORT,
    EVAVT_USHORT,
    EVAVT_INT,
    EVAVT_UINT,
    EVAVT_FLOAT,
    EVAVT_COUNT
};

namespace detail {

struct SVertexAttributeTypeInspection {
    // Bytes of one component, by E_VERTEX_ATTRIBUTE_VALUE_TYPE.
    static constexpr u8 ValueTypeSize[] = {
        1, // EVAVT_BYTE
        1, // EVAVT_UBYTE
        2, // EVAVT_SHORT
        2, // EVAVT_USHORT
        4, // EVAVT_INT
        4, // EVAVT_UINT
        4, // EVAVT_FLOAT
    };
};
static_assert(sizeof(SVertexAttributeTypeInspection::ValueTypeSize) == EVAVT_COUNT, "one size per value type");

} // namespace detail

// Names in value order, ended by a null pointer; the argument only picks the
// overload and is never read.
const char* const* getStringsInternal(const E_VERTEX_ATTRIBUTE_VALUE_TYPE*);

} // namespace video
} // namespace quarn
