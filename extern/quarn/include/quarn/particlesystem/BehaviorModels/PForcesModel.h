#pragma once

#include "quarn/core/SAllocator.h"
#include "quarn/core/quarnTypes.h"
#include "quarn/particlesystem/IParticleContext.h"
#include "quarn/particlesystem/PForce.h"

#include <algorithm>
#include <vector>

namespace quarn {
namespace ps {

// The outside forces of a system, owned here and applied in priority order
// (lower first) to every live particle once per update, after colour and
// size and before motion. Adding a force marks the order for sorting at the
// next init or apply; the sort is stable, so forces of equal priority act
// in the order they were added.
template <class P>
class PForcesModel : public virtual IParticleContext<P> {
public:
    PForcesModel() : m_dirty(false) {}
    ~PForcesModel() override {
        for (PForce<P>* force : m_forces)
            delete force;
    }

    // Takes the force (null adds nothing) and returns the number of forces.
    s32 addPForce(PForce<P>* force) override {
        if (force) {
            m_forces.push_back(force);
            m_dirty = true;
        }
        return (s32)m_forces.size();
    }

    // Deletes the first force whose key equals the pattern's; the pattern is
    // only compared, never kept or deleted.
    void removePForce(const PForce<P>* pattern) override {
        if (!pattern)
            return;
        for (typename ForceArray::iterator i = m_forces.begin(); i != m_forces.end(); ++i) {
            if ((*i)->getKey() != pattern->getKey())
                continue;
            delete *i;
            m_forces.erase(i);
            m_dirty = true;
            return;
        }
    }

    // Deletes the force at the position in the current order; a position
    // out of range does nothing.
    void removePForce(s32 position) override {
        if (position < 0 || position >= (s32)m_forces.size())
            return;
        delete m_forces[(std::size_t)position];
        m_forces.erase(m_forces.begin() + position);
    }

    void initPForcesModel() override { sortIfDirty(); }

    void applyPForces(u32 first, u32 last) override {
        sortIfDirty();
        if (first >= last)
            return;
        P* particles = this->m_particles.data();
        for (PForce<P>* force : m_forces)
            force->apply(particles + first, particles + last, *this);
    }

    u32 getForceCount() const { return (u32)m_forces.size(); }
    // The force at a position in the current order.
    const PForce<P>* getForce(u32 position) const {
        return position < m_forces.size() ? m_forces[position] : nullptr;
    }

private:
    typedef std::vector<PForce<P>*, core::SAllocator<PForce<P>*>> ForceArray;

    void sortIfDirty() {
        if (!m_dirty)
            return;
        std::stable_sort(m_forces.begin(), m_forces.end(), SortPriorityForce<P>());
        m_dirty = false;
    }

    ForceArray m_forces;
    bool m_dirty;
};

} // namespace ps
} // namespace quarn
