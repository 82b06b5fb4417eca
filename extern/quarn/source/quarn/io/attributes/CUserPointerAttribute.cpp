/*
 * Stores a raw pointer and hands it back unchanged, without ever dereferencing it.
 */
#include "CUserPointerAttribute.h"

#include <cstdint>

namespace quarn {
namespace io {

CUserPointerAttribute::CUserPointerAttribute(const c8* name, void* value, bool isCreated)
    : IAttribute(name, isCreated), m_value(value) {}

void* CUserPointerAttribute::getUserPointer() const { return m_value; }
// With 64-bit pointers, address 0x100000000 gives 0 here although getBool is true.
s32 CUserPointerAttribute::getInt() const { return (s32)(u32)(std::uintptr_t)m_value; }
bool CUserPointerAttribute::getBool() const { return m_value != 0; }
void CUserPointerAttribute::setUserPointer(void* value) { m_value = value; }

} // namespace io
} // namespace quarn
