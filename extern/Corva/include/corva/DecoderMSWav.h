#pragma once

#include "corva/DecoderInterface.h"
#include "corva/Mutex.h"
#include "corva/WaveChunk.h"

namespace corva {

// RIFF WAVE files: interleaved PCM (format tag 1, several data chunks) and
// IMA ADPCM (tag 17, the first data chunk). The header is parsed by the
// first cursor and shared by the later ones.
class DecoderMSWav : public DecoderInterface {
public:
    DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) override;
    int GetType() override { return EDT_WAV; }

    // Parses once; false when there is no stream or no memory (then the
    // next cursor tries again).
    bool ParseFile(StreamCursorInterface* stream);
    const WaveChunk& GetWaveChunk() const { return m_chunk; }

private:
    WaveChunk m_chunk;
    bool m_parseNeeded = true;
    Mutex m_parseLock;
};

DecoderInterface* DecoderMSWavFactory(void* params);

} // namespace corva
