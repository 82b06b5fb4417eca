/*
 * Combines weighted quaternions into one rotation. blendQuaternions() averages by successive
 * slerps; addQuaternions() scales each value from the identity and multiplies the results, so its
 * order matters. Zero weights are skipped, and with none left both give the identity.
 */
#include "quarn/collada/animation/trackPolicies.h"

namespace quarn {
namespace collada {
namespace track {

namespace {

core::quaternion quaternionAt(const void* values, s32 i) {
    return load<core::quaternion>(static_cast<const u8*>(values) + sizeof(core::quaternion) * i);
}

} // namespace

void blendQuaternions(const void* values, const f32* weights, s32 count, core::quaternion& out) {
    s32 first = 0;
    while (first < count && weights[first] == 0.0f)
        ++first;
    if (first >= count) {
        out = core::quaternion(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    core::quaternion acc = quaternionAt(values, first);
    if (weights[first] == 1.0f) {
        out = acc;
        return;
    }
    f32 total = weights[first];
    for (s32 j = first + 1; j < count; ++j) {
        if (weights[j] == 0.0f)
            continue;
        total += weights[j];
        // Dividing by the running total keeps earlier shares in proportion: weights 0.5, 0.25 and
        // 0.25 step by 1/3, then 1/4, leaving the first value its half.
        acc = slerp(acc, quaternionAt(values, j), weights[j] / total);
    }
    out = acc;
}

void addQuaternions(const void* values, const f32* weights, s32 count, core::quaternion& out) {
    const core::quaternion identity(0.0f, 0.0f, 0.0f, 1.0f);
    core::quaternion acc = identity;
    for (s32 i = 0; i < count; ++i) {
        const f32 w = weights[i];
        if (w == 0.0f)
            continue;
        const core::quaternion value = quaternionAt(values, i);
        // A negative weight turns the other way: -0.5 is half of the conjugate.
        const core::quaternion d = w > 0.0f ? slerp(identity, value, w) : slerp(identity, conjugate(value), -w);
        acc = product(d, acc);
    }
    out = acc;
}

} // namespace track
} // namespace collada
} // namespace quarn
