/*
 * Stores one float and converts it at each call, with the text and integer conversions left to the
 * attributeText helpers.
 */
#include "CFloatAttribute.h"

#include "AttributeText.h"

namespace quarn {
namespace io {

CFloatAttribute::CFloatAttribute(const c8* name, f32 value, bool isCreated) : IAttribute(name, isCreated), m_value(value) {}

f32 CFloatAttribute::getFloat() const { return m_value; }
s32 CFloatAttribute::getInt() const { return attributeText::floatToInt(m_value); }
// Negative zero is false and NaN is true.
bool CFloatAttribute::getBool() const { return m_value != 0.f; }
core::stringc CFloatAttribute::getString() const { return attributeText::formatFloat(m_value); }
core::stringw CFloatAttribute::getStringW() const { return attributeText::widen(getString()); }

void CFloatAttribute::setFloat(f32 value) { m_value = value; }
// Integers beyond 2^24 may be rounded: 16777217 is stored as 16777216.
void CFloatAttribute::setInt(s32 value) { m_value = (f32)value; }
void CFloatAttribute::setString(const c8* text) { m_value = attributeText::toFloat(text); }

} // namespace io
} // namespace quarn
