/*
 * Decodes Vorbis into interleaved 16-bit samples. m_decoded counts the frames delivered since the
 * start and is held to the length read at opening, which Decode and HasData use as the end of the
 * track. Looping goes through Seek(0), which restarts the stream and clears the count together.
 * Without an open m_vorbis the cursor yields no data.
 */
#include "corva/DecoderStbVorbisCursor.h"

#include "StbVorbisStream.h"
#include "corva/Console.h"
#include "corva/CorvaMemory.h"

namespace corva {

DecoderStbVorbisCursor::DecoderStbVorbisCursor(DecoderInterface* decoder, StreamCursorInterface* stream)
    : DecoderCursorInterface(decoder, stream) {
    int error = 0;
    m_vorbis = stream ? StbVorbisStream::Open(stream, error) : nullptr;
    if (!m_vorbis) {
        CorvaLog(3, "Could not open vorbis stream, error %d\n", error);
        return;
    }
    m_trackParams.numChannels = m_vorbis->GetChannels();
    m_trackParams.samplingRate = m_vorbis->GetSampleRate();
    m_trackParams.bitsPerSample = 16;
    const unsigned frames = m_vorbis->GetLengthInFrames();
    // A length too large for an int becomes 0, and a track with no length has its parameters reset
    // below.
    m_trackParams.numSamples = frames > 0x7FFFFFFFu ? 0 : static_cast<int>(frames);
    if (m_trackParams.numSamples <= 0)
        m_trackParams = TrackParams();
    // The channel test matters beyond refusal: Decode divides by the channel count.
    if (RefuseUnplayableFormat("DecoderStbVorbisCursor") || m_trackParams.numChannels < 1) {
        CorvaDelete(m_vorbis);
        m_vorbis = nullptr;
    }
}

DecoderStbVorbisCursor::~DecoderStbVorbisCursor() { CorvaDelete(m_vorbis); }

// The length comes from the last page; a damaged or cut file may decode
// further than that, and those frames are not part of the track.
int DecoderStbVorbisCursor::Decode(void* buffer, int bytes) {
    if (!m_vorbis || !buffer || bytes <= 0)
        return 0;
    const int channels = m_trackParams.numChannels;
    const uint32_t length = static_cast<uint32_t>(m_trackParams.numSamples);
    // Must precede the subtraction below: past this point m_decoded is less than length, so the
    // unsigned difference cannot wrap.
    if (m_decoded >= length && (!m_loop || Seek(0) != 0))
        return 0;
    uint32_t wanted = static_cast<uint32_t>(bytes / (2 * channels));
    // With 100000 frames in the track and 99500 decoded, a stereo request of 4096 bytes (1024
    // frames) is cut to 500. A looping track thus returns short at its end and resumes from the
    // start in the next call.
    if (wanted > length - m_decoded)
        wanted = length - m_decoded;
    if (wanted == 0)
        return 0; // less than a frame asked for
    // The last argument counts shorts over all channels, but the result counts frames.
    const int frames =
        m_vorbis->GetSamplesShortInterleaved(channels, static_cast<short*>(buffer), static_cast<int>(wanted) * channels);
    m_decoded += static_cast<uint32_t>(frames > 0 ? frames : 0);
    // A decode that yields nothing also restarts a looping track, even before its stated length.
    if (m_loop && (frames <= 0 || m_decoded >= length))
        Seek(0);
    return (frames > 0 ? frames : 0) * channels * 2;
}

bool DecoderStbVorbisCursor::HasData() {
    if (!m_streamCursor || !m_vorbis)
        return false;
    if (m_decoded < static_cast<uint32_t>(m_trackParams.numSamples))
        return true;
    // For a looping track this query rewinds the stream as a side effect.
    if (m_loop && Seek(0) == 0)
        return m_decoded < static_cast<uint32_t>(m_trackParams.numSamples);
    return false;
}

int DecoderStbVorbisCursor::Seek(unsigned frame) {
    if (frame != 0) {
        CorvaAssertFailed("Seek", __LINE__, "Vorbis decoder can only seek to 0\n");
        if (frame > static_cast<unsigned>(m_trackParams.numSamples))
            CorvaLog(4, "%s\n", "Decoder seek failed : position is outside stream");
        return -1;
    }
    if (!m_vorbis || !m_vorbis->SeekStart())
        return -1;
    // Cleared only after the stream has really restarted, so a failed seek leaves the count as it
    // was.
    m_decoded = 0;
    return 0;
}

} // namespace corva
