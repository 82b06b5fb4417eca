#pragma once

namespace quarn {
namespace res {

// Why a resource container was refused; each refusal has its own name.
enum E_CONTAINER_ERROR {
    ECE_NONE = 0,
    ECE_READ_FAILED,         // the source gave fewer bytes than it announced
    ECE_TRUNCATED,           // smaller than a header
    ECE_BAD_MAGIC,           // not 'B', 'R', 'E', 'S'
    ECE_BAD_HEADER_SIZE,     // the header size is not 60
    ECE_SIZE_MISMATCH,       // the container size is not the size of its source
    ECE_BAD_TABLE,           // the offset table is not behind the header, or runs past the data
    ECE_BAD_STRING_TABLE,    // the string table is not behind the offset table, or ends past the data
    ECE_BAD_STRING,          // a string of the table runs past its end or lacks its zero
    ECE_BAD_AREAS,           // chunk area and trailer do not fit behind the data
    ECE_BAD_CHUNK_TABLE,     // the chunk table does not fit its area
    ECE_BAD_CHUNK,           // a chunk is out of order, overlaps, or leaves its area
    ECE_BAD_BASE,            // the base is neither 0 nor 0x80000000
    ECE_BAD_DEPENDENCY,      // the dependency block is outside the data or its name is malformed
    ECE_DEPENDENCY_MISSING,  // the named dependency could not be loaded
    ECE_BAD_DEPENDENCY_BASE, // the dependency is not a second container (base 0x80000000)
    ECE_NO_ROOT,             // the offset table is empty
    ECE_BAD_ROOT,            // the root is not an aligned place inside the data
    ECE_BAD_SLOT,            // a listed slot is not an aligned place inside the data or a chunk
    ECE_BAD_TARGET,          // a slot's value points outside every area it may point into
    ECE_COUNT
};

// The reason's fixed text, for log lines and tool output.
const char* getContainerErrorName(E_CONTAINER_ERROR error);

} // namespace res
} // namespace quarn
