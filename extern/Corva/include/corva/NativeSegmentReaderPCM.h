#pragma once

#include "corva/NativeSegmentReader.h"

namespace corva {

// Interleaved little-endian signed 16-bit frames, copied as they stand.
class NativeSegmentReaderPCM : public NativeSegmentReader {
public:
    NativeSegmentReaderPCM(StreamCursorInterface* stream, const NativeMusicFile* file, int channels)
        : NativeSegmentReader(stream, file, channels) {}

    int Seek(int segment, int frame) override;
    int Read(int16_t* out, int frames) override;
};

} // namespace corva
