#pragma once

namespace quarn {
namespace video {

// Element type of an index buffer. Byte-sized fields use 255 for none.
enum E_INDEX_TYPE {
    EIT_8BIT = 0,
    EIT_16BIT,
    EIT_32BIT,
    EIT_COUNT
};

// Names in value order, ended by a null pointer; the argument only picks the
// overload and is never read.
const char* const* getStringsInternal(const E_INDEX_TYPE*);

} // namespace video
} // namespace quarn
