#include "CXMLAttributesReader.h"

#include "AttributeText.h"

#include "quarn/io/attributes/IAttributes.h"
#include "quarn/core/Printer.h"

#include <algorithm>
#include <cwchar>
#include <vector>

namespace quarn {
namespace io {

namespace {

typedef void (IAttributes::*TextAdder)(const c8*, const wchar_t*, bool);

// The elements read back through a text adder. "binary", "vector2d", the
// integer vectors, "light" and "userPointer" are written but not read back.
struct STextElement {
    const wchar_t* element;
    TextAdder add;
};

const STextElement textElements[] = {
    {L"int", &IAttributes::addStringAsInt},
    {L"float", &IAttributes::addStringAsFloat},
    {L"bool", &IAttributes::addStringAsBool},
    {L"string", static_cast<TextAdder>(&IAttributes::addString)},
    {L"color", &IAttributes::addStringAsColor},
    {L"colorf", &IAttributes::addStringAsColorf},
    {L"vector3d", &IAttributes::addStringAsVector3d},
    {L"vector4d", &IAttributes::addStringAsVector4d},
    {L"position", &IAttributes::addStringAsPosition2d},
    {L"rect", &IAttributes::addStringAsRect},
    {L"matrix", &IAttributes::addStringAsMatrix},
    {L"quaternion", &IAttributes::addStringAsQuaternion},
    {L"box3d", &IAttributes::addStringAsBox3d},
    {L"plane", &IAttributes::addStringAsPlane3d},
    {L"triangle", &IAttributes::addStringAsTriangle3d},
    {L"line2d", &IAttributes::addStringAsLine2d},
    {L"line3d", &IAttributes::addStringAsLine3d},
    {L"texture", &IAttributes::addStringAsTexture},
};

bool same(const wchar_t* a, const wchar_t* b) { return a && b && std::wcscmp(a, b) == 0; }

// Nesting comes from the file, and the collection's writer and destructor
// walk it recursively: groups below this depth are flattened into the
// deepest one kept rather than risk the stack.
const s32 MAX_GROUP_DEPTH = 256;

} // namespace

CXMLAttributesReader::CXMLAttributesReader(IQuarnXMLReader* reader, bool currentElementOnly, const wchar_t* elementName)
    : m_reader(reader), m_currentElementOnly(currentElementOnly), m_elementName(elementName ? elementName : L"attributes") {
    if (m_reader)
        m_reader->grab();
}

CXMLAttributesReader::~CXMLAttributesReader() {
    if (m_reader)
        m_reader->drop();
}

IAttributesReader* createXMLAttributesReader(IQuarnXMLReader* reader, bool currentElementOnly, const wchar_t* elementName) {
    return reader ? new CXMLAttributesReader(reader, currentElementOnly, elementName) : 0;
}

// Reading stops at the first end node carrying the element name, however deep;
// group nesting follows only the "group" elements' push and pop.
bool CXMLAttributesReader::read(IAttributes* attributes) {
    if (!attributes)
        return false;
    attributes->clear();
    if (m_currentElementOnly && !same(m_reader->getNodeName(), m_elementName))
        return false;

    s32 depth = 0;
    s32 flattened = 0;
    bool reported = false;
    while (m_reader->read()) {
        switch (m_reader->getNodeType()) {
        case EXNT_ELEMENT:
            if (!same(m_reader->getNodeName(), L"group")) {
                readElement(attributes);
            } else if (depth < MAX_GROUP_DEPTH) {
                attributes->push(attributeText::narrow(m_reader->getAttributeValue(L"name")).c_str());
                ++depth;
            } else {
                if (!reported)
                    os::Printer::logf(ELL_ERROR, "Attribute groups nested deeper than %d levels are flattened",
                                      MAX_GROUP_DEPTH);
                reported = true;
                ++flattened;
            }
            break;
        case EXNT_ELEMENT_END:
            if (same(m_reader->getNodeName(), m_elementName))
                return true;
            if (same(m_reader->getNodeName(), L"group")) {
                if (flattened > 0) {
                    --flattened;
                } else {
                    attributes->pop();
                    if (depth > 0)
                        --depth;
                }
            }
            break;
        default:
            break;
        }
    }
    return true;
}

void CXMLAttributesReader::readElement(IAttributes* attributes) {
    const wchar_t* element = m_reader->getNodeName();
    if (!element)
        return;
    const core::stringc name = attributeText::narrow(m_reader->getAttributeValue(L"name"));
    const wchar_t* value = m_reader->getAttributeValue(L"value");

    for (const STextElement& kind : textElements) {
        if (same(element, kind.element)) {
            (attributes->*kind.add)(name.c_str(), value, false);
            return;
        }
    }
    if (same(element, L"enum"))
        attributes->addEnum(name.c_str(), attributeText::narrow(value).c_str(), 0, false);
    else if (same(element, L"stringwarray"))
        readStringArray(attributes, name.c_str());
}

// The count comes from the file: it is trusted only up to the number of XML
// attributes the element carries, and an entry that is missing reads as empty.
// The element's attributes are walked once, each "valueN" filling slot N
// (the first of equal names wins), so a long list costs linear time.
void CXMLAttributesReader::readStringArray(IAttributes* attributes, const c8* name) {
    const s32 attributeCount = m_reader->getAttributeCount();
    const s32 count = std::min(m_reader->getAttributeValueAsInt(L"count"), attributeCount);
    stringw_array entries(count > 0 ? static_cast<size_t>(count) : 0);
    std::vector<bool> filled(entries.size(), false);
    for (s32 i = 0; i < attributeCount; ++i) {
        const s32 slot = valueSlot(m_reader->getAttributeName(i));
        if (slot < 0 || slot >= count || filled[slot])
            continue;
        const wchar_t* entry = m_reader->getAttributeValue(i);
        entries[slot] = entry ? entry : L"";
        filled[slot] = true;
    }
    attributes->addArray(name, entries, false);
}

// N of an attribute named "valueN", N written as the writer writes it (no
// sign, no leading zero); -1 for any other name.
s32 CXMLAttributesReader::valueSlot(const wchar_t* attributeName) {
    if (!attributeName || std::wcsncmp(attributeName, L"value", 5) != 0)
        return -1;
    const wchar_t* digits = attributeName + 5;
    if (!*digits || (digits[0] == L'0' && digits[1]))
        return -1;
    s64 slot = 0;
    for (const wchar_t* d = digits; *d; ++d) {
        if (*d < L'0' || *d > L'9' || slot > 0x7FFFFFFF / 10)
            return -1;
        slot = slot * 10 + (*d - L'0');
    }
    return slot > 0x7FFFFFFF ? -1 : static_cast<s32>(slot);
}

} // namespace io
} // namespace quarn
