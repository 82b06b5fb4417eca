#pragma once

#include <cstddef>

// Removes the debug information from a Lua 5.1 binary chunk in place, as
// luac's -s does: at every nesting level the source name becomes empty and
// the line, local-variable and upvalue-name lists lose their entries; the
// code, constants and nested functions stay byte for byte. The chunk is
// walked once to find its end, then stripped; it never grows.
//
// Needs no Lua state. Returns the new size including the 12-byte header, or
// 0 when the chunk is refused (left unchanged): not a little-endian chunk of
// Lua 5.1's official format, sizes of int or size_t this walk cannot read,
// or any field running past size bytes. Bytes past the chunk's end are left
// as they are.
size_t lua_strip(unsigned char* chunk, size_t size);
