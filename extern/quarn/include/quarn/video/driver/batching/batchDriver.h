#pragma once

#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace video {

class CNullDriver;
class IVideoDriver;

// The driver that static-batch compilation draws into, one per scene
// manager, made over the manager's real driver (whose managers and default
// light it shares) with the vertex and index capacities of its batches.
// Until batch recording exists it is a null driver that keeps nothing of
// what it is given. Count 1, the caller's; null when videoDriver is null.
CNullDriver* createBatchDriver(u32 vertexCapacity, u32 indexCapacity, IVideoDriver* videoDriver);

} // namespace video
} // namespace quarn
