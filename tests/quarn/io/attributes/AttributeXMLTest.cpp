// Attribute collections as XML: the written document, the round trip of every
// kind the reader reads back, the kinds it drops, and the reader's rules.

#include "AttributeTestSupport.h"

#include "support/CCaptureLogger.h"
#include "quarn/io/attributes/IAttributesReader.h"
#include "quarn/io/attributes/IAttributesWriter.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quarn;
using namespace attributesTest;

namespace {

// The bytes go into a sink's buffer so that CByteSink::text does the decoding. A byte-order mark
// stays as the first character, so a caller that compares from position 0 of a document written
// with a header has to count it.
std::wstring asText(const std::vector<u8>& bytes) {
    CByteSink sink;
    sink.m_bytes = bytes;
    return sink.text();
}

} // namespace

// Compares the whole document literally, so the tab per nesting level, the blank before "/>" and
// the final newline are all part of what is checked. The second half reads the same collection
// back and walks into its group.
TEST(AttributeXML, WritesOneElementPerAttributeAndGroup) {
    SAttributes a;
    a->addInt("a", 5, true);
    a->push("g");
    a->addFloat("f", 0.5f, true);
    // The writer starts at the group that is current. Without this pop only "g" would be written,
    // and the root attribute "a" would be missing from the text.
    a->pop();

    const std::wstring expected = L"<attributes>\n"
                                  L"\t<int name=\"a\" value=\"5\" />\n"
                                  L"\t<group name=\"g\">\n"
                                  L"\t\t<float name=\"f\" value=\"0.5\" />\n"
                                  L"\t</group>\n"
                                  L"</attributes>\n";
    EXPECT_EQ(expected, asText(writeXML(a.p)));

    const std::wstring withHeader = asText(writeXML(a.p, true));
    // The six characters are the mark plus the five of "<?xml". The hexadecimal escape in the
    // literal ends at '<', which is no hexadecimal digit, so the mark stays one character.
    EXPECT_EQ(0, withHeader.compare(0, 6, L"\xfeff<?xml")) << "mark, then the declaration";

    SAttributes back;
    // Bytes that are to be read back are written with the header, because createReader recognises
    // UTF-32 by its mark, and the mark is written only together with the declaration.
    ASSERT_TRUE(readXML(back.p, writeXML(a.p, true)));
    EXPECT_EQ(5, back->getInt("a"));
    EXPECT_EQ(1, back->getGroupsCount());
    // setGroup enters a child by its index and makes it current, so the name, value and type
    // look-ups that follow refer to "g". The pop at the end returns to the root, whose name is the
    // empty string.
    back->setGroup(0);
    EXPECT_STREQ("g", back->getGroupName().c_str());
    EXPECT_EQ(0.5f, back->getFloat("f"));
    EXPECT_EQ(io::EAT_FLOAT, back->getAttributeType("f"));
    back->pop();
    EXPECT_STREQ("", back->getGroupName().c_str());
}

// Three groups matter here: the root, which must stay out of the text; "g", which is current and
// becomes the outermost group element; and "h", an empty child of "g".
TEST(AttributeXML, WritesTheCurrentGroupAndLeavesItCurrent) {
    SAttributes a;
    a->addInt("root", 1, true);
    a->push("g");
    a->addInt("inner", 2, true);
    // "h" is left again without any content. It must still appear in the text, so the writer may
    // not skip empty groups.
    a->push("h");
    a->pop();
    const std::wstring text = asText(writeXML(a.p, false, L"settings"));
    EXPECT_EQ(std::wstring::npos, text.find(L"root"));
    EXPECT_NE(std::wstring::npos, text.find(L"<settings>"));
    EXPECT_NE(std::wstring::npos, text.find(L"<group name=\"g\">"));
    EXPECT_NE(std::wstring::npos, text.find(L"<group name=\"h\">"));
    // To write "h" the writer has to descend below "g", so it must come back up by exactly as many
    // levels as it went down, or the caller would continue in the wrong group.
    EXPECT_STREQ("g", a->getGroupName().c_str());
}

// The adder is a std::function and not a plain function pointer because some of the lambdas
// capture the test's local list, literals or texture by reference. They are therefore valid only
// while the test body runs.
struct SRoundTrip {
    const char* name;
    std::function<void(io::IAttributes*)> add;
};

// Every kind the reader reads back keeps its name, kind and text.
TEST(AttributeXML, EveryReadableKindRoundTrips) {
    CTestTextureResolver* resolver = new CTestTextureResolver;
    TexturePtr texture(new video::ITexture("own", video::STextureDesc()));
    // A texture travels through the XML as text. It has to be registered before the collection is
    // written, and the same resolver has to serve the reading side, for the text to lead back to
    // the same object.
    resolver->add(texture, "reg");
    // Three different entries: plain text, characters that are markup in XML and must be escaped
    // inside an attribute value, and an empty string in last place, which must not shorten the
    // list.
    io::stringw_array list;
    list.push_back(L"first");
    list.push_back(L"<&\">");
    list.push_back(L"");
    // The list of literals ends with a null pointer. An index counts from zero, so "high" is 1,
    // the number expected from getEnum further down.
    const c8* const literals[] = {"low", "high", 0};
    const SRoundTrip kinds[] = {
        {"int", [](io::IAttributes* a) { a->addInt("int", -17, true); }},
        {"float", [](io::IAttributes* a) { a->addFloat("float", 1000000.f, true); }},
        {"bool", [](io::IAttributes* a) { a->addBool("bool", true, true); }},
        {"string", [](io::IAttributes* a) { a->addString("string", L"a \"quoted\" <text> & \x20ac", true); }},
        {"enum", [&](io::IAttributes* a) { a->addEnum("enum", "high", literals, true); }},
        {"color", [](io::IAttributes* a) { a->addColor("color", video::SColor(1, 2, 3, 4), true); }},
        {"colorf", [](io::IAttributes* a) { a->addColorf("colorf", video::SColorf(0.25f, 0.5f, 1, 0), true); }},
        {"vector3d", [](io::IAttributes* a) { a->addVector3d("vector3d", core::vector3df(1, -0.5f, 1e-6f), true); }},
        {"vector4d", [](io::IAttributes* a) { a->addVector4d("vector4d", core::vector4df(1, 2, 3, 4), true); }},
        {"position", [](io::IAttributes* a) { a->addPosition2d("position", core::position2di(-3, 4), true); }},
        // The type cannot tell a position from a vector2di: the named setter creates the position kind.
        {"position by setter", [](io::IAttributes* a) {
             a->setPosition2d("set position", core::position2di(1, 1));
             // The setter by name has just appended the attribute, so it is the last one and its
             // index is the count minus one. Overwriting (1, 1) with (7, -8) by index must change
             // the value and keep the position kind.
             a->setPosition2d(a->getAttributeCount() - 1, core::position2di(7, -8));
         }},
        {"rect", [](io::IAttributes* a) { a->addRect("rect", core::recti(1, 2, 3, 4), true); }},
        {"matrix", [](io::IAttributes* a) {
             core::matrix4 m(core::matrix4::EM4CONST_IDENTITY);
             m[12] = 5;
             a->addMatrix("matrix", m, true);
         }},
        {"quaternion", [](io::IAttributes* a) { a->addQuaternion("quaternion", core::quaternion(0, 0.6f, 0, 0.8f), true); }},
        {"box3d", [](io::IAttributes* a) { a->addBox3d("box3d", core::aabbox3df(-1, -2, -3, 1, 2, 3), true); }},
        {"plane", [](io::IAttributes* a) { a->addPlane3d("plane", core::plane3df(core::vector3df(0, 0, 1), 2), true); }},
        {"triangle", [](io::IAttributes* a) {
             a->addTriangle3d("triangle", core::triangle3df(core::vector3df(1, 2, 3), core::vector3df(4, 5, 6), core::vector3df(7, 8, 9)), true);
         }},
        {"line2d", [](io::IAttributes* a) { a->addLine2d("line2d", core::line2df(1, 2, 3, 4), true); }},
        {"line3d", [](io::IAttributes* a) { a->addLine3d("line3d", core::line3df(1, 2, 3, 4, 5, 6), true); }},
        {"stringwarray", [&](io::IAttributes* a) { a->addArray("stringwarray", list, true); }},
        {"texture", [&](io::IAttributes* a) { a->addTexture("texture", texture, true); }},
    };
    SAttributes a(resolver);
    for (const SRoundTrip& kind : kinds)
        kind.add(a.p);
    const std::vector<u8> bytes = writeXML(a.p, true);

    SAttributes back(resolver);
    // The test gives up its own reference only after both collections exist. From here on the
    // texture look-ups of the reading rely on the reference the collections hold, so the drop must
    // not move above their construction.
    resolver->drop();
    ASSERT_TRUE(readXML(back.p, bytes));
    // The loop below uses the same index on both collections, so equal counts are a precondition
    // and the test stops here when they differ.
    ASSERT_EQ(a->getAttributeCount(), back->getAttributeCount());
    for (s32 i = 0; i < a->getAttributeCount(); ++i) {
        SCOPED_TRACE(a->getAttributeName(i));
        EXPECT_STREQ(a->getAttributeName(i), back->getAttributeName(i));
        EXPECT_EQ(a->getAttributeType(i), back->getAttributeType(i));
        // The left side is made a std::wstring so that the characters are compared; two bare c_str
        // results would be compared as pointers.
        EXPECT_EQ(std::wstring(a->getStringW(i).c_str()), back->getStringW(i).c_str());
    }
    // Equal text does not prove equal values, so some kinds are also checked through their typed
    // getters.
    EXPECT_EQ(1000000.f, back->getFloat("float"));
    EXPECT_EQ(video::SColor(1, 2, 3, 4).color, back->getColor("color").color);
    // Compares pointers: the result must be the registered texture itself, not another one with
    // the same name.
    EXPECT_EQ(texture, back->getTexture("texture"));
    EXPECT_EQ(io::EAT_POSITION2D, back->getAttributeType("set position"));
    EXPECT_EQ(core::position2di(7, -8), back->getPosition2d("set position"));
    const io::stringw_array listBack = back->getArray("stringwarray");
    ASSERT_EQ(3u, listBack.size());
    EXPECT_STREQ(L"<&\">", listBack[1].c_str());
    EXPECT_STREQ(L"", listBack[2].c_str());

    // An enumeration comes back without its literals: its own index is lost,
    // the caller's list still finds it.
    EXPECT_EQ(-1, back->getInt("enum"));
    // The stored text is "high". Given the caller's list, the look-up finds it at index 1, while
    // getInt above has no list to search and gives -1.
    EXPECT_EQ(1, back->getEnum("enum", literals));
    const std::wstring text = asText(bytes);
    EXPECT_NE(std::wstring::npos, text.find(L"<stringwarray name=\"stringwarray\" count=\"3\" value0=\"first\""));
}

// These kinds are written but not read back.
TEST(AttributeXML, KindsTheReaderDropsAreWrittenButLost) {
    SAttributes a;
    const u8 bytes[] = {0xde, 0xad};
    int pointee = 0;
    a->addVector2d("v2", core::vector2df(1, 2), true);
    a->addVector2di("v2i", core::vector2di(1, 2), true);
    a->addVector3di("v3i", core::vector3di(1, 2, 3), true);
    a->addVector4di("v4i", core::vector4di(1, 2, 3, 4), true);
    a->addLight("light", video::CLight::allocate(), true);
    a->addUserPointer("pointer", &pointee, true);
    a->addBinary("binary", bytes, 2, true);
    // Added last, after all the kinds that get lost, so that its survival shows that the reader
    // passes over those elements and goes on.
    a->addInt("kept", 1, true);

    const std::vector<u8> written = writeXML(a.p, true);
    const std::wstring text = asText(written);
    EXPECT_NE(std::wstring::npos, text.find(L"<vector2d name=\"v2\" value=\"1, 2\" />"));
    EXPECT_NE(std::wstring::npos, text.find(L"<vector4di name=\"v4i\" value=\"1, 2, 3, 4\" />"));
    EXPECT_NE(std::wstring::npos, text.find(L"<light name=\"light\" value=\"light\" />"));
    EXPECT_NE(std::wstring::npos, text.find(L"<userPointer name=\"pointer\" value=\"\" />"));
    // Each byte becomes two lower-case hexadecimal digits in order: 0xde, 0xad gives "dead".
    EXPECT_NE(std::wstring::npos, text.find(L"<binary name=\"binary\" value=\"dead\" />"));

    SAttributes back;
    ASSERT_TRUE(readXML(back.p, written));
    EXPECT_EQ(1, back->getAttributeCount());
    EXPECT_EQ(1, back->getInt("kept"));
}

// Checks two ways in which the group tree read back differs from the sequence of calls or tags: a
// group with an empty name leaves its attributes in the parent, and a second element with a known
// group name adds to the first.
TEST(AttributeXML, GroupsMergeAndEmptyNamesFlatten) {
    SAttributes a;
    a->push("");
    a->addInt("flat", 1, true);
    a->pop();
    const std::wstring text = asText(writeXML(a.p));
    EXPECT_EQ(std::wstring::npos, text.find(L"group"));
    SAttributes back;
    ASSERT_TRUE(readXML(back.p, writeXML(a.p, true)));
    EXPECT_EQ(1, back->getInt("flat"));
    EXPECT_EQ(0, back->getGroupsCount());

    // "back" still holds "flat" from the read before. A document without a single byte counts as
    // success.
    ASSERT_TRUE(readXML(back.p, std::vector<u8>(),
                        false)); // an empty document
    const std::string twice = "<attributes>"
                              "<group name=\"g\"><int name=\"a\" value=\"1\"/></group>"
                              "<group name=\"g\"><int name=\"b\" value=\"2\"/></group>"
                              "<group name=\"e\"/>"
                              "</attributes>";
    ASSERT_TRUE(readXML(back.p, std::vector<u8>(twice.begin(), twice.end())));
    // The document has three group elements but only two groups result, "g" and "e", because the
    // second "g" is merged into the first.
    EXPECT_EQ(2, back->getGroupsCount());
    // Entering by name finds the existing group, which holds "a" from the first element and "b"
    // from the second.
    back->push("g");
    EXPECT_EQ(2, back->getAttributeCount());
    EXPECT_EQ(2, back->getInt("b"));
    // Had the reader stayed inside "e", the push above would have gone below "e", and this pop
    // would end there and not at the root.
    back->pop();
    EXPECT_STREQ("", back->getGroupName().c_str()) << "an empty group element enters and leaves at once";
}

// The check runs on the collection just as the reader left it, including the current group, so a
// case can test where the reading ended. The document is 8-bit text without a mark.
struct SReaderCase {
    const char* label;
    std::string document;
    bool currentOnly;
    bool result;
    std::function<void(io::IAttributes*)> check;
};

TEST(AttributeXML, ReaderRules) {
    const SReaderCase cases[] = {
        {"clears first even when the document is empty", "", false, true,
         [](io::IAttributes* a) { EXPECT_EQ(0, a->getAttributeCount()); }},
        {"element names are case-sensitive", "<attributes><Int name=\"x\" value=\"1\"/></attributes>", false, true,
         [](io::IAttributes* a) { EXPECT_EQ(0, a->getAttributeCount()); }},
        {"unknown wrappers do not hide their contents",
         "<attributes><wrapper><int name=\"x\" value=\"3\"/></wrapper></attributes>", false, true,
         [](io::IAttributes* a) { EXPECT_EQ(3, a->getInt("x")); }},
        {"missing name and value", "<attributes><int/><string name=\"s\"/></attributes>", false, true,
         [](io::IAttributes* a) {
             // Neither element is dropped: the int is stored under an empty name, and the string
             // gets an empty value.
             EXPECT_EQ(2, a->getAttributeCount());
             EXPECT_STREQ("", a->getAttributeName(0));
             EXPECT_STREQ(L"", a->getStringW("s").c_str());
         }},
        {"reading stops at the outer closing tag, however deep",
         "<attributes><group name=\"g\"><int name=\"in\" value=\"1\"/></attributes><int name=\"after\" value=\"2\"/>",
         false, true,
         [](io::IAttributes* a) {
             // The outer closing tag ends the read while "g" is still open, and the reader does
             // not climb back to the root, so the caller finds "g" current.
             EXPECT_STREQ("g", a->getGroupName().c_str());
             a->pop();
             EXPECT_FALSE(a->existsAttribute("after"));
         }},
        {"an unmatched closing group stays at the root",
         "<attributes><group name=\"g\"></group></group></group><int name=\"x\" value=\"1\"/></attributes>", false, true,
         [](io::IAttributes* a) {
             // The first closing tag leaves "g" and the two surplus ones have nothing to leave.
             // "x" therefore lands in the root, next to the one group.
             EXPECT_STREQ("", a->getGroupName().c_str());
             EXPECT_EQ(1, a->getInt("x"));
             EXPECT_EQ(1, a->getGroupsCount());
         }},
        {"document without its closing element", "<attributes><int name=\"x\" value=\"4\"/>", false, true,
         [](io::IAttributes* a) { EXPECT_EQ(4, a->getInt("x")); }},
        {"the current element must be the outer one", "<other><int name=\"x\" value=\"4\"/></other>", true, false,
         [](io::IAttributes* a) { EXPECT_EQ(0, a->getAttributeCount()); }},
        {"standing on the outer element", "<attributes><int name=\"x\" value=\"4\"/></attributes>", true, true,
         [](io::IAttributes* a) { EXPECT_EQ(4, a->getInt("x")); }},
        {"text list entries beyond the element read as empty",
         "<attributes><stringwarray name=\"l\" count=\"1000000000\" value0=\"a\"/></attributes>", false, true,
         [](io::IAttributes* a) {
             const io::stringw_array list = a->getArray("l");
             // The element has three attributes (name, count and value0), so a count of 1000000000
             // is cut to 3. Entry 0 is "a"; entries 1 and 2 have no value and read as empty.
             ASSERT_EQ(3u, list.size()) << "the count is capped by the element's own attributes";
             EXPECT_STREQ(L"a", list[0].c_str());
             EXPECT_STREQ(L"", list[2].c_str());
         }},
        {"text list values in any order; the first of equal names wins; near misses ignored",
         "<attributes><stringwarray name=\"l\" count=\"3\" value2=\"c\" value0=\"a\" value0=\"x\" "
         "value01=\"no\" value=\"no\" value-1=\"no\" value1=\"b\"/></attributes>",
         false, true,
         [](io::IAttributes* a) {
             const io::stringw_array list = a->getArray("l");
             // Here the element has nine attributes, so the count of 3 stands. "value01" is not
             // taken for index 1, which leaves that place to "value1", and the second "value0"
             // does not replace the first.
             ASSERT_EQ(3u, list.size());
             EXPECT_STREQ(L"a", list[0].c_str());
             EXPECT_STREQ(L"b", list[1].c_str());
             EXPECT_STREQ(L"c", list[2].c_str());
         }},
        {"negative text list count", "<attributes><stringwarray name=\"l\" count=\"-5\" value0=\"a\"/></attributes>",
         false, true, [](io::IAttributes* a) { EXPECT_TRUE(a->getArray("l").empty()); }},
        {"unparsable values", "<attributes><float name=\"f\" value=\"abc\"/><vector3d name=\"v\" value=\"1;;2\"/></attributes>",
         false, true,
         [](io::IAttributes* a) {
             EXPECT_EQ(0.f, a->getFloat("f"));
             // The two separators in "1;;2" act as one, so 2 becomes the second component, and the
             // third, which has no text, is 0. The float above has no leading number and becomes 0
             // as well.
             EXPECT_EQ(core::vector3df(1, 2, 0), a->getVector3d("v"));
         }},
    };
    for (const SReaderCase& c : cases) {
        SCOPED_TRACE(c.label);
        SAttributes a;
        a->addInt("before", 1, true);
        // The collection starts with an attribute in the root and with a group current, so a read
        // has to remove both the old content and the old position before it stores anything.
        a->push("old");
        EXPECT_EQ(c.result, readXML(a.p, std::vector<u8>(c.document.begin(), c.document.end()), c.currentOnly));
        // Holds for the refused document too: the collection is cleared even when the read returns
        // false.
        EXPECT_FALSE(a->existsAttribute("before"));
        c.check(a.p);
    }
}

namespace {

// A reader that counts how often attributes are looked up by name, each of
// which is a scan over the element's attributes.
class CCountingReader : public io::IQuarnXMLReader {
public:
    // Takes over the caller's reference without adding one and gives it back in the destructor.
    // The pointer is not checked, so it must not be null.
    explicit CCountingReader(io::IQuarnXMLReader* inner) : m_inner(inner) {}
    ~CCountingReader() override { m_inner->drop(); }
    bool read() override { return m_inner->read(); }
    bool readToNextElement() override { return m_inner->readToNextElement(); }
    io::E_XML_NODE_TYPE getNodeType() const override { return m_inner->getNodeType(); }
    int getAttributeCount() const override { return m_inner->getAttributeCount(); }
    const wchar_t* getAttributeName(int i) const override { return m_inner->getAttributeName(i); }
    const wchar_t* getAttributeValue(int i) const override { return m_inner->getAttributeValue(i); }
    // The comma operator counts first and then returns the forwarded result. Only calls made
    // through this wrapper are counted; what the inner reader looks up for itself does not come
    // back here. The overloads taking an index are left uncounted.
    const wchar_t* getAttributeValue(const wchar_t* n) const override { return ++byName, m_inner->getAttributeValue(n); }
    const wchar_t* getAttributeValueSafe(const wchar_t* n) const override {
        return ++byName, m_inner->getAttributeValueSafe(n);
    }
    int getAttributeValueAsInt(const wchar_t* n) const override { return ++byName, m_inner->getAttributeValueAsInt(n); }
    int getAttributeValueAsInt(int i) const override { return m_inner->getAttributeValueAsInt(i); }
    float getAttributeValueAsFloat(const wchar_t* n) const override {
        return ++byName, m_inner->getAttributeValueAsFloat(n);
    }
    float getAttributeValueAsFloat(int i) const override { return m_inner->getAttributeValueAsFloat(i); }
    const wchar_t* getNodeName() const override { return m_inner->getNodeName(); }
    const wchar_t* getNodeData() const override { return m_inner->getNodeData(); }
    bool isEmptyElement() const override { return m_inner->isEmptyElement(); }
    io::E_XML_TEXT_FORMAT getSourceFormat() const override { return m_inner->getSourceFormat(); }
    io::E_XML_TEXT_FORMAT getParserFormat() const override { return m_inner->getParserFormat(); }

    // Mutable because the look-ups that count are const methods of the interface.
    mutable int byName = 0;

private:
    io::IQuarnXMLReader* m_inner;
};

} // namespace

// A long text list must not cost one scan of the element per value.
TEST(AttributeXML, LongTextListsAreReadInOnePass) {
    std::string document = "<attributes><stringwarray name=\"l\" count=\"2000\"";
    for (int i = 0; i < 2000; ++i)
        document += " value" + std::to_string(i) + "=\"v" + std::to_string(i) + "\"";
    document += "/></attributes>";
    CCountingReader* reader = new CCountingReader(createReader(document));
    io::IAttributesReader* attributesReader = io::createXMLAttributesReader(reader, false, 0);
    SAttributes a;
    EXPECT_TRUE(attributesReader->read(a.p));
    // The attribute reader is deleted, whereas the XML reader is reference-counted. The test keeps
    // its own reference to the latter until the end, because the counter is read after this line.
    delete attributesReader;
    const io::stringw_array list = a->getArray("l");
    ASSERT_EQ(2000u, list.size());
    EXPECT_STREQ(L"v1999", list[1999].c_str());
    // One look-up per value would give at least 2000, so the limit of 10 leaves room for fixed
    // attributes such as the name and the count.
    EXPECT_LE(reader->byName, 10) << "a few fixed look-ups, not one per value";
    reader->drop();
}

TEST(AttributeXML, NamedOuterElement) {
    SAttributes a;
    a->addInt("x", 1, true);
    const std::vector<u8> bytes = writeXML(a.p, true, L"node");
    SAttributes back;
    ASSERT_TRUE(readXML(back.p, bytes, true, L"node"));
    EXPECT_EQ(1, back->getInt("x"));
    // The same bytes are refused without the name, because the outer element expected by default
    // is "attributes" and the document has "node".
    EXPECT_FALSE(readXML(back.p, bytes, true));
}

TEST(AttributeXML, FactoriesRefuseNullStreams) {
    EXPECT_EQ(nullptr, io::createXMLAttributesReader(0));
    EXPECT_EQ(nullptr, io::createXMLAttributesWriter(0));
}

// A document cut at any byte reads without fault and keeps what came before
// the cut (8-bit text, so every prefix is still a document in its encoding).
TEST(AttributeXML, TruncatedDocumentsReadSafely) {
    const std::string document = "<attributes><int name=\"i\" value=\"1\"/>"
                                 "<group name=\"g\"><stringwarray name=\"l\" count=\"2\" value0=\"a\" value1=\"b\"/>"
                                 "<enum name=\"e\" value=\"x\"/></group><color name=\"c\" value=\"ff00ff00\"/></attributes>";
    // The upper bound is included, so the lengths run from the empty document to the complete one,
    // and only the complete one has its contents checked.
    for (std::size_t length = 0; length <= document.size(); ++length) {
        SCOPED_TRACE(length);
        SAttributes a;
        EXPECT_TRUE(readXML(a.p, std::vector<u8>(document.begin(), document.begin() + length)));
        if (length == document.size()) {
            EXPECT_EQ(1, a->getInt("i"));
            EXPECT_STREQ(L"ff00ff00", a->getStringW("c").c_str());
            // Enters the group the reader made. "i" and "c" are in the root and have to be checked
            // before this.
            a->push("g");
            EXPECT_EQ(2u, a->getArray("l").size());
        }
    }
}

// Nesting comes from the file: a document of nothing but opening group tags
// must not exhaust the stack when the collection is written or freed. Groups
// past the depth limit are flattened into the deepest one kept, and closing
// tags still pair up.
TEST(AttributeXML, DeeplyNestedGroupsAreFlattened) {
    const int depth = 200000;
    std::string document = "<attributes>";
    for (int i = 0; i < depth; ++i)
        document += "<group name=\"g\">";
    document += "<int name=\"deep\" value=\"7\"/>";
    for (int i = 0; i < depth; ++i)
        document += "</group>";
    document += "<int name=\"top\" value=\"1\"/></attributes>";

    // The logger has to exist before the read, since the message it looks for is produced during
    // it.
    CCaptureLogger log;
    SAttributes a;
    ASSERT_TRUE(readXML(a.p, std::vector<u8>(document.begin(), document.end())));
    EXPECT_TRUE(log.contains("nested deeper", ELL_ERROR));
    EXPECT_EQ(1, a->getInt("top")) << "the closing tags of flattened groups must not pop kept ones";
    int levels = 0;
    // All group tags have the same name, so each level has a single child and the loop goes
    // straight down until it stands in the deepest group, which has none.
    while (a->getGroupsCount() == 1) {
        a->setGroup(0);
        ++levels;
    }
    // Of the 200000 opening tags 256 become groups and the other 199744 are flattened, so "deep"
    // is found in group 256.
    EXPECT_EQ(256, levels);
    EXPECT_EQ(7, a->getInt("deep"));
    // Climbs back to the root, one pop for each level entered, because the writer below would
    // otherwise start at the deepest group and never descend through the 256 levels.
    while (levels-- > 0)
        a->pop();
    EXPECT_NE(std::wstring::npos, asText(writeXML(a.p)).find(L"\"deep\""));
}
