/*
 * Supplies the default behaviour of animation tracks, which a concrete track overrides where it
 * has something to do. The blend and add defaults, and the forms with a trailing f32, are empty.
 * The key-based applies instead compute the value with the matching get form and write it straight
 * to the target. Where a reference key is given, they first ask isValueTarget() and go to the
 * refusal if it says no.
 */
#include "quarn/collada/animation/IAnimationTrackEx.h"

#include "quarn/core/Printer.h"

namespace quarn {
namespace collada {

void IAnimationTrackEx::applyBlendedValue(const void*, const f32*, s32, void*, const CApplicatorInfo*) const {}
void IAnimationTrackEx::applyAddedValue(const void*, const f32*, s32, void*, const CApplicatorInfo*) const {}
// Empty bodies leave the output unwritten, so a caller must not read it unless the track overrides
// the form.
void IAnimationTrackEx::getBlendedValue(const void*, const f32*, s32, void*, f32) const {}
void IAnimationTrackEx::getAddedValue(const void*, const f32*, s32, void*, f32) const {}
void IAnimationTrackEx::getKeyBasedValue(const SAnimationAccessor&, s32, s32, f32, void*, f32) const {}
void IAnimationTrackEx::getKeyBasedValue(const SAnimationAccessor&, s32, void*, f32) const {}

void IAnimationTrackEx::applyKeyBasedValue(const SAnimationAccessor& a, s32 k0, s32 k1, f32 r, void* target,
                                           const CApplicatorInfo*) const {
    // The target address is passed as the output buffer, so this default fits tracks whose target
    // is the value itself; one that drives an object needs its own override.
    getKeyBasedValue(a, k0, k1, r, target);
}

void IAnimationTrackEx::applyKeyBasedValue(const SAnimationAccessor& a, s32 kRef, s32 k0, s32 k1, f32 r,
                                           void* target) const {
    if (!isValueTarget())
        return refuseRelativeApply();
    getKeyBasedValue(a, kRef, k0, k1, r, target);
}

void IAnimationTrackEx::applyKeyBasedValue(const SAnimationAccessor& a, s32 k, void* target,
                                           const CApplicatorInfo*) const {
    getKeyBasedValue(a, k, target);
}

void IAnimationTrackEx::applyKeyBasedValue(const SAnimationAccessor& a, s32 kRef, s32 k, void* target) const {
    if (!isValueTarget())
        return refuseRelativeApply();
    getKeyBasedValue(a, kRef, k, target);
}

void IAnimationTrackEx::applyBlendedValue(const void*, const f32*, s32, void*, const CApplicatorInfo*, f32) const {}
void IAnimationTrackEx::applyAddedValue(const void*, const f32*, s32, void*, const CApplicatorInfo*, f32) const {}
void IAnimationTrackEx::applyKeyBasedValue(const SAnimationAccessor&, s32, s32, f32, void*, const CApplicatorInfo*,
                                           f32) const {}
void IAnimationTrackEx::applyKeyBasedValue(const SAnimationAccessor&, s32, void*, const CApplicatorInfo*, f32) const {}
void IAnimationTrackEx::applyValue(const SAnimationAccessor&, s32, void*, const CApplicatorInfo*, bool) const {}
void IAnimationTrackEx::applyValue(const SAnimationAccessor&, s32, void*, const CApplicatorInfo*, s32&, bool) const {}

// A scene node, material or light is no value buffer: writing a relative
// value through its address would overwrite the object. Said once, since
// an animator that does it would do it every frame.
void IAnimationTrackEx::refuseRelativeApply() const {
    // One flag for the whole program: after the first refusal, later ones on other tracks or
    // targets pass without a message.
    static bool said = false;
    if (said)
        return;
    said = true;
    os::Printer::log("A relative animation value was applied to a target that is not a value; refused.", ELL_WARNING);
}

} // namespace collada
} // namespace quarn
