#pragma once

#include "quarn/io/attributes/IAttribute.h"

namespace quarn {
namespace io {

// Kind "userPointer": a pointer the attribute neither owns nor follows. It has
// no text form in either direction: a pointer read from text could point
// anywhere, so setString leaves the pointer alone.
class CUserPointerAttribute : public IAttribute {
public:
    CUserPointerAttribute(const c8* name, void* value, bool isCreated);

    void* getUserPointer() const override;
    // The low 32 bits of the address.
    s32 getInt() const override;
    bool getBool() const override;
    void setUserPointer(void* value) override;

    E_ATTRIBUTE_TYPE getType() const override { return EAT_USER_POINTER; }
    const wchar_t* getTypeString() const override { return L"userPointer"; }

private:
    void* m_value;
};

} // namespace io
} // namespace quarn
