// The shader copies of the transforms and their derived-matrix cache: pure
// matrix arithmetic, no graphics context. The oracle below multiplies and
// inverts in double precision by the textbook rules, independently of
// CMatrix4's own product and inverse.

#include "CShaderTransforms.h"

#include "quarn/core/quarnInit.h"
#include "quarn/video/driver/CNullDriver.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

using namespace quarn;
using namespace quarn::video;

namespace {

// Elements are numbered as in core::matrix4, element 4c + r being row r of column c, so one index
// means the same place in both and a result can be compared entry by entry.
typedef std::array<double, 16> TMatrix;

// Widening a float to double loses nothing, so the oracle starts from exactly the values the
// shader copies hold.
TMatrix toOracle(const core::matrix4& m) {
    TMatrix r;
    for (u32 i = 0; i < 16; ++i)
        r[i] = m[i];
    return r;
}

// a * b with element 4c + r = sum over k of a[4k + r] * b[4c + k].
TMatrix mul(const TMatrix& a, const TMatrix& b) {
    // Under this rule the right-hand factor acts first on a column vector, which is why model view
    // is written mul(v, w): world, then view.
    TMatrix r;
    for (u32 c = 0; c < 4; ++c)
        for (u32 row = 0; row < 4; ++row) {
            double sum = 0;
            for (u32 k = 0; k < 4; ++k)
                sum += a[4 * k + row] * b[4 * c + k];
            r[4 * c + row] = sum;
        }
    return r;
}

TMatrix transpose(const TMatrix& m) {
    TMatrix r;
    for (u32 c = 0; c < 4; ++c)
        for (u32 row = 0; row < 4; ++row)
            r[4 * c + row] = m[4 * row + c];
    return r;
}

// Gauss-Jordan with partial pivoting; the zero matrix when singular.
TMatrix invert(const TMatrix& m) {
    // The left half starts as m and the right half as the identity. The row steps that turn the
    // left half into the identity turn the right half into the inverse. This array is indexed
    // [row][column], so the copies in and out swap the index order.
    double a[4][8];
    for (u32 row = 0; row < 4; ++row)
        for (u32 c = 0; c < 4; ++c) {
            a[row][c] = m[4 * c + row];
            a[row][c + 4] = row == c ? 1 : 0;
        }
    for (u32 col = 0; col < 4; ++col) {
        // Taking the largest remaining entry of the column keeps the division below from
        // magnifying rounding errors, and it also handles a zero on the diagonal of an invertible
        // matrix.
        u32 pivot = col;
        for (u32 row = col + 1; row < 4; ++row)
            if (std::fabs(a[row][col]) > std::fabs(a[pivot][col]))
                pivot = row;
        // The pivot is the largest candidate, so if even it is this small the column has nothing
        // left to divide by. The zero matrix returned here is also what the singular-input test
        // expects of getDerived().
        if (std::fabs(a[pivot][col]) < 1e-9) {
            TMatrix zero;
            zero.fill(0);
            return zero;
        }
        for (u32 c = 0; c < 8; ++c)
            std::swap(a[col][c], a[pivot][c]);
        // A copy is needed because the loop sets a[col][col] to 1 on its way; dividing by the
        // element itself would leave the later columns unscaled.
        const double d = a[col][col];
        for (u32 c = 0; c < 8; ++c)
            a[col][c] /= d;
        for (u32 row = 0; row < 4; ++row) {
            if (row == col)
                continue;
            // Saved for the same reason as d: the loop clears a[row][col] when c reaches col, and
            // the right half still needs the old factor.
            const double f = a[row][col];
            for (u32 c = 0; c < 8; ++c)
                a[row][c] -= f * a[col][c];
        }
    }
    TMatrix r;
    for (u32 row = 0; row < 4; ++row)
        for (u32 c = 0; c < 4; ++c)
            r[4 * c + row] = a[row][c + 4];
    return r;
}

// The derived matrix k from the shader copies, by its definition.
TMatrix expectedDerived(u32 k, const TMatrix& w, const TMatrix& v, const TMatrix& p) {
    const TMatrix vw = mul(v, w), pvw = mul(mul(p, v), w), vp = mul(v, p);
    // The position in this table is the index k that getDerived() takes and the bit number in the
    // dirty mask, so the order of the rows must match the class. All entries are computed on each
    // call, which costs little at this scale.
    const TMatrix table[CShaderTransforms::DerivedCount] = {
        vw,                       // model view
        pvw,                      // model view projection
        invert(w),                // model inverse
        invert(v),                // view inverse
        invert(vp),               // view projection inverse (V * P)
        invert(vw),               // model view inverse
        invert(pvw),              // model view projection inverse
        transpose(invert(w)),     // model inverse transpose
        transpose(invert(v)),     // view inverse transpose
        transpose(invert(vp)),    // view projection inverse transpose
        transpose(invert(vw)),    // model view inverse transpose
        transpose(invert(pvw)),   // model view projection inverse transpose
        transpose(w),             // model transpose
        transpose(v),             // view transpose
        transpose(vw),            // model view transpose
        transpose(pvw),           // model view projection transpose
        invert(p),                // projection inverse
        transpose(p),             // projection transpose
        transpose(invert(p)),     // projection inverse transpose
    };
    return table[k];
}

::testing::AssertionResult near(const TMatrix& expected, const core::matrix4& actual) {
    for (u32 i = 0; i < 16; ++i) {
        // The tolerance is relative above 1 and absolute below it: an expected 50 may be off by
        // 0.05, an expected 0.01 by 0.001. A purely relative bound would reject harmless float
        // rounding around zero.
        const double tolerance = 1e-3 * std::max(1.0, std::fabs(expected[i]));
        if (std::fabs(expected[i] - actual[i]) > tolerance)
            return ::testing::AssertionFailure() << "element " << i << ": expected " << expected[i] << ", got "
                                                 << actual[i];
    }
    return ::testing::AssertionSuccess();
}

// A well-conditioned matrix of no particular structure.
core::matrix4 randomMatrix(std::mt19937& random) {
    // The indices 0, 5, 10 and 15 are the diagonal, which lands between 2 and 4 while the other
    // elements stay between -1 and 1. This keeps the inverses moderate in size, so float results
    // can meet the tolerance of near().
    std::uniform_real_distribution<float> value(-1.f, 1.f);
    core::matrix4 m;
    for (u32 i = 0; i < 16; ++i)
        m[i] = value(random) + ((i % 5) == 0 ? 3.f : 0.f);
    return m;
}

TEST(ShaderTransforms, SettingATransformMarksExactlyItsDependents) {
    const struct {
        E_TRANSFORMATION_STATE state;
        // Bit k is set when derived matrix k reads the input. The projection, for example, enters
        // 1, 4, 6, 9, 11, 15, 16, 17 and 18, which gives 0x78A52. A new derived matrix needs its
        // bit added here for each input it uses.
        u32 mask;
    } cases[] = {
        {ETS_WORLD, 0xDCE7},
        {ETS_VIEW, 0xEF7B},
        {ETS_PROJECTION, 0x78A52},
    };
    for (const auto& c : cases) {
        CShaderTransforms transforms;
        EXPECT_EQ(0xFFFFFFFFu, transforms.getDirtyMask());
        // Requesting each matrix clears its bit, so the bits seen after setTransform() were set by
        // that call and are not left over from construction.
        for (u32 k = 0; k < CShaderTransforms::DerivedCount; ++k)
            transforms.getDerived(k);
        EXPECT_EQ(0xFFF80000u, transforms.getDirtyMask()) << "only the 19 derived bits are cleaned";
        transforms.setTransform(c.state, core::matrix4());
        EXPECT_EQ(0xFFF80000u | c.mask, transforms.getDirtyMask()) << "state " << c.state;
    }
    // A new object with a single matrix computed: bit 4 is the one clean derived bit, and setting
    // the world must leave it clean.
    CShaderTransforms transforms;
    transforms.getDerived(4);
    transforms.setTransform(ETS_WORLD, core::matrix4());
    EXPECT_EQ(0u, transforms.getDirtyMask() & (1u << 4)) << "view projection inverse does not read the world";
}

// Random sets of the three transforms, with requests of random derived
// matrices in between: every answer matches its definition, whichever
// inputs changed since it was last computed.
TEST(ShaderTransforms, DerivedMatricesFollowTheirInputs) {
    // The seed is fixed and printed on failure, so a failing step can be reached again.
    const u32 seed = 20260415;
    std::mt19937 random(seed);
    CShaderTransforms transforms;
    for (u32 step = 0; step < 400; ++step) {
        // Values 0 to 2 are used directly as the state to set, and 3 asks for a derived matrix.
        // About three steps in four are changes, so several inputs often change between two
        // requests.
        const u32 action = random() % 4;
        if (action < 3) {
            transforms.setTransform((E_TRANSFORMATION_STATE)action, randomMatrix(random));
            continue;
        }
        const u32 k = random() % CShaderTransforms::DerivedCount;
        // The inputs are read back from the object, so the expectation follows whatever was set
        // last, including inputs that have not been set yet.
        const TMatrix w = toOracle(transforms.getTransform(ETS_WORLD));
        const TMatrix v = toOracle(transforms.getTransform(ETS_VIEW));
        const TMatrix p = toOracle(transforms.getTransform(ETS_PROJECTION));
        ASSERT_TRUE(near(expectedDerived(k, w, v, p), transforms.getDerived(k)))
            << "derived " << k << " at step " << step << ", seed " << seed;
        EXPECT_EQ(0u, transforms.getDirtyMask() & (1u << k));
    }
    // Every entry at least once, after a change of each input.
    for (u32 state = 0; state < ETS_COUNT; ++state)
        transforms.setTransform((E_TRANSFORMATION_STATE)state, randomMatrix(random));
    const TMatrix w = toOracle(transforms.getTransform(ETS_WORLD));
    const TMatrix v = toOracle(transforms.getTransform(ETS_VIEW));
    const TMatrix p = toOracle(transforms.getTransform(ETS_PROJECTION));
    for (u32 k = 0; k < CShaderTransforms::DerivedCount; ++k)
        EXPECT_TRUE(near(expectedDerived(k, w, v, p), transforms.getDerived(k))) << "derived " << k;
}

// A new object serves as the identity case. The hint is a flag apart from the elements, so both
// are checked: the flag could be lost while the values are right, or the reverse.
TEST(ShaderTransforms, IdentityInputsKeepTheIdentityHint) {
    CShaderTransforms transforms;
    for (u32 k = 0; k < CShaderTransforms::DerivedCount; ++k) {
        const core::matrix4& m = transforms.getDerived(k);
        EXPECT_TRUE(m.getDefinitelyIdentityMatrix()) << "derived " << k;
        EXPECT_TRUE(m == core::IdentityMatrix) << "derived " << k;
    }
}

TEST(ShaderTransforms, InverseOfASingularInputIsZeroNotStale) {
    CShaderTransforms transforms;
    core::matrix4 scale;
    scale.setScale(core::vector3df(2.f, 2.f, 2.f));
    transforms.setTransform(ETS_WORLD, scale);
    // This request fills the cache with 0.5. If the later failed inversion left the cached matrix
    // alone, that 0.5 would show up in the loop below.
    EXPECT_FLOAT_EQ(0.5f, transforms.getDerived(2)[0]);
    core::matrix4 flat;
    // A zero Y scale flattens space onto a plane, so the determinant is 0 and there is no inverse.
    flat.setScale(core::vector3df(1.f, 0.f, 1.f));
    transforms.setTransform(ETS_WORLD, flat);
    const core::matrix4& inverse = transforms.getDerived(2);
    for (u32 i = 0; i < 16; ++i)
        EXPECT_EQ(0.f, inverse[i]) << "element " << i;
}

TEST(ShaderTransforms, DequantisedWorldIsWorldTimesOffsetTimesScale) {
    std::mt19937 random(7);
    // World transforms are affine: the last row stays (0, 0, 0, 1).
    core::matrix4 world = randomMatrix(random);
    world[3] = world[7] = world[11] = 0.f;
    world[15] = 1.f;
    const core::vector3df offset(-3.f, 0.5f, 12.f), scale(0.25f, 2.f, 0.125f);
    CShaderTransforms transforms;
    transforms.setTransform(ETS_WORLD, world);
    // The cache is made clean first, so that the dirty bits checked below come from
    // dequantiseWorld().
    for (u32 k = 0; k < CShaderTransforms::DerivedCount; ++k)
        transforms.getDerived(k);
    transforms.dequantiseWorld(offset, scale);

    TMatrix t = toOracle(core::IdentityMatrix), s = toOracle(core::IdentityMatrix);
    // Elements 12 to 14 hold the translation. With world x t x s the scale acts first, so a
    // quantised y of 1 becomes 1 x 2 + 0.5 = 2.5 before the world transform sees it.
    t[12] = offset.X, t[13] = offset.Y, t[14] = offset.Z;
    s[0] = scale.X, s[5] = scale.Y, s[10] = scale.Z;
    EXPECT_TRUE(near(mul(mul(toOracle(world), t), s), transforms.getTransform(ETS_WORLD)));
    EXPECT_FALSE(transforms.getTransform(ETS_WORLD).getDefinitelyIdentityMatrix());
    // The mask keeps the 19 derived bits; the bits above them stay set from construction and would
    // spoil the comparison.
    EXPECT_EQ(CShaderTransforms::WorldDependents, transforms.getDirtyMask() & 0x7FFFF);

    // From the identity too: the hint must not survive the change.
    CShaderTransforms fresh;
    fresh.dequantiseWorld(offset, scale);
    EXPECT_FALSE(fresh.getTransform(ETS_WORLD).getDefinitelyIdentityMatrix());
    EXPECT_FLOAT_EQ(offset.Y, fresh.getDerived(0)[13]) << "model view sees the dequantised world";
}

TEST(ShaderTransforms, CameraNearAndFarFromAPerspectiveProjection) {
    const struct {
        f32 nearValue, farValue;
    } cases[] = {{1.f, 100.f}, {0.5f, 3000.f}, {10.f, 20.f}};
    for (const auto& c : cases) {
        core::matrix4 p;
        p.buildProjectionMatrixPerspectiveFov(1.f, 4.f / 3.f, c.nearValue, c.farValue);
        f32 n = 0, f = 0;
        CShaderTransforms::getCameraNearFar(p, n, f);
        // The far bound is ten times looser because the far plane is more sensitive to rounding.
        // With depth from 0 to 1, element 10 is far / (far - near), about 1.00017 for 0.5 and
        // 3000, so the far value hangs on the last few digits of a float.
        EXPECT_NEAR(c.nearValue, n, c.nearValue * 1e-4f);
        EXPECT_NEAR(c.farValue, f, c.farValue * 1e-3f);
    }
}

// Clip-space depth of view-space depth z after the fix-up: z / w.
f32 clipDepth(const core::matrix4& m, f32 z) {
    const f32 clipZ = z * m[10] + m[14];
    const f32 clipW = z * m[11] + m[15];
    return clipZ / clipW;
}

// The orientation fix-up is the driver's; a null driver supplies it.
class ProjectionFixUp : public ::testing::Test {
protected:
    // The engine is initialised before the driver is created, and TearDown() goes the other way:
    // the driver is released while the engine is still up.
    void SetUp() override {
        ASSERT_TRUE(quarn::init());
        driver = new CNullDriver(SDriverCreationParameters());
    }
    void TearDown() override {
        driver->drop();
        quarn::exit();
    }
    CNullDriver* driver = 0;
};

// Depth d in 0 to 1 has to become 2d - 1. For the perspective case elements 10 and 14 go from
// 1.0417 and -2.0833 to 1.0833 and -4.1667 when w stays z, which gives -1 at z = 2 and 1 at z =
// 50.
TEST_F(ProjectionFixUp, DepthMapsOntoOpenGLClipRange) {
    core::matrix4 perspective, ortho;
    perspective.buildProjectionMatrixPerspectiveFov(1.2f, 1.5f, 2.f, 50.f);
    ortho.buildProjectionMatrixOrtho(800.f, 480.f, -10.f, 30.f);
    const struct {
        const char* name;
        core::matrix4 matrix;
        f32 nearValue, farValue;
    } cases[] = {
        {"perspective", perspective, 2.f, 50.f},
        {"orthographic", ortho, -10.f, 30.f},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(0.f, clipDepth(c.matrix, c.nearValue), 1e-5f) << c.name << ": the engine's depth starts at 0";
        core::matrix4 fixed(c.matrix);
        // The hint is set wrongly on purpose: a fix-up that changes elements without clearing it
        // would leave a matrix that still claims to be the identity.
        fixed.setDefinitelyIdentityMatrix(true);
        CShaderTransforms::fixUpProjectionMatrix(fixed, false, *driver);
        EXPECT_FALSE(fixed.getDefinitelyIdentityMatrix()) << c.name;
        EXPECT_NEAR(-1.f, clipDepth(fixed, c.nearValue), 1e-4f) << c.name;
        EXPECT_NEAR(1.f, clipDepth(fixed, c.farValue), 1e-4f) << c.name;
        // These are the x and y scales and offsets. Without a flip or a rotation they must come
        // through bit for bit, hence the exact comparison.
        for (u32 i : {0u, 5u, 12u, 13u})
            EXPECT_EQ(c.matrix[i], fixed[i]) << c.name << " element " << i;
    }
}

TEST_F(ProjectionFixUp, FlipYMirrorsTheSecondColumnOnly) {
    core::matrix4 m;
    // Apart from element 11 the values are distinct and non-zero, so a swapped or wrongly negated
    // element shows up.
    for (u32 i = 0; i < 16; ++i)
        m[i] = (f32)(i + 1);
    m[11] = 0.f;
    core::matrix4 plain(m), flipped(m);
    CShaderTransforms::fixUpProjectionMatrix(plain, false, *driver);
    CShaderTransforms::fixUpProjectionMatrix(flipped, true, *driver);
    for (u32 i = 0; i < 16; ++i) {
        // Elements 4c + 1 produce clip-space y. The comparison is against the plain fix-up and not
        // against m, because the depth elements change in both.
        const bool mirrored = i == 1 || i == 5 || i == 9 || i == 13;
        EXPECT_EQ(mirrored ? -plain[i] : plain[i], flipped[i]) << "element " << i;
    }
}

TEST_F(ProjectionFixUp, ScreenOrientationRotatesLast) {
    core::matrix4 m;
    m.buildProjectionMatrixOrtho(800.f, 480.f, 0.f, 1.f);
    core::matrix4 upright(m);
    // This has to run before setOrientation(), since the fix-up reads the orientation from the
    // driver at the time of the call.
    CShaderTransforms::fixUpProjectionMatrix(upright, false, *driver);
    driver->setOrientation(EO_90);
    core::matrix4 rotated(m);
    CShaderTransforms::fixUpProjectionMatrix(rotated, false, *driver);
    core::matrix4 expected(upright);
    driver->fixUpProjectionMatrixOrientation(expected);
    EXPECT_TRUE(expected == rotated);
    // Without this check the test would also pass if the orientation changed nothing at all.
    EXPECT_FALSE(upright == rotated);
}

} // namespace
