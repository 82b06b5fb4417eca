#pragma once

namespace quarn {
namespace video {

// Where the vertex memory that getProcessBuffer hands out lives.
enum E_PROCESS_BUFFER_TYPE {
    // Scratch memory for one draw, from the process-buffer heap.
    EPBT_SCRATCH = 0,
    // Memory owned by the mesh buffer's binding, kept across frames.
    EPBT_BINDING = 1
};

// What getProcessBuffer did.
enum E_DRIVER_ALLOCATION_RESULT {
    // The streams point at a buffer with room for the range (also the answer
    // of process-buffer types that do nothing).
    EDAR_ALLOCATED = 4,
    // The streams point into the compiled static batch's vertex data.
    EDAR_STATIC_BATCH = 5,
    // Scratch: nothing given, the range or the mask is empty.
    EDAR_EMPTY_REQUEST = 8,
    // Binding without allocation: it holds data for another range or mask.
    EDAR_OTHER_RANGE = 9,
    // Scratch: the binding carries data already. Binding: it holds none.
    EDAR_NO_DATA = 16
};

} // namespace video
} // namespace quarn
