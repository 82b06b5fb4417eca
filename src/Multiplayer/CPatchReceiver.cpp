/*
 * Assembles a file in one buffer that the first accepted chunk allocates at its full size. add
 * checks each chunk against that size before copying it to its offset, and one bit per chunk
 * number tells duplicates from new data and counts what has arrived. The size stays fixed until
 * reset, which has to come before the next file.
 */
#include "Multiplayer/CPatchReceiver.h"

#include "Application/Log/CGameLog.h"

#include <algorithm>
#include <cstring>

using quarn::u8;

void CPatchReceiver::reset() {
    m_bytes.clear();
    m_bytes.shrink_to_fit();
    m_received.reset();
    m_chunks = 0;
    m_started = false;
}

CPatchReceiver::E_RESULT CPatchReceiver::add(const mpmsg::SPatchChunk& chunk) {
    const int offset = mpmsg::PATCH_CHUNK_SIZE * chunk.number;
    const int size = offset + chunk.remaining;
    // The reader has kept both within the 61,440 bytes.
    if (size > mpmsg::PATCH_MAX_SIZE || chunk.number >= mpmsg::PATCH_MAX_CHUNKS)
        return CHUNK_REFUSED;
    if (!m_started) {
        if (chunk.remaining == 0 && chunk.number != 0) {
            CGameLog::error("MpManager: patch chunk %d has nothing left, refused", chunk.number);
            return CHUNK_REFUSED;
        }
        m_started = true;
        m_bytes.assign(static_cast<size_t>(size), 0);
        // Rounds up: 2500 bytes in chunks of 1024 give (2500 + 1023) / 1024 = 3 chunks.
        m_chunks = (size + mpmsg::PATCH_CHUNK_SIZE - 1) / mpmsg::PATCH_CHUNK_SIZE;
        CGameLog::log("Receiving first chunk, file size %d", size);
        if (size == 0)
            return CHUNK_COMPLETE;
    }
    if (size != static_cast<int>(m_bytes.size()) || chunk.number >= m_chunks) {
        CGameLog::error("MpManager: patch chunk %d does not fit a file of %d bytes, refused", chunk.number,
                        static_cast<int>(m_bytes.size()));
        return CHUNK_REFUSED;
    }
    if (m_received.test(chunk.number))
        return CHUNK_DUPLICATE;
    // remaining counts the bytes from this chunk to the end of the file, so it exceeds the chunk
    // size for chunks before the last.
    const int count = std::min<int>(chunk.remaining, mpmsg::PATCH_CHUNK_SIZE);
    std::memcpy(m_bytes.data() + offset, chunk.data, static_cast<size_t>(count));
    m_received.set(chunk.number);
    return chunksReceived() == m_chunks ? CHUNK_COMPLETE : CHUNK_STORED;
}
