/*
 * Checks the math core against values small enough to work out by hand: vectors, scalar helpers,
 * rectangles, matrices, quaternions, boxes, triangles and the heap sort. Each test builds its own
 * inputs, so the tests share no state and can run in any order. Results that go through
 * trigonometry or division are mostly compared with a tolerance through the expectNear overloads,
 * while flags, copies and integer results must match exactly. The sort is compared both with
 * std::sort and with a reference heap sort kept here, because the placing of equal keys matters
 * too.
 */
#include "quarn/core/CMatrix4.h"
#include "quarn/core/aabbox3d.h"
#include "quarn/core/heapsort.h"
#include "quarn/core/quaternion.h"
#include "quarn/core/rect.h"
#include "quarn/core/triangle3d.h"
#include "quarn/core/vector2d.h"
#include "quarn/core/vector3d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>
#include <vector>

using namespace quarn;
using namespace quarn::core;

namespace {

// The tolerance is absolute and applies to each component, so results with large components need a
// wider one. A mismatch does not stop the calling test, and it is reported at a line in here, not
// at the caller's.
void expectNear(const vector3df& expected, const vector3df& actual, f32 tolerance = 1e-5f) {
    EXPECT_NEAR(expected.X, actual.X, tolerance);
    EXPECT_NEAR(expected.Y, actual.Y, tolerance);
    EXPECT_NEAR(expected.Z, actual.Z, tolerance);
}

// Signs count here: q and -q describe the same rotation but fail this comparison. A caller that
// cares only about the rotation must bring both to the same sign first.
void expectNear(const quaternion& expected, const quaternion& actual, f32 tolerance = 1e-5f) {
    EXPECT_NEAR(expected.X, actual.X, tolerance);
    EXPECT_NEAR(expected.Y, actual.Y, tolerance);
    EXPECT_NEAR(expected.Z, actual.Z, tolerance);
    EXPECT_NEAR(expected.W, actual.W, tolerance);
}

} // namespace

TEST(Vector, AngleAtTheCompassPoints) {
    struct SCase {
        f32 x, y;
        f64 degrees;
    };
    // The angle runs counter-clockwise with Y pointing down, as on a screen: (1, -1) is up and to
    // the right and gives 45, while (0, 1) points down and gives 270.
    const SCase cases[] = {{1, 0, 0},    {1, -1, 45},  {0, -1, 90},  {-1, -1, 135},
                           {-1, 0, 180}, {-1, 1, 225}, {0, 1, 270},  {1, 1, 315}};
    for (const SCase& c : cases)
        EXPECT_NEAR(c.degrees, vector2df(c.x, c.y).getAngle(), 1e-4) << c.x << "," << c.y;
}

TEST(Vector, NormalizeAndPlaneRotations) {
    // A zero vector has no direction, so normalize leaves it at zero instead of dividing by a zero
    // length and spreading NaN.
    vector3df zero;
    EXPECT_EQ(vector3df(0, 0, 0), zero.normalize());
    vector2df flat(0, 0);
    EXPECT_EQ(vector2df(0, 0), flat.normalize());
    expectNear(vector3df(0.6f, 0.8f, 0), vector3df(3, 4, 0).normalize());

    // Each plane rotation turns its first axis toward its second and leaves the third alone. For
    // YZ, (1, 5) becomes (1*0 - 5*1, 1*1 + 5*0) = (-5, 1).
    vector3df p(1, 0, 0);
    p.rotateXYBy(90);
    expectNear(vector3df(0, 1, 0), p);
    vector3df q(0, 1, 5);
    q.rotateYZBy(90);
    expectNear(vector3df(0, -5, 1), q);
    vector3df r(2, 7, 0);
    // The centre is subtracted before the turn and added back after it: X 2 - 1 = 1 turns into Z =
    // 1, and X returns to 0 + 1 = 1. Y stays 7.
    r.rotateXZBy(90, vector3df(1, 0, 0));
    expectNear(vector3df(1, 7, 1), r);
}

TEST(Scalar, IntegerZeroTestUsesTheMagnitude) {
    EXPECT_TRUE(iszero(0));
    EXPECT_FALSE(iszero(-1));
    // INT_MIN has no positive counterpart in 32 bits, so a magnitude taken by plain signed
    // negation could stay negative and slip under the tolerance.
    EXPECT_FALSE(iszero(INT_MIN));
    EXPECT_TRUE(iszero(-3, 5));
    EXPECT_TRUE(iszero(3, 5));
    EXPECT_FALSE(iszero(-6, 5));
}

// A plain cast of NaN or of a float outside the int range is undefined in C++, so these cases need
// fixed answers: the nearest limit for values that are too large or too small, and 0 for NaN.
// In-range values drop their fraction toward zero.
TEST(Scalar, SaturatedTruncation) {
    EXPECT_EQ(-3, truncateSaturated32(-3.9f));
    EXPECT_EQ(2, truncateSaturated32(2.99f));
    EXPECT_EQ(INT_MAX, truncateSaturated32(3e9f));
    EXPECT_EQ(INT_MAX, truncateSaturated32(INFINITY));
    EXPECT_EQ(INT_MIN, truncateSaturated32(-2147483648.0f));
    EXPECT_EQ(INT_MIN, truncateSaturated32(-INFINITY));
    EXPECT_EQ(0, truncateSaturated32(NAN));
}

TEST(Rect, CenterTruncatesTowardZero) {
    // The sum is halved by division: -3 / 2 gives -1, where an arithmetic shift would give -2.
    EXPECT_EQ(position2d<s16>(-1, -1), rect<s16>(-3, -3, 0, 0).getCenter());
    EXPECT_EQ(position2d<s16>(2, 1), rect<s16>(0, 0, 5, 3).getCenter());
    recti a(0, 0, 10, 10);
    // Clipping takes the larger of the upper left corners and the smaller of the lower right ones:
    // (max(0, 5), max(0, -5)) = (5, 0) and (min(10, 20), min(10, 5)) = (10, 5).
    a.clipAgainst(recti(5, -5, 20, 5));
    EXPECT_EQ(recti(5, 0, 10, 5), a);
}

TEST(Matrix, ConstructionModes) {
    // The flag promises that the elements are the identity, so a matrix built without filling them
    // must not carry it.
    matrix4 m(matrix4::EM4CONST_NOTHING);
    EXPECT_FALSE(m.getDefinitelyIdentityMatrix());
    matrix4 identity;
    EXPECT_TRUE(identity.getDefinitelyIdentityMatrix());
    EXPECT_TRUE(IdentityMatrix.getDefinitelyIdentityMatrix());
    EXPECT_TRUE(IdentityMatrix.isIdentity());

    matrix4 t;
    t.setTranslation(vector3df(1, 2, 3));
    t[1] = 5;
    EXPECT_FALSE(t.getDefinitelyIdentityMatrix());

    // Transposing swaps row and column: element 1 moves to 4, and the X translation moves from 12
    // to 3.
    const matrix4 transposed(t, matrix4::EM4CONST_TRANSPOSED);
    EXPECT_EQ(5.f, transposed[4]);
    EXPECT_EQ(1.f, transposed[3]);
    const matrix4 copied(identity, matrix4::EM4CONST_COPY);
    EXPECT_TRUE(copied.getDefinitelyIdentityMatrix());

    // The determinant is 0.001 cubed, about 1e-9, which counts as singular. A constructor cannot
    // report that, so both inverse modes leave sixteen zeros and no identity flag.
    matrix4 singular;
    singular.setScale(vector3df(0.001f, 0.001f, 0.001f));
    const matrix4 inverse(singular, matrix4::EM4CONST_INVERSE);
    const matrix4 inverseTransposed(singular, matrix4::EM4CONST_INVERSE_TRANSPOSED);
    for (u32 i = 0; i < 16; ++i) {
        EXPECT_EQ(0.f, inverse[i]);
        EXPECT_EQ(0.f, inverseTransposed[i]);
    }
    EXPECT_FALSE(inverse.getDefinitelyIdentityMatrix());
}

TEST(Matrix, InverseOfIdentityGeneralAndSingular) {
    // The identity flag short-cuts: even odd elements are copied as they are.
    matrix4 flagged;
    flagged.pointer()[3] = 9;
    flagged.setDefinitelyIdentityMatrix(true);
    matrix4 out(matrix4::EM4CONST_NOTHING);
    ASSERT_TRUE(flagged.getInverse(out));
    EXPECT_TRUE(out.getDefinitelyIdentityMatrix());
    // The cast selects the const operator[], so the element is read without going through the
    // writable access.
    EXPECT_EQ(9.f, static_cast<const matrix4&>(out)[3]);

    matrix4 scaled;
    scaled.setScale(vector3df(1e-3f, 1e-3f, 1e-3f));
    // When getInverse fails, it must leave its output alone; the 42 shows that nothing was
    // written. The inverse construction modes differ, as they give zeros.
    matrix4 untouched;
    untouched[0] = 42;
    EXPECT_FALSE(scaled.getInverse(untouched));
    EXPECT_EQ(42.f, untouched[0]);

    matrix4 general;
    general.setRotationDegrees(vector3df(30, 45, 60));
    general.setTranslation(vector3df(3, -2, 7));
    // Doubling one element makes this more than a rotation with a move, so a transposed rotation
    // part would not pass as its inverse. Both products are checked because matrix multiplication
    // depends on order.
    general[0] *= 2.0f;
    matrix4 inverse(matrix4::EM4CONST_NOTHING);
    ASSERT_TRUE(general.getInverse(inverse));
    EXPECT_FALSE(inverse.getDefinitelyIdentityMatrix());
    EXPECT_TRUE((general * inverse).equals(IdentityMatrix, 1e-5f));
    EXPECT_TRUE((inverse * general).equals(IdentityMatrix, 1e-5f));
}

TEST(Matrix, ProductAppliesTheRightOperandFirst) {
    matrix4 move;
    move.setTranslation(vector3df(10, 0, 0));
    matrix4 turn;
    turn.setRotationDegrees(vector3df(0, 0, 90));
    vector3df p(1, 0, 0);
    (move * turn).transformVect(p); // turn first: (1,0,0) -> (0,1,0), then move
    expectNear(vector3df(10, 1, 0), p);
    vector3df q(1, 0, 0);
    (turn * move).transformVect(q); // move first: (11,0,0), then turn
    expectNear(vector3df(0, 11, 0), q);
    // This value is in degrees, so the same relative error is a far larger absolute one than for
    // unit vectors, hence the wider tolerance.
    expectNear(vector3df(0, 0, 90), turn.getRotationDegrees(), 1e-3f);
}

TEST(Matrix, EulerRoundTripAndBoxTransform) {
    const vector3df angles[] = {{10, 20, 30}, {0, 0, 90}, {350, 45, 5}, {90, 10, 0}};
    for (const vector3df& a : angles) {
        matrix4 m;
        m.setRotationDegrees(a);
        matrix4 back;
        // The rebuilt matrices are compared, not the angles, since different triples can mean the
        // same rotation; 350 and -10 about X are one example.
        back.setRotationDegrees(m.getRotationDegrees());
        EXPECT_TRUE(back.equals(m, 1e-4f)) << a.X << "," << a.Y << "," << a.Z;
    }

    matrix4 m;
    m.setRotationDegrees(vector3df(0, 0, 90));
    m.setTranslation(vector3df(10, 0, 0));
    aabbox3df box(vector3df(0, 0, 0), vector3df(2, 1, 3));
    // The turn maps (x, y) to (-y, x), so X covers -1 to 0 and Y covers 0 to 2 before X moves by
    // 10. Transforming just the two stored corners would give X edges 10 and 9, the wrong way
    // round, so minimum and maximum must be found anew.
    m.transformBoxEx(box);
    expectNear(vector3df(9, 0, 0), box.MinEdge);
    expectNear(vector3df(10, 2, 3), box.MaxEdge);
    aabbox3df untouched(vector3df(1, 2, 3), vector3df(4, 5, 6));
    IdentityMatrix.transformBoxEx(untouched);
    EXPECT_EQ(aabbox3df(vector3df(1, 2, 3), vector3df(4, 5, 6)), untouched);
}

TEST(Matrix, PerspectiveAndLookAt) {
    matrix4 projection;
    // A 90 degree field of view gives a Y scale of 1 / tan(45) = 1, and the aspect ratio of 2
    // halves it for X. Element 11 copies Z into W. Depth then runs from 0 to 1: z = 1 gives 1.01 -
    // 1.01 = 0, and z = 101 gives (102.01 - 1.01) / 101 = 1.
    projection.buildProjectionMatrixPerspectiveFov(PI / 2, 2.0f, 1.0f, 101.0f);
    EXPECT_NEAR(0.5f, projection[0], 1e-6f);
    EXPECT_NEAR(1.0f, projection[5], 1e-6f);
    EXPECT_NEAR(101.0f / 100.0f, projection[10], 1e-6f);
    EXPECT_EQ(1.0f, projection[11]);
    EXPECT_NEAR(-101.0f / 100.0f, projection[14], 1e-6f);
    EXPECT_EQ(0.0f, projection[15]);
    EXPECT_FALSE(projection.getDefinitelyIdentityMatrix());

    matrix4 view;
    const vector3df eye(0, 0, -10);
    view.buildCameraLookAtMatrix(eye, vector3df(0, 0, 0), vector3df(0, 1, 0));
    vector3df origin(0, 0, 0);
    view.transformVect(origin);
    // The target lies 10 units in front of the eye, and the view looks along positive Z, so it
    // lands at +10.
    expectNear(vector3df(0, 0, 10), origin);
    // Columns hold the axes: x = z cross up.
    expectNear(vector3df(-1, 0, 0), vector3df(view[0], view[4], view[8]));
    expectNear(vector3df(0, 0, 1), vector3df(view[2], view[6], view[10]));
}

TEST(Quaternion, ProductAndMatrixRoundTripThroughEveryBranch) {
    // The product applies the left rotation first: i * j = -k.
    expectNear(quaternion(0, 0, -1, 0), quaternion(1, 0, 0, 0) * quaternion(0, 1, 0, 0));
    quaternion a, b;
    a.fromAngleAxis(0.7f, vector3df(0, 0, 1));
    b.fromAngleAxis(-1.1f, vector3df(1, 0, 0));
    // Quaternion products read the other way round from matrix products: a * b applies a first,
    // while for matrices the right operand goes first.
    expectNear(b * (a * vector3df(0.3f, 0.5f, 0.8f)), (a * b) * vector3df(0.3f, 0.5f, 0.8f));

    // The trace branch and the three largest-diagonal branches.
    const quaternion cases[] = {
        quaternion(0.1f, 0.2f, 0.3f, 0.927362f), // trace > 0
        quaternion(0.9f, 0.3f, 0.1f, 0.3f),      // m0 largest
        quaternion(0.1f, 0.95f, 0.2f, 0.2f),     // m5 largest
        quaternion(0.2f, 0.1f, 0.95f, 0.1f),     // m10 largest
    };
    // The loop copies each case so that it can be normalised. The second case, for example, has
    // the diagonal 0.8, -0.64, -0.8, so m0 is the largest and the trace is negative.
    for (quaternion q : cases) {
        q.normalize();
        const quaternion back(q.getMatrix());
        // The matrix cannot tell q from -q, so both sides are flipped to a non-negative W before
        // they are compared.
        expectNear(q.W < 0 ? q * -1.0f : q, back.W < 0 ? back * -1.0f : back, 1e-5f);
    }

    // Rotating a vector agrees with q v q*.
    quaternion turn;
    turn.fromAngleAxis(PI / 2, vector3df(0, 0, 1));
    expectNear(vector3df(0, 1, 0), turn * vector3df(1, 0, 0));
}

TEST(Quaternion, EulerAnglesAndNodeMatrix) {
    // (0, 90, 0) in degrees is a quarter turn about Y.
    const quaternion q(0.0f, PI / 2, 0.0f);
    // A quaternion holds half the angle: sin(45) and cos(45) are both the square root of 0.5.
    expectNear(quaternion(0, std::sqrt(0.5f), 0, std::sqrt(0.5f)), q);
    // Its matrix: m2 = 2XZ + 2YW = 1, m8 = 2XZ - 2YW = -1.
    const matrix4 m = q.getMatrix();
    EXPECT_NEAR(1.0f, m[2], 1e-6f);
    EXPECT_NEAR(-1.0f, m[8], 1e-6f);
    // m0 = 1 - 2YY - 2ZZ = 1 - 2 * 0.5 = 0.
    EXPECT_NEAR(0.0f, m[0], 1e-6f);
    EXPECT_FALSE(m.getDefinitelyIdentityMatrix());
}

TEST(Quaternion, NormalizeRules) {
    quaternion unit(0, 0, 0, 1);
    EXPECT_EQ(quaternion(0, 0, 0, 1), unit.normalize());
    quaternion q(0, 0, 3, 4);
    expectNear(quaternion(0, 0, 0.6f, 0.8f), q.normalize());
    // Unlike a zero vector, a zero quaternion does not survive normalize: its length of zero ends
    // in NaN. Code that may hold one has to test for it before the call.
    quaternion zero(0, 0, 0, 0);
    zero.normalize();
    EXPECT_TRUE(std::isnan(zero.W));
}

TEST(Quaternion, SlerpBranches) {
    quaternion a;
    a.fromAngleAxis(0.0f, vector3df(0, 0, 1));
    quaternion b;
    b.fromAngleAxis(PI / 2, vector3df(0, 0, 1));

    quaternion r;
    expectNear(a, r.slerp(a, b, 0.0f));
    expectNear(b, r.slerp(a, b, 1.0f));
    // The inputs are 0 and 90 degrees about Z, so halfway is 45 degrees, which is PI / 4 here.
    quaternion half;
    half.fromAngleAxis(PI / 4, vector3df(0, 0, 1));
    expectNear(half, r.slerp(a, b, 0.5f));

    // A negative dot product flips q1 onto the shorter arc.
    expectNear(a, r.slerp(a * -1.0f, b, 0.0f));
    // Without the flip, the halfway point between -a and b would lie on the long way round, at 225
    // degrees instead of 45.
    expectNear(half, r.slerp(a * -1.0f, b, 0.5f));

    // Equal inputs take the linear branch and stay unit.
    r.slerp(b, b, 0.3f);
    // Between equal inputs the angle is zero, and the usual slerp weights would divide by its
    // sine, which is also zero.
    expectNear(b, r);
}

TEST(Quaternion, RotationFromTo) {
    quaternion q;
    // Opposite vectors leave the axis open. X crossed with itself is zero, so another candidate is
    // needed: X cross Y gives +Z, and a half turn has W = 0.
    expectNear(quaternion(0, 0, 1, 0), q.rotationFromTo(vector3df(1, 0, 0), vector3df(-1, 0, 0)));
    expectNear(quaternion(0, 0, 0, 1), q.rotationFromTo(vector3df(0, 0, 1), vector3df(0, 0, 1)));
    // Opposite along Y: the first axis candidate (from x X) works.
    expectNear(quaternion(0, 0, -1, 0), q.rotationFromTo(vector3df(0, 1, 0), vector3df(0, -1, 0)));
    // Unnormalised input, quarter turn.
    q.rotationFromTo(vector3df(0, 3, 0), vector3df(5, 0, 0));
    // The lengths 3 and 5 must drop out, so the result still carries unit Y exactly onto unit X.
    expectNear(vector3df(1, 0, 0), q * vector3df(0, 1, 0));
}

TEST(Box, SegmentSlabTest) {
    const aabbox3df box(vector3df(0, 0, 0), vector3df(1, 1, 1));
    struct SCase {
        vector3df start, end;
        bool hits;
    };
    // In the two corner cases the segment reaches x = 0 at t = 0.5. Ending at y = 3.5, it has
    // already left the Y slab at 2 / 4.5 = 0.44 and misses; ending at y = 3, it leaves at 2 / 4 =
    // 0.5, and equal times count as a hit.
    const SCase cases[] = {
        {{-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, true},      // through
        {{2, 0.5f, 0.5f}, {-1, 0.5f, 0.5f}, true},      // through, backwards
        {{0.2f, 0.2f, 0.2f}, {0.8f, 0.8f, 0.8f}, true}, // inside
        {{-1, 0.5f, 0.5f}, {-0.1f, 0.5f, 0.5f}, false}, // stops short
        {{-1, 2, 0.5f}, {2, 2, 0.5f}, false},           // flat on Y outside
        {{-1, 1, 0.5f}, {2, 1, 0.5f}, true},            // flat on the face
        {{-1, -1, 0.5f}, {1, 3.5f, 0.5f}, false},       // passes the corner
        {{-1, -1, 0.5f}, {1, 3, 0.5f}, true},           // touches the corner
        {{-1, 0, 0.5f}, {1, 2, 0.5f}, true},            // through the corner region
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.hits, box.intersectsWithLine(c.start, c.end))
            << c.start.X << "," << c.start.Y << " -> " << c.end.X << "," << c.end.Y;

    // The call narrows the range it is given. Going from -1 to 3, the segment enters the slab at
    // (0 + 1) / 4 = 0.25 and leaves it at (1 + 1) / 4 = 0.5.
    f32 tmin = 0, tmax = 1;
    EXPECT_TRUE(aabbox3df::intersectsWithLine_impl_1d(0, 1, -1, 3, tmin, tmax));
    EXPECT_FLOAT_EQ(0.25f, tmin);
    EXPECT_FLOAT_EQ(0.5f, tmax);
}

TEST(Triangle, SameSideAndInside) {
    const triangle3df tri(vector3df(0, 0, 0), vector3df(4, 0, 0), vector3df(0, 4, 0));
    const vector3df a(0, 0, 0), b(4, 0, 0);
    EXPECT_TRUE(tri.isOnSameSide(vector3df(1, 1, 0), vector3df(3, 2, 0), a, b));
    EXPECT_FALSE(tri.isOnSameSide(vector3df(1, 1, 0), vector3df(1, -1, 0), a, b));
    // A point on the edge line gives a zero cross product, which counts as the same side as any
    // other point; this keeps border points inside.
    EXPECT_TRUE(tri.isOnSameSide(vector3df(2, 0, 0), vector3df(1, -1, 0), a, b)); // on the edge
    EXPECT_TRUE(tri.isPointInside(vector3df(1, 1, 0)));
    EXPECT_FALSE(tri.isPointInside(vector3df(3, 3, 0)));

    vector3df hit;
    EXPECT_TRUE(tri.getIntersectionWithLimitedLine(line3df(1, 1, -5, 1, 1, 5), hit));
    expectNear(vector3df(1, 1, 0), hit);
    // This segment starts above the plane at z = 1 and moves away, so just its endless extension
    // would meet the triangle.
    EXPECT_FALSE(tri.getIntersectionWithLimitedLine(line3df(1, 1, 1, 1, 1, 5), hit));
}

namespace {
struct SEntry32 {
    u32 key;
    u32 payload[7];
    // Payload is left out of the order, so entries with equal keys are ties to the sort, yet a
    // test can still tell them apart.
    bool operator<(const SEntry32& o) const { return key < o.key; }
};

// The sort as it was first written, swapping at every level: the order it
// gives equal keys is the one stored directory orders were built with.
void swappingHeapsort(SEntry32* a, s32 size) {
    // Sinks node e, counted from 1, with m one past the last node. The children of e are 2e and 2e
    // + 1, and every array access subtracts 1.
    auto sink = [a](s32 e, s32 m) {
        while ((e << 1) < m) {
            s32 c = e << 1;
            // Here a[c - 1] is the left child and a[c] the right. The bound keeps the right child
            // inside the heap, and the strict comparison picks the left one on a tie, which
            // affects where equal keys end up.
            if (c + 1 < m && a[c - 1] < a[c])
                c = c + 1;
            if (!(a[e - 1] < a[c - 1]))
                return;
            std::swap(a[c - 1], a[e - 1]);
            e = c;
        }
    };
    // Builds the heap from the last parent upwards, so both subtrees of a node are heaps before it
    // sinks.
    for (s32 k = (size - 1) / 2; k >= 0; --k)
        sink(k + 1, size + 1);
    // Moves the largest entry behind the shrinking heap; the bound i + 1 then covers the i entries
    // that are left.
    for (s32 i = size - 1; i > 0; --i) {
        std::swap(a[0], a[i]);
        sink(1, i + 1);
    }
}
} // namespace

// Heap sort is not stable, so sorted keys alone would not reveal a changed tie order. The payload
// records each entry's first position; with one distinct key, the whole result is decided by ties.
TEST(Heapsort, PlacesEqualKeysExactlyAsTheSwappingSortDid) {
    std::mt19937 generator(77);
    for (int size : {2, 3, 5, 16, 17, 255, 4096}) {
        for (u32 distinct : {1u, 3u, 1000u}) {
            std::vector<SEntry32> entries(size);
            for (int i = 0; i < size; ++i) {
                entries[i].key = generator() % distinct;
                entries[i].payload[0] = static_cast<u32>(i); // tells equal keys apart
            }
            std::vector<SEntry32> expected = entries;
            swappingHeapsort(expected.data(), size);
            heapsort(entries.data(), size);
            for (int i = 0; i < size; ++i)
                ASSERT_EQ(expected[i].payload[0], entries[i].payload[0])
                    << "size " << size << " distinct " << distinct << " index " << i;
        }
    }
}

TEST(Heapsort, MatchesStdSortOnRandomArraysAndLeavesTinyOnesAlone) {
    std::mt19937 generator(20261215);
    for (int size : {0, 1, 2, 3, 7, 64, 1000}) {
        std::vector<SEntry32> entries(size);
        for (SEntry32& e : entries)
            e.key = generator() % 50; // duplicates on purpose
        // Keys alone are compared, because std::sort promises nothing about the order of equal
        // elements.
        std::vector<u32> expected;
        for (const SEntry32& e : entries)
            expected.push_back(e.key);
        std::sort(expected.begin(), expected.end());
        heapsort(entries.data(), size);
        for (int i = 0; i < size; ++i)
            ASSERT_EQ(expected[i], entries[i].key) << "size " << size << " index " << i;
    }
    int one = 5;
    heapsort(&one, 1);
    EXPECT_EQ(5, one);
    heapsort(static_cast<int*>(nullptr), 0);

    // heapsink on a 1-based view: element 0 is never touched.
    int view[] = {-100, 1, 5, 3};
    // Node 1 holds 1 and its children hold 5 and 3, so 5 moves up. The 1 stops at node 2, whose
    // first child would be 4, the excluded bound.
    heapsink(view, 1, 4);
    EXPECT_EQ(-100, view[0]);
    EXPECT_EQ(5, view[1]);
    EXPECT_EQ(1, view[2]);
}
