#pragma once

#include "quarn/io/attributes/IAttribute.h"

namespace quarn {
namespace io {

// An ordered set of named, typed values in a tree of named groups.
//
// Every operation works on the current group only: by-name operations find the
// first attribute whose name matches byte for byte (case-sensitive), indices
// run over the current group's list from 0. Adders always append, so a second
// add under a taken name makes an attribute that by-name operations never
// reach. A by-name setter converts into the kind of the attribute it finds and
// otherwise appends a new attribute of the value's kind. Getters answer the
// absent value given beside each family for a missing name or an index out of
// range, which can differ from what an attribute of another kind answers.
// Nothing reports an error. Count starts at 1.
class IAttributes : public IReferenceCounted {
public:
    // Structure.
    virtual s32 getAttributeCount() const = 0;
    // Null when the index is out of range.
    virtual const c8* getAttributeName(s32 index) const = 0;
    // EAT_UNKNOWN when absent.
    virtual E_ATTRIBUTE_TYPE getAttributeType(const c8* attributeName) const = 0;
    virtual E_ATTRIBUTE_TYPE getAttributeType(s32 index) const = 0;
    // "unknown" when absent.
    virtual const wchar_t* getAttributeTypeString(const c8* attributeName) const = 0;
    virtual const wchar_t* getAttributeTypeString(s32 index) const = 0;
    virtual bool existsAttribute(const c8* attributeName) const = 0;
    // Index of the first attribute of that name, or -1.
    virtual s32 findAttribute(const c8* attributeName) const = 0;
    // Releases every attribute and group and makes the root current.
    virtual void clear() = 0;
    // Enters the child group of that name, creating it first when there is none.
    virtual void push(const c8* groupName) = 0;
    // The group named groupName followed by the decimal index ("light" and 2: "light2").
    virtual void push(const c8* groupName, s32 index) = 0;
    // The group "group" followed by the decimal index.
    virtual void push(s32 index) = 0;
    // Back to the parent group; at the root it stays at the root.
    virtual void pop() = 0;
    virtual s32 getGroupsCount() const = 0;
    // Enters the index-th child group (undone by pop); an index out of range changes nothing.
    virtual void setGroup(u32 index) = 0;
    // Empty at the root.
    virtual const core::stringc& getGroupName() const = 0;

    // Integer (absent: 0).
    virtual void addInt(const c8* attributeName, s32 value, bool isCreated) = 0;
    virtual void addStringAsInt(const c8* attributeName, const wchar_t* value, bool isCreated) = 0;
    virtual void setAttribute(const c8* attributeName, s32 value) = 0;
    virtual s32 getInt(const c8* attributeName) const = 0;
    virtual s32 getInt(s32 index) const = 0;
    virtual void setAttribute(s32 index, s32 value) = 0;

    // Float (absent: 0).
    virtual void addFloat(const c8* attributeName, f32 value, bool isCreated) = 0;
    virtual void addStringAsFloat(const c8* attributeName, const wchar_t* value, bool isCreated) = 0;
    virtual void setAttribute(const c8* attributeName, f32 value) = 0;
    virtual f32 getFloat(const c8* attributeName) const = 0;
    virtual f32 getFloat(s32 index) const = 0;
    virtual void setAttribute(s32 index, f32 value) = 0;

    // Narrow text (absent: empty). A null text adds the empty text; given to the
    // by-name setter it removes the attribute of that name.
    virtual void addString(const c8* attributeName, const c8* value, bool isCreated) = 0;
    virtual void setAttribute(const c8* attributeName, const c8* value) = 0;
    virtual core::stringc getString(const c8* attributeName) const = 0;
    // Copies the text form into target, cut to targetSize - 1 characters and
    // always terminated; absent names give the empty text. Nothing is written
    // when targetSize is 0 or less.
    virtual void getString(const c8* attributeName, c8* target, s32 targetSize) const = 0;
    virtual core::stringc getString(s32 index) const = 0;
    virtual void setAttribute(s32 index, const c8* value) = 0;

    // Wide text (absent: empty), as the narrow family.
    virtual void addString(const c8* attributeName, const wchar_t* value, bool isCreated) = 0;
    virtual void setAttribute(const c8* attributeName, const wchar_t* value) = 0;
    virtual core::stringw getStringW(const c8* attributeName) const = 0;
    virtual void getStringW(const c8* attributeName, wchar_t* target, s32 targetSize) const = 0;
    virtual core::stringw getStringW(s32 index) const = 0;
    virtual void setAttribute(s32 index, const wchar_t* value) = 0;

    // Binary data, kept as two lower-case hexadecimal digits per byte. Getters
    // write at most maxSizeInBytes bytes, zero-filling past the data; absent
    // attributes leave the buffer untouched.
    virtual void addBinary(const c8* attributeName, const void* data, s32 dataSizeInBytes, bool isCreated) = 0;
    virtual void addStringAsBinary(const c8* attributeName, const wchar_t* value, bool isCreated) = 0;
    virtual void setAttribute(const c8* attributeName, const void* data, s32 dataSizeInBytes) = 0;
    virtual void getBinaryData(const c8* attributeName, void* outData, s32 maxSizeInBytes) const = 0;
    virtual void getBinaryData(s32 index, void* outData, s32 maxSizeInBytes) const = 0;
    virtual void setAttribute(s32 index, const void* data, s32 dataSizeInBytes) = 0;

    // List of wide texts (absent: empty list); no text adder.
    virtual void addArray(const c8* attributeName, const stringw_array& value, bool isCreated) = 0;
    virtual void setAttribute(const c8* attributeName, const stringw_array& value) = 0;
    virtual stringw_array getArray(const c8* attributeName) const = 0;
    virtual stringw_array getArray(s32 index) const = 0;
    virtual void setAttribute(s32 index, const stringw_array& value) = 0;

    // Boolean (absent: false).
    virtual void addBool(const c8* attributeName, bool value, bool isCreated) = 0;
    virtual void addStringAsBool(const c8* attributeName, const wchar_t* value, bool isCreated) = 0;
    virtual void setAttribute(const c8* attributeName, bool value) = 0;
    virtual bool getBool(const c8* attributeName) const = 0;
    virtual bool getBool(s32 index) const = 0;
    virtual void setAttribute(s32 index, bool value) = 0;

    // Enumeration: a value text and a null-terminated list of literal texts.
    virtual void addEnum(const c8* attributeName, const c8* enumValue, const c8* const* enumerationLiterals, bool isCreated) = 0;
    // The literal at enumValue, or the empty value when out of range.
    virtual void addEnum(const c8* attributeName, s32 enumValue, const c8* const* enumerationLiterals, bool isCreated) = 0;
    virtual void setAttribute(const c8* attributeName, const c8* enumValue, const c8* const* enumerationLiterals) = 0;
    // The value text; null when absent or not an enumeration.
    virtual const c8* getEnum(const c8* attributeName) const = 0;
    // Index of the value text in the caller's list (case-sensitive), or -1.
    virtual s32 getEnum(const c8* attributeName, const c8* const* enumerationLiteralsToUse) const = 0;
    virtual s32 getEnum(s32 index, const c8* const* enumerationLiteralsToUse) const = 0;
    virtual const c8* getEnum(s32 index) const = 0;
    // Replaces outLiterals with the stored literals of an enumeration attribute; otherwise untouched.
    virtual void getAttributeEnumerationLiteralsOfEnumeration(const c8* attributeName, stringc_array& outLiterals) const = 0;
    virtual void getAttributeEnumerationLiteralsOfEnumeration(s32 index, stringc_array& outLiterals) const = 0;
    virtual void setAttribute(s32 index, const c8* enumValue, const c8* const* enumerationLiterals) = 0;

    // Colour of 8-bit channels (absent: all channels 0).
    virtual void addColor(const c8* attributeName, video::SColor value, bool isCreated) = 0;
    virtual void addStringAsColor(const c8* attributeName, const wchar_t* value, bool isCreated) = 0;
    virtual void setAttribute(const c8* attributeName, video::SColor value) = 0;
    virtual video::SColor getColor(const c8* attributeName) const = 0;
    virtual video::SColor getColor(s32 index) const = 0;
    virtual void setAttribute(s32 index, video::SColor value) = 0;

    // Colour of floats (absent: (0, 0, 0, 1)).
    virtual void addColorf(const c8* attributeName, video::SColorf value, bool isCreated) = 0;
    virtual void addStringAsColorf(const c8* attributeName, const wchar_t* value, bool isCreated) = 0;
    virtual void setAttribute(const c8* attributeName, video::SColorf value) = 0;
    virtual video::SColorf getColorf(const c8* attributeName) const = 0;
    virtual video::SColorf getColorf(s32 index) const = 0;
    virtual void setAttribute(s32 index, video::SColorf value) = 0;

    // Integer vectors (absent: zero). A 2D position is the same type as a 2D
    // integer vector here: setAttribute with a position creates a vector2di
    // attribute; setPosition2d creates the position kind.
    virtual void addVector2di(const c8* attributeName, const core::vector2di& value, bool isCreated) = 0;
    virtual void addStringAsVector2di(const c8* attributeName, const wchar_t* value, bool isCreated) = 0;
    virtual void setAttribute(const c8* attributeName, const core::vector2di& value) = 0;
    virtual core::vector2di getVector2di(const c8* attributeName) const = 0;
    virtual core::vector2di getVector2di(s32 index) const = 0;
    virtual void setAttribute(s32 index, const core::vector2di& value) = 0;

    virtual void addVector3di(const c8* attributeName, const core::vector3di& value, bool isCreated) = 0;
    virtual void addStringAsVector3di(const c8* attributeName, const wchar_t* value, bool isCreated) = 0;
    virtual void setAttribute(const c8* attributeName, const core::vector3di& value) = 0;
    virtual core::vector3di getVector3di(const c8* attributeName) const = 0;
    virtual core::vector3di getVector3di(s32 index) const = 0;
    virtual void setAttribute(s32 index, const core::vector3di& value) = 0;

    virtual void addVector4di(const c8* attributeName, const core::vector4di& value, bool isCreated) = 0;
    virtual void addStringAsVector4di(const c8* attributeName, const wchar_t* value, bool isCreated) = 0;
    virtual void setAttribute(const c8* attributeName, const core::vector4di& value) = 0;
    virtual core::vector4di getVector4di(const c8* attributeName) const = 0;
    virtual core::vector4di getVector4di(s32 index) const = 0;
    virtual void setAttribute(s32 index, const core::vector4di& value) = 0;

    // Float vectors (absent: zero).
    virtual void addVector2d(const c8* attributeName, const core::vector2df& value, bool isCreated) = 0;
    virtual void addStringAsVector2d(const c8* attributeName, const wchar_t* value, bool isCreated) = 0;
    virtual void setAttribute(const c8* attributeName, const core::vector2df& value) = 0;
    virtual core::vector2df getVector2d(const c8* attributeName) const = 0;
    virtual core::vector2df getVector2d(s32 index) const = 0;
    virtual void setAttribute(s32 index, const core::vector2df& value) = 0;

    virtual void addVector3d(const c8* attributeName, const core::vector3df& value, bool isCreated) = 0;
    virtual void addStringAsVector3d(const c8* attributeName, const wchar_t* value, bool isCreated) = 0;
    virtual void setAttribute(const c8* attributeName, const core::vector3df& value) = 0;
    virtual core::vector3df getVector3d(const c8* attributeName) const = 0;
    virtual core::vector3df getVector3d(s32 index) const = 0;
    virtual void setAttribute(s32 index, const core::vector3df& value) = 0;

    virtual void addVector4d(const c8* attributeName, const core::vector4df& value, bool isCreated) = 0;
    virtual void addStringAsVector4d(const c8* attributeName, const wchar_t* value, bool isCreated) = 0;
    virtual void setAttribute(const c8* attributeName, const core::vector4df& value) = 0;
    virtual core::vector4df getVector4d(const c8* attributeName) const = 0;
    virtual core::vector4df getVector4d(s32 index) const = 0;
    virtual void setAttribute(s32 index, const core::vector4df& value) = 0;

    // Position (absent: zero). The setters are named, since the type cannot
    // choose them: an absent name gets a "position" attribute.
    virtual void addPosition2d(const c8* attributeName, const core::position2di& value, bool isCreated) = 0;
    virtual void addStringAsPosition2d(const c8* attributeName, const wchar_t* value, bool isCreated) = 0;
    virtual void setPosition2d(const c8* attributeName, const core::position2di& value) = 0;
    virtual core::position2di getPosition2d(const c8* attributeName) const = 0;
    virtual core::position2di getPosition2d(s32 index) const = 0;
    virtual void setPosition2d(s32 index, const core::position2di& value) = 0;

    // Rectangle (absent: zero).
    virtual void addRect(const c8* attributeName, const core::recti& value, bool isCreated) = 0;
    virtual void addStringAsRect(const c8* attributeName, const wchar_t* value, bool isCreated) = 0;
    virtual void setAttribute(const c8* attributeName, const core::recti& value) = 0;
    virtual core::recti getRect(const c8* attributeName) const = 0;
    virtual core::recti getRect(s32 index) const = 0;
    virtual void setAttribute(s32 index, const core::recti& value) = 0;

    // Matrix (absent: identity).
    virtual void addMatrix(const c8* attributeName, const core::matrix4& value, bool isCreated) = 0;
    virtual void addStringAsMatrix(const c8* attributeName, const wchar_t* value, bool isCreated) = 0;
    virtual void setAttribute(const c8* attributeName, const core::matrix4& value) = 0;
    virtual core::matrix4 getMatrix(const c8* attributeName) const = 0;
    virtual core::matrix4 getMatrix(s32 index) const = 0;
    virtual void setAttribute(s32 index, const core::matrix4& value) = 0;

    // Quaternion (absent: (0, 1, 0, 0) in X, Y, Z, W order, not the identity).
    virtual void addQuaternion(const c8* attributeName, const core::quaternion& value, bool isCreated) = 0;
    virtual void addStringAsQuaternion(const c8* attributeName, const wchar_t* value, bool isCreated) = 0;
    virtual void setAttribute(const c8* attributeName, const core::quaternion& value) = 0;
    virtual core::quaternion getQuaternion(const c8* attributeName) const = 0;
    virtual core::quaternion getQuaternion(s32 index) const = 0;
    virtual void setAttribute(s32 index, const core::quaternion& value) = 0;

    // Box (absent: all components 0).
    virtual void addBox3d(const c8* attributeName, const core::aabbox3df& value, bool isCreated) = 0;
    virtual void addStringAsBox3d(const c8* attributeName, const wchar_t* value, bool isCreated) = 0;
    virtual void setAttribute(const c8* attributeName, const core::aabbox3df& value) = 0;
    virtual core::aabbox3df getBox3d(const c8* attributeName) const = 0;
    virtual core::aabbox3df getBox3d(s32 index) const = 0;
    virtual void setAttribute(s32 index, const core::aabbox3df& value) = 0;

    // Plane (absent: normal (0, 1, 0), D -0.0).
    virtual void addPlane3d(const c8* attributeName, const core::plane3df& value, bool isCreated) = 0;
    virtual void addStringAsPlane3d(const c8* attributeName, const wchar_t* value, bool isCreated) = 0;
    virtual void setAttribute(const c8* attributeName, const core::plane3df& value) = 0;
    virtual core::plane3df getPlane3d(const c8* attributeName) const = 0;
    virtual core::plane3df getPlane3d(s32 index) const = 0;
    virtual void setAttribute(s32 index, const core::plane3df& value) = 0;

    // Triangle (absent: zero).
    virtual void addTriangle3d(const c8* attributeName, const core::triangle3df& value, bool isCreated) = 0;
    virtual void addStringAsTriangle3d(const c8* attributeName, const wchar_t* value, bool isCreated) = 0;
    virtual void setAttribute(const c8* attributeName, const core::triangle3df& value) = 0;
    virtual core::triangle3df getTriangle3d(const c8* attributeName) const = 0;
    virtual core::triangle3df getTriangle3d(s32 index) const = 0;
    virtual void setAttribute(s32 index, const core::triangle3df& value) = 0;

    // Lines of floats (absent: all components 0).
    virtual void addLine2d(const c8* attributeName, const core::line2df& value, bool isCreated) = 0;
    virtual void addStringAsLine2d(const c8* attributeName, const wchar_t* value, bool isCreated) = 0;
    virtual void setAttribute(const c8* attributeName, const core::line2df& value) = 0;
    virtual core::line2df getLine2d(const c8* attributeName) const = 0;
    virtual core::line2df getLine2d(s32 index) const = 0;
    virtual void setAttribute(s32 index, const core::line2df& value) = 0;

    virtual void addLine3d(const c8* attributeName, const core::line3df& value, bool isCreated) = 0;
    virtual void addStringAsLine3d(const c8* attributeName, const wchar_t* value, bool isCreated) = 0;
    virtual void setAttribute(const c8* attributeName, const core::line3df& value) = 0;
    virtual core::line3df getLine3d(const c8* attributeName) const = 0;
    virtual core::line3df getLine3d(s32 index) const = 0;
    virtual void setAttribute(s32 index, const core::line3df& value) = 0;

    // Texture (absent: empty); its text is resolved through the collection's resolver.
    virtual void addTexture(const c8* attributeName, const boost::intrusive_ptr<video::ITexture>& value, bool isCreated) = 0;
    virtual void addStringAsTexture(const c8* attributeName, const wchar_t* value, bool isCreated) = 0;
    virtual void setAttribute(const c8* attributeName, const boost::intrusive_ptr<video::ITexture>& value) = 0;
    virtual boost::intrusive_ptr<video::ITexture> getTexture(const c8* attributeName) const = 0;
    virtual boost::intrusive_ptr<video::ITexture> getTexture(s32 index) const = 0;
    virtual void setAttribute(s32 index, const boost::intrusive_ptr<video::ITexture>& value) = 0;

    // Light (absent: empty); a light is never made from text.
    virtual void addLight(const c8* attributeName, const boost::intrusive_ptr<video::CLight>& value, bool isCreated) = 0;
    virtual void addStringAsLight(const c8* attributeName, const wchar_t* value, bool isCreated) = 0;
    virtual void setAttribute(const c8* attributeName, const boost::intrusive_ptr<video::CLight>& value) = 0;
    virtual boost::intrusive_ptr<video::CLight> getLight(const c8* attributeName) const = 0;
    virtual boost::intrusive_ptr<video::CLight> getLight(s32 index) const = 0;
    virtual void setAttribute(s32 index, const boost::intrusive_ptr<video::CLight>& value) = 0;

    // Untyped pointer, not owned (absent: null); text never becomes a pointer.
    virtual void addUserPointer(const c8* attributeName, void* value, bool isCreated) = 0;
    virtual void addStringAsUserPointer(const c8* attributeName, const wchar_t* value, bool isCreated) = 0;
    virtual void setAttribute(const c8* attributeName, void* value) = 0;
    virtual void* getUserPointer(const c8* attributeName) const = 0;
    virtual void* getUserPointer(s32 index) const = 0;
    virtual void setAttribute(s32 index, void* value) = 0;
};

// A new, empty collection (count 1) that names textures through the resolver
// (may be null; a reference is kept).
IAttributes* createAttributes(IAttributeTextureResolver* resolver = 0);

} // namespace io
} // namespace quarn
