#pragma once

#include "quarn/io/attributes/IAttribute.h"

namespace quarn {
namespace io {

// A texture or light attribute made before video installed that kind (see
// setAttributeKindFactory): it has the kind's type and type string and, like
// an empty attribute of that kind, answers every getter with its default.
class CNoObjectAttribute : public IAttribute {
public:
    CNoObjectAttribute(const c8* name, E_ATTRIBUTE_TYPE type, bool isCreated);

    E_ATTRIBUTE_TYPE getType() const override { return m_type; }
    const wchar_t* getTypeString() const override { return getAttributeTypeName(m_type); }

private:
    E_ATTRIBUTE_TYPE m_type;
};

} // namespace io
} // namespace quarn
