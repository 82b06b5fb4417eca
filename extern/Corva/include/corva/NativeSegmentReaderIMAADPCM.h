#pragma once

#include "corva/AdpcmDecoder.h"
#include "corva/NativeSegmentReader.h"

namespace corva {

// IMA ADPCM blocks in the WAVE layout, back to back from the start of each
// segment's data (the last one may be short), one block expanded at a time.
class NativeSegmentReaderIMAADPCM : public NativeSegmentReader {
public:
    enum { MAX_CHANNELS = 8 };

    // IsValid() is false when the block size holds no frame for the
    // channels or memory ran out.
    NativeSegmentReaderIMAADPCM(StreamCursorInterface* stream, const NativeMusicFile* file, int channels,
                                int blockSize);
    ~NativeSegmentReaderIMAADPCM() override;

    bool IsValid() const { return m_frames && m_block; }
    // Frames a whole block yields.
    int GetFramesPerBlock() const { return m_framesPerBlock; }

    int Seek(int segment, int frame) override;
    int Read(int16_t* out, int frames) override;

private:
    // Expands block `index` of the current segment; its frames (0 past the data).
    int DecodeBlock(uint32_t index);

    AdpcmState m_states[MAX_CHANNELS];
    int m_blockSize;
    int m_framesPerBlock = 0;
    unsigned char* m_block = nullptr;
    int16_t* m_frames = nullptr;
    uint32_t m_decodedBlock = 0; // the block in m_frames, when m_decoded > 0
    int m_decoded = 0;           // frames in m_frames
};

} // namespace corva
