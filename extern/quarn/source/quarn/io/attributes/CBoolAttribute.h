/*
 * Declares an attribute that holds one bool and can be read and written as a number or as text
 * through the common attribute interface.
 */
#pragma once

#include "quarn/io/attributes/IAttribute.h"

namespace quarn {
namespace io {

// Kind "bool": reads only the exact text "true" as true.
class CBoolAttribute : public IAttribute {
public:
    CBoolAttribute(const c8* name, bool value, bool isCreated);

    bool getBool() const override;
    s32 getInt() const override;
    f32 getFloat() const override;
    core::stringc getString() const override;
    core::stringw getStringW() const override;

    void setBool(bool value) override;
    void setInt(s32 value) override;
    void setFloat(f32 value) override;
    // Overriding this overload hides the base class's other setString forms, so the
    // using-declaration below must stay.
    void setString(const c8* text) override;
    using IAttribute::setString;

    E_ATTRIBUTE_TYPE getType() const override { return EAT_BOOL; }
    const wchar_t* getTypeString() const override { return L"bool"; }

private:
    bool m_value;
};

} // namespace io
} // namespace quarn
