#pragma once

#include "quarn/core/CMatrix4.h"
#include "quarn/core/vector3d.h"
#include "quarn/video/shader/EShaderParameterType.h"
#include "quarn/video/driver/ETransformationState.h"

namespace quarn {
namespace video {

class IVideoDriver;

// The transforms as the GLSL programs see them: the shader copies of view,
// world and projection (the projection already converted to OpenGL's depth
// range) and the nineteen matrices derived from them, each recomputed only
// when a program asks for it after one of its inputs changed. The driver
// keeps the caller's own copies; this holds what the automatic uniforms
// read. Main thread only.
class CShaderTransforms {
public:
    // Derived matrix k is the one of parameter type ESPT_MODEL_VIEW_MATRIX + k.
    static constexpr u32 DerivedCount = 19;
    static constexpr u32 FirstDerivedType = ESPT_MODEL_VIEW_MATRIX;
    // The derived matrices that read each input.
    static constexpr u32 WorldDependents = 0xDCE7;
    static constexpr u32 ViewDependents = 0xEF7B;
    static constexpr u32 ProjectionDependents = 0x78A52;

    // All three the identity; every derived matrix stale.
    CShaderTransforms();

    // Stores the shader copy and marks the matrices that depend on it. The
    // projection is expected in its fixed-up form (fixUpProjectionMatrix);
    // a state past the projection is ignored.
    void setTransform(E_TRANSFORMATION_STATE state, const core::matrix4& matrix);
    const core::matrix4& getTransform(E_TRANSFORMATION_STATE state) const;

    // Derived matrix k (0 .. DerivedCount - 1), recomputed first when stale.
    // An inverse of a singular matrix is the zero matrix.
    const core::matrix4& getDerived(u32 k);
    // Bit k: derived matrix k is stale.
    u32 getDirtyMask() const { return m_dirty; }

    // Replaces the shader world W by W * T(offset) * S(scale), the transform
    // that expands quantised positions; the caller sets the world back after
    // the draw's uniforms are sent.
    void dequantiseWorld(const core::vector3df& offset, const core::vector3df& scale);

    // The camera's clip planes from a projection in the engine's 0..1 depth
    // convention (the caller's, not the fixed-up copy).
    static void getCameraNearFar(const core::matrix4& projection, f32& nearValue, f32& farValue);

    // Converts an engine projection (depth 0..1, left-handed) to OpenGL's
    // clip range -1..1, mirrors y while drawing into a render target, and
    // rotates for the driver's screen orientation.
    static void fixUpProjectionMatrix(core::matrix4& matrix, bool flipY, const IVideoDriver& driver);

private:
    void recompute(u32 k);

    core::matrix4 m_transforms[ETS_COUNT];
    core::matrix4 m_derived[DerivedCount];
    u32 m_dirty;
};

} // namespace video
} // namespace quarn
