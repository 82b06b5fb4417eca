/*
 * Keeps a list of wide texts by value: getArray returns its own list object, and setArray replaces
 * the whole content at once.
 */
#include "CStringWArrayAttribute.h"

namespace quarn {
namespace io {

CStringWArrayAttribute::CStringWArrayAttribute(const c8* name, const stringw_array& value, bool isCreated)
    : IAttribute(name, isCreated), m_value(value) {}

stringw_array CStringWArrayAttribute::getArray() const { return m_value; }
void CStringWArrayAttribute::setArray(const stringw_array& value) { m_value = value; }

} // namespace io
} // namespace quarn
