/*
 * Turns time-based requests on an animation track into key-based ones. Each getValue or applyValue
 * that takes a time goes through atTime, which searches sampler 0 once and then calls
 * getKeyBasedValue or applyKeyBasedValue with either a key pair and a ratio or a single key. The
 * overloads differ only in what they pass along: a search hint, a reference time, a weight or the
 * applicator info. What a key's bytes mean is left to the key-based methods.
 */
#include "quarn/collada/animation/CAnimationTrackEx.h"

#include "quarn/collada/animation/SAnimationAccessor.h"

#include <cstring>

namespace quarn {
namespace collada {

namespace {

// What every time-based form shares: sampler 0's search (from the hint when
// there is one, which then takes the key found), then two(k, ratio) between
// keys when interpolating, else one(k); k is 0 when the search finds nothing.
template <class Two, class One>
void atTime(const SAnimationAccessor& a, s32 time, s32* hint, bool interpolate, Two two, One one) {
    // Both need a start value because k is used even when the search returns false; one(k) then
    // reads key 0 unless the search stored another.
    s32 k = 0;
    f32 r = 0.0f;
    const bool found = hint ? a.findKeyFrameNo(0, time, k, r, *hint) : a.findKeyFrameNo(0, time, k, r);
    // The callers' two reads key k + 1 as well as k, so it runs only after a search that returned
    // true. With interpolate off, a time between keys k and k + 1 takes key k unchanged.
    if (found && interpolate)
        two(k, r);
    else
        one(k);
    // Written after the value is produced, and also when nothing was found, so the caller's next
    // search starts from the key just used.
    if (hint)
        *hint = k;
}

} // namespace

// The result of the search is ignored on purpose: key stays 0 when nothing is found, so the first
// key then serves as the reference.
s32 CAnimationTrackEx::referenceKey(const SAnimationAccessor& a, s32 referenceTime) {
    s32 key = 0;
    a.findKeyFrameNo(0, referenceTime, key);
    return key;
}

// The 0 passed as hint selects the search without a hint, and nothing is written back.
void CAnimationTrackEx::getValue(const SAnimationAccessor& a, s32 time, void* out, bool interpolate) const {
    atTime(
        a, time, 0, interpolate, [&](s32 k, f32 r) { getKeyBasedValue(a, k, k + 1, r, out); },
        [&](s32 k) { getKeyBasedValue(a, k, out); });
}

void CAnimationTrackEx::applyValue(const SAnimationAccessor& a, s32 time, void* target, const CApplicatorInfo* info,
                                   bool interpolate) const {
    atTime(
        a, time, 0, interpolate, [&](s32 k, f32 r) { applyKeyBasedValue(a, k, k + 1, r, target, info); },
        [&](s32 k) { applyKeyBasedValue(a, k, target, info); });
}

// The caller keeps the hint between calls; it is both read and replaced here.
void CAnimationTrackEx::getValue(const SAnimationAccessor& a, s32 time, void* out, s32& hint, bool interpolate) const {
    atTime(
        a, time, &hint, interpolate, [&](s32 k, f32 r) { getKeyBasedValue(a, k, k + 1, r, out); },
        [&](s32 k) { getKeyBasedValue(a, k, out); });
}

void CAnimationTrackEx::applyValue(const SAnimationAccessor& a, s32 time, void* target, const CApplicatorInfo* info,
                                   s32& hint, bool interpolate) const {
    atTime(
        a, time, &hint, interpolate, [&](s32 k, f32 r) { applyKeyBasedValue(a, k, k + 1, r, target, info); },
        [&](s32 k) { applyKeyBasedValue(a, k, target, info); });
}

// The reference key is searched after the time, without hint or interpolation.
void CAnimationTrackEx::getValue(const SAnimationAccessor& a, s32 referenceTime, s32 time, void* out, s32& hint,
                                 bool interpolate) const {
    atTime(
        a, time, &hint, interpolate,
        [&](s32 k, f32 r) { getKeyBasedValue(a, referenceKey(a, referenceTime), k, k + 1, r, out); },
        [&](s32 k) { getKeyBasedValue(a, referenceKey(a, referenceTime), k, out); });
}

// The applicator info is accepted but not passed on, as the reference forms of applyKeyBasedValue
// are called without one.
void CAnimationTrackEx::applyValue(const SAnimationAccessor& a, s32 referenceTime, s32 time, void* target,
                                   const CApplicatorInfo*, s32& hint, bool interpolate) const {
    atTime(
        a, time, &hint, interpolate,
        [&](s32 k, f32 r) { applyKeyBasedValue(a, referenceKey(a, referenceTime), k, k + 1, r, target); },
        [&](s32 k) { applyKeyBasedValue(a, referenceKey(a, referenceTime), k, target); });
}

// The weight goes unchanged to the key-based form. A form that mixes, such as the one in
// CVector3dEx, reads out first, so the caller must have put a value there.
void CAnimationTrackEx::getValue(const SAnimationAccessor& a, s32 time, void* out, f32 w, bool interpolate) const {
    atTime(
        a, time, 0, interpolate, [&](s32 k, f32 r) { getKeyBasedValue(a, k, k + 1, r, out, w); },
        [&](s32 k) { getKeyBasedValue(a, k, out, w); });
}

void CAnimationTrackEx::getValue(const SAnimationAccessor& a, s32 time, void* out, s32& hint, f32 w,
                                 bool interpolate) const {
    atTime(
        a, time, &hint, interpolate, [&](s32 k, f32 r) { getKeyBasedValue(a, k, k + 1, r, out, w); },
        [&](s32 k) { getKeyBasedValue(a, k, out, w); });
}

void CAnimationTrackEx::applyValue(const SAnimationAccessor& a, s32 time, void* target, const CApplicatorInfo* info,
                                   f32 w, bool interpolate) const {
    atTime(
        a, time, 0, interpolate, [&](s32 k, f32 r) { applyKeyBasedValue(a, k, k + 1, r, target, info, w); },
        [&](s32 k) { applyKeyBasedValue(a, k, target, info, w); });
}

void CAnimationTrackEx::applyValue(const SAnimationAccessor& a, s32 time, void* target, const CApplicatorInfo* info,
                                   s32& hint, f32 w, bool interpolate) const {
    atTime(
        a, time, &hint, interpolate, [&](s32 k, f32 r) { applyKeyBasedValue(a, k, k + 1, r, target, info, w); },
        [&](s32 k) { applyKeyBasedValue(a, k, target, info, w); });
}

// A plain byte copy: target must hold the value in the track's own layout, and out needs room for
// getValueSize() bytes.
void CAnimationTrackEx::retrieveValue(const void* target, void* out) const { std::memcpy(out, target, getValueSize()); }

} // namespace collada
} // namespace quarn
