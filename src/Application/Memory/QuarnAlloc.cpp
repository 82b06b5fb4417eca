// The application's allocation hooks and the process-wide operator new
// family. Everything here lives in one object file so that linking any
// engine code that calls QuarnAlloc also replaces operator new.
//
// Exhaustion policy: engine call sites construct on the result of new
// without a test, so the throwing forms log "out of memory" and abort;
// the nothrow forms return null.
//
// Heap policy: the C library's defaults give the top of the heap back to
// the system whenever 128 KiB lie free there, and serve blocks above a
// threshold that moves with use through mmap. The GL driver allocates and
// frees its command and vertex buffers around every draw, so each draw of
// a frame paid for fresh pages from the kernel. Every program therefore
// keeps up to HEAP_TRIM_THRESHOLD of free heap and takes blocks below
// HEAP_MMAP_THRESHOLD from the heap, set before main.
#include "Application/Memory/AllocationHooks.h"

#include "Application/Log/CGameLog.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <malloc.h>

namespace {

const int HEAP_TRIM_THRESHOLD = 64 * 1024 * 1024;
const int HEAP_MMAP_THRESHOLD = 16 * 1024 * 1024;

__attribute__((constructor)) void setHeapPolicy() {
    mallopt(M_TRIM_THRESHOLD, HEAP_TRIM_THRESHOLD);
    mallopt(M_MMAP_THRESHOLD, HEAP_MMAP_THRESHOLD);
}

QuarnAllocListener s_listener = nullptr;

// calloc's own alignment; stricter requests carry the original pointer in
// the word just below the block they return.
const std::size_t NATURAL_ALIGNMENT = alignof(std::max_align_t);

[[noreturn]] void outOfMemory() {
    CGameLog::error("out of memory");
    std::fflush(stdout);
    std::abort();
}

void* allocOrNull(std::size_t size) {
    void* p = QuarnAlloc(size, quarn::memory::EMH_DEFAULT);
    if (!p && size == 0)
        p = QuarnAlloc(1, quarn::memory::EMH_DEFAULT); // new must not return null for 0 bytes
    return p;
}

void* allocOrAbort(std::size_t size) {
    void* p = allocOrNull(size);
    if (!p)
        outOfMemory();
    return p;
}

void* alignedAllocOrNull(std::size_t size, std::align_val_t alignment) {
    const std::size_t align = static_cast<std::size_t>(alignment);
    if (align <= NATURAL_ALIGNMENT)
        return allocOrNull(size);
    if (size > SIZE_MAX - align - sizeof(void*))
        return nullptr;
    void* raw = QuarnAlloc(size + align + sizeof(void*), quarn::memory::EMH_DEFAULT);
    if (!raw)
        return nullptr;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*);
    const std::uintptr_t aligned = (start + align - 1) & ~(static_cast<std::uintptr_t>(align) - 1);
    reinterpret_cast<void**>(aligned)[-1] = raw;
    return reinterpret_cast<void*>(aligned);
}

void* alignedAllocOrAbort(std::size_t size, std::align_val_t alignment) {
    void* p = alignedAllocOrNull(size, alignment);
    if (!p)
        outOfMemory();
    return p;
}

void alignedFree(void* pointer, std::align_val_t alignment) {
    if (!pointer)
        return;
    if (static_cast<std::size_t>(alignment) <= NATURAL_ALIGNMENT)
        QuarnFree(pointer);
    else
        QuarnFree(reinterpret_cast<void**>(pointer)[-1]);
}

} // namespace

void setQuarnAllocListener(QuarnAllocListener listener) { s_listener = listener; }

void* QuarnAlloc(std::size_t size, quarn::memory::E_MEMORY_HINT) {
    void* p = std::calloc(size, 1);
    if (s_listener)
        s_listener(p, size, false);
    return p;
}

void* QuarnAlloc(std::size_t size, quarn::memory::E_MEMORY_HINT hint, const char*, const char*, int) {
    return QuarnAlloc(size, hint);
}

void* QuarnAllocUninitialised(std::size_t size) {
    void* p = std::malloc(size != 0 ? size : 1);
    if (s_listener)
        s_listener(p, size, false);
    return p;
}

void QuarnFree(void* pointer) {
    if (s_listener)
        s_listener(pointer, 0, true);
    std::free(pointer);
}

void* CorvaAlloc(std::size_t size) { return std::calloc(size, 1); }
void* CorvaAlloc(std::size_t size, int) { return std::calloc(size, 1); }
void* CorvaAlloc(std::size_t size, const char*, const char*, int) { return std::calloc(size, 1); }
void CorvaFree(void* pointer) { std::free(pointer); }

// Plain, array and nothrow forms.
void* operator new(std::size_t size) { return allocOrAbort(size); }
void* operator new[](std::size_t size) { return allocOrAbort(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocOrNull(size); }
void operator delete(void* pointer) noexcept { QuarnFree(pointer); }
void operator delete[](void* pointer) noexcept { QuarnFree(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { QuarnFree(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { QuarnFree(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { QuarnFree(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { QuarnFree(pointer); }

// Aligned forms.
void* operator new(std::size_t size, std::align_val_t alignment) { return alignedAllocOrAbort(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return alignedAllocOrAbort(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return alignedAllocOrNull(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return alignedAllocOrNull(size, alignment);
}
void operator delete(void* pointer, std::align_val_t alignment) noexcept { alignedFree(pointer, alignment); }
void operator delete[](void* pointer, std::align_val_t alignment) noexcept { alignedFree(pointer, alignment); }
void operator delete(void* pointer, std::size_t, std::align_val_t alignment) noexcept { alignedFree(pointer, alignment); }
void operator delete[](void* pointer, std::size_t, std::align_val_t alignment) noexcept {
    alignedFree(pointer, alignment);
}
void operator delete(void* pointer, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    alignedFree(pointer, alignment);
}
void operator delete[](void* pointer, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    alignedFree(pointer, alignment);
}

// Tagged forms of the engine's call sites; the arguments are not kept.
void* operator new(std::size_t size, const char*, int, const char*) { return ::operator new(size); }
void* operator new[](std::size_t size, const char*, int, const char*) { return ::operator new[](size); }
void operator delete(void* pointer, const char*, int, const char*) noexcept { ::operator delete(pointer); }
void operator delete[](void* pointer, const char*, int, const char*) noexcept { ::operator delete[](pointer); }
