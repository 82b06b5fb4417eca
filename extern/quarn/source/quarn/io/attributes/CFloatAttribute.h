#pragma once

#include "quarn/io/attributes/IAttribute.h"

namespace quarn {
namespace io {

// Kind "float": a 32-bit float; text "%g" out, the fast reader in.
class CFloatAttribute : public IAttribute {
public:
    CFloatAttribute(const c8* name, f32 value, bool isCreated);

    f32 getFloat() const override;
    s32 getInt() const override;
    bool getBool() const override;
    core::stringc getString() const override;
    core::stringw getStringW() const override;

    void setFloat(f32 value) override;
    void setInt(s32 value) override;
    void setString(const c8* text) override;
    using IAttribute::setString;

    E_ATTRIBUTE_TYPE getType() const override { return EAT_FLOAT; }
    const wchar_t* getTypeString() const override { return L"float"; }

private:
    f32 m_value;
};

} // namespace io
} // namespace quarn
