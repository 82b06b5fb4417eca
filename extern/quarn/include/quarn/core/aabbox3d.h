/*
 * Stores a box as two public corner vectors and builds its growth, measuring, containment, segment
 * and plane tests from per-axis comparisons of them. The constructors take the corners as given,
 * and the tests read MinEdge as the lower one, so a box built from unordered corners needs
 * repair() first. To bound a set of points, reset() to the first and then pass the others to
 * addInternalPoint(), which only ever widens the box.
 */
#pragma once

#include "quarn/core/line3d.h"
#include "quarn/core/plane3d.h"
#include "quarn/core/quarnMath.h"
#include "quarn/core/vector3d.h"

namespace quarn {
namespace core {

// Relation of a box or point to a plane.
enum EIntersectionRelation3D {
    ISREL3D_FRONT = 0,
    ISREL3D_BACK,
    ISREL3D_PLANAR,
    ISREL3D_SPANNING,
    ISREL3D_CLIPPED
};

// An axis-aligned box: minimum edge, then maximum edge.
template <class T>
class aabbox3d {
public:
    // The default box is the cube from -1 to 1, not an empty one. Points added without a reset()
    // first would be merged with that cube.
    aabbox3d() : MinEdge(-1, -1, -1), MaxEdge(1, 1, 1) {}
    aabbox3d(const vector3d<T>& min, const vector3d<T>& max) : MinEdge(min), MaxEdge(max) {}
    // A box of zero size at one point, ready to be grown.
    explicit aabbox3d(const vector3d<T>& init) : MinEdge(init), MaxEdge(init) {}
    aabbox3d(T minx, T miny, T minz, T maxx, T maxy, T maxz) : MinEdge(minx, miny, minz), MaxEdge(maxx, maxy, maxz) {}

    bool operator==(const aabbox3d<T>& o) const { return MinEdge == o.MinEdge && MaxEdge == o.MaxEdge; }
    bool operator!=(const aabbox3d<T>& o) const { return !(*this == o); }

    void reset(T x, T y, T z) {
        MaxEdge.set(x, y, z);
        MinEdge = MaxEdge;
    }
    void reset(const aabbox3d<T>& initValue) { *this = initValue; }
    void reset(const vector3d<T>& initValue) {
        MaxEdge = initValue;
        MinEdge = initValue;
    }

    void addInternalPoint(const vector3d<T>& p) { addInternalPoint(p.X, p.Y, p.Z); }
    // The two bounds of an axis are tested separately, so a point inside the box changes nothing.
    // For example, adding X = 5 to a box spanning 0 to 3 moves only MaxEdge.X, to 5.
    void addInternalPoint(T x, T y, T z) {
        if (x > MaxEdge.X) MaxEdge.X = x;
        if (y > MaxEdge.Y) MaxEdge.Y = y;
        if (z > MaxEdge.Z) MaxEdge.Z = z;
        if (x < MinEdge.X) MinEdge.X = x;
        if (y < MinEdge.Y) MinEdge.Y = y;
        if (z < MinEdge.Z) MinEdge.Z = z;
    }
    // Two opposite corners are enough, because the other six only recombine their coordinates.
    void addInternalBox(const aabbox3d<T>& b) {
        addInternalPoint(b.MaxEdge);
        addInternalPoint(b.MinEdge);
    }

    vector3d<T> getCenter() const { return (MinEdge + MaxEdge) / 2; }
    vector3d<T> getExtent() const { return MaxEdge - MinEdge; }
    T getVolume() const {
        const vector3d<T> e = getExtent();
        return e.X * e.Y * e.Z;
    }
    // Surface of all six faces: extents 1, 2 and 3 give 2 * (2 + 3 + 6) = 22.
    T getArea() const {
        const vector3d<T> e = getExtent();
        return 2 * (e.X * e.Y + e.X * e.Z + e.Y * e.Z);
    }

    // True when no minimum coordinate exceeds its maximum.
    bool isEmpty() const { return MinEdge.X > MaxEdge.X || MinEdge.Y > MaxEdge.Y || MinEdge.Z > MaxEdge.Z; }

    // Swaps coordinates so that every minimum is below its maximum.
    void repair() {
        if (MinEdge.X > MaxEdge.X) core::swap(MinEdge.X, MaxEdge.X);
        if (MinEdge.Y > MaxEdge.Y) core::swap(MinEdge.Y, MaxEdge.Y);
        if (MinEdge.Z > MaxEdge.Z) core::swap(MinEdge.Z, MaxEdge.Z);
    }

    // The eight corners: bit 0 of the index picks the maximum X, bit 1 Y, bit 2 Z.
    void getEdges(vector3d<T>* edges) const {
        // Index 5 (binary 101), for instance, is maximum X, minimum Y, maximum Z. The caller's
        // array must have room for eight vectors.
        for (s32 i = 0; i < 8; ++i)
            edges[i].set((i & 1) ? MaxEdge.X : MinEdge.X, (i & 2) ? MaxEdge.Y : MinEdge.Y,
                         (i & 4) ? MaxEdge.Z : MinEdge.Z);
    }

    // Edges included.
    bool isPointInside(const vector3d<T>& p) const {
        return p.X >= MinEdge.X && p.X <= MaxEdge.X && p.Y >= MinEdge.Y && p.Y <= MaxEdge.Y && p.Z >= MinEdge.Z &&
               p.Z <= MaxEdge.Z;
    }
    // Edges excluded.
    bool isPointTotalInside(const vector3d<T>& p) const {
        return p.X > MinEdge.X && p.X < MaxEdge.X && p.Y > MinEdge.Y && p.Y < MaxEdge.Y && p.Z > MinEdge.Z &&
               p.Z < MaxEdge.Z;
    }
    // Tests whether this box lies within other, not the reverse. Shared faces count as inside.
    bool isFullInside(const aabbox3d<T>& other) const {
        return MinEdge.X >= other.MinEdge.X && MinEdge.Y >= other.MinEdge.Y && MinEdge.Z >= other.MinEdge.Z &&
               MaxEdge.X <= other.MaxEdge.X && MaxEdge.Y <= other.MaxEdge.Y && MaxEdge.Z <= other.MaxEdge.Z;
    }
    // Two boxes overlap only if their ranges overlap on all three axes. Touching counts: 0 to 1
    // meets 1 to 2.
    bool intersectsWithBox(const aabbox3d<T>& other) const {
        return MinEdge.X <= other.MaxEdge.X && MinEdge.Y <= other.MaxEdge.Y && MinEdge.Z <= other.MaxEdge.Z &&
               MaxEdge.X >= other.MinEdge.X && MaxEdge.Y >= other.MinEdge.Y && MaxEdge.Z >= other.MinEdge.Z;
    }

    // Slab test of the segment start-end against the box.
    bool intersectsWithLine(const vector3d<T>& start, const vector3d<T>& end) const {
        // This range is shared by the three axis calls, each cutting it down further. The segment
        // hits the box only if some part of it is inside all three slabs at once, which is why the
        // range must carry over from axis to axis.
        T tmin = 0;
        T tmax = 1;
        return intersectsWithLine_impl_1d(MinEdge.X, MaxEdge.X, start.X, end.X, tmin, tmax) &&
               intersectsWithLine_impl_1d(MinEdge.Y, MaxEdge.Y, start.Y, end.Y, tmin, tmax) &&
               intersectsWithLine_impl_1d(MinEdge.Z, MaxEdge.Z, start.Z, end.Z, tmin, tmax);
    }
    bool intersectsWithLine(const line3d<T>& line) const { return intersectsWithLine(line.start, line.end); }

    // One axis of the slab test: narrows [tmin, tmax] (positions along the
    // segment, 0 at start, 1 at end) to where the segment is inside [min, max].
    static bool intersectsWithLine_impl_1d(T min, T max, T start, T end, T& tmin, T& tmax) {
        const T dir = end - start;
        T t0, t1;
        if (start < end) {
            // Both ends beyond the same side means the segment never enters this slab.
            if (start > max || end < min)
                return false;
            // With min 0, max 10, start -5 and end 15, dir is 20, so t0 = 5 / 20 = 0.25 and t1 =
            // 15 / 20 = 0.75. An end already inside the slab keeps its own limit, 0 or 1.
            t0 = start < min ? (min - start) / dir : 0;
            t1 = end > max ? (max - start) / dir : 1;
        } else {
            // Also handles start == end. Once this check passes, such a segment is within the
            // slab, so neither division below runs and the zero dir is never used.
            if (end > max || start < min)
                return false;
            t0 = start > max ? (max - start) / dir : 0;
            t1 = end < min ? (min - start) / dir : 1;
        }
        if (t0 > tmin)
            tmin = t0;
        if (t1 < tmax)
            tmax = t1;
        // An empty range means the segment leaves one slab before it enters another. A single
        // shared position still counts as a hit.
        return tmin <= tmax;
    }

    // Which side of the plane the box lies on.
    EIntersectionRelation3D classifyPlaneRelation(const plane3d<T>& plane) const {
        // Picks the corners lying least and most far along the plane normal, so two dot products
        // replace testing all eight corners.
        vector3d<T> nearPoint(MaxEdge);
        vector3d<T> farPoint(MinEdge);
        if (plane.Normal.X > 0) { nearPoint.X = MinEdge.X; farPoint.X = MaxEdge.X; }
        if (plane.Normal.Y > 0) { nearPoint.Y = MinEdge.Y; farPoint.Y = MaxEdge.Y; }
        if (plane.Normal.Z > 0) { nearPoint.Z = MinEdge.Z; farPoint.Z = MaxEdge.Z; }
        // If even the least corner is strictly in front, the whole box is. A box touching the
        // plane from the front fails this and is reported as clipped; one touching it from behind
        // is reported as back. ISREL3D_PLANAR and ISREL3D_SPANNING are not returned here.
        if (plane.Normal.dotProduct(nearPoint) + plane.D > 0)
            return ISREL3D_FRONT;
        if (plane.Normal.dotProduct(farPoint) + plane.D > 0)
            return ISREL3D_CLIPPED;
        return ISREL3D_BACK;
    }

    // Blend: this at d = 1, other at d = 0.
    aabbox3d<T> getInterpolated(const aabbox3d<T>& other, f32 d) const {
        // d is not clamped, so values outside 0 to 1 extrapolate both corners.
        const f32 inv = 1.0f - d;
        return aabbox3d<T>((other.MinEdge * inv) + (MinEdge * d), (other.MaxEdge * inv) + (MaxEdge * d));
    }

    vector3d<T> MinEdge;
    vector3d<T> MaxEdge;
};

typedef aabbox3d<f32> aabbox3df;
typedef aabbox3d<s32> aabbox3di;

} // namespace core
} // namespace quarn
