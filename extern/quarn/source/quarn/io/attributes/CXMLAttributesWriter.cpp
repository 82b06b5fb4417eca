/*
 * Writes an attribute collection as XML: one outer element, then the attributes of each group
 * followed by its child groups. The recursion passes the same collection object down and moves its
 * current group with setGroup and pop, so the two calls must stay paired. String arrays spread
 * over numbered XML attributes, while the other kinds are written as one name and one value text.
 */
#include "CXMLAttributesWriter.h"

#include "AttributeText.h"

#include "quarn/io/attributes/IAttributes.h"

#include <cwchar>

namespace quarn {
namespace io {

CXMLAttributesWriter::CXMLAttributesWriter(IXMLWriter* writer, bool writeHeader, const wchar_t* elementName)
    : m_writer(writer), m_writeHeader(writeHeader), m_elementName(elementName ? elementName : L"attributes") {
    if (m_writer)
        m_writer->grab();
}

CXMLAttributesWriter::~CXMLAttributesWriter() {
    if (m_writer)
        m_writer->drop();
}

IAttributesWriter* createXMLAttributesWriter(IXMLWriter* writer, bool writeHeader, const wchar_t* elementName) {
    // A null writer yields no object, which matters because write uses m_writer without checking
    // it.
    return writer ? new CXMLAttributesWriter(writer, writeHeader, elementName) : 0;
}

bool CXMLAttributesWriter::write(IAttributes* attributes) {
    if (m_writeHeader)
        m_writer->writeXMLHeader();
    m_writer->writeElement(m_elementName, false);
    m_writer->writeLineBreak();
    // A null collection still produces the outer element, with nothing inside.
    if (attributes)
        writeGroup(attributes);
    m_writer->writeClosingTag(m_elementName);
    m_writer->writeLineBreak();
    return true;
}

// A group with an empty name (the root among them) writes no element of its
// own: its contents land in the enclosing element.
void CXMLAttributesWriter::writeGroup(IAttributes* attributes) {
    const core::stringw groupName = attributeText::widen(attributes->getGroupName());
    if (!groupName.empty()) {
        m_writer->writeElement(L"group", false, L"name", groupName.c_str());
        m_writer->writeLineBreak();
    }

    for (s32 i = 0; i < attributes->getAttributeCount(); ++i) {
        const core::stringw name = attributeText::widen(attributes->getAttributeName(i));
        if (attributes->getAttributeType(i) == EAT_STRINGWARRAY) {
            const stringw_array entries = attributes->getArray(i);
            // The two lists run in parallel, names[k] belonging to values[k], so they must grow
            // together. An array "a" holding "x" and "y" becomes name="a", count="2", value0="x",
            // value1="y", the numbering that the reader's valueSlot turns back into indexes.
            std::vector<core::stringw, core::SAllocator<core::stringw> > names, values;
            names.push_back(L"name");
            values.push_back(name);
            names.push_back(L"count");
            values.push_back(attributeText::widen(attributeText::formatInt((s32)entries.size())));
            for (std::size_t j = 0; j < entries.size(); ++j) {
                names.push_back(L"value" + attributeText::widen(attributeText::formatInt((s32)j)));
                values.push_back(entries[j]);
            }
            m_writer->writeElement(attributes->getAttributeTypeString(i), true, names.data(), names.size(),
                                   values.data(), values.size());
        } else {
            const core::stringw value = attributes->getStringW(i);
            m_writer->writeElement(attributes->getAttributeTypeString(i), true, L"name", name.c_str(), L"value",
                                   value.c_str());
        }
        m_writer->writeLineBreak();
    }

    const s32 groups = attributes->getGroupsCount();
    for (s32 j = 0; j < groups; ++j) {
        // setGroup makes child j current, so the recursive call sees that child's name, attributes
        // and groups. The pop returns to this group; without it the next index would be looked up
        // inside the child.
        attributes->setGroup((u32)j);
        writeGroup(attributes);
        attributes->pop();
    }

    if (!groupName.empty()) {
        m_writer->writeClosingTag(L"group");
        m_writer->writeLineBreak();
    }
}

} // namespace io
} // namespace quarn
