// Conversions between value kinds: interface defaults, scalar rules, number
// lists, colours, matrix and quaternion readings, triangle planes.

#include "AttributeTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>

using namespace quarn;
using namespace attributesTest;

namespace {

// A literal's position is its enumeration index, so "low" is 0 and "high" is 1. The calls that
// take this list pass no length, so the closing 0 has to stay last.
const c8* const lowHigh[] = {"low", "high", 0};

// Reads one attribute through the compound getters and expects the fallback values whatever it
// holds. The kind shows up in failure messages and also switches off the checks that do not apply
// to it.
void expectInterfaceDefaults(io::IAttributes* a, s32 i, io::E_ATTRIBUTE_TYPE kind) {
    SCOPED_TRACE(::testing::Message() << "kind " << kind);
    EXPECT_EQ(0xffffffffu, a->getColor(i).color);
    const video::SColorf cf = a->getColorf(i);
    EXPECT_EQ(1.f, cf.r);
    EXPECT_EQ(1.f, cf.g);
    EXPECT_EQ(1.f, cf.b);
    EXPECT_EQ(1.f, cf.a);
    EXPECT_EQ(core::quaternion(0, 0, 0, 1), a->getQuaternion(i));
    EXPECT_EQ(core::aabbox3df(-1, -1, -1, 1, 1, 1), a->getBox3d(i));
    EXPECT_EQ(core::vector2df(0, 0), a->getLine2d(i).start);
    EXPECT_EQ(core::vector2df(1, 1), a->getLine2d(i).end);
    EXPECT_EQ(core::vector3df(1, 1, 1), a->getLine3d(i).end);
    const core::plane3df plane = a->getPlane3d(i);
    EXPECT_EQ(core::vector3df(0, 1, 0), plane.Normal);
    EXPECT_EQ(0.f, plane.D);
    // Negative and positive zero compare equal, so the check above accepts either. The sign bit
    // pins the default distance to -0.
    EXPECT_TRUE(std::signbit(plane.D));
    // The identity flag and the sixteen elements are checked separately, because a matrix can hold
    // identity values without having the flag set.
    EXPECT_TRUE(a->getMatrix(i).getDefinitelyIdentityMatrix());
    EXPECT_TRUE(a->getMatrix(i) == core::matrix4(core::matrix4::EM4CONST_IDENTITY));
    EXPECT_EQ(core::vector3df(0, 0, 0), a->getVector3d(i));
    EXPECT_EQ(core::vector2di(0, 0), a->getVector2di(i));
    EXPECT_EQ(core::recti(0, 0, 0, 0), a->getRect(i));
    EXPECT_EQ(core::vector3df(0, 0, 0), a->getTriangle3d(i).pointC);
    // From here on, a kind that has a getter of its own is exempt from that getter's default. An
    // enumeration, for example, answers with its literal text instead of null.
    if (kind != io::EAT_ENUM) {
        EXPECT_EQ(nullptr, a->getEnum(i));
    }
    if (kind != io::EAT_USER_POINTER) {
        EXPECT_EQ(nullptr, a->getUserPointer(i));
    }
    if (kind != io::EAT_STRINGWARRAY) {
        EXPECT_TRUE(a->getArray(i).empty());
    }
    if (kind != io::EAT_TEXTURE) {
        EXPECT_FALSE(a->getTexture(i));
    }
    if (kind != io::EAT_LIGHT) {
        EXPECT_FALSE(a->getLight(i));
    }
}

} // namespace

// Every kind that is not a number list answers the compound getters with the
// interface's own defaults.
TEST(AttributeKinds, KindsWithoutNumbersAnswerInterfaceDefaults) {
    CTestTextureResolver* resolver = new CTestTextureResolver;
    SAttributes a(resolver);
    // Gives up the test's own reference once the attributes have been handed the resolver, so the
    // pointer must not be used after this line.
    resolver->drop();
    int pointee = 0;
    io::stringw_array list(1, L"x");
    const u8 bytes[] = {1, 2};
    a->addInt("int", 3, true);
    a->addFloat("float", 2.5f, true);
    // The text would parse as three numbers if it were added as a vector. Storing it as a plain
    // string shows that the compound getters do not parse strings.
    a->addString("string", "1, 2, 3", true);
    a->addBool("bool", true, true);
    a->addEnum("enum", "high", lowHigh, true);
    a->addArray("array", list, true);
    a->addBinary("binary", bytes, 2, true);
    a->addTexture("texture", TexturePtr(new video::ITexture("t", video::STextureDesc())), true);
    a->addLight("light", video::CLight::allocate(), true);
    a->addUserPointer("pointer", &pointee, true);
    // Walks by index up to the current count, so another kind added above is checked without
    // changing the loop.
    for (s32 i = 0; i < a->getAttributeCount(); ++i)
        expectInterfaceDefaults(a.p, i, a->getAttributeType(i));
}

// One row of the conversion table: add puts a single attribute into an empty container, and the
// other fields are what the scalar getters must then answer at index 0.
struct SScalarCase {
    const char* label;
    std::function<void(io::IAttributes*)> add;
    s32 asInt;
    f32 asFloat; // NaN: not checked
    bool asBool;
    // Null skips the text checks, as the NaN row does.
    const wchar_t* asText;
};

// Truth follows a different rule for each kind. Numbers and enumeration indices are true when not
// zero, so an unmatched enumeration at -1 is true. Strings go by the word "true" in either case,
// so "1" reads as false although its integer value is 1.
TEST(AttributeKinds, ScalarGettersConvert) {
    const u8 bytes[] = {0x0a, 0xf0};
    // Floats lose their fraction towards zero, so 2.7 gives 2 and -2.7 gives -2, and values
    // outside the integer range stop at its ends, so 3e9 gives INT_MAX. The boolean is taken
    // before truncation: 0.9999 is 0 as an integer but still true. Number lists answer integer and
    // float with their first number.
    const SScalarCase cases[] = {
        {"int", [](io::IAttributes* a) { a->addInt("v", 7, true); }, 7, 7.f, true, L"7"},
        {"int zero", [](io::IAttributes* a) { a->addInt("v", 0, true); }, 0, 0.f, false, L"0"},
        {"int min", [](io::IAttributes* a) { a->addInt("v", INT_MIN, true); }, INT_MIN, -2147483648.f, true, L"-2147483648"},
        {"float truncates", [](io::IAttributes* a) { a->addFloat("v", 2.7f, true); }, 2, 2.7f, true, L"2.7"},
        {"float negative", [](io::IAttributes* a) { a->addFloat("v", -2.7f, true); }, -2, -2.7f, true, L"-2.7"},
        {"float below one", [](io::IAttributes* a) { a->addFloat("v", 0.9999f, true); }, 0, 0.9999f, true, L"0.9999"},
        {"float %g large", [](io::IAttributes* a) { a->addFloat("v", 1000000.f, true); }, 1000000, 1000000.f, true, L"1e+06"},
        {"float %g small", [](io::IAttributes* a) { a->addFloat("v", 0.0001f, true); }, 0, 0.0001f, true, L"0.0001"},
        {"float whole", [](io::IAttributes* a) { a->addFloat("v", 1.f, true); }, 1, 1.f, true, L"1"},
        {"float NaN is true", [](io::IAttributes* a) { a->addFloat("v", NAN, true); }, 0, NAN, true, nullptr},
        {"float beyond int", [](io::IAttributes* a) { a->addFloat("v", 3e9f, true); }, INT_MAX, 3e9f, true, L"3e+09"},
        {"float below int", [](io::IAttributes* a) { a->addFloat("v", -3e9f, true); }, INT_MIN, -3e9f, true, L"-3e+09"},
        {"bool", [](io::IAttributes* a) { a->addBool("v", true, true); }, 1, 1.f, true, L"true"},
        {"bool false", [](io::IAttributes* a) { a->addBool("v", false, true); }, 0, 0.f, false, L"false"},
        {"enum second literal", [](io::IAttributes* a) { a->addEnum("v", "high", lowHigh, true); }, 1, 1.f, true, L"high"},
        {"enum first literal is false", [](io::IAttributes* a) { a->addEnum("v", "low", lowHigh, true); }, 0, 0.f, false, L"low"},
        {"enum case-blind index", [](io::IAttributes* a) { a->addEnum("v", "HIGH", lowHigh, true); }, 1, 1.f, true, L"HIGH"},
        {"enum unmatched is true", [](io::IAttributes* a) { a->addEnum("v", "medium", lowHigh, true); }, -1, -1.f, true, L"medium"},
        {"user pointer has no text", [](io::IAttributes* a) { a->addUserPointer("v", (void*)0x1f, true); }, 31, 0.f, true, L""},
        {"string number prefix", [](io::IAttributes* a) { a->addString("v", "42abc", true); }, 42, 42.f, false, L"42abc"},
        {"string no number", [](io::IAttributes* a) { a->addString("v", "abc", true); }, 0, 0.f, false, L"abc"},
        {"string beyond int saturates", [](io::IAttributes* a) { a->addString("v", "99999999999", true); }, INT_MAX, 1e11f, false, L"99999999999"},
        {"string below int saturates", [](io::IAttributes* a) { a->addString("v", "-99999999999", true); }, INT_MIN, -1e11f, false, L"-99999999999"},
        {"string TRUE", [](io::IAttributes* a) { a->addString("v", "TRUE", true); }, 0, 0.f, true, L"TRUE"},
        {"string yes", [](io::IAttributes* a) { a->addString("v", "yes", true); }, 0, 0.f, false, L"yes"},
        {"string 1 is not true", [](io::IAttributes* a) { a->addString("v", "1", true); }, 1, 1.f, false, L"1"},
        {"string byte widens unsigned", [](io::IAttributes* a) { a->addString("v", "\xe9", true); }, 0, 0.f, false, L"\u00e9"},
        {"wide string", [](io::IAttributes* a) { a->addString("v", L"-12.5", true); }, -12, -12.5f, false, L"-12.5"},
        {"binary", [bytes](io::IAttributes* a) { a->addBinary("v", bytes, 2, true); }, 0, 0.f, false, L"0af0"},
        {"text list", [](io::IAttributes* a) { a->addArray("v", io::stringw_array(2, L"7"), true); }, 0, 0.f, false, L""},
        {"light none", [](io::IAttributes* a) { a->addLight("v", LightPtr(), true); }, 0, 0.f, false, L""},
        {"light held", [](io::IAttributes* a) { a->addLight("v", video::CLight::allocate(), true); }, 0, 0.f, true, L"light"},
        {"texture none", [](io::IAttributes* a) { a->addTexture("v", TexturePtr(), true); }, 0, 0.f, false, L""},
        {"vector3d", [](io::IAttributes* a) { a->addVector3d("v", core::vector3df(1, 0.5f, 1000000), true); }, 1, 1.f, true, L"1, 0.5, 1e+06"},
        {"vector3d zero is false", [](io::IAttributes* a) { a->addVector3d("v", core::vector3df(0, 0, 0), true); }, 0, 0.f, false, L"0, 0, 0"},
        {"rect", [](io::IAttributes* a) { a->addRect("v", core::recti(-1, 2, 3, 4), true); }, -1, -1.f, true, L"-1, 2, 3, 4"},
    };
    for (const SScalarCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh container for each row keeps the attribute at index 0, where the getters below
        // look.
        SAttributes a;
        c.add(a.p);
        EXPECT_EQ(c.asInt, a->getInt(0));
        // NaN is unequal even to itself, so an equality check would fail on a correct result.
        if (!std::isnan(c.asFloat)) {
            EXPECT_EQ(c.asFloat, a->getFloat(0));
        }
        EXPECT_EQ(c.asBool, a->getBool(0));
        if (c.asText) {
            EXPECT_EQ(std::wstring(c.asText), a->getStringW(0).c_str());
            EXPECT_EQ(std::string(core::stringc(a->getString(0)).c_str()).size(), std::wcslen(c.asText));
        }
    }
}

// The argument's type picks the setter, but the attribute keeps the kind it was added with and
// converts the incoming value to it.
TEST(AttributeKinds, ScalarSettersConvertOrIgnore) {
    SAttributes a;
    a->addInt("i", 5, true);
    a->setAttribute("i", true); // an integer ignores booleans
    EXPECT_EQ(5, a->getInt("i"));
    // A negative fraction separates truncation from flooring and rounding, since both of those
    // would give -3 here.
    a->setAttribute("i", -2.7f);
    EXPECT_EQ(-2, a->getInt("i"));
    a->setAttribute("i", 2.5f);
    EXPECT_EQ(2, a->getInt("i"));
    EXPECT_EQ(io::EAT_INT, a->getAttributeType("i"));
    a->setAttribute("i", core::vector3df(9, 9, 9)); // no effect on a scalar
    EXPECT_EQ(2, a->getInt("i"));
    // Leading blanks are skipped and reading stops at the first character that does not belong to
    // the number.
    a->setAttribute("i", L" -12x");
    EXPECT_EQ(-12, a->getInt("i"));

    a->addFloat("f", 0.f, true);
    a->setAttribute("f", 3);
    EXPECT_EQ(3.f, a->getFloat("f"));
    a->setAttribute("f", L"1.0e6");
    EXPECT_EQ(1000000.f, a->getFloat("f"));
    a->setAttribute("f", L"1e+06"); // the float's own text form reads back
    EXPECT_EQ(1000000.f, a->getFloat("f"));
    // Text that does not start with a number is still written, as 0, and replaces the 1000000
    // stored before.
    a->setAttribute("f", L"x1");
    EXPECT_EQ(0.f, a->getFloat("f"));

    a->addBool("b", false, true);
    a->setAttribute("b", L"true");
    EXPECT_TRUE(a->getBool("b"));
    // The boolean setter wants the exact lower-case word, whereas a string attribute holding
    // "TRUE" reads as true. The unmatched text stores false over the earlier true.
    a->setAttribute("b", L"True");
    EXPECT_FALSE(a->getBool("b"));
    a->setAttribute("b", 2);
    EXPECT_TRUE(a->getBool("b"));
    // NaN is not equal to 0, so it counts as true here just as it does when a float is read as a
    // boolean.
    a->setAttribute("b", NAN);
    EXPECT_TRUE(a->getBool("b"));
    a->setAttribute("b", 0.f);
    EXPECT_FALSE(a->getBool("b"));

    a->addString("s", L"", true);
    a->setAttribute("s", -12);
    EXPECT_EQ(std::wstring(L"-12"), a->getStringW("s").c_str());
    a->setAttribute("s", 0.5f);
    EXPECT_EQ(std::wstring(L"0.5"), a->getStringW("s").c_str());
}

// An enumeration stores its text and its own literal list, and the index is looked up when asked
// for. That is why the same stored "high" can give 1 or -1, depending on which list and which
// comparison are used.
TEST(AttributeKinds, EnumerationsMatchLiteralsByCaseRules) {
    const c8* const capitals[] = {"Low", "High", 0};
    SAttributes a;
    a->addEnum("e", "high", capitals, true);
    EXPECT_EQ(1, a->getInt("e")) << "the attribute's own index ignores case";
    EXPECT_EQ(-1, a->getEnum("e", capitals)) << "the caller's list is matched exactly";
    // The stored text is still "high" as it was added, not the "High" of its own list, so it
    // matches this lower-case list exactly.
    EXPECT_EQ(1, a->getEnum("e", lowHigh));
    // The cast gives the null list a type, which selects the overload that takes literals.
    EXPECT_EQ(-1, a->getEnum("e", (const c8* const*)0));
    EXPECT_EQ(-1, a->getEnum("missing", lowHigh));
    // The container holds one attribute at this point, so index 5 is out of range and answers like
    // a missing name.
    EXPECT_EQ(-1, a->getEnum(5, lowHigh));

    a->addEnum("index", 1, lowHigh, true);
    EXPECT_STREQ("high", a->getEnum("index"));
    // Index 7 lies beyond the two literals, so the text becomes empty. No literal matches empty
    // text, which is why the index reads back as -1 and not 7.
    a->addEnum("outside", 7, lowHigh, true);
    EXPECT_STREQ("", a->getEnum("outside"));
    EXPECT_EQ(-1, a->getInt("outside"));

    a->setAttribute("e", 5); // setInt outside the literals empties the value
    EXPECT_STREQ("", a->getEnum("e"));
    // 0.9 truncates to index 0, and the text is taken from the attribute's own list, hence "Low"
    // with a capital.
    a->setAttribute("e", 0.9f);
    EXPECT_STREQ("Low", a->getEnum("e"));

    // A second setEnum appends the literals again.
    a->setAttribute("e", "other", lowHigh);
    io::stringc_array literals;
    a->getAttributeEnumerationLiteralsOfEnumeration("e", literals);
    // Two literals from the first call plus two from the second: Low, High, low, high. The check
    // must stop the test on failure because index 3 is read below.
    ASSERT_EQ(4u, literals.size());
    EXPECT_STREQ("Low", literals[0].c_str());
    EXPECT_STREQ("high", literals[3].c_str());
    // The new text is stored although it is in neither list. Index 0 is this enumeration, the
    // first attribute added.
    EXPECT_STREQ("other", a->getEnum(0));

    // Other kinds and absent names leave the output alone.
    a->addInt("i", 1, true);
    a->getAttributeEnumerationLiteralsOfEnumeration("i", literals);
    a->getAttributeEnumerationLiteralsOfEnumeration("missing", literals);
    // Still the four entries from before, so neither call cleared the array or appended to it.
    EXPECT_EQ(4u, literals.size());
    EXPECT_EQ(nullptr, a->getEnum("i"));

    // A missing name makes a new enumeration with the literals.
    a->setAttribute("new", "high", lowHigh);
    EXPECT_EQ(io::EAT_ENUM, a->getAttributeType("new"));
    EXPECT_EQ(1, a->getInt("new"));
}

// Binary data is held as text with two hex digits per byte, so 00 7f ff becomes "007fff", and
// reading it back decodes that text into the caller's buffer.
TEST(AttributeKinds, BinaryDataAsLowerCaseHex) {
    SAttributes a;
    const u8 bytes[] = {0x00, 0x7f, 0xff};
    a->addBinary("b", bytes, 3, true);
    EXPECT_EQ(std::wstring(L"007fff"), a->getStringW("b").c_str());
    EXPECT_EQ(io::EAT_BINARY, a->getAttributeType("b"));

    // Text and the first four bytes it must decode to. An odd digit at the end fills the high half
    // of its byte, so "abc" gives ab c0, and bytes the text does not reach are written as 0.
    struct SDecodeCase {
        const wchar_t* text;
        u8 expected[4];
    } decodes[] = {
        {L"0af0", {0x0a, 0xf0, 0, 0}},
        {L"ABCD", {0, 0, 0, 0}}, // upper-case digits are not read
        {L"abc", {0xab, 0xc0, 0, 0}},
        {L"0102030405", {1, 2, 3, 4}}, // never beyond the buffer
        {L"", {0, 0, 0, 0}},
    };
    for (const SDecodeCase& c : decodes) {
        SCOPED_TRACE(::testing::Message() << "case " << (&c - decodes));
        a->addStringAsBinary("t", c.text, true);
        // Filled with a value that no row expects, so a zero in the result proves it was written.
        // The fifth byte lies past the size passed in and must keep its 0x55.
        u8 out[5] = {0x55, 0x55, 0x55, 0x55, 0x55};
        // The container is shared by all rounds, so the entry just added is read through the last
        // index instead of by name.
        a->getBinaryData(a->getAttributeCount() - 1, out, 4);
        EXPECT_EQ(0, std::memcmp(out, c.expected, 4));
        EXPECT_EQ(0x55, out[4]);
    }

    const u8 two[] = {0x01, 0xab};
    // Shorter data replaces the whole text: two bytes leave "01ab", with nothing of the earlier
    // "007fff" behind it.
    a->setAttribute("b", two, 2);
    EXPECT_EQ(std::wstring(L"01ab"), a->getStringW("b").c_str());
    a->setAttribute("b", two, 0);
    EXPECT_EQ(std::wstring(L""), a->getStringW("b").c_str());

    // Absent names and indices leave the buffer untouched.
    u8 untouched[2] = {0x55, 0x55};
    a->getBinaryData("missing", untouched, 2);
    a->getBinaryData(-1, untouched, 2);
    // Index 0 does exist, but with a size of 0 there is no room to write.
    a->getBinaryData(0, untouched, 0);
    EXPECT_EQ(0x55, untouched[0]);
    EXPECT_EQ(0x55, untouched[1]);

    // A wide string keeps its text while its binary data changes.
    a->addString("w", L"text", true);
    a->setAttribute("w", two, 2);
    EXPECT_EQ(std::wstring(L"text"), a->getStringW("w").c_str());
    u8 out[2] = {0, 0};
    a->getBinaryData("w", out, 2);
    EXPECT_EQ(0x01, out[0]);
    EXPECT_EQ(0xab, out[1]);
}

// Text to be parsed as the given kind, and the numbers expected back. Initialisers shorter than
// four are filled with 0, which is also what a missing number reads as.
struct SNumbersTextCase {
    const char* label;
    io::E_ATTRIBUTE_TYPE kind;
    const wchar_t* text;
    f32 expected[4];
};

// Separators are free-form, missing numbers stay 0 and surplus ones are ignored.
TEST(AttributeKinds, NumberListsParseText) {
    // A point with no sign before it is skipped as a separator, so ".5" gives 5, while "-.5"
    // starts at the sign and keeps its fraction. A minus with no number attached still uses up a
    // place as 0, so "- 4" puts the 4 second.
    const SNumbersTextCase cases[] = {
        {"comma", io::EAT_VECTOR3D, L"1,2", {1, 2, 0}},
        {"spaces and signs", io::EAT_VECTOR3D, L" -1  +2 x3", {-1, 2, 3}},
        {"surplus ignored", io::EAT_VECTOR3D, L"1, 2, 3, 4", {1, 2, 3}},
        {"leading point skipped", io::EAT_VECTOR3D, L".5", {5, 0, 0}},
        {"negative point fraction", io::EAT_VECTOR3D, L"-.5", {-0.5f, 0, 0}},
        {"exponent after fraction", io::EAT_VECTOR3D, L"1.0e6, 2", {1000000, 2, 0}},
        {"own text form", io::EAT_VECTOR3D, L"1, 0.5, 1e+06", {1, 0.5f, 1000000}},
        {"no digits", io::EAT_VECTOR3D, L"abc", {0, 0, 0}},
        {"lone minus", io::EAT_VECTOR3D, L"- 4", {0, 4, 0}},
        {"integers truncate", io::EAT_POSITION2D, L"2.9 -3.9", {2, -3}},
        {"rect", io::EAT_RECT, L"1 2 3", {1, 2, 3, 0}},
        {"quaternion", io::EAT_QUATERNION, L"0 0 0 1", {0, 0, 0, 1}},
    };
    for (const SNumbersTextCase& c : cases) {
        SCOPED_TRACE(c.label);
        SAttributes a;
        switch (c.kind) {
        case io::EAT_VECTOR3D: a->addStringAsVector3d("v", c.text, true); break;
        case io::EAT_POSITION2D: a->addStringAsPosition2d("v", c.text, true); break;
        case io::EAT_RECT: a->addStringAsRect("v", c.text, true); break;
        // Quaternion rows land here. A row of a new kind needs its own case, or its text would be
        // parsed as a quaternion.
        default: a->addStringAsQuaternion("v", c.text, true); break;
        }
        // One getter serves the whole table because each kind hands over its numbers in order,
        // with 0 for those it lacks, such as W of a three-number vector.
        const core::vector4df v = a->getVector4d("v");
        EXPECT_EQ(c.expected[0], v.X);
        EXPECT_EQ(c.expected[1], v.Y);
        EXPECT_EQ(c.expected[2], v.Z);
        EXPECT_EQ(c.expected[3], v.W);
    }

    SAttributes a;
    a->addStringAsMatrix("m", L"7", true);
    // A single number fills element 0 and the others become 0, so missing elements are not taken
    // from the identity matrix.
    const core::matrix4 m = a->getMatrix("m");
    EXPECT_FALSE(m.getDefinitelyIdentityMatrix());
    EXPECT_EQ(7.f, m[0]);
    for (u32 i = 1; i < 16; ++i)
        EXPECT_EQ(0.f, m[i]) << i;
}

TEST(AttributeKinds, NumberListsConvertBetweenKinds) {
    SAttributes a;
    // Integer lists count as 0 to 255 channels when read as a float colour: 51 / 255 is 0.2, and
    // 510 / 255 is 2 because nothing is clamped.
    a->addRect("rect", core::recti(255, 51, 0, 510), true);
    const video::SColorf rc = a->getColorf("rect");
    EXPECT_FLOAT_EQ(1.f, rc.r);
    EXPECT_FLOAT_EQ(0.2f, rc.g);
    EXPECT_FLOAT_EQ(2.f, rc.a);

    a->addColorf("colour", video::SColorf(1, 0, 0, 1), true);
    // The opposite direction does not scale: a channel of 1.0 becomes the integer 1, not 255.
    EXPECT_EQ(core::recti(1, 0, 0, 1), a->getRect("colour"));

    a->addPosition2d("position", core::position2di(10, 20), true);
    // A two-number position serves as both corners, giving an empty rectangle at that point.
    EXPECT_EQ(core::recti(10, 20, 10, 20), a->getRect("position"));

    a->addVector3d("v3", core::vector3df(0.2f, 0.4f, 0.6f), true);
    EXPECT_EQ(0.f, a->getColorf("v3").a) << "a missing channel is 0, alpha included";

    // 2.0 * 255 is 510, which keeps its low 8 bits as 254, and 127.5 truncates to 127. The
    // negative channel gives 0, not the 1 that the low 8 bits of -255 would leave.
    a->addColorf("bright", video::SColorf(2.f, -1.f, 0.5f, 1.f), true);
    const video::SColor bright = a->getColor("bright");
    EXPECT_EQ(254u, bright.getRed()) << "510 reduced to 8 bits";
    EXPECT_EQ(0u, bright.getGreen());
    EXPECT_EQ(127u, bright.getBlue());

    a->addVector2d("v2", core::vector2df(3, 4), true);
    EXPECT_EQ(core::quaternion(3, 4, 0, 0), a->getQuaternion("v2"));
    // The two numbers fill the minimum corner and the rest is 0. The corners are not put in order,
    // so the minimum X of 3 exceeds the maximum X of 0.
    EXPECT_EQ(core::aabbox3df(3, 4, 0, 0, 0, 0), a->getBox3d("v2"));
    // The attribute keeps its two places, so the 7 is dropped and Z reads as 0.
    a->setAttribute("v2", core::vector3df(5, 6, 7));
    EXPECT_EQ(core::vector3df(5, 6, 0), a->getVector3d("v2"));

    a->addVector4d("v4", core::vector4df(1, 1, 1, 1), true);
    // Writing fewer numbers than the attribute holds clears the rest: Z and W go from 1 to 0.
    a->setAttribute("v4", core::vector2df(8, 9));
    EXPECT_EQ(core::vector4df(8, 9, 0, 0), a->getVector4d("v4"));

    a->addRect("r", core::recti(), true);
    a->setAttribute("r", video::SColor(1, 2, 3, 4));
    EXPECT_EQ(core::recti(1, 2, 3, 4), a->getRect("r"));
    a->setAttribute("r", 9); // every number
    EXPECT_EQ(core::recti(9, 9, 9, 9), a->getRect("r"));

    a->addVector3di("v3i", core::vector3di(1, 2, 3), true);
    EXPECT_EQ(core::vector3di(1, 2, 3), a->getVector3di("v3i"));
    a->setAttribute("v3i", core::vector3df(1.9f, -1.9f, 0));
    EXPECT_EQ(core::vector3di(1, -1, 0), a->getVector3di("v3i"));
    // Number lists do accept booleans and store false as 0 in each place, unlike the integer
    // attribute, which ignores them.
    a->setAttribute("v3i", false);
    EXPECT_EQ(core::vector3di(0, 0, 0), a->getVector3di("v3i"));
}

TEST(AttributeKinds, MatrixReadingsOfVectorsAndQuaternions) {
    SAttributes a;
    a->addVector4d("v4", core::vector4df(1, 2, 3, 4), true);
    // Elements 12 to 14 hold the translation. The vector's fourth number, 4, is not used, so
    // element 15 stays 1.
    core::matrix4 translation(core::matrix4::EM4CONST_IDENTITY);
    translation[12] = 1;
    translation[13] = 2;
    translation[14] = 3;
    EXPECT_TRUE(a->getMatrix("v4") == translation);
    EXPECT_FALSE(a->getMatrix("v4").getDefinitelyIdentityMatrix());

    a->addVector3di("v3i", core::vector3di(1, 2, 3), true);
    // Integer and two-number vectors are not read as translations and give the flagged identity
    // matrix.
    EXPECT_TRUE(a->getMatrix("v3i").getDefinitelyIdentityMatrix());
    a->addVector2d("v2", core::vector2df(1, 2), true);
    EXPECT_TRUE(a->getMatrix("v2").getDefinitelyIdentityMatrix());

    a->addMatrix("identity", core::matrix4(core::matrix4::EM4CONST_IDENTITY), true);
    EXPECT_EQ(core::quaternion(0, 0, 0, 1), a->getQuaternion("identity"));

    // Unit quaternions survive quaternion -> matrix -> quaternion up to the
    // sign of all four components, through every branch of the trace method.
    const f32 h = std::sqrt(0.5f);
    // The trace of a unit quaternion's rotation is 4 * W * W - 1. That gives 3 for the identity, 1
    // for the quarter turns, -1 for the half turns, where W is 0, and 0 for the last two rows.
    const core::quaternion rotations[] = {
        core::quaternion(0, 0, 0, 1), core::quaternion(h, 0, 0, h), core::quaternion(0, h, 0, h),
        core::quaternion(0, 0, h, h), core::quaternion(1, 0, 0, 0), core::quaternion(0, 1, 0, 0),
        core::quaternion(0, 0, 1, 0), core::quaternion(0.5f, 0.5f, 0.5f, 0.5f), core::quaternion(0.5f, -0.5f, 0.5f, -0.5f),
    };
    for (const core::quaternion& q : rotations) {
        SCOPED_TRACE(::testing::Message() << q.X << " " << q.Y << " " << q.Z << " " << q.W);
        // A new container each round makes the names "q" and "m" refer to this round's values.
        SAttributes b;
        b->addQuaternion("q", q, true);
        b->addMatrix("m", b->getMatrix("q"), true);
        const core::quaternion back = b->getQuaternion("m");
        // q and -q describe the same rotation. A negative dot product means the opposite sign came
        // back, so it is flipped before the components are compared.
        const f32 sign = back.X * q.X + back.Y * q.Y + back.Z * q.Z + back.W * q.W < 0 ? -1.f : 1.f;
        EXPECT_NEAR(q.X, sign * back.X, 1e-6f);
        EXPECT_NEAR(q.Y, sign * back.Y, 1e-6f);
        EXPECT_NEAR(q.Z, sign * back.Z, 1e-6f);
        EXPECT_NEAR(q.W, sign * back.W, 1e-6f);
    }

    // A quarter turn about Z moves +X to +Y with row vectors (elements 0 and 1).
    a->addQuaternion("quarter", core::quaternion(0, 0, h, h), true);
    const core::matrix4 m = a->getMatrix("quarter");
    EXPECT_NEAR(0.f, m[0], 1e-6f);
    EXPECT_NEAR(-1.f, m[1], 1e-6f);
    EXPECT_NEAR(1.f, m[4], 1e-6f);
    EXPECT_EQ(1.f, m[10]);
    EXPECT_EQ(1.f, m[15]);
    EXPECT_FALSE(m.getDefinitelyIdentityMatrix());
}

// The expected normal is the cross product of the edge to the third point with the edge to the
// second, scaled to length 1, and D is minus its dot product with a corner. The second case has
// normal (0, 0, 1) and Z of 5, hence -5. Points on one line have no normal and must give zeros,
// not NaN.
TEST(AttributeKinds, TrianglesReadAsTheirPlane) {
    struct SPlaneCase {
        core::triangle3df triangle;
        core::vector3df normal;
        f32 d;
    } cases[] = {
        {core::triangle3df(core::vector3df(0, 0, 0), core::vector3df(1, 0, 0), core::vector3df(0, 1, 0)),
         core::vector3df(0, 0, -1), 0},
        {core::triangle3df(core::vector3df(0, 0, 5), core::vector3df(0, 1, 5), core::vector3df(2, 0, 5)),
         core::vector3df(0, 0, 1), -5},
        {core::triangle3df(core::vector3df(1, 1, 1), core::vector3df(2, 2, 2), core::vector3df(3, 3, 3)),
         core::vector3df(0, 0, 0), 0},
    };
    for (const SPlaneCase& c : cases) {
        SAttributes a;
        a->addTriangle3d("t", c.triangle, true);
        const core::plane3df plane = a->getPlane3d("t");
        EXPECT_EQ(c.normal, plane.Normal);
        EXPECT_EQ(c.d, plane.D);
    }
}

// The same colour has two layouts: text runs alpha, red, green, blue from the left, while a packed
// integer has alpha in its lowest byte, then red, green and blue upwards.
TEST(AttributeKinds, ColourTextAndByteOrder) {
    SAttributes a;
    a->addColor("c", video::SColor(0, 0, 0, 0), true);
    a->setAttribute("c", video::SColorf(1, 0.5f, 0, 1));
    EXPECT_EQ(std::wstring(L"ffff7f00"), a->getStringW("c").c_str()) << "alpha, red, green, blue";
    a->setAttribute("c", L"ffff7f00");
    // The text carries 8 bits per channel, so green comes back as 127 / 255 and not as the 0.5
    // first set.
    EXPECT_EQ(127.f / 255.f, a->getColorf("c").g);
    a->setAttribute("c", L"80ff");
    EXPECT_EQ(video::SColor(255, 0, 0, 0x80).color, a->getColor("c").color) << "missing channels read as 0";

    // As text these digits would make alpha 0x11, but as an integer the lowest byte, 0x44, is
    // alpha and the highest, 0x11, is blue.
    a->setAttribute("c", 0x11223344);
    const video::SColorf channels = a->getColorf("c");
    EXPECT_FLOAT_EQ(0x44 / 255.f, channels.a);
    EXPECT_FLOAT_EQ(0x33 / 255.f, channels.r);
    EXPECT_FLOAT_EQ(0x22 / 255.f, channels.g);
    EXPECT_FLOAT_EQ(0x11 / 255.f, channels.b);
    EXPECT_EQ(0x11223344, a->getInt("c"));
    EXPECT_EQ((f32)0x11223344u, a->getFloat("c"));

    // The float colour kind packs the same way but writes four floats.
    a->addColorf("f", video::SColorf(0, 0, 0, 0), true);
    // The top bit is set, so the packed value is a negative integer. It must return bit for bit
    // after passing through four float channels.
    a->setAttribute("f", (s32)0xff000080);
    EXPECT_EQ((s32)0xff000080, a->getInt("f"));
    a->setAttribute("f", video::SColorf(1, 0.5f, 0, 1));
    EXPECT_EQ(std::wstring(L"1, 0.5, 0, 1"), a->getStringW("f").c_str());
}

// Sends all 256 byte values through float storage and back by three routes: direct, text and
// packed integer. A conversion that truncates must not lose a step for a single one of them.
TEST(AttributeKinds, EveryChannelValueRoundTrips) {
    SAttributes a;
    for (u32 v = 0; v < 256; ++v) {
        SCOPED_TRACE(v);
        // Each channel is a one-to-one function of v, so over the loop each takes all 256 values,
        // while differing green and blue expose swapped channels.
        const video::SColor colour(v, 255 - v, v ^ 0x5a, v);
        // Without this the names "c" and "text" would still be taken by the previous round's
        // attributes.
        a->clear();
        a->addColor("c", colour, true);
        EXPECT_EQ(colour.color, a->getColor("c").color);
        EXPECT_EQ(v * 0.003921569f, a->getColorf("c").r) << "new colours multiply by the float nearest 1/255";
        a->addStringAsColor("text", a->getStringW("c").c_str(), true);
        EXPECT_EQ(colour.color, a->getColor("text").color);
        a->setAttribute("c", colour); // existing attribute: each byte divided by 255
        EXPECT_EQ(colour.color, a->getColor("c").color);
        // Dividing by 255 and multiplying by its rounded inverse can differ in the last bit, so
        // both exact comparisons are needed to tell the two paths apart.
        EXPECT_EQ(v / 255.f, a->getColorf("c").r);
        // Alpha goes lowest and blue highest. For v = 1 the channels are red 1, green 254, blue
        // 0x5b and alpha 1, packed as 0x5bfe0101.
        const s32 packed = (s32)(v | (v << 8) | ((255 - v) << 16) | ((v ^ 0x5a) << 24));
        a->setAttribute("c", packed);
        EXPECT_EQ(packed, a->getInt("c"));
    }
}
