#pragma once

namespace corva {

class StreamCursorInterface;

// The library's one build of stb_vorbis (StbVorbisStream.cpp), its stdio
// input redirected to a stream cursor and its memory taken from the hooks.
class StbVorbisStream {
public:
    // Null on failure, with stb_vorbis's error code in error.
    static StbVorbisStream* Open(StreamCursorInterface* stream, int& error);
    // Use Open; public only so that CorvaNew can build it.
    explicit StbVorbisStream(void* decoder) : m_decoder(decoder) {}
    ~StbVorbisStream();
    StbVorbisStream(const StbVorbisStream&) = delete;
    StbVorbisStream& operator=(const StbVorbisStream&) = delete;

    int GetChannels() const;
    int GetSampleRate() const;
    unsigned GetLengthInFrames();
    // Frames written as interleaved 16-bit samples (at most shorts / channels).
    int GetSamplesShortInterleaved(int channels, short* buffer, int shorts);
    bool SeekStart();

private:
    void* m_decoder;
};

} // namespace corva
