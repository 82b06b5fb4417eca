/*
 * Supplies the fallback behaviour of an attribute: a getter that a kind does not override returns
 * a fixed neutral value, and a setter it does not override ignores the call. Callers can therefore
 * use any accessor on any kind without checking the type first. The text accessors are the
 * exception, since the narrow getter and the wide setter forward to their counterparts, so a kind
 * may override just one of each pair. The type name table also lives here.
 */
#include "quarn/io/attributes/IAttribute.h"

#include "AttributeText.h"

namespace quarn {
namespace io {

namespace {

// Type strings by kind; also the XML element names.
const wchar_t* const typeNames[] = {
    L"int",        // EAT_INT
    L"float",      // EAT_FLOAT
    L"string",     // EAT_STRING
    L"bool",       // EAT_BOOL
    L"enum",       // EAT_ENUM
    L"color",      // EAT_COLOR
    L"colorf",     // EAT_COLORF
    L"vector2d",   // EAT_VECTOR2D
    L"vector3d",   // EAT_VECTOR3D
    L"vector4d",   // EAT_VECTOR4D
    L"vector2di",  // EAT_VECTOR2DI
    L"vector3di",  // EAT_VECTOR3DI
    L"vector4di",  // EAT_VECTOR4DI
    L"position",   // EAT_POSITION2D
    L"rect",       // EAT_RECT
    L"matrix",     // EAT_MATRIX
    L"quaternion", // EAT_QUATERNION
    L"box3d",      // EAT_BBOX
    L"plane",      // EAT_PLANE
    L"triangle",   // EAT_TRIANGLE3D
    L"line2d",     // EAT_LINE2D
    L"line3d",     // EAT_LINE3D
    L"stringwarray", // EAT_STRINGWARRAY
    L"floatlist",  // EAT_FLOATARRAY
    L"intlist",    // EAT_INTARRAY
    L"binary",     // EAT_BINARY
    L"texture",    // EAT_TEXTURE
    L"light",      // EAT_LIGHT
    L"userPointer" // EAT_USER_POINTER
};
// This checks the number of entries, not their order. A new kind needs its string at the position
// of its enum value, since two swapped strings would still compile and give both kinds the wrong
// name.
static_assert(sizeof(typeNames) / sizeof(typeNames[0]) == EAT_COUNT, "one type string per attribute kind");

} // namespace

const wchar_t* getAttributeTypeName(E_ATTRIBUTE_TYPE type) {
    // EAT_COUNT is itself out of range, so it gives "unknown" rather than reading past the table.
    if (type < 0 || type >= EAT_COUNT)
        return L"unknown";
    return typeNames[type];
}

// A null name is stored as the empty name, as the text cannot be built from a null pointer.
IAttribute::IAttribute(const c8* name, bool isCreated) : m_name(name ? name : ""), m_isCreated(isCreated) {}

s32 IAttribute::getInt() const { return 0; }
f32 IAttribute::getFloat() const { return 0.f; }
// The color fallbacks are opaque white in both forms: 1 in each float channel matches 255 in each
// integer one.
video::SColorf IAttribute::getColorf() const { return video::SColorf(1.f, 1.f, 1.f, 1.f); }
video::SColor IAttribute::getColor() const { return video::SColor(255, 255, 255, 255); }
// The call is virtual, so a kind that overrides only getStringW gets its narrow text from here. A
// kind whose getStringW is built on getString, as in CTextureAttribute, must override getString
// too, or the two would call each other without end.
core::stringc IAttribute::getString() const { return attributeText::narrow(getStringW()); }
core::stringw IAttribute::getStringW() const { return core::stringw(); }
stringw_array IAttribute::getArray() const { return stringw_array(); }
bool IAttribute::getBool() const { return false; }
// The buffer stays untouched, so a caller that needs defined bytes from every kind must fill it
// beforehand.
void IAttribute::getBinary(void*, s32) const {}
core::vector3df IAttribute::getVector3d() const { return core::vector3df(0, 0, 0); }
core::vector4df IAttribute::getVector4d() const { return core::vector4df(0, 0, 0, 0); }
core::position2di IAttribute::getPosition() const { return core::position2di(0, 0); }
core::recti IAttribute::getRect() const { return core::recti(0, 0, 0, 0); }
// The identity rotation, in step with the identity matrix below, so applying either fallback
// changes nothing.
core::quaternion IAttribute::getQuaternion() const { return core::quaternion(0, 0, 0, 1); }
core::matrix4 IAttribute::getMatrix() const { return core::matrix4(core::matrix4::EM4CONST_IDENTITY); }
core::triangle3df IAttribute::getTriangle() const {
    const core::vector3df zero(0, 0, 0);
    return core::triangle3df(zero, zero, zero);
}
core::vector2df IAttribute::getVector2d() const { return core::vector2df(0, 0); }
core::vector2di IAttribute::getVector2di() const { return core::vector2di(0, 0); }
core::vector3di IAttribute::getVector3di() const { return core::vector3di(0, 0, 0); }
core::vector4di IAttribute::getVector4di() const { return core::vector4di(0, 0, 0, 0); }
// The line fallbacks run from the origin to 1 on each axis, so they have a direction and a length
// other than zero.
core::line2df IAttribute::getLine2d() const { return core::line2df(0, 0, 1, 1); }
core::line2di IAttribute::getLine2di() const { return core::line2di(0, 0, 1, 1); }
core::line3df IAttribute::getLine3d() const { return core::line3df(0, 0, 0, 1, 1, 1); }
core::line3di IAttribute::getLine3di() const { return core::line3di(0, 0, 0, 1, 1, 1); }
core::dimension2di IAttribute::getDimension2d() const { return core::dimension2di(0, 0); }
// Corners at -1 and 1 give a box centred on the origin, 2 units long on each side.
core::aabbox3df IAttribute::getBBox() const { return core::aabbox3df(-1, -1, -1, 1, 1, 1); }
core::plane3df IAttribute::getPlane() const { return core::plane3df(core::vector3df(0, 1, 0), -0.f); }
boost::intrusive_ptr<video::ITexture> IAttribute::getTexture() const { return boost::intrusive_ptr<video::ITexture>(); }
boost::intrusive_ptr<video::CLight> IAttribute::getLight() const { return boost::intrusive_ptr<video::CLight>(); }
// The fallback is a null pointer, not an empty text, so the result must be checked before it is
// read as a string.
const c8* IAttribute::getEnum() const { return 0; }
void* IAttribute::getUserPointer() const { return 0; }

void IAttribute::setInt(s32) {}
void IAttribute::setFloat(f32) {}
void IAttribute::setString(const c8*) {}
// Forwards to the virtual narrow setter, so a kind that overrides only that one, such as
// CTextureAttribute, accepts wide text as well. For a kind that overrides neither, the call ends
// in the empty setter above and the text is dropped.
void IAttribute::setString(const wchar_t* text) { setString(attributeText::narrow(text).c_str()); }
void IAttribute::setArray(const stringw_array&) {}
void IAttribute::setColor(video::SColorf) {}
void IAttribute::setColor(video::SColor) {}
void IAttribute::setBool(bool) {}
void IAttribute::setBinary(const void*, s32) {}
void IAttribute::setVector2d(const core::vector2df&) {}
void IAttribute::setVector3d(const core::vector3df&) {}
void IAttribute::setVector4d(const core::vector4df&) {}
void IAttribute::setPosition(const core::position2di&) {}
void IAttribute::setRect(const core::recti&) {}
void IAttribute::setQuaternion(const core::quaternion&) {}
void IAttribute::setMatrix(const core::matrix4&) {}
void IAttribute::setTriangle(const core::triangle3df&) {}
void IAttribute::setVector2di(const core::vector2di&) {}
void IAttribute::setVector3di(const core::vector3di&) {}
void IAttribute::setVector4di(const core::vector4di&) {}
void IAttribute::setLine2d(const core::line2df&) {}
void IAttribute::setLine2d(const core::line2di&) {}
void IAttribute::setLine3d(const core::line3df&) {}
void IAttribute::setLine3d(const core::line3di&) {}
void IAttribute::setDimension2d(const core::dimension2di&) {}
void IAttribute::setBBox(const core::aabbox3df&) {}
void IAttribute::setPlane(const core::plane3df&) {}
void IAttribute::setUserPointer(void*) {}
// Both arguments are ignored here, so a kind without enum support keeps its value and the caller
// gets no sign of it.
void IAttribute::setEnum(const c8*, const c8* const*) {}
void IAttribute::setTexture(const boost::intrusive_ptr<video::ITexture>&) {}
void IAttribute::setLight(const boost::intrusive_ptr<video::CLight>&) {}

} // namespace io
} // namespace quarn
