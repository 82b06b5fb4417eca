/*
 * Plays IMA ADPCM segments as 16-bit samples by decoding one whole block at a time into m_frames
 * and copying the wanted frames from there. Seek only stores the segment and frame; Read works out
 * which block holds the position and calls DecodeBlock when the cached one does not fit. m_decoded
 * and m_decodedBlock describe what m_frames holds, so the three must change together.
 */
#include "corva/NativeSegmentReaderIMAADPCM.h"

#include "corva/Console.h"
#include "corva/CorvaMemory.h"
#include "corva/NativeMusicFile.h"
#include "corva/StreamCursorInterface.h"

#include <cstring>

namespace corva {

NativeSegmentReaderIMAADPCM::NativeSegmentReaderIMAADPCM(StreamCursorInterface* stream, const NativeMusicFile* file,
                                                         int channels, int blockSize)
    : NativeSegmentReader(stream, file, channels), m_blockSize(blockSize) {
    if (channels < 1 || channels > MAX_CHANNELS)
        return;
    m_framesPerBlock = AdpcmDecoder::FramesInBlock(blockSize, channels);
    if (m_framesPerBlock == 0)
        return;
    // With 2 channels a block is an 8-byte header and then groups of 8 bytes: 1024 - 8 = 1016 =
    // 127 * 8 fits, 1020 would not.
    if ((blockSize - 4 * channels) % (4 * channels) != 0)
        CorvaLog(3, "Block size of adpcm is not compatible with %d channels, may cause seek issues\n", channels);
    m_block = static_cast<unsigned char*>(CorvaAlloc(static_cast<std::size_t>(blockSize)));
    m_frames = static_cast<int16_t*>(
        CorvaAlloc(sizeof(int16_t) * static_cast<std::size_t>(m_framesPerBlock) * static_cast<std::size_t>(channels)));
}

NativeSegmentReaderIMAADPCM::~NativeSegmentReaderIMAADPCM() {
    CorvaFree(m_block);
    CorvaFree(m_frames);
}

int NativeSegmentReaderIMAADPCM::DecodeBlock(uint32_t index) {
    // Cleared before anything can fail, so an early return leaves the cache marked empty and not
    // old samples under a new index.
    m_decoded = 0;
    m_decodedBlock = index;
    const AudioSegment& s = m_file->GetSegments()[static_cast<std::size_t>(m_segment)];
    const uint64_t start = static_cast<uint64_t>(index) * static_cast<uint64_t>(m_blockSize);
    if (start >= s.dataSize)
        return 0;
    const uint32_t left = s.dataSize - static_cast<uint32_t>(start);
    const int bytes = left < static_cast<uint32_t>(m_blockSize) ? static_cast<int>(left) : m_blockSize;
    if (!SeekData(static_cast<uint32_t>(start)))
        return 0;
    const int got = m_stream->Read(m_block, bytes);
    // Counted from the bytes that arrived, so a short read yields fewer frames.
    int frames = AdpcmDecoder::FramesInBlock(got, m_channels);
    if (frames > m_framesPerBlock)
        frames = m_framesPerBlock;
    // The last block is cut at the segment's length.
    const uint64_t first = static_cast<uint64_t>(index) * static_cast<uint64_t>(m_framesPerBlock);
    // With 1000 frames per block and a length of 2500, block 2 starts at frame 2000 and keeps 500.
    if (first + static_cast<uint64_t>(frames) > static_cast<uint64_t>(s.length))
        frames = first >= static_cast<uint64_t>(s.length) ? 0 : static_cast<int>(s.length - static_cast<int64_t>(first));
    AdpcmDecoder::ExpandBlock(m_block, frames, m_channels, m_states, m_frames);
    m_decoded = frames;
    return frames;
}

int NativeSegmentReaderIMAADPCM::Seek(int segment, int frame) {
    if (!IsValid() || CheckSeek(segment, frame) < 0)
        return -1;
    // Block numbers count from the start of a segment, so the same number means other data in
    // another segment. Within one segment the cache stays usable.
    if (segment != m_segment)
        m_decoded = 0;
    m_segment = segment;
    m_position = frame;
    return 0;
}

int NativeSegmentReaderIMAADPCM::Read(int16_t* out, int frames) {
    if (!out || frames <= 0 || m_segment < 0 || !IsValid())
        return 0;
    const int length = m_file->GetSegments()[static_cast<std::size_t>(m_segment)].length;
    int copied = 0;
    while (copied < frames && m_position < length) {
        const uint32_t block = static_cast<uint32_t>(m_position / m_framesPerBlock);
        if (m_decoded == 0 || m_decodedBlock != block)
            DecodeBlock(block);
        // At 1000 frames per block, position 2500 is frame 500 of block 2.
        const int within = m_position - static_cast<int>(block) * m_framesPerBlock;
        if (within >= m_decoded)
            break; // the data ends before the length
        int count = m_decoded - within;
        if (count > frames - copied)
            count = frames - copied;
        std::memcpy(out + static_cast<std::size_t>(copied) * static_cast<std::size_t>(m_channels),
                    m_frames + static_cast<std::size_t>(within) * static_cast<std::size_t>(m_channels),
                    sizeof(int16_t) * static_cast<std::size_t>(count) * static_cast<std::size_t>(m_channels));
        copied += count;
        m_position += count;
    }
    return copied;
}

} // namespace corva
