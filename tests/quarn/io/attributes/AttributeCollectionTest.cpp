// The collection: groups, lookups, the typed family's absent values, removal
// by null text, texture and light references.

#include "AttributeTestSupport.h"

#include "quarn/io/attributes/IAttributeExchangingObject.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace quarn;
using namespace attributesTest;

// Adding appends even when the name is taken, so the indices are n = 0, n = 1, Name = 2 and the
// empty name = 3. A lookup by name stops at the first match; the second n can be reached by index
// alone while the first exists.
TEST(AttributeCollection, FirstMatchWinsAndNamesAreExact) {
    SAttributes a;
    a->addInt("n", 1, true);
    a->addInt("n", 2, true);
    a->addInt("Name", 3, true);
    a->addInt("", 4, true);
    EXPECT_EQ(4, a->getAttributeCount());
    EXPECT_EQ(1, a->getInt("n"));
    EXPECT_EQ(2, a->getInt(1));
    EXPECT_EQ(0, a->findAttribute("n"));
    EXPECT_EQ(-1, a->findAttribute("name"));
    EXPECT_FALSE(a->existsAttribute("name"));
    EXPECT_FALSE(a->existsAttribute("N"));
    EXPECT_EQ(3, a->findAttribute(""));
    // Setting by name follows the same first match rule: index 0 becomes 9 and index 1 keeps 2.
    a->setAttribute("n", 9);
    EXPECT_EQ(9, a->getInt(0));
    EXPECT_EQ(2, a->getInt(1));

    // With four attributes the valid indices are 0 to 3, so -1 and 4 test both edges. Bad indices
    // and missing names give a null name or the unknown type.
    EXPECT_EQ(nullptr, a->getAttributeName(-1));
    EXPECT_EQ(nullptr, a->getAttributeName(4));
    EXPECT_STREQ("Name", a->getAttributeName(2));
    EXPECT_EQ(io::EAT_UNKNOWN, a->getAttributeType(-1));
    EXPECT_EQ(io::EAT_UNKNOWN, a->getAttributeType("missing"));
    EXPECT_STREQ(L"unknown", a->getAttributeTypeString(4));
    EXPECT_STREQ(L"int", a->getAttributeTypeString("n"));

    // Setters by index ignore indices out of range.
    a->setAttribute(4, 5);
    a->setAttribute(-1, 5);
    EXPECT_EQ(4, a->getAttributeCount());
}

// When the name is missing, the C++ type of the argument chooses the overload and with it the kind
// of the new attribute.
TEST(AttributeCollection, SetterOnMissingNameAppendsItsOwnKind) {
    SAttributes a;
    a->setAttribute("f", 2.5f);
    a->setAttribute("v", core::vector3df(1, 2, 3));
    a->setAttribute("c", video::SColorf(0.5f, 0, 0, 1));
    // The cast selects the user pointer overload explicitly; the address must come back unchanged.
    a->setAttribute("p", (void*)&a);
    EXPECT_EQ(io::EAT_FLOAT, a->getAttributeType("f"));
    EXPECT_EQ(io::EAT_VECTOR3D, a->getAttributeType("v"));
    EXPECT_EQ(io::EAT_COLORF, a->getAttributeType("c"));
    EXPECT_EQ(io::EAT_USER_POINTER, a->getAttributeType("p"));
    EXPECT_EQ((void*)&a, a->getUserPointer("p"));
}

// A missing name answers the family's absent value, which can differ from
// what an attribute of another kind answers.
TEST(AttributeCollection, AbsentValuesDifferFromInterfaceDefaults) {
    SAttributes a;
    // This int stands in for an attribute of another kind. Asking it for a colour or a box reaches
    // an existing attribute that has no such value, which is a different path from a name that is
    // not found.
    a->addInt("i", 1, true);

    // The missing name gives transparent black, the int attribute opaque white. Code that treats
    // the two cases as one would change what callers read.
    EXPECT_EQ(0u, a->getColor("missing").color);
    EXPECT_EQ(0xffffffffu, a->getColor("i").color);
    const video::SColorf absentColour = a->getColorf("missing");
    EXPECT_EQ(0.f, absentColour.r);
    EXPECT_EQ(1.f, absentColour.a);
    EXPECT_EQ(1.f, a->getColorf("i").r);
    // The absent quaternion is not the identity: it has y = 1, whereas the int attribute answers
    // with w = 1.
    EXPECT_EQ(core::quaternion(0, 1, 0, 0), a->getQuaternion("missing"));
    EXPECT_EQ(core::quaternion(0, 0, 0, 1), a->getQuaternion("i"));
    EXPECT_EQ(core::aabbox3df(0, 0, 0, 0, 0, 0), a->getBox3d("missing"));
    EXPECT_EQ(core::aabbox3df(-1, -1, -1, 1, 1, 1), a->getBox3d("i"));
    EXPECT_EQ(core::vector2df(0, 0), a->getLine2d("missing").end);
    EXPECT_EQ(core::vector2df(1, 1), a->getLine2d("i").end);
    EXPECT_EQ(core::vector3df(0, 0, 0), a->getLine3d("missing").end);
    EXPECT_EQ(core::vector3df(0, 1, 0), a->getPlane3d("missing").Normal);
    // Floating point comparison treats -0 and 0 as equal, so the sign of D is tested through its
    // sign bit.
    EXPECT_TRUE(std::signbit(a->getPlane3d("missing").D));
    EXPECT_TRUE(a->getMatrix("missing").getDefinitelyIdentityMatrix());
    EXPECT_EQ(core::recti(0, 0, 0, 0), a->getRect("missing"));
    // Getters by index share the absent values of the getters by name; the collection holds one
    // attribute, so index 7 is past its end.
    EXPECT_EQ(core::vector4di(0, 0, 0, 0), a->getVector4di(7));
    EXPECT_EQ(0, a->getInt(-1));
    EXPECT_FALSE(a->getBool("missing"));
    EXPECT_EQ(nullptr, a->getEnum("missing"));
    EXPECT_EQ(nullptr, a->getUserPointer(3));
    EXPECT_TRUE(a->getArray("missing").empty());
    EXPECT_STREQ("", a->getString(-1).c_str());
    EXPECT_STREQ(L"", a->getStringW("missing").c_str());
    EXPECT_FALSE(a->getTexture("missing"));
    EXPECT_FALSE(a->getLight(2));
}

TEST(AttributeCollection, NullTextRemovesByName) {
    SAttributes a;
    a->addInt("n", 1, true);
    a->addString("s", "x", true);
    a->addInt("n", 2, true);

    // Only the first n goes. The list n = 1, s, n = 2 becomes s, n = 2, so indices held by a
    // caller from before a removal no longer fit. The cast picks the narrow text overload, since a
    // plain 0 would not say which one is meant.
    a->setAttribute("n", (const c8*)0);
    EXPECT_EQ(2, a->getAttributeCount());
    EXPECT_STREQ("s", a->getAttributeName(0)) << "later attributes move up";
    EXPECT_EQ(2, a->getInt("n")) << "the second attribute of that name is reachable now";

    // Wide null text removes in the same way, and the second n goes with this call.
    a->setAttribute("s", (const wchar_t*)0);
    a->setAttribute("n", (const wchar_t*)0);
    EXPECT_EQ(0, a->getAttributeCount());
    EXPECT_FALSE(a->existsAttribute("n"));

    // Removing a name that does not exist must not create an attribute for it.
    a->setAttribute("none", (const c8*)0);
    EXPECT_EQ(0, a->getAttributeCount());

    // A real text sets an existing attribute in its own kind, or makes a string.
    a->addInt("i", 0, true);
    // The existing attribute stays an int and parses the text itself.
    a->setAttribute("i", "17");
    EXPECT_EQ(17, a->getInt("i"));
    a->setAttribute("new", L"w");
    EXPECT_EQ(io::EAT_STRING, a->getAttributeType("new"));
    // Adding with null text is different from setting with it: the attribute is created and holds
    // an empty string.
    a->addString("nulls", (const c8*)0, true);
    a->addString("nullw", (const wchar_t*)0, true);
    EXPECT_STREQ("", a->getString("nulls").c_str());
    EXPECT_STREQ(L"", a->getStringW("nullw").c_str());
    // Null text given by index empties the string and keeps the attribute. Removal works through
    // the name overload.
    a->setAttribute(a->findAttribute("nulls"), (const c8*)0);
    EXPECT_STREQ("", a->getString("nulls").c_str());
}

TEST(AttributeCollection, TextGettersRespectTheBufferSize) {
    SAttributes a;
    a->addString("s", "hello", true);
    a->addString("w", L"wide", true);
    c8 narrow[8];
    std::memset(narrow, 'x', sizeof(narrow));
    // The size includes the terminator: 4 leaves room for three characters and the zero, and
    // narrow[4] still holds its fill character, so nothing was written past the limit.
    a->getString("s", narrow, 4);
    EXPECT_STREQ("hel", narrow);
    EXPECT_EQ('x', narrow[4]);
    a->getString("s", narrow, 8);
    EXPECT_STREQ("hello", narrow);
    a->getString("missing", narrow, 8);
    EXPECT_STREQ("", narrow);
    narrow[0] = 'x';
    // With size 0 there is no room even for a terminator, so the buffer must stay untouched.
    a->getString("s", narrow, 0);
    EXPECT_EQ('x', narrow[0]);

    wchar_t wide[3];
    // The wide size counts characters and not bytes: 3 gives two letters and the terminator.
    a->getStringW("w", wide, 3);
    EXPECT_STREQ(L"wi", wide);
    a->getStringW("missing", wide, 3);
    EXPECT_STREQ(L"", wide);
}

TEST(AttributeCollection, GroupsMergeByNameAndScopeLookups) {
    SAttributes a;
    a->addInt("root", 1, true);
    // push enters the child group of that name, creating it if needed, and pop returns to the
    // parent. Lookups see the current group alone, neither its parent nor its children, so each
    // push needs a matching pop.
    a->push("a");
    a->addInt("inside", 2, true);
    EXPECT_FALSE(a->existsAttribute("root"));
    EXPECT_STREQ("a", a->getGroupName().c_str());
    a->pop();
    EXPECT_FALSE(a->existsAttribute("inside"));
    a->push("a");
    EXPECT_EQ(2, a->getInt("inside")) << "entering a again reaches the same group";
    a->pop();
    EXPECT_EQ(1, a->getGroupsCount());

    // Group names are case sensitive, so this is a second group beside a.
    a->push("A");
    a->pop();
    // An index is appended to the name as text, and an index without a name uses the word group.
    // Negative numbers keep their sign.
    a->push("pass", 0);
    EXPECT_STREQ("pass0", a->getGroupName().c_str());
    a->pop();
    a->push(3);
    EXPECT_STREQ("group3", a->getGroupName().c_str());
    a->pop();
    a->push("light", -2);
    EXPECT_STREQ("light-2", a->getGroupName().c_str());
    a->pop();
    // An empty name makes a real child group. It shares its name with the root but holds its own
    // attributes.
    a->push("");
    EXPECT_STREQ("", a->getGroupName().c_str());
    a->addInt("unnamed", 5, true);
    a->pop();
    // In order of creation: a, A, pass0, group3, light-2 and the unnamed one, at indices 0 to 5.
    EXPECT_EQ(6, a->getGroupsCount());

    // setGroup enters a child of the current group by index, and is undone by pop just as push is.
    a->setGroup(0);
    EXPECT_STREQ("a", a->getGroupName().c_str());
    a->pop();
    a->setGroup(5);
    EXPECT_EQ(5, a->getInt("unnamed"));
    a->pop();
    EXPECT_STREQ("", a->getGroupName().c_str());
    // The root and the unnamed child both report an empty name, so the attribute is what proves
    // that the root is current.
    EXPECT_EQ(1, a->getInt("root"));
}

// Unbalanced pops and indices past the last group keep the current group in
// the tree.
TEST(AttributeCollection, PopAtRootAndBadGroupIndexStayInTheTree) {
    SAttributes a;
    a->addInt("root", 1, true);
    a->pop();
    a->pop();
    EXPECT_EQ(1, a->getInt("root"));
    a->push("g");
    // g has no children, so index 0 is as invalid as 1000. Neither call may move or count as an
    // entry, because the single pop below has to reach the root.
    a->setGroup(0);
    a->setGroup(1000);
    EXPECT_STREQ("g", a->getGroupName().c_str());
    a->pop();
    EXPECT_EQ(1, a->getInt("root"));
}

TEST(AttributeCollection, ClearInsideNestedGroupEmptiesEverything) {
    SAttributes a;
    a->addInt("root", 1, true);
    a->push("outer");
    a->push("inner");
    a->addFloat("deep", 1.f, true);
    // clear works on the whole tree whatever the current group is, and makes the root current
    // again.
    a->clear();
    EXPECT_STREQ("", a->getGroupName().c_str());
    EXPECT_EQ(0, a->getGroupsCount());
    EXPECT_EQ(0, a->getAttributeCount());
    // This outer is a new group: had the old one survived, it would still contain inner and the
    // count would be 1.
    a->push("outer");
    EXPECT_EQ(0, a->getGroupsCount());
}

TEST(AttributeCollection, TextAddersUseEachKindsTextRules) {
    SAttributes a;
    a->addStringAsInt("i", L"  42", true);
    // Parsing stops at the first character that does not belong to the number, so the trailing x
    // is ignored.
    a->addStringAsFloat("f", L"-0.25x", true);
    a->addStringAsBool("b", L"true", true);
    a->addStringAsVector2di("v2i", L"3 4", true);
    a->addStringAsVector4di("v4i", L"1 2 3 4", true);
    // Two of four components are given and a comma separates them. The rest become 0, including
    // alpha, unlike the absent colour, whose alpha is 1.
    a->addStringAsColorf("cf", L"0.5, 0.25", true);
    a->addStringAsBox3d("box", L"1 2 3 4 5 6", true);
    a->addStringAsPlane3d("plane", L"0 0 1 -2", true);
    a->addStringAsTriangle3d("tri", L"1 2 3 4 5 6 7 8 9", true);
    a->addStringAsLine2d("l2", L"1 2 3 4", true);
    a->addStringAsLine3d("l3", L"1 2 3 4 5 6", true);
    a->addStringAsUserPointer("p", L"0x1f", true);
    a->addStringAsLight("light", L"light", true);
    // Null text still adds the attribute, with the value 0.
    a->addStringAsInt("null", 0, true);

    EXPECT_EQ(42, a->getInt("i"));
    EXPECT_EQ(-0.25f, a->getFloat("f"));
    EXPECT_TRUE(a->getBool("b"));
    EXPECT_EQ(core::vector2di(3, 4), a->getVector2di("v2i"));
    EXPECT_EQ(core::vector4di(1, 2, 3, 4), a->getVector4di("v4i"));
    EXPECT_EQ(0.25f, a->getColorf("cf").g);
    EXPECT_EQ(0.f, a->getColorf("cf").a);
    EXPECT_EQ(core::aabbox3df(1, 2, 3, 4, 5, 6), a->getBox3d("box"));
    EXPECT_EQ(-2.f, a->getPlane3d("plane").D);
    EXPECT_EQ(core::vector3df(7, 8, 9), a->getTriangle3d("tri").pointC);
    EXPECT_EQ(core::vector2df(3, 4), a->getLine2d("l2").end);
    EXPECT_EQ(core::vector3df(4, 5, 6), a->getLine3d("l3").end);
    EXPECT_EQ(nullptr, a->getUserPointer("p")) << "text never becomes a pointer";
    EXPECT_FALSE(a->getLight("light"));
    EXPECT_EQ(0, a->getInt("null"));
    // The attribute keeps its kind even though its text was not turned into an address.
    EXPECT_EQ(io::EAT_USER_POINTER, a->getAttributeType("p"));
}

TEST(AttributeCollection, TextListsAreCopies) {
    SAttributes a;
    io::stringw_array list;
    list.push_back(L"one");
    list.push_back(L"two");
    a->addArray("l", list, true);
    // The caller's list grows to three after it was added, yet the stored one must still have two
    // entries. A later setAttribute replaces the stored list as a whole.
    list.push_back(L"three");
    EXPECT_EQ(2u, a->getArray("l").size());
    a->setAttribute("l", list);
    EXPECT_EQ(3u, a->getArray(0).size());
    EXPECT_STREQ(L"three", a->getArray("l")[2].c_str());
    // A list has no number or text form, so these getters answer with 0 and an empty string.
    EXPECT_EQ(0, a->getInt("l"));
    EXPECT_STREQ(L"", a->getStringW("l").c_str());
}

TEST(AttributeCollection, TexturesNameAndFindThroughTheResolver) {
    CTestTextureResolver* resolver = new CTestTextureResolver;
    TexturePtr registered(new video::ITexture("own", video::STextureDesc()));
    TexturePtr unnamed(new video::ITexture("lonely", video::STextureDesc()));
    resolver->add(registered, "reg");
    resolver->m_files.push_back("a.png");
    {
        SAttributes a(resolver);
        a->addTexture("t", registered, true);
        // The text is the name under which the resolver knows the texture, a semicolon, then the
        // texture's own name.
        EXPECT_EQ(std::wstring(L"reg;own"), a->getStringW("t").c_str());
        EXPECT_TRUE(a->getBool("t"));
        a->addTexture("u", unnamed, true);
        // The resolver does not know this texture, so the first part becomes a placeholder while
        // the second still names it.
        EXPECT_STREQ("<null>;lonely", a->getString("u").c_str());
        a->addTexture("none", TexturePtr(), true);
        EXPECT_STREQ(L"", a->getStringW("none").c_str());
        EXPECT_FALSE(a->getBool("none"));

        // The part after the semicolon is matched against known textures, and own is found
        // although the resolver has no file called ignored.png.
        a->addStringAsTexture("byName", L"ignored.png;own", true);
        EXPECT_EQ(registered, a->getTexture("byName"));
        // No texture is called b, so the file a.png is requested under that name. The request list
        // records the pair of file and name.
        a->addStringAsTexture("loaded", L"a.png;b", true);
        ASSERT_TRUE(a->getTexture("loaded"));
        EXPECT_EQ(std::string("b"), a->getTexture("loaded")->getName().c_str());
        EXPECT_EQ(std::make_pair(std::string("a.png"), std::string("b")), resolver->m_requests.back());
        EXPECT_STREQ("a.png;b", a->getString("loaded").c_str());
        // Text without a semicolon serves as both file and name. The resolver lacks x.png, so the
        // attribute exists but holds no texture.
        a->addStringAsTexture("whole", L"x.png", true);
        EXPECT_FALSE(a->getTexture("whole")) << "missing file";
        EXPECT_EQ(std::make_pair(std::string("x.png"), std::string("x.png")), resolver->m_requests.back());

        // Setting the held texture again is safe; empty text clears it.
        a->setAttribute("t", a->getTexture("t"));
        EXPECT_EQ(registered, a->getTexture("t"));
        a->setAttribute("t", L"");
        EXPECT_FALSE(a->getTexture("t"));
        a->setAttribute("t", registered);
        // Besides the test and the resolver, the attributes t and byName now hold this texture.
        EXPECT_GT(registered->getReferenceCount(), 2);
        EXPECT_GT(resolver->getReferenceCount(), 1) << "each texture attribute keeps the resolver";
    }
    // The block above has destroyed the collection, so any count above these would mean that an
    // attribute kept a reference.
    EXPECT_EQ(2, registered->getReferenceCount()) << "ours and the resolver's";
    EXPECT_EQ(1, unnamed->getReferenceCount());
    EXPECT_EQ(1, resolver->getReferenceCount());
    resolver->drop();

    // Without a resolver textures have no text and text finds nothing.
    SAttributes bare;
    bare->addTexture("t", unnamed, true);
    EXPECT_STREQ("", bare->getString("t").c_str());
    bare->addStringAsTexture("s", L"a.png;b", true);
    EXPECT_FALSE(bare->getTexture("s"));
}

TEST(AttributeCollection, LightsIgnoreText) {
    LightPtr light = video::CLight::allocate();
    {
        SAttributes a;
        a->addLight("l", light, true);
        // A light's text only tells that one is set, which is why text cannot bring a light back
        // and is ignored when set. A null light gives empty text.
        EXPECT_STREQ("light", a->getString("l").c_str());
        EXPECT_EQ(light, a->getLight("l"));
        a->setAttribute("l", L"anything");
        EXPECT_EQ(light, a->getLight(0));
        a->setAttribute("l", LightPtr());
        EXPECT_STREQ(L"", a->getStringW("l").c_str());
        a->setAttribute("other", light);
        EXPECT_EQ(io::EAT_LIGHT, a->getAttributeType("other"));
        // One reference is the test's and one belongs to other. Setting l to a null light has
        // given up the reference it held.
        EXPECT_EQ(2, light->getReferenceCount());
    }
    EXPECT_EQ(1, light->getReferenceCount());
}

namespace {

// It overrides nothing, so it compiles only as long as the interface has a default body for each
// of its methods.
class CSilentObject : public io::IAttributeExchangingObject {};

} // namespace

TEST(AttributeCollection, ExchangingObjectsDoNothingByDefault) {
    CSilentObject* object = new CSilentObject;
    SAttributes a;
    a->addInt("kept", 1, true);
    // Both calls must leave the collection as it was, and the count of 1 below shows that neither
    // keeps a reference to the object.
    object->serializeAttributes(a.p);
    object->deserializeAttributes(a.p, 0);
    EXPECT_EQ(1, a->getAttributeCount());
    EXPECT_EQ(1, a->getInt("kept"));
    EXPECT_EQ(1, object->getReferenceCount());
    object->drop();
}
