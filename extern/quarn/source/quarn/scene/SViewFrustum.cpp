#include "quarn/scene/SViewFrustum.h"

#include <cfloat>
#include <cmath>

namespace quarn {
namespace scene {

namespace {

// Row i of M as a plane: normal (M[i], M[4 + i], M[8 + i]), distance M[12 + i].
core::plane3df planeRow(const f32* m, s32 i) {
    return core::plane3df(core::vector3df(m[i], m[4 + i], m[8 + i]), m[12 + i]);
}

core::plane3df planeSum(const core::plane3df& a, const core::plane3df& b, f32 sign) {
    return core::plane3df(a.Normal + b.Normal * sign, a.D + b.D * sign);
}

} // namespace

SViewFrustum::SViewFrustum() : CameraPosition(0, 0, 0), BoundingBox(-1, -1, -1, 1, 1, 1) {
    for (s32 i = 0; i < EP_COUNT; ++i)
        Planes[i] = core::plane3df(core::vector3df(0, 1, 0), -0.0f);
    m_cornerPlane = Planes[EP_FAR];
}

void SViewFrustum::recalculate(const core::matrix4& viewProjection, const core::vector3df& position, f32 farDistance) {
    CameraPosition = position;
    const f32* m = viewProjection.pointer();
    const core::plane3df c0 = planeRow(m, 0), c1 = planeRow(m, 1), c2 = planeRow(m, 2), c3 = planeRow(m, 3);
    Planes[EP_FAR] = planeSum(c3, c2, -1.0f);
    Planes[EP_NEAR] = c2;
    Planes[EP_LEFT] = planeSum(c3, c0, 1.0f);
    Planes[EP_RIGHT] = planeSum(c3, c0, -1.0f);
    Planes[EP_BOTTOM] = planeSum(c3, c1, 1.0f);
    Planes[EP_TOP] = planeSum(c3, c1, -1.0f);
    for (s32 i = 0; i < EP_COUNT; ++i) {
        core::plane3df& plane = Planes[i];
        const f32 length = plane.Normal.getLength();
        // Only a far plane at infinity (handled below) or a degenerate matrix
        // has no normal; dividing by its length would make every test NaN.
        if (length == 0.0f)
            continue;
        const f32 f = -1.0f / length;
        plane.Normal *= f;
        plane.D *= f;
    }
    m_cornerPlane = Planes[EP_FAR];
    const bool farAtInfinity = Planes[EP_FAR].Normal.getLengthSQ() == 0.0f;
    if (farAtInfinity) {
        // Far at infinity: the far row equals the depth row. The plane faces
        // along the view, with every finite point on its inner side.
        const core::vector3df forward = -Planes[EP_NEAR].Normal;
        Planes[EP_FAR] = core::plane3df(forward, -FLT_MAX);
        m_cornerPlane = core::plane3df(forward, -forward.dotProduct(position) - farDistance);
    }
    const core::vector3df corners[] = {getFarLeftUp(), getFarRightUp(), getFarLeftDown(), getFarRightDown()};
    BoundingBox.reset(position);
    for (const core::vector3df& corner : corners)
        BoundingBox.addInternalPoint(corner);
    if (farAtInfinity)
        openBoxAlongEdges(corners, position);
}

// The volume of a camera without a far plane runs on along its four edges:
// its box is unbounded on every side an edge heads to, so that the box test
// never culls what the planes keep.
void SViewFrustum::openBoxAlongEdges(const core::vector3df (&corners)[4], const core::vector3df& position) {
    for (const core::vector3df& corner : corners) {
        const core::vector3df edge = corner - position;
        const f32 along[3] = {edge.X, edge.Y, edge.Z};
        f32* const minimum[3] = {&BoundingBox.MinEdge.X, &BoundingBox.MinEdge.Y, &BoundingBox.MinEdge.Z};
        f32* const maximum[3] = {&BoundingBox.MaxEdge.X, &BoundingBox.MaxEdge.Y, &BoundingBox.MaxEdge.Z};
        for (u32 axis = 0; axis < 3; ++axis) {
            if (along[axis] > 0)
                *maximum[axis] = FLT_MAX;
            else if (along[axis] < 0)
                *minimum[axis] = -FLT_MAX;
        }
    }
}

core::vector3df SViewFrustum::getFarLeftUp() const { return farCorner(EP_TOP, EP_LEFT); }

core::vector3df SViewFrustum::getFarRightUp() const { return farCorner(EP_TOP, EP_RIGHT); }

core::vector3df SViewFrustum::getFarLeftDown() const { return farCorner(EP_BOTTOM, EP_LEFT); }

core::vector3df SViewFrustum::getFarRightDown() const { return farCorner(EP_BOTTOM, EP_RIGHT); }

// The line where the far plane A meets plane B, then its point on plane C.
core::vector3df SViewFrustum::farCorner(E_PLANE vertical, E_PLANE horizontal) const {
    const core::plane3df& A = m_cornerPlane;
    const core::plane3df& B = Planes[vertical];
    const core::plane3df& C = Planes[horizontal];
    const f64 a = A.Normal.getLength();
    const f64 b = B.Normal.getLength();
    const f64 c = A.Normal.dotProduct(B.Normal);
    const f64 det = a * b - c * c;
    if (std::fabs(det) < 1e-8)
        return core::vector3df(0, 0, 0);
    const f64 f0 = (b * -A.D + c * B.D) / det;
    const f64 f1 = (a * -B.D + c * A.D) / det;
    const core::vector3df direction = A.Normal.crossProduct(B.Normal);
    const core::vector3df point = A.Normal * (f32)f0 + B.Normal * (f32)f1;
    const f32 t2 = C.Normal.dotProduct(direction);
    if (t2 == 0.0f)
        return core::vector3df(0, 0, 0);
    const f32 t = -(C.Normal.dotProduct(point) + C.D) / t2;
    return point + direction * t;
}

} // namespace scene
} // namespace quarn
