/*
 * Gives each number-list kind its length and mode, and implements the readings in which some kinds
 * differ from a plain list. The table at the top supplies the layout that the kind template passes
 * to the list's constructor. Colours convert between four float channels and a packed integer or
 * hexadecimal text. The remaining overrides derive a matrix, quaternion or plane from the stored
 * numbers at each call, without changing them.
 */
#include "CNumbersKinds.h"

#include "AttributeColor.h"
#include "AttributeText.h"

#include <cmath>
#include <cstdio>

namespace quarn {
namespace io {

namespace {

struct SNumbersLayout {
    u32 count;
    bool isFloat;
};

// Indexed by the kind's enum value, so the rows must stay in enum order. The assertion below
// checks the number of rows but not their order.
const SNumbersLayout layouts[] = {
    {0, false},  // EAT_INT
    {0, false},  // EAT_FLOAT
    {0, false},  // EAT_STRING
    {0, false},  // EAT_BOOL
    {0, false},  // EAT_ENUM
    {4, true},   // EAT_COLOR: red, green, blue, alpha
    {4, true},   // EAT_COLORF
    {2, true},   // EAT_VECTOR2D
    {3, true},   // EAT_VECTOR3D
    {4, true},   // EAT_VECTOR4D
    {2, false},  // EAT_VECTOR2DI
    {3, false},  // EAT_VECTOR3DI
    {4, false},  // EAT_VECTOR4DI
    {2, false},  // EAT_POSITION2D
    {4, false},  // EAT_RECT: upper-left x, y, lower-right x, y
    {16, true},  // EAT_MATRIX: memory order
    {4, true},   // EAT_QUATERNION: x, y, z, w
    {6, true},   // EAT_BBOX: minimum, maximum
    {4, true},   // EAT_PLANE: normal, D
    {9, true},   // EAT_TRIANGLE3D: A, B, C
    {4, true},   // EAT_LINE2D: start, end
    {6, true},   // EAT_LINE3D: start, end
    {0, false},  // EAT_STRINGWARRAY
    {0, true},   // EAT_FLOATARRAY
    {0, false},  // EAT_INTARRAY
    {0, false},  // EAT_BINARY
    {0, false},  // EAT_TEXTURE
    {0, false},  // EAT_LIGHT
    {0, false},  // EAT_USER_POINTER
};
static_assert(sizeof(layouts) / sizeof(layouts[0]) == EAT_COUNT, "one list layout per attribute kind");

// The collection's conversion of 8-bit channels: times the float nearest 1/255.
const f32 byteToChannel = 0.003921569f;

} // namespace

// The range check comes before the table lookup; a kind outside the enum reports 0 numbers.
u32 getNumbersCount(E_ATTRIBUTE_TYPE kind) { return kind >= 0 && kind < EAT_COUNT ? layouts[kind].count : 0; }
bool getNumbersAreFloats(E_ATTRIBUTE_TYPE kind) { return kind >= 0 && kind < EAT_COUNT && layouts[kind].isFloat; }

// Colours

s32 CColourNumbersAttribute::getInt() const {
    using namespace attributeColor;
    const video::SColor c = getColor();
    // Alpha 255 with red 1 and no green or blue packs to 255 + 256 = 511. Blue of 128 or more sets
    // the sign bit, so the result is negative.
    return (s32)(alpha(c) | (red(c) << 8) | (green(c) << 16) | (blue(c) << 24));
}

// Going through unsigned keeps the result from turning negative: blue 255 alone is -16777216 as an
// integer but reads as 4278190080 here.
f32 CColourNumbersAttribute::getFloat() const { return (f32)(u32)getInt(); }

void CColourNumbersAttribute::setInt(s32 value) {
    // Unsigned bits make the right shifts bring in zeros. The list order is red, green, blue,
    // alpha, although alpha sits in the lowest byte.
    const u32 bits = (u32)value;
    const f32 values[] = {((bits >> 8) & 0xff) * byteToChannel, ((bits >> 16) & 0xff) * byteToChannel,
                          ((bits >> 24) & 0xff) * byteToChannel, (bits & 0xff) * byteToChannel};
    store(values);
}

void CColourNumbersAttribute::setFloat(f32 value) { setInt(attributeText::floatToInt(value)); }

core::stringc CColorAttribute::getString() const {
    using namespace attributeColor;
    const video::SColor c = getColor();
    c8 text[16];
    // Eight digits and the terminator fit the buffer; opaque red gives "ffff0000".
    std::snprintf(text, sizeof(text), "%02x%02x%02x%02x", alpha(c), red(c), green(c), blue(c));
    return core::stringc(text);
}

core::stringw CColorAttribute::getStringW() const { return attributeText::widen(getString()); }

// Channels the text does not supply read as 0.
void CColorAttribute::setString(const c8* text) {
    unsigned int a = 0, r = 0, g = 0, b = 0;
    // Scanning stops at the first pair that does not match, so "ff80" sets alpha 255 and red 128
    // and leaves green and blue at 0.
    if (text)
        std::sscanf(text, "%02x%02x%02x%02x", &a, &r, &g, &b);
    setColor(attributeColor::make(r, g, b, a));
}

// Matrix readings

core::matrix4 CIdentityMatrixNumbersAttribute::getMatrix() const {
    return core::matrix4(core::matrix4::EM4CONST_IDENTITY);
}

core::matrix4 CTranslationNumbersAttribute::getMatrix() const {
    core::matrix4 m(core::matrix4::EM4CONST_IDENTITY);
    // Elements 12 to 14 hold the translation; a fourth number in the list is not used.
    m[12] = floatAt(0);
    m[13] = floatAt(1);
    m[14] = floatAt(2);
    return m;
}

core::matrix4 CRotationNumbersAttribute::getMatrix() const {
    const f32 x = floatAt(0), y = floatAt(1), z = floatAt(2), w = floatAt(3);
    core::matrix4 m(core::matrix4::EM4CONST_IDENTITY);
    // For x = y = w = 0 and z = 1, a half turn about Z, elements 0 and 5 become -1 and element 10
    // stays 1. An all-zero list gives the identity.
    m[0] = 1.f - 2.f * (y * y + z * z);
    m[1] = 2.f * (x * y - w * z);
    m[2] = 2.f * (x * z + w * y);
    m[3] = 0.f;
    m[4] = 2.f * (x * y + w * z);
    m[5] = 1.f - 2.f * (x * x + z * z);
    m[6] = 2.f * (y * z - w * x);
    m[7] = 0.f;
    m[8] = 2.f * (x * z - w * y);
    m[9] = 2.f * (y * z + w * x);
    m[10] = 1.f - 2.f * (x * x + y * y);
    m[11] = m[12] = m[13] = m[14] = 0.f;
    m[15] = 1.f;
    return m;
}

// Trace method; ties fall to the later branch.
core::quaternion CMatrixNumbersAttribute::getQuaternion() const {
    const core::matrix4 mat = getMatrix();
    const f32* m = mat.pointer();
    f32 x, y, z, w;
    // The trace is 4w² - 1 for a unit quaternion's matrix. When it is not positive, the branches
    // below solve for the component with the largest diagonal element first, which keeps the
    // divisor s away from zero. The half turn about Z has trace -1 and reaches the last branch: s
    // = 2, z = 1, the rest 0. The signs of the differences must match the layout written by
    // CRotationNumbersAttribute.
    const f32 t = m[0] + m[5] + m[10];
    if (t > 0.f) {
        const f32 s = sqrtf(t + 1.f);
        const f32 k = 0.5f / s;
        w = s * 0.5f;
        x = (m[9] - m[6]) * k;
        y = (m[2] - m[8]) * k;
        z = (m[4] - m[1]) * k;
    } else if (m[0] > m[5] && m[0] > m[10]) {
        const f32 s = sqrtf(1.f + m[0] - m[5] - m[10]);
        const f32 k = 0.5f / s;
        x = s * 0.5f;
        y = (m[1] + m[4]) * k;
        z = (m[8] + m[2]) * k;
        w = (m[9] - m[6]) * k;
    } else if (m[5] > m[10]) {
        const f32 s = sqrtf(1.f + m[5] - m[0] - m[10]);
        const f32 k = 0.5f / s;
        y = s * 0.5f;
        x = (m[1] + m[4]) * k;
        z = (m[6] + m[9]) * k;
        w = (m[2] - m[8]) * k;
    } else {
        const f32 s = sqrtf(1.f + m[10] - m[0] - m[5]);
        const f32 k = 0.5f / s;
        z = s * 0.5f;
        x = (m[2] + m[8]) * k;
        y = (m[6] + m[9]) * k;
        w = (m[4] - m[1]) * k;
    }
    // A matrix with scaling gives a quaternion that is not of unit length, so it is normalised
    // here.
    const f32 n = x * x + y * y + z * z + w * w;
    if (n != 1.f) {
        const f32 length = sqrtf(n);
        x /= length;
        y /= length;
        z /= length;
        w /= length;
    }
    return core::quaternion(x, y, z, w);
}

// normal = (C - A) x (B - A), normalised unless zero; D = -(normal . A).
core::plane3df CTriangleNumbersAttribute::getPlane() const {
    const core::triangle3df t = getTriangle();
    const core::vector3df& a = t.pointA;
    const core::vector3df& b = t.pointB;
    const core::vector3df& c = t.pointC;
    // The order of the product fixes which way the normal faces: A (0,0,2), B (1,0,2), C (0,1,2)
    // give normal (0,0,-1) and D = 2.
    core::vector3df n((b.Z - a.Z) * (c.Y - a.Y) - (b.Y - a.Y) * (c.Z - a.Z),
                      (b.X - a.X) * (c.Z - a.Z) - (b.Z - a.Z) * (c.X - a.X),
                      (b.Y - a.Y) * (c.X - a.X) - (b.X - a.X) * (c.Y - a.Y));
    const f32 lengthSQ = n.X * n.X + n.Y * n.Y + n.Z * n.Z;
    // Points on one line give a zero normal, which must not be divided by its length.
    if (lengthSQ != 0.f) {
        const f32 scale = 1.f / sqrtf(lengthSQ);
        n = core::vector3df(n.X * scale, n.Y * scale, n.Z * scale);
    }
    const f32 d = -(n.X * a.X + n.Y * a.Y + n.Z * a.Z);
    return core::plane3df(n, d);
}

} // namespace io
} // namespace quarn
