/*
 * Pins down the nodes that the 8-bit and the wide XML reader produce from documents held in
 * memory. The tests encode a text, pass it to a factory as a memory file, drop that file and only
 * then walk the reader, which works because the reader has already loaded the content. Tables pair
 * a document with its expected nodes, written in the short notation of readAll and describe; the
 * remaining tests ask the accessors directly. Both readers and all files are reference counted, so
 * each is released with drop.
 */
#include "XMLTestSupport.h"

#include "quarn/io/xml/IQuarnXMLReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

using namespace quarn::io;
using namespace xmltest;

namespace {

// Expected nodes use a prefix for the kind: E element, / closing tag, T text, C comment, D CDATA
// and ? declaration. Attributes follow in braces, and a final slash marks an empty element, which
// is followed by a closing node of its own. On other nodes, [1] is the number of attributes still
// held from the last element.
struct SDocumentCase {
    const char* title;
    const char* document;
    std::vector<std::string> nodes;
};

// Some results follow from fixed cuts. A comment loses two characters after "<!" and two before
// ">", which fits "<!--x-->" but turns "<!DOCTYPE note>" into "CTYPE no". Blank text is reported
// from three characters on, so a line feed with two blanks is a node while two blanks are not. A
// declaration sets no name, so it shows the text before it: empty at the start, "t1" later.
const SDocumentCase DocumentCases[] = {
    {"empty element with attribute", "<a x=\"1\" />", {"E:a{x=1}/", "/:a"}},
    {"empty element without blank", "<a x=\"1\"/><b/>", {"E:a{x=1}/", "/:a", "E:b/", "/:b"}},
    {"line feed and indentation is text, one blank is not", "<r>\n  <b/> <c></c></r>",
     {"E:r", "T:\n  ", "E:b/", "/:b", "E:c", "/:c", "/:r"}},
    {"two letters are text, two blanks are not", "<r>ab</r><s>  </s>", {"E:r", "T:ab", "/:r", "E:s", "/:s"}},
    {"text after the last tag is dropped", "<r/>tail text", {"E:r/", "/:r"}},
    {"entities in attributes", "<e v=\"&amp;&lt;&gt;&quot;&apos;\" w=\"&foo; &#65;\" u=\"a&amp;b\" t=\"x&\"/>",
     {"E:e{v=&<>\"',w=&foo; &#65;,u=a&b,t=x&}/", "/:e"}},
    {"entities in text, & among the last two kept", "<r>x &lt; y&amp;z &a</r>", {"E:r", "T:x < y&z &a", "/:r"}},
    {"attribute names are not replaced, single quotes", "<e a&amp;='v&gt;' b='\"'/>",
     {"E:e{a&amp;=v>,b=\"}/", "/:e"}},
    {"declaration keeps the previous node text", "<?xml version=\"1.0\"?><a>t1<?pi x?></a>",
     {"?:", "E:a", "T:t1", "?:t1", "/:a"}},
    {"comment and CDATA", "<r><!-- c <d> --><![CDATA[<x a=\"&amp;\">]]></r>",
     {"E:r", "C: c <d> ", "D:<x a=\"&amp;\">", "/:r"}},
    {"other <! constructs are comments", "<!DOCTYPE note><r/>", {"C:CTYPE no", "E:r/", "/:r"}},
    {"closing tag keeps its trailing blank", "<r></r >", {"E:r", "/:r "}},
    {"attributes are kept across text and comments", "<a k=\"v\">text<!--c--></a>",
     {"E:a{k=v}", "T:text[1]", "C:c[1]", "/:a"}},
};

class XMLReaderDocuments : public ::testing::TestWithParam<EEncoding> {};

// Runs the whole table for one reader width and one encoding. The source format must follow the
// input, while the parser format depends on the reader alone.
template <class Reader>
void expectDocuments(Reader* (*create)(IReadFile*), EEncoding encoding, E_XML_TEXT_FORMAT parserFormat) {
    // Indexed by EEncoding, so the entries must stay in the order of that enum.
    static const E_XML_TEXT_FORMAT sourceFormats[] = {EXTF_ASCII, EXTF_UTF16_LE, EXTF_UTF16_BE, EXTF_UTF32_LE,
                                                      EXTF_UTF32_BE};
    for (const SDocumentCase& c : DocumentCases) {
        SCOPED_TRACE(std::string(c.title) + " in " + encodingName(encoding));
        std::string bytes = encode(widen(c.document), encoding);
        IReadFile* file = memoryFile(bytes);
        Reader* reader = create(file);
        ASSERT_TRUE(reader);
        // A count of 1 means only the test's own reference is left, so the drop below frees the
        // file before the first read.
        EXPECT_EQ(1, file->getReferenceCount()) << "the reader keeps no reference to its file";
        file->drop();
        EXPECT_EQ(sourceFormats[encoding], reader->getSourceFormat());
        EXPECT_EQ(parserFormat, reader->getParserFormat());
        EXPECT_EQ(EXNT_NONE, reader->getNodeType());
        EXPECT_EQ(c.nodes, readAll(reader));
        EXPECT_FALSE(reader->read()) << "stays exhausted";
        reader->drop();
    }
}

TEST_P(XMLReaderDocuments, EightBitReader) {
    // Naming the template argument fixes the type of create, which selects the factory overload
    // that takes an IReadFile.
    expectDocuments<IQuarnXMLReaderUTF8>(&createIXMLReaderUTF8, GetParam(), EXTF_UTF8);
}

TEST_P(XMLReaderDocuments, WideReader) {
    // UTF-32LE is expected for every source encoding, which matches a platform with a four-byte
    // wchar_t.
    expectDocuments<IQuarnXMLReader>(&createIXMLReader, GetParam(), EXTF_UTF32_LE);
}

INSTANTIATE_TEST_SUITE_P(AllEncodings, XMLReaderDocuments,
                         ::testing::Values(EIGHT_BIT, UTF16_LE, UTF16_BE, UTF32_LE, UTF32_BE),
                         [](const ::testing::TestParamInfo<EEncoding>& info) {
                             // GoogleTest accepts only letters, digits and underscores in
                             // parameter names, so the hyphens have to go.
                             std::string name = encodingName(info.param);
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

TEST(XMLReader, Utf8ByteOrderMarkIsText) {
    // The three bytes are neither markup nor blanks, so they come out as a text node ahead of the
    // element.
    const std::string bytes = "\xEF\xBB\xBF<a/>";
    IReadFile* file = memoryFile(bytes);
    IQuarnXMLReaderUTF8* narrowReader = createIXMLReaderUTF8(file);
    IReadFile* file2 = memoryFile(bytes);
    IQuarnXMLReader* wideReader = createIXMLReader(file2);
    file->drop();
    file2->drop();
    const std::vector<std::string> expected = {"T:\xEF\xBB\xBF", "E:a/", "/:a"};
    EXPECT_EQ(EXTF_ASCII, narrowReader->getSourceFormat());
    EXPECT_EQ(expected, readAll(narrowReader));
    // The wide reader holds the bytes as Latin-1 characters; narrowing restores them.
    ASSERT_TRUE(wideReader->read());
    // For a text node, getNodeName returns the text itself.
    EXPECT_EQ(0xEF, static_cast<int>(wideReader->getNodeName()[0]));
    EXPECT_EQ(expected[0], describe(*wideReader));
    narrowReader->drop();
    wideReader->drop();
}

TEST(XMLReader, WideUnitsAreTruncatedByTheEightBitReader) {
    // U+0141 keeps only its low byte 0x41 in the 8-bit reader, which is "A". The 8-bit encoding is
    // left out of the loop because it cannot hold this character.
    std::u32string doc = U"<a v=\"\u0141x\"/>";
    for (EEncoding e : {UTF16_LE, UTF16_BE, UTF32_LE, UTF32_BE}) {
        SCOPED_TRACE(encodingName(e));
        std::string bytes = encode(doc, e);
        IReadFile* file = memoryFile(bytes);
        IReadFile* file2 = memoryFile(bytes);
        IQuarnXMLReaderUTF8* narrowReader = createIXMLReaderUTF8(file);
        IQuarnXMLReader* wideReader = createIXMLReader(file2);
        file->drop();
        file2->drop();
        ASSERT_TRUE(narrowReader->read());
        EXPECT_STREQ("Ax", narrowReader->getAttributeValue(0));
        ASSERT_TRUE(wideReader->read());
        EXPECT_EQ(std::wstring(L"\u0141x"), wideReader->getAttributeValue(0));
        narrowReader->drop();
        wideReader->drop();
    }
}

TEST(XMLReader, AttributeAccess) {
    // Seven attributes, at indexes 0 to 6; the duplicate name takes two of them. This makes 7 the
    // first index out of range in the loop below.
    const std::string bytes = "<a neg=\"-3.9\" sp=\" 2\" e=\"1e3\" big=\"1e30\" Name=\"N\" dup=\"1\" dup=\"2\"/>";
    IReadFile* file = memoryFile(bytes);
    IReadFile* file2 = memoryFile(bytes);
    IQuarnXMLReaderUTF8* r = createIXMLReaderUTF8(file);
    IQuarnXMLReader* w = createIXMLReader(file2);
    file->drop();
    file2->drop();
    ASSERT_TRUE(r->read());
    ASSERT_TRUE(w->read());

    // Conversion to int cuts toward zero, so -3.9 gives -3 by name and by index.
    EXPECT_EQ(-3, r->getAttributeValueAsInt("neg"));
    EXPECT_EQ(-3, r->getAttributeValueAsInt(0));
    // Lookup by name and by index convert differently: by name the leading blank of " 2" is
    // skipped and gives 2, by index the same value gives 0.
    EXPECT_FLOAT_EQ(2.f, r->getAttributeValueAsFloat("sp"));
    EXPECT_FLOAT_EQ(0.f, r->getAttributeValueAsFloat(1)) << "the fast reader stops at the blank";
    EXPECT_FLOAT_EQ(1000.f, r->getAttributeValueAsFloat("e"));
    EXPECT_EQ(INT_MAX, r->getAttributeValueAsInt("big")) << "out-of-range values saturate";
    EXPECT_STREQ("1", r->getAttributeValue("dup")) << "the first match wins";

    EXPECT_EQ(nullptr, r->getAttributeValue("name")) << "names are case-sensitive";
    EXPECT_EQ(nullptr, r->getAttributeValue(static_cast<const char*>(nullptr)));
    // The safe accessor returns an empty string where getAttributeValue returns null.
    EXPECT_STREQ("", r->getAttributeValueSafe("missing"));
    EXPECT_EQ(0, r->getAttributeValueAsInt("missing"));
    EXPECT_FLOAT_EQ(0.f, r->getAttributeValueAsFloat("missing"));
    for (int bad : {-1, 7, INT_MAX}) {
        EXPECT_EQ(nullptr, r->getAttributeName(bad));
        EXPECT_EQ(nullptr, r->getAttributeValue(bad));
        EXPECT_FLOAT_EQ(0.f, r->getAttributeValueAsFloat(bad));
    }

    EXPECT_EQ(-3, w->getAttributeValueAsInt(L"neg"));
    EXPECT_FLOAT_EQ(2.f, w->getAttributeValueAsFloat(L"sp"));
    EXPECT_FLOAT_EQ(0.f, w->getAttributeValueAsFloat(1));
    EXPECT_FLOAT_EQ(-3.9f, w->getAttributeValueAsFloat(0));
    EXPECT_EQ(std::wstring(L"N"), w->getAttributeValueSafe(L"Name"));

    // The synthetic end node carries no attributes.
    ASSERT_TRUE(r->read());
    EXPECT_EQ(EXNT_ELEMENT_END, r->getNodeType());
    EXPECT_EQ(0, r->getAttributeCount());
    EXPECT_STREQ("a", r->getNodeData());
    r->drop();
    w->drop();
}

TEST(XMLReader, ReadToNextElementSkipsOtherNodes) {
    // The second call also has to pass the closing node that "<a/>" produces before it reaches b.
    const std::string bytes = "<?xml?><!--c-->text<a/><b>";
    IReadFile* file = memoryFile(bytes);
    IQuarnXMLReaderUTF8* r = createIXMLReaderUTF8(file);
    file->drop();
    ASSERT_TRUE(r->readToNextElement());
    EXPECT_STREQ("a", r->getNodeName());
    ASSERT_TRUE(r->readToNextElement());
    EXPECT_STREQ("b", r->getNodeName());
    EXPECT_FALSE(r->readToNextElement());
    r->drop();
}

TEST(XMLReader, NoFileNoReaderEmptyFileNoNodes) {
    // The cast picks one overload, since a bare nullptr would fit more than one pointer type.
    EXPECT_EQ(nullptr, createIXMLReader(static_cast<IReadFile*>(nullptr)));
    EXPECT_EQ(nullptr, createIXMLReaderUTF8(static_cast<IReadFile*>(nullptr)));
    const std::string empty;
    IReadFile* file = memoryFile(empty);
    IReadFile* file2 = memoryFile(empty);
    IQuarnXMLReader* w = createIXMLReader(file);
    IQuarnXMLReaderUTF8* r = createIXMLReaderUTF8(file2);
    file->drop();
    file2->drop();
    // An empty file still yields a reader; it has no nodes, and its name is an empty string, not
    // null.
    EXPECT_FALSE(w->read());
    EXPECT_FALSE(r->read());
    EXPECT_STREQ("", r->getNodeName());
    w->drop();
    r->drop();
}

// Cut-off and broken markup: every case ends cleanly (ASan checks that no scan
// leaves the text), with the nodes the parser could make.
struct SMalformedCase {
    const char* document;
    std::vector<std::string> nodes;
};

// A node cut off before its own name or content is set still shows the previous text: "<r>t<a"
// gives "E:t", and a lone "<" gives "E:" because nothing came before. CDATA that was opened but
// not closed is empty, while an open comment keeps its content. Attributes count once their value
// is closed, so x=1 survives a cut in y but not a cut in its own value.
const SMalformedCase MalformedCases[] = {
    {"<r>t<!->", {"E:r", "T:t", "C:"}},
    {"<r>t<!--->", {"E:r", "T:t", "C:"}},
    {"<!>", {"C:"}},
    {"<r>t<!--open", {"E:r", "T:t", "C:open"}},
    {"<r>t<![CDATA[abc", {"E:r", "T:t", "D:"}},
    {"<r>t<![CD", {"E:r", "T:t", "D:t"}},
    {"<r>t<![CDATA[a]]", {"E:r", "T:t", "D:"}},
    {"<r>t</r", {"E:r", "T:t", "/:r"}},
    {"<r>t<?xml ver", {"E:r", "T:t", "?:t"}},
    {"<r>t<a", {"E:r", "T:t", "E:t"}},
    {"<r>t<a x=\"1\" y", {"E:r", "T:t", "E:t{x=1}"}},
    {"<r>t<a x=\"1\" y=", {"E:r", "T:t", "E:t{x=1}"}},
    {"<r>t<a x=\"1", {"E:r", "T:t", "E:t"}},
    {"<r>t<a /", {"E:r", "T:t", "E:a/", "/:a"}},
    {"<", {"E:"}},
    {"<r", {"E:"}},
    {"<a b><c/>", {"E:"}},
};

TEST(XMLReader, MalformedMarkupEndsCleanly) {
    for (const SMalformedCase& c : MalformedCases) {
        // These three cover units of one, two and four bytes and both byte orders.
        for (EEncoding e : {EIGHT_BIT, UTF16_LE, UTF32_BE}) {
            SCOPED_TRACE(std::string(c.document) + " in " + encodingName(e));
            std::string bytes = encode(widen(c.document), e);
            IReadFile* file = memoryFile(bytes);
            IReadFile* file2 = memoryFile(bytes);
            IQuarnXMLReaderUTF8* r = createIXMLReaderUTF8(file);
            IQuarnXMLReader* w = createIXMLReader(file2);
            file->drop();
            file2->drop();
            EXPECT_EQ(c.nodes, readAll(r));
            EXPECT_EQ(c.nodes, readAll(w));
            EXPECT_FALSE(r->read());
            r->drop();
            w->drop();
        }
    }
}

TEST(XMLReader, PartialUnitsAtTheEndStayInside) {
    // A document whose size is not a whole number of units: the scan must
    // still stop inside the loaded bytes.
    for (EEncoding e : {UTF16_LE, UTF16_BE, UTF32_LE, UTF32_BE}) {
        // Adds one to three stray bytes: "<", "<b" or "<bb". With four-byte units each is a
        // partial unit; with two-byte units, two bytes form a whole one and three leave one over.
        for (int cut = 1; cut <= 3; ++cut) {
            std::string bytes = encode(U"<a x=\"12\">", e);
            bytes.push_back('<');
            bytes.append(static_cast<size_t>(cut - 1), 'b');
            IReadFile* file = memoryFile(bytes);
            IReadFile* file2 = memoryFile(bytes);
            IQuarnXMLReader* w = createIXMLReader(file);
            IQuarnXMLReaderUTF8* r = createIXMLReaderUTF8(file2);
            file->drop();
            file2->drop();
            std::vector<std::string> wide = readAll(w);
            std::vector<std::string> narrow = readAll(r);
            ASSERT_FALSE(wide.empty());
            // Only the first node is compared, since it is complete before the stray bytes begin.
            EXPECT_EQ("E:a{x=12}", wide[0]);
            ASSERT_FALSE(narrow.empty());
            EXPECT_EQ("E:a{x=12}", narrow[0]);
            w->drop();
            r->drop();
        }
    }
}

} // namespace
