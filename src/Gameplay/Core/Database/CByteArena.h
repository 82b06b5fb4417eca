#pragma once

#include "Gameplay/Core/Database/CTableRow.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Byte rows copied at load into blocks that never move, read afterwards by
// view: one heap block holds many rows instead of each row taking one. A row
// never straddles blocks; one longer than a block gets a block of its own.
// Clear frees every block, which ends every view and every place handed out.
class CByteArena {
public:
    CByteArena() = default;
    ~CByteArena();
    CByteArena(const CByteArena&) = delete;
    CByteArena& operator=(const CByteArena&) = delete;

    // A copy of the bytes; an empty row for a count of 0.
    CTableRow<uint8_t> Copy(const uint8_t* bytes, std::size_t count);
    // Uninitialised room for bytes, at an address that is a multiple of
    // alignment (a power of two, at most malloc's); null for 0 bytes.
    void* Take(std::size_t bytes, std::size_t alignment);
    void Clear();

private:
    static const std::size_t BLOCK_BYTES = 16384;

    std::vector<uint8_t*> m_blocks;
    uint8_t* m_free = nullptr; // the rest of the last shared block
    std::size_t m_freeBytes = 0;
};
