/*
 * Describes an infinite plane by a normal and an offset, and measures points, directions and lines
 * against it. Constructors and setPlane either take D as given or store Normal first and derive D
 * from a point on the plane, because recalculateD reads Normal. The signed distance and the member
 * point rely on a unit normal; the line intersections do not, since its length cancels out.
 */
#pragma once

#include "quarn/core/quarnMath.h"
#include "quarn/core/vector3d.h"

namespace quarn {
namespace core {

// A plane as Normal . p + D = 0; the normal side is the front.
template <class T>
class plane3d {
public:
    plane3d() : Normal(0, 1, 0) { recalculateD(vector3d<T>(0, 0, 0)); }
    plane3d(const vector3d<T>& memberPoint, const vector3d<T>& normal) : Normal(normal) { recalculateD(memberPoint); }
    plane3d(T px, T py, T pz, T nx, T ny, T nz) : Normal(nx, ny, nz) { recalculateD(vector3d<T>(px, py, pz)); }
    plane3d(const vector3d<T>& point1, const vector3d<T>& point2, const vector3d<T>& point3) {
        setPlane(point1, point2, point3);
    }
    plane3d(const vector3d<T>& normal, const T d) : Normal(normal), D(d) {}

    // Exact comparison of the stored values: the same plane with a flipped or scaled normal
    // compares unequal.
    bool operator==(const plane3d<T>& o) const { return D == o.D && Normal == o.Normal; }
    bool operator!=(const plane3d<T>& o) const { return !(*this == o); }

    void setPlane(const vector3d<T>& point, const vector3d<T>& normal) {
        Normal = normal;
        recalculateD(point);
    }
    void setPlane(const vector3d<T>& normal, T d) {
        Normal = normal;
        D = d;
    }
    // Through three points; the normal follows (p2 - p1) x (p3 - p1), normalised.
    void setPlane(const vector3d<T>& point1, const vector3d<T>& point2, const vector3d<T>& point3) {
        // The points must not lie on one line, or the cross product is zero and gives no
        // direction.
        Normal = (point2 - point1).crossProduct(point3 - point1);
        Normal.normalize();
        recalculateD(point1);
    }

    void recalculateD(const vector3d<T>& memberPoint) { D = -memberPoint.dotProduct(Normal); }
    // With Normal (0, 1, 0) and D = -5 this gives (0, 5, 0), the plane's point nearest the origin.
    vector3d<T> getMemberPoint() const { return Normal * -D; }

    // Signed distance for a unit normal.
    T getDistanceTo(const vector3d<T>& point) const { return point.dotProduct(Normal) + D; }

    bool isFrontFacing(const vector3d<T>& lookDirection) const { return Normal.dotProduct(lookDirection) <= 0; }

    // Where the line through linePoint along lineVect meets the plane; false when parallel.
    bool getIntersectionWithLine(const vector3d<T>& linePoint, const vector3d<T>& lineVect,
                                 vector3d<T>& outIntersection) const {
        const T t2 = Normal.dotProduct(lineVect);
        if (t2 == 0)
            return false;
        // For the plane y = 5, a line from (0, 1, 0) along (0, 2, 0) has t2 = 2 and t = -(1 - 5) /
        // 2 = 2, so it meets at (0, 5, 0).
        const T t = -(Normal.dotProduct(linePoint) + D) / t2;
        outIntersection = linePoint + (lineVect * t);
        return true;
    }

    // Where on the segment (0 to 1) the plane lies.
    f32 getKnownIntersectionWithLine(const vector3d<T>& linePoint1, const vector3d<T>& linePoint2) const {
        const vector3d<T> vect = linePoint2 - linePoint1;
        // There is no parallel test here, so the caller must know that the segment is not parallel
        // to the plane.
        const T t2 = (f32)Normal.dotProduct(vect);
        return (f32)-((Normal.dotProduct(linePoint1) + D) / t2);
    }

    bool getIntersectionWithLimitedLine(const vector3d<T>& linePoint1, const vector3d<T>& linePoint2,
                                        vector3d<T>& outIntersection) const {
        // A hit beyond the segment's ends returns false but has already overwritten
        // outIntersection.
        return getIntersectionWithLine(linePoint1, linePoint2 - linePoint1, outIntersection) &&
               outIntersection.isBetweenPoints(linePoint1, linePoint2);
    }

    vector3d<T> Normal;
    T D;
};

typedef plane3d<f32> plane3df;
typedef plane3d<s32> plane3di;

} // namespace core
} // namespace quarn
