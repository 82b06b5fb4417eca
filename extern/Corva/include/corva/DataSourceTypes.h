#pragma once

#include <cstdint>

namespace corva {

// A caller's tag on a data source; -1 until set.
struct DataHandleUserData {
    uint32_t value = 0xFFFFFFFFu;
};

// Loading flags of a data source. The low 16 bits are the loading mode of an
// asynchronous load (E_LOADING_MODE); CSLF_ASYNC asks the loading utilities
// for an asynchronous load and is cut off when the mode is stored.
typedef uint32_t CorvaSourceLoadingFlags;
enum : uint32_t { CSLF_MODE_MASK = 0xFFFFu, CSLF_ASYNC = 0x10000u };

// What the loader does before an asynchronous source turns ready. Any other
// mode makes it ready without reading anything.
enum E_LOADING_MODE {
    ELM_TRACK_PARAMS = 0,   // read the track format only; data stays in the stream
    ELM_COPY_TO_MEMORY = 1, // copy the whole stream into memory
    ELM_DECODE_TO_RAW = 2,  // decode the whole track into memory as PCM
};

// Audio groups 0..31, selected by 32-bit masks (bit g for group g).
enum { CORVA_GROUP_COUNT = 32 };

} // namespace corva
