#include "Online/Xml/XmlDocument.h"

#include "Online/KestrelApi.h"

#include <tinyxml.h>

#include <algorithm>
#include <string>

namespace slim {

namespace {

bool startsWithByteOrderMark(const unsigned char* text, size_t length) {
    if (length >= 2 && ((text[0] == 0xFE && text[1] == 0xFF) || (text[0] == 0xFF && text[1] == 0xFE)))
        return true;
    return length >= 3 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF;
}

// The deepest nesting of start tags, counted over the markup alone:
// comments, declarations and self-closing tags add nothing. It may count
// too deep on odd markup (a '>' inside a value), never too shallow.
int nestingDepth(const std::string& text) {
    int depth = 0;
    int deepest = 0;
    size_t at = 0;
    while ((at = text.find('<', at)) != std::string::npos) {
        if (text.compare(at, 4, "<!--") == 0) {
            const size_t end = text.find("-->", at + 4);
            if (end == std::string::npos)
                break;
            at = end + 3;
            continue;
        }
        const size_t close = text.find('>', at + 1);
        if (close == std::string::npos)
            break;
        const char kind = at + 1 < text.size() ? text[at + 1] : '\0';
        if (kind == '/')
            depth = depth > 0 ? depth - 1 : 0;
        else if (kind != '!' && kind != '?' && text[close - 1] != '/')
            deepest = std::max(deepest, ++depth);
        at = close + 1;
    }
    return deepest;
}

// Copies TinyXML's children of one node below ours: elements with their
// attributes (and their text when they hold no element), comments.
void copyChildren(const TiXmlNode& from, XmlNode& to) {
    for (const TiXmlNode* child = from.FirstChild(); child; child = child->NextSibling()) {
        if (child->Type() == TiXmlNode::TINYXML_COMMENT) {
            to.addChild(child->Value(), COMMENT);
            continue;
        }
        const TiXmlElement* element = child->ToElement();
        if (!element)
            continue; // declarations, stray text, unknown markup
        XmlNode* node = to.addChild(element->Value(), ELEMENT);
        for (const TiXmlAttribute* attribute = element->FirstAttribute(); attribute; attribute = attribute->Next())
            node->addAttribute(attribute->Name(), attribute->Value());
        if (!element->FirstChildElement()) {
            std::string text;
            for (const TiXmlNode* part = element->FirstChild(); part; part = part->NextSibling())
                if (part->Type() == TiXmlNode::TINYXML_TEXT)
                    text += part->Value();
            node->setValue(text);
        }
        copyChildren(*element, *node);
    }
}

} // namespace

int XmlDocument::loadFromMemory(const char* text, size_t length) {
    clearChild();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    if (!text || length <= 2 || startsWithByteOrderMark(bytes, length))
        return 0;
    if (length > TEXT_LIMIT) {
        KS_DEBUG_OUT("XmlDocument: a text of %d bytes passes the limit, refused\n", static_cast<int>(length));
        return 0;
    }
    // TinyXML reads up to a terminator; the reply may hold none, or one early.
    const std::string copy(text, length);
    if (nestingDepth(copy) > DEPTH_LIMIT) {
        KS_DEBUG_OUT("XmlDocument: nested deeper than %d, refused\n", DEPTH_LIMIT);
        return 0;
    }
    TiXmlDocument parsed;
    parsed.Parse(copy.c_str(), nullptr, TIXML_ENCODING_UTF8);
    copyChildren(parsed, *this);
    if (parsed.Error()) {
        KS_DEBUG_OUT("XmlDocument: %s at line %d\n", parsed.ErrorDesc(), parsed.ErrorRow());
        return 0;
    }
    if (!parsed.RootElement()) {
        KS_DEBUG_OUT("XmlDocument: the text holds no element\n");
        return 0;
    }
    return 1;
}

} // namespace slim
