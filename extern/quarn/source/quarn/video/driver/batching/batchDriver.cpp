#include "quarn/video/driver/batching/batchDriver.h"

#include "quarn/video/driver/CNullDriver.h"

namespace quarn {
namespace video {

CNullDriver* createBatchDriver(u32 vertexCapacity, u32 indexCapacity, IVideoDriver* videoDriver) {
    // Static batches are not recorded yet: the capacities have no buffer to size.
    (void)vertexCapacity;
    (void)indexCapacity;
    return videoDriver ? new CNullDriver(videoDriver) : 0;
}

} // namespace video
} // namespace quarn
