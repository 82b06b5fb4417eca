#pragma once

#include "Multiplayer/Messages/SessionMessages.h"

#include "quarn/core/quarnTypes.h"

#include <bitset>
#include <vector>

// Puts one patch file together from its chunks. The first chunk to arrive,
// whichever it is, fixes the file's size (its remaining count plus 1024 per
// chunk before it); every later chunk must agree with that size. The file is
// complete once every chunk index has arrived: duplicates and chunks in any
// order are fine, a missing one keeps it incomplete. Never more than 61,440
// bytes. Main thread.
class CPatchReceiver {
public:
    enum E_RESULT {
        CHUNK_STORED,   // taken, the file still misses chunks
        CHUNK_COMPLETE, // the file is complete (also an empty file)
        CHUNK_DUPLICATE,
        CHUNK_REFUSED,  // disagrees with the file's size; logged
    };

    E_RESULT add(const mpmsg::SPatchChunk& chunk);
    void reset();

    const std::vector<quarn::u8>& bytes() const { return m_bytes; }
    bool started() const { return m_started; }
    int chunksExpected() const { return m_chunks; }
    int chunksReceived() const { return static_cast<int>(m_received.count()); }

private:
    std::vector<quarn::u8> m_bytes;
    std::bitset<mpmsg::PATCH_MAX_CHUNKS> m_received;
    int m_chunks = 0;
    bool m_started = false;
};
