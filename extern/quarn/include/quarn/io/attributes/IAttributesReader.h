#pragma once

#include "quarn/io/xml/IQuarnXMLReader.h"

namespace quarn {
namespace io {

class IAttributes;

// Rebuilds an attribute collection from a document. Not reference counted:
// made for one read, owned by its caller.
class IAttributesReader {
public:
    virtual ~IAttributesReader() {}
    // Clears the collection, then fills it; false only when the reader had to
    // stand on the outer element and did not. Groups nested more than 256
    // deep are flattened into the 256th (logged).
    virtual bool read(IAttributes* attributes) = 0;
};

// A reader of "<attributes>" elements (or elementName, which must outlive the
// reader) over the XML reader, which it keeps a reference to. With
// currentElementOnly the XML reader must already stand on the outer element.
// Delete it when done; null when reader is null.
IAttributesReader* createXMLAttributesReader(IQuarnXMLReader* reader, bool currentElementOnly = false,
                                             const wchar_t* elementName = 0);

} // namespace io
} // namespace quarn
