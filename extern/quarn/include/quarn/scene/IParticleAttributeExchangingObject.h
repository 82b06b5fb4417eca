#pragma once

#include "quarn/io/attributes/IAttributeExchangingObject.h"

namespace quarn {
namespace io {
class IAttributes;
struct SAttributeReadWriteOptions;
} // namespace io
namespace scene {

// The common base of the classic particle emitters and affectors: besides
// the by-name exchange, a read that starts at an index of a collection the
// particle node walks in order.
class IParticleAttributeExchangingObject : public virtual io::IAttributeExchangingObject {
public:
    using io::IAttributeExchangingObject::deserializeAttributes;

    // Reads the settings from startIndex on and returns where the node's walk
    // resumes (each kind's header says which index). Nothing here: 0.
    virtual s32 deserializeAttributes(s32 startIndex, io::IAttributes* in,
                                      io::SAttributeReadWriteOptions* options = 0) {
        (void)startIndex;
        (void)in;
        (void)options;
        return 0;
    }
};

} // namespace scene
} // namespace quarn
