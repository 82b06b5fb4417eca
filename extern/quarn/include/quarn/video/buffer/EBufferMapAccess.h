#pragma once

namespace quarn {
namespace video {

// Access of a mapping, shared by buffers and textures. Bit 0 set means the
// caller reads. 2 and 3 go through the driver object when there is one; 4
// and 5 stay on the client copy when there is one, which avoids a driver
// round trip.
enum E_BUFFER_MAP_ACCESS {
    EBMA_READ_CHEAPEST = 0,
    EBMA_READ_CURRENT = 1,
    EBMA_WRITE = 2,
    EBMA_READ_WRITE = 3,
    EBMA_CLIENT_WRITE = 4,
    EBMA_CLIENT_READ_WRITE = 5
};

// Access of a read mapping, numbered as above.
enum E_BUFFER_READ_MAP_ACCESS {
    // Whichever copy is cheapest; a stale client copy is not refreshed.
    EBRMA_CHEAPEST = 0,
    // The current data: a stale client copy is refreshed from the driver first.
    EBRMA_CURRENT = 1
};

} // namespace video
} // namespace quarn
