// Block layout (IMA ADPCM in WAV): per channel a 4-byte header (initial
// sample, step index, reserved), then groups of 4 bytes per channel in
// channel order, each 8 samples of that channel, low nibble first. The
// sample count of the fact chunk is capped at what the data can hold, and
// a short last block yields only the whole groups it has.
#include "corva/CorvaMSWavSubDecoderIMAADPCM.h"

#include "corva/Console.h"
#include "corva/CorvaMemory.h"
#include "corva/FileInterface.h"
#include "corva/StreamCursorInterface.h"
#include "corva/WaveChunk.h"

#include <cstring>

namespace corva {

namespace {
const int HEADER_BYTES_PER_CHANNEL = 4;
const int GROUP_BYTES = 4;
const int IMA_BITS = 4;
} // namespace

// A block gives one frame from the header's initial sample plus two per payload byte, shared by
// the channels: 1024 bytes in mono give 1020 * 2 + 1 = 2041, and 2048 bytes in stereo give 2041 as
// well. A result of 0 means that the block has no room for data.
int CorvaMSWavSubDecoderIMAADPCM::FramesPerBlock(int blockAlign, int channels) {
    if (channels < 1 || blockAlign <= HEADER_BYTES_PER_CHANNEL * channels)
        return 0;
    return (blockAlign - HEADER_BYTES_PER_CHANNEL * channels) * 2 / channels + 1;
}

// Checks the format, enters the first data chunk and allocates one block of input and one of
// output. The track parameters are written last, once the checks have passed; Decode, Seek and
// HasData test the channel count in them before they go on.
CorvaMSWavSubDecoderIMAADPCM::CorvaMSWavSubDecoderIMAADPCM(StreamCursorInterface* stream, const WaveChunk* chunk)
    : CorvaMSWavSubDecoder(stream, chunk) {
    const int channels = chunk->channels;
    m_blockAlign = chunk->blockAlign;
    if (channels < 1 || channels > MAX_CHANNELS || chunk->bitsPerSample != IMA_BITS ||
        FramesPerBlock(m_blockAlign, channels) == 0) {
        CorvaLog(2, "WAV IMA ADPCM format refused: %d channels, %d bits, block alignment %d\n", channels,
                 chunk->bitsPerSample, m_blockAlign);
        return;
    }
    if ((m_blockAlign - HEADER_BYTES_PER_CHANNEL * channels) % (GROUP_BYTES * channels) != 0)
        CorvaLog(3, "Block size of adpcm is not compatible with %d channels, may cause seek issues\n", channels);
    if (!GoToNextDataChunk())
        return;
    m_dataStart = chunk->dataNodes[0].offset + 8;
    // Frames that really fit the block (whole groups only).
    m_framesPerBlock = AdpcmDecoder::FramesInBlock(m_blockAlign, channels);
    m_frames = static_cast<int16_t*>(CorvaAlloc(sizeof(int16_t) * static_cast<std::size_t>(m_framesPerBlock * channels)));
    m_block = static_cast<unsigned char*>(CorvaAlloc(static_cast<std::size_t>(m_blockAlign)));
    if (!m_frames || !m_block)
        return;

    const uint32_t blocks = m_chunkSize / static_cast<uint32_t>(m_blockAlign);
    const int rest = static_cast<int>(m_chunkSize % static_cast<uint32_t>(m_blockAlign));
    // A short last block counts too. With 1024-byte mono blocks, a chunk of 2100 bytes is 2
    // blocks, or 4082 frames, plus what the remaining 52 bytes hold.
    const uint64_t capacity = static_cast<uint64_t>(blocks) * static_cast<uint64_t>(m_framesPerBlock) +
                              static_cast<uint64_t>(AdpcmDecoder::FramesInBlock(rest, channels));
    uint64_t frames = chunk->hasFact ? chunk->factSampleCount : capacity;
    if (frames > capacity) {
        CorvaLog(3, "WAV IMA ADPCM: fact gives %u frames, the data holds %llu\n", chunk->factSampleCount,
                 static_cast<unsigned long long>(capacity));
        frames = capacity;
    }
    // The frame count is kept in an int, so a longer track is refused here.
    if (frames > 0x7FFFFFFFu)
        return;
    m_trackParams.numChannels = channels;
    m_trackParams.samplingRate = static_cast<int>(chunk->samplingRate);
    m_trackParams.bitsPerSample = 16;
    m_trackParams.numSamples = static_cast<int>(frames);
}

CorvaMSWavSubDecoderIMAADPCM::~CorvaMSWavSubDecoderIMAADPCM() {
    CorvaFree(m_frames);
    CorvaFree(m_block);
}

// Expands the next block into m_frames and returns its frame count, or 0 when the chunk is used up
// or the bytes read hold no frame. m_delivered must already stand at the block's first frame,
// since the cap on the track length is worked out from it.
int CorvaMSWavSubDecoderIMAADPCM::DecodeBlock() {
    const int channels = m_trackParams.numChannels;
    const uint32_t left = m_chunkSize - m_consumed;
    const int wanted = left < static_cast<uint32_t>(m_blockAlign) ? static_cast<int>(left) : m_blockAlign;
    m_blockStart = m_delivered; // callers decode a block once the previous one is used up
    m_available = 0;
    m_readIndex = 0;
    if (wanted <= 0)
        return 0;
    const int got = m_stream->Read(m_block, wanted);
    m_consumed += static_cast<uint32_t>(got > 0 ? got : 0);
    int frames = AdpcmDecoder::FramesInBlock(got, channels);
    if (frames == 0)
        return 0;
    if (frames > m_framesPerBlock)
        frames = m_framesPerBlock;
    const uint32_t total = static_cast<uint32_t>(m_trackParams.numSamples);
    // Cuts off surplus frames at the track's end: with 5000 frames in total and a block that
    // starts at 4082, only 918 of its 2041 frames are kept.
    if (m_blockStart + static_cast<uint32_t>(frames) > total)
        frames = m_blockStart >= total ? 0 : static_cast<int>(total - m_blockStart);

    AdpcmDecoder::ExpandBlock(m_block, frames, channels, m_states, m_frames);
    m_available = frames;
    return frames;
}

// The track ends when its frame count is reached, or when the chunk is read through and the last
// block is used up.
bool CorvaMSWavSubDecoderIMAADPCM::AtEnd() const {
    return m_delivered >= static_cast<uint32_t>(m_trackParams.numSamples) ||
           (m_consumed >= m_chunkSize && m_readIndex >= m_available);
}

int CorvaMSWavSubDecoderIMAADPCM::Decode(void* buffer, int bytes) {
    const int channels = m_trackParams.numChannels;
    if (!buffer || channels < 1 || bytes <= 0)
        return 0;
    int16_t* out = static_cast<int16_t*>(buffer);
    // Only whole frames are handed out: 1023 bytes of 16-bit stereo ask for 255 frames, so at most
    // 1020 bytes are returned.
    const int wanted = bytes / (channels * 2);
    int copied = 0;
    int copiedAtRewind = -1;
    while (copied < wanted) {
        if (AtEnd()) {
            if (m_delivered < static_cast<uint32_t>(m_trackParams.numSamples))
                CorvaLog(4, "Reached end of file but still waiting for samples, missing : %d\n",
                         m_trackParams.numSamples - static_cast<int>(m_delivered));
            // A second rewind with nothing copied since the first would repeat for ever, so it
            // ends the call instead.
            if (!m_loop || copiedAtRewind == copied || Seek(0) != 0)
                break;
            copiedAtRewind = copied;
            continue;
        }
        if (m_readIndex >= m_available && DecodeBlock() == 0) {
            // DecodeBlock has left no frames available, so this makes AtEnd true and the next pass
            // either rewinds or stops.
            m_consumed = m_chunkSize; // nothing decodable is left
            continue;
        }
        int count = m_available - m_readIndex;
        if (count > wanted - copied)
            count = wanted - copied;
        std::memcpy(out + copied * channels, m_frames + m_readIndex * channels,
                    sizeof(int16_t) * static_cast<std::size_t>(count * channels));
        copied += count;
        m_readIndex += count;
        m_delivered += static_cast<uint32_t>(count);
    }
    return copied * channels * 2;
}

// Goes through the start of a block, because decoding needs the block's header. With 2041 frames
// per block, frame 5000 is in block 2, which starts at 4082, so 918 of its frames are skipped. The
// position right at the end is refused, and so Seek(0) fails on an empty track.
int CorvaMSWavSubDecoderIMAADPCM::Seek(unsigned frame) {
    if (m_framesPerBlock == 0 || m_trackParams.numChannels < 1)
        return -1;
    const unsigned total = static_cast<unsigned>(m_trackParams.numSamples);
    if (frame > total) {
        CorvaLog(4, "%s\n", "Decoder seek failed : position is outside stream");
        return -1;
    }
    if (frame == total)
        return -1;
    const unsigned block = frame / static_cast<unsigned>(m_framesPerBlock);
    const uint64_t offset = static_cast<uint64_t>(block) * static_cast<uint64_t>(m_blockAlign);
    if (offset > m_chunkSize || m_stream->Seek(m_dataStart + static_cast<int>(offset), CFSO_START) != 0)
        return -1;
    m_consumed = static_cast<uint32_t>(offset);
    m_delivered = block * static_cast<unsigned>(m_framesPerBlock);
    m_readIndex = 0;
    m_available = 0;
    DecodeBlock();
    const int within = static_cast<int>(frame - m_delivered);
    m_readIndex = within < m_available ? within : m_available;
    m_delivered += static_cast<uint32_t>(m_readIndex);
    return 0;
}

bool CorvaMSWavSubDecoderIMAADPCM::HasData() {
    if (!m_stream || m_trackParams.numChannels < 1)
        return false;
    // A looping track is rewound here already, so this query can move the stream.
    if (m_loop && AtEnd())
        Seek(0);
    return !AtEnd();
}

} // namespace corva
