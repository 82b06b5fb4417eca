#pragma once

// The reader as it was before it parsed in place: every name and value copied
// into its own string, entities replaced in a second pass, 8-bit documents
// widened whole by the wide reader. Kept unchanged as the reference whose
// nodes the reader must reproduce exactly.

#include "quarn/core/byteOrder.h"
#include "quarn/io/xml/IQuarnXMLReader.h"
#include "quarn/core/Printer.h"
#include "quarn/core/quarnString.h"
#include "XMLTextConversion.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace xmltest {

using namespace quarn;
using namespace quarn::io;

template <class char_type, class super_class>
class CReferenceXMLReader : public super_class {
public:
    typedef std::basic_string<char_type, std::char_traits<char_type>, core::SAllocator<char_type> > string_t;

    // Takes ownership of the callback and deletes it once the document is loaded.
    explicit CReferenceXMLReader(IFileReadCallBack* callback)
        : m_loadedData(0), m_convertedData(0), m_cursor(0), m_textBegin(0), m_textSize(0), m_currentNodeType(EXNT_NONE),
          m_sourceFormat(EXTF_ASCII), m_targetFormat(sizeof(char_type) == 1 ? EXTF_UTF8 : EXTF_UTF32_LE),
          m_isEmptyElement(false), m_attributeCount(0) {
        if (callback) {
            readFile(callback);
            delete callback;
        }
        createSpecialCharacterList();
        m_cursor = m_textBegin;
    }

    virtual ~CReferenceXMLReader() {
        delete[] m_loadedData;
        delete[] m_convertedData;
    }

    virtual bool read() {
        if (m_isEmptyElement) {
            // An element closed with "/>" gets its own end node.
            m_currentNodeType = EXNT_ELEMENT_END;
            m_isEmptyElement = false;
            m_attributeCount = 0;
            return true;
        }
        if (m_cursor && static_cast<size_t>(m_cursor - m_textBegin) + 1 < m_textSize && *m_cursor != 0)
            return parseCurrentNode();
        return false;
    }

    virtual bool readToNextElement() {
        while (read()) {
            if (m_currentNodeType == EXNT_ELEMENT)
                return true;
        }
        return false;
    }

    virtual E_XML_NODE_TYPE getNodeType() const { return m_currentNodeType; }

    virtual int getAttributeCount() const { return static_cast<int>(m_attributeCount); }

    virtual const char_type* getAttributeName(int idx) const {
        if (!validIndex(idx))
            return 0;
        return m_attributes[idx].name.c_str();
    }

    virtual const char_type* getAttributeValue(int idx) const {
        if (!validIndex(idx))
            return 0;
        return m_attributes[idx].value.c_str();
    }

    virtual const char_type* getAttributeValue(const char_type* name) const {
        const SAttribute* attr = getAttributeByName(name);
        return attr ? attr->value.c_str() : 0;
    }

    virtual const char_type* getAttributeValueSafe(const char_type* name) const {
        const SAttribute* attr = getAttributeByName(name);
        return attr ? attr->value.c_str() : m_emptyString.c_str();
    }

    virtual int getAttributeValueAsInt(const char_type* name) const {
        return xml::floatToIntTruncated(getAttributeValueAsFloat(name));
    }

    virtual int getAttributeValueAsInt(int idx) const {
        return xml::floatToIntTruncated(getAttributeValueAsFloat(idx));
    }

    virtual float getAttributeValueAsFloat(const char_type* name) const {
        const SAttribute* attr = getAttributeByName(name);
        if (!attr)
            return 0.f;
        core::stringc narrow = xml::narrowText(attr->value.c_str());
        return static_cast<float>(std::atof(narrow.c_str()));
    }

    virtual float getAttributeValueAsFloat(int idx) const {
        const char_type* value = getAttributeValue(idx);
        if (!value)
            return 0.f;
        core::stringc narrow = xml::narrowText(value);
        float result = 0.f;
        core::fast_atof_move(narrow.c_str(), result);
        return result;
    }

    virtual const char_type* getNodeName() const { return m_nodeName.c_str(); }
    virtual const char_type* getNodeData() const { return m_nodeName.c_str(); }
    virtual bool isEmptyElement() const { return m_isEmptyElement; }
    virtual E_XML_TEXT_FORMAT getSourceFormat() const { return m_sourceFormat; }
    virtual E_XML_TEXT_FORMAT getParserFormat() const { return m_targetFormat; }

private:
    struct SAttribute {
        string_t name;
        string_t value;
    };

    bool validIndex(int idx) const { return idx >= 0 && static_cast<size_t>(idx) < m_attributeCount; }

    const SAttribute* getAttributeByName(const char_type* name) const {
        if (!name)
            return 0;
        for (size_t i = 0; i < m_attributeCount; ++i) {
            if (m_attributes[i].name.compare(name) == 0)
                return &m_attributes[i];
        }
        return 0;
    }

    static bool isWhiteSpace(char_type c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    // One node from the cursor; false when only text (or nothing) is left.
    bool parseCurrentNode() {
        const char_type* start = m_cursor;
        while (*m_cursor != '<' && *m_cursor)
            ++m_cursor;
        if (!*m_cursor)
            return false; // text after the last tag is never reported

        if (m_cursor != start && setText(start, m_cursor))
            return true;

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

    // A text node unless the characters are at most two blanks.
    bool setText(const char_type* start, const char_type* end) {
        if (end - start < 3) {
            const char_type* p = start;
            while (p != end && isWhiteSpace(*p))
                ++p;
            if (p == end)
                return false;
        }
        m_nodeName.assign(start, end);
        replaceSpecialCharacters(m_nodeName);
        m_currentNodeType = EXNT_TEXT;
        return true;
    }

    // "<?" ... ">": the node text and attributes stay those of the previous node.
    void ignoreDefinition() {
        m_currentNodeType = EXNT_UNKNOWN;
        while (*m_cursor && *m_cursor != '>')
            ++m_cursor;
        if (*m_cursor)
            ++m_cursor;
    }

    // Cursor on the '!' after '<'. Depth counting lets a comment hold markup.
    void parseComment() {
        m_currentNodeType = EXNT_COMMENT;
        ++m_cursor;
        const char_type* begin = m_cursor;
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
        const char_type* end = m_cursor; // the closing '>' or the terminating zero
        if (*m_cursor)
            ++m_cursor;

        // Drop the "--" at both ends; a cut-off comment keeps everything after
        // its opening dashes, and one too short for both gives the empty text.
        const size_t length = static_cast<size_t>(end - begin);
        const size_t tail = *end ? 2 : 0;
        if (length >= 2 + tail)
            m_nodeName.assign(begin + 2, end - tail);
        else
            m_nodeName.clear();
    }

    void parseClosingXMLElement() {
        m_currentNodeType = EXNT_ELEMENT_END;
        m_isEmptyElement = false;
        m_attributeCount = 0;
        ++m_cursor; // over '/'
        const char_type* begin = m_cursor;
        while (*m_cursor && *m_cursor != '>')
            ++m_cursor;
        m_nodeName.assign(begin, m_cursor);
        if (*m_cursor)
            ++m_cursor;
    }

    // Cursor on the '!'; false when this is not a CDATA section.
    bool parseCDATA() {
        if (m_cursor[1] != '[')
            return false;
        m_currentNodeType = EXNT_CDATA;

        // The rest of "<![CDATA[" is skipped unchecked, stopping at the end of the text.
        int skip = 8;
        while (skip-- > 0 && *m_cursor)
            ++m_cursor;
        if (!*m_cursor)
            return true;

        const char_type* begin = m_cursor;
        while (*m_cursor) {
            if (m_cursor[0] == ']' && m_cursor[1] == ']' && m_cursor[2] == '>') {
                m_nodeName.assign(begin, m_cursor);
                m_cursor += 3;
                return true;
            }
            ++m_cursor;
        }
        m_nodeName.clear(); // unterminated: empty, cursor left at the end
        return true;
    }

    void parseOpeningXMLElement() {
        m_currentNodeType = EXNT_ELEMENT;
        m_isEmptyElement = false;
        m_attributeCount = 0;

        const char_type* nameBegin = m_cursor;
        while (*m_cursor && *m_cursor != '>' && !isWhiteSpace(*m_cursor))
            ++m_cursor;
        const char_type* nameEnd = m_cursor;

        while (*m_cursor != '>') {
            if (!*m_cursor)
                return; // cut off: abandoned like a broken attribute
            if (isWhiteSpace(*m_cursor)) {
                ++m_cursor;
                continue;
            }
            if (*m_cursor == '/') {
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
        m_nodeName.assign(nameBegin, nameEnd);
        if (*m_cursor)
            ++m_cursor;
    }

    // Appends one attribute; false when the end of the text cut it off.
    bool parseAttribute() {
        const char_type* nameBegin = m_cursor;
        while (*m_cursor && !isWhiteSpace(*m_cursor) && *m_cursor != '=')
            ++m_cursor;
        if (!*m_cursor)
            return false;
        const char_type* nameEnd = m_cursor;
        ++m_cursor; // exactly one character, normally the '='

        while (*m_cursor && *m_cursor != '"' && *m_cursor != '\'')
            ++m_cursor;
        if (!*m_cursor)
            return false;
        const char_type quote = *m_cursor;
        ++m_cursor;
        const char_type* valueBegin = m_cursor;
        while (*m_cursor && *m_cursor != quote)
            ++m_cursor;
        if (!*m_cursor)
            return false;
        const char_type* valueEnd = m_cursor;
        ++m_cursor;

        // Attribute records are reused from element to element to keep their storage.
        if (m_attributeCount == m_attributes.size())
            m_attributes.push_back(SAttribute());
        SAttribute& attr = m_attributes[m_attributeCount++];
        attr.name.assign(nameBegin, nameEnd);
        attr.value.assign(valueBegin, valueEnd);
        replaceSpecialCharacters(attr.value);
        return true;
    }

    // Replaces the five named entities in place; anything else after '&'
    // stays as written. A text without '&' is left untouched.
    void replaceSpecialCharacters(string_t& text) const {
        size_t pos = text.find(char_type('&'));
        if (pos == string_t::npos)
            return;

        string_t result;
        size_t copied = 0;
        while (pos != string_t::npos && pos + 2 < text.size()) {
            int match = -1;
            for (size_t i = 0; i < m_specialCharacters.size(); ++i) {
                const string_t& entry = m_specialCharacters[i];
                if (text.compare(pos + 1, entry.size() - 1, entry, 1, string_t::npos) == 0) {
                    match = static_cast<int>(i);
                    break;
                }
            }
            if (match >= 0) {
                const string_t& entry = m_specialCharacters[match];
                result.append(text, copied, pos - copied);
                result.push_back(entry[0]);
                pos += entry.size(); // '&' plus the name and ';'
            } else {
                result.append(text, copied, pos - copied + 1);
                pos += 1;
            }
            copied = pos;
            pos = text.find(char_type('&'), pos);
        }
        if (copied < text.size())
            result.append(text, copied, string_t::npos);
        text.swap(result);
    }

    void createSpecialCharacterList() {
        static const char* const entries[] = {"&amp;", "<lt;", ">gt;", "\"quot;", "'apos;"};
        for (size_t i = 0; i < sizeof(entries) / sizeof(entries[0]); ++i) {
            string_t entry;
            for (const char* p = entries[i]; *p; ++p)
                entry.push_back(static_cast<char_type>(*p));
            m_specialCharacters.push_back(entry);
        }
    }

    static bool isLittleEndian(E_XML_TEXT_FORMAT f) {
        return f == EXTF_ASCII || f == EXTF_UTF8 || f == EXTF_UTF16_LE || f == EXTF_UTF32_LE;
    }

    // Loads the document and leaves m_textBegin/m_textSize over a zero-terminated
    // text of the reader's width, or null when there is nothing to parse.
    void readFile(IFileReadCallBack* callback) {
        const long size = callback->getSize();
        if (size < 0)
            return;
        // The callback reads with an int count; a larger document is refused.
        if (size > 0x7fffff00L) {
            os::Printer::log("XML document too large", ELL_ERROR);
            return;
        }
        // Eight zero bytes beyond the data: even a size that is not a whole
        // number of units leaves one complete zero unit of every width after it.
        const size_t bufferSize = static_cast<size_t>(size) + 8;
        char* data = new (std::nothrow) char[bufferSize];
        if (!data) {
            os::Printer::log("out of memory reading XML document", ELL_ERROR);
            return;
        }
        std::memset(data, 0, bufferSize);
        if (callback->read(data, static_cast<int>(size)) <= 0) {
            delete[] data;
            return;
        }

        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
        size_t mark = 0;
        size_t unitSize = 1;
        if (size >= 4 && bytes[0] == 0x00 && bytes[1] == 0x00 && bytes[2] == 0xFE && bytes[3] == 0xFF) {
            m_sourceFormat = EXTF_UTF32_BE;
            mark = unitSize = 4;
        } else if (size >= 4 && bytes[0] == 0xFF && bytes[1] == 0xFE && bytes[2] == 0x00 && bytes[3] == 0x00) {
            m_sourceFormat = EXTF_UTF32_LE;
            mark = unitSize = 4;
        } else if (size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
            m_sourceFormat = EXTF_UTF16_BE;
            mark = unitSize = 2;
        } else if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
            m_sourceFormat = EXTF_UTF16_LE;
            mark = unitSize = 2;
        } else {
            m_sourceFormat = EXTF_ASCII;
        }

        // Units after the mark: every (possibly partial) data unit plus one zero unit.
        const size_t dataBytes = static_cast<size_t>(size) - mark;
        const size_t unitCount = (dataBytes + unitSize - 1) / unitSize + 1;
        unsigned char* units = reinterpret_cast<unsigned char*>(data) + mark;

        if (unitSize > 1 && isLittleEndian(m_sourceFormat) != isLittleEndian(m_targetFormat))
            swapUnits(units, unitSize, unitCount);

        if (unitSize == sizeof(char_type)) {
            m_loadedData = data;
            m_textBegin = reinterpret_cast<char_type*>(units);
            m_textSize = unitCount;
            return;
        }

        char_type* converted = new (std::nothrow) char_type[unitCount];
        if (!converted) {
            os::Printer::log("out of memory converting XML document", ELL_ERROR);
            delete[] data;
            return;
        }
        for (size_t i = 0; i < unitCount; ++i)
            converted[i] = convertUnit(units + i * unitSize, unitSize);
        converted[unitCount - 1] = 0;
        delete[] data;
        m_convertedData = converted;
        m_textBegin = converted;
        m_textSize = unitCount;
    }

    // Swaps each unit up to the first zero unit.
    static void swapUnits(unsigned char* units, size_t unitSize, size_t unitCount) {
        for (size_t i = 0; i < unitCount; ++i) {
            unsigned char* u = units + i * unitSize;
            bool zero = true;
            for (size_t b = 0; b < unitSize; ++b)
                zero = zero && u[b] == 0;
            if (zero)
                return;
            for (size_t b = 0; b < unitSize / 2; ++b) {
                unsigned char t = u[b];
                u[b] = u[unitSize - 1 - b];
                u[unitSize - 1 - b] = t;
            }
        }
    }

    // One source unit (now little-endian) as a parser character: wider units
    // keep their low bits, a 16-bit unit is zero-extended, and a byte becomes the
    // wide character of the same unsigned value, so narrowing restores it.
    static char_type convertUnit(const unsigned char* u, size_t unitSize) {
        if (unitSize == 1)
            return static_cast<char_type>(u[0]);
        const uint32_t value = unitSize == 4 ? core::readLE32(u) : core::readLE16(u);
        if (sizeof(char_type) == 1)
            return static_cast<char_type>(static_cast<unsigned char>(value & 0xFF));
        return static_cast<char_type>(value);
    }

    // The text lies in the loaded bytes when the widths agree, else in the converted array.
    char* m_loadedData;
    char_type* m_convertedData;
    const char_type* m_cursor;    // next character to parse
    const char_type* m_textBegin; // first character after any byte-order mark
    size_t m_textSize;            // characters from m_textBegin, the terminating zero included
    E_XML_NODE_TYPE m_currentNodeType;
    E_XML_TEXT_FORMAT m_sourceFormat;
    E_XML_TEXT_FORMAT m_targetFormat;
    string_t m_nodeName;
    string_t m_emptyString;
    bool m_isEmptyElement;
    size_t m_attributeCount; // records of m_attributes in use
    std::vector<string_t, core::SAllocator<string_t> > m_specialCharacters;
    std::vector<SAttribute, core::SAllocator<SAttribute> > m_attributes;
};

} // namespace xmltest
