/*
 * Holds a text in narrow or wide characters and converts it when the other width is asked for.
 * Integers, floats and booleans go through that text: the getters parse what getString returns,
 * and the number setters format the value and pass it to the narrow setString, which widens it
 * again in wide mode. The binary pair works on the narrow text alone, whichever mode was chosen.
 */
#include "CStringAttribute.h"

#include "AttributeText.h"

#include <cstring>
#include <strings.h>

namespace quarn {
namespace io {

namespace {

// '0'-'9' and 'a'-'f'; anything else, upper case included, reads as 0.
u8 nibbleValue(c8 c) {
    if (c >= '0' && c <= '9')
        return (u8)(c - '0');
    if (c >= 'a' && c <= 'f')
        return (u8)(c - 'a' + 10);
    return 0;
}

} // namespace

CStringAttribute::CStringAttribute(const c8* name, const c8* value, bool isCreated)
    : IAttribute(name, isCreated), m_isWide(false), m_value(value ? value : "") {}

CStringAttribute::CStringAttribute(const c8* name, const wchar_t* value, bool isCreated)
    : IAttribute(name, isCreated), m_isWide(true), m_wideValue(value ? value : L"") {}

core::stringc CStringAttribute::getString() const { return m_isWide ? attributeText::narrow(m_wideValue) : m_value; }
core::stringw CStringAttribute::getStringW() const { return m_isWide ? m_wideValue : attributeText::widen(m_value); }

s32 CStringAttribute::getInt() const { return attributeText::toInt(getString().c_str()); }
f32 CStringAttribute::getFloat() const { return attributeText::toFloat(getString().c_str()); }
bool CStringAttribute::getBool() const { return strcasecmp(getString().c_str(), "true") == 0; }

void CStringAttribute::getBinary(void* outData, s32 maxLength) const {
    if (maxLength <= 0 || !outData)
        return;
    u8* out = static_cast<u8*>(outData);
    // Clearing first makes bytes past the end of the text read as 0, so a short text still defines
    // the whole buffer.
    std::memset(out, 0, (std::size_t)maxLength);
    const std::size_t length = m_value.size();
    // Two digits make one byte, high half first, and an odd last digit fills only the high half.
    // With maxLength 3, the text "4fa" gives 0x4f, 0xa0 and 0.
    for (s32 i = 0; i < maxLength && 2 * (std::size_t)i < length; ++i) {
        u8 byte = (u8)(nibbleValue(m_value[2 * i]) << 4);
        if (2 * (std::size_t)i + 1 < length)
            byte |= nibbleValue(m_value[2 * i + 1]);
        out[i] = byte;
    }
}

void CStringAttribute::setString(const c8* text) {
    if (m_isWide)
        m_wideValue = attributeText::widen(text);
    else
        m_value = text ? text : "";
}

void CStringAttribute::setString(const wchar_t* text) {
    if (m_isWide)
        m_wideValue = text ? text : L"";
    else
        m_value = attributeText::narrow(text);
}

void CStringAttribute::setInt(s32 value) { setString(attributeText::formatInt(value).c_str()); }
void CStringAttribute::setFloat(f32 value) { setString(attributeText::formatFloat(value).c_str()); }

void CStringAttribute::setBinary(const void* data, s32 maxLength) {
    // Lower case matters: nibbleValue reads upper-case digits as 0, so they would not survive
    // getBinary.
    static const c8 digits[] = "0123456789abcdef";
    // The old text goes before the arguments are checked, so null data or a length of 0 leaves it
    // empty.
    m_value.clear();
    if (maxLength <= 0 || !data)
        return;
    const u8* bytes = static_cast<const u8*>(data);
    m_value.reserve(2 * (std::size_t)maxLength);
    for (s32 i = 0; i < maxLength; ++i) {
        m_value.push_back(digits[bytes[i] >> 4]);
        m_value.push_back(digits[bytes[i] & 15]);
    }
}

} // namespace io
} // namespace quarn
