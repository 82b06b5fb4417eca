/*
 * Maps ids to Handlable objects and owns them: Erase, Clear and the destructor delete, while
 * Detach hands the object over undeleted.
 */
#include "corva/HandlableContainer.h"

namespace corva {

HandlableContainer::~HandlableContainer() { Clear(); }

Handlable* HandlableContainer::Find(int64_t id) const {
    Map::const_iterator it = m_map.find(id);
    return it == m_map.end() ? nullptr : it->second;
}

void HandlableContainer::Add(Handlable* object) {
    if (object)
        m_map[object->GetId()] = object;
}

// Copies pointers only, so both maps then hold the same objects; other must Detach them before it
// is cleared or destroyed, or they would be deleted twice.
void HandlableContainer::Merge(const HandlableContainer& other) {
    for (const Map::value_type& entry : other.m_map)
        Add(entry.second);
}

Handlable* HandlableContainer::Detach(int64_t id) {
    Map::iterator it = m_map.find(id);
    if (it == m_map.end())
        return nullptr;
    Handlable* object = it->second;
    m_map.erase(it);
    return object;
}

void HandlableContainer::Erase(int64_t id) { CorvaDelete(Detach(id)); }

void HandlableContainer::Clear() {
    for (Map::value_type& entry : m_map)
        CorvaDelete(entry.second);
    m_map.clear();
}

} // namespace corva
