#pragma once

#include "quarn/core/vector2d.h"

namespace quarn {
namespace core {

// A point on the screen or in an image; the same type as the 2D vector.
template <class T>
using position2d = vector2d<T>;

typedef position2d<f32> position2df;
typedef position2d<s32> position2di;

} // namespace core
} // namespace quarn
