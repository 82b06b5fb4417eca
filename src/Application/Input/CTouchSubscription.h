#pragma once

class IEventRecv;

// A receiver's subscription to the bus's touch presses and moves, from
// Attach until Detach or the holder's end. Main thread only.
class CTouchSubscription {
public:
    CTouchSubscription() = default;
    CTouchSubscription(const CTouchSubscription&) = delete;
    CTouchSubscription& operator=(const CTouchSubscription&) = delete;
    ~CTouchSubscription() { Detach(); }

    // Subscribes the receiver (a no-op without a bus or while attached).
    void Attach(IEventRecv* receiver);
    // Unsubscribes; with applyNow the bus applies it at once, for a receiver
    // that may be gone before the bus next runs.
    void Detach(bool applyNow = false);
    bool IsAttached() const { return m_receiver != nullptr; }

private:
    IEventRecv* m_receiver = nullptr;
};
