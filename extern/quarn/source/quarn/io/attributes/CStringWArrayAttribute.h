#pragma once

#include "quarn/io/attributes/IAttribute.h"

namespace quarn {
namespace io {

// Kind "stringwarray": a list of wide texts, without a text form of its own.
class CStringWArrayAttribute : public IAttribute {
public:
    CStringWArrayAttribute(const c8* name, const stringw_array& value, bool isCreated);

    stringw_array getArray() const override;
    void setArray(const stringw_array& value) override;

    E_ATTRIBUTE_TYPE getType() const override { return EAT_STRINGWARRAY; }
    const wchar_t* getTypeString() const override { return L"stringwarray"; }

private:
    stringw_array m_value;
};

} // namespace io
} // namespace quarn
