/*
 * Keeps a 2D segment as two public end points and derives length, middle and direction from them
 * on each call, so the ends can be changed freely with nothing cached to refresh.
 */
#pragma once

#include "quarn/core/vector2d.h"

namespace quarn {
namespace core {

// A 2D segment from start to end.
template <class T>
class line2d {
public:
    line2d() : start(0, 0), end(1, 1) {}
    line2d(T xa, T ya, T xb, T yb) : start(xa, ya), end(xb, yb) {}
    line2d(const vector2d<T>& startPoint, const vector2d<T>& endPoint) : start(startPoint), end(endPoint) {}

    // Direction matters: a segment and its reverse compare unequal unless both ends coincide.
    bool operator==(const line2d<T>& o) const { return start == o.start && end == o.end; }
    bool operator!=(const line2d<T>& o) const { return !(*this == o); }

    void setLine(const T& xa, const T& ya, const T& xb, const T& yb) {
        start.set(xa, ya);
        end.set(xb, yb);
    }
    void setLine(const vector2d<T>& nstart, const vector2d<T>& nend) {
        start.set(nstart);
        end.set(nend);
    }

    T getLength() const { return start.getDistanceFrom(end); }
    T getLengthSQ() const { return start.getDistanceFromSQ(end); }
    vector2d<T> getMiddle() const { return (start + end) / (T)2; }
    // Runs from start to end and is not normalised, so it carries the segment's length.
    vector2d<T> getVector() const { return end - start; }

    vector2d<T> start;
    vector2d<T> end;
};

typedef line2d<f32> line2df;
typedef line2d<s32> line2di;

} // namespace core
} // namespace quarn
