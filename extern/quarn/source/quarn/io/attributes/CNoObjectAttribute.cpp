/*
 * Constructs the placeholder attribute, which stores only its kind number.
 */
#include "CNoObjectAttribute.h"

namespace quarn {
namespace io {

CNoObjectAttribute::CNoObjectAttribute(const c8* name, E_ATTRIBUTE_TYPE type, bool isCreated)
    : IAttribute(name, isCreated), m_type(type) {}

} // namespace io
} // namespace quarn
