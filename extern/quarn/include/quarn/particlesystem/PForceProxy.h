#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/particlesystem/IParticleContext.h"
#include "quarn/particlesystem/PForce.h"

namespace quarn {
namespace ps {

// A force kind F (written once for every particle record) as a force of the
// record P. Its key is the address of F's parameter block, so two proxies
// made for one force node have equal keys.
template <class P, class F>
class PForceProxy : public PForce<P>, public F {
public:
    PForceProxy(const typename F::Params* params, s32 priority) : PForce<P>(params, priority), F(params) {}

    void apply(P* first, P* last, IParticleContext<P>& context) override { F::applyTo(first, last, context); }
};

} // namespace ps
} // namespace quarn
