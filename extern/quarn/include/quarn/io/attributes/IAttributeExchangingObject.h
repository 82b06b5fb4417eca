#pragma once

#include "quarn/core/IReferenceCounted.h"

namespace quarn {
namespace io {

class IAttributes;
// Options passed through unchanged; the scene graph reads a mode from it.
struct SAttributeReadWriteOptions;

// An object that writes its settings into an attribute collection and reads
// them back by name (scene nodes, animators, the scene manager, particle
// emitters and affectors). Both operations do nothing unless overridden.
// IReferenceCounted is a virtual base, so an object that reaches it through
// this and other bases keeps one count.
class IAttributeExchangingObject : public virtual IReferenceCounted {
public:
    // options may be null.
    virtual void serializeAttributes(IAttributes* out, SAttributeReadWriteOptions* options = 0) const {
        (void)out;
        (void)options;
    }
    virtual void deserializeAttributes(IAttributes* in, SAttributeReadWriteOptions* options = 0) {
        (void)in;
        (void)options;
    }
};

} // namespace io
} // namespace quarn
