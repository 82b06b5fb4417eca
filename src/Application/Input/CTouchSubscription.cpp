/*
 * Ties one receiver to the bus's touch press and move events and remembers it for Detach. Both
 * operations only record requests, which the bus applies in its next update.
 */
#include "Application/Input/CTouchSubscription.h"

#include "Application/Input/EvTouchScreenMove.h"
#include "Application/Input/EvTouchScreenPress.h"
#include "Application/Input/EventManager.h"

void CTouchSubscription::Attach(IEventRecv* receiver) {
    EventManager* events = EventManager::instance();
    if (!events || !receiver || m_receiver)
        return;
    events->attach(EvTouchScreenPress::ID, receiver);
    events->attach(EvTouchScreenMove::ID, receiver);
    m_receiver = receiver;
}

void CTouchSubscription::Detach(bool applyNow) {
    IEventRecv* receiver = m_receiver;
    if (!receiver)
        return;
    m_receiver = nullptr;
    if (EventManager* events = EventManager::instance()) {
        events->detach(EvTouchScreenPress::ID, receiver);
        events->detach(EvTouchScreenMove::ID, receiver);
        // This is a full bus pass: other receivers' pending requests are applied and queued events
        // are delivered inside this call.
        if (applyNow)
            events->update(0.f);
    }
}
