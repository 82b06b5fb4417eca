/*
 * Turns calls for tags, attributes, text and comments into XML and sends it straight to an
 * IWriteFile. All output ends in writeRaw, which spends four bytes on each character and does
 * nothing without a file. An element runs through beginElement, writeAttribute and endElement; a
 * non-empty one raises the depth, which writeClosingTag lowers again, so each needs its own
 * closing call. Line breaks are left to the caller, except after the header.
 */
#include "CXMLWriter.h"

#include "quarn/io/file/IWriteFile.h"

#include <cwchar>
#include <vector>

namespace quarn {
namespace io {

namespace {

struct SEscape {
    wchar_t character;
    const wchar_t* entity;
};

// Searched in this order. The apostrophe needs no entity: values are always
// written in double quotes.
const SEscape XMLWSChar[] = {
    {L'&', L"&amp;"},
    {L'<', L"&lt;"},
    {L'>', L"&gt;"},
    {L'"', L"&quot;"},
    {0, 0},
};

} // namespace

IXMLWriter* createXMLWriter(IWriteFile* file) { return new CXMLWriter(file); }

// Holds its own reference until the destructor, so the file outlives the writer even if the caller
// drops it.
CXMLWriter::CXMLWriter(IWriteFile* file) : m_file(file), m_tabs(0), m_textWrittenLast(false) {
    if (m_file)
        m_file->grab();
}

CXMLWriter::~CXMLWriter() {
    if (m_file)
        m_file->drop();
}

// Characters go out as 32-bit little-endian units whatever the host order.
void CXMLWriter::writeRaw(const wchar_t* text, std::size_t length) {
    if (!m_file || length == 0)
        return;
    std::vector<unsigned char, core::SAllocator<unsigned char> > bytes(length * 4);
    for (std::size_t i = 0; i < length; ++i) {
        // Shifting the value instead of copying its memory fixes the byte order: '<' (0x3C) goes
        // out as 3C 00 00 00.
        const uint32_t unit = static_cast<uint32_t>(text[i]);
        bytes[i * 4 + 0] = static_cast<unsigned char>(unit);
        bytes[i * 4 + 1] = static_cast<unsigned char>(unit >> 8);
        bytes[i * 4 + 2] = static_cast<unsigned char>(unit >> 16);
        bytes[i * 4 + 3] = static_cast<unsigned char>(unit >> 24);
    }
    m_file->write(bytes.data(), static_cast<unsigned int>(bytes.size()));
}

void CXMLWriter::writeRaw(const wchar_t* text) { writeRaw(text, std::wcslen(text)); }

void CXMLWriter::writeTabs(int count) {
    // Closing tags that outnumber the opened elements take the depth below zero, which must not
    // reach the unsigned cast below.
    if (count <= 0)
        return;
    core::stringw tabs(static_cast<std::size_t>(count), L'\t');
    writeRaw(tabs.c_str(), tabs.size());
}

void CXMLWriter::writeXMLHeader() {
    if (!m_file)
        return;
    // The byte order mark, sent as FF FE 00 00, tells readers the encoding and so has to come
    // first in the file.
    const wchar_t mark = static_cast<wchar_t>(0xFEFF);
    writeRaw(&mark, 1);
    writeRaw(L"<?xml version=\"1.0\"?>");
    writeLineBreak();
    m_textWrittenLast = false;
}

void CXMLWriter::beginElement(const wchar_t* name) {
    writeTabs(m_tabs);
    writeRaw(L"<");
    writeRaw(name);
}

void CXMLWriter::endElement(bool empty) {
    if (empty) {
        writeRaw(L" />");
    } else {
        writeRaw(L">");
        ++m_tabs;
    }
    // Attribute values pass through writeText, which sets the flag; without this reset a closing
    // tag after them would lose its indent.
    m_textWrittenLast = false;
}

void CXMLWriter::writeElement(const wchar_t* name, bool empty, const wchar_t* attr1Name,
                              const wchar_t* attr1Value, const wchar_t* attr2Name, const wchar_t* attr2Value,
                              const wchar_t* attr3Name, const wchar_t* attr3Value, const wchar_t* attr4Name,
                              const wchar_t* attr4Value, const wchar_t* attr5Name, const wchar_t* attr5Value) {
    if (!m_file || !name)
        return;
    beginElement(name);
    // Unused pairs are null by default and skipped by writeAttribute.
    writeAttribute(attr1Name, attr1Value);
    writeAttribute(attr2Name, attr2Value);
    writeAttribute(attr3Name, attr3Value);
    writeAttribute(attr4Name, attr4Value);
    writeAttribute(attr5Name, attr5Value);
    endElement(empty);
}

void CXMLWriter::writeElement(const wchar_t* name, bool empty, const core::stringw* names,
                              std::size_t nameCount, const core::stringw* values, std::size_t valueCount) {
    if (!m_file || !name)
        return;
    beginElement(name);
    // The shorter array sets the limit; surplus names or values are ignored.
    const std::size_t count = nameCount < valueCount ? nameCount : valueCount;
    for (std::size_t i = 0; i < count; ++i)
        writeAttribute(names[i].c_str(), values[i].c_str());
    endElement(empty);
}

void CXMLWriter::writeAttribute(const wchar_t* name, const wchar_t* value) {
    if (!m_file || !name || !value)
        return;
    writeRaw(L" ");
    writeRaw(name);
    writeRaw(L"=\"");
    writeText(value);
    writeRaw(L"\"");
}

void CXMLWriter::writeComment(const wchar_t* comment) {
    if (!m_file || !comment)
        return;
    writeRaw(L"<!--");
    writeText(comment);
    writeRaw(L"-->");
}

void CXMLWriter::writeClosingTag(const wchar_t* name) {
    if (!m_file || !name)
        return;
    // Lowered before indenting so that the tag lines up with its opening one: opened at depth 1,
    // raised to 2, closed at 1 with one tab.
    --m_tabs;
    // Tabs after text would become part of the element's content.
    if (m_tabs > 0 && !m_textWrittenLast)
        writeTabs(m_tabs);
    writeRaw(L"</");
    writeRaw(name);
    writeRaw(L">");
    m_file->flush();
    m_textWrittenLast = false;
}

void CXMLWriter::writeText(const wchar_t* text) {
    if (!m_file || !text)
        return;
    core::stringw escaped;
    for (const wchar_t* p = text; *p; ++p) {
        const SEscape* escape = XMLWSChar;
        // Stops at the match or at the last row, whose null entity means the character is copied
        // as it is: a<b becomes a&lt;b.
        while (escape->entity && escape->character != *p)
            ++escape;
        if (escape->entity)
            escaped.append(escape->entity);
        else
            escaped.push_back(*p);
    }
    writeRaw(escaped.c_str(), escaped.size());
    m_textWrittenLast = true;
}

void CXMLWriter::writeLineBreak() {
    if (!m_file)
        return;
    writeRaw(L"\n");
}

} // namespace io
} // namespace quarn
