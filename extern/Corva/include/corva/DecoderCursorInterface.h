#pragma once

#include "corva/TrackParams.h"

namespace corva {

class DecoderInterface;
class StreamCursorInterface;

// The decoding position of one emitter: turns its stream cursor's bytes into
// interleaved PCM frames on demand. The stream cursor belongs to the caller
// and must outlive this cursor. Used by one thread at a time.
//
// A cursor whose GetTrackParams().numChannels is below 1 could not make
// sense of its stream (or holds more channels, or a rate, than the mixer
// plays) and must not be used; decoders never answer CreateNewCursor with null.
class DecoderCursorInterface {
public:
    DecoderCursorInterface(DecoderInterface* decoder, StreamCursorInterface* stream)
        : m_decoder(decoder), m_streamCursor(stream) {}
    virtual ~DecoderCursorInterface() = default;
    DecoderCursorInterface(const DecoderCursorInterface&) = delete;
    DecoderCursorInterface& operator=(const DecoderCursorInterface&) = delete;

    virtual void Init() {}
    virtual void Shutdown() {}
    // Writes up to `bytes` bytes of whole interleaved frames; returns the bytes
    // written (0 at the end). A looping cursor wraps to frame 0 and goes on.
    virtual int Decode(void* buffer, int bytes) = 0;
    // As Decode into the buffer data points at; a cursor over memory may
    // instead point data at its own bytes.
    virtual int DecodeRef(void*& data, int bytes) { return Decode(data, bytes); }
    // True while frames remain (a looping cursor rewinds first).
    virtual bool HasData() = 0;
    virtual int Reset() { return Seek(0); }
    virtual int GetRewindLimit() { return 0; }
    virtual void Rewind(int) {}
    // Moves to a frame: 0 on success, -1 outside the track.
    virtual int Seek(unsigned frame) = 0;
    virtual void SetLoop(bool loop) { m_loop = loop; }
    virtual StreamCursorInterface* GetStreamCursor() { return m_streamCursor; }
    virtual bool AllowBufferReference() { return false; }

    const TrackParams& GetTrackParams() const { return m_trackParams; }
    bool IsLooping() const { return m_loop; }

protected:
    // Zeroes the track parameters of a source the mixer cannot play (too many
    // channels, a rate outside the playable range), with one log line.
    bool RefuseUnplayableFormat(const char* decoderName);

    TrackParams m_trackParams;
    DecoderInterface* m_decoder;
    StreamCursorInterface* m_streamCursor;
    bool m_loop = false;
};

} // namespace corva
