#pragma once

#include "quarn/core/quarnAlloc.h"

#include <cstddef>

// The audio library's allocation hooks: zero-filled memory, null on failure.
void* CorvaAlloc(std::size_t size);
void* CorvaAlloc(std::size_t size, int hint);
void* CorvaAlloc(std::size_t size, const char* file, const char* function, int line);
void CorvaFree(void* pointer);
