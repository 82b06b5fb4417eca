#pragma once

#include "corva/Mutex.h"

#include <cstdint>

namespace corva {

// Base of every engine object reached through handles (data sources,
// emitters). The registry that owns it sets the id and stamp slot.
class Handlable {
public:
    Handlable() = default;
    virtual ~Handlable() = default;
    Handlable(const Handlable&) = delete;
    Handlable& operator=(const Handlable&) = delete;

    virtual void Retain();
    // Never below 0.
    virtual void Release();

    int64_t GetId() const { return m_id; }
    void SetId(int64_t id) { m_id = id; }
    unsigned GetStampSlot() const { return m_stampSlot; }
    void SetStampSlot(unsigned slot) { m_stampSlot = slot; }
    int GetRefCount();

protected:
    // For a derived object that already holds m_lock.
    int GetRefCountLocked() const { return m_refCount; }

    Mutex m_lock; // guards the count here, and the derived object's fields

private:
    int64_t m_id = -1;
    int m_refCount = 0;
    unsigned m_stampSlot = 0;
};

} // namespace corva
