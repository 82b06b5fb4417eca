/*
 * Plays uncompressed WAV samples as one track that runs through the file's data chunks in order.
 * Decode reads straight from the stream into the caller's buffer and enters the next chunk once
 * the whole frames of the present one are used up. Seek turns a frame of the track into a chunk
 * and an offset inside it. Both keep two counts in step: m_consumed, the bytes used in the present
 * chunk, and m_delivered, the frames passed in the whole track.
 */
#include "corva/CorvaMSWavSubDecoderPCM.h"

#include "corva/Console.h"
#include "corva/FileInterface.h"
#include "corva/StreamCursorInterface.h"
#include "corva/WaveChunk.h"

namespace corva {

CorvaMSWavSubDecoderPCM::CorvaMSWavSubDecoderPCM(StreamCursorInterface* stream, const WaveChunk* chunk)
    : CorvaMSWavSubDecoder(stream, chunk) {
    const int channels = chunk->channels;
    const int bits = chunk->bitsPerSample;
    // Samples must fill whole bytes with no padding between frames: 2 channels of 16 bits need a
    // block alignment of 4.
    if (channels < 1 || bits < 8 || bits % 8 != 0 || chunk->blockAlign != channels * (bits / 8)) {
        CorvaLog(2, "WAV PCM format refused: %d channels, %d bits, block alignment %d\n", channels, bits,
                 chunk->blockAlign);
        return;
    }
    // Must be set before ChunkFrames is called below, which divides by it.
    m_frameBytes = chunk->blockAlign;
    uint64_t frames = 0;
    for (std::size_t i = 0; i < chunk->dataNodes.size(); ++i)
        frames += ChunkFrames(static_cast<int>(i));
    if (frames > 0x7FFFFFFFu)
        return;
    m_trackParams.numChannels = channels;
    m_trackParams.samplingRate = static_cast<int>(chunk->samplingRate);
    m_trackParams.bitsPerSample = bits;
    m_trackParams.numSamples = static_cast<int>(frames);
    GoToNextDataChunk();
}

// Bytes after a chunk's last whole frame are not counted: with 4-byte frames, a chunk of 1002
// bytes has 250 frames.
uint32_t CorvaMSWavSubDecoderPCM::ChunkFrames(int index) const {
    return static_cast<uint32_t>(m_chunk->dataNodes[static_cast<std::size_t>(index)].size) /
           static_cast<uint32_t>(m_frameBytes);
}

// Sums the raw chunk sizes, so it includes the odd bytes that ChunkFrames leaves out.
uint32_t CorvaMSWavSubDecoderPCM::GetDataSize() const {
    uint32_t total = 0;
    for (const DataNode& node : m_chunk->dataNodes)
        total += static_cast<uint32_t>(node.size);
    return total;
}

int CorvaMSWavSubDecoderPCM::Decode(void* buffer, int bytes) {
    if (!buffer || m_frameBytes == 0 || m_trackParams.numSamples <= 0 || bytes <= 0)
        return 0;
    unsigned char* out = static_cast<unsigned char*>(buffer);
    const int wanted = bytes - bytes % m_frameBytes;
    const uint32_t total = static_cast<uint32_t>(m_trackParams.numSamples);
    int written = 0;
    int writtenAtRewind = -1; // a rewind that yields nothing ends the call
    while (written < wanted) {
        if (m_delivered >= total) {
            if (!m_loop || writtenAtRewind == written || Seek(0) != 0)
                break;
            writtenAtRewind = written;
            continue;
        }
        const uint32_t usable = m_node < 0 ? 0 : ChunkFrames(m_node) * static_cast<uint32_t>(m_frameBytes);
        if (m_node < 0 || m_consumed >= usable) {
            if (!GoToNextDataChunk())
                m_delivered = total; // no chunk left: the track ends here
            continue;
        }
        const uint32_t left = usable - m_consumed;
        const int request = static_cast<uint32_t>(wanted - written) < left ? wanted - written : static_cast<int>(left);
        const int got = m_stream->Read(out + written, request);
        if (got <= 0)
            break; // the stream ended early
        const int whole = got - got % m_frameBytes;
        // The step back keeps the stream on a frame boundary, in line with m_consumed: of 1022
        // bytes with 4-byte frames, 1020 are kept and the stream goes back by 2.
        if (whole != got) // a partial frame at the stream's end is dropped
            m_stream->Seek(whole - got, CFSO_CURRENT);
        m_consumed += static_cast<uint32_t>(whole);
        written += whole;
        m_delivered += static_cast<uint32_t>(whole / m_frameBytes);
        if (whole == 0)
            break;
    }
    return written;
}

// Walks the chunks and takes the frames of each from the target. With chunks of 250 and 100
// frames, frame 300 is frame 50 of the second chunk. Unlike a position beyond it, the track's end
// is accepted. Empty chunks are passed over, since the target is never below 0.
int CorvaMSWavSubDecoderPCM::Seek(unsigned frame) {
    if (m_frameBytes == 0)
        return -1;
    if (frame > static_cast<unsigned>(m_trackParams.numSamples)) {
        CorvaLog(4, "%s\n", "Decoder seek failed : position is outside stream");
        return -1;
    }
    m_delivered = 0;
    uint32_t target = frame;
    int index = 0;
    const int count = static_cast<int>(m_chunk->dataNodes.size());
    while (index < count && target >= ChunkFrames(index)) {
        target -= ChunkFrames(index);
        m_delivered += ChunkFrames(index);
        ++index;
    }
    if (index >= count) { // the track's end: nothing is left to decode
        m_node = count - 1;
        m_chunkSize = 0;
        m_consumed = 0;
        m_delivered = frame;
        return 0;
    }
    if (!EnterDataChunk(index))
        return -1;
    const uint32_t offset = target * static_cast<uint32_t>(m_frameBytes);
    // EnterDataChunk has left the stream at the chunk's first sample, so the offset counts from
    // there.
    if (offset > 0 && m_stream->Seek(static_cast<int>(offset), CFSO_CURRENT) != 0)
        return -1;
    m_consumed = offset;
    m_delivered += target;
    return 0;
}

bool CorvaMSWavSubDecoderPCM::HasData() {
    if (!m_stream || m_trackParams.numSamples <= 0)
        return false;
    // A looping track is rewound by the query itself, before the next Decode.
    if (m_delivered >= static_cast<uint32_t>(m_trackParams.numSamples) && m_loop)
        Seek(0);
    return m_delivered < static_cast<uint32_t>(m_trackParams.numSamples);
}

} // namespace corva
