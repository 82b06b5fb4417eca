/*
 * Declares a writer that holds a counted reference to its XML output and walks nested attribute
 * groups recursively.
 */
#pragma once

#include "quarn/io/attributes/IAttributesWriter.h"

namespace quarn {
namespace io {

class IAttributes;

class CXMLAttributesWriter : public IAttributesWriter {
public:
    CXMLAttributesWriter(IXMLWriter* writer, bool writeHeader, const wchar_t* elementName);
    ~CXMLAttributesWriter() override;

    bool write(IAttributes* attributes) override;

private:
    void writeGroup(IAttributes* attributes);

    IXMLWriter* m_writer;
    bool m_writeHeader;
    // Not copied: a caller's name must stay valid until the last write.
    const wchar_t* m_elementName;
};

} // namespace io
} // namespace quarn
