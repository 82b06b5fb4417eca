#pragma once

#include "quarn/core/IReferenceCounted.h"

namespace quarn {
namespace scene {

// Something driven by the engine clock (milliseconds).
class ITimeController : public virtual IReferenceCounted {
public:
    virtual void update(s32 clockMs);
};

inline void ITimeController::update(s32) {}

} // namespace scene
} // namespace quarn
