#include "Gameplay/Core/Database/CByteArena.h"

#include "Gameplay/Core/Database/CUninitialisedAllocator.h"

#include <cstring>

CByteArena::~CByteArena() { Clear(); }

CTableRow<uint8_t> CByteArena::Copy(const uint8_t* bytes, std::size_t count) {
    if (count == 0)
        return CTableRow<uint8_t>();
    uint8_t* row;
    if (count > BLOCK_BYTES) {
        // A block of its own; the free rest of the shared block stays usable.
        row = CUninitialisedAllocator<uint8_t>().allocate(count);
        m_blocks.push_back(row);
    } else {
        if (count > m_freeBytes) {
            m_free = CUninitialisedAllocator<uint8_t>().allocate(BLOCK_BYTES);
            m_blocks.push_back(m_free);
            m_freeBytes = BLOCK_BYTES;
        }
        row = m_free;
        m_free += count;
        m_freeBytes -= count;
    }
    std::memcpy(row, bytes, count);
    return CTableRow<uint8_t>(row, count);
}

void CByteArena::Clear() {
    for (uint8_t* block : m_blocks)
        CUninitialisedAllocator<uint8_t>().deallocate(block, 0);
    m_blocks.clear();
    m_free = nullptr;
    m_freeBytes = 0;
}
