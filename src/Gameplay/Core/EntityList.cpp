/*
 * Keeps entity ids unique and in insertion order, using linear searches; AddEntity and
 * RemoveEntity return the list itself, so calls can be chained.
 */
#include "Gameplay/Core/EntityList.h"

#include <algorithm>

EntityList::EntityList(int id) {
    if (id >= 0)
        m_ids.push_back(id);
}

bool EntityList::IsEntityInList(int id) const {
    return std::find(m_ids.begin(), m_ids.end(), id) != m_ids.end();
}

EntityList& EntityList::AddEntity(int id) {
    if (!IsEntityInList(id))
        m_ids.push_back(id);
    return *this;
}

EntityList& EntityList::RemoveEntity(int id) {
    std::vector<int>::iterator it = std::find(m_ids.begin(), m_ids.end(), id);
    if (it != m_ids.end())
        m_ids.erase(it);
    return *this;
}
