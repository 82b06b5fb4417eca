#pragma once

#include "quarn/core/IReferenceCounted.h"

namespace quarn {
namespace scene {

// Collision geometry a node may hold; the collision code implements it.
class ITriangleSelector : public virtual IReferenceCounted {};

} // namespace scene
} // namespace quarn
