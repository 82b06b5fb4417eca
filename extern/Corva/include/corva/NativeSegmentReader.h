#pragma once

#include <cstdint>

namespace corva {

class NativeMusicFile;
class StreamCursorInterface;

// Reads the audio of one segment at a time of a parsed ".crn" file
// straight from the stream, as interleaved 16-bit frames. The stream
// cursor and the file belong to the caller and must outlive the reader.
// Used by one thread at a time.
class NativeSegmentReader {
public:
    // The reader of the file's format: PCM (tag 1) or IMA ADPCM (tag 17).
    // Null, with a logged reason, for any other format, a format the mixer
    // cannot play, or no memory.
    static NativeSegmentReader* Create(StreamCursorInterface* stream, const NativeMusicFile* file);
    virtual ~NativeSegmentReader() = default;
    NativeSegmentReader(const NativeSegmentReader&) = delete;
    NativeSegmentReader& operator=(const NativeSegmentReader&) = delete;

    int GetChannels() const { return m_channels; }
    int GetFrameBytes() const { return 2 * m_channels; }

    // Moves to frame `frame` of segment `segment`: 0, or -1 (logged) for a
    // segment that does not exist or a frame outside it. A segment's last
    // position is its length (nothing left to read).
    virtual int Seek(int segment, int frame) = 0;
    // Copies up to `frames` frames of the current segment, never past its
    // last frame or its data; returns the frames copied, 0 at its end.
    virtual int Read(int16_t* out, int frames) = 0;
    // Moves forward by up to `frames` frames without output; returns the
    // frames passed.
    int Skip(int frames);

    int GetSegment() const { return m_segment; }
    // Frame position within the current segment.
    int GetPosition() const { return m_position; }

protected:
    NativeSegmentReader(StreamCursorInterface* stream, const NativeMusicFile* file, int channels)
        : m_stream(stream), m_file(file), m_channels(channels) {}
    // Checks the segment and frame, logging a refusal; the segment's
    // length on success, -1 otherwise.
    int CheckSeek(int segment, int frame) const;
    // Puts the stream at byte `offset` of the current segment's data.
    bool SeekData(uint32_t offset);

    StreamCursorInterface* m_stream;
    const NativeMusicFile* m_file;
    int m_channels;
    int m_segment = -1;
    int m_position = 0;
};

} // namespace corva
