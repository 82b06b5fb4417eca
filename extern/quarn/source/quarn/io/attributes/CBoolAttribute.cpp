/*
 * Holds one flag and converts it to and from numbers and text, so a value set in one form can be
 * read in another.
 */
#include "CBoolAttribute.h"

#include <cstring>

namespace quarn {
namespace io {

CBoolAttribute::CBoolAttribute(const c8* name, bool value, bool isCreated) : IAttribute(name, isCreated), m_value(value) {}

bool CBoolAttribute::getBool() const { return m_value; }
s32 CBoolAttribute::getInt() const { return m_value ? 1 : 0; }
f32 CBoolAttribute::getFloat() const { return m_value ? 1.f : 0.f; }
core::stringc CBoolAttribute::getString() const { return m_value ? "true" : "false"; }
core::stringw CBoolAttribute::getStringW() const { return m_value ? L"true" : L"false"; }

void CBoolAttribute::setBool(bool value) { m_value = value; }
// Any nonzero value is true, so 5 reads back as 1.
void CBoolAttribute::setInt(s32 value) { m_value = value != 0; }
// NaN compares unequal to 0 and so counts as true.
void CBoolAttribute::setFloat(f32 value) { m_value = value != 0.f; }
// Exact, case-sensitive match: "TRUE", "1" and null all store false.
void CBoolAttribute::setString(const c8* text) { m_value = text && std::strcmp(text, "true") == 0; }

} // namespace io
} // namespace quarn
