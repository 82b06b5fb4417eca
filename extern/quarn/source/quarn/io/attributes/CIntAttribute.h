/*
 * Declares an attribute that holds one signed integer and converts it to and from bool, float and
 * text through the common attribute interface.
 */
#pragma once

#include "quarn/io/attributes/IAttribute.h"

namespace quarn {
namespace io {

// Kind "int": a 32-bit signed integer; text through atoi.
class CIntAttribute : public IAttribute {
public:
    CIntAttribute(const c8* name, s32 value, bool isCreated);

    s32 getInt() const override;
    f32 getFloat() const override;
    bool getBool() const override;
    core::stringc getString() const override;
    core::stringw getStringW() const override;

    void setInt(s32 value) override;
    void setFloat(f32 value) override;
    // The using-declaration below keeps the base class's other setString overloads visible beside
    // this one.
    void setString(const c8* text) override;
    using IAttribute::setString;

    E_ATTRIBUTE_TYPE getType() const override { return EAT_INT; }
    const wchar_t* getTypeString() const override { return L"int"; }

private:
    s32 m_value;
};

} // namespace io
} // namespace quarn
