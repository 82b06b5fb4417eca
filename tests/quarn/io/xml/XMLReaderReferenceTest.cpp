// The in-place reader against the previous copying reader: both widths, every
// encoding, the same nodes with the same texts through every accessor.

#include "CReferenceXMLReader.h"
#include "XMLTestSupport.h"

#include "quarn/io/xml/IQuarnXMLReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

using namespace quarn::io;
using namespace xmltest;

namespace {

class CStringCallBack : public IFileReadCallBack {
public:
    explicit CStringCallBack(const std::string& data) : m_data(data) {}
    int read(void* buffer, int sizeToRead) override {
        const size_t count = std::min(static_cast<size_t>(sizeToRead), m_data.size());
        std::memcpy(buffer, m_data.data(), count);
        return static_cast<int>(count);
    }
    long getSize() override { return static_cast<long>(m_data.size()); }

private:
    const std::string& m_data;
};

template <class C>
std::string quoted(const C* text) {
    return text ? "'" + narrow(text) + "'" : "(null)";
}

template <class C>
std::basic_string<C> widenName(const std::string& ascii) {
    return std::basic_string<C>(ascii.begin(), ascii.end());
}

// Everything a caller can ask of the current node, as one line.
template <class Reader>
std::string snapshot(const Reader& r) {
    typedef typename Reader::char_t C;
    std::string s = std::to_string(r.getNodeType()) + (r.isEmptyElement() ? " empty" : "") +
                    " name=" + quoted(r.getNodeName()) + " data=" + quoted(r.getNodeData());
    const int count = r.getAttributeCount();
    char number[64];
    for (int i = -1; i <= count; ++i) {
        s += " [" + std::to_string(i) + "]" + quoted(r.getAttributeName(i)) + "=" + quoted(r.getAttributeValue(i));
        std::snprintf(number, sizeof(number), " %a/%d", r.getAttributeValueAsFloat(i), r.getAttributeValueAsInt(i));
        s += number;
        const C* name = r.getAttributeName(i);
        if (!name)
            continue;
        // By name: the first attribute of that name, and the C library's number.
        s += " byName=" + quoted(r.getAttributeValue(name)) + quoted(r.getAttributeValueSafe(name));
        std::snprintf(number, sizeof(number), " %a/%d", r.getAttributeValueAsFloat(name), r.getAttributeValueAsInt(name));
        s += number;
    }
    const std::basic_string<C> missing = widenName<C>("missing");
    s += " missing=" + quoted(r.getAttributeValue(missing.c_str())) + quoted(r.getAttributeValueSafe(missing.c_str()));
    return s;
}

template <class Reader>
std::vector<std::string> trace(Reader* r) {
    std::vector<std::string> lines;
    lines.push_back(std::to_string(r->getSourceFormat()) + "/" + std::to_string(r->getParserFormat()) + " " +
                    snapshot(*r));
    for (int guard = 0; guard < 100000 && r->read(); ++guard)
        lines.push_back(snapshot(*r));
    lines.push_back(r->read() ? "read after the end" : "end");
    r->drop();
    return lines;
}

template <class Interface>
void expectSameNodes(const std::string& bytes, Interface* (*create)(IFileReadCallBack*)) {
    typedef typename Interface::char_t C;
    const std::vector<std::string> expected = trace(new CReferenceXMLReader<C, Interface>(new CStringCallBack(bytes)));
    const std::vector<std::string> actual = trace(create(new CStringCallBack(bytes)));
    ASSERT_EQ(expected, actual);
}

void expectSameNodesEverywhere(const std::u32string& document) {
    for (EEncoding e : {EIGHT_BIT, UTF16_LE, UTF16_BE, UTF32_LE, UTF32_BE}) {
        SCOPED_TRACE(encodingName(e));
        const std::string bytes = encode(document, e);
        expectSameNodes<IQuarnXMLReaderUTF8>(bytes, &createIXMLReaderUTF8);
        expectSameNodes<IQuarnXMLReader>(bytes, &createIXMLReader);
    }
}

const char* const TrickyDocuments[] = {
    // entities: all five, unknown and numeric ones, '&' near and at the end, back to back
    "<e v=\"&amp;&lt;&gt;&quot;&apos;\" w=\"&foo; &#65; &#x41;\" u=\"a&amp;b\" t=\"x&\" s=\"&&amp;&amp\"/>",
    "<r>&amp;&lt;&gt;&quot;&apos;</r><r>&</r><r>&a</r><r>&am</r><r>a&amp;</r><r>&amp;&amp;&amp;x</r>",
    "<r>x &lt; y&amp;z &a</r><r>&lt</r><r>&lt;<b/>&gt;</r>",
    "<r a='&apos;\"&quot;' b=\"'&apos;\"/>",
    // entities whose replacement leaves a text no longer than three blanks
    "<r>&lt; </r><r> &amp;</r><r>&amp;&amp;</r>",
    // both quote kinds, quotes inside the other kind, blanks around '='
    "<e a='1' b=\"2\" c='\"' d=\"'\" e = \"5\" f\t=\t'6'/>",
    "<e a=x\"1\" b c=\"3\" d==\"4\">t</e>",
    // CDATA, comments and other <! constructs
    "<r><![CDATA[<x a=\"&amp;\">]]><![CDATA[]]><![CDATA[a]b]]c]]></r>",
    "<r><!-- c <d> --><!----><!--<!--x-->--><!DOCTYPE r [<!ENTITY x \"y\">]></r>",
    "<r><!--a--> <!--b-->\n  <!--c--></r>",
    // declarations and processing instructions keep the previous node text
    "<?xml version=\"1.0\"?><a>t1<?pi x?></a><?pi?>",
    "<a k=\"v\">text<!--c--><?p?><![CDATA[d]]></a>",
    // names: trailing slash, blanks in closing tags, empty names
    "<a/><b /><c x='1'/><d x='1' /><e\n/></e ></f\t><>< a='1'></>",
    "<a/x b='1'>t</a>",
    // blanks between tags: at most two skipped, three reported
    "<r> </r><r>  </r><r>   </r><r>\n\t</r><r>\n\t\t</r><r>\r\n</r>",
    // unterminated input
    "<r>t<!--open", "<r>t<![CDATA[abc", "<r>t<![CD", "<r>t<![CDATA[a]]", "<r>t</r", "<r>t<?xml ver",
    "<r>t<a", "<r>t<a x=\"1\" y", "<r>t<a x=\"1\" y=", "<r>t<a x=\"1", "<r>t<a x=\"1&amp;", "<r>t<a /",
    "<", "<r", "<a b><c/>", "<r>text &amp; tail", "<!", "<!-", "<![", "</", "<?", "<r>&",
    // text after the last tag
    "<r/>tail &amp; text",
};

TEST(XMLReaderReference, TrickyDocumentsGiveTheSameNodes) {
    for (const char* doc : TrickyDocuments) {
        SCOPED_TRACE(doc);
        expectSameNodesEverywhere(widen(doc));
    }
}

TEST(XMLReaderReference, BytesAndUnitsOutsideAsciiGiveTheSameNodes) {
    // High bytes become negative wide characters; wide units above 255 are
    // truncated by the 8-bit reader, and some of them truncate to markup.
    expectSameNodesEverywhere(U"<a v=\"\u00E9\u00FF\u0080x\" \u00E9='1'>\u00E9&amp;\u00FF</a>");
    expectSameNodesEverywhere(U"<a v=\"\u0141\u013C\u0126\">\u0100\u013E\u0122</a><b w='\u4E2D&lt;\u0126'/>");
    expectSameNodesEverywhere(U"\u00EF\u00BB\u00BF<a/>");
}

TEST(XMLReaderReference, ZerosInsideTheDocumentEndTheScan) {
    using namespace std::string_literals;
    const std::u32string cases[] = {U"<a v=\"1\0\"/><b/>"s, U"<a>t\0ext</a>"s, U"<a\0 v='1'/>"s,
                                    U"<!--a\0-->"s,         U"<![CDATA[a\0]]>"s, U"<a/>\0<b/>"s};
    for (const std::u32string& doc : cases) {
        SCOPED_TRACE(narrow(doc.c_str()));
        expectSameNodesEverywhere(doc);
    }
}

TEST(XMLReaderReference, ShortAndPartialReadsGiveTheSameNodes) {
    // A callback that claims more than it delivers: the unread rest is zeros.
    class CShortCallBack : public IFileReadCallBack {
    public:
        CShortCallBack(const std::string& data, long claimed) : m_data(data), m_claimed(claimed) {}
        int read(void* buffer, int) override {
            std::memcpy(buffer, m_data.data(), m_data.size());
            return static_cast<int>(m_data.size());
        }
        long getSize() override { return m_claimed; }

    private:
        const std::string& m_data;
        long m_claimed;
    };
    const std::string bytes = "<a x=\"1\">t</a><b";
    for (long extra : {0L, 1L, 7L, 100L}) {
        SCOPED_TRACE(extra);
        const long claimed = static_cast<long>(bytes.size()) + extra;
        EXPECT_EQ(trace(new CReferenceXMLReader<char, IQuarnXMLReaderUTF8>(new CShortCallBack(bytes, claimed))),
                  trace(createIXMLReaderUTF8(new CShortCallBack(bytes, claimed))));
        EXPECT_EQ(trace(new CReferenceXMLReader<wchar_t, IQuarnXMLReader>(new CShortCallBack(bytes, claimed))),
                  trace(createIXMLReader(new CShortCallBack(bytes, claimed))));
    }
}

// Documents stitched from markup fragments at random (fixed seed): broken
// nesting, cut-off constructs and stray entities in every combination.
TEST(XMLReaderReference, RandomFragmentsGiveTheSameNodes) {
    static const char32_t* const fragments[] = {
        U"<", U">", U"/", U"/>", U"</", U"a", U"bc", U" ", U"  ", U"\n\t", U"=", U"\"", U"'", U"=\"v\"", U"='w'",
        U"&", U"&amp;", U"&lt;", U"&gt", U"&quot;", U"&apos;", U"&#38;", U"<!--", U"-->", U"<![CDATA[", U"]]>",
        U"<?", U"?>", U"<!", U"[", U"]", U"x", U"\u00E9", U"\u013C", U"\u0126"};
    const size_t fragmentCount = sizeof(fragments) / sizeof(fragments[0]);
    std::mt19937 random(20261215u);
    for (int round = 0; round < 400; ++round) {
        std::u32string doc;
        const int pieces = 1 + static_cast<int>(random() % 40);
        for (int i = 0; i < pieces; ++i)
            doc += fragments[random() % fragmentCount];
        SCOPED_TRACE(narrow(doc.c_str()));
        expectSameNodesEverywhere(doc);
        if (HasFatalFailure())
            return;
    }
}

// Names, values and texts of every length up to a few dozen characters,
// filled from bytes next to the markup characters: control characters, the
// blanks' and markup characters' values with the high bit set, and letters.
// None of them may end a scan; the markup around them must.
TEST(XMLReaderReference, LongRunsOfNearMissBytesGiveTheSameNodes) {
    static const char32_t nearMisses[] = {0x01, 0x08, 0x0B, 0x0C, 0x1F, 0x7F, 0x80, 0x89, 0x8A, 0x8D, 0xA0,
                                          0xA2, 0xA6, 0xA7, 0xBC, 0xBD, 0xBE, U'a', U';', U'-', U'!', U'?'};
    const size_t missCount = sizeof(nearMisses) / sizeof(nearMisses[0]);
    std::mt19937 random(20261218u);
    auto run = [&](size_t length) {
        std::u32string s;
        for (size_t i = 0; i < length; ++i)
            s += nearMisses[random() % missCount];
        return s;
    };
    for (size_t length = 0; length < 40; ++length) {
        const std::u32string doc = U"<n" + run(length) + U" a" + run(length) + U"=\"v" + run(length) + U"\" b='w" +
                                   run(length) + U"&amp;" + run(length) + U"'>t" + run(length) + U"</n" + run(length) +
                                   U"><?p" + run(length) + U"?>" + run(length) + U"<e x=\"" + run(length);
        SCOPED_TRACE(length);
        expectSameNodesEverywhere(doc);
        if (HasFatalFailure())
            return;
    }
}

} // namespace
