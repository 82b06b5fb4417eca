#pragma once

// A feed reply read into a tree, through TinyXML: elements with their
// attributes, the text of leaf elements (entities decoded), comments. Text
// between the children of an element is not kept. The reply is capped in
// size before anything reads it.

#include "Online/Xml/XmlNode.h"

#include <cstddef>

namespace slim {

class XmlDocument : public XmlNode {
public:
    static constexpr size_t TEXT_LIMIT = 1 << 20;
    // TinyXML and the copy into our tree recurse once per level, so a text
    // nested deeper is refused before either sees it.
    static constexpr int DEPTH_LIMIT = 256;

    XmlDocument() : XmlNode(DOCUMENT, nullptr) {}

    // Empties the tree, then reads the text: 1 when it is well formed, else
    // 0 with what was read before the fault kept. Texts of 2 bytes or fewer,
    // texts that start with a byte-order mark and texts above TEXT_LIMIT
    // or nested deeper than DEPTH_LIMIT give an empty tree and 0.
    int loadFromMemory(const char* text, size_t length);
};

} // namespace slim
