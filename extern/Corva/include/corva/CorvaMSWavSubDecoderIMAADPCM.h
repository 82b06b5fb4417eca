#pragma once

#include "corva/AdpcmDecoder.h"
#include "corva/CorvaMSWavSubDecoder.h"

namespace corva {

// IMA ADPCM of the first data chunk, one block expanded at a time into a
// buffer that serves requests of any size.
class CorvaMSWavSubDecoderIMAADPCM : public CorvaMSWavSubDecoder {
public:
    enum { MAX_CHANNELS = 8 };

    CorvaMSWavSubDecoderIMAADPCM(StreamCursorInterface* stream, const WaveChunk* chunk);
    ~CorvaMSWavSubDecoderIMAADPCM() override;

    int Decode(void* buffer, int bytes) override;
    int Seek(unsigned frame) override;
    bool HasData() override;

    int GetFramesPerBlock() const { return m_framesPerBlock; }
    // Frames a block of `blockAlign` bytes holds for `channels` (0 when none fit).
    static int FramesPerBlock(int blockAlign, int channels);

private:
    int DecodeBlock();
    bool AtEnd() const;

    AdpcmState m_states[MAX_CHANNELS];
    int16_t* m_frames = nullptr;     // decoded block, interleaved
    unsigned char* m_block = nullptr; // raw block
    int m_blockAlign = 0;
    int m_framesPerBlock = 0;
    int m_dataStart = 0;
    int m_available = 0;      // frames in m_frames
    int m_readIndex = 0;      // next frame to copy out
    uint32_t m_blockStart = 0; // frame index of the decoded block's first frame
};

} // namespace corva
