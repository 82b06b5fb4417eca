#pragma once

#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace ps {

template <class P>
class IParticleContext;

// An outside force acting on the particles of a system (gravity, wind, a
// deflector), owned by the system's forces model once added. The key names
// the force's parameters (the proxies store the address of their parameter
// block), so a force can be found again by a pattern with the same key;
// lower priorities act first.
template <class P>
class PForce {
public:
    PForce(const void* key, s32 priority) : m_key(key), m_priority(priority) {}
    virtual ~PForce() {}

    PForce(const PForce&) = delete;
    PForce& operator=(const PForce&) = delete;

    // Acts on the records [first, last) of the context's particle array over
    // the context's time step.
    virtual void apply(P* first, P* last, IParticleContext<P>& context) = 0;

    const void* getKey() const { return m_key; }
    s32 getPriority() const { return m_priority; }

private:
    const void* m_key;
    s32 m_priority;
};

// The application order of forces: by priority, lower first.
template <class P>
struct SortPriorityForce {
    bool operator()(const PForce<P>* a, const PForce<P>* b) const { return a->getPriority() < b->getPriority(); }
};

} // namespace ps
} // namespace quarn
