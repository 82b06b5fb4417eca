/*
 * Keeps command templates and their entities in a multimap and reads them back as a counted walk.
 * SearchEvent puts m_current on the first match and m_remaining at the number of matches, and each
 * GetNext moves both by one until the count is 0.
 */
#include "Interface/Selection/InterfaceEventManager.h"

void InterfaceEventManager::Clear() {
    m_events.clear();
    m_remaining = 0;
}

void InterfaceEventManager::AddEvent(unsigned int key, const SCommandEventTemplate* tmpl, int entityId) {
    if (!tmpl) {
        ClearEvent(key);
        m_events.emplace(key, CommandEventData{nullptr, EntityList()});
        return;
    }
    const auto range = m_events.equal_range(key);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second.tmpl == tmpl) {
            it->second.entities.AddEntity(entityId);
            return;
        }
    CommandEventData event{tmpl, EntityList()};
    event.entities.AddEntity(entityId);
    // The hint is the end of the key's range, so the new event lands behind its equals and they
    // keep insertion order.
    m_events.emplace_hint(range.second, key, std::move(event));
}

void InterfaceEventManager::ClearEvent(unsigned int key) {
    m_events.erase(key);
    // The erase may have removed the node m_current stands on, so an open walk ends here.
    m_remaining = 0;
}

int InterfaceEventManager::SearchEvent(unsigned int key) {
    const auto range = m_events.equal_range(key & KEY_MASK);
    m_current = range.first;
    m_remaining = int(std::distance(range.first, range.second));
    if (m_remaining == 1 && !m_current->second.tmpl)
        m_remaining = 0;
    return m_remaining;
}

const SCommandEventTemplate* InterfaceEventManager::GetNext(EntityList* entities) {
    if (m_remaining < 1)
        return nullptr;
    --m_remaining;
    if (entities)
        *entities = m_current->second.entities;
    const SCommandEventTemplate* tmpl = m_current->second.tmpl;
    ++m_current;
    return tmpl;
}
