/*
 * Holds three corner points and answers questions about the triangle's side, area, containment,
 * line hits and nearest edge point. Line tests run in stages: first the hit on the triangle's
 * plane, then whether that point lies inside the edges, then, for a limited line, whether it lies
 * between the ends. The order of the corners sets the direction of the normal, and with it which
 * side is the front.
 */
#pragma once

#include "quarn/core/aabbox3d.h"
#include "quarn/core/line3d.h"
#include "quarn/core/plane3d.h"
#include "quarn/core/vector3d.h"

namespace quarn {
namespace core {

// A triangle of the points A, B, C.
template <class T>
class triangle3d {
public:
    triangle3d() {}
    triangle3d(const vector3d<T>& v1, const vector3d<T>& v2, const vector3d<T>& v3) : pointA(v1), pointB(v2), pointC(v3) {}

    bool operator==(const triangle3d<T>& o) const { return pointA == o.pointA && pointB == o.pointB && pointC == o.pointC; }
    bool operator!=(const triangle3d<T>& o) const { return !(*this == o); }

    void set(const vector3d<T>& a, const vector3d<T>& b, const vector3d<T>& c) {
        pointA = a;
        pointB = b;
        pointC = c;
    }

    bool isTotalInsideBox(const aabbox3d<T>& box) const {
        // A box is convex, so checking the three corners covers the whole triangle.
        return box.isPointInside(pointA) && box.isPointInside(pointB) && box.isPointInside(pointC);
    }

    // True when p1 and p2 lie on the same side of the edge a-b (or on it).
    bool isOnSameSide(const vector3d<T>& p1, const vector3d<T>& p2, const vector3d<T>& a, const vector3d<T>& b) const {
        const vector3d<T> bminusa = b - a;
        // Both cross products are perpendicular to the edge, and point the same way when the
        // points share a side. For the edge (0, 0, 0) to (1, 0, 0), the points (0, 1, 0) and (0,
        // -1, 0) give z of 1 and -1, a product of -1 and so false.
        const vector3d<T> cp1 = bminusa.crossProduct(p1 - a);
        const vector3d<T> cp2 = bminusa.crossProduct(p2 - a);
        return cp1.dotProduct(cp2) >= 0;
    }

    // For a point in the triangle's plane: inside or on an edge.
    bool isPointInside(const vector3d<T>& p) const {
        // Each edge is tested with the corner opposite to it, which marks the inner side.
        return isOnSameSide(p, pointA, pointB, pointC) && isOnSameSide(p, pointB, pointA, pointC) &&
               isOnSameSide(p, pointC, pointA, pointB);
    }

    // Not normalised: its length is twice the triangle's area, and swapping two corners reverses
    // it.
    vector3d<T> getNormal() const { return (pointB - pointA).crossProduct(pointC - pointA); }
    plane3d<T> getPlane() const { return plane3d<T>(pointA, pointB, pointC); }
    T getArea() const { return (pointB - pointA).crossProduct(pointC - pointA).getLength() * (T)0.5; }

    // Front-facing towards a viewer looking along lookDirection.
    bool isFrontFacing(const vector3d<T>& lookDirection) const {
        const vector3d<T> n = getNormal();
        return n.dotProduct(lookDirection) <= 0.0f;
    }

    // Where the line through linePoint along lineVect meets the triangle's plane.
    bool getIntersectionOfPlaneWithLine(const vector3d<T>& linePoint, const vector3d<T>& lineVect,
                                        vector3d<T>& outIntersection) const {
        vector3d<T> normal = getNormal();
        // At unit length, the tolerance in the parallel test below does not depend on the
        // triangle's size.
        normal.normalize();
        const T t2 = normal.dotProduct(lineVect);
        if (core::iszero(t2))
            return false;
        // This d has the opposite sign to plane3d's D, hence the subtraction in the next step.
        const T d = pointA.dotProduct(normal);
        const T t = -(normal.dotProduct(linePoint) - d) / t2;
        outIntersection = linePoint + (lineVect * t);
        return true;
    }

    bool getIntersectionWithLine(const vector3d<T>& linePoint, const vector3d<T>& lineVect,
                                 vector3d<T>& outIntersection) const {
        // The inside test needs a point in the plane, so it runs second; a miss there returns
        // false with outIntersection already overwritten.
        return getIntersectionOfPlaneWithLine(linePoint, lineVect, outIntersection) && isPointInside(outIntersection);
    }

    bool getIntersectionWithLimitedLine(const line3d<T>& line, vector3d<T>& outIntersection) const {
        return getIntersectionWithLine(line.start, line.getVector(), outIntersection) &&
               outIntersection.isBetweenPoints(line.start, line.end);
    }

    // The point of the triangle's edges nearest to p.
    vector3d<T> closestPointOnTriangle(const vector3d<T>& p) const {
        const vector3d<T> rab = line3d<T>(pointA, pointB).getClosestPoint(p);
        const vector3d<T> rbc = line3d<T>(pointB, pointC).getClosestPoint(p);
        const vector3d<T> rca = line3d<T>(pointC, pointA).getClosestPoint(p);
        // Squared distances order the candidates just as well and need no square roots.
        const T d1 = rab.getDistanceFromSQ(p);
        const T d2 = rbc.getDistanceFromSQ(p);
        const T d3 = rca.getDistanceFromSQ(p);
        // With squared distances 4, 9 and 1, the first test passes, 4 < 1 fails, and the point on
        // edge C-A is returned.
        if (d1 < d2)
            return d1 < d3 ? rab : rca;
        return d2 < d3 ? rbc : rca;
    }

    vector3d<T> pointA;
    vector3d<T> pointB;
    vector3d<T> pointC;
};

typedef triangle3d<f32> triangle3df;
typedef triangle3d<s32> triangle3di;

} // namespace core
} // namespace quarn
