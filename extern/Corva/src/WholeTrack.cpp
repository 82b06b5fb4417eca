// A track's length comes from its own header (a WAV fact chunk, the last
// Ogg page's granule position), so a decode never trusts it for memory: the
// block starts small and doubles towards the promised size as frames really
// arrive. A header that lies costs what decodes, and the result's frame count
// is what came, not what was claimed.
#include "WholeTrack.h"

#include "corva/CorvaMemory.h"
#include "corva/DecoderCursorInterface.h"
#include "corva/DecoderInterface.h"
#include "corva/FileInterface.h"
#include "corva/StreamInterface.h"
#include "corva/StreamMemoryBuffer.h"

#include <climits>
#include <cstring>

namespace corva {

namespace {

enum { FIRST_DECODE_BLOCK = 1 << 20, COPY_CHUNK = 65536 };

// A larger block with the first `bytes` bytes of the old one; the old block
// is released either way.
unsigned char* Grow(unsigned char* block, int bytes, int capacity) {
    unsigned char* larger = static_cast<unsigned char*>(CorvaAlloc(static_cast<std::size_t>(capacity)));
    if (larger)
        std::memcpy(larger, block, static_cast<std::size_t>(bytes));
    CorvaFree(block);
    return larger;
}

E_WHOLE_RESULT DecodeAll(DecoderCursorInterface& cursor, SWholeBlock& out) {
    out.params = cursor.GetTrackParams();
    const TrackParams& params = out.params;
    const int frameBytes = params.numChannels * (params.bitsPerSample / 8);
    // Samples under 8 bits give a frame of 0 bytes, which must stop here because frameBytes is a
    // divisor below.
    if (params.numChannels < 1 || frameBytes < 1 || params.numSamples < 1)
        return EWR_EMPTY;
    const long long expected = static_cast<long long>(params.numSamples) * frameBytes;
    // Byte counts are ints from here on, so 600,000,000 frames of 4 bytes (2,400,000,000) are
    // refused before the narrowing cast.
    if (expected > INT_MAX)
        return EWR_TOO_LARGE;
    out.expected = static_cast<int>(expected);

    // Rounded down to whole frames: 6-byte frames give 174,762 * 6 = 1,048,572 bytes, so the
    // decoder is not offered a split frame at the block's end.
    const int firstBlock = (FIRST_DECODE_BLOCK / frameBytes) * frameBytes;
    int capacity = out.expected < firstBlock ? out.expected : firstBlock;
    unsigned char* block = static_cast<unsigned char*>(CorvaAlloc(static_cast<std::size_t>(capacity)));
    if (!block)
        return EWR_NO_MEMORY;
    cursor.Seek(0);
    int bytes = 0;
    for (;;) {
        if (bytes == capacity) {
            if (capacity == out.expected)
                break;
            // Comparing with half the target keeps the doubling from overflowing and ends exactly
            // on the promised size. For 3,000,000 bytes of 4-byte frames the capacity goes
            // 1,048,576, 2,097,152, 3,000,000.
            capacity = capacity > out.expected / 2 ? out.expected : capacity * 2;
            block = Grow(block, bytes, capacity);
            // Grow has already released the old block, so there is nothing left to free on this
            // path.
            if (!block)
                return EWR_NO_MEMORY;
        }
        const int got = cursor.Decode(block + bytes, capacity - bytes);
        if (got <= 0)
            break;
        // The count is capped at the room offered, so bytes cannot step over capacity and miss the
        // equality test that grows or ends the loop.
        bytes += got < capacity - bytes ? got : capacity - bytes;
    }
    // A decode that stops inside a frame loses the fragment: 10 bytes of 4-byte frames become 8.
    bytes -= bytes % frameBytes;
    if (bytes == 0) {
        CorvaFree(block);
        return EWR_EMPTY;
    }
    out.data = block;
    out.bytes = bytes;
    out.params.numSamples = bytes / frameBytes;
    return bytes < out.expected ? EWR_SHORT : EWR_OK;
}

} // namespace

StreamInterface* AdoptBlock(unsigned char* data, int bytes) {
    StreamMemoryBufferParams params{data, bytes, false, true};
    StreamInterface* stream = data && bytes > 0 ? CorvaNew<StreamMemoryBuffer>(&params) : nullptr;
    if (!stream)
        CorvaFree(data);
    return stream;
}

bool ReadTrackParams(StreamInterface& stream, DecoderInterface& decoder, TrackParams& params) {
    // Cleared first, so that without a decoder cursor the caller's old format cannot pass the
    // channel test at the end.
    params = TrackParams();
    StreamCursorInterface* streamCursor = stream.CreateNewCursor();
    if (!streamCursor)
        return false;
    DecoderCursorInterface* cursor = decoder.CreateNewCursor(streamCursor);
    if (cursor)
        params = cursor->GetTrackParams();
    // The decoder cursor was made over the stream cursor, so it goes first; this line is also
    // reached with a null cursor.
    decoder.DestroyCursor(cursor);
    stream.DestroyCursor(streamCursor);
    return params.numChannels >= 1;
}

E_WHOLE_RESULT CopyWholeStream(StreamInterface& stream, SWholeBlock& out) {
    // Resetting the result means a failure cannot leave an earlier block's pointer in it.
    out = SWholeBlock();
    out.expected = stream.Size();
    if (out.expected < 1)
        return EWR_EMPTY;
    StreamCursorInterface* cursor = stream.CreateNewCursor();
    if (!cursor)
        return EWR_NO_CURSOR;
    unsigned char* block = static_cast<unsigned char*>(CorvaAlloc(static_cast<std::size_t>(out.expected)));
    if (!block) {
        stream.DestroyCursor(cursor);
        return EWR_NO_MEMORY;
    }
    int bytes = 0;
    // A failed seek leaves bytes at 0, so it is reported as EWR_SHORT below.
    if (cursor->Seek(0, CFSO_START) == 0) {
        while (bytes < out.expected) {
            const int left = out.expected - bytes;
            // Each request is at most COPY_CHUNK: 150,000 bytes are asked for as 65,536, 65,536
            // and 18,928 when every read is filled.
            const int got = cursor->Read(block + bytes, left < COPY_CHUNK ? left : COPY_CHUNK);
            if (got <= 0)
                break;
            bytes += got;
        }
    }
    stream.DestroyCursor(cursor);
    // Unlike a decode, a partial copy is thrown away; out.bytes still tells how much arrived.
    if (bytes != out.expected) {
        CorvaFree(block);
        out.bytes = bytes;
        return EWR_SHORT;
    }
    out.data = block;
    out.bytes = bytes;
    return EWR_OK;
}

E_WHOLE_RESULT DecodeWholeTrack(StreamInterface& stream, DecoderInterface& decoder, SWholeBlock& out) {
    out = SWholeBlock();
    StreamCursorInterface* streamCursor = stream.CreateNewCursor();
    if (!streamCursor)
        return EWR_NO_CURSOR;
    DecoderCursorInterface* cursor = decoder.CreateNewCursor(streamCursor);
    // DecodeAll frees its own block on failure, so only the two cursors need releasing here,
    // whatever the result.
    const E_WHOLE_RESULT result = cursor ? DecodeAll(*cursor, out) : EWR_NO_CURSOR;
    decoder.DestroyCursor(cursor);
    stream.DestroyCursor(streamCursor);
    return result;
}

} // namespace corva
