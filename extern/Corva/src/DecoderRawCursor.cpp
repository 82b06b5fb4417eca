/*
 * Delivers a stream's bytes unchanged as samples in the format given to the constructor. Decode
 * copies them, while DecodeRef can hand out the stream's own memory. Looping is done by seeking
 * the stream back to its start once it reports its end.
 */
#include "corva/DecoderRawCursor.h"

#include "corva/Console.h"
#include "corva/FileInterface.h"
#include "corva/StreamCursorInterface.h"

namespace corva {

DecoderRawCursor::DecoderRawCursor(DecoderInterface* decoder, StreamCursorInterface* stream, const TrackParams& params)
    : DecoderCursorInterface(decoder, stream) {
    m_trackParams = params;
    // FrameBytes divides by 8, so 12 bits would count as one byte per sample; such a format is
    // reset to defaults.
    if (m_trackParams.bitsPerSample < 8 || m_trackParams.bitsPerSample % 8 != 0)
        m_trackParams = TrackParams();
    RefuseUnplayableFormat("DecoderRawCursor");
}

int DecoderRawCursor::FrameBytes() const { return m_trackParams.numChannels * (m_trackParams.bitsPerSample / 8); }

int DecoderRawCursor::Decode(void* buffer, int bytes) {
    if (!m_streamCursor || !buffer || bytes <= 0)
        return 0;
    unsigned char* out = static_cast<unsigned char*>(buffer);
    int delivered = 0;
    int deliveredAtRewind = -1; // an empty stream must not spin a looping cursor
    // Short reads are repeated until the buffer is full, so one call can span the loop point.
    while (delivered < bytes) {
        const int got = m_streamCursor->Read(out + delivered, bytes - delivered);
        delivered += got > 0 ? got : 0;
        if (m_loop && m_streamCursor->EndOfStream()) {
            // Nothing delivered since the last rewind means another one would not help either.
            if (deliveredAtRewind == delivered || m_streamCursor->Seek(0, CFSO_START) != 0)
                break;
            deliveredAtRewind = delivered;
            continue;
        }
        if (got <= 0)
            break;
    }
    return delivered;
}

// Without buffer references this copies into the memory data points to; otherwise data is
// redirected, and only if bytes were obtained. A reference does not span the loop point, so the
// result may be short.
int DecoderRawCursor::DecodeRef(void*& data, int bytes) {
    if (!m_streamCursor || !m_streamCursor->AllowBufferReference())
        return Decode(data, bytes);
    unsigned char* pointer = nullptr;
    const int got = m_streamCursor->ReadRef(pointer, bytes);
    if (got > 0)
        data = pointer;
    if (m_loop && m_streamCursor->EndOfStream())
        m_streamCursor->Seek(0, CFSO_START);
    return got;
}

bool DecoderRawCursor::HasData() {
    if (!m_streamCursor)
        return false;
    // Asking for data can move the stream: a looping cursor at the end is rewound first.
    if (m_loop && m_streamCursor->EndOfStream())
        Seek(0);
    return !m_streamCursor->EndOfStream();
}

int DecoderRawCursor::Seek(unsigned frame) {
    if (!m_streamCursor || FrameBytes() <= 0)
        return -1;
    // A frame equal to numSamples is allowed and means the end of the track.
    if (frame > static_cast<unsigned>(m_trackParams.numSamples)) {
        CorvaLog(4, "%s\n", "Decoder seek failed : position is outside stream");
        return -1;
    }
    // Computed in 64 bits, then checked against the int offset: frame 600000000 at 4 bytes gives
    // 2400000000 and is refused.
    const long long offset = static_cast<long long>(frame) * FrameBytes();
    if (offset > 0x7FFFFFFF)
        return -1;
    return m_streamCursor->Seek(static_cast<int>(offset), CFSO_START) == 0 ? 0 : -1;
}

bool DecoderRawCursor::AllowBufferReference() { return m_streamCursor && m_streamCursor->AllowBufferReference(); }

} // namespace corva
