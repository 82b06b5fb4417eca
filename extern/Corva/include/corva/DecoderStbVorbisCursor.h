#pragma once

#include "corva/DecoderCursorInterface.h"

#include <cstdint>

namespace corva {

class StbVorbisStream;

// One stb_vorbis decoder over one stream cursor: 16-bit interleaved output,
// length from the stream's last page, seeking to frame 0 only.
class DecoderStbVorbisCursor : public DecoderCursorInterface {
public:
    DecoderStbVorbisCursor(DecoderInterface* decoder, StreamCursorInterface* stream);
    ~DecoderStbVorbisCursor() override;

    int Decode(void* buffer, int bytes) override;
    bool HasData() override;
    int Seek(unsigned frame) override;

private:
    StbVorbisStream* m_vorbis = nullptr;
    uint32_t m_decoded = 0; // frames since the start or the last rewind
};

} // namespace corva
