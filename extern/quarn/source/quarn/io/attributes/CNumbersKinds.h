#pragma once

// The seventeen kinds stored as number lists. Each is CNumbersAttribute with
// its kind, its count and mode (from one table) and, for a few kinds, a reading
// of its own: colours pack into an integer, vectors read as translation or
// identity matrices, quaternions and matrices read as each other, and a
// triangle reads as its plane.

#include "CNumbersAttribute.h"

namespace quarn {
namespace io {

// Count and mode of each kind's list; 0 for kinds that are not number lists.
u32 getNumbersCount(E_ATTRIBUTE_TYPE kind);
bool getNumbersAreFloats(E_ATTRIBUTE_TYPE kind);

// Both colour kinds: the integer form packs alpha in the lowest byte, then
// red, green and blue.
class CColourNumbersAttribute : public CNumbersAttribute {
public:
    using CNumbersAttribute::CNumbersAttribute;
    s32 getInt() const override;
    f32 getFloat() const override;
    void setInt(s32 value) override;
    void setFloat(f32 value) override;
};

// 2D vectors and the integer vectors: read as the identity matrix.
class CIdentityMatrixNumbersAttribute : public CNumbersAttribute {
public:
    using CNumbersAttribute::CNumbersAttribute;
    core::matrix4 getMatrix() const override;
};

// 3D and 4D float vectors: read as a translation.
class CTranslationNumbersAttribute : public CNumbersAttribute {
public:
    using CNumbersAttribute::CNumbersAttribute;
    core::matrix4 getMatrix() const override;
};

// Quaternion: read as its (unnormalised) rotation matrix.
class CRotationNumbersAttribute : public CNumbersAttribute {
public:
    using CNumbersAttribute::CNumbersAttribute;
    core::matrix4 getMatrix() const override;
};

// Matrix: read as the quaternion of its rotation.
class CMatrixNumbersAttribute : public CNumbersAttribute {
public:
    using CNumbersAttribute::CNumbersAttribute;
    core::quaternion getQuaternion() const override;
};

// Triangle: read as the plane through its points.
class CTriangleNumbersAttribute : public CNumbersAttribute {
public:
    using CNumbersAttribute::CNumbersAttribute;
    core::plane3df getPlane() const override;
};

// One number-list kind: its type number and string, and its list layout.
template <E_ATTRIBUTE_TYPE Kind, class Base = CNumbersAttribute>
class TNumbersKindAttribute : public Base {
public:
    TNumbersKindAttribute(const c8* name, bool isCreated)
        : Base(name, getNumbersCount(Kind), getNumbersAreFloats(Kind), isCreated) {}

    E_ATTRIBUTE_TYPE getType() const override { return Kind; }
    const wchar_t* getTypeString() const override { return getAttributeTypeName(Kind); }
};

// Kind "color": also written and read as eight hexadecimal digits, alpha first.
class CColorAttribute : public TNumbersKindAttribute<EAT_COLOR, CColourNumbersAttribute> {
public:
    using TNumbersKindAttribute::TNumbersKindAttribute;
    core::stringc getString() const override;
    core::stringw getStringW() const override;
    void setString(const c8* text) override;
    using IAttribute::setString;
};

typedef TNumbersKindAttribute<EAT_COLORF, CColourNumbersAttribute> CColorfAttribute;
typedef TNumbersKindAttribute<EAT_VECTOR2D, CIdentityMatrixNumbersAttribute> CVector2DAttribute;
typedef TNumbersKindAttribute<EAT_VECTOR3D, CTranslationNumbersAttribute> CVector3DAttribute;
typedef TNumbersKindAttribute<EAT_VECTOR4D, CTranslationNumbersAttribute> CVector4DAttribute;
typedef TNumbersKindAttribute<EAT_VECTOR2DI, CIdentityMatrixNumbersAttribute> CVector2DIAttribute;
typedef TNumbersKindAttribute<EAT_VECTOR3DI, CIdentityMatrixNumbersAttribute> CVector3DIAttribute;
typedef TNumbersKindAttribute<EAT_VECTOR4DI, CIdentityMatrixNumbersAttribute> CVector4DIAttribute;
typedef TNumbersKindAttribute<EAT_POSITION2D> CPosition2DAttribute;
typedef TNumbersKindAttribute<EAT_RECT> CRectAttribute;
typedef TNumbersKindAttribute<EAT_MATRIX, CMatrixNumbersAttribute> CMatrixAttribute;
typedef TNumbersKindAttribute<EAT_QUATERNION, CRotationNumbersAttribute> CQuaternionAttribute;
typedef TNumbersKindAttribute<EAT_BBOX> CBBoxAttribute;
typedef TNumbersKindAttribute<EAT_PLANE> CPlaneAttribute;
typedef TNumbersKindAttribute<EAT_TRIANGLE3D, CTriangleNumbersAttribute> CTriangleAttribute;
typedef TNumbersKindAttribute<EAT_LINE2D> CLine2dAttribute;
typedef TNumbersKindAttribute<EAT_LINE3D> CLine3dAttribute;

} // namespace io
} // namespace quarn
