#include "Online/Xml/XmlDocument.h"

#include "Online/KestrelApi.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace slim {

namespace {

bool startsWithByteOrderMark(const unsigned char* text, size_t length) {
    if (length >= 2 && ((text[0] == 0xFE && text[1] == 0xFF) || (text[0] == 0xFF && text[1] == 0xFE)))
        return true;
    return length >= 3 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF;
}

// The nesting of a text as TinyXML will read it, measured without
// recursion before TinyXML recurses into it. The scan takes the markup the
// way TinyXML takes it (what starts an element, where a comment, character
// data, a declaration, other markup and a tag end, quoted values in tags)
// so that nothing it steps over can hold an element TinyXML would enter.
// Where a construct has no end, TinyXML reads it to the end of the text (or
// stops in an error), so no element follows and the scan ends there too.
class NestingScan {
public:
    explicit NestingScan(const std::string& text) : m_text(text.c_str()) {}

    // The deepest nesting of elements.
    int deepest() {
        int depth = 0;
        int deepest = 0;
        for (m_at = 0; m_text[m_at];) {
            if (m_text[m_at] != '<') {
                ++m_at;
                continue;
            }
            if (startsWith("<?xml", true)) {
                if (!skipDeclaration())
                    return deepest;
            } else if (startsWith("<!--", false)) {
                if (!skipPast(4, "-->"))
                    return deepest;
            } else if (startsWith("<![CDATA[", false)) {
                if (!skipPast(9, "]]>"))
                    return deepest;
            } else if (startsWith("</", false)) {
                if (!skipPast(1, ">"))
                    return deepest;
                depth = depth > 0 ? depth - 1 : 0;
            } else if (startsElement()) {
                bool selfClosing = false;
                if (!skipTag(selfClosing))
                    return deepest;
                if (!selfClosing)
                    deepest = std::max(deepest, ++depth);
            } else if (!skipPast(1, ">")) { // "<!" and anything else TinyXML keeps as unknown
                return deepest;
            }
        }
        return deepest;
    }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    bool startsWith(const char* word, bool ignoreCase) const {
        for (size_t i = 0; word[i]; ++i) {
            const char c = m_text[m_at + i];
            if (!c)
                return false;
            if (ignoreCase ? std::tolower(static_cast<unsigned char>(c)) != word[i] : c != word[i])
                return false;
        }
        return true;
    }

    // TinyXML's element start: a letter, '_' or any byte above 126.
    bool startsElement() const {
        const auto next = static_cast<unsigned char>(m_text[m_at + 1]);
        return next == '_' || next > 126 || (next < 127 && std::isalpha(next));
    }

    // Past the end marker, searched from after the opening marker (so that
    // "<!-->" does not end its own comment).
    bool skipPast(size_t opening, const char* end) {
        const char* found = std::strstr(m_text + m_at + opening, end);
        if (!found)
            return false;
        m_at = static_cast<size_t>(found - m_text) + std::strlen(end);
        return true;
    }

    // A quoted value from its opening quote, past its closing one.
    bool skipQuoted() {
        const char* close = std::strchr(m_text + m_at + 1, m_text[m_at]);
        if (!close)
            return false;
        m_at = static_cast<size_t>(close - m_text) + 1;
        return true;
    }

    // A start tag, past its '>': quotes enclose values, a '/' just before
    // the '>' closes the element.
    bool skipTag(bool& selfClosing) {
        char previous = '\0';
        for (++m_at; m_text[m_at];) {
            const char c = m_text[m_at];
            if (c == '"' || c == '\'') {
                if (!skipQuoted())
                    return false;
                previous = c;
                continue;
            }
            ++m_at;
            if (c == '>') {
                selfClosing = previous == '/';
                return true;
            }
            previous = c;
        }
        return false;
    }

    // "<?xml ...>" the way TinyXML reads it: only the values of version,
    // encoding and standalone may be quoted (and may hold a '>'); any other
    // word runs to the next space or '>'.
    bool skipDeclaration() {
        m_at += 5;
        while (m_text[m_at]) {
            if (m_text[m_at] == '>') {
                ++m_at;
                return true;
            }
            while (isSpace(m_text[m_at]))
                ++m_at;
            if (startsWith("version", true) || startsWith("encoding", true) || startsWith("standalone", true)) {
                while (std::isalnum(static_cast<unsigned char>(m_text[m_at])) || m_text[m_at] == '_' ||
                       m_text[m_at] == '-' || m_text[m_at] == '.' || m_text[m_at] == ':')
                    ++m_at;
                while (isSpace(m_text[m_at]))
                    ++m_at;
                if (m_text[m_at] != '=')
                    return false;
                ++m_at;
                while (isSpace(m_text[m_at]))
                    ++m_at;
                if (m_text[m_at] == '"' || m_text[m_at] == '\'') {
                    if (!skipQuoted())
                        return false;
                    continue;
                }
            }
            while (m_text[m_at] && m_text[m_at] != '>' && !isSpace(m_text[m_at]))
                ++m_at;
        }
        return false;
    }

    const char* m_text;
    size_t m_at = 0;
};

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
    if (NestingScan(copy).deepest() > DEPTH_LIMIT) {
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
