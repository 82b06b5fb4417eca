#pragma once

#include "CStringAttribute.h"

namespace quarn {
namespace io {

// Kind "binary": a narrow string attribute whose text is the hexadecimal form
// of a block of bytes.
class CBinaryAttribute : public CStringAttribute {
public:
    CBinaryAttribute(const c8* name, const void* data, s32 byteCount, bool isCreated);

    E_ATTRIBUTE_TYPE getType() const override { return EAT_BINARY; }
    const wchar_t* getTypeString() const override { return L"binary"; }
};

} // namespace io
} // namespace quarn
