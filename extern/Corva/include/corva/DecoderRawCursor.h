#pragma once

#include "corva/DecoderCursorInterface.h"

namespace corva {

// Reads raw bytes as they are; over memory DecodeRef hands out pointers
// into the stream's block instead of copying.
class DecoderRawCursor : public DecoderCursorInterface {
public:
    DecoderRawCursor(DecoderInterface* decoder, StreamCursorInterface* stream, const TrackParams& params);

    int Decode(void* buffer, int bytes) override;
    int DecodeRef(void*& data, int bytes) override;
    bool HasData() override;
    int Seek(unsigned frame) override;
    bool AllowBufferReference() override;

private:
    int FrameBytes() const;
};

} // namespace corva
