// The attribute collection.
//
// Each value kind's six operations (add, add from text, set by name, get by
// name, get by index, set by index) are one generic definition each, driven by
// a small kind description below: which attribute class a new value makes,
// which IAttribute setter and getter carry the value, and the absent value a
// missing name answers. The public operations are one-line forwards to them.
// Text, binary, enumeration and text-list families differ in their rules and
// are written out.
//
// The collection never replaces an attribute by one of another kind: a setter
// on an existing name converts into that attribute's kind. Textures are named
// and found through the resolver given at construction (the texture manager);
// every texture and light attribute keeps a reference to it.
//
// The texture and light kinds are made through the factories video installs
// (IAttributeObjects.h): their references are passed in by const reference
// and handed out as the kind's getter returns them, never copied here, so
// this library needs neither the classes nor their reference hooks (a copy
// would leave the hooks undefined in io, which the build's symbol check
// refuses).

#include "CAttributes.h"

#include "AttributeColor.h"
#include "CBinaryAttribute.h"
#include "CBoolAttribute.h"
#include "CEnumAttribute.h"
#include "CFloatAttribute.h"
#include "CIntAttribute.h"
#include "CNoObjectAttribute.h"
#include "CNumbersKinds.h"
#include "CStringAttribute.h"
#include "CStringWArrayAttribute.h"
#include "CUserPointerAttribute.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace quarn {
namespace io {

namespace {

// One value kind of the typed family: which attribute a new value makes, how
// an attribute is set and read, and what a missing name answers.
template <class Value, class Param, void (IAttribute::*Setter)(Param), Value (IAttribute::*Getter)() const>
struct TKind {
    // value_type is what the getters return, by value; param_type is what the setters accept, a
    // const reference for the larger kinds. The member templates further down take their
    // signatures from these two, so a kind must keep both names.
    typedef Value value_type;
    typedef Param param_type;
    // Used on attributes that already exist, which may be of another kind than this one. The call
    // goes through the IAttribute interface, so the attribute's own class decides how to store the
    // value.
    static void set(IAttribute* attribute, Param value) { (attribute->*Setter)(value); }
    // A new attribute is filled through the same setter unless the kind says otherwise.
    static void init(IAttribute* attribute, Param value) { (attribute->*Setter)(value); }
    // The attribute may be of another kind here too; its own getter then does the conversion.
    static Value get(const IAttribute* attribute) { return (attribute->*Getter)(); }
};

// A number-list kind: made empty, then filled through its setter.
template <class Attribute, class Value, void (IAttribute::*Setter)(const Value&), Value (IAttribute::*Getter)() const>
struct TNumbersKind : TKind<Value, const Value&, Setter, Getter> {
    // The signature is the same for every kind so that addValue and addText can call it blindly;
    // the resolver goes unused except in the texture and light kinds. The caller receives the new
    // object's first reference, which append later hands to the group.
    static IAttribute* create(const c8* name, bool isCreated, IAttributeTextureResolver*) {
        return new Attribute(name, isCreated);
    }
    // A kind whose default-constructed value is not the wanted answer hides this function with its
    // own. The templates call Kind::absent() on the most derived struct, so the hiding one is
    // chosen at compile time, without any virtual call.
    static Value absent() { return Value(); }
};

// The simplest pattern of a kind: the constructor gets a neutral 0, and the real value arrives
// afterwards through init or, for text, through setString. Both routes therefore share one create.
struct SIntKind : TKind<s32, s32, &IAttribute::setInt, &IAttribute::getInt> {
    static IAttribute* create(const c8* name, bool isCreated, IAttributeTextureResolver*) {
        return new CIntAttribute(name, 0, isCreated);
    }
    static s32 absent() { return 0; }
};

struct SFloatKind : TKind<f32, f32, &IAttribute::setFloat, &IAttribute::getFloat> {
    static IAttribute* create(const c8* name, bool isCreated, IAttributeTextureResolver*) {
        return new CFloatAttribute(name, 0.f, isCreated);
    }
    static f32 absent() { return 0.f; }
};

struct SBoolKind : TKind<bool, bool, &IAttribute::setBool, &IAttribute::getBool> {
    static IAttribute* create(const c8* name, bool isCreated, IAttributeTextureResolver*) {
        return new CBoolAttribute(name, false, isCreated);
    }
    static bool absent() { return false; }
};

// The list is passed in by const reference but handed back by value, so a caller changing the
// returned list does not change the attribute.
struct SArrayKind : TKind<stringw_array, const stringw_array&, &IAttribute::setArray, &IAttribute::getArray> {
    static IAttribute* create(const c8* name, bool isCreated, IAttributeTextureResolver*) {
        return new CStringWArrayAttribute(name, stringw_array(), isCreated);
    }
    static stringw_array absent() { return stringw_array(); }
};

// IAttribute::setColor is overloaded for SColor and SColorf. The Param argument of TKind picks the
// overload whose address is taken, so this kind and the next can both name setColor and still call
// different functions.
struct SColorKind : TKind<video::SColor, video::SColor, &IAttribute::setColor, &IAttribute::getColor> {
    static IAttribute* create(const c8* name, bool isCreated, IAttributeTextureResolver*) {
        return new CColorAttribute(name, isCreated);
    }
    // New colours multiply by the float nearest 1/255 rather than divide by 255
    // (the two differ in the last bit for some channels); stored files hold these values.
    static void init(IAttribute* attribute, video::SColor c) {
        using namespace attributeColor;
        // A channel of 51 becomes about 0.2 and 255 about 1. makef returns an SColorf, so the call
        // below takes the float overload and the attribute does no scaling of its own from bytes.
        const f32 k = 0.003921569f;
        attribute->setColor(makef(red(c) * k, green(c) * k, blue(c) * k, alpha(c) * k));
    }
    // A missing colour is black with alpha 0, while a missing float colour below has alpha 1.
    // Callers that switch from one getter to the other get a different opacity for absent names.
    static video::SColor absent() { return attributeColor::make(0, 0, 0, 0); }
};

struct SColorfKind : TKind<video::SColorf, video::SColorf, &IAttribute::setColor, &IAttribute::getColorf> {
    static IAttribute* create(const c8* name, bool isCreated, IAttributeTextureResolver*) {
        return new CColorfAttribute(name, isCreated);
    }
    static video::SColorf absent() { return attributeColor::makef(0, 0, 0, 1); }
};

// These kinds differ only in attribute class and accessor pair, and a missing name answers with
// the default-constructed value. A kind that needs another absent answer has to become a struct
// that hides absent(), as the ones below do.
typedef TNumbersKind<CVector2DIAttribute, core::vector2di, &IAttribute::setVector2di, &IAttribute::getVector2di> SVector2diKind;
typedef TNumbersKind<CVector3DIAttribute, core::vector3di, &IAttribute::setVector3di, &IAttribute::getVector3di> SVector3diKind;
typedef TNumbersKind<CVector4DIAttribute, core::vector4di, &IAttribute::setVector4di, &IAttribute::getVector4di> SVector4diKind;
typedef TNumbersKind<CVector2DAttribute, core::vector2df, &IAttribute::setVector2d, &IAttribute::getVector2d> SVector2dKind;
typedef TNumbersKind<CVector3DAttribute, core::vector3df, &IAttribute::setVector3d, &IAttribute::getVector3d> SVector3dKind;
typedef TNumbersKind<CVector4DAttribute, core::vector4df, &IAttribute::setVector4d, &IAttribute::getVector4d> SVector4dKind;
typedef TNumbersKind<CPosition2DAttribute, core::position2di, &IAttribute::setPosition, &IAttribute::getPosition> SPositionKind;
typedef TNumbersKind<CTriangleAttribute, core::triangle3df, &IAttribute::setTriangle, &IAttribute::getTriangle> STriangleKind;

struct SRectKind : TNumbersKind<CRectAttribute, core::recti, &IAttribute::setRect, &IAttribute::getRect> {
    static core::recti absent() { return core::recti(0, 0, 0, 0); }
};

// Identity rather than zeros: a caller that applies a missing matrix leaves its points where they
// were, where a zero matrix would collapse them.
struct SMatrixKind : TNumbersKind<CMatrixAttribute, core::matrix4, &IAttribute::setMatrix, &IAttribute::getMatrix> {
    static core::matrix4 absent() { return core::matrix4(core::matrix4::EM4CONST_IDENTITY); }
};

// Not the identity: what a missing quaternion has always answered.
struct SQuaternionKind
    : TNumbersKind<CQuaternionAttribute, core::quaternion, &IAttribute::setQuaternion, &IAttribute::getQuaternion> {
    // Callers that want no rotation for a missing name have to test existsAttribute first and
    // supply their own value.
    static core::quaternion absent() { return core::quaternion(0, 1, 0, 0); }
};

// Six zeros make a box of no size at the origin, not an inverted "empty" box, so a caller that
// merges a missing box into another also takes in the origin.
struct SBoxKind : TNumbersKind<CBBoxAttribute, core::aabbox3df, &IAttribute::setBBox, &IAttribute::getBBox> {
    static core::aabbox3df absent() { return core::aabbox3df(0, 0, 0, 0, 0, 0); }
};

struct SPlaneKind : TNumbersKind<CPlaneAttribute, core::plane3df, &IAttribute::setPlane, &IAttribute::getPlane> {
    // The second argument is negative zero. It compares equal to 0 but keeps its sign bit, which
    // shows when the value is formatted with "%g" as "-0"; dropping the minus would change such
    // text.
    static core::plane3df absent() { return core::plane3df(core::vector3df(0, 1, 0), -0.f); }
};

// Built on TKind directly, so create and absent are both written out. The four zeros of the absent
// value are the coordinates of the two end points, giving a line of no length.
struct SLine2dKind : TKind<core::line2df, const core::line2df&, &IAttribute::setLine2d, &IAttribute::getLine2d> {
    static IAttribute* create(const c8* name, bool isCreated, IAttributeTextureResolver*) {
        return new CLine2dAttribute(name, isCreated);
    }
    static core::line2df absent() { return core::line2df(0, 0, 0, 0); }
};

struct SLine3dKind : TKind<core::line3df, const core::line3df&, &IAttribute::setLine3d, &IAttribute::getLine3d> {
    static IAttribute* create(const c8* name, bool isCreated, IAttributeTextureResolver*) {
        return new CLine3dAttribute(name, isCreated);
    }
    static core::line3df absent() { return core::line3df(0, 0, 0, 0, 0, 0); }
};

// Indexed by attribute type and shared by all collections of the process. As a static array it
// starts out null before any constructor runs, so a factory may be installed during static
// initialisation without being wiped later.
AttributeKindFactory objectKindFactories[EAT_COUNT];

// An empty attribute of a kind video defines, or one that holds nothing while
// that kind is not installed.
IAttribute* createObjectAttribute(E_ATTRIBUTE_TYPE type, const c8* name, bool isCreated,
                                  IAttributeTextureResolver* resolver) {
    // The factory takes the resolver before isCreated, the reverse of the create functions. The
    // table is consulted anew for each attribute, so one made before its kind was installed stays
    // a placeholder even after the factory arrives.
    if (AttributeKindFactory factory = objectKindFactories[type])
        return factory(name, resolver, isCreated);
    // The placeholder is told which type was asked for, so one class can stand in for both
    // textures and lights.
    return new CNoObjectAttribute(name, type, isCreated);
}

typedef boost::intrusive_ptr<video::ITexture> TexturePtr;
typedef boost::intrusive_ptr<video::CLight> LightPtr;

// Values pass by const reference and come back as the attribute's getter
// returns them, so no reference is copied here (see the note above).
struct STextureKind : TKind<TexturePtr, const TexturePtr&, &IAttribute::setTexture, &IAttribute::getTexture> {
    // Passes the resolver on, unlike the value kinds above, because a texture attribute names and
    // finds its texture through it. The resolver may be null when the collection was made without
    // one.
    static IAttribute* create(const c8* name, bool isCreated, IAttributeTextureResolver* resolver) {
        return createObjectAttribute(EAT_TEXTURE, name, isCreated, resolver);
    }
    // An empty pointer holds no object, so making and returning it touches no reference count.
    static TexturePtr absent() { return TexturePtr(); }
};

struct SLightKind : TKind<LightPtr, const LightPtr&, &IAttribute::setLight, &IAttribute::getLight> {
    static IAttribute* create(const c8* name, bool isCreated, IAttributeTextureResolver* resolver) {
        return createObjectAttribute(EAT_LIGHT, name, isCreated, resolver);
    }
    static LightPtr absent() { return LightPtr(); }
};

// The pointer travels as a bare address. A null answer can mean a missing name as well as a stored
// null; existsAttribute tells the two apart.
struct SUserPointerKind : TKind<void*, void*, &IAttribute::setUserPointer, &IAttribute::getUserPointer> {
    static IAttribute* create(const c8* name, bool isCreated, IAttributeTextureResolver*) {
        return new CUserPointerAttribute(name, 0, isCreated);
    }
    static void* absent() { return 0; }
};

// Exact byte comparison; the caller measures the wanted name once per scan.
bool sameName(const core::stringc& stored, const c8* name, std::size_t length) {
    // Sizes are compared first, so memcmp never reads past the stored name and a prefix does not
    // match: "fog" finds neither "fogStart" nor "Fog".
    return stored.size() == length && std::memcmp(stored.data(), name, length) == 0;
}

} // namespace

// Structure

void CAttributes::SContext::clearContents() {
    // Drops the one reference the group has held on each child since enterGroup made it. Anyone
    // who grabbed a child or attribute elsewhere keeps it alive past this point.
    for (SContext* child : children)
        child->drop();
    children.clear();
    for (IAttribute* attribute : attributes)
        attribute->drop();
    // Both lists are emptied after the drops, since their pointers may now lead to deleted
    // objects. That also makes a second clearContents harmless.
    attributes.clear();
}

// The root is a member of the collection, not a heap object: it is emptied but never dropped. Its
// null parent is what pop tests to stay inside the tree, and m_current starts there, so it is
// never null.
CAttributes::CAttributes(IAttributeTextureResolver* resolver)
    : m_root(core::stringc(), 0), m_current(&m_root), m_resolver(resolver) {
    // The collection works without a resolver. When there is one, this grab is balanced by the
    // drop in the destructor, so the resolver outlives the collection.
    if (m_resolver)
        m_resolver->grab();
}

CAttributes::~CAttributes() {
    // Attributes go before the resolver, because those for textures and lights refer to it and the
    // collection's own reference still keeps it alive while they are destroyed.
    clear();
    if (m_resolver)
        m_resolver->drop();
}

// Callers work through the IAttributes interface and own the new object; they need not include the
// concrete class.
IAttributes* createAttributes(IAttributeTextureResolver* resolver) { return new CAttributes(resolver); }

void setAttributeKindFactory(E_ATTRIBUTE_TYPE type, AttributeKindFactory factory) {
    // Only the kinds whose values live above io are made elsewhere.
    QUARN_ASSERT(type == EAT_TEXTURE || type == EAT_LIGHT);
    // A later call for the same type replaces the earlier factory, and passing null brings the
    // placeholder back. Attributes that already exist are not touched.
    objectKindFactories[type] = factory;
}

// The lookup behind the by-name operations. It scans the current group only, neither its parents
// nor its children, and returns the first match. Since the add functions do not look for
// duplicates, adding "a" as 1 and again as 2 leaves two attributes: by name the answer is 1, and
// only an index reaches the 2.
IAttribute* CAttributes::getAttributeP(const c8* attributeName) const {
    if (!attributeName)
        return 0;
    const std::size_t length = std::strlen(attributeName);
    for (IAttribute* attribute : m_current->attributes)
        if (sameName(attribute->getName(), attributeName, length))
            return attribute;
    return 0;
}

// The by-index counterpart of getAttributeP. The negative test must come before the cast to
// size_t, which would turn -1 into a huge number; an index equal to the count is refused as well.
IAttribute* CAttributes::getAttributeAt(s32 index) const {
    if (index < 0 || (std::size_t)index >= m_current->attributes.size())
        return 0;
    return m_current->attributes[index];
}

// Takes over the reference the attribute was created with, so there is no grab here and the
// creator must not drop it. Adding at the end makes index order equal to insertion order.
void CAttributes::append(IAttribute* attribute) { m_current->attributes.push_back(attribute); }

// The attribute must be in the current group: erase on the end iterator is undefined. Callers get
// it from getAttributeP, which searches this same list, and must not change group in between.
void CAttributes::removeAttribute(IAttribute* attribute) {
    auto& list = m_current->attributes;
    list.erase(std::find(list.begin(), list.end(), attribute));
    // Last, because this may delete the attribute. Those behind it have moved down by one: after
    // removing index 1 of 4, the old indices 2 and 3 are 1 and 2.
    attribute->drop();
}

// Counts the current group alone; nested groups are counted by getGroupsCount and have to be
// entered to see their attributes.
s32 CAttributes::getAttributeCount() const { return (s32)m_current->attributes.size(); }

// Null marks an index out of range, so a caller may also walk the group by counting up until null
// comes back.
const c8* CAttributes::getAttributeName(s32 index) const {
    const IAttribute* attribute = getAttributeAt(index);
    return attribute ? attribute->getName().c_str() : 0;
}

// EAT_UNKNOWN stands for a missing name, so a lookup needs no separate existence test before the
// type is compared.
E_ATTRIBUTE_TYPE CAttributes::getAttributeType(const c8* attributeName) const {
    const IAttribute* attribute = getAttributeP(attributeName);
    return attribute ? attribute->getType() : EAT_UNKNOWN;
}

E_ATTRIBUTE_TYPE CAttributes::getAttributeType(s32 index) const {
    const IAttribute* attribute = getAttributeAt(index);
    return attribute ? attribute->getType() : EAT_UNKNOWN;
}

// Missing attributes answer with a fixed literal and never with null, so the result can be
// compared or written without a check.
const wchar_t* CAttributes::getAttributeTypeString(const c8* attributeName) const {
    const IAttribute* attribute = getAttributeP(attributeName);
    return attribute ? attribute->getTypeString() : L"unknown";
}

const wchar_t* CAttributes::getAttributeTypeString(s32 index) const {
    const IAttribute* attribute = getAttributeAt(index);
    return attribute ? attribute->getTypeString() : L"unknown";
}

bool CAttributes::existsAttribute(const c8* attributeName) const { return getAttributeP(attributeName) != 0; }

// Follows the matching rules of getAttributeP, so both agree on which of several duplicates is
// found; here the answer is its position, or -1. The position holds only while the group stays the
// same and no earlier attribute is removed.
s32 CAttributes::findAttribute(const c8* attributeName) const {
    if (!attributeName)
        return -1;
    const std::size_t length = std::strlen(attributeName);
    for (std::size_t i = 0; i < m_current->attributes.size(); ++i)
        if (sameName(m_current->attributes[i]->getName(), attributeName, length))
            return (s32)i;
    return -1;
}

// The current group may be one of those just dropped, so m_current has to return to the root
// before anything else uses it. Callers that were inside nested groups must not pop their way out
// afterwards.
void CAttributes::clear() {
    m_root.clearContents();
    m_current = &m_root;
}

// Looks among the direct children only. An existing group of that name is entered again rather
// than doubled, so pushing the same name twice from one level adds to a single group; use the
// indexed push to keep repeated groups apart.
void CAttributes::enterGroup(const core::stringc& groupName) {
    for (SContext* child : m_current->children) {
        if (child->name == groupName) {
            m_current = child;
            return;
        }
    }
    // The new group records its parent, which is the way back for pop. Its first reference passes
    // to the children list and is dropped in clearContents.
    SContext* group = new SContext(groupName, m_current);
    m_current->children.push_back(group);
    m_current = group;
}

// A null name is treated as an empty one, so every push moves down exactly one level and can be
// matched by one pop.
void CAttributes::push(const c8* groupName) { enterGroup(core::stringc(groupName ? groupName : "")); }

// Joins name and number without a separator: "item" with 3 enters "item3". Reading back must use
// the same pair or the joined name. The longest number, "-2147483648", takes 12 bytes with its
// terminator and fits the buffer.
void CAttributes::push(const c8* groupName, s32 index) {
    c8 digits[16];
    std::snprintf(digits, sizeof(digits), "%d", index);
    core::stringc name(groupName ? groupName : "");
    name += digits;
    enterGroup(name);
}

// push(4) enters "group4", the same group as push("group", 4).
void CAttributes::push(s32 index) { push("group", index); }

// A closing group tag without its opener reaches pop at the root, which must
// not leave the tree.
void CAttributes::pop() {
    if (m_current->parent)
        m_current = m_current->parent;
}

s32 CAttributes::getGroupsCount() const { return (s32)m_current->children.size(); }

// Together with getGroupsCount this walks the children: for each index, setGroup, read, then pop
// before the next one. An index out of range leaves the current group as it is, so a pop after it
// would climb one level too far.
void CAttributes::setGroup(u32 index) {
    if (index < m_current->children.size())
        m_current = m_current->children[index];
}

// The reference points into the group itself; copy the name if it is needed after a clear.
const core::stringc& CAttributes::getGroupName() const { return m_current->name; }

// The shared family

template <class Kind>
void CAttributes::addValue(const c8* name, typename Kind::param_type value, bool isCreated) {
    // The attribute is filled before it joins the group, so the group never shows a half-made one.
    // No search for the name happens here: adding is unconditional, and setByName is the route
    // that reuses an existing attribute.
    IAttribute* attribute = Kind::create(name, isCreated, m_resolver);
    Kind::init(attribute, value);
    append(attribute);
}

template <class Kind>
void CAttributes::addText(const c8* name, const wchar_t* text, bool isCreated) {
    // The attribute's own class parses the text in setString, so each kind reads the form it
    // defines. Kind::init is bypassed, and with it the special scaling of new colours. Null text
    // counts as empty.
    IAttribute* attribute = Kind::create(name, isCreated, m_resolver);
    attribute->setString(text ? text : L"");
    append(attribute);
}

// Updates the first attribute of that name or adds a new one with isCreated false. The two paths
// use different hooks: an existing attribute gets Kind::set, a new one Kind::init, so a colour set
// for the first time takes the multiplied values and a later set does not.
template <class Kind>
void CAttributes::setByName(const c8* name, typename Kind::param_type value) {
    if (IAttribute* attribute = getAttributeP(name))
        Kind::set(attribute, value);
    else
        addValue<Kind>(name, value, false);
}

template <class Kind>
typename Kind::value_type CAttributes::getByName(const c8* name) const {
    const IAttribute* attribute = getAttributeP(name);
    // Both branches are temporaries of the same type, so the answer can be built directly in the
    // caller's place without a copy. Keep it a single expression: a named local for it could bring
    // in the reference hooks of textures and lights that this library avoids.
    return attribute ? Kind::get(attribute) : Kind::absent();
}

template <class Kind>
typename Kind::value_type CAttributes::getByIndex(s32 index) const {
    // As by name, the absent value stands in for an index out of range, so the answer alone does
    // not show whether the index was valid.
    const IAttribute* attribute = getAttributeAt(index);
    return attribute ? Kind::get(attribute) : Kind::absent();
}

template <class Kind>
void CAttributes::setByIndex(s32 index, typename Kind::param_type value) {
    // Never adds: an index gives no name to create an attribute under, so one out of range is
    // ignored.
    if (IAttribute* attribute = getAttributeAt(index))
        Kind::set(attribute, value);
}

// A null text removes the attribute; a new one is made only for a real text.
template <class Text>
void CAttributes::setTextByName(const c8* name, const Text* text) {
    // The removal test comes first because the branch after it passes the text on and relies on it
    // not being null. Null text for a missing name falls through all the branches and does
    // nothing. A new attribute is a string; an existing one keeps its kind and parses the text.
    IAttribute* attribute = getAttributeP(name);
    if (attribute && !text)
        removeAttribute(attribute);
    else if (attribute)
        attribute->setString(text);
    else if (text)
        append(new CStringAttribute(name, text, false));
}

template <class Text>
void CAttributes::copyText(const std::basic_string<Text, std::char_traits<Text>, core::SAllocator<Text> >& text,
                           Text* target, s32 targetSize) const {
    // targetSize counts characters, not bytes, and includes the terminator. With no room even for
    // that, the target is left untouched.
    if (!target || targetSize <= 0)
        return;
    // A size of 8 keeps at most 7 characters: "directional" arrives as "directi" plus the
    // terminator. Longer text is cut without notice.
    const std::size_t length = std::min(text.size(), (std::size_t)targetSize - 1);
    std::copy(text.begin(), text.begin() + length, target);
    target[length] = 0;
}

// Integer
void CAttributes::addInt(const c8* n, s32 v, bool c) { addValue<SIntKind>(n, v, c); }
// The text is parsed by CIntAttribute itself, and the attribute ends up typed as an integer,
// unlike one added by addString with the same digits.
void CAttributes::addStringAsInt(const c8* n, const wchar_t* v, bool c) { addText<SIntKind>(n, v, c); }
void CAttributes::setAttribute(const c8* n, s32 v) { setByName<SIntKind>(n, v); }
// A stored 0 and a missing name look alike in the answer; use existsAttribute where the difference
// matters.
s32 CAttributes::getInt(const c8* n) const { return getByName<SIntKind>(n); }
s32 CAttributes::getInt(s32 i) const { return getByIndex<SIntKind>(i); }
void CAttributes::setAttribute(s32 i, s32 v) { setByIndex<SIntKind>(i, v); }

// Float
void CAttributes::addFloat(const c8* n, f32 v, bool c) { addValue<SFloatKind>(n, v, c); }
void CAttributes::addStringAsFloat(const c8* n, const wchar_t* v, bool c) { addText<SFloatKind>(n, v, c); }
// The argument type picks the overload and thereby the kind a new attribute gets. Pass an f32: a
// plain 1.0 is a double and converts equally well to s32, f32 and bool, so the call is ambiguous.
void CAttributes::setAttribute(const c8* n, f32 v) { setByName<SFloatKind>(n, v); }
f32 CAttributes::getFloat(const c8* n) const { return getByName<SFloatKind>(n); }
f32 CAttributes::getFloat(s32 i) const { return getByIndex<SFloatKind>(i); }
void CAttributes::setAttribute(s32 i, f32 v) { setByIndex<SFloatKind>(i, v); }

// Narrow text
void CAttributes::addString(const c8* n, const c8* v, bool c) { append(new CStringAttribute(n, v ? v : "", c)); }
// Null text removes the attribute here, which shifts the indices of those behind it.
void CAttributes::setAttribute(const c8* n, const c8* v) { setTextByName(n, v); }
// Works on an attribute of any kind, since each can give its value as text; this is how a writer
// can save a group without knowing the kinds in it.
core::stringc CAttributes::getString(const c8* n) const {
    const IAttribute* attribute = getAttributeP(n);
    return attribute ? attribute->getString() : core::stringc();
}
// Goes through a full string and then cuts it to the buffer. For a missing name the target
// receives an empty text rather than keeping its old contents.
void CAttributes::getString(const c8* n, c8* target, s32 targetSize) const { copyText(getString(n), target, targetSize); }
core::stringc CAttributes::getString(s32 i) const {
    const IAttribute* attribute = getAttributeAt(i);
    return attribute ? attribute->getString() : core::stringc();
}
// Only changes the value: unlike the by-name form it has no removal rule, so indices stay as they
// are during a loop over the group.
void CAttributes::setAttribute(s32 i, const c8* v) {
    if (IAttribute* attribute = getAttributeAt(i))
        attribute->setString(v);
}

// Wide text
void CAttributes::addString(const c8* n, const wchar_t* v, bool c) { append(new CStringAttribute(n, v ? v : L"", c)); }
void CAttributes::setAttribute(const c8* n, const wchar_t* v) { setTextByName(n, v); }
core::stringw CAttributes::getStringW(const c8* n) const {
    const IAttribute* attribute = getAttributeP(n);
    return attribute ? attribute->getStringW() : core::stringw();
}
// targetSize is in wchar_t units; passing a byte count would let the copy run past the buffer.
void CAttributes::getStringW(const c8* n, wchar_t* target, s32 targetSize) const {
    copyText(getStringW(n), target, targetSize);
}
core::stringw CAttributes::getStringW(s32 i) const {
    const IAttribute* attribute = getAttributeAt(i);
    return attribute ? attribute->getStringW() : core::stringw();
}
void CAttributes::setAttribute(s32 i, const wchar_t* v) {
    if (IAttribute* attribute = getAttributeAt(i))
        attribute->setString(v);
}

// Binary
void CAttributes::addBinary(const c8* n, const void* data, s32 size, bool c) {
    append(new CBinaryAttribute(n, data, size, c));
}
// Starts with no data at all and lets setString fill it, because the size is known only once the
// text has been decoded.
void CAttributes::addStringAsBinary(const c8* n, const wchar_t* v, bool c) {
    IAttribute* attribute = new CBinaryAttribute(n, 0, 0, c);
    attribute->setString(v ? v : L"");
    append(attribute);
}
void CAttributes::setAttribute(const c8* n, const void* data, s32 size) {
    if (IAttribute* attribute = getAttributeP(n))
        attribute->setBinary(data, size);
    else
        append(new CBinaryAttribute(n, data, size, false));
}
// Nothing is written to the output when the name is missing, and no size is reported, so the
// caller should fill the buffer with a default first.
void CAttributes::getBinaryData(const c8* n, void* out, s32 maxSize) const {
    if (const IAttribute* attribute = getAttributeP(n))
        attribute->getBinary(out, maxSize);
}
void CAttributes::getBinaryData(s32 i, void* out, s32 maxSize) const {
    if (const IAttribute* attribute = getAttributeAt(i))
        attribute->getBinary(out, maxSize);
}
// Replaces the data of an existing attribute only; the by-name form is the one that can add.
void CAttributes::setAttribute(s32 i, const void* data, s32 size) {
    if (IAttribute* attribute = getAttributeAt(i))
        attribute->setBinary(data, size);
}

// Wide-text list
void CAttributes::addArray(const c8* n, const stringw_array& v, bool c) { addValue<SArrayKind>(n, v, c); }
// Stores the whole list. To change one entry, fetch the list with getArray, edit that copy and set
// it back.
void CAttributes::setAttribute(const c8* n, const stringw_array& v) { setByName<SArrayKind>(n, v); }
stringw_array CAttributes::getArray(const c8* n) const { return getByName<SArrayKind>(n); }
stringw_array CAttributes::getArray(s32 i) const { return getByIndex<SArrayKind>(i); }
void CAttributes::setAttribute(s32 i, const stringw_array& v) { setByIndex<SArrayKind>(i, v); }

// Boolean
void CAttributes::addBool(const c8* n, bool v, bool c) { addValue<SBoolKind>(n, v, c); }
void CAttributes::addStringAsBool(const c8* n, const wchar_t* v, bool c) { addText<SBoolKind>(n, v, c); }
void CAttributes::setAttribute(const c8* n, bool v) { setByName<SBoolKind>(n, v); }
bool CAttributes::getBool(const c8* n) const { return getByName<SBoolKind>(n); }
bool CAttributes::getBool(s32 i) const { return getByIndex<SBoolKind>(i); }
void CAttributes::setAttribute(s32 i, bool v) { setByIndex<SBoolKind>(i, v); }

// Enumeration
namespace {

// Index of the value in the caller's list, compared byte for byte.
s32 literalIndex(const c8* value, const c8* const* literals) {
    // A null value is normal here: getEnum returns it for a missing attribute, and it comes out as
    // -1.
    if (!value || !literals)
        return -1;
    // The caller's list must end with a null pointer, the only thing that stops this loop. With
    // the list "none", "linear", null, the value "linear" gives 1 and "Linear" gives -1; of equal
    // entries the first counts.
    for (s32 i = 0; literals[i]; ++i)
        if (std::strcmp(literals[i], value) == 0)
            return i;
    return -1;
}

void copyLiterals(const IAttribute* attribute, stringc_array& out) {
    // The type test is what makes the static_cast valid, so no class other than CEnumAttribute may
    // report EAT_ENUM. In the other cases the output keeps whatever it held.
    if (attribute && attribute->getType() == EAT_ENUM)
        out = static_cast<const CEnumAttribute*>(attribute)->getLiterals();
}

} // namespace

void CAttributes::addEnum(const c8* n, const c8* v, const c8* const* literals, bool c) {
    append(new CEnumAttribute(n, v, literals, c));
}
void CAttributes::addEnum(const c8* n, s32 v, const c8* const* literals, bool c) {
    // Creates the attribute with its literals first, so that the number set next has a list to
    // refer to.
    addEnum(n, "", literals, c);
    // Reaches the attribute just appended by position. A lookup by name would find an older one if
    // the name were already taken and change that instead.
    m_current->attributes.back()->setInt(v);
}
// Value and literals are handed over together, so a caller can change both in one call. If the
// existing attribute is of another kind, its own class decides what setEnum does.
void CAttributes::setAttribute(const c8* n, const c8* v, const c8* const* literals) {
    if (IAttribute* attribute = getAttributeP(n))
        attribute->setEnum(v, literals);
    else
        addEnum(n, v, literals, false);
}
const c8* CAttributes::getEnum(const c8* n) const {
    const IAttribute* attribute = getAttributeP(n);
    return attribute ? attribute->getEnum() : 0;
}
// The position refers to the list passed in, not to the one stored with the attribute, so the
// result depends on the order of the caller's list. A value not found there gives -1.
s32 CAttributes::getEnum(const c8* n, const c8* const* literals) const { return literalIndex(getEnum(n), literals); }
s32 CAttributes::getEnum(s32 i, const c8* const* literals) const { return literalIndex(getEnum(i), literals); }
const c8* CAttributes::getEnum(s32 i) const {
    const IAttribute* attribute = getAttributeAt(i);
    return attribute ? attribute->getEnum() : 0;
}
// The output is left alone when the name is missing or not an enumeration; pass an empty array to
// be able to tell.
void CAttributes::getAttributeEnumerationLiteralsOfEnumeration(const c8* n, stringc_array& out) const {
    copyLiterals(getAttributeP(n), out);
}
void CAttributes::getAttributeEnumerationLiteralsOfEnumeration(s32 i, stringc_array& out) const {
    copyLiterals(getAttributeAt(i), out);
}
void CAttributes::setAttribute(s32 i, const c8* v, const c8* const* literals) {
    if (IAttribute* attribute = getAttributeAt(i))
        attribute->setEnum(v, literals);
}

// Colours
void CAttributes::addColor(const c8* n, video::SColor v, bool c) { addValue<SColorKind>(n, v, c); }
void CAttributes::addStringAsColor(const c8* n, const wchar_t* v, bool c) { addText<SColorKind>(n, v, c); }
// The first call for a name goes through SColorKind::init, later ones straight to setColor, so the
// stored channels of one and the same colour can differ in the last bit between the two.
void CAttributes::setAttribute(const c8* n, video::SColor v) { setByName<SColorKind>(n, v); }
video::SColor CAttributes::getColor(const c8* n) const { return getByName<SColorKind>(n); }
video::SColor CAttributes::getColor(s32 i) const { return getByIndex<SColorKind>(i); }
void CAttributes::setAttribute(s32 i, video::SColor v) { setByIndex<SColorKind>(i, v); }

// Keeps the channels as given: this kind uses the plain init of TKind, without the 1/255 factor of
// the byte colours.
void CAttributes::addColorf(const c8* n, video::SColorf v, bool c) { addValue<SColorfKind>(n, v, c); }
void CAttributes::addStringAsColorf(const c8* n, const wchar_t* v, bool c) { addText<SColorfKind>(n, v, c); }
void CAttributes::setAttribute(const c8* n, video::SColorf v) { setByName<SColorfKind>(n, v); }
video::SColorf CAttributes::getColorf(const c8* n) const { return getByName<SColorfKind>(n); }
video::SColorf CAttributes::getColorf(s32 i) const { return getByIndex<SColorfKind>(i); }
void CAttributes::setAttribute(s32 i, video::SColorf v) { setByIndex<SColorfKind>(i, v); }

// Integer vectors
void CAttributes::addVector2di(const c8* n, const core::vector2di& v, bool c) { addValue<SVector2diKind>(n, v, c); }
void CAttributes::addStringAsVector2di(const c8* n, const wchar_t* v, bool c) { addText<SVector2diKind>(n, v, c); }
// Takes the integer vector overload, so a new attribute becomes an integer one. An existing float
// vector of that name remains a float vector and converts the values.
void CAttributes::setAttribute(const c8* n, const core::vector2di& v) { setByName<SVector2diKind>(n, v); }
core::vector2di CAttributes::getVector2di(const c8* n) const { return getByName<SVector2diKind>(n); }
core::vector2di CAttributes::getVector2di(s32 i) const { return getByIndex<SVector2diKind>(i); }
void CAttributes::setAttribute(s32 i, const core::vector2di& v) { setByIndex<SVector2diKind>(i, v); }

void CAttributes::addVector3di(const c8* n, const core::vector3di& v, bool c) { addValue<SVector3diKind>(n, v, c); }
void CAttributes::addStringAsVector3di(const c8* n, const wchar_t* v, bool c) { addText<SVector3diKind>(n, v, c); }
void CAttributes::setAttribute(const c8* n, const core::vector3di& v) { setByName<SVector3diKind>(n, v); }
core::vector3di CAttributes::getVector3di(const c8* n) const { return getByName<SVector3diKind>(n); }
core::vector3di CAttributes::getVector3di(s32 i) const { return getByIndex<SVector3diKind>(i); }
void CAttributes::setAttribute(s32 i, const core::vector3di& v) { setByIndex<SVector3diKind>(i, v); }

void CAttributes::addVector4di(const c8* n, const core::vector4di& v, bool c) { addValue<SVector4diKind>(n, v, c); }
void CAttributes::addStringAsVector4di(const c8* n, const wchar_t* v, bool c) { addText<SVector4diKind>(n, v, c); }
void CAttributes::setAttribute(const c8* n, const core::vector4di& v) { setByName<SVector4diKind>(n, v); }
core::vector4di CAttributes::getVector4di(const c8* n) const { return getByName<SVector4diKind>(n); }
core::vector4di CAttributes::getVector4di(s32 i) const { return getByIndex<SVector4diKind>(i); }
void CAttributes::setAttribute(s32 i, const core::vector4di& v) { setByIndex<SVector4diKind>(i, v); }

// Float vectors
void CAttributes::addVector2d(const c8* n, const core::vector2df& v, bool c) { addValue<SVector2dKind>(n, v, c); }
void CAttributes::addStringAsVector2d(const c8* n, const wchar_t* v, bool c) { addText<SVector2dKind>(n, v, c); }
void CAttributes::setAttribute(const c8* n, const core::vector2df& v) { setByName<SVector2dKind>(n, v); }
core::vector2df CAttributes::getVector2d(const c8* n) const { return getByName<SVector2dKind>(n); }
core::vector2df CAttributes::getVector2d(s32 i) const { return getByIndex<SVector2dKind>(i); }
void CAttributes::setAttribute(s32 i, const core::vector2df& v) { setByIndex<SVector2dKind>(i, v); }

void CAttributes::addVector3d(const c8* n, const core::vector3df& v, bool c) { addValue<SVector3dKind>(n, v, c); }
void CAttributes::addStringAsVector3d(const c8* n, const wchar_t* v, bool c) { addText<SVector3dKind>(n, v, c); }
void CAttributes::setAttribute(const c8* n, const core::vector3df& v) { setByName<SVector3dKind>(n, v); }
core::vector3df CAttributes::getVector3d(const c8* n) const { return getByName<SVector3dKind>(n); }
core::vector3df CAttributes::getVector3d(s32 i) const { return getByIndex<SVector3dKind>(i); }
void CAttributes::setAttribute(s32 i, const core::vector3df& v) { setByIndex<SVector3dKind>(i, v); }

void CAttributes::addVector4d(const c8* n, const core::vector4df& v, bool c) { addValue<SVector4dKind>(n, v, c); }
void CAttributes::addStringAsVector4d(const c8* n, const wchar_t* v, bool c) { addText<SVector4dKind>(n, v, c); }
void CAttributes::setAttribute(const c8* n, const core::vector4df& v) { setByName<SVector4dKind>(n, v); }
core::vector4df CAttributes::getVector4d(const c8* n) const { return getByName<SVector4dKind>(n); }
core::vector4df CAttributes::getVector4d(s32 i) const { return getByIndex<SVector4dKind>(i); }
void CAttributes::setAttribute(s32 i, const core::vector4df& v) { setByIndex<SVector4dKind>(i, v); }

// Position
void CAttributes::addPosition2d(const c8* n, const core::position2di& v, bool c) { addValue<SPositionKind>(n, v, c); }
void CAttributes::addStringAsPosition2d(const c8* n, const wchar_t* v, bool c) { addText<SPositionKind>(n, v, c); }
core::position2di CAttributes::getPosition2d(const c8* n) const { return getByName<SPositionKind>(n); }
core::position2di CAttributes::getPosition2d(s32 i) const { return getByIndex<SPositionKind>(i); }
// Has its own name instead of being a setAttribute overload, so that a position is asked for
// explicitly: setAttribute with a vector2di adds a vector attribute, this one a position.
void CAttributes::setPosition2d(const c8* n, const core::position2di& v) { setByName<SPositionKind>(n, v); }
void CAttributes::setPosition2d(s32 i, const core::position2di& v) { setByIndex<SPositionKind>(i, v); }

// Rectangle
void CAttributes::addRect(const c8* n, const core::recti& v, bool c) { addValue<SRectKind>(n, v, c); }
void CAttributes::addStringAsRect(const c8* n, const wchar_t* v, bool c) { addText<SRectKind>(n, v, c); }
void CAttributes::setAttribute(const c8* n, const core::recti& v) { setByName<SRectKind>(n, v); }
core::recti CAttributes::getRect(const c8* n) const { return getByName<SRectKind>(n); }
core::recti CAttributes::getRect(s32 i) const { return getByIndex<SRectKind>(i); }
void CAttributes::setAttribute(s32 i, const core::recti& v) { setByIndex<SRectKind>(i, v); }

// Matrix
void CAttributes::addMatrix(const c8* n, const core::matrix4& v, bool c) { addValue<SMatrixKind>(n, v, c); }
void CAttributes::addStringAsMatrix(const c8* n, const wchar_t* v, bool c) { addText<SMatrixKind>(n, v, c); }
void CAttributes::setAttribute(const c8* n, const core::matrix4& v) { setByName<SMatrixKind>(n, v); }
core::matrix4 CAttributes::getMatrix(const c8* n) const { return getByName<SMatrixKind>(n); }
core::matrix4 CAttributes::getMatrix(s32 i) const { return getByIndex<SMatrixKind>(i); }
void CAttributes::setAttribute(s32 i, const core::matrix4& v) { setByIndex<SMatrixKind>(i, v); }

// Quaternion
void CAttributes::addQuaternion(const c8* n, const core::quaternion& v, bool c) { addValue<SQuaternionKind>(n, v, c); }
void CAttributes::addStringAsQuaternion(const c8* n, const wchar_t* v, bool c) { addText<SQuaternionKind>(n, v, c); }
void CAttributes::setAttribute(const c8* n, const core::quaternion& v) { setByName<SQuaternionKind>(n, v); }
// For a missing name this gives quaternion(0, 1, 0, 0), so a file that lacks the entry does not
// load as "no rotation".
core::quaternion CAttributes::getQuaternion(const c8* n) const { return getByName<SQuaternionKind>(n); }
core::quaternion CAttributes::getQuaternion(s32 i) const { return getByIndex<SQuaternionKind>(i); }
void CAttributes::setAttribute(s32 i, const core::quaternion& v) { setByIndex<SQuaternionKind>(i, v); }

// Box
void CAttributes::addBox3d(const c8* n, const core::aabbox3df& v, bool c) { addValue<SBoxKind>(n, v, c); }
void CAttributes::addStringAsBox3d(const c8* n, const wchar_t* v, bool c) { addText<SBoxKind>(n, v, c); }
void CAttributes::setAttribute(const c8* n, const core::aabbox3df& v) { setByName<SBoxKind>(n, v); }
core::aabbox3df CAttributes::getBox3d(const c8* n) const { return getByName<SBoxKind>(n); }
core::aabbox3df CAttributes::getBox3d(s32 i) const { return getByIndex<SBoxKind>(i); }
void CAttributes::setAttribute(s32 i, const core::aabbox3df& v) { setByIndex<SBoxKind>(i, v); }

// Plane
void CAttributes::addPlane3d(const c8* n, const core::plane3df& v, bool c) { addValue<SPlaneKind>(n, v, c); }
void CAttributes::addStringAsPlane3d(const c8* n, const wchar_t* v, bool c) { addText<SPlaneKind>(n, v, c); }
void CAttributes::setAttribute(const c8* n, const core::plane3df& v) { setByName<SPlaneKind>(n, v); }
core::plane3df CAttributes::getPlane3d(const c8* n) const { return getByName<SPlaneKind>(n); }
core::plane3df CAttributes::getPlane3d(s32 i) const { return getByIndex<SPlaneKind>(i); }
void CAttributes::setAttribute(s32 i, const core::plane3df& v) { setByIndex<SPlaneKind>(i, v); }

// Triangle
void CAttributes::addTriangle3d(const c8* n, const core::triangle3df& v, bool c) { addValue<STriangleKind>(n, v, c); }
void CAttributes::addStringAsTriangle3d(const c8* n, const wchar_t* v, bool c) { addText<STriangleKind>(n, v, c); }
void CAttributes::setAttribute(const c8* n, const core::triangle3df& v) { setByName<STriangleKind>(n, v); }
core::triangle3df CAttributes::getTriangle3d(const c8* n) const { return getByName<STriangleKind>(n); }
core::triangle3df CAttributes::getTriangle3d(s32 i) const { return getByIndex<STriangleKind>(i); }
void CAttributes::setAttribute(s32 i, const core::triangle3df& v) { setByIndex<STriangleKind>(i, v); }

// Lines
void CAttributes::addLine2d(const c8* n, const core::line2df& v, bool c) { addValue<SLine2dKind>(n, v, c); }
void CAttributes::addStringAsLine2d(const c8* n, const wchar_t* v, bool c) { addText<SLine2dKind>(n, v, c); }
void CAttributes::setAttribute(const c8* n, const core::line2df& v) { setByName<SLine2dKind>(n, v); }
core::line2df CAttributes::getLine2d(const c8* n) const { return getByName<SLine2dKind>(n); }
core::line2df CAttributes::getLine2d(s32 i) const { return getByIndex<SLine2dKind>(i); }
void CAttributes::setAttribute(s32 i, const core::line2df& v) { setByIndex<SLine2dKind>(i, v); }

void CAttributes::addLine3d(const c8* n, const core::line3df& v, bool c) { addValue<SLine3dKind>(n, v, c); }
void CAttributes::addStringAsLine3d(const c8* n, const wchar_t* v, bool c) { addText<SLine3dKind>(n, v, c); }
void CAttributes::setAttribute(const c8* n, const core::line3df& v) { setByName<SLine3dKind>(n, v); }
core::line3df CAttributes::getLine3d(const c8* n) const { return getByName<SLine3dKind>(n); }
core::line3df CAttributes::getLine3d(s32 i) const { return getByIndex<SLine3dKind>(i); }
void CAttributes::setAttribute(s32 i, const core::line3df& v) { setByIndex<SLine3dKind>(i, v); }

// Texture
void CAttributes::addTexture(const c8* n, const TexturePtr& v, bool c) { addValue<STextureKind>(n, v, c); }
// With no texture factory installed, the text goes to the placeholder's setString instead, and the
// caller sees no error either way.
void CAttributes::addStringAsTexture(const c8* n, const wchar_t* v, bool c) { addText<STextureKind>(n, v, c); }
void CAttributes::setAttribute(const c8* n, const TexturePtr& v) { setByName<STextureKind>(n, v); }
TexturePtr CAttributes::getTexture(const c8* n) const { return getByName<STextureKind>(n); }
TexturePtr CAttributes::getTexture(s32 i) const { return getByIndex<STextureKind>(i); }
// The pointer stays a reference all the way to the attribute's setter, which is where a new
// reference to the texture would be taken.
void CAttributes::setAttribute(s32 i, const TexturePtr& v) { setByIndex<STextureKind>(i, v); }

// Light
void CAttributes::addLight(const c8* n, const LightPtr& v, bool c) { addValue<SLightKind>(n, v, c); }
void CAttributes::addStringAsLight(const c8* n, const wchar_t* v, bool c) { addText<SLightKind>(n, v, c); }
void CAttributes::setAttribute(const c8* n, const LightPtr& v) { setByName<SLightKind>(n, v); }
// The result may be empty, both for a missing name and for an attribute without a light, so test
// it before use.
LightPtr CAttributes::getLight(const c8* n) const { return getByName<SLightKind>(n); }
LightPtr CAttributes::getLight(s32 i) const { return getByIndex<SLightKind>(i); }
void CAttributes::setAttribute(s32 i, const LightPtr& v) { setByIndex<SLightKind>(i, v); }

// User pointer
void CAttributes::addUserPointer(const c8* n, void* v, bool c) { addValue<SUserPointerKind>(n, v, c); }
void CAttributes::addStringAsUserPointer(const c8* n, const wchar_t* v, bool c) { addText<SUserPointerKind>(n, v, c); }
// Only a pointer to non-const data arrives here. A pointer to const does not convert to void* and
// would take the bool overload instead, storing true.
void CAttributes::setAttribute(const c8* n, void* v) { setByName<SUserPointerKind>(n, v); }
void* CAttributes::getUserPointer(const c8* n) const { return getByName<SUserPointerKind>(n); }
void* CAttributes::getUserPointer(s32 i) const { return getByIndex<SUserPointerKind>(i); }
void CAttributes::setAttribute(s32 i, void* v) { setByIndex<SUserPointerKind>(i, v); }

} // namespace io
} // namespace quarn
