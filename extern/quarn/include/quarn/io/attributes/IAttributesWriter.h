#pragma once

#include "quarn/io/xml/IXMLWriter.h"

namespace quarn {
namespace io {

class IAttributes;

// Writes an attribute collection as a document element. Not reference
// counted: made for one write, owned by its caller.
class IAttributesWriter {
public:
    virtual ~IAttributesWriter() {}
    // Writes the collection's current group and everything below it; true.
    virtual bool write(IAttributes* attributes) = 0;
};

// A writer of "<attributes>" elements (or elementName, which must outlive the
// writer) through the XML writer, which it keeps a reference to; writeHeader
// puts the byte-order mark and declaration first. Delete it when done; null
// when writer is null.
IAttributesWriter* createXMLAttributesWriter(IXMLWriter* writer, bool writeHeader = false,
                                             const wchar_t* elementName = 0);

} // namespace io
} // namespace quarn
