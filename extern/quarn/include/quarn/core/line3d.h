/*
 * Keeps a 3D segment as two public end points. Measurements are derived from them on each call,
 * and adding or subtracting a vector shifts both ends together, which keeps length and direction.
 * getClosestPoint() projects a point onto the segment and clamps the result to its ends.
 */
#pragma once

#include "quarn/core/vector3d.h"

namespace quarn {
namespace core {

// A segment from start to end.
template <class T>
class line3d {
public:
    line3d() : start(0, 0, 0), end(1, 1, 1) {}
    line3d(T xa, T ya, T za, T xb, T yb, T zb) : start(xa, ya, za), end(xb, yb, zb) {}
    line3d(const vector3d<T>& startPoint, const vector3d<T>& endPoint) : start(startPoint), end(endPoint) {}

    line3d<T> operator+(const vector3d<T>& point) const { return line3d<T>(start + point, end + point); }
    line3d<T>& operator+=(const vector3d<T>& point) { start += point; end += point; return *this; }
    line3d<T> operator-(const vector3d<T>& point) const { return line3d<T>(start - point, end - point); }
    line3d<T>& operator-=(const vector3d<T>& point) { start -= point; end -= point; return *this; }
    bool operator==(const line3d<T>& o) const { return start == o.start && end == o.end; }
    bool operator!=(const line3d<T>& o) const { return !(*this == o); }

    void setLine(const T& xa, const T& ya, const T& za, const T& xb, const T& yb, const T& zb) {
        start.set(xa, ya, za);
        end.set(xb, yb, zb);
    }
    void setLine(const vector3d<T>& nstart, const vector3d<T>& nend) {
        start.set(nstart);
        end.set(nend);
    }

    T getLength() const { return start.getDistanceFrom(end); }
    T getLengthSQ() const { return start.getDistanceFromSQ(end); }
    vector3d<T> getMiddle() const { return (start + end) / (T)2; }
    vector3d<T> getVector() const { return end - start; }

    bool isPointBetweenStartAndEnd(const vector3d<T>& point) const { return point.isBetweenPoints(start, end); }

    // The point of the segment nearest to point.
    vector3d<T> getClosestPoint(const vector3d<T>& point) const {
        vector3d<T> c = point - start;
        vector3d<T> v = end - start;
        const T d = v.getLength();
        // A segment of no length has no direction, and this return also keeps the division below
        // from dividing by zero.
        if (d == 0)
            return start;
        v /= d;
        // With v at unit length, t is the distance from start along the segment. From (0,0,0) to
        // (10,0,0), the point (4,3,0) gives t = 4 and the result (4,0,0); a point at X = 12 gives
        // t = 12, beyond d = 10, and so returns end.
        const T t = v.dotProduct(c);
        if (t < (T)0.0)
            return start;
        if (t > d)
            return end;
        v *= t;
        return start + v;
    }

    vector3d<T> start;
    vector3d<T> end;
};

typedef line3d<f32> line3df;
typedef line3d<s32> line3di;

} // namespace core
} // namespace quarn
