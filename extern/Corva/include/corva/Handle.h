#pragma once

#include <cstdint>

namespace corva {

class Handlable;
class HandleRegistry;

// A copyable name of an engine object: its 64-bit id, the stamp taken when
// the object was last found, and a cached pointer. Each live handle holds one
// reference on its object; copies and destruction adjust it. A handle whose
// object is gone (stale) or that names nothing (empty, id -1) is neutral.
//
// The handle holds the address of its registry's slot in the engine, not the
// registry: once the engine clears that slot at shutdown, copying, assigning
// and destroying handles touch nothing. One handle object is used by one
// thread at a time.
class Handle {
public:
    Handle() = default;
    // With a registry: Retain on the object when given, else a looked-up increase.
    Handle(int64_t id, HandleRegistry* const* registry, Handlable* object, unsigned stampValue, unsigned stampSlot);
    // Takes over a reference the caller already holds on `object` (the
    // registry takes a new object's first reference before anyone else can
    // find it).
    struct AdoptReference {};
    Handle(AdoptReference, int64_t id, HandleRegistry* const* registry, Handlable* object, unsigned stampValue,
           unsigned stampSlot);
    Handle(const Handle& other);
    Handle& operator=(const Handle& other);
    virtual ~Handle();

    virtual int64_t GetId() const { return m_id; }
    virtual Handlable* GetObjectPointer() const { return m_cached; }
    virtual void GetTimeStamp(unsigned& value, unsigned& slot) const;
    virtual void SetTimeStamp(unsigned value, unsigned slot);
    HandleRegistry* GetRegistry() const { return m_registry ? *m_registry : nullptr; }

    // Ids only: stamps do not matter.
    bool operator==(const Handle& other) const { return m_id == other.m_id; }
    bool operator!=(const Handle& other) const { return m_id != other.m_id; }

private:
    int64_t m_id = -1;
    unsigned m_stampValue = 0;
    unsigned m_stampSlot = 0;
    Handlable* m_cached = nullptr;
    HandleRegistry* const* m_registry = nullptr;
};

// A loaded sound (data source).
class DataHandle : public Handle {
public:
    using Handle::Handle;
    DataHandle() = default;
};

// A playing sound (emitter).
class EmitterHandle : public Handle {
public:
    using Handle::Handle;
    EmitterHandle() = default;
};

} // namespace corva
