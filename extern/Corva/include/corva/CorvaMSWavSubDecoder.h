#pragma once

#include "corva/TrackParams.h"

#include <cstdint>

namespace corva {

class StreamCursorInterface;
struct WaveChunk;

// The sample decoder behind a WAV cursor: reads the data chunks of one
// format. Each instance keeps its own chunk position, so cursors of one
// decoder never disturb each other.
class CorvaMSWavSubDecoder {
public:
    CorvaMSWavSubDecoder(StreamCursorInterface* stream, const WaveChunk* chunk) : m_stream(stream), m_chunk(chunk) {}
    virtual ~CorvaMSWavSubDecoder() = default;
    CorvaMSWavSubDecoder(const CorvaMSWavSubDecoder&) = delete;
    CorvaMSWavSubDecoder& operator=(const CorvaMSWavSubDecoder&) = delete;

    virtual int Decode(void* buffer, int bytes) = 0;
    virtual int Seek(unsigned frame) = 0;
    virtual bool HasData() = 0;

    void SetLoop(bool loop) { m_loop = loop; }
    const TrackParams& GetTrackParams() const { return m_trackParams; }

protected:
    // Enters the next data chunk (the first when there is no current one);
    // false when there is none, leaving no current chunk.
    bool GoToNextDataChunk();
    // Enters chunk `index` at its first byte.
    bool EnterDataChunk(int index);

    StreamCursorInterface* m_stream;
    const WaveChunk* m_chunk;
    int m_node = -1;            // current data chunk, -1 for none
    uint32_t m_chunkSize = 0;   // bytes of the current chunk
    uint32_t m_consumed = 0;    // bytes consumed in it
    uint32_t m_delivered = 0;   // frames delivered since frame 0
    TrackParams m_trackParams;
    bool m_loop = false;
};

} // namespace corva
