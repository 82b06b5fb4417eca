// One loop per value type and component count, so the inner loop has no
// per-component branches; loads go through memcpy because vertex data need
// not be aligned for its value type.
#include "quarn/video/buffer/computeBoundingBox.h"

#include <cstring>

namespace quarn {
namespace core {

namespace {

// The first element seeds both extremes, so count must be at least 1. Starting from zero instead
// would stretch the box to the origin. For one component with values 10, 250 and 7, the result is
// 7 to 250.
template <class T, u32 N>
void boxOf(const u8* data, u32 stride, u32 count, f32* minEdge, f32* maxEdge) {
    T lo[N];
    T hi[N];
    std::memcpy(lo, data, sizeof(lo));
    std::memcpy(hi, data, sizeof(hi));
    for (u32 e = 1; e < count; ++e) {
        data += stride;
        T v[N];
        std::memcpy(v, data, sizeof(v));
        for (u32 c = 0; c < N; ++c) {
            // Written so that a NaN compares false both ways and changes nothing.
            if (v[c] < lo[c])
                lo[c] = v[c];
            if (v[c] > hi[c])
                hi[c] = v[c];
        }
    }
    // Converted only now, so integers are compared exactly in their own type; 32-bit values beyond
    // 2^24 may round here.
    for (u32 c = 0; c < N; ++c) {
        minEdge[c] = static_cast<f32>(lo[c]);
        maxEdge[c] = static_cast<f32>(hi[c]);
    }
}

// Turns the run-time component count into a template argument. A count of 0 matches no case and
// leaves the caller's zeros in place.
template <class T>
void boxOfType(const u8* data, u32 components, u32 stride, u32 count, f32* minEdge, f32* maxEdge) {
    switch (components) {
    case 1:
        boxOf<T, 1>(data, stride, count, minEdge, maxEdge);
        break;
    case 2:
        boxOf<T, 2>(data, stride, count, minEdge, maxEdge);
        break;
    case 3:
        boxOf<T, 3>(data, stride, count, minEdge, maxEdge);
        break;
    default:
        break;
    }
}

} // namespace

// An unknown value type leaves the box untouched, whereas a count of 0 sets both its corners to
// the origin without reading data.
void computeBoundingBox(const void* data, video::E_VERTEX_ATTRIBUTE_VALUE_TYPE valueType, u32 componentCount,
                        u32 stride, u32 count, aabbox3d<f32>& box) {
    if (static_cast<u32>(valueType) >= video::EVAVT_COUNT)
        return;
    // A fourth component is ignored. With fewer than three, the remaining axes keep 0 for both
    // edges, so two-component data gives a box that is flat in Z.
    const u32 n = componentCount < 3 ? componentCount : 3;
    f32 minEdge[3] = {0, 0, 0};
    f32 maxEdge[3] = {0, 0, 0};
    if (count != 0) {
        const u8* bytes = static_cast<const u8*>(data);
        switch (valueType) {
        case video::EVAVT_BYTE:
            boxOfType<s8>(bytes, n, stride, count, minEdge, maxEdge);
            break;
        case video::EVAVT_UBYTE:
            boxOfType<u8>(bytes, n, stride, count, minEdge, maxEdge);
            break;
        case video::EVAVT_SHORT:
            boxOfType<s16>(bytes, n, stride, count, minEdge, maxEdge);
            break;
        case video::EVAVT_USHORT:
            boxOfType<u16>(bytes, n, stride, count, minEdge, maxEdge);
            break;
        case video::EVAVT_INT:
            boxOfType<s32>(bytes, n, stride, count, minEdge, maxEdge);
            break;
        case video::EVAVT_UINT:
            boxOfType<u32>(bytes, n, stride, count, minEdge, maxEdge);
            break;
        // The range test at the top has already turned away values outside the enum, so what
        // arrives here is read as floats.
        default:
            boxOfType<f32>(bytes, n, stride, count, minEdge, maxEdge);
            break;
        }
    }
    box.MinEdge.set(minEdge[0], minEdge[1], minEdge[2]);
    box.MaxEdge.set(maxEdge[0], maxEdge[1], maxEdge[2]);
}

} // namespace core
} // namespace quarn
