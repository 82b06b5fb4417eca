#pragma once

#include "quarn/core/IReferenceCounted.h"
#include "quarn/core/quarnString.h"

#include <cstddef>

namespace quarn {
namespace io {

class IWriteFile;

// Streaming writer of UTF-32 little-endian XML (wide characters as they lie in
// memory). It keeps no tree, only the indentation depth and whether text came
// last; it writes no line breaks of its own except after the header. Every call
// does nothing without a file; failures of the file are not checked.
class IXMLWriter : public IReferenceCounted {
public:
    // Byte-order mark, declaration and a line break.
    virtual void writeXMLHeader() = 0;
    // An opening tag with up to five attributes; null names or values are skipped.
    // With empty set the tag ends with " />" and the depth is unchanged.
    virtual void writeElement(const wchar_t* name, bool empty = false,
                              const wchar_t* attr1Name = 0, const wchar_t* attr1Value = 0,
                              const wchar_t* attr2Name = 0, const wchar_t* attr2Value = 0,
                              const wchar_t* attr3Name = 0, const wchar_t* attr3Value = 0,
                              const wchar_t* attr4Name = 0, const wchar_t* attr4Value = 0,
                              const wchar_t* attr5Name = 0, const wchar_t* attr5Value = 0) = 0;
    // An opening tag with the pairs of the two lists, as many as the shorter holds.
    virtual void writeElement(const wchar_t* name, bool empty,
                              const core::stringw* names, std::size_t nameCount,
                              const core::stringw* values, std::size_t valueCount) = 0;
    // "<!--", the escaped text, "-->".
    virtual void writeComment(const wchar_t* comment) = 0;
    // Indents unless text came last, writes the tag and flushes the file.
    virtual void writeClosingTag(const wchar_t* name) = 0;
    // Escaped character data (& < > " become entities; ' is kept).
    virtual void writeText(const wchar_t* text) = 0;
    virtual void writeLineBreak() = 0;
};

// A writer over file (grabbed; may be null: then every call writes nothing), count 1.
IXMLWriter* createXMLWriter(IWriteFile* file);

} // namespace io
} // namespace quarn
