#pragma once

#include "quarn/core/quarnTypes.h"

class IStateSink;

// A pooled projectile of the match. The pool is a free list threaded
// through m_next; ids are fixed when the pool is built.
class Projectile {
public:
    explicit Projectile(int id) : m_id(id), m_next(nullptr) {}
    virtual ~Projectile() {}

    int GetId() const { return m_id; }
    // Advances the shot by dt ms; false once it has finished, and the match
    // returns it to the pool. A projectile of no flight kind has nothing to
    // fly and finishes at once.
    virtual bool Update(quarn::u32 dt) {
        (void)dt;
        return false;
    }
    // What the flight keeps for its next ticks, for the state hash and
    // dump; the walk gives the id. A kind with no flight keeps nothing.
    virtual void VisitState(IStateSink& sink) const { (void)sink; }

    int m_id;
    // The next projectile of whichever list (free or flying) holds this one.
    Projectile* m_next;
};
