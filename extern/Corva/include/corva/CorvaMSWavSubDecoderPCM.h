#pragma once

#include "corva/CorvaMSWavSubDecoder.h"

namespace corva {

// Interleaved PCM over every data chunk in file order. Chunks count in
// whole frames: a trailing partial frame of a chunk is skipped.
class CorvaMSWavSubDecoderPCM : public CorvaMSWavSubDecoder {
public:
    CorvaMSWavSubDecoderPCM(StreamCursorInterface* stream, const WaveChunk* chunk);

    int Decode(void* buffer, int bytes) override;
    int Seek(unsigned frame) override;
    bool HasData() override;

    // Bytes of all data chunks together.
    uint32_t GetDataSize() const;

private:
    uint32_t ChunkFrames(int index) const;

    int m_frameBytes = 0;
};

} // namespace corva
