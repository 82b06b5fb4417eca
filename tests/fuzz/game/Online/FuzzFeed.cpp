// Feed replies from arbitrary bytes: the text is read into a tree, and when
// it holds an "rss" element the promotion records are filled from it twice,
// as the feed handlers would.
#include "Online/Xml/Rss.h"
#include "Online/Xml/XmlDocument.h"

#include "driver/FuzzSeeds.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string feed =
        "<?xml version=\"1.0\"?><!-- c --><rss version=\"2.0\"><channel><title>T</title><link>L</link>"
        "<item><id>1</id><title>I</title><fileSize>12</fileSize><button_left>a &amp; b</button_left></item>"
        "<item/></channel><channel/></rss>";
    kvfuzz::writeSeed("feed.xml", feed.data(), feed.size());
    const std::string nested = "<rss><channel><item><item><title>x</title></item></item></channel></rss>";
    kvfuzz::writeSeed("nested.xml", nested.data(), nested.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    slim::XmlDocument document;
    document.loadFromMemory(reinterpret_cast<const char*>(data), size);
    if (const slim::XmlNode* node = document.findChild("rss")) {
        slim::rss feed;
        feed.read(*node);
        feed.read(*node);
    }
    return 0;
}
