/*
 * Keeps the enum's value as text and works out its index on demand, so the number and bool getters
 * all go through the literal search in getInt. Setting by number goes the other way and copies the
 * literal's text.
 */
#include "CEnumAttribute.h"

#include "AttributeText.h"

#include <strings.h>

namespace quarn {
namespace io {

CEnumAttribute::CEnumAttribute(const c8* name, const c8* value, const c8* const* literals, bool isCreated)
    : IAttribute(name, isCreated) {
    setEnum(value, literals);
}

const c8* CEnumAttribute::getEnum() const { return m_value.c_str(); }
core::stringc CEnumAttribute::getString() const { return m_value; }
core::stringw CEnumAttribute::getStringW() const { return attributeText::widen(m_value); }

// Linear search in which the first match wins; an empty list gives -1.
s32 CEnumAttribute::getInt() const {
    for (std::size_t i = 0; i < m_literals.size(); ++i)
        if (strcasecmp(m_literals[i].c_str(), m_value.c_str()) == 0)
            return (s32)i;
    return -1;
}

f32 CEnumAttribute::getFloat() const { return (f32)getInt(); }
// An unmatched value (-1) counts as true and the first literal as false.
bool CEnumAttribute::getBool() const { return getInt() != 0; }

// A non-null list must end with a null pointer; a null list adds nothing.
void CEnumAttribute::setEnum(const c8* value, const c8* const* literals) {
    if (literals)
        for (const c8* const* literal = literals; *literal; ++literal)
            m_literals.push_back(*literal);
    setString(value);
}

void CEnumAttribute::setString(const c8* text) { m_value = text ? text : ""; }

// An index outside the list empties the value.
void CEnumAttribute::setInt(s32 index) {
    if (index >= 0 && (std::size_t)index < m_literals.size())
        m_value = m_literals[index];
    else
        m_value.clear();
}

void CEnumAttribute::setFloat(f32 value) { setInt(attributeText::floatToInt(value)); }

} // namespace io
} // namespace quarn
