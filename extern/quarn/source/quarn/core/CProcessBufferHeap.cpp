/*
 * Hands out buffers from one array of words. Each block stores its length in words in both its
 * first and last word, positive while in use and negative once free, so release can inspect both
 * neighbours and merge free ones. allocate cuts only from m_top, so a hole becomes usable again
 * once everything above it is released. Requests that do not fit may fall back to new[]. Nothing
 * here locks, so threads need their own locking around these calls.
 */
#include "quarn/core/CProcessBufferHeap.h"

#include "quarn/core/Printer.h"
#include "quarn/core/SSharedString.h"
#include "quarn/core/quarnInit.h"

#include <cstdio>
#include <new>

namespace quarn {
namespace core {

namespace {

const s32 WORD_BYTES = 4;
// Blocks are whole multiples of this many words (16 bytes).
const s32 BLOCK_GRANULE_WORDS = 4;
// Words before begin in the allocated array: padding that puts begin 4
// bytes below a 16-byte boundary, then the guard word.
const s32 LEAD_WORDS = 3;
const s32 DEFAULT_HEAP_BYTES = 0x10000;

// Turns 5 words into 8 and leaves 8 as 8.
s64 roundUpToGranule(s64 words) {
    return (words + BLOCK_GRANULE_WORDS - 1) / BLOCK_GRANULE_WORDS * BLOCK_GRANULE_WORDS;
}

} // namespace

CProcessBufferHeap ProcessBufferHeap;

CProcessBufferHeap::~CProcessBufferHeap() {
    // setSize(0) frees the array if no block is in use; a result of 1 means some remain, which are
    // listed before being forced out.
    if (setSize(0) == 1) {
        os::Printer::log("Destroying process buffer heap with allocated blocks:", ELL_ERROR);
        dumpAllocations(os::Printer::getLogger(), ELL_ERROR);
        setSize(0, true);
    }
}

void* CProcessBufferHeap::allocate(s32 bytes) {
    // The array is made on first use. If that fails, m_begin stays null and the request is treated
    // as one that does not fit.
    if (!m_begin && m_defaultSize > 0)
        setSize(m_defaultSize);
    if (bytes < 0) {
        os::Printer::logf(ELL_ERROR, "Process buffer request of a negative size (%d) refused", bytes);
        return 0;
    }
    // The 2 is for the header and footer words: 20 bytes are 5 words, 7 with both, rounded up to
    // 8. The 64-bit sum keeps requests near the s32 limit from overflowing.
    const s64 words = roundUpToGranule(((s64)bytes + WORD_BYTES - 1) / WORD_BYTES + 2);
    if (!m_begin || words > (s64)(m_end - m_top)) {
        if (!m_excessEnabled)
            return 0;
        return new (std::nothrow) char[bytes];
    }
    const s32 n = (s32)words;
    m_top[0] = n;
    // begin lies 12 bytes into the array, so the first payload is 16 bytes in; as blocks are
    // multiples of 16 bytes, later payloads keep the same alignment.
    void* payload = m_top + 1;
    m_top += n;
    m_top[-1] = n;
    return payload;
}

void CProcessBufferHeap::release(void* pointer) {
    if (!pointer)
        return;
    // Outside addresses are taken to come from the new[] fallback. A pointer into an array that
    // has since been replaced would wrongly end up here, so blocks must not outlive their array.
    if (!contains(pointer)) {
        delete[] static_cast<char*>(pointer);
        return;
    }
    s32* header = static_cast<s32*>(pointer) - 1;
    s32 n = header[0];
    // A block already freed has a negative header. A length reaching past m_top, or a footer that
    // disagrees, means that the pointer is not the start of a block or that its words were
    // overwritten.
    if (n <= 0 || header + n > m_top || header[n - 1] != n) {
        os::Printer::log("Process buffer release of a block not in use ignored", ELL_ERROR);
        return;
    }
    header[0] = -n;
    header[n - 1] = -n;

    // The word below m_top is the topmost block's footer; it is negative only if that block is the
    // one just marked.
    if (m_top[-1] < 0) {
        // The topmost block went: drop it, and the free region under it.
        m_top += m_top[-1];
        // One step is enough, since free neighbours are merged at once and do not stand side by
        // side.
        if (m_top[-1] < 0)
            m_top += m_top[-1];
        return;
    }
    // A block in the middle: merge with a free block below (the guard word 0
    // stops this at the bottom), then with one above.
    if (header[-1] < 0) {
        // With 8 free words at word 0 and this block's 8 at word 8, n becomes 16, the header goes
        // to word 0 and the footer to word 15.
        const s32 lower = -header[-1];
        s32* lowerHeader = header - lower;
        n += lower;
        lowerHeader[0] = -n;
        header[n - lower - 1] = -n;
        header = lowerHeader;
    }
    s32* above = header + n;
    if (above < m_top && above[0] < 0) {
        const s32 upper = -above[0];
        n += upper;
        header[0] = -n;
        header[n - 1] = -n;
    }
}

// Returns 0 on success, 1 if blocks in use prevent the change and 2 if memory runs out; by then
// the old array is already gone. With force, blocks in use are discarded and their pointers become
// invalid.
s32 CProcessBufferHeap::setSize(s32 bytes, bool force) {
    const s64 words = bytes <= 0 ? 0 : roundUpToGranule(((s64)bytes + WORD_BYTES - 1) / WORD_BYTES);
    if (m_begin && (s64)(m_end - m_begin) == words)
        return 0;
    // m_top above m_begin means that a block is in use, because release lowers m_top past free
    // blocks at the top.
    if (m_begin && m_top > m_begin && !force)
        return 1;
    freeBuffer();
    if (words == 0)
        return 0;
    m_buffer = new (std::nothrow) s32[words + LEAD_WORDS + 1];
    if (!m_buffer)
        return 2;
    m_buffer[LEAD_WORDS - 1] = 0;
    m_begin = m_buffer + LEAD_WORDS;
    m_top = m_begin;
    m_end = m_begin + words;
    return 0;
}

void CProcessBufferHeap::freeBuffer() {
    delete[] m_buffer;
    m_buffer = m_begin = m_end = m_top = 0;
}

s32 CProcessBufferHeap::getSize() const { return (s32)(m_end - m_begin) * WORD_BYTES; }

s32 CProcessBufferHeap::getAvailableMemory() const {
    const s32 words = (s32)(m_end - m_top) / BLOCK_GRANULE_WORDS * BLOCK_GRANULE_WORDS;
    // The 8 bytes are a block's header and footer, so this is the largest payload one request can
    // get: 65528 from an empty heap of 65536 bytes.
    return words * WORD_BYTES - 8;
}

// Steps from header to header and returns the number of blocks in use, even without a logger.
s32 CProcessBufferHeap::dumpAllocations(ILogger* logger, ELOG_LEVEL level) const {
    s32 count = 0;
    for (const s32* block = m_begin; block && block < m_top;) {
        const s32 n = block[0];
        if (n > 0) {
            ++count;
            if (logger) {
                char line[1024];
                // The size shown includes rounding: a 20-byte request appears as 24.
                std::snprintf(line, sizeof(line), "0x%08lx: %8d", (unsigned long)(block + 1), (n - 2) * WORD_BYTES);
                logger->log(line, level);
            }
            block += n;
        } else if (n < 0) {
            // n is negative, so subtracting it moves forward over the free block.
            block -= n;
        } else {
            break; // corrupt: a zero header would loop forever
        }
    }
    return count;
}

void* allocProcessBuffer(s32 bytes) { return ProcessBufferHeap.allocate(bytes); }
void releaseProcessBuffer(void* pointer) { ProcessBufferHeap.release(pointer); }
s32 setProcessBufferHeapSize(s32 bytes) { return ProcessBufferHeap.setSize(bytes); }
s32 getProcessBufferHeapSize() { return ProcessBufferHeap.getSize(); }
s32 getProcessBufferHeapAvailableMemory() { return ProcessBufferHeap.getAvailableMemory(); }
bool isProcessBufferHeapExcessEnabled() { return ProcessBufferHeap.isExcessEnabled(); }
void setProcessBufferHeapExcessEnabled(bool enabled) { ProcessBufferHeap.setExcessEnabled(enabled); }
s32 dumpProcessBufferAllocations(ILogger* logger, ELOG_LEVEL level) {
    return ProcessBufferHeap.dumpAllocations(logger, level);
}

// On shutdown, blocks still in use are listed first and then dropped with the array.
void processBufferHeapInit(bool init) {
    if (init) {
        setProcessBufferHeapSize(DEFAULT_HEAP_BYTES);
        return;
    }
    if (ProcessBufferHeap.setSize(0) == 1) {
        os::Printer::log("Freeing process buffer heap would fail due to the following allocated blocks:", ELL_ERROR);
        ProcessBufferHeap.dumpAllocations(os::Printer::getLogger(), ELL_ERROR);
        os::Printer::log("Freeing anyways (at Quarn exit)", ELL_ERROR);
        ProcessBufferHeap.setSize(0, true);
    }
}

namespace {
int registerProcessBufferHeapStep() {
    // The shared string heap's step comes first wherever it is registered.
    registerSharedStringHeapInit();
    return registerInitStep(processBufferHeapInit);
}
} // namespace

// Referenced by the engine's init so that this step is always linked in.
extern const int ProcessBufferHeapStep = registerProcessBufferHeapStep();

} // namespace core
} // namespace quarn
