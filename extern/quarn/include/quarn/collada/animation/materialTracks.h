#pragma once

#include "quarn/collada/animation/trackPolicies.h"
#include "quarn/collada/animation/trackTargets.h"

// The material-parameter tracks (N floats or N bytes, whole or one
// component, set through the binding's parameter id) and the light's
// diffuse colour (three bytes). Keys are never quantised.
namespace quarn {
namespace collada {
namespace track {

template <class K, u32 N, s32 Component>
using CMaterialParameterTrack =
    CVirtualEx<CApplyValueEx<SValues<K, N>, CMixin<K, N, SMaterialSetParam<K, N>, Component, K> > >;

template <class KeyType>
struct CLightColorMixin : CMixin<u8, 3, SLightColor, -1, KeyType> {};

using CLightColorTrack = CVirtualEx<CApplyValueEx<SValues<u8, 3>, CLightColorMixin<u8> > >;

} // namespace track
} // namespace collada
} // namespace quarn
