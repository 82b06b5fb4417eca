#include "quarn/collada/animation/CAnimationTrackEx.h"

#include "quarn/collada/animation/SAnimationAccessor.h"

#include <cstring>

namespace quarn {
namespace collada {

bool CAnimationTrackEx::search(const SAnimationAccessor& a, s32 time, s32& key, f32& ratio, bool interpolate) {
    key = 0;
    ratio = 0.0f;
    return a.findKeyFrameNo(0, time, key, ratio) && interpolate;
}

s32 CAnimationTrackEx::referenceKey(const SAnimationAccessor& a, s32 referenceTime) {
    s32 key = 0;
    a.findKeyFrameNo(0, referenceTime, key);
    return key;
}

void CAnimationTrackEx::getValue(const SAnimationAccessor& a, s32 time, void* out, bool interpolate) const {
    s32 k;
    f32 r;
    if (search(a, time, k, r, interpolate))
        getKeyBasedValue(a, k, k + 1, r, out);
    else
        getKeyBasedValue(a, k, out);
}

void CAnimationTrackEx::getValue(const SAnimationAccessor& a, s32 time, void* out, s32& hint, bool interpolate) const {
    s32 k;
    f32 r;
    if (search(a, time, k, r, hint, interpolate))
        getKeyBasedValue(a, k, k + 1, r, out);
    else
        getKeyBasedValue(a, k, out);
    hint = k;
}

void CAnimationTrackEx::applyValue(const SAnimationAccessor& a, s32 time, void* target, const CApplicatorInfo* info,
                                   bool interpolate) const {
    s32 k;
    f32 r;
    if (search(a, time, k, r, interpolate))
        applyKeyBasedValue(a, k, k + 1, r, target, info);
    else
        applyKeyBasedValue(a, k, target, info);
}

void CAnimationTrackEx::applyValue(const SAnimationAccessor& a, s32 time, void* target, const CApplicatorInfo* info,
                                   s32& hint, bool interpolate) const {
    s32 k;
    f32 r;
    if (search(a, time, k, r, hint, interpolate))
        applyKeyBasedValue(a, k, k + 1, r, target, info);
    else
        applyKeyBasedValue(a, k, target, info);
    hint = k;
}

void CAnimationTrackEx::getValue(const SAnimationAccessor& a, s32 referenceTime, s32 time, void* out, s32& hint,
                                 bool interpolate) const {
    s32 k;
    f32 r;
    const bool between = search(a, time, k, r, hint, interpolate);
    const s32 kRef = referenceKey(a, referenceTime);
    if (between)
        getKeyBasedValue(a, kRef, k, k + 1, r, out);
    else
        getKeyBasedValue(a, kRef, k, out);
    hint = k;
}

void CAnimationTrackEx::getValue(const SAnimationAccessor& a, s32 time, void* out, f32 w, bool interpolate) const {
    s32 k;
    f32 r;
    if (search(a, time, k, r, interpolate))
        getKeyBasedValue(a, k, k + 1, r, out, w);
    else
        getKeyBasedValue(a, k, out, w);
}

void CAnimationTrackEx::getValue(const SAnimationAccessor& a, s32 time, void* out, s32& hint, f32 w,
                                 bool interpolate) const {
    s32 k;
    f32 r;
    if (search(a, time, k, r, hint, interpolate))
        getKeyBasedValue(a, k, k + 1, r, out, w);
    else
        getKeyBasedValue(a, k, out, w);
    hint = k;
}

void CAnimationTrackEx::applyValue(const SAnimationAccessor& a, s32 referenceTime, s32 time, void* target,
                                   const CApplicatorInfo*, s32& hint, bool interpolate) const {
    s32 k;
    f32 r;
    const bool between = search(a, time, k, r, hint, interpolate);
    const s32 kRef = referenceKey(a, referenceTime);
    if (between)
        applyKeyBasedValue(a, kRef, k, k + 1, r, target);
    else
        applyKeyBasedValue(a, kRef, k, target);
    hint = k;
}

void CAnimationTrackEx::applyValue(const SAnimationAccessor& a, s32 time, void* target, const CApplicatorInfo* info,
                                   f32 w, bool interpolate) const {
    s32 k;
    f32 r;
    if (search(a, time, k, r, interpolate))
        applyKeyBasedValue(a, k, k + 1, r, target, info, w);
    else
        applyKeyBasedValue(a, k, target, info, w);
}

void CAnimationTrackEx::applyValue(const SAnimationAccessor& a, s32 time, void* target, const CApplicatorInfo* info,
                                   s32& hint, f32 w, bool interpolate) const {
    s32 k;
    f32 r;
    if (search(a, time, k, r, hint, interpolate))
        applyKeyBasedValue(a, k, k + 1, r, target, info, w);
    else
        applyKeyBasedValue(a, k, target, info, w);
    hint = k;
}

void CAnimationTrackEx::retrieveValue(const void* target, void* out) const { std::memcpy(out, target, getValueSize()); }

} // namespace collada
} // namespace quarn
