/*
 * Moves a WAV sub-decoder from one data chunk to the next and leaves the stream at that chunk's
 * first sample.
 */
#include "corva/CorvaMSWavSubDecoder.h"

#include "corva/FileInterface.h"
#include "corva/StreamCursorInterface.h"
#include "corva/WaveChunk.h"

namespace corva {

bool CorvaMSWavSubDecoder::EnterDataChunk(int index) {
    if (index < 0 || index >= static_cast<int>(m_chunk->dataNodes.size())) {
        m_node = -1;
        m_chunkSize = 0;
        return false;
    }
    const DataNode& node = m_chunk->dataNodes[static_cast<std::size_t>(index)];
    m_node = index;
    m_chunkSize = static_cast<uint32_t>(node.size);
    m_consumed = 0;
    // A chunk starts with an 8-byte header, its id and size, which is skipped here.
    return m_stream->Seek(node.offset + 8, CFSO_START) == 0;
}

bool CorvaMSWavSubDecoder::GoToNextDataChunk() { return EnterDataChunk(m_node < 0 ? 0 : m_node + 1); }

} // namespace corva
