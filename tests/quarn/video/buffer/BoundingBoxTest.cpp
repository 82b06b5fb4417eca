// Boxes of typed vertex data: each value type compared in its own type,
// partial component counts, strides with padding and unaligned data, NaN.
#include "quarn/video/buffer/computeBoundingBox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace quarn;
using namespace quarn::video;

namespace {

// count elements of components values each, stride bytes apart, after lead
// bytes of padding (so that values need not be aligned); padding bytes are 0xEE.
template <class T>
std::vector<u8> pack(std::initializer_list<T> values, u32 components, u32 stride, u32 lead = 0) {
    // The values must form whole elements: 7 values of 3 components give a count of 2, and the
    // seventh would land past the end of the array. components divides here, so it must not be 0;
    // the no-components case packs 3 and passes 0 only to the function under test.
    const u32 count = static_cast<u32>(values.size()) / components;
    std::vector<u8> bytes(lead + count * stride, 0xEE);
    u32 i = 0;
    for (T v : values) {
        // Copied bytewise because lead and stride can leave the target unaligned for T. With
        // components 3, stride 7 and lead 1, the short at i = 4 is y of element 1 and goes to byte
        // 1 + 7 + 2 = 10.
        std::memcpy(bytes.data() + lead + (i / components) * stride + (i % components) * sizeof(T), &v, sizeof(T));
        ++i;
    }
    return bytes;
}

struct SCase {
    const char* name;
    std::vector<u8> bytes;
    u32 lead;
    E_VERTEX_ATTRIBUTE_VALUE_TYPE type;
    u32 components, stride, count;
    core::aabbox3df expected;
};

core::aabbox3df box(f32 x0, f32 y0, f32 z0, f32 x1, f32 y1, f32 z1) { return core::aabbox3df(x0, y0, z0, x1, y1, z1); }

TEST(VertexBoundingBox, EveryValueTypeComparesInItsOwnType) {
    // Some values show a read in the wrong type: 40000 as a signed short is -25536 and would
    // become the minimum. 3000000000 is exact in f32, so its edge can be compared for equality.
    const SCase cases[] = {
        {"signed bytes", pack<s8>({-128, 0, 5, 127, -1, 4}, 3, 3), 0, EVAVT_BYTE, 3, 3, 2, box(-128, -1, 4, 127, 0, 5)},
        {"unsigned byte colours, 4th component ignored", pack<u8>({0, 128, 255, 7, 255, 0, 1, 9}, 4, 4), 0,
         EVAVT_UBYTE, 4, 4, 2, box(0, 0, 1, 255, 128, 255)},
        {"shorts, unaligned", pack<s16>({-300, 2, 9, 300, -2, 9}, 3, 7, 1), 1, EVAVT_SHORT, 3, 7, 2,
         box(-300, -2, 9, 300, 2, 9)},
        {"unsigned shorts above 32767", pack<u16>({40000, 1, 0, 100, 2, 0}, 3, 6), 0, EVAVT_USHORT, 3, 6, 2,
         box(100, 1, 0, 40000, 2, 0)},
        {"ints", pack<s32>({-70000, 5, 6, 70000, 5, -6}, 3, 12), 0, EVAVT_INT, 3, 12, 2, box(-70000, 5, -6, 70000, 5, 6)},
        {"unsigned ints above 2^31", pack<u32>({3000000000u, 0, 0, 1, 0, 0}, 3, 12), 0, EVAVT_UINT, 3, 12, 2,
         box(1, 0, 0, 3000000000.0f, 0, 0)},
        {"floats, padded stride", pack<f32>({1.5f, -2, 3, -4, 5, 0.25f, 0, 0, 10}, 3, 16), 0, EVAVT_FLOAT, 3, 16, 3,
         box(-4, -2, 0.25f, 1.5f, 5, 10)},
        {"two components give z = 0", pack<f32>({0.5f, 0.25f, 1, 0.75f}, 2, 8), 0, EVAVT_FLOAT, 2, 8, 2,
         box(0.5f, 0.25f, 0, 1, 0.75f, 0)},
        {"one component", pack<s16>({7, -7, 3}, 1, 2), 0, EVAVT_SHORT, 1, 2, 3, box(-7, 0, 0, 7, 0, 0)},
        {"one element is a point", pack<f32>({2, 3, 4}, 3, 12), 0, EVAVT_FLOAT, 3, 12, 1, box(2, 3, 4, 2, 3, 4)},
        {"no elements", pack<f32>({2, 3, 4}, 3, 12), 0, EVAVT_FLOAT, 3, 12, 0, box(0, 0, 0, 0, 0, 0)},
        {"no components", pack<f32>({2, 3, 4}, 3, 12), 0, EVAVT_FLOAT, 0, 12, 1, box(0, 0, 0, 0, 0, 0)},
    };
    for (const SCase& c : cases) {
        // Starts as a non-zero box, so the cases with no elements or no components prove that
        // zeros were written, not that the box was left alone.
        core::aabbox3df result(9, 9, 9, 9, 9, 9);
        core::computeBoundingBox(c.bytes.data() + c.lead, c.type, c.components, c.stride, c.count, result);
        EXPECT_EQ(result.MinEdge, c.expected.MinEdge) << c.name;
        EXPECT_EQ(result.MaxEdge, c.expected.MaxEdge) << c.name;
    }
}

TEST(VertexBoundingBox, NaNAfterTheFirstElementNeverBecomesAnEdge) {
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    // Comparisons with NaN are false, so the second element adds only y = 5. x then runs over 1
    // and -1, y over 1, 5 and 0, z over 1 and 2.
    const std::vector<u8> bytes = pack<f32>({1, 1, 1, nan, 5, nan, -1, 0, 2}, 3, 12);
    core::aabbox3df result;
    core::computeBoundingBox(bytes.data(), EVAVT_FLOAT, 3, 12, 3, result);
    EXPECT_EQ(result.MinEdge, core::vector3df(-1, 0, 1));
    EXPECT_EQ(result.MaxEdge, core::vector3df(1, 5, 2));
}

TEST(VertexBoundingBox, UnknownValueTypeLeavesTheBoxAlone) {
    const std::vector<u8> bytes = pack<f32>({1, 2, 3}, 3, 12);
    for (u32 type : {7u, 255u}) {
        // A result reset to zero, or shrunk to the point (1, 2, 3), would differ from this start.
        core::aabbox3df result(-5, -5, -5, 5, 5, 5);
        core::computeBoundingBox(bytes.data(), static_cast<E_VERTEX_ATTRIBUTE_VALUE_TYPE>(type), 3, 12, 1, result);
        EXPECT_EQ(result, core::aabbox3df(-5, -5, -5, 5, 5, 5)) << type;
    }
}

} // namespace
