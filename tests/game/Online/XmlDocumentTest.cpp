/*
 * Feeds texts to the in-memory loader of slim::XmlDocument and checks the tree it builds, or that
 * it refuses the text. A text goes through load(), which gives 1 for a loaded document and 0 for a
 * refused one; the first test then hands the rss node to slim::rss to fill channels and items. The
 * tests share only the constant feed, and each builds its own documents. The last test guards the
 * limit on nesting with tags placed where a careless scan would overlook them.
 */
#include "Online/Xml/Rss.h"
#include "Online/Xml/XmlDocument.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kFeed =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!-- promotions -->\n"
    "<rss version=\"2.0\"><channel><title>T</title><link>L</link>\n"
    "  <item><title>I</title><fileSize>12</fileSize><description>a &amp; b</description></item>\n"
    "</channel></rss>\n";

int load(slim::XmlDocument& document, const std::string& text) {
    return document.loadFromMemory(text.data(), text.size());
}

TEST(XmlDocumentTest, AFeedFillsItsChannelsAndItems) {
    slim::XmlDocument document;
    ASSERT_EQ(load(document, kFeed), 1);
    // The XML declaration adds no child: only the comment and the rss element count.
    ASSERT_EQ(document.getChildCount(), 2u);
    EXPECT_EQ(document.getChild(0)->getType(), slim::COMMENT);
    EXPECT_EQ(document.getChild(0)->getName(), " promotions ");
    const slim::XmlNode* rssNode = document.findChild("rss");
    ASSERT_NE(rssNode, nullptr) << "found after the comment";
    ASSERT_NE(rssNode->findAttribute("version"), nullptr);
    EXPECT_EQ(rssNode->findAttribute("version")->getValue(), "2.0");

    slim::rss feed;
    feed.read(*rssNode);
    ASSERT_EQ(feed.channels.size(), 1u);
    EXPECT_EQ(feed.channels[0].title, "T");
    EXPECT_EQ(feed.channels[0].link, "L");
    ASSERT_EQ(feed.channels[0].items.size(), 1u);
    const slim::item& entry = feed.channels[0].items[0];
    EXPECT_EQ(entry.title, "I");
    EXPECT_EQ(entry.fileSize, "12");
    EXPECT_EQ(entry.description, "a & b") << "entities decoded by the reader";
    // The item has no link of its own, and the channel's "L" does not stand in for it.
    EXPECT_EQ(entry.link, "");
    EXPECT_EQ(entry.button_right, "");

    feed.read(*rssNode);
    EXPECT_EQ(feed.channels.size(), 2u) << "channels read before are kept";
}

TEST(XmlDocumentTest, SelfClosingElementsAndIteration) {
    slim::XmlDocument document;
    ASSERT_EQ(load(document, "<a><b x=\"1\"/><c>v</c><b/></a>"), 1);
    const slim::XmlNode* a = document.findChild("a");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->getChildCount(), 3u) << "a self-closing b takes no children";
    EXPECT_EQ(a->getChild(0)->getChildCount(), 0u);
    EXPECT_EQ(a->getChild(0)->getValue(), "");
    // The iterator carries the position from one call to the next, so both calls must get the same
    // variable. The search steps over c and ends with null after the second b.
    slim::XmlNode::NodeIterator at = 0;
    int count = 0;
    for (slim::XmlNode* b = a->findFirstChild("b", at); b; b = a->findNextChild("b", at))
        ++count;
    EXPECT_EQ(count, 2);
    EXPECT_EQ(a->findChild("c")->getValue(), "v");
    EXPECT_EQ(a->findChild("C"), nullptr) << "names compare exactly";
}

TEST(XmlDocumentTest, BadTextsGiveZeroAndKeepNothingHarmful) {
    const struct {
        const char* name;
        std::string text;
    } kCases[] = {
        {"byte-order mark", "\xEF\xBB\xBF<rss><channel/></rss>"},
        {"two bytes", "<a"},
        {"wrong end tag", "<rss><channel></item></rss>"},
        {"unclosed", "<rss><channel>"},
        {"stray end tag", "</rss>"},
    };
    for (const auto& c : kCases) {
        slim::XmlDocument document;
        EXPECT_EQ(load(document, c.text), 0) << c.name;
    }
    slim::XmlDocument document;
    ASSERT_EQ(load(document, kFeed), 1);
    EXPECT_EQ(load(document, "\xEF\xBB\xBF<rss/>"), 0);
    EXPECT_EQ(document.getChildCount(), 0u) << "a new load empties the tree first";

    // The title alone is TEXT_LIMIT characters long, so its tags push the well-formed text past
    // the limit.
    std::string huge = "<rss><channel><title>" + std::string(slim::XmlDocument::TEXT_LIMIT, 'x') + "</title></channel></rss>";
    EXPECT_EQ(load(document, huge), 0);
    EXPECT_EQ(document.getChildCount(), 0u);
    // A terminator inside the length ends the text there.
    const char embedded[] = "<rss/>\0<more>";
    // The length drops only the literal's own final terminator: 6 + 1 + 6 = 13 bytes. The unclosed
    // tag after the inner one would fail the load if it were read.
    EXPECT_EQ(document.loadFromMemory(embedded, sizeof embedded - 1), 1);
    EXPECT_EQ(document.getChildCount(), 1u);
}

TEST(XmlDocumentTest, NestingTooDeepIsRefusedBeforeAnythingRecursesIntoIt) {
    std::string deep;
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";
    slim::XmlDocument document;
    EXPECT_EQ(load(document, deep), 0);
    EXPECT_EQ(document.getChildCount(), 0u);
    // Quoted values may hold "/>" and ">": they neither close nor end the
    // tag. Markup that ends before a quote, or a comment that "<!-->" does
    // not end, hides nothing that TinyXML would enter.
    const struct {
        // Each text is head, then 100000 times open, then tail. In the last row the comment runs
        // to the second "-->", so the quote before it is comment text and the tags that follow are
        // real.
        const char* head;
        const char* open;
        const char* tail;
    } kHidden[] = {
        {"", "<a b=\"/>\">", ""},
        {"", "<a b='/>'>", ""},
        {"", "<a b=\"x\" c=\"> <y/>\">", ""},
        {"<!x \"", "<a>", "\">"},
        {"<1 '", "<a>", "'>"},
        {"<?xml foo=\"", "<a>", "\"?>"},
        {"<!--><a b=\"-->", "<a>", "\">"},
    };
    for (const auto& c : kHidden) {
        std::string text = c.head;
        for (int i = 0; i < 100000; ++i)
            text += c.open;
        text += c.tail;
        EXPECT_EQ(load(document, text), 0) << c.open << " after " << c.head;
        EXPECT_EQ(document.getChildCount(), 0u) << c.open << " after " << c.head;
    }
    // A feed of ordinary depth with comments and self-closing tags passes.
    std::string fine = "<!-- <x><y><z> -->";
    // Each round leaves one a open and closes its b, so the depth peaks at 101. The lone quotes
    // inside the values must not pair with later ones.
    for (int i = 0; i < 100; ++i)
        fine += "<a t=\"'/>\"><b u='>'/>";
    for (int i = 0; i < 100; ++i)
        fine += "</a>";
    EXPECT_EQ(load(document, fine), 1);
}

} // namespace
