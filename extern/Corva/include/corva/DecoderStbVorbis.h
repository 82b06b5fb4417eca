#pragma once

#include "corva/DecoderInterface.h"

namespace corva {

// Ogg Vorbis through stb_vorbis, reading its input through the library's
// stream cursors. Cursors rewind to frame 0 only.
class DecoderStbVorbis : public DecoderInterface {
public:
    DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) override;
    int GetType() override { return EDT_OGG_VORBIS; }
};

DecoderInterface* DecoderStbVorbisFactory(void* params);

} // namespace corva
