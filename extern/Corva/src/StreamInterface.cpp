/*
 * Hands cursors to CorvaDelete, matching the CorvaNew that CreateNewCursor uses.
 */
#include "corva/StreamInterface.h"

#include "corva/CorvaMemory.h"

namespace corva {

void StreamInterface::DestroyCursor(StreamCursorInterface* cursor) { CorvaDelete(cursor); }

} // namespace corva
