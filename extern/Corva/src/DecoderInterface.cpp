/*
 * Destroys cursors through CorvaDelete, matching the CorvaNew that created them.
 */
#include "corva/DecoderInterface.h"

#include "corva/CorvaMemory.h"
#include "corva/DecoderCursorInterface.h"

namespace corva {

void DecoderInterface::DestroyCursor(DecoderCursorInterface* cursor) { CorvaDelete(cursor); }

} // namespace corva
