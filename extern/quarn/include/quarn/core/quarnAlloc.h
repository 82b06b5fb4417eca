#pragma once

#include "quarn/core/EMemoryHint.h"

#include <cstddef>

// The two allocation hooks the application supplies to the engine. Every byte
// the engine allocates comes from here: zero-filled memory, or null on failure.
void* QuarnAlloc(std::size_t size, quarn::memory::E_MEMORY_HINT hint);
void* QuarnAlloc(std::size_t size, quarn::memory::E_MEMORY_HINT hint, const char* tag, const char* file, int line);
// Releases memory from QuarnAlloc or QuarnAllocUninitialised; null is allowed.
void QuarnFree(void* pointer);

// Supplied with the hooks as well, for storage whose every byte is written
// before it is read (records constructed in place, container buffers): the
// same as QuarnAlloc without the zero fill, which costs a write of every
// byte. Null on failure; seen by the listener like QuarnAlloc.
void* QuarnAllocUninitialised(std::size_t size);

// Supplied with the hooks as well. Observer of the engine hooks for tests and leak hunts: called after every
// QuarnAlloc (with the size asked for and the result) and before every
// QuarnFree (size 0). Null, the default, observes nothing.
typedef void (*QuarnAllocListener)(void* pointer, std::size_t size, bool isFree);
void setQuarnAllocListener(QuarnAllocListener listener);

// Tagged operators of the engine's allocation call sites (supplied with the
// hooks); the file, line and tag are accepted and not kept.
void* operator new(std::size_t size, const char* file, int line, const char* tag);
void* operator new[](std::size_t size, const char* file, int line, const char* tag);
void operator delete(void* pointer, const char* file, int line, const char* tag) noexcept;
void operator delete[](void* pointer, const char* file, int line, const char* tag) noexcept;
