/*
 * Keeps a counted reference to a registry object for the life of a Handle. The id, cached pointer
 * and stamp are copied together, so the registry can tell whether the pointer is still current.
 * Without a registry nothing is counted.
 */
#include "corva/Handle.h"

#include "corva/Handlable.h"
#include "corva/HandleRegistry.h"

namespace corva {

Handle::Handle(int64_t id, HandleRegistry* const* registry, Handlable* object, unsigned stampValue, unsigned stampSlot)
    : m_id(id), m_stampValue(stampValue), m_stampSlot(stampSlot), m_cached(object), m_registry(registry) {
    HandleRegistry* owner = GetRegistry();
    if (!owner)
        return;
    // An object passed in needs no lookup, so it is counted directly.
    if (object)
        object->Retain();
    else
        owner->IncreaseRefCount(*this);
}

// Takes over a reference already counted, such as the one HandleRegistry::Admit retains; counting
// again would leave one that no handle gives back.
Handle::Handle(AdoptReference, int64_t id, HandleRegistry* const* registry, Handlable* object, unsigned stampValue,
               unsigned stampSlot)
    : m_id(id), m_stampValue(stampValue), m_stampSlot(stampSlot), m_cached(object), m_registry(registry) {}

Handle::Handle(const Handle& other)
    : m_id(other.m_id), m_stampValue(other.m_stampValue), m_stampSlot(other.m_stampSlot), m_cached(other.m_cached),
      m_registry(other.m_registry) {
    if (HandleRegistry* owner = GetRegistry())
        owner->IncreaseRefCount(*this);
}

Handle& Handle::operator=(const Handle& other) {
    if (this == &other)
        return *this;
    // The old reference must go while the fields still name the old object; the new one is counted
    // after they are replaced.
    if (HandleRegistry* owner = GetRegistry())
        owner->DecreaseRefCount(*this);
    m_id = other.m_id;
    m_stampValue = other.m_stampValue;
    m_stampSlot = other.m_stampSlot;
    m_cached = other.m_cached;
    m_registry = other.m_registry;
    if (HandleRegistry* owner = GetRegistry())
        owner->IncreaseRefCount(*this);
    return *this;
}

Handle::~Handle() {
    if (HandleRegistry* owner = GetRegistry())
        owner->DecreaseRefCount(*this);
}

void Handle::GetTimeStamp(unsigned& value, unsigned& slot) const {
    value = m_stampValue;
    slot = m_stampSlot;
}

void Handle::SetTimeStamp(unsigned value, unsigned slot) {
    m_stampValue = value;
    m_stampSlot = slot;
}

} // namespace corva
