/*
 * Starts a binary attribute as an empty string, then lets CStringAttribute's setBinary fill it.
 */
#include "CBinaryAttribute.h"

namespace quarn {
namespace io {

CBinaryAttribute::CBinaryAttribute(const c8* name, const void* data, s32 byteCount, bool isCreated)
    : CStringAttribute(name, "", isCreated) {
    CStringAttribute::setBinary(data, byteCount);
}

} // namespace io
} // namespace quarn
