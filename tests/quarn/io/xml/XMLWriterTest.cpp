/*
 * Drives an IXMLWriter over a memory file and compares what it leaves there. Apart from the header
 * and round-trip cases, the fixture's tests decode the buffer into one narrow string, so tags,
 * tabs, escapes and dropped arguments are checked together and in order. The last case hands the
 * written bytes to both readers and expects the same node list from each.
 */
#include "XMLTestSupport.h"

#include "quarn/io/xml/IQuarnXMLReader.h"
#include "quarn/io/xml/IXMLWriter.h"

#include <gtest/gtest.h>

using namespace quarn::io;
using namespace xmltest;

namespace {

// A writer over a memory file; the text it wrote, decoded back to narrow characters.
class XMLWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_file = new CMemoryWriteFile();
        m_writer = createXMLWriter(m_file);
    }
    void TearDown() override {
        m_writer->drop();
        m_file->drop();
    }
    // The size is passed because ASCII text in UTF-32 has three zero bytes a character, and a
    // plain C string would stop at the first.
    std::string bytes() const {
        return std::string(reinterpret_cast<const char*>(m_file->getBuffer()), m_file->getBufferSize());
    }
    std::string text() const { return utf32leToNarrow(m_file->getBuffer(), m_file->getBufferSize()); }

    CMemoryWriteFile* m_file;
    IXMLWriter* m_writer;
};

TEST_F(XMLWriterTest, HeaderBytes) {
    m_writer->writeXMLHeader();
    // Length 4 keeps the mark's two zero bytes, which a C-string constructor would cut off.
    std::string expected("\xFF\xFE\x00\x00", 4);
    // Wrapping the literal drops its terminating zero; a loop over the array itself would add one
    // unit too many.
    for (char c : std::string("<?xml version=\"1.0\"?>\n")) {
        expected.push_back(c);
        expected.append(3, '\0');
    }
    EXPECT_EQ(expected, bytes());
}

TEST_F(XMLWriterTest, EmptyElementEscapesItsValue) {
    m_writer->writeElement(L"a", true, L"x", L"1 < 2");
    EXPECT_EQ("<a x=\"1 &lt; 2\" />", text());
    // utf32leToNarrow passes over a tail shorter than four bytes, so whole units are checked here.
    EXPECT_EQ(0u, m_file->getBufferSize() % 4);
}

TEST_F(XMLWriterTest, NestingAndTextLayout) {
    m_writer->writeElement(L"a");
    m_writer->writeLineBreak();
    m_writer->writeElement(L"b");
    m_writer->writeText(L"t");
    m_writer->writeClosingTag(L"b");
    m_writer->writeLineBreak();
    m_writer->writeElement(L"c", true);
    m_writer->writeLineBreak();
    m_writer->writeElement(L"d");
    m_writer->writeLineBreak();
    m_writer->writeClosingTag(L"d");
    m_writer->writeLineBreak();
    m_writer->writeClosingTag(L"a");
    m_writer->writeLineBreak();
    // Tabs follow a line break and count the open elements, so b stands at depth 1. A closing tag
    // steps out first, which puts d's end level with its start, and the empty c adds no depth.
    EXPECT_EQ("<a>\n\t<b>t</b>\n\t<c />\n\t<d>\n\t</d>\n</a>\n", text());
}

TEST_F(XMLWriterTest, EscapesAndSkippedArguments) {
    m_writer->writeText(L"it's & <x> \"q\"");
    m_writer->writeComment(L"a&b");
    // A pair missing its name or its value is dropped and the list goes on: of these four pairs,
    // n1 and n4 remain.
    m_writer->writeElement(L"e", true, L"n1", L"v1", nullptr, L"skipped", L"n3", nullptr, L"n4", L"v4");
    m_writer->writeElement(nullptr, true, L"n", L"v");
    m_writer->writeText(nullptr);
    m_writer->writeComment(nullptr);
    m_writer->writeClosingTag(nullptr);
    m_writer->writeText(L"");
    EXPECT_EQ("it's &amp; &lt;x&gt; &quot;q&quot;<!--a&amp;b--><e n1=\"v1\" n4=\"v4\" />", text());
}

TEST_F(XMLWriterTest, ListFormWritesTheShorterCount) {
    const quarn::core::stringw names[] = {L"a", L"b", L"c"};
    const quarn::core::stringw values[] = {L"1", L"2"};
    m_writer->writeElement(L"e", true, names, 3, values, 2);
    EXPECT_EQ("<e a=\"1\" b=\"2\" />", text());
}

TEST_F(XMLWriterTest, ClosingBelowDepthZeroWritesNoTabs) {
    m_writer->writeClosingTag(L"x");
    m_writer->writeClosingTag(L"y");
    m_writer->writeElement(L"z");
    EXPECT_EQ("</x></y><z>", text());
}

TEST(XMLWriter, WithoutFileWritesNothing) {
    IXMLWriter* writer = createXMLWriter(nullptr);
    ASSERT_TRUE(writer);
    writer->writeXMLHeader();
    writer->writeElement(L"a", false, L"x", L"y");
    writer->writeText(L"t");
    writer->writeComment(L"c");
    writer->writeClosingTag(L"a");
    writer->writeLineBreak();
    EXPECT_EQ(1, writer->getReferenceCount());
    writer->drop();
}

TEST_F(XMLWriterTest, RoundTripThroughBothReaders) {
    m_writer->writeXMLHeader();
    m_writer->writeElement(L"root", false, L"k", L"a&b \"q\" <t> it's");
    m_writer->writeLineBreak();
    // narrow() keeps the low byte, so 0x141 reads back as 0x41, 'A'; the byte reader has to give
    // 'A' too.
    m_writer->writeElement(L"item", true, L"v", L"\u0141");
    m_writer->writeLineBreak();
    m_writer->writeElement(L"txt");
    m_writer->writeText(L"x < y & z");
    m_writer->writeClosingTag(L"txt");
    m_writer->writeLineBreak();
    m_writer->writeComment(L" note ");
    m_writer->writeClosingTag(L"root");
    m_writer->writeLineBreak();

    // Kept in a local until both readers are dropped, since the memory files point into it.
    std::string data = bytes();
    IReadFile* file = memoryFile(data);
    IReadFile* file2 = memoryFile(data);
    IQuarnXMLReader* w = createIXMLReader(file);
    IQuarnXMLReaderUTF8* r = createIXMLReaderUTF8(file2);
    file->drop();
    file2->drop();
    EXPECT_EQ(EXTF_UTF32_LE, w->getSourceFormat());
    // A line break and one tab between tags is too short to be text.
    const std::vector<std::string> expected = {
        "?:", "E:root{k=a&b \"q\" <t> it's}", "E:item{v=A}/", "/:item", "E:txt",
        "T:x < y & z", "/:txt", "C: note ", "/:root",
    };
    EXPECT_EQ(expected, readAll(w));
    EXPECT_EQ(expected, readAll(r));
    w->drop();
    r->drop();
}

} // namespace
