#pragma once

// A pooled projectile of the match. The pool is a free list threaded
// through m_next; ids are fixed when the pool is built.
class Projectile {
public:
    explicit Projectile(int id) : m_id(id), m_next(nullptr) {}

    int GetId() const { return m_id; }

    int m_id;
    // The next projectile of whichever list (free or flying) holds this one.
    Projectile* m_next;
};
