#pragma once

#include "corva/DecoderCursorInterface.h"

namespace corva {

class CorvaMSWavSubDecoder;
class DecoderMSWav;
struct WaveChunk;

// Forwards to the sample decoder that the file's format tag selects.
class DecoderMSWavCursor : public DecoderCursorInterface {
public:
    DecoderMSWavCursor(DecoderMSWav* decoder, StreamCursorInterface* stream);
    ~DecoderMSWavCursor() override;

    int Decode(void* buffer, int bytes) override;
    bool HasData() override;
    int Seek(unsigned frame) override;
    void SetLoop(bool loop) override;

private:
    const WaveChunk* m_chunk = nullptr;
    CorvaMSWavSubDecoder* m_subDecoder = nullptr;
};

} // namespace corva
