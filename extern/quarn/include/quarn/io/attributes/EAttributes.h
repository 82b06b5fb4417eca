#pragma once

namespace quarn {
namespace io {

// Kind of an attribute; the number is what getType answers and the type
// string (below) is also the attribute's XML element name.
enum E_ATTRIBUTE_TYPE {
    EAT_INT = 0,
    EAT_FLOAT = 1,
    EAT_STRING = 2,
    EAT_BOOL = 3,
    EAT_ENUM = 4,
    EAT_COLOR = 5,
    EAT_COLORF = 6,
    EAT_VECTOR2D = 7,
    EAT_VECTOR3D = 8,
    EAT_VECTOR4D = 9,
    EAT_VECTOR2DI = 10,
    EAT_VECTOR3DI = 11,
    EAT_VECTOR4DI = 12,
    EAT_POSITION2D = 13,
    EAT_RECT = 14,
    EAT_MATRIX = 15,
    EAT_QUATERNION = 16,
    EAT_BBOX = 17,
    EAT_PLANE = 18,
    EAT_TRIANGLE3D = 19,
    EAT_LINE2D = 20,
    EAT_LINE3D = 21,
    EAT_STRINGWARRAY = 22,
    EAT_FLOATARRAY = 23,
    EAT_INTARRAY = 24,
    EAT_BINARY = 25,
    EAT_TEXTURE = 26,
    EAT_LIGHT = 27,
    EAT_USER_POINTER = 28,
    EAT_COUNT = 29,
    // What a collection answers for a name or index it does not hold.
    EAT_UNKNOWN = 30
};

// The type string of a kind; "unknown" for EAT_UNKNOWN and anything out of range.
const wchar_t* getAttributeTypeName(E_ATTRIBUTE_TYPE type);

} // namespace io
} // namespace quarn
