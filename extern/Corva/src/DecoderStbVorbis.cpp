/*
 * Creates Vorbis decoders and their cursors; no parsing is shared, as each cursor opens the stream
 * itself.
 */
#include "corva/DecoderStbVorbis.h"

#include "corva/CorvaMemory.h"
#include "corva/DecoderStbVorbisCursor.h"

namespace corva {

DecoderCursorInterface* DecoderStbVorbis::CreateNewCursor(StreamCursorInterface* stream) {
    return CorvaNew<DecoderStbVorbisCursor>(this, stream);
}

DecoderInterface* DecoderStbVorbisFactory(void*) { return CorvaNew<DecoderStbVorbis>(); }

} // namespace corva
