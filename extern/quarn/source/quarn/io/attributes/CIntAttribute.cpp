/*
 * Stores one signed integer and converts it at each call, with text and float conversions left to
 * the attributeText helpers.
 */
#include "CIntAttribute.h"

#include "AttributeText.h"

namespace quarn {
namespace io {

CIntAttribute::CIntAttribute(const c8* name, s32 value, bool isCreated) : IAttribute(name, isCreated), m_value(value) {}

s32 CIntAttribute::getInt() const { return m_value; }
// A float holds 24 significant bits, so 16777217 reads as 16777216.
f32 CIntAttribute::getFloat() const { return (f32)m_value; }
bool CIntAttribute::getBool() const { return m_value != 0; }
core::stringc CIntAttribute::getString() const { return attributeText::formatInt(m_value); }
// Widens the narrow text, so both forms agree.
core::stringw CIntAttribute::getStringW() const { return attributeText::widen(getString()); }

void CIntAttribute::setInt(s32 value) { m_value = value; }
void CIntAttribute::setFloat(f32 value) { m_value = attributeText::floatToInt(value); }
void CIntAttribute::setString(const c8* text) { m_value = attributeText::toInt(text); }

} // namespace io
} // namespace quarn
