#pragma once

#include "quarn/core/ILogger.h"
#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace core {

// Scratch memory taken from the top of one process-wide stack of words.
// A block is a header word, the payload and a trailer word, both holding
// +n in use and -n free (n = the block's length in words). Payloads are
// 16-byte aligned, so blocks are a multiple of four words long and every
// header sits 4 bytes below a 16-byte boundary. Releases may come in any
// order; free neighbours merge at once and the top comes down as soon as
// everything above a free region is free.
class CProcessBufferHeap {
public:
    constexpr CProcessBufferHeap()
        : m_buffer(0), m_begin(0), m_end(0), m_top(0), m_defaultSize(0), m_excessEnabled(true) {}
    ~CProcessBufferHeap();

    CProcessBufferHeap(const CProcessBufferHeap&) = delete;
    CProcessBufferHeap& operator=(const CProcessBufferHeap&) = delete;

    // At least bytes bytes, 16-byte aligned; from the general heap when it
    // does not fit and excess is enabled; null otherwise or for a negative count.
    void* allocate(s32 bytes);
    // Blocks inside the buffer go back to the stack; other non-null pointers
    // are excess blocks and go back to the general heap.
    void release(void* pointer);

    // 0 on success or when nothing needed doing, 1 when blocks are still in
    // use (unless forced), 2 when the new buffer could not be allocated.
    s32 setSize(s32 bytes, bool force = false);
    s32 getSize() const;
    s32 getAvailableMemory() const;

    bool isExcessEnabled() const { return m_excessEnabled; }
    void setExcessEnabled(bool enabled) { m_excessEnabled = enabled; }

    // One "0x%08lx: %8d" line (payload address, payload bytes) per block in
    // use, bottom up; returns their number. A null logger only counts.
    s32 dumpAllocations(ILogger* logger, ELOG_LEVEL level) const;

    bool contains(const void* pointer) const {
        return m_begin && (const s32*)pointer >= m_begin && (const s32*)pointer < m_end;
    }
    // Words in use or freed below the top (0 when empty).
    s32 getUsedWords() const { return (s32)(m_top - m_begin); }

private:
    void freeBuffer();

    s32* m_buffer; // what the array new returned
    s32* m_begin;  // first usable word; the guard word 0 lies just below
    s32* m_end;
    s32* m_top;
    s32 m_defaultSize;
    bool m_excessEnabled;
};

extern CProcessBufferHeap ProcessBufferHeap;

void* allocProcessBuffer(s32 bytes);
void releaseProcessBuffer(void* pointer);
s32 setProcessBufferHeapSize(s32 bytes);
s32 getProcessBufferHeapSize();
s32 getProcessBufferHeapAvailableMemory();
bool isProcessBufferHeapExcessEnabled();
void setProcessBufferHeapExcessEnabled(bool enabled);
s32 dumpProcessBufferAllocations(ILogger* logger, ELOG_LEVEL level);

// Initialisation step: 65,536 bytes at init, freed (reporting leftovers) at exit.
void processBufferHeapInit(bool init);

} // namespace core
} // namespace quarn
