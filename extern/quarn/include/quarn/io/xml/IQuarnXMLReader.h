#pragma once

#include "quarn/core/IReferenceCounted.h"

namespace quarn {
namespace io {

class IReadFile;

// Kind of the node the reader stands on after read().
enum E_XML_NODE_TYPE {
    EXNT_NONE = 0,        // nothing read yet
    EXNT_ELEMENT = 1,     // an opening tag, also one closed with "/>"
    EXNT_ELEMENT_END = 2, // a closing tag, or the end reported after an empty element
    EXNT_TEXT = 3,        // character data between tags
    EXNT_COMMENT = 4,     // "<!--" ... "-->" and any other "<!" construct but CDATA
    EXNT_CDATA = 5,       // "<![CDATA[" ... "]]>"
    EXNT_UNKNOWN = 6      // a processing instruction or the XML declaration
};

// Encoding of a document as found from its byte-order mark, and of the parser.
enum E_XML_TEXT_FORMAT {
    EXTF_ASCII = 0,   // 8-bit text without byte-order mark
    EXTF_UTF8 = 1,    // parser format of the 8-bit reader
    EXTF_UTF16_BE = 2,
    EXTF_UTF16_LE = 3,
    EXTF_UTF32_BE = 4,
    EXTF_UTF32_LE = 5 // parser format of the wide reader
};

// Source of the document's bytes while a reader is created.
class IFileReadCallBack {
public:
    virtual ~IFileReadCallBack() {}
    // Reads up to sizeToRead bytes; returns how many were read.
    virtual int read(void* buffer, int sizeToRead) = 0;
    // Size of the document in bytes, negative when unknown.
    virtual long getSize() = 0;
};

// Non-validating pull parser over a document loaded whole at creation. Texts it
// returns point into the reader and stay valid until the next read() or its
// destruction. It never fails loudly: bad markup gives the nodes it can.
template <class char_type>
class IQuarnXMLReaderBase : public IReferenceCounted {
public:
    typedef char_type char_t;

    // Advances to the next node; false once the document is exhausted (and for ever after).
    virtual bool read() = 0;
    // Reads until the current node is an element; false when read() is.
    virtual bool readToNextElement() = 0;
    virtual E_XML_NODE_TYPE getNodeType() const = 0;
    // Attributes of the last element read (texts, comments and CDATA that
    // follow it keep them; an element end clears them).
    virtual int getAttributeCount() const = 0;
    // Null when idx is outside 0 .. count - 1.
    virtual const char_type* getAttributeName(int idx) const = 0;
    virtual const char_type* getAttributeValue(int idx) const = 0;
    // First attribute of exactly that name (case-sensitive); null when none or name is null.
    virtual const char_type* getAttributeValue(const char_type* name) const = 0;
    // As getAttributeValue(name), but the empty text instead of null.
    virtual const char_type* getAttributeValueSafe(const char_type* name) const = 0;
    // The float form of the same overload, truncated toward zero.
    virtual int getAttributeValueAsInt(const char_type* name) const = 0;
    virtual int getAttributeValueAsInt(int idx) const = 0;
    // By name: the C library's atof (leading blanks, '+', exponents); 0 when absent.
    virtual float getAttributeValueAsFloat(const char_type* name) const = 0;
    // By index: the engine's fast decimal reader; 0 when idx is out of range.
    virtual float getAttributeValueAsFloat(int idx) const = 0;
    // Element or closing-tag name, text, comment or CDATA content of the current node.
    virtual const char_type* getNodeName() const = 0;
    virtual const char_type* getNodeData() const = 0;
    // True on an element closed with "/>"; its end node follows on the next read().
    virtual bool isEmptyElement() const = 0;
    virtual E_XML_TEXT_FORMAT getSourceFormat() const = 0;
    virtual E_XML_TEXT_FORMAT getParserFormat() const = 0;
};

// The wide reader (wchar_t is 32 bits on this platform) and the 8-bit reader.
class IQuarnXMLReader : public IQuarnXMLReaderBase<wchar_t> {};
class IQuarnXMLReaderUTF8 : public IQuarnXMLReaderBase<char> {};

// A wide reader over the whole file (count 1, keeps no reference to the file);
// null when file is null.
IQuarnXMLReader* createIXMLReader(IReadFile* file);
// The 8-bit reader; null when file is null.
IQuarnXMLReaderUTF8* createIXMLReaderUTF8(IReadFile* file);
// Both over a callback, which the reader deletes once the document is loaded.
IQuarnXMLReader* createIXMLReader(IFileReadCallBack* callback);
IQuarnXMLReaderUTF8* createIXMLReaderUTF8(IFileReadCallBack* callback);

} // namespace io
} // namespace quarn
