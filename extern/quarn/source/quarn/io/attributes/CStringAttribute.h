#pragma once

#include "quarn/io/attributes/IAttribute.h"

namespace quarn {
namespace io {

// Kind "string": one text held in narrow or wide characters, chosen at
// construction. Numbers and booleans are read from and written to the text.
// setBinary always writes the narrow text as hexadecimal (in wide mode that
// text is otherwise unused, so the visible text stays the wide one).
class CStringAttribute : public IAttribute {
public:
    CStringAttribute(const c8* name, const c8* value, bool isCreated);
    CStringAttribute(const c8* name, const wchar_t* value, bool isCreated);

    core::stringc getString() const override;
    core::stringw getStringW() const override;
    s32 getInt() const override;
    f32 getFloat() const override;
    // The text equals "true" ignoring ASCII case.
    bool getBool() const override;
    void getBinary(void* outData, s32 maxLength) const override;

    // A null text counts as the empty text.
    void setString(const c8* text) override;
    void setString(const wchar_t* text) override;
    void setInt(s32 value) override;
    void setFloat(f32 value) override;
    void setBinary(const void* data, s32 maxLength) override;

    E_ATTRIBUTE_TYPE getType() const override { return EAT_STRING; }
    const wchar_t* getTypeString() const override { return L"string"; }

protected:
    bool m_isWide;
    core::stringc m_value;
    core::stringw m_wideValue;
};

} // namespace io
} // namespace quarn
