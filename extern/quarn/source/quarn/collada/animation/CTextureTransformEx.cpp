/*
 * Animates a texture transform held as five floats: offset u, offset v, rotation in degrees, scale
 * u and scale v. evaluate fills the five from the accessor's channels, each with its own keys, and
 * blend combines several such sets by weight. The get methods copy the five floats out, while the
 * apply methods pass them to setMatrix, which turns them into a matrix and sets it as a material
 * parameter.
 */
#include "quarn/collada/animation/CTextureTransformEx.h"

#include "quarn/collada/animation/CMaterialApplicatorInfo.h"
#include "quarn/collada/animation/SAnimationAccessor.h"
#include "quarn/collada/animation/trackPolicies.h"
#include "quarn/core/quarnMath.h"
#include "quarn/video/driver/material/CMaterial.h"

namespace quarn {
namespace collada {

namespace {

const u32 COMPONENTS = 5;
// In component order, so the two scales are 1 and the rest 0; getMatrix turns this into the
// identity matrix.
const f32 IDENTITY[COMPONENTS] = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f};

f32 keyOf(const SAnimationAccessor::SSource& values, s32 k) { return track::load<f32>(values.data + 4 * k); }

// Does nothing for a null target or for info of another type, since the cast then gives null. The
// target itself is cast unchecked and must be a CMaterial.
void setMatrix(void* target, const CApplicatorInfo* info, const f32* value) {
    const CMaterialApplicatorInfo* material = dynamic_cast<const CMaterialApplicatorInfo*>(info);
    if (target && material)
        static_cast<video::CMaterial*>(target)->setParameter(material->getParameterId(),
                                                             CTextureTransformEx::getMatrix(value));
}

} // namespace

CTextureTransformEx CTextureTransformEx::s_Instance;

core::matrix4 CTextureTransformEx::getMatrix(const f32* value) {
    const f32 ou = value[0], ov = value[1], su = value[3], sv = value[4];
    const f32 theta = value[2] * core::PI / 180.0f;
    const f32 c = cosf(theta), s = sinf(theta);
    // Rotation turns about the texture centre, then scale and offset apply. At 90 degrees with
    // unit scale and no offset, the translation is (1, 0), and the point (0.5, 0.5) maps to -0.5 +
    // 1 = 0.5 in u and 0.5 in v, so the centre stays put. The translation sits in the third row
    // because texture coordinates are two-dimensional.
    return core::matrix4(su * c, sv * s, 0.0f, 0.0f, -su * s, sv * c, 0.0f, 0.0f,
                         ou + su * (0.5f - 0.5f * c + 0.5f * s), ov + sv * (0.5f - 0.5f * s - 0.5f * c), 1.0f, 0.0f,
                         0.0f, 0.0f, 0.0f, 1.0f);
}

void CTextureTransformEx::getIdentityValue(void* out) const { std::memcpy(out, IDENTITY, sizeof(IDENTITY)); }

void CTextureTransformEx::blend(const void* values, const f32* weights, s32 count, f32* out) const {
    std::memcpy(out, IDENTITY, sizeof(IDENTITY));
    // Sets lie one after another, five floats each, so component c of set i is at float 5 * i + c.
    for (s32 i = 0; i < count; ++i)
        for (u32 c = 0; c < COMPONENTS; ++c)
            out[c] += weights[i] * track::load<f32>(static_cast<const u8*>(values) + 4 * (COMPONENTS * i + c));
}

void CTextureTransformEx::getBlendedValue(const void* values, const f32* weights, s32 count, void* out) const {
    f32 v[COMPONENTS];
    blend(values, weights, count, v);
    std::memcpy(out, v, sizeof(v));
}

void CTextureTransformEx::getAddedValue(const void* values, const f32* weights, s32 count, void* out) const {
    getBlendedValue(values, weights, count, out);
}

void CTextureTransformEx::applyBlendedValue(const void* values, const f32* weights, s32 count, void* target,
                                            const CApplicatorInfo* info) const {
    f32 v[COMPONENTS];
    blend(values, weights, count, v);
    setMatrix(target, info, v);
}

void CTextureTransformEx::applyAddedValue(const void* values, const f32* weights, s32 count, void* target,
                                          const CApplicatorInfo* info) const {
    applyBlendedValue(values, weights, count, target, info);
}

// Once a channel is taken at a key, no later channel is interpolated.
void CTextureTransformEx::evaluate(const SAnimationAccessor& a, s32 time, const s32* referenceTime, bool interpolate,
                                   f32* out) const {
    // Components that no channel drives keep these values, so a default value has to supply all
    // five floats.
    std::memcpy(out, a.getDefaultValue() ? a.getDefaultValue() : reinterpret_cast<const u8*>(IDENTITY),
                sizeof(f32) * COMPONENTS);
    const s32 channels = a.getChannelsCount();
    for (s32 i = 0; i < channels; ++i) {
        const SAnimationAccessor::SSource values = a.getOutput(i);
        const SAnimationAccessor::SSource times = a.getKeyTime(i);
        // A channel lacking keys or times is passed over and leaves its component and the
        // interpolate flag as they were.
        if (!values.data || !times.data)
            continue;
        s32 k = 0;
        f32 r = 0.0f;
        const bool between = a.findKeyFrameNo(i, times, time, k, r);
        // Keys 0.2 and 0.6 at a ratio of 0.5 give 0.4; a reference key of 0.1 then leaves 0.3.
        f32 value = between && interpolate ? keyOf(values, k) + r * (keyOf(values, k + 1) - keyOf(values, k))
                                           : keyOf(values, k);
        interpolate = interpolate && between;
        if (referenceTime) {
            s32 kRef = 0;
            // The reference key is searched in the same channel, as channels can have different
            // key times, and is taken without interpolation.
            a.findKeyFrameNo(i, times, *referenceTime, kRef);
            value -= keyOf(values, kRef);
        }
        const u32 type = a.getType(i);
        // The type becomes an index into out, so the check keeps the write inside the five floats.
        // It relies on the enumerators running from EC_OFFSET_U to EC_SCALE_V in component order.
        if (type >= EC_OFFSET_U && type <= EC_SCALE_V)
            out[type - EC_OFFSET_U] = value;
    }
}

// The hint stays unnamed and unchanged: one key index could not serve several channels with
// separate key times.
void CTextureTransformEx::getValue(const SAnimationAccessor& a, s32 time, void* out, s32&, bool interpolate) const {
    f32 v[COMPONENTS];
    evaluate(a, time, 0, interpolate, v);
    std::memcpy(out, v, sizeof(v));
}

void CTextureTransformEx::applyValue(const SAnimationAccessor& a, s32 time, void* target, const CApplicatorInfo* info,
                                     s32&, bool interpolate) const {
    f32 v[COMPONENTS];
    evaluate(a, time, 0, interpolate, v);
    setMatrix(target, info, v);
}

void CTextureTransformEx::applyValue(const void* value, void* target, const CApplicatorInfo* info) const {
    f32 v[COMPONENTS];
    // Copied to a local array first, so value needs no float alignment.
    std::memcpy(v, value, sizeof(v));
    setMatrix(target, info, v);
}

void CTextureTransformEx::getValue(const SAnimationAccessor& a, s32 referenceTime, s32 time, void* out, s32&,
                                   bool interpolate) const {
    f32 v[COMPONENTS];
    evaluate(a, time, &referenceTime, interpolate, v);
    std::memcpy(out, v, sizeof(v));
}

} // namespace collada
} // namespace quarn
