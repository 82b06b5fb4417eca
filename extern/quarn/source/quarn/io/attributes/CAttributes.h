/*
 * Keeps named, typed values in a tree of groups and gives callers one cursor, m_current, to work
 * through. push and setGroup choose the group, pop goes back towards the root, and the attribute
 * calls then act on the group under the cursor. A typical value kind offers a typed add, an add
 * from text, and set and get by name or by index, with the shared work in private templates
 * parameterised by a Kind type. As the cursor is shared state, the same name or index can mean
 * another attribute after a move, so each push needs its matching pop before earlier indices apply
 * again.
 */
#pragma once

#include "quarn/io/attributes/IAttributes.h"

#include <vector>

namespace quarn {
namespace io {

// The attribute collection: a tree of groups, each an ordered list of
// attributes and an ordered list of uniquely named child groups. Lookups are
// linear scans of the current group in insertion order; the first match wins.
class CAttributes : public IAttributes {
public:
    // The resolver is optional: a plain CAttributes passes a null pointer here. explicit stops a
    // resolver pointer from turning silently into a temporary collection in a call that expects
    // one.
    explicit CAttributes(IAttributeTextureResolver* resolver = 0);
    // Members are destroyed after this body, in reverse order of declaration, so m_root is still
    // whole while the body runs. Its own destructor then empties the tree.
    ~CAttributes() override;

    // Bounds the index overloads: with three attributes the valid indices are 0, 1 and 2. Child
    // groups live in a separate vector and take no part in this numbering.
    s32 getAttributeCount() const override;
    const c8* getAttributeName(s32 index) const override;
    E_ATTRIBUTE_TYPE getAttributeType(const c8* attributeName) const override;
    // A literal 0 selects this overload and not the one by name, because int is an exact match
    // while a null pointer needs a conversion. The other name and index pairs below resolve the
    // same way.
    E_ATTRIBUTE_TYPE getAttributeType(s32 index) const override;
    const wchar_t* getAttributeTypeString(const c8* attributeName) const override;
    const wchar_t* getAttributeTypeString(s32 index) const override;
    bool existsAttribute(const c8* attributeName) const override;
    s32 findAttribute(const c8* attributeName) const override;
    // Whatever groups are dropped, m_current must end on one that still exists, since the next
    // lookup reads through it.
    void clear() override;
    void push(const c8* groupName) override;
    void push(const c8* groupName, s32 index) override;
    void push(s32 index) override;
    // SContext::parent is the only upward link in the tree, so the way back depends on it. The
    // root has no group above it to return to.
    void pop() override;
    s32 getGroupsCount() const override;
    // Unsigned, unlike the index taken by push: a caller's -1 arrives as 4294967295, so an upper
    // bound check alone covers negative input.
    void setGroup(u32 index) override;
    // Returns a reference and not a copy, so take a copy if the name must outlive the group.
    const core::stringc& getGroupName() const override;
    // isCreated comes with the add calls only. The set calls have no such parameter, so a caller
    // that must choose the flag has to add.
    void addInt(const c8* attributeName, s32 value, bool isCreated) override;
    // The text forms take wide text although attribute names are narrow.
    void addStringAsInt(const c8* attributeName, const wchar_t* value, bool isCreated) override;
    // The type of the value picks the overload: 1 goes here, 1.f to the f32 form and true to the
    // bool form. A double such as 1.0, or an unsigned 1u, converts equally well to all three and
    // is rejected as ambiguous, so cast it first.
    void setAttribute(const c8* attributeName, s32 value) override;
    // Getters carry the kind in their name because C++ cannot overload on the return type alone.
    s32 getInt(const c8* attributeName) const override;
    s32 getInt(s32 index) const override;
    void setAttribute(s32 index, s32 value) override;
    void addFloat(const c8* attributeName, f32 value, bool isCreated) override;
    void addStringAsFloat(const c8* attributeName, const wchar_t* value, bool isCreated) override;
    void setAttribute(const c8* attributeName, f32 value) override;
    f32 getFloat(const c8* attributeName) const override;
    f32 getFloat(s32 index) const override;
    void setAttribute(s32 index, f32 value) override;
    void addString(const c8* attributeName, const c8* value, bool isCreated) override;
    // A string literal lands here and not in the bool overload, since array to pointer counts as
    // an exact match and pointer to bool does not.
    void setAttribute(const c8* attributeName, const c8* value) override;
    // Returned by value: a c_str() taken straight from the result dangles once the full expression
    // ends. Keep the string in a variable first.
    core::stringc getString(const c8* attributeName) const override;
    void getString(const c8* attributeName, c8* target, s32 targetSize) const override;
    core::stringc getString(s32 index) const override;
    void setAttribute(s32 index, const c8* value) override;
    void addString(const c8* attributeName, const wchar_t* value, bool isCreated) override;
    // A bare nullptr fits the narrow, wide and void pointer overloads alike and does not compile.
    // Cast it to the pointer type that is meant.
    void setAttribute(const c8* attributeName, const wchar_t* value) override;
    core::stringw getStringW(const c8* attributeName) const override;
    void getStringW(const c8* attributeName, wchar_t* target, s32 targetSize) const override;
    core::stringw getStringW(s32 index) const override;
    void setAttribute(s32 index, const wchar_t* value) override;
    void addBinary(const c8* attributeName, const void* data, s32 dataSizeInBytes, bool isCreated) override;
    void addStringAsBinary(const c8* attributeName, const wchar_t* value, bool isCreated) override;
    void setAttribute(const c8* attributeName, const void* data, s32 dataSizeInBytes) override;
    // Returns nothing, so the caller is not told how many bytes were written and must know the
    // expected size beforehand.
    void getBinaryData(const c8* attributeName, void* outData, s32 maxSizeInBytes) const override;
    void getBinaryData(s32 index, void* outData, s32 maxSizeInBytes) const override;
    void setAttribute(s32 index, const void* data, s32 dataSizeInBytes) override;
    void addArray(const c8* attributeName, const stringw_array& value, bool isCreated) override;
    void setAttribute(const c8* attributeName, const stringw_array& value) override;
    // Returns a whole array by value; fetch it once before a loop instead of once per element.
    stringw_array getArray(const c8* attributeName) const override;
    stringw_array getArray(s32 index) const override;
    void setAttribute(s32 index, const stringw_array& value) override;
    void addBool(const c8* attributeName, bool value, bool isCreated) override;
    void addStringAsBool(const c8* attributeName, const wchar_t* value, bool isCreated) override;
    // A pointer to a const object, other than narrow or wide text, converts to bool but not to
    // void*, so passing one selects this overload and stores a flag.
    void setAttribute(const c8* attributeName, bool value) override;
    bool getBool(const c8* attributeName) const override;
    bool getBool(s32 index) const override;
    void setAttribute(s32 index, bool value) override;
    // No length comes with enumerationLiterals, so the array itself must mark its end.
    void addEnum(const c8* attributeName, const c8* enumValue, const c8* const* enumerationLiterals, bool isCreated) override;
    // A literal 0 as enumValue selects this numeric form, not a null name.
    void addEnum(const c8* attributeName, s32 enumValue, const c8* const* enumerationLiterals, bool isCreated) override;
    // Pass nullptr, not 0, for absent literals: with a string and a literal 0, this overload and
    // the binary one with a size each win on one argument, and the call is ambiguous.
    void setAttribute(const c8* attributeName, const c8* enumValue, const c8* const* enumerationLiterals) override;
    // Hands out a bare pointer that the caller does not own and must not free.
    const c8* getEnum(const c8* attributeName) const override;
    s32 getEnum(const c8* attributeName, const c8* const* enumerationLiteralsToUse) const override;
    s32 getEnum(s32 index, const c8* const* enumerationLiteralsToUse) const override;
    const c8* getEnum(s32 index) const override;
    void getAttributeEnumerationLiteralsOfEnumeration(const c8* attributeName, stringc_array& outLiterals) const override;
    void getAttributeEnumerationLiteralsOfEnumeration(s32 index, stringc_array& outLiterals) const override;
    void setAttribute(s32 index, const c8* enumValue, const c8* const* enumerationLiterals) override;
    void addColor(const c8* attributeName, video::SColor value, bool isCreated) override;
    void addStringAsColor(const c8* attributeName, const wchar_t* value, bool isCreated) override;
    void setAttribute(const c8* attributeName, video::SColor value) override;
    video::SColor getColor(const c8* attributeName) const override;
    video::SColor getColor(s32 index) const override;
    void setAttribute(s32 index, video::SColor value) override;
    void addColorf(const c8* attributeName, video::SColorf value, bool isCreated) override;
    void addStringAsColorf(const c8* attributeName, const wchar_t* value, bool isCreated) override;
    void setAttribute(const c8* attributeName, video::SColorf value) override;
    video::SColorf getColorf(const c8* attributeName) const override;
    video::SColorf getColorf(s32 index) const override;
    void setAttribute(s32 index, video::SColorf value) override;
    void addVector2di(const c8* attributeName, const core::vector2di& value, bool isCreated) override;
    void addStringAsVector2di(const c8* attributeName, const wchar_t* value, bool isCreated) override;
    void setAttribute(const c8* attributeName, const core::vector2di& value) override;
    core::vector2di getVector2di(const c8* attributeName) const override;
    core::vector2di getVector2di(s32 index) const override;
    void setAttribute(s32 index, const core::vector2di& value) override;
    void addVector3di(const c8* attributeName, const core::vector3di& value, bool isCreated) override;
    void addStringAsVector3di(const c8* attributeName, const wchar_t* value, bool isCreated) override;
    void setAttribute(const c8* attributeName, const core::vector3di& value) override;
    core::vector3di getVector3di(const c8* attributeName) const override;
    core::vector3di getVector3di(s32 index) const override;
    void setAttribute(s32 index, const core::vector3di& value) override;
    void addVector4di(const c8* attributeName, const core::vector4di& value, bool isCreated) override;
    void addStringAsVector4di(const c8* attributeName, const wchar_t* value, bool isCreated) override;
    void setAttribute(const c8* attributeName, const core::vector4di& value) override;
    core::vector4di getVector4di(const c8* attributeName) const override;
    core::vector4di getVector4di(s32 index) const override;
    void setAttribute(s32 index, const core::vector4di& value) override;
    void addVector2d(const c8* attributeName, const core::vector2df& value, bool isCreated) override;
    void addStringAsVector2d(const c8* attributeName, const wchar_t* value, bool isCreated) override;
    void setAttribute(const c8* attributeName, const core::vector2df& value) override;
    core::vector2df getVector2d(const c8* attributeName) const override;
    core::vector2df getVector2d(s32 index) const override;
    void setAttribute(s32 index, const core::vector2df& value) override;
    void addVector3d(const c8* attributeName, const core::vector3df& value, bool isCreated) override;
    void addStringAsVector3d(const c8* attributeName, const wchar_t* value, bool isCreated) override;
    void setAttribute(const c8* attributeName, const core::vector3df& value) override;
    core::vector3df getVector3d(const c8* attributeName) const override;
    core::vector3df getVector3d(s32 index) const override;
    void setAttribute(s32 index, const core::vector3df& value) override;
    void addVector4d(const c8* attributeName, const core::vector4df& value, bool isCreated) override;
    void addStringAsVector4d(const c8* attributeName, const wchar_t* value, bool isCreated) override;
    void setAttribute(const c8* attributeName, const core::vector4df& value) override;
    core::vector4df getVector4d(const c8* attributeName) const override;
    core::vector4df getVector4d(s32 index) const override;
    void setAttribute(s32 index, const core::vector4df& value) override;
    void addPosition2d(const c8* attributeName, const core::position2di& value, bool isCreated) override;
    void addStringAsPosition2d(const c8* attributeName, const wchar_t* value, bool isCreated) override;
    core::position2di getPosition2d(const c8* attributeName) const override;
    core::position2di getPosition2d(s32 index) const override;
    // Positions are written through a name of their own; setAttribute has no position2di overload.
    void setPosition2d(const c8* attributeName, const core::position2di& value) override;
    void setPosition2d(s32 index, const core::position2di& value) override;
    void addRect(const c8* attributeName, const core::recti& value, bool isCreated) override;
    void addStringAsRect(const c8* attributeName, const wchar_t* value, bool isCreated) override;
    void setAttribute(const c8* attributeName, const core::recti& value) override;
    core::recti getRect(const c8* attributeName) const override;
    core::recti getRect(s32 index) const override;
    void setAttribute(s32 index, const core::recti& value) override;
    void addMatrix(const c8* attributeName, const core::matrix4& value, bool isCreated) override;
    void addStringAsMatrix(const c8* attributeName, const wchar_t* value, bool isCreated) override;
    void setAttribute(const c8* attributeName, const core::matrix4& value) override;
    core::matrix4 getMatrix(const c8* attributeName) const override;
    core::matrix4 getMatrix(s32 index) const override;
    void setAttribute(s32 index, const core::matrix4& value) override;
    void addQuaternion(const c8* attributeName, const core::quaternion& value, bool isCreated) override;
    void addStringAsQuaternion(const c8* attributeName, const wchar_t* value, bool isCreated) override;
    void setAttribute(const c8* attributeName, const core::quaternion& value) override;
    core::quaternion getQuaternion(const c8* attributeName) const override;
    core::quaternion getQuaternion(s32 index) const override;
    void setAttribute(s32 index, const core::quaternion& value) override;
    void addBox3d(const c8* attributeName, const core::aabbox3df& value, bool isCreated) override;
    void addStringAsBox3d(const c8* attributeName, const wchar_t* value, bool isCreated) override;
    void setAttribute(const c8* attributeName, const core::aabbox3df& value) override;
    core::aabbox3df getBox3d(const c8* attributeName) const override;
    core::aabbox3df getBox3d(s32 index) const override;
    void setAttribute(s32 index, const core::aabbox3df& value) override;
    void addPlane3d(const c8* attributeName, const core::plane3df& value, bool isCreated) override;
    void addStringAsPlane3d(const c8* attributeName, const wchar_t* value, bool isCreated) override;
    void setAttribute(const c8* attributeName, const core::plane3df& value) override;
    core::plane3df getPlane3d(const c8* attributeName) const override;
    core::plane3df getPlane3d(s32 index) const override;
    void setAttribute(s32 index, const core::plane3df& value) override;
    void addTriangle3d(const c8* attributeName, const core::triangle3df& value, bool isCreated) override;
    void addStringAsTriangle3d(const c8* attributeName, const wchar_t* value, bool isCreated) override;
    void setAttribute(const c8* attributeName, const core::triangle3df& value) override;
    core::triangle3df getTriangle3d(const c8* attributeName) const override;
    core::triangle3df getTriangle3d(s32 index) const override;
    void setAttribute(s32 index, const core::triangle3df& value) override;
    void addLine2d(const c8* attributeName, const core::line2df& value, bool isCreated) override;
    void addStringAsLine2d(const c8* attributeName, const wchar_t* value, bool isCreated) override;
    void setAttribute(const c8* attributeName, const core::line2df& value) override;
    core::line2df getLine2d(const c8* attributeName) const override;
    core::line2df getLine2d(s32 index) const override;
    void setAttribute(s32 index, const core::line2df& value) override;
    void addLine3d(const c8* attributeName, const core::line3df& value, bool isCreated) override;
    void addStringAsLine3d(const c8* attributeName, const wchar_t* value, bool isCreated) override;
    void setAttribute(const c8* attributeName, const core::line3df& value) override;
    core::line3df getLine3d(const c8* attributeName) const override;
    core::line3df getLine3d(s32 index) const override;
    void setAttribute(s32 index, const core::line3df& value) override;
    void addTexture(const c8* attributeName, const boost::intrusive_ptr<video::ITexture>& value, bool isCreated) override;
    void addStringAsTexture(const c8* attributeName, const wchar_t* value, bool isCreated) override;
    void setAttribute(const c8* attributeName, const boost::intrusive_ptr<video::ITexture>& value) override;
    // The returned intrusive_ptr holds its own reference, so the texture stays alive for the
    // caller even if the attribute is replaced or removed.
    boost::intrusive_ptr<video::ITexture> getTexture(const c8* attributeName) const override;
    boost::intrusive_ptr<video::ITexture> getTexture(s32 index) const override;
    void setAttribute(s32 index, const boost::intrusive_ptr<video::ITexture>& value) override;
    void addLight(const c8* attributeName, const boost::intrusive_ptr<video::CLight>& value, bool isCreated) override;
    void addStringAsLight(const c8* attributeName, const wchar_t* value, bool isCreated) override;
    void setAttribute(const c8* attributeName, const boost::intrusive_ptr<video::CLight>& value) override;
    boost::intrusive_ptr<video::CLight> getLight(const c8* attributeName) const override;
    boost::intrusive_ptr<video::CLight> getLight(s32 index) const override;
    void setAttribute(s32 index, const boost::intrusive_ptr<video::CLight>& value) override;
    // A void pointer carries neither type nor reference count, so the pointed-to object must be
    // kept alive by its owner for as long as the attribute may be read.
    void addUserPointer(const c8* attributeName, void* value, bool isCreated) override;
    void addStringAsUserPointer(const c8* attributeName, const wchar_t* value, bool isCreated) override;
    // Any pointer to a non-const object converts to void* before a user-defined conversion is
    // tried. A raw ITexture* therefore ends up here; wrap it in an intrusive_ptr to reach the
    // texture overload.
    void setAttribute(const c8* attributeName, void* value) override;
    void* getUserPointer(const c8* attributeName) const override;
    void* getUserPointer(s32 index) const override;
    void setAttribute(s32 index, void* value) override;
    // The first attribute of that name in the current group, or null; no reference taken.
    IAttribute* getAttributeP(const c8* attributeName) const;

    // One group of the tree.
    struct SContext : public IReferenceCounted {
        // Sets the upward link only. The code that creates a group must also put it into the
        // parent's children, or it cannot be reached from the root.
        SContext(const core::stringc& groupName, SContext* parentGroup) : name(groupName), parent(parentGroup) {}
        // The vectors hold raw pointers, and destroying a vector releases nothing they point to.
        // The call has to sit in the body, where both vectors still exist.
        ~SContext() override { clearContents(); }
        void clearContents();

        core::stringc name;
        // The position in this vector is the public index, so reordering it changes what callers'
        // indices mean.
        std::vector<IAttribute*, core::SAllocator<IAttribute*> > attributes;
        std::vector<SContext*, core::SAllocator<SContext*> > children;
        // A plain pointer: a counted reference upward as well as downward would form a cycle that
        // keeps both groups alive.
        SContext* parent;
    };

private:
    // The index is signed while the vector size is unsigned, so mind the conversion when comparing
    // them: -1 becomes a huge value.
    IAttribute* getAttributeAt(s32 index) const;
    // Adding at the end leaves earlier indices unchanged: the third attribute gets index 2.
    void append(IAttribute* attribute);
    // Child names are unique within a group, so a name already present has to lead to the existing
    // child. A second child of that name would be hidden behind the first.
    void enterGroup(const core::stringc& groupName);
    // Closing the gap in order moves later attributes down by one: with four attributes, removing
    // index 1 makes the former index 2 answer as 1. Indices held by callers go stale.
    void removeAttribute(IAttribute* attribute);

    // The add/set/get family of one value kind, shared by every kind.
    template <class Kind> void addValue(const c8* name, typename Kind::param_type value, bool isCreated);
    // Kind appears in no parameter and cannot be deduced, so calls must name it, as in
    // addText<K>(name, text, isCreated).
    template <class Kind> void addText(const c8* name, const wchar_t* text, bool isCreated);
    // Kind::param_type is a non-deduced context, so Kind must be spelled out here too, even though
    // a value is passed. A new Kind must supply both param_type and value_type.
    template <class Kind> void setByName(const c8* name, typename Kind::param_type value);
    template <class Kind> typename Kind::value_type getByName(const c8* name) const;
    template <class Kind> typename Kind::value_type getByIndex(s32 index) const;
    template <class Kind> void setByIndex(s32 index, typename Kind::param_type value);
    // Text is deduced from the second argument, so one body serves c8 and wchar_t; the name stays
    // narrow in both cases.
    template <class Text> void setTextByName(const c8* name, const Text* text);
    // Text is deduced from both the string and the buffer, so copying wide text into a narrow
    // buffer fails to compile. targetSize is signed, which means zero and negative sizes can be
    // passed in.
    template <class Text> void copyText(const std::basic_string<Text, std::char_traits<Text>, core::SAllocator<Text> >& text,
                                        Text* target, s32 targetSize) const;

    // Held by value, so its lifetime is that of the collection and not that of its reference
    // count. It must never be released like a group allocated on the heap.
    SContext m_root;
    // Points into the tree under m_root, possibly at m_root itself, and owns nothing. Move it
    // before destroying the group it designates.
    SContext* m_current;
    // May be null, as the constructor's default argument allows, so test it before use.
    IAttributeTextureResolver* m_resolver;
};

} // namespace io
} // namespace quarn
