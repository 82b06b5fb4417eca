// The event bus.
//
// Receivers are kept per id in the order of their first attach: delivery
// order must not depend on object addresses, which differ from run to run.
//
// Safety during delivery: attach and detach only record requests, so a
// receiver list changes during a delivery only through clearReceiver, which
// then empties the list instead of erasing it (the loop re-reads the size at
// every step and map nodes never move). update takes the queued events out of
// the queue before delivering them, so events raised meanwhile wait for the
// next update, and clearEvents during the pass stops it.
#include "Application/Input/EventManager.h"

#include <algorithm>

#include "Application/Input/IEventRecv.h"
#include "Application/Log/CGameLog.h"

using quarn::u32;

EventManager* EventManager::Singleton = nullptr;

EventManager::EventManager() : m_deliveryDepth(0), m_clearCount(0) {
    Singleton = this;
}

EventManager::~EventManager() {
    if (Singleton == this)
        Singleton = nullptr;
}

void EventManager::raiseAsync(const IEvent& event) {
    deliver(event);
}

void EventManager::queueCopy(const IEvent& event, size_t staticSize) {
    // A derived event passed as its parent would be cut short.
    if (event.GetSize() != staticSize) {
        CGameLog::error("event %u: size %u does not match its type (%u), not queued",
                        event.GetId(), event.GetSize(), (u32)staticSize);
        return;
    }
    m_queue.emplace_back();
    std::memcpy(m_queue.back().m_bytes, &event, staticSize);
}

void EventManager::attach(u32 id, IEventRecv* receiver) {
    if (receiver)
        m_pendingAttaches.push_back(EventAssociation{id, receiver});
}

void EventManager::detach(u32 id, IEventRecv* receiver) {
    if (receiver)
        m_pendingDetaches.push_back(EventAssociation{id, receiver});
}

void EventManager::clearEvents() {
    std::vector<EventHolder>().swap(m_queue);
    ++m_clearCount;
}

void EventManager::clearReceiver(int id) {
    auto it = m_receivers.find((u32)id);
    if (it == m_receivers.end())
        return;
    if (m_deliveryDepth > 0)
        it->second.clear();
    else
        m_receivers.erase(it);
}

void EventManager::update(float /*ms*/) {
    std::vector<EventAssociation> detaches;
    detaches.swap(m_pendingDetaches);
    for (const EventAssociation& request : detaches) {
        auto it = m_receivers.find(request.m_id);
        if (it == m_receivers.end())
            continue;
        std::vector<IEventRecv*>& list = it->second;
        list.erase(std::remove(list.begin(), list.end(), request.m_receiver), list.end());
    }

    std::vector<EventAssociation> attaches;
    attaches.swap(m_pendingAttaches);
    for (const EventAssociation& request : attaches) {
        std::vector<IEventRecv*>& list = m_receivers[request.m_id];
        if (std::find(list.begin(), list.end(), request.m_receiver) == list.end())
            list.push_back(request.m_receiver);
    }

    std::vector<EventHolder> batch;
    batch.swap(m_queue);
    const u32 clearCount = m_clearCount;
    for (const EventHolder& holder : batch) {
        if (m_clearCount != clearCount)
            break;
        deliver(holder.event());
    }
}

void EventManager::deliver(const IEvent& event) {
    auto it = m_receivers.find(event.GetId());
    if (it == m_receivers.end())
        return;
    ++m_deliveryDepth;
    const std::vector<IEventRecv*>& list = it->second;
    for (size_t i = 0; i < list.size(); ++i)
        list[i]->onEvent(&event, this);
    --m_deliveryDepth;
}
