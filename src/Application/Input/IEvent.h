#pragma once

#include "quarn/core/quarnTypes.h"

// Base of every bus event: a plain record with its id and its own size.
//
// Events are not polymorphic: a queued event is a copy of the concrete
// record, so every event class must stay trivially copyable (plain data
// fields, no virtual functions, no owning members) and at most
// EventManager::kMaxEventSize bytes. EventManager::raiseSync checks this at
// compile time. Receivers look at GetId() and static_cast to the concrete type.
class IEvent {
public:
    quarn::u32 GetId() const { return m_eventId; }

    // Size of the whole concrete event in bytes.
    quarn::u32 GetSize() const { return m_eventSize; }

protected:
    IEvent(quarn::u32 id, quarn::u32 size) : m_eventId(id), m_eventSize(size) {}
    ~IEvent() = default;

private:
    quarn::u32 m_eventId;
    quarn::u32 m_eventSize;
};
