#pragma once

// The pull reader behind both widths. The whole document is loaded at
// creation into the reader's own buffer and scanned there in place by
// CXMLParser, which hands out zero-terminated runs of that buffer.
//
// Which text is scanned: 8-bit documents are scanned as bytes by both
// readers; the wide reader widens only the texts of the current node, when
// it reaches them, so a 10 MB document never becomes 40 MB of wide
// characters. 16- and 32-bit documents are converted unit by unit to the
// reader's width (no decoding of multi-unit sequences; the 8-bit reader keeps
// the low 8 bits) and scanned at that width, in the loaded buffer itself when
// the widths agree. A byte becomes the wide character of the same unsigned
// value (Latin-1), so narrowing restores it; as the markup characters are all below
// 128, scanning bytes gives the nodes that scanning their widened form would.

#include "quarn/core/byteOrder.h"
#include "quarn/core/quarnAlloc.h"
#include "quarn/core/Printer.h"
#include "quarn/core/SAllocator.h"
#include "quarn/io/xml/IQuarnXMLReader.h"
#include "CXMLParser.h"
#include "XMLTextConversion.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>
#include <type_traits>
#include <vector>

namespace quarn {
namespace io {

template <class char_type, class super_class>
class CXMLReaderImpl : public super_class {
public:
    // Takes ownership of the callback and deletes it once the document is loaded.
    explicit CXMLReaderImpl(IFileReadCallBack* callback)
        : m_loadedData(0), m_convertedData(0), m_sourceFormat(EXTF_ASCII),
          m_targetFormat(IS_WIDE ? EXTF_UTF32_LE : EXTF_UTF8), m_widenBytes(false), m_widenedFrom(0),
          m_widenedLength(0), m_wideNodeText(1, 0) {
        if (callback) {
            readFile(callback);
            delete callback;
        }
    }

    virtual ~CXMLReaderImpl() {
        QuarnFree(m_loadedData);
        delete[] m_convertedData;
    }

    virtual bool read() {
        if constexpr (IS_WIDE) {
            if (!m_widenBytes)
                return m_wideParser.read();
            if (!m_byteParser.read())
                return false;
            widenCurrentNode();
            return true;
        } else {
            return m_byteParser.read();
        }
    }

    virtual bool readToNextElement() {
        while (read()) {
            if (getNodeType() == EXNT_ELEMENT)
                return true;
        }
        return false;
    }

    virtual E_XML_NODE_TYPE getNodeType() const {
        if constexpr (IS_WIDE) {
            if (!m_widenBytes)
                return m_wideParser.type();
        }
        return m_byteParser.type();
    }

    virtual int getAttributeCount() const { return static_cast<int>(attributeCount()); }

    virtual const char_type* getAttributeName(int idx) const {
        return validIndex(idx) ? attributeName(static_cast<size_t>(idx)) : 0;
    }

    virtual const char_type* getAttributeValue(int idx) const {
        return validIndex(idx) ? attributeValue(static_cast<size_t>(idx)) : 0;
    }

    virtual const char_type* getAttributeValue(const char_type* name) const {
        const int idx = findAttribute(name);
        return idx >= 0 ? attributeValue(static_cast<size_t>(idx)) : 0;
    }

    virtual const char_type* getAttributeValueSafe(const char_type* name) const {
        const int idx = findAttribute(name);
        return idx >= 0 ? attributeValue(static_cast<size_t>(idx)) : EMPTY_TEXT;
    }

    virtual int getAttributeValueAsInt(const char_type* name) const {
        return xml::floatToIntTruncated(getAttributeValueAsFloat(name));
    }

    virtual int getAttributeValueAsInt(int idx) const {
        return xml::floatToIntTruncated(getAttributeValueAsFloat(idx));
    }

    virtual float getAttributeValueAsFloat(const char_type* name) const {
        const int idx = findAttribute(name);
        if (idx < 0)
            return 0.f;
        if constexpr (IS_WIDE) {
            core::stringc narrow = xml::narrowText(attributeValue(static_cast<size_t>(idx)));
            return static_cast<float>(std::atof(narrow.c_str()));
        } else {
            return static_cast<float>(std::atof(attributeValue(static_cast<size_t>(idx))));
        }
    }

    virtual float getAttributeValueAsFloat(int idx) const {
        if (!validIndex(idx))
            return 0.f;
        float result = 0.f;
        if constexpr (IS_WIDE) {
            core::stringc narrow = xml::narrowText(attributeValue(static_cast<size_t>(idx)));
            core::fast_atof_move(narrow.c_str(), result);
        } else {
            core::fast_atof_move(attributeValue(static_cast<size_t>(idx)), result);
        }
        return result;
    }

    virtual const char_type* getNodeName() const { return nodeText(); }
    virtual const char_type* getNodeData() const { return nodeText(); }

    virtual bool isEmptyElement() const {
        if constexpr (IS_WIDE) {
            if (!m_widenBytes)
                return m_wideParser.isEmptyElement();
        }
        return m_byteParser.isEmptyElement();
    }

    virtual E_XML_TEXT_FORMAT getSourceFormat() const { return m_sourceFormat; }
    virtual E_XML_TEXT_FORMAT getParserFormat() const { return m_targetFormat; }

private:
    static constexpr bool IS_WIDE = sizeof(char_type) > 1;
    static constexpr char_type EMPTY_TEXT[1] = {0};

    struct SNoWideText {};
    typedef typename std::conditional<IS_WIDE, CXMLParser<char_type>, SNoWideText>::type wide_parser_t;

    struct SWideAttribute {
        const char_type* name;
        const char_type* value;
    };

    size_t attributeCount() const {
        if constexpr (IS_WIDE) {
            if (!m_widenBytes)
                return m_wideParser.attributeCount();
        }
        return m_byteParser.attributeCount();
    }

    bool validIndex(int idx) const { return idx >= 0 && static_cast<size_t>(idx) < attributeCount(); }

    const char_type* nodeText() const {
        if constexpr (IS_WIDE)
            return m_widenBytes ? m_wideNodeText.data() : m_wideParser.nodeText();
        else
            return m_byteParser.nodeText();
    }

    const char_type* attributeName(size_t i) const {
        if constexpr (IS_WIDE)
            return m_widenBytes ? m_wideAttributes[i].name : m_wideParser.attribute(i).name;
        else
            return m_byteParser.attribute(i).name;
    }

    const char_type* attributeValue(size_t i) const {
        if constexpr (IS_WIDE)
            return m_widenBytes ? m_wideAttributes[i].value : m_wideParser.attribute(i).value;
        else
            return m_byteParser.attribute(i).value;
    }

    static bool equalTexts(const char* a, const char* b) { return std::strcmp(a, b) == 0; }
    static bool equalTexts(const wchar_t* a, const wchar_t* b) { return std::wcscmp(a, b) == 0; }

    // Index of the first attribute of exactly that name; -1 when none or name is null.
    int findAttribute(const char_type* name) const {
        if (!name)
            return -1;
        const size_t count = attributeCount();
        for (size_t i = 0; i < count; ++i) {
            if (equalTexts(attributeName(i), name))
                return static_cast<int>(i);
        }
        return -1;
    }

    static void widen(const char* from, size_t length, char_type* to) {
        for (size_t i = 0; i < length; ++i)
            to[i] = static_cast<char_type>(static_cast<unsigned char>(from[i]));
        to[length] = 0;
    }

    // Wide reader over bytes: widens the node text when it changed and the
    // attributes when an element rebuilt them (other nodes keep both).
    void widenCurrentNode() {
        const char* text = m_byteParser.nodeText();
        const size_t length = m_byteParser.nodeLength();
        if (text != m_widenedFrom || length != m_widenedLength) {
            if (m_wideNodeText.size() < length + 1)
                m_wideNodeText.resize(length + 1);
            widen(text, length, m_wideNodeText.data());
            m_widenedFrom = text;
            m_widenedLength = length;
        }
        if (m_byteParser.type() == EXNT_ELEMENT)
            widenAttributes();
    }

    void widenAttributes() {
        const size_t count = m_byteParser.attributeCount();
        size_t total = 0;
        for (size_t i = 0; i < count; ++i) {
            const typename CXMLParser<char>::SAttribute& a = m_byteParser.attribute(i);
            total += a.nameLength + a.valueLength + 2;
        }
        // Sized once per element, so the pointers taken below stay valid.
        if (m_wideAttributeText.size() < total)
            m_wideAttributeText.resize(total);
        if (m_wideAttributes.size() < count)
            m_wideAttributes.resize(count);
        char_type* out = m_wideAttributeText.data();
        for (size_t i = 0; i < count; ++i) {
            const typename CXMLParser<char>::SAttribute& a = m_byteParser.attribute(i);
            widen(a.name, a.nameLength, out);
            m_wideAttributes[i].name = out;
            out += a.nameLength + 1;
            widen(a.value, a.valueLength, out);
            m_wideAttributes[i].value = out;
            out += a.valueLength + 1;
        }
    }

    static bool isLittleEndian(E_XML_TEXT_FORMAT f) {
        return f == EXTF_ASCII || f == EXTF_UTF8 || f == EXTF_UTF16_LE || f == EXTF_UTF32_LE;
    }

    // Loads the document and hands the parser that scans it a zero-terminated
    // text; without a document no parser gets a text, and read() gives false.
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
        // Not zero-filled: the read writes the data, and the fill below the rest.
        char* data = static_cast<char*>(QuarnAllocUninitialised(bufferSize));
        if (!data) {
            os::Printer::log("out of memory reading XML document", ELL_ERROR);
            return;
        }
        const int got = callback->read(data, static_cast<int>(size));
        if (got <= 0) {
            QuarnFree(data);
            return;
        }
        // A short read leaves zeros where the rest would have stood.
        const size_t loaded = static_cast<size_t>(got) < static_cast<size_t>(size) ? static_cast<size_t>(got)
                                                                                  : static_cast<size_t>(size);
        std::memset(data + loaded, 0, bufferSize - loaded);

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

        if (unitSize == 1) {
            m_loadedData = data;
            m_widenBytes = IS_WIDE;
            m_byteParser.reset(data, unitCount);
            return;
        }

        if (isLittleEndian(m_sourceFormat) != isLittleEndian(m_targetFormat))
            swapUnits(units, unitSize, unitCount);

        if (unitSize == sizeof(char_type)) {
            m_loadedData = data;
            startParser(reinterpret_cast<char_type*>(units), unitCount);
            return;
        }

        char_type* converted = new (std::nothrow) char_type[unitCount];
        if (!converted) {
            os::Printer::log("out of memory converting XML document", ELL_ERROR);
            QuarnFree(data);
            return;
        }
        for (size_t i = 0; i < unitCount; ++i)
            converted[i] = convertUnit(units + i * unitSize, unitSize);
        converted[unitCount - 1] = 0;
        QuarnFree(data);
        m_convertedData = converted;
        startParser(converted, unitCount);
    }

    // A text of the reader's own width.
    void startParser(char_type* text, size_t unitCount) {
        if constexpr (IS_WIDE)
            m_wideParser.reset(text, unitCount);
        else
            m_byteParser.reset(text, unitCount);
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

    // One 16- or 32-bit source unit (now little-endian) as a parser character:
    // the 8-bit reader keeps its low bits, a 16-bit unit is zero-extended.
    static char_type convertUnit(const unsigned char* u, size_t unitSize) {
        const uint32_t value = unitSize == 4 ? core::readLE32(u) : core::readLE16(u);
        if (!IS_WIDE)
            return static_cast<char_type>(static_cast<unsigned char>(value & 0xFF));
        return static_cast<char_type>(value);
    }

    // The text lies in the loaded bytes when the widths agree, else in the converted array.
    char* m_loadedData;
    char_type* m_convertedData;
    E_XML_TEXT_FORMAT m_sourceFormat;
    E_XML_TEXT_FORMAT m_targetFormat;

    // 8-bit text: every document of the 8-bit reader, 8-bit documents of the wide one.
    CXMLParser<char> m_byteParser;
    // Wide text of the wide reader (16- and 32-bit documents).
    wide_parser_t m_wideParser;

    // The wide reader over bytes: the current node's texts, widened.
    bool m_widenBytes;
    const char* m_widenedFrom; // byte text that m_wideNodeText holds
    size_t m_widenedLength;
    std::vector<char_type, core::SAllocator<char_type> > m_wideNodeText;
    std::vector<char_type, core::SAllocator<char_type> > m_wideAttributeText;
    std::vector<SWideAttribute, core::SAllocator<SWideAttribute> > m_wideAttributes;
};

} // namespace io
} // namespace quarn
