/*
 * Copies uncompressed segments from the stream straight into the caller's buffer, seeking to the
 * byte offset of the stored frame position on every Read.
 */
#include "corva/NativeSegmentReaderPCM.h"

#include "corva/FileInterface.h"
#include "corva/NativeMusicFile.h"
#include "corva/StreamCursorInterface.h"

namespace corva {

int NativeSegmentReaderPCM::Seek(int segment, int frame) {
    if (CheckSeek(segment, frame) < 0)
        return -1;
    m_segment = segment;
    m_position = frame;
    return 0;
}

int NativeSegmentReaderPCM::Read(int16_t* out, int frames) {
    if (!out || frames <= 0 || m_segment < 0)
        return 0;
    const AudioSegment& s = m_file->GetSegments()[static_cast<std::size_t>(m_segment)];
    const uint32_t frameBytes = static_cast<uint32_t>(GetFrameBytes());
    // Frames the data really holds may fall short of the length.
    const uint32_t stored = s.dataSize / frameBytes;
    // Ten bytes of data with 4-byte frames hold 2 frames, even if the length says 3.
    const uint32_t end = static_cast<uint32_t>(s.length) < stored ? static_cast<uint32_t>(s.length) : stored;
    const uint32_t position = static_cast<uint32_t>(m_position);
    if (position >= end)
        return 0;
    const uint32_t wanted = static_cast<uint32_t>(frames) < end - position ? static_cast<uint32_t>(frames) : end - position;
    if (!SeekData(position * frameBytes))
        return 0;
    const int got = m_stream->Read(reinterpret_cast<unsigned char*>(out), static_cast<int>(wanted * frameBytes));
    if (got <= 0)
        return 0;
    // Only whole frames count: 10 bytes at 4 per frame advance by 2, and the next Read seeks back
    // to the start of the third.
    const int whole = got / static_cast<int>(frameBytes);
    m_position += whole;
    return whole;
}

} // namespace corva
