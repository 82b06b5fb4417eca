/*
 * Keeps a 2D rectangle as two corners and offers moving, measuring, overlap tests, clipping and
 * growing. The constructors accept corners in either order, and sizes are plain differences, so a
 * swapped pair shows up as a negative width or height until repair sorts it. The overlap, clipping
 * and growing code expects sorted corners. A rectangle of zero width or height still counts as
 * valid, and clipAgainst produces one when nothing overlaps.
 */
#pragma once

#include "quarn/core/dimension2d.h"
#include "quarn/core/position2d.h"

namespace quarn {
namespace core {

// An axis-aligned rectangle from its upper-left to its lower-right corner;
// the lower-right corner lies outside the rectangle.
template <class T>
class rect {
public:
    rect() : UpperLeftCorner(0, 0), LowerRightCorner(0, 0) {}
    rect(T x, T y, T x2, T y2) : UpperLeftCorner(x, y), LowerRightCorner(x2, y2) {}
    rect(const position2d<T>& upperLeft, const position2d<T>& lowerRight)
        : UpperLeftCorner(upperLeft), LowerRightCorner(lowerRight) {}
    // The sum is formed before the cast to T, so position 10 with a width of 5.5 gives a right
    // edge of 15 in an integer rectangle.
    template <class U>
    rect(const position2d<T>& pos, const dimension2d<U>& size)
        : UpperLeftCorner(pos), LowerRightCorner((T)(pos.X + size.Width), (T)(pos.Y + size.Height)) {}

    rect<T> operator+(const position2d<T>& pos) const { rect<T> r(*this); return r += pos; }
    rect<T>& operator+=(const position2d<T>& pos) {
        UpperLeftCorner += pos;
        LowerRightCorner += pos;
        return *this;
    }
    rect<T> operator-(const position2d<T>& pos) const { rect<T> r(*this); return r -= pos; }
    rect<T>& operator-=(const position2d<T>& pos) {
        UpperLeftCorner -= pos;
        LowerRightCorner -= pos;
        return *this;
    }

    bool operator==(const rect<T>& o) const {
        return UpperLeftCorner == o.UpperLeftCorner && LowerRightCorner == o.LowerRightCorner;
    }
    bool operator!=(const rect<T>& o) const { return !(*this == o); }
    // Orders by area.
    bool operator<(const rect<T>& o) const { return getArea() < o.getArea(); }

    T getArea() const { return getWidth() * getHeight(); }
    T getWidth() const { return LowerRightCorner.X - UpperLeftCorner.X; }
    T getHeight() const { return LowerRightCorner.Y - UpperLeftCorner.Y; }
    dimension2d<T> getSize() const { return dimension2d<T>(getWidth(), getHeight()); }

    // Midpoint of the corners; integer instances divide truncating toward zero.
    position2d<T> getCenter() const {
        // Integer corners 0 and 5 give 2, and -5 and 0 give -2.
        return position2d<T>((T)((UpperLeftCorner.X + LowerRightCorner.X) / 2),
                             (T)((UpperLeftCorner.Y + LowerRightCorner.Y) / 2));
    }

    // Corners included.
    bool isPointInside(const position2d<T>& pos) const {
        return UpperLeftCorner.X <= pos.X && UpperLeftCorner.Y <= pos.Y && LowerRightCorner.X >= pos.X &&
               LowerRightCorner.Y >= pos.Y;
    }

    bool isRectCollided(const rect<T>& o) const {
        // The comparisons are strict, so rectangles that only share an edge, such as x from 0 to
        // 10 and from 10 to 20, do not collide.
        return LowerRightCorner.Y > o.UpperLeftCorner.Y && UpperLeftCorner.Y < o.LowerRightCorner.Y &&
               LowerRightCorner.X > o.UpperLeftCorner.X && UpperLeftCorner.X < o.LowerRightCorner.X;
    }

    // Cuts this rectangle down to its overlap with other (empty when none).
    void clipAgainst(const rect<T>& other) {
        if (other.LowerRightCorner.X < LowerRightCorner.X)
            LowerRightCorner.X = other.LowerRightCorner.X;
        if (other.LowerRightCorner.Y < LowerRightCorner.Y)
            LowerRightCorner.Y = other.LowerRightCorner.Y;
        if (other.UpperLeftCorner.X > UpperLeftCorner.X)
            UpperLeftCorner.X = other.UpperLeftCorner.X;
        if (other.UpperLeftCorner.Y > UpperLeftCorner.Y)
            UpperLeftCorner.Y = other.UpperLeftCorner.Y;
        // Without overlap the corners have now crossed, and pulling the upper-left one back avoids
        // a negative size. Clipping x from 0 to 10 against 20 to 30 moves the left edge to 20, and
        // the step below returns it to 10, leaving zero width.
        if (UpperLeftCorner.Y > LowerRightCorner.Y)
            UpperLeftCorner.Y = LowerRightCorner.Y;
        if (UpperLeftCorner.X > LowerRightCorner.X)
            UpperLeftCorner.X = LowerRightCorner.X;
    }

    // Swaps corner coordinates so that the upper-left one is the smaller.
    void repair() {
        // Each axis is sorted on its own: corners (10, 0) and (0, 5) become (0, 0) and (10, 5).
        if (LowerRightCorner.X < UpperLeftCorner.X)
            core::swap(LowerRightCorner.X, UpperLeftCorner.X);
        if (LowerRightCorner.Y < UpperLeftCorner.Y)
            core::swap(LowerRightCorner.Y, UpperLeftCorner.Y);
    }

    bool isValid() const { return LowerRightCorner.X >= UpperLeftCorner.X && LowerRightCorner.Y >= UpperLeftCorner.Y; }

    void addInternalPoint(const position2d<T>& p) { addInternalPoint(p.X, p.Y); }
    // Grows the rectangle just enough to reach the point. Start from a rectangle placed at the
    // first point: a default one already holds the origin, so adding (5, 5) to it gives (0, 0) to
    // (5, 5).
    void addInternalPoint(T x, T y) {
        if (x > LowerRightCorner.X)
            LowerRightCorner.X = x;
        if (y > LowerRightCorner.Y)
            LowerRightCorner.Y = y;
        if (x < UpperLeftCorner.X)
            UpperLeftCorner.X = x;
        if (y < UpperLeftCorner.Y)
            UpperLeftCorner.Y = y;
    }

    position2d<T> UpperLeftCorner;
    position2d<T> LowerRightCorner;
};

typedef rect<f32> rectf;
typedef rect<s32> recti;
typedef rect<s16> rects;

} // namespace core
} // namespace quarn
