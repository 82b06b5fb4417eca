#include "Gameplay/Core/Database/CByteArena.h"

#include "Gameplay/Core/Database/CUninitialisedAllocator.h"

#include <cstdint>
#include <cstring>

CByteArena::~CByteArena() { Clear(); }

CTableRow<uint8_t> CByteArena::Copy(const uint8_t* bytes, std::size_t count) {
    if (count == 0)
        return CTableRow<uint8_t>();
    uint8_t* row = static_cast<uint8_t*>(Take(count, 1));
    std::memcpy(row, bytes, count);
    return CTableRow<uint8_t>(row, count);
}

void* CByteArena::Take(std::size_t bytes, std::size_t alignment) {
    if (bytes == 0)
        return nullptr;
    if (bytes > BLOCK_BYTES) {
        // A block of its own; the free rest of the shared block stays usable.
        uint8_t* own = CUninitialisedAllocator<uint8_t>().allocate(bytes);
        m_blocks.push_back(own);
        return own;
    }
    // Blocks start at malloc's alignment, so padding the rest of the block
    // aligns the place.
    const std::size_t padding = std::size_t(-reinterpret_cast<std::uintptr_t>(m_free)) & (alignment - 1);
    if (m_freeBytes < padding || bytes > m_freeBytes - padding) {
        m_free = CUninitialisedAllocator<uint8_t>().allocate(BLOCK_BYTES);
        m_blocks.push_back(m_free);
        m_freeBytes = BLOCK_BYTES;
    } else {
        m_free += padding;
        m_freeBytes -= padding;
    }
    uint8_t* place = m_free;
    m_free += bytes;
    m_freeBytes -= bytes;
    return place;
}

void CByteArena::Clear() {
    for (uint8_t* block : m_blocks)
        CUninitialisedAllocator<uint8_t>().deallocate(block, 0);
    m_blocks.clear();
    m_free = nullptr;
    m_freeBytes = 0;
}
