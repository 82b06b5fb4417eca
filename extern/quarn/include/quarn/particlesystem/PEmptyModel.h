#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/particlesystem/IParticleContext.h"

namespace quarn {
namespace ps {

// A model slot left empty: it adds nothing, so the hooks of its group keep
// the context's defaults. Slot tells the empty slots of one composition
// apart (a class cannot be a direct base twice).
template <class P, u32 Slot>
class PEmptyModel : public virtual IParticleContext<P> {};

} // namespace ps
} // namespace quarn
