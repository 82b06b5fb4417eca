#pragma once

#include "quarn/core/IReferenceCounted.h"

namespace quarn {
namespace video {

// A surface that only a render target draws into (depth or stencil storage).
// The count is 0 after construction: the creator's holder takes the first
// reference.
class IRenderBuffer : public IReferenceCounted {
public:
    IRenderBuffer() { setReferenceCount(0); }

    // Detaches the buffer from whatever the driver bound it to.
    virtual void unbind() = 0;
};

} // namespace video
} // namespace quarn
