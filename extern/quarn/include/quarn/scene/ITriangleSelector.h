#pragma once

#include "quarn/core/CMatrix4.h"
#include "quarn/core/IReferenceCounted.h"
#include "quarn/core/aabbox3d.h"
#include "quarn/core/triangle3d.h"

namespace quarn {
namespace scene {

// A source of world triangles for the collision manager's queries (picking
// a point along a ray, sliding an ellipsoid). Nodes may hold one; the
// engine ships no implementation.
class ITriangleSelector : public virtual IReferenceCounted {
public:
    // The most triangles one getTriangles call can write.
    virtual s32 getTriangleCount() const = 0;
    // Writes at most arraySize of the triangles that meet box (world units)
    // into triangles, each transformed by transform when one is given, and
    // sets outTriangleCount to how many were written.
    virtual void getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                              const core::aabbox3df& box, const core::matrix4* transform = 0) const = 0;
};

} // namespace scene
} // namespace quarn
