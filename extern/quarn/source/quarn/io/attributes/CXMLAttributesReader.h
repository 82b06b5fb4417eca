/*
 * Declares a reader that clears an attribute collection and refills it from XML nodes, choosing
 * the conversion by element name.
 */
#pragma once

#include "quarn/io/attributes/IAttributesReader.h"

namespace quarn {
namespace io {

class IAttributes;

class CXMLAttributesReader : public IAttributesReader {
public:
    CXMLAttributesReader(IQuarnXMLReader* reader, bool currentElementOnly, const wchar_t* elementName);
    ~CXMLAttributesReader() override;

    bool read(IAttributes* attributes) override;

private:
    void readElement(IAttributes* attributes);
    void readStringArray(IAttributes* attributes, const c8* name);
    static s32 valueSlot(const wchar_t* attributeName);

    IQuarnXMLReader* m_reader;
    bool m_currentElementOnly;
    // Only the pointer is kept, so a caller's name must outlive the reader.
    const wchar_t* m_elementName;
};

} // namespace io
} // namespace quarn
