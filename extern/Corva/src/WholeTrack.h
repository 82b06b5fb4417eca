#pragma once

#include "corva/TrackParams.h"

namespace corva {

class DecoderInterface;
class StreamInterface;

// Whole-source copies behind the memory and raw conversions and the
// loader's memory modes.
enum E_WHOLE_RESULT {
    EWR_OK,
    EWR_SHORT,     // fewer bytes than expected (a decode keeps them, a copy does not)
    EWR_EMPTY,     // nothing to copy: no bytes, no frames or an unusable format
    EWR_NO_CURSOR, // the stream or decoder gave no usable cursor
    EWR_NO_MEMORY,
    EWR_TOO_LARGE, // the track would not fit one memory stream
    EWR_COUNT
};

struct SWholeBlock {
    unsigned char* data = nullptr; // CorvaAlloc block, the caller's to adopt or free
    int bytes = 0;
    int expected = 0;   // what the stream's size or the track's header promised
    TrackParams params; // of the decoded data: numSamples counts the frames that came
};

// An adopting memory stream over a CorvaAlloc block; the block is freed
// when the stream cannot be made (also for a null block or a size below 1).
StreamInterface* AdoptBlock(unsigned char* data, int bytes);

// The track format through a fresh stream and decoder cursor; false when
// either cursor is missing or the format is unusable (no channel).
bool ReadTrackParams(StreamInterface& stream, DecoderInterface& decoder, TrackParams& params);

// Every byte of the stream through a new cursor. Only EWR_OK leaves a block.
E_WHOLE_RESULT CopyWholeStream(StreamInterface& stream, SWholeBlock& out);

// The whole track decoded to interleaved PCM from frame 0. EWR_OK and
// EWR_SHORT leave a block of whole frames.
E_WHOLE_RESULT DecodeWholeTrack(StreamInterface& stream, DecoderInterface& decoder, SWholeBlock& out);

} // namespace corva
