#pragma once

#include "quarn/io/xml/IXMLWriter.h"

namespace quarn {
namespace io {

// Writes UTF-32 little-endian straight to the file; holds only the depth and
// whether text was written last. Tags are not checked for balance.
class CXMLWriter : public IXMLWriter {
public:
    // Grabs file, which may be null (then nothing is ever written).
    explicit CXMLWriter(IWriteFile* file);
    virtual ~CXMLWriter();

    virtual void writeXMLHeader();
    virtual void writeElement(const wchar_t* name, bool empty = false,
                              const wchar_t* attr1Name = 0, const wchar_t* attr1Value = 0,
                              const wchar_t* attr2Name = 0, const wchar_t* attr2Value = 0,
                              const wchar_t* attr3Name = 0, const wchar_t* attr3Value = 0,
                              const wchar_t* attr4Name = 0, const wchar_t* attr4Value = 0,
                              const wchar_t* attr5Name = 0, const wchar_t* attr5Value = 0);
    virtual void writeElement(const wchar_t* name, bool empty,
                              const core::stringw* names, std::size_t nameCount,
                              const core::stringw* values, std::size_t valueCount);
    virtual void writeComment(const wchar_t* comment);
    virtual void writeClosingTag(const wchar_t* name);
    virtual void writeText(const wchar_t* text);
    virtual void writeLineBreak();

    // " name=\"value\"" with the value escaped; nothing when either is null.
    void writeAttribute(const wchar_t* name, const wchar_t* value);

private:
    void writeRaw(const wchar_t* text);
    void writeRaw(const wchar_t* text, std::size_t length);
    void writeTabs(int count);
    void beginElement(const wchar_t* name);
    void endElement(bool empty);

    IWriteFile* m_file;
    int m_tabs;
    bool m_textWrittenLast;
};

} // namespace io
} // namespace quarn
