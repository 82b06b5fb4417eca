/*
 * Evaluates on/off tracks that show or hide a scene node. Keys are stored as floats and reduced to
 * 0 or 1 by shown, so nothing is interpolated and the earlier key holds until the next. Sets of
 * values are combined by looking for one deciding value with firstWeighted, not by summing. The
 * get methods store the result as a number, and the apply methods call setVisible on the node.
 */
#include "quarn/collada/animation/CVisibilityEx.h"

#include "quarn/collada/animation/CFloatEx.h"
#include "quarn/collada/animation/SAnimationAccessor.h"
#include "quarn/collada/animation/trackPolicies.h"
#include "quarn/scene/ISceneNode.h"

namespace quarn {
namespace collada {

namespace {

// A key counts as shown from 1.0 upward, so 0.99 is hidden.
s32 shown(const SAnimationAccessor& a, s32 k) { return CFloatEx::key(a, k) >= 1.0f ? 1 : 0; }

s32 valueAt(const void* values, s32 i) { return track::load<s32>(static_cast<const u8*>(values) + 4 * i); }

// The first value of non-zero weight equal to wanted, or -1.
s32 firstWeighted(const void* values, const f32* weights, s32 count, s32 wanted) {
    // The weight's size has no influence: a hidden value at 0.01 decides a blend against a shown
    // one at 0.99. Only a weight of exactly 0 takes a value out.
    for (s32 i = 0; i < count; ++i)
        if (weights[i] != 0.0f && valueAt(values, i) == wanted)
            return i;
    return -1;
}

// The cast from void is unchecked, so callers must pass a pointer that was an ISceneNode pointer
// when it became void.
scene::ISceneNode* node(void* target) { return static_cast<scene::ISceneNode*>(target); }

} // namespace

CVisibilityEx CVisibilityEx::s_Instance;

void CVisibilityEx::getIdentityValue(void* out) const { track::store<s32>(out, 1); }

// Hidden wins a blend, shown wins an add.
void CVisibilityEx::getBlendedValue(const void* values, const f32* weights, s32 count, void* out) const {
    // With no values, or only zero weights, a blend is shown.
    track::store<s32>(out, firstWeighted(values, weights, count, 0) < 0 ? 1 : 0);
}

void CVisibilityEx::getAddedValue(const void* values, const f32* weights, s32 count, void* out) const {
    // With no values, or only zero weights, an add is hidden, the opposite of a blend.
    track::store<s32>(out, firstWeighted(values, weights, count, 1) < 0 ? 0 : 1);
}

void CVisibilityEx::applyBlendedValue(const void* values, const f32* weights, s32 count, void* target,
                                      const CApplicatorInfo*) const {
    // The default is set first and then overturned, so a hidden result makes two setVisible calls
    // on the node.
    node(target)->setVisible(true);
    if (firstWeighted(values, weights, count, 0) >= 0)
        node(target)->setVisible(false);
}

void CVisibilityEx::applyAddedValue(const void* values, const f32* weights, s32 count, void* target,
                                    const CApplicatorInfo*) const {
    node(target)->setVisible(false);
    if (firstWeighted(values, weights, count, 1) >= 0)
        node(target)->setVisible(true);
}

// The second key and the ratio are ignored: between a shown and a hidden key the node stays shown
// even at a ratio of 0.9.
void CVisibilityEx::getKeyBasedValue(const SAnimationAccessor& a, s32 k0, s32, f32, void* out) const {
    track::store<s32>(out, shown(a, k0));
}

// The reference key is ignored too, since an on/off state has no useful difference; the result is
// the plain state at k0.
void CVisibilityEx::getKeyBasedValue(const SAnimationAccessor& a, s32, s32 k0, s32, f32, void* out) const {
    track::store<s32>(out, shown(a, k0));
}

void CVisibilityEx::getKeyBasedValue(const SAnimationAccessor& a, s32 k, void* out) const {
    track::store<s32>(out, shown(a, k));
}

void CVisibilityEx::getKeyBasedValue(const SAnimationAccessor& a, s32, s32 k, void* out) const {
    track::store<s32>(out, shown(a, k));
}

void CVisibilityEx::applyKeyBasedValue(const SAnimationAccessor& a, s32 k0, s32, f32, void* target,
                                       const CApplicatorInfo*) const {
    node(target)->setVisible(shown(a, k0) != 0);
}

// Same rule as the getter: neither the reference nor the later key plays a part.
void CVisibilityEx::applyKeyBasedValue(const SAnimationAccessor& a, s32, s32 k0, s32, f32, void* target) const {
    node(target)->setVisible(shown(a, k0) != 0);
}

void CVisibilityEx::applyKeyBasedValue(const SAnimationAccessor& a, s32 k, void* target,
                                       const CApplicatorInfo*) const {
    node(target)->setVisible(shown(a, k) != 0);
}

void CVisibilityEx::applyKeyBasedValue(const SAnimationAccessor& a, s32, s32 k, void* target) const {
    node(target)->setVisible(shown(a, k) != 0);
}

// Reads a single byte, which matches the single byte retrieveValue writes, so a retrieved state
// can be applied again.
void CVisibilityEx::applyValue(const void* value, void* target, const CApplicatorInfo*) const {
    node(target)->setVisible(*static_cast<const u8*>(value) != 0);
}

void CVisibilityEx::retrieveValue(const void* target, void* out) const {
    *static_cast<u8*>(out) = static_cast<const scene::ISceneNode*>(target)->isVisible() ? 1 : 0;
}

} // namespace collada
} // namespace quarn
