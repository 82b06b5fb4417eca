#pragma once

#include <cstring>
#include <map>
#include <type_traits>
#include <vector>

#include "Application/Input/IEvent.h"
#include "Application/Input/IUpdatable.h"
#include "quarn/core/quarnTypes.h"

class IEventRecv;

// The event bus. Receivers subscribe per event id; subscriptions and
// unsubscriptions wait for the next update, so the receiver lists never change
// while an event is delivered (except through clearReceiver). Main thread only.
class EventManager : public IUpdatable {
public:
    static const quarn::u32 kMaxEventSize = 64;

    // One queued event: the bytes of a trivially copyable concrete event.
    struct EventHolder {
        alignas(8) unsigned char m_bytes[kMaxEventSize];

        const IEvent& event() const { return *reinterpret_cast<const IEvent*>(m_bytes); }
    };

    // A requested subscription or unsubscription.
    struct EventAssociation {
        quarn::u32 m_id;
        IEventRecv* m_receiver;
    };

    EventManager();
    ~EventManager() override;

    // Delivers the event now, before returning, to every receiver of its id.
    void raiseAsync(const IEvent& event);

    // Queues a copy of the event for the next update. Takes the concrete
    // event type so that the copy holds the whole record.
    template <class T>
    void raiseSync(const T& event) {
        static_assert(std::is_base_of<IEvent, T>::value, "events derive from IEvent");
        static_assert(!std::is_same<T, IEvent>::value, "queue the concrete event, not its base");
        static_assert(std::is_trivially_copyable<T>::value, "queued events are plain records");
        static_assert(sizeof(T) <= kMaxEventSize, "an event holds at most 64 bytes");
        static_assert(alignof(T) <= alignof(EventHolder), "event alignment too large for the queue");
        queueCopy(event, sizeof(T));
    }

    // Subscription requests, applied by the next update (detaches first).
    // A null receiver is ignored.
    void attach(quarn::u32 id, IEventRecv* receiver);
    void detach(quarn::u32 id, IEventRecv* receiver);

    // Drops every queued event and frees the queue. Called during an update's
    // delivery it also ends that delivery.
    void clearEvents();

    // Removes every receiver of the id at once (not deferred).
    void clearReceiver(int id);

    // Applies pending detaches, then attaches, then delivers the events that
    // were queued before this call. The frame time is not used.
    void update(float ms) override;

    // Number of events waiting for the next update.
    size_t getQueuedCount() const { return m_queue.size(); }

    // The one instance, null outside its owner's lifetime.
    static EventManager* instance() { return Singleton; }

private:
    void queueCopy(const IEvent& event, size_t staticSize);
    void deliver(const IEvent& event);

    // Receivers per id in the order they were first attached.
    std::map<quarn::u32, std::vector<IEventRecv*>> m_receivers;
    std::vector<EventHolder> m_queue;
    std::vector<EventAssociation> m_pendingAttaches;
    std::vector<EventAssociation> m_pendingDetaches;
    // Nesting depth of deliveries in progress; while above zero no list is erased.
    int m_deliveryDepth;
    // Bumped by clearEvents, so a delivery pass notices it was cleared.
    quarn::u32 m_clearCount;
    static EventManager* Singleton;
};
