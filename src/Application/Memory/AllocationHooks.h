#pragma once

#include "quarn/quarnAlloc.h"

#include <cstddef>

// The audio library's allocation hooks: zero-filled memory, null on failure.
void* CorvaAlloc(std::size_t size);
void* CorvaAlloc(std::size_t size, int hint);
void* CorvaAlloc(std::size_t size, const char* file, const char* function, int line);
void CorvaFree(void* pointer);

// Observer of the engine hooks for tests and leak hunts: called after every
// QuarnAlloc (with the size asked for and the result) and before every
// QuarnFree (size 0). Null, the default, observes nothing.
typedef void (*QuarnAllocListener)(void* pointer, std::size_t size, bool isFree);
void setQuarnAllocListener(QuarnAllocListener listener);
