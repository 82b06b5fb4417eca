#pragma once

#include "quarn/io/attributes/IAttribute.h"

namespace quarn {
namespace io {

// Kind "enum": a value text and a list of literals. The value need not be one
// of the literals; its index is found ignoring ASCII case.
class CEnumAttribute : public IAttribute {
public:
    CEnumAttribute(const c8* name, const c8* value, const c8* const* literals, bool isCreated);

    const c8* getEnum() const override;
    core::stringc getString() const override;
    core::stringw getStringW() const override;
    s32 getInt() const override;
    f32 getFloat() const override;
    bool getBool() const override;

    // Appends the literals (those already held stay), then takes the value.
    void setEnum(const c8* value, const c8* const* literals) override;
    void setString(const c8* text) override;
    using IAttribute::setString;
    void setInt(s32 index) override;
    void setFloat(f32 value) override;

    E_ATTRIBUTE_TYPE getType() const override { return EAT_ENUM; }
    const wchar_t* getTypeString() const override { return L"enum"; }

    const stringc_array& getLiterals() const { return m_literals; }

private:
    core::stringc m_value;
    stringc_array m_literals;
};

} // namespace io
} // namespace quarn
