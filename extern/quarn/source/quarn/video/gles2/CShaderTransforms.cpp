#include "CShaderTransforms.h"

#include "quarn/core/quarnAssert.h"
#include "quarn/video/driver/IVideoDriver.h"

namespace quarn {
namespace video {

namespace {

// The dependency masks must name exactly the derived matrices; a bit past
// the last one would never be cleaned.
constexpr u32 DerivedBits = (1u << CShaderTransforms::DerivedCount) - 1;
static_assert((CShaderTransforms::WorldDependents & ~DerivedBits) == 0, "world mask past the derived matrices");
static_assert((CShaderTransforms::ViewDependents & ~DerivedBits) == 0, "view mask past the derived matrices");
static_assert((CShaderTransforms::ProjectionDependents & ~DerivedBits) == 0,
              "projection mask past the derived matrices");
static_assert((CShaderTransforms::WorldDependents | CShaderTransforms::ViewDependents |
               CShaderTransforms::ProjectionDependents) == DerivedBits,
              "every derived matrix depends on some transform");
static_assert(CShaderTransforms::FirstDerivedType + CShaderTransforms::DerivedCount - 1 ==
                  ESPT_PROJECTION_MATRIX_INVERSE_TRANSPOSE,
              "derived matrices follow the parameter types");

const u32 DependentsOf[ETS_COUNT] = {
    CShaderTransforms::ViewDependents,       // ETS_VIEW
    CShaderTransforms::WorldDependents,      // ETS_WORLD
    CShaderTransforms::ProjectionDependents, // ETS_PROJECTION
};
static_assert(sizeof(DependentsOf) / sizeof(DependentsOf[0]) == ETS_COUNT, "one mask per transform");

// Inverse matrices of singular inputs become zero rather than keeping what
// an earlier, unrelated input left in the cache.
core::matrix4 inverse(const core::matrix4& m) { return core::matrix4(m, core::matrix4::EM4CONST_INVERSE); }
core::matrix4 inverseTransposed(const core::matrix4& m) {
    return core::matrix4(m, core::matrix4::EM4CONST_INVERSE_TRANSPOSED);
}
core::matrix4 transposed(const core::matrix4& m) { return m.getTransposed(); }

} // namespace

CShaderTransforms::CShaderTransforms() : m_dirty(0xFFFFFFFFu) {}

void CShaderTransforms::setTransform(E_TRANSFORMATION_STATE state, const core::matrix4& matrix) {
    if ((u32)state >= ETS_COUNT)
        return;
    m_transforms[state] = matrix;
    m_dirty |= DependentsOf[state];
}

const core::matrix4& CShaderTransforms::getTransform(E_TRANSFORMATION_STATE state) const {
    QUARN_ASSERT((u32)state < ETS_COUNT);
    return m_transforms[state];
}

const core::matrix4& CShaderTransforms::getDerived(u32 k) {
    QUARN_ASSERT(k < DerivedCount);
    if (m_dirty & (1u << k)) {
        recompute(k);
        m_dirty &= ~(1u << k);
    }
    return m_derived[k];
}

void CShaderTransforms::recompute(u32 k) {
    const core::matrix4& w = m_transforms[ETS_WORLD];
    const core::matrix4& v = m_transforms[ETS_VIEW];
    const core::matrix4& p = m_transforms[ETS_PROJECTION];
    core::matrix4& out = m_derived[k];
    // The view-projection entries (4 and 9) multiply in the order V * P.
    switch (k) {
    case 0: out = v * w; break;
    case 1: out = (p * v) * w; break;
    case 2: out = inverse(w); break;
    case 3: out = inverse(v); break;
    case 4: out = inverse(v * p); break;
    case 5: out = inverse(v * w); break;
    case 6: out = inverse((p * v) * w); break;
    case 7: out = inverseTransposed(w); break;
    case 8: out = inverseTransposed(v); break;
    case 9: out = inverseTransposed(v * p); break;
    case 10: out = inverseTransposed(v * w); break;
    case 11: out = inverseTransposed((p * v) * w); break;
    case 12: out = transposed(w); break;
    case 13: out = transposed(v); break;
    case 14: out = transposed(v * w); break;
    case 15: out = transposed((p * v) * w); break;
    case 16: out = inverse(p); break;
    case 17: out = transposed(p); break;
    case 18: out = inverseTransposed(p); break;
    }
}

void CShaderTransforms::dequantiseWorld(const core::vector3df& offset, const core::vector3df& scale) {
    core::matrix4& m = m_transforms[ETS_WORLD];
    // Writing through the element accessor clears the identity hint.
    m[12] += m[0] * offset.X + m[4] * offset.Y + m[8] * offset.Z;
    m[13] += m[1] * offset.X + m[5] * offset.Y + m[9] * offset.Z;
    m[14] += m[2] * offset.X + m[6] * offset.Y + m[10] * offset.Z;
    const f32 factors[3] = {scale.X, scale.Y, scale.Z};
    for (u32 column = 0; column < 3; ++column)
        for (u32 row = 0; row < 3; ++row)
            m[column * 4 + row] *= factors[column];
    m_dirty |= WorldDependents;
}

void CShaderTransforms::getCameraNearFar(const core::matrix4& projection, f32& nearValue, f32& farValue) {
    nearValue = -projection[14] / projection[10];
    farValue = -projection[14] / (projection[10] - 1.f);
}

void CShaderTransforms::fixUpProjectionMatrix(core::matrix4& m, bool flipY, const IVideoDriver& driver) {
    m.setDefinitelyIdentityMatrix(false);
    // Clip z becomes 2z - w. An orthographic projection has w = 1 (m11 = 0),
    // a perspective one carries the view depth in w.
    if (m[11] == 0.f) {
        m[14] = 2.f * m[14] - 1.f;
        m[10] = 2.f * m[10];
    } else {
        m[10] = 2.f * m[10] - 1.f;
        m[14] = 2.f * m[14];
    }
    // Texture targets are read bottom row first; mirroring y keeps images
    // rendered into them in file orientation.
    if (flipY) {
        m[1] = -m[1];
        m[5] = -m[5];
        m[9] = -m[9];
        m[13] = -m[13];
    }
    driver.fixUpProjectionMatrixOrientation(m);
}

} // namespace video
} // namespace quarn
