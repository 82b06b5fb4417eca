#pragma once

// The node scanner behind both XML readers, over a zero-terminated text of one
// unit width that it owns for writing. It parses in place: every name, value
// and text it reports is a zero-terminated run inside that text, terminated by
// writing a zero over the character that ended it, and entities are replaced
// by moving the rest of the run down over them during the same scan. Nothing
// is copied or allocated per node once the attribute list has grown to the
// widest element.
//
// Safety rests on two invariants. The text always ends with at least one zero
// unit inside its array, and every scan stops at a zero before it looks
// further; lookahead past a character is only done after that character was
// found non-zero. And a zero is only ever written over a character the
// scanner has already passed and never looks at again, with one exception:
// the '<' that ends a text node, which the next step knows is there
// (m_onTag) instead of reading it.
//
// The scans for the next character of a set (findFirstOf) test one bit of a
// byte table a character instead of comparing with each member in turn.

#include "quarn/core/SAllocator.h"
#include "quarn/io/xml/IQuarnXMLReader.h"

#include <cstddef>
#include <vector>
#include <type_traits>

namespace quarn {
namespace io {

template <class unit_t>
class CXMLParser {
public:
    struct SAttribute {
        const unit_t* name;
        const unit_t* value;
        size_t nameLength;
        size_t valueLength;
    };

    CXMLParser()
        : m_cursor(0), m_textBegin(0), m_textSize(0), m_type(EXNT_NONE), m_nodeText(s_empty), m_nodeLength(0),
          m_isEmptyElement(false), m_onTag(false), m_attributeCount(0) {}

    // text holds size units, the terminating zeros included; null for no text.
    void reset(unit_t* text, size_t size) {
        m_textBegin = m_cursor = text;
        m_textSize = text ? size : 0;
    }

    // Advances to the next node; false once the text is exhausted.
    bool read() {
        if (m_isEmptyElement) {
            // An element closed with "/>" gets its own end node.
            m_type = EXNT_ELEMENT_END;
            m_isEmptyElement = false;
            m_attributeCount = 0;
            return true;
        }
        if (m_cursor && static_cast<size_t>(m_cursor - m_textBegin) + 1 < m_textSize && (m_onTag || *m_cursor != 0))
            return parseCurrentNode();
        return false;
    }

    E_XML_NODE_TYPE type() const { return m_type; }
    const unit_t* nodeText() const { return m_nodeText; }
    size_t nodeLength() const { return m_nodeLength; }
    bool isEmptyElement() const { return m_isEmptyElement; }
    size_t attributeCount() const { return m_attributeCount; }
    const SAttribute& attribute(size_t i) const { return m_attributes[i]; }

private:
    static bool isWhiteSpace(unit_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    // The character sets the scans stop at, one bit each in a table of the
    // 256 byte values; every set holds the zero, so a scan ends in the text.
    enum E_STOP_SET : unsigned char {
        ESS_TEXT = 1,           // '<' '&'
        ESS_TAG_END = 2,        // '>'
        ESS_ELEMENT_NAME = 4,   // '>' and the blanks
        ESS_ATTRIBUTE_NAME = 8, // '=' and the blanks
        ESS_QUOTE = 16,         // '"' '\''
        ESS_DOUBLE_QUOTED = 32, // '"' '&'
        ESS_SINGLE_QUOTED = 64, // '\'' '&'
    };

    struct SStopTable {
        unsigned char bits[256];
        constexpr SStopTable() : bits() {
            bits[0] = 0x7F; // every set: the zero ends every scan
            const char blanks[] = {' ', '\t', '\n', '\r'};
            for (char b : blanks)
                bits[static_cast<unsigned char>(b)] |= ESS_ELEMENT_NAME | ESS_ATTRIBUTE_NAME;
            bits['<'] |= ESS_TEXT;
            bits['&'] |= ESS_TEXT | ESS_DOUBLE_QUOTED | ESS_SINGLE_QUOTED;
            bits['>'] |= ESS_TAG_END | ESS_ELEMENT_NAME;
            bits['='] |= ESS_ATTRIBUTE_NAME;
            bits['"'] |= ESS_QUOTE | ESS_DOUBLE_QUOTED;
            bits['\''] |= ESS_QUOTE | ESS_SINGLE_QUOTED;
        }
    };
    static constexpr SStopTable s_stops{};

    static bool stopsAt(unit_t c, unsigned char set) {
        const auto code = static_cast<std::make_unsigned_t<unit_t> >(c);
        return code < 256 && (s_stops.bits[code] & set) != 0;
    }

    // The first character from p on that is in the set.
    static unit_t* findFirstOf(unit_t* p, unsigned char set) {
        while (!stopsAt(*p, set))
            ++p;
        return p;
    }

    void setNodeText(const unit_t* begin, const unit_t* end) {
        m_nodeText = begin;
        m_nodeLength = static_cast<size_t>(end - begin);
    }

    void clearNodeText() {
        m_nodeText = s_empty;
        m_nodeLength = 0;
    }

    // One node from the cursor; false when only text (or nothing) is left.
    bool parseCurrentNode() {
        if (!m_onTag && parseText())
            return true;
        if (!m_onTag)
            return false; // text after the last tag is never reported
        m_onTag = false;

        ++m_cursor; // over '<'
        switch (*m_cursor) {
        case '/':
            parseClosingXMLElement();
            break;
        case '?':
            ignoreDefinition();
            break;
        case '!':
            if (!parseCDATA())
                parseComment();
            break;
        default:
            parseOpeningXMLElement();
            break;
        }
        return true;
    }

    // Scans to the next '<'. True when the characters skipped make a text
    // node: more than two of them, or any that is not a blank. Sets m_onTag
    // when the scan stopped on a '<'.
    bool parseText() {
        unit_t* const begin = m_cursor;
        unit_t* p = findFirstOf(begin, ESS_TEXT);
        unit_t c = *p;
        unit_t* end = p;
        if (c == '&') {
            end = replaceEntities(p, '<');
            c = *p;
        }
        m_cursor = p;
        if (c == 0)
            return false;
        m_onTag = true;
        if (p - begin < 3) {
            const unit_t* q = begin;
            while (q != p && isWhiteSpace(*q))
                ++q;
            if (q == p)
                return false;
        }
        *end = 0; // may be the '<' itself, which m_onTag stands for from now on
        setNodeText(begin, end);
        m_type = EXNT_TEXT;
        return true;
    }

    // "<?" ... ">": the node text and attributes stay those of the previous node.
    void ignoreDefinition() {
        m_type = EXNT_UNKNOWN;
        m_cursor = findFirstOf(m_cursor, ESS_TAG_END);
        if (*m_cursor)
            ++m_cursor;
    }

    // Cursor on the '!' after '<'. Depth counting lets a comment hold markup.
    void parseComment() {
        m_type = EXNT_COMMENT;
        ++m_cursor;
        unit_t* const begin = m_cursor;
        int depth = 1;
        while (*m_cursor) {
            if (*m_cursor == '>') {
                if (--depth == 0)
                    break;
            } else if (*m_cursor == '<') {
                ++depth;
            }
            ++m_cursor;
        }
        unit_t* const end = m_cursor; // the closing '>' or the terminating zero
        if (*m_cursor)
            ++m_cursor;

        // Drop the "--" at both ends; a cut-off comment keeps everything after
        // its opening dashes, and one too short for both gives the empty text.
        const size_t length = static_cast<size_t>(end - begin);
        const size_t tail = *end ? 2 : 0;
        if (length >= 2 + tail) {
            end[-static_cast<ptrdiff_t>(tail)] = 0;
            setNodeText(begin + 2, end - tail);
        } else {
            clearNodeText();
        }
    }

    void parseClosingXMLElement() {
        m_type = EXNT_ELEMENT_END;
        m_isEmptyElement = false;
        m_attributeCount = 0;
        ++m_cursor; // over '/'
        unit_t* const begin = m_cursor;
        m_cursor = findFirstOf(m_cursor, ESS_TAG_END);
        unit_t* const end = m_cursor;
        if (*m_cursor)
            ++m_cursor;
        *end = 0;
        setNodeText(begin, end);
    }

    // Cursor on the '!'; false when this is not a CDATA section.
    bool parseCDATA() {
        if (m_cursor[1] != '[')
            return false;
        m_type = EXNT_CDATA;

        // The rest of "<![CDATA[" is skipped unchecked, stopping at the end of the text.
        int skip = 8;
        while (skip-- > 0 && *m_cursor)
            ++m_cursor;
        if (!*m_cursor)
            return true;

        unit_t* const begin = m_cursor;
        while (*m_cursor) {
            if (m_cursor[0] == ']' && m_cursor[1] == ']' && m_cursor[2] == '>') {
                *m_cursor = 0;
                setNodeText(begin, m_cursor);
                m_cursor += 3;
                return true;
            }
            ++m_cursor;
        }
        clearNodeText(); // unterminated: empty, cursor left at the end
        return true;
    }

    void parseOpeningXMLElement() {
        m_type = EXNT_ELEMENT;
        m_isEmptyElement = false;
        m_attributeCount = 0;

        unit_t* const nameBegin = m_cursor;
        m_cursor = findFirstOf(m_cursor, ESS_ELEMENT_NAME);
        unit_t c;
        unit_t* nameEnd = m_cursor;

        while ((c = *m_cursor) != '>') {
            if (!c)
                return; // cut off: abandoned like a broken attribute
            if (isWhiteSpace(c)) {
                ++m_cursor;
                continue;
            }
            if (c == '/') {
                m_isEmptyElement = true;
                ++m_cursor;
                break;
            }
            if (!parseAttribute())
                return; // abandoned: previous node text, cursor on the zero
        }

        if (nameEnd != nameBegin && nameEnd[-1] == '/') {
            // "<name/>" without a blank before the slash.
            m_isEmptyElement = true;
            --nameEnd;
        }
        if (*m_cursor)
            ++m_cursor;
        // Only now: the attribute loop looked at the character that ended the name.
        *nameEnd = 0;
        setNodeText(nameBegin, nameEnd);
    }

    // Appends one attribute; false when the end of the text cut it off.
    bool parseAttribute() {
        unit_t* const nameBegin = m_cursor;
        m_cursor = findFirstOf(m_cursor, ESS_ATTRIBUTE_NAME);
        unit_t c = *m_cursor;
        if (!c)
            return false;
        unit_t* const nameEnd = m_cursor;
        ++m_cursor; // exactly one character, normally the '='

        m_cursor = findFirstOf(m_cursor, ESS_QUOTE);
        c = *m_cursor;
        if (!c)
            return false;
        const unit_t quote = c;
        unit_t* const valueBegin = ++m_cursor;
        m_cursor = findFirstOf(m_cursor, quote == '"' ? ESS_DOUBLE_QUOTED : ESS_SINGLE_QUOTED);
        c = *m_cursor;
        unit_t* valueEnd = m_cursor;
        if (c == '&') {
            valueEnd = replaceEntities(m_cursor, quote);
            c = *m_cursor;
        }
        if (!c)
            return false;
        ++m_cursor;

        *nameEnd = 0;
        *valueEnd = 0;
        if (m_attributeCount == m_attributes.size())
            m_attributes.push_back(SAttribute());
        SAttribute& attr = m_attributes[m_attributeCount++];
        attr.name = nameBegin;
        attr.nameLength = static_cast<size_t>(nameEnd - nameBegin);
        attr.value = valueBegin;
        attr.valueLength = static_cast<size_t>(valueEnd - valueBegin);
        return true;
    }

    // Length of the entity name (with its ';') that starts at p and the
    // character it stands for; 0 when none of the five is there. The names
    // hold only letters and ';', so the comparison stops at any character
    // that ends a run (a quote, '<', the zero) and never reads past it.
    static size_t matchEntity(const unit_t* p, unit_t& replacement) {
        struct SEntity {
            char replacement;
            char name[6];
        };
        static const SEntity entities[] = {{'&', "amp;"}, {'<', "lt;"}, {'>', "gt;"}, {'"', "quot;"}, {'\'', "apos;"}};
        for (const SEntity& e : entities) {
            size_t i = 0;
            while (e.name[i] && p[i] == static_cast<unit_t>(e.name[i]))
                ++i;
            if (!e.name[i]) {
                replacement = static_cast<unit_t>(e.replacement);
                return i;
            }
        }
        return 0;
    }

    // From the first '&' of a run, replaces the five named entities by moving
    // the rest of the run down over them, up to the run's end character or
    // the zero; anything else after '&' stays as written. Leaves p on the
    // character that ended the run and returns the end of the rewritten run.
    unit_t* replaceEntities(unit_t*& p, unit_t endChar) {
        unit_t* out = p;
        unit_t c;
        while ((c = *p) != endChar && c != 0) {
            unit_t replacement;
            size_t length;
            if (c == '&' && (length = matchEntity(p + 1, replacement)) != 0) {
                *out++ = replacement;
                p += 1 + length;
            } else {
                *out++ = c;
                ++p;
            }
        }
        return out;
    }

    static constexpr unit_t s_empty[1] = {0};

    unit_t* m_cursor;          // next character to parse
    unit_t* m_textBegin;       // first character of the text
    size_t m_textSize;         // characters from m_textBegin, the terminating zero included
    E_XML_NODE_TYPE m_type;
    const unit_t* m_nodeText;  // zero-terminated
    size_t m_nodeLength;
    bool m_isEmptyElement;
    bool m_onTag;              // m_cursor stands on a '<' that ended a text node and now holds a zero
    size_t m_attributeCount;   // records of m_attributes in use
    std::vector<SAttribute, core::SAllocator<SAttribute> > m_attributes;
};

} // namespace io
} // namespace quarn
