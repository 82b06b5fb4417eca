#pragma once

namespace quarn {
namespace video {

// Element type of an index buffer. Unindexed draws and byte-sized fields
// name none with 255, which is a value of the type, not a cast outside it.
enum E_INDEX_TYPE {
    EIT_8BIT = 0,
    EIT_16BIT,
    EIT_32BIT,
    EIT_COUNT,
    EIT_NONE = 0xFF
};

// Names in value order, ended by a null pointer; the argument only picks the
// overload and is never read.
const char* const* getStringsInternal(const E_INDEX_TYPE*);

} // namespace video
} // namespace quarn
