#pragma once

class IEvent;
class EventManager;

// A subscriber of the event bus.
class IEventRecv {
public:
    virtual ~IEventRecv() {}

    // Called for each event of an id this receiver is attached to. The event
    // is valid only during the call. The receiver may raise, attach and detach
    // from here; those requests never change the delivery in progress.
    virtual void onEvent(const IEvent* event, const EventManager* manager) = 0;
};
