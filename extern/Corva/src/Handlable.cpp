/*
 * Counts references under a lock; Release stops at 0 and leaves deleting the object to others.
 */
#include "corva/Handlable.h"

namespace corva {

void Handlable::Retain() {
    MutexLock hold(m_lock);
    ++m_refCount;
}

void Handlable::Release() {
    MutexLock hold(m_lock);
    if (m_refCount > 0)
        --m_refCount;
}

int Handlable::GetRefCount() {
    MutexLock hold(m_lock);
    return m_refCount;
}

} // namespace corva
