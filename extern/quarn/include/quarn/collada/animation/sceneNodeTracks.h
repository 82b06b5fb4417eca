/*
 * Each track is composed at compile time in three layers: a mixin fixes the value, its target and
 * which components the keys carry, CApplyValueEx works it on untyped buffers, and CVirtualEx puts
 * it behind the virtual interface. KeyType changes only how keys are read; the value stays three
 * floats or a quaternion, so blending is the same for all key types.
 */
#pragma once

#include "quarn/collada/animation/trackPolicies.h"
#include "quarn/collada/animation/trackTargets.h"
#include "quarn/core/vector3d.h"

// The scene-node transform tracks: position, scale and rotation, whole or
// one component (X, Y, Z; the others from the default value), or the
// rotation as an angle about the default value's axis; keys of float,
// short or signed char (dequantised). Thirty kinds, one instance each.
namespace quarn {
namespace collada {
namespace track {

template <class KeyType>
struct CSceneNodePositionMixin : CMixin<f32, 3, SSceneNodePosition, -1, KeyType> {};

// Tags naming the component kinds.
template <class KeyType>
struct CSceneNodePositionXEx {};
template <class KeyType>
struct CSceneNodePositionYEx {};
template <class KeyType>
struct CSceneNodePositionZEx {};
template <class KeyType>
struct CSceneNodeScaleXEx {};
template <class KeyType>
struct CSceneNodeScaleYEx {};
template <class KeyType>
struct CSceneNodeScaleZEx {};

// Tag is unused in the body and only makes the type distinct, so it must be paired with the right
// Component by hand. With default (1, 2, 3), a Y key of 5 gives (1, 5, 3).
template <class Tag, s32 Component, class KeyType>
struct CSceneNodePositionComponentMixin : CMixin<f32, 3, SSceneNodePosition, Component, KeyType> {};

// The identity is zero here too, so blending no values gives scale (0, 0, 0), not (1, 1, 1).
template <class KeyType>
struct CSceneNodeScaleMixin : CMixin<f32, 3, SSceneNodeScale, -1, KeyType> {};

template <class Tag, s32 Component, class KeyType>
struct CSceneNodeScaleComponentMixin : CMixin<f32, 3, SSceneNodeScale, Component, KeyType> {};

template <class KeyType>
struct CSceneNodeQuaternionMixin : CQuaternionMixin<SSceneNodeRotation, KeyType, false> {};

// Keys are radians, halved for the sine and cosine. The axis is not normalised, so only a unit
// axis gives a unit quaternion.
template <class KeyType>
struct CSceneNodeQuaternionAngleMixin : CQuaternionMixin<SSceneNodeRotation, KeyType, true> {};

// The value type given to CApplyValueEx only has its size checked against the mixin's value, here
// 12 bytes.
template <class KeyType>
using CSceneNodePositionTrack = CVirtualEx<CApplyValueEx<core::vector3df, CSceneNodePositionMixin<KeyType> > >;
template <class KeyType>
using CSceneNodePositionXTrack =
    CVirtualEx<CApplyValueEx<core::vector3df, CSceneNodePositionComponentMixin<CSceneNodePositionXEx<KeyType>, 0, KeyType> > >;
template <class KeyType>
using CSceneNodePositionYTrack =
    CVirtualEx<CApplyValueEx<core::vector3df, CSceneNodePositionComponentMixin<CSceneNodePositionYEx<KeyType>, 1, KeyType> > >;
template <class KeyType>
using CSceneNodePositionZTrack =
    CVirtualEx<CApplyValueEx<core::vector3df, CSceneNodePositionComponentMixin<CSceneNodePositionZEx<KeyType>, 2, KeyType> > >;
template <class KeyType>
using CSceneNodeRotationTrack = CVirtualEx<CApplyValueEx<core::quaternion, CSceneNodeQuaternionMixin<KeyType> > >;
template <class KeyType>
using CSceneNodeRotationAngleTrack =
    CVirtualEx<CApplyValueEx<core::quaternion, CSceneNodeQuaternionAngleMixin<KeyType> > >;
template <class KeyType>
using CSceneNodeScaleTrack = CVirtualEx<CApplyValueEx<core::vector3df, CSceneNodeScaleMixin<KeyType> > >;
template <class KeyType>
using CSceneNodeScaleXTrack =
    CVirtualEx<CApplyValueEx<core::vector3df, CSceneNodeScaleComponentMixin<CSceneNodeScaleXEx<KeyType>, 0, KeyType> > >;
template <class KeyType>
using CSceneNodeScaleYTrack =
    CVirtualEx<CApplyValueEx<core::vector3df, CSceneNodeScaleComponentMixin<CSceneNodeScaleYEx<KeyType>, 1, KeyType> > >;
// Component 2 picks the float written; a quantised key still uses the offset and scale at index 0.
template <class KeyType>
using CSceneNodeScaleZTrack =
    CVirtualEx<CApplyValueEx<core::vector3df, CSceneNodeScaleComponentMixin<CSceneNodeScaleZEx<KeyType>, 2, KeyType> > >;

} // namespace track
} // namespace collada
} // namespace quarn
